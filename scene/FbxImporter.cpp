// The kit's importer: opens a level file and fills a scene from it through
// the scene builder, within what its manager's scenes may still take.
#include "scene/FbxKit.h"

#include "platform/FileRead.h"
#include "scene/FbxSceneBuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

KFbxImporter* KFbxImporter::Create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(std::make_unique<KFbxImporter>(name ? name : "", manager));
}

bool KFbxImporter::Initialize(const char* fileName, int, KFbxIOSettings* settings)
{
    initialized_ = false;
    settings_ = settings;
    fileName_ = fileName ? fileName : "";
    // Opened without blocking, and only a regular file is read on: a named
    // pipe without a writer would hold the start for good, and a folder or a
    // device is no scene.
    FileRead opened = FileRead::Ok;
    const int fd = openRegularFile(fileName_, opened);
    if (fd < 0) {
        error_ = opened == FileRead::NotRegular ? std::string("File is not a regular file")
                                                : std::string("File cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        error_ = std::string("File cannot be opened (") + std::strerror(errno) + ")";
        close(fd);
        return false;
    }
    errno = 0;
    std::fgetc(file);
    const bool unreadable = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (unreadable) {
        error_ = std::string("File cannot be read (") + std::strerror(readError) + ")";
        return false;
    }
    error_.clear();
    initialized_ = true;
    return true;
}

bool KFbxImporter::Import(KFbxScene* scene, bool)
{
    if (!initialized_ || !scene) {
        error_ = "The importer has no file to read";
        return false;
    }
    auto on = [this](const char* path) { return !settings_ || settings_->GetBoolProp(path, true); };
    fbxscene::ImportSwitches switches;
    switches.materials = on(KFbxIOSettings::kImportMaterial);
    switches.textures = on(KFbxIOSettings::kImportTexture);
    switches.animation = on(KFbxIOSettings::kImportAnimation);
    switches.globalSettings = on(KFbxIOSettings::kImportGlobalSettings);
    // What the scene holds now comes back when the import empties it.
    KFbxSdkManager* account = scene->manager;
    const std::size_t budget =
        account ? account->GetSceneMemoryLeft() + scene->memoryTaken : fbxscene::kLevelsMemoryBudget;
    if (!fbxscene::buildScene(*scene, fileName_, switches, budget, error_)) return false;
    if (account) account->takeSceneMemory(scene->memoryTaken);
    error_.clear();
    return true;
}

void KFbxImporter::Destroy(bool, bool)
{
    manager_->destroyObject(this);
}
