/*
 * Sets up rendering once the GL context exists. It fixes the light's view and the matrix that maps
 * world positions into the shadow map, and sizes the camera's projection to the window. It then
 * builds the depth-only shadow target, turns on the fixed GL state the passes rely on, and loads
 * the lens-flare bitmaps from Textures under the working directory.
 */
#include "render/Renderer.h"

#include "app/Camera.h"
#include "app/GameLoop.h"
#include "render/Frustum.h"
#include "render/LensFlare.h"

#include <glm/gtc/matrix_transform.hpp>

#include <filesystem>
#include <iostream>
#include <system_error>
#include <unistd.h>

namespace {

// Light-clip space [-1, 1] to texture coordinates and depth [0, 1].
const glm::mat4 kShadowBias(0.5f, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.5f, 0.0f, 0.0f,
                            0.0f, 0.0f, 0.5f, 0.0f,
                            0.5f, 0.5f, 0.5f, 1.0f);

// Both sides of the depth texture, in texels; the shadow framebuffer's only attachment has this
// size.
constexpr GLsizei kShadowMapSize = 4096;

std::string workingDirectory()
{
    char buffer[260];
    // getcwd writes a null-terminated path only when it fits in the 260 bytes; otherwise it
    // returns null and the fallback below runs.
    if (getcwd(buffer, sizeof buffer) != nullptr) return buffer;
    // Longer than the buffer (or unreadable): ask without a size limit.
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::current_path(error);
    // When even that fails, paths are built from ".", so they resolve against the process's
    // current directory.
    return error ? std::string(".") : dir.string();
}

} // namespace

std::string lensFlareBitmapPath(const std::string& workingDirectory, const std::string& name)
{
    // The / operator puts the separator in only where needed, e.g. "/game" and "Flare1.bmp" give
    // "/game/Textures/Flare1.bmp".
    return (std::filesystem::path(workingDirectory) / "Textures" / name).string();
}

Renderer::Renderer()
    : shadowMatrix(1.0f), lightProjection(1.0f), lightView(1.0f)
{
    const std::string dir = workingDirectory();
    std::cout << dir << std::endl;

    // Made before anything else: its constructor compiles every program and ends the process if a
    // shader file cannot be read.
    shaderManager = std::make_shared<ShaderManager>();

    lightPosition = glm::vec3(0.0f, 25.0f, 60.0f);
    // A 90-degree square frustum from 1 to 100, so geometry farther than 100 units from the light
    // falls outside the depth map's range.
    lightProjection = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f);
    // The light looks from (0, 25, 60) toward (2, 2, 30), with -y as its up direction.
    lightView = glm::lookAt(lightPosition, glm::vec3(2.0f, 2.0f, 30.0f),
                            glm::vec3(0.0f, -1.0f, 0.0f));
    // Applied right to left: view, then projection, then bias. A point at (-1, 1, 0) after the
    // divide by w comes out at texture (0, 1) with depth 0.5; the identity factor changes nothing.
    shadowMatrix = ((glm::mat4(1.0f) * kShadowBias) * lightProjection) * lightView;

    // camera is g_camera itself, so the projection set below replaces that camera's: 45 degrees,
    // near 1, far 5000, at the window's aspect.
    camera = g_camera;
    glViewport(0, 0, g_windowWidth, g_windowHeight);
    const float aspect = static_cast<float>(g_windowWidth) / static_cast<float>(g_windowHeight);
    camera->projection = glm::perspective(glm::radians(45.0f), aspect, 1.0f, 5000.0f);
    width = g_windowWidth;
    height = g_windowHeight;

    // Leaves framebuffer 0 and texture 0 bound, so the state below and later draws target the
    // window.
    initShadowMap();

    // Counter-clockwise triangles face front, so clockwise, back-facing ones are dropped.
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_DEPTH_TEST);

    frustum = new Frustum();

    // One vertex array object, bound for good, holds the attribute state of every draw.
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);

    // LENS FLARE: made here, sharing the shader manager, then given its five bitmaps.
    lensFlare = new LensFlare(shaderManager);
    lensFlare->loadTextures(lensFlareBitmapPath(dir, "Flare1.bmp"),
                            lensFlareBitmapPath(dir, "Flare2.bmp"),
                            lensFlareBitmapPath(dir, "Flare3.bmp"),
                            lensFlareBitmapPath(dir, "Flare4.bmp"),
                            lensFlareBitmapPath(dir, "SunLight.bmp"));

    // No filter change pending, mipmaps off and bilinear sampling, in the codes the header gives.
    filterDirty = false;
    mipmapMode = 0;
    sampling = 1;
}

void Renderer::initShadowMap()
{
    glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Anything outside the light's view reads the edge texels, not a wrapped copy.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With compare mode on, a shadow sampler returns the comparison of the reference depth with
    // the stored one (1 when less or equal) rather than the depth, and linear filtering blends up
    // to four such results.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // Null data only allocates the storage; the depth pass fills it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, kShadowMapSize, kShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);

    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    // There is no colour attachment, so draw and read buffers are set to none; otherwise the
    // framebuffer is not complete where GL checks them.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    // Only success is printed; an incomplete framebuffer is reported by nothing here and
    // construction goes on.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        std::cout << "bound FBO!" << std::flush;

    // Rebinding the defaults keeps later setup from writing into the shadow target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}
