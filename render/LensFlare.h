// The sun billboard and its lens flares, drawn additively over the frame.
#pragma once

#include "render/ShaderManager.h"
#include "scene/Mesh.h"

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class Camera;

// One camera-facing square: its centre as an offset from the camera, its
// half width and height, and the bitmap slot it shows.
struct FlareSquare {
    glm::vec3 centre{0.0f};
    glm::vec2 halfSize{0.0f};
    int slot = 0;
};

// Where the sun and the flares go for one view, and how bright they are.
struct LensFlareLayout {
    float t = 0.0f;           // cosine between the look-at point (from the origin) and the sun
    float tSquared = 0.0f;
    float brightness = 0.0f;  // B
    glm::vec4 brightnessColour{0.0f, 0.0f, 0.0f, 1.0f};  // (r*B, g*B, b*B, 1)
    FlareSquare sun;
    bool flaresVisible = false;
    FlareSquare flares[4];
};

// How each frame draws the sun and flares: the sun at the light's x and y,
// kSunZ along z from the camera, a square of half size kSunSize; flares of
// kFlareSize, and a distance factor so small that the camera's distance
// never dims them.
constexpr float kSunZ = 60.0f;
constexpr float kSunSize = 30.0f;
constexpr float kFlareSize = 0.5f;
constexpr float kFlareDistanceFactor = 1e-8f;

// B = ((4 t^2)^3)^2 * (0.00002 / scale), with scale at least 1.
float flareBrightness(float tSquared, float scale);

// Flares show only while 0.51 < t^2 < 0.999 and t > 0.
bool flaresShown(float t, float tSquared);

// The layout for a camera at eye with look-at point target and view matrix view.
LensFlareLayout computeLensFlareLayout(const glm::mat4& view, const glm::vec3& eye,
                                       const glm::vec3& target, const glm::vec3& colour,
                                       const glm::vec3& sun, const glm::vec2& sunSize,
                                       float flareSize, float distanceFactor);

// projection * view * translate(centre) * inverse(view) * scale(w, h, 1): a square
// at the camera position plus centre, facing the camera.
glm::mat4 billboardMatrix(const glm::mat4& projection, const glm::mat4& view,
                          const glm::mat4& inverseView, const FlareSquare& square);

// Loads a bitmap into a new image and a new GL texture (written to texture).
// Null, with "Could not load: " and the path printed, when it cannot be read.
TextureImage* loadTextureFile(std::string path, GLuint& texture);

class LensFlare {
public:
    // Needs the GL context with GLEW started.
    explicit LensFlare(std::shared_ptr<ShaderManager> manager);

    // Slots 0..4: Flare1, Flare2, Flare3, Flare4, SunLight.
    void loadTextures(std::string flare1Path, std::string flare2Path, std::string flare3Path,
                      std::string flare4Path, std::string sunPath);

    // Sun at the camera plus (sunX, sunY, sunZ); flares when the view looks towards it.
    // Leaves depth test on, back faces culled and blending off.
    void draw(Camera& camera, float r, float g, float b, float sunX, float sunY, float sunZ,
              float sunWidth, float sunHeight, float flareSize, float distanceFactor);

    GLuint positionBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint uvBuffer = 0;
    TextureImage* images[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    GLuint textures[5] = {0, 0, 0, 0, 0};  // 0 where the bitmap failed to load
    std::vector<float> positions;
    std::vector<float> uvs;
    int indices[6] = {1, 0, 2, 1, 2, 3};
    std::shared_ptr<ShaderManager> shaderManager;
};
