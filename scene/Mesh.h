// The records the rest of the game draws, picks, animates and moves: one
// triangle mesh of a level scene, and one decoded texture image.
#pragma once

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <vector>

class KFbxMesh;
class KFbxTexture;

// One triangle mesh, three corners a triangle, corners 3k..3k+2 forming
// triangle k. Filled by SceneModel::buildMesh; never destroyed.
class Mesh {
public:
    // Takes the next picking colour; empty arrays, identity model matrix.
    Mesh();

    float pickColor[3];          // r, g, b in 0..255, unique over the process
    int id = 0;                  // 1-based, in conversion order within its scene
    KFbxMesh* fbxMesh = nullptr; // its first node gives the animated transform
    GLuint positionBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint normalBuffer = 0;
    GLuint uvBuffer = 0;         // textured meshes only
    GLuint texture = 0;          // textured meshes only
    float* positionData = nullptr;
    int* indexData = nullptr;
    float* normalData = nullptr;
    float* uvData = nullptr;
    bool buffersBound = false;   // buffer objects may still be bound from drawing it
    std::vector<float> positions;  // x, y, z a corner
    std::vector<int> indices;      // 0 .. corner count - 1
    std::vector<float> normals;    // unit length, zero where the scene gives none
    std::vector<float> uvs;        // u, v a corner; empty when untextured
    std::vector<float> diffuse;    // r, g, b
    std::vector<float> ambient;    // r, g, b
    std::vector<float> specular;   // r, g, b for Phong; empty for Lambert
    glm::mat4 modelMatrix;
    int shadingModel = 0;          // 0 Lambert, 1 Phong
    bool textured = false;
    glm::vec4 boxMax{0.0f, 0.0f, 0.0f, 1.0f};  // model space
    glm::vec4 boxMin{0.0f, 0.0f, 0.0f, 1.0f};
};

// One decoded image: RGBA, 8 bits a channel, rows tightly packed, bottom row
// first. Never destroyed.
struct TextureImage {
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
    KFbxTexture* source = nullptr;  // null for an image loaded straight from a file
};

// A new GL texture of the image, bound: linear filtering, and its mipmaps
// when asked for (a mesh's texture has them, a flare bitmap not).
GLuint uploadTexture(const TextureImage& image, bool mipmaps);

// The colour the next Mesh receives; (1, 0, 0) at program start.
extern float g_pickColor[3];

// Copies g_pickColor into color, then advances it: red counts up and carries
// into green past 255, green carries into blue; blue never wraps.
void nextPickColor(float color[3]);
