// The kit's importer: opens a level file and fills a scene from it through
// the scene builder, within what its manager's scenes may still take.
#include "scene/FbxKit.h"

#include "platform/FileRead.h"
#include "scene/FbxSceneBuilder.h"

#include <cerrno>
#include <cstdio>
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
        error_ = fileReadError(fileName_, opened, opened == FileRead::CannotOpen ? errno : 0);
        return false;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        error_ = fileReadError(fileName_, FileRead::CannotOpen, errno);
        close(fd);
        return false;
    }
    errno = 0;
    std::fgetc(file);
    const bool unreadable = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (unreadable) {
        error_ = fileReadError(fileName_, FileRead::ReadFailed, readError);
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
    // The scene's share is of its manager's memory; a scene made without a
    // manager shares the importer's.
    KFbxSdkManager* account = scene->GetManager() ? scene->GetManager() : manager_;
    if (!fbxscene::buildScene(*scene, fileName_, switches, account->sceneMemory(), error_)) return false;
    error_.clear();
    return true;
}

void KFbxImporter::Destroy(bool, bool)
{
    manager_->destroyObject(this);
}
