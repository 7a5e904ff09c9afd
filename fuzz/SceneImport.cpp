#include "fuzz/SceneImport.h"

#include "scene/FbxKit.h"
#include "scene/Mesh.h"
#include "scene/SceneModel.h"
#include "scene/TextureFiles.h"
#include "scene/TextureMemory.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace sceneimport {

namespace {

// The game keeps its scene models for the whole run; here they are released
// after each file, as a long fuzz run would otherwise fill the memory.
void release(SceneModel& model)
{
    for (Mesh* mesh : model.meshList) {
        const GLuint buffers[] = {mesh->positionBuffer, mesh->indexBuffer, mesh->normalBuffer, mesh->uvBuffer};
        glDeleteBuffers(4, buffers);
        if (mesh->texture) glDeleteTextures(1, &mesh->texture);
        delete mesh;
    }
    // The texture objects' bytes, then the pictures with theirs: the next
    // file starts with the whole texture budget, as a fresh game would.
    g_levelTextureMemory.giveBack(model.textureObjectBytes);
    model.textureObjectBytes = 0;
    g_levelTextureFiles.freeAll();
    g_levelTextureMemory.forgetReports();
    model.meshList.clear();
    model.textures.clear();
    model.textureIndex.clear();
    model.imagesHeld.clear();
}

// One file in a folder of its own, removed when the process that made it ends
// (a forked child ends with the parent's copy and leaves it).
const std::string& scratchFile()
{
    struct Scratch {
        std::string folder, file;
        pid_t owner = getpid();
        Scratch()
        {
            char pattern[] = "/tmp/scene-import-XXXXXX";
            const char* made = mkdtemp(pattern);
            if (!made) std::abort();
            folder = made;
            file = folder + "/level.fbx";
        }
        ~Scratch()
        {
            if (getpid() != owner) return;
            std::remove(file.c_str());
            rmdir(folder.c_str());
        }
    };
    static const Scratch scratch;
    return scratch.file;
}

} // namespace

Outcome importFile(const std::string& path)
{
    Outcome outcome;
    KFbxSdkManager* manager = KFbxSdkManager::Create();
    if (!manager) return outcome;
    KFbxIOSettings* settings = KFbxIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    KFbxScene* scene = KFbxScene::Create(manager, "");
    KFbxImporter* importer = KFbxImporter::Create(manager, "");
    if (importer->Initialize(path.c_str(), -1, manager->GetIOSettings()) && importer->Import(scene, false)) {
        importer->Destroy(false, false);
        outcome.imported = true;
        // Picking colours start over, as in a fresh game.
        g_pickColor[0] = 1.0f;
        g_pickColor[1] = 0.0f;
        g_pickColor[2] = 0.0f;
        SceneModel model(scene);
        outcome.meshes = static_cast<int>(model.meshList.size());
        for (const Mesh* mesh : model.meshList) outcome.texturedMeshes += mesh->textured ? 1 : 0;
        // The animation step the frames run, over the whole span and past it.
        for (int step = 0; step < 4; ++step) model.animate(700, {}, true);
        release(model);
    }
    delete manager;
    return outcome;
}

Outcome importBytes(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratchFile();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return importFile(path);
}

} // namespace sceneimport
