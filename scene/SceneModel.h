// One imported level scene made ready for the game: its diffuse texture
// images, the active animation stack with its span, and its meshes.
#pragma once

#include "scene/FbxKit.h"
#include "scene/Mesh.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SceneModel {
public:
    // Loads the scene's diffuse textures, selects the active animation stack
    // and converts the nodes into meshes. Needs a current GL context.
    explicit SceneModel(KFbxScene* scene);

    // Diffuse textures of the node's materials and of every node below it.
    void loadTextures(KFbxNode* node, std::vector<TextureImage*>& images);
    // One texture, unless it was loaded before; its picture goes into images
    // unless this scene holds it already.
    void loadTexture(KFbxTexture* texture, std::vector<TextureImage*>& images);
    // Makes stack index of animStackNames current with its span and time.
    void selectAnimStack(int index);
    // A copy of the mesh list.
    std::vector<Mesh*> meshes() const;

    // Advances the animation by whole milliseconds and refreshes the model
    // matrices of the meshes not listed in objectIds (all of them when
    // animateAll is set).
    void animate(int milliseconds, const std::vector<int>& objectIds, bool animateAll);

    // Conversion of the scene's nodes into meshes, in depth-first pre-order.
    void convertNodes();
    void convertNodeTree(KFbxNode* node);
    void convertNode(KFbxNode* node);
    void convertMesh(KFbxNode* node);
    void buildMesh(const std::vector<KFbxVector4>& controlPoints,
                   const std::vector<KFbxVector4>& cornerNormals,
                   const KFbxXMatrix& globalTransform, KFbxMesh* fbxMesh,
                   const std::vector<int>& uvIndices);
    // The node's global transform at currentTime.
    KFbxXMatrix globalTransform(KFbxNode* node);

    KTime currentTime;
    KFbxScene* scene = nullptr;
    int animState = 0;       // 1 while an animation plays, 2 with nothing to play
    int nextMeshId = 0;
    KFbxAnimStack* animStack = nullptr;
    std::vector<KString> animStackNames;
    // The pictures of the scene's textures, each once; g_levelTextureFiles
    // holds them.
    std::vector<TextureImage*> textures;
    // Each texture the scene's materials name, with its picture (null when
    // it was refused).
    std::unordered_map<const KFbxTexture*, const TextureImage*> textureIndex;
    std::unordered_set<const TextureImage*> imagesHeld;
    // What the meshes' texture objects took of g_levelTextureMemory.
    std::size_t textureObjectBytes = 0;
    KTime startTime;
    KTime stopTime;
    std::vector<Mesh*> meshList;          // owned, never freed
};
