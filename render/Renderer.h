// The one rendering object: shaders, light and shadow map, the active scene
// models, culling, picking and placement of block meshes.
#pragma once

#include "render/MeshTurn.h"
#include "render/ShaderManager.h"

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Camera;
class SceneModel;
class Mesh;
class Frustum;
class LensFlare;

class Renderer {
public:
    // Needs the GL context, g_camera and the window size; writes the camera's projection.
    Renderer();

    // The 4096 x 4096 depth texture and its framebuffer.
    void initShadowMap();

    // Advances every active scene model's animation.
    void updateModels(int milliseconds, std::vector<int>& objectIds, bool animateAll);
    // Depth pass into the shadow map, then one of the two colour passes.
    void renderFrame();
    // Colour pass fed from buffer objects; applies a pending filter change.
    void renderScene();
    // Colour pass fed from the meshes' client-side arrays.
    void renderSceneClientArrays();
    void renderUntexturedMesh(Mesh* mesh);

    // Id of the mesh under the mouse when it is one of validIds, else -1.
    int pickObject(std::vector<int> validIds);
    // Puts block id's meshes, turned, on the reference corner of cell (cx, cy, cz)
    // (world-axis order) of the grid at origin (ox, oy, oz).
    void placeObject(int id, int cx, int cy, int cz, MeshTurn turn, float ox, float oy, float oz);
    glm::mat4 getSelectedModelMatrix();
    void setSelectedModelMatrix(glm::mat4 m);

    std::shared_ptr<ShaderManager> shaderManager;
    Camera* camera = nullptr;
    bool filterDirty = false;
    int mipmapMode = 0;  // 0 none, 1 nearest mipmap, 2 linear between mipmaps
    int sampling = 1;    // 0 nearest, 1 bilinear
    glm::vec3 lightPosition;
    glm::mat4 shadowMatrix;  // world position to shadow-map coordinates and depth
    glm::mat4 lightProjection;
    glm::mat4 lightView;
    std::unordered_map<std::string, SceneModel*> activeModels;  // not owned
    int width = 0;
    int height = 0;
    Frustum* frustum = nullptr;
    LensFlare* lensFlare = nullptr;
    GLuint shadowTexture = 0;
    GLuint shadowFramebuffer = 0;
    GLenum drawMode = GL_TRIANGLES;  // taken from g_drawMode every frame
    bool cullingEnabled = true;      // taken from g_frustumCulling every frame
};

// The reference vertex of consecutive x, y, z triples: least y, then least x,
// then greatest z, each within 0.01. The list holds at least one triple.
void findExtremeVertex(float& x, float& y, float& z, std::vector<float> vertices);

// Where a lens-flare bitmap lies: <dir>/Textures/<name>, with this platform's separator.
std::string lensFlareBitmapPath(const std::string& workingDirectory, const std::string& name);
