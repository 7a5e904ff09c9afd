/*
 * Turns a camera and a sun position into a layout of one sun square and up to four flare squares,
 * each with a centre offset from the camera, a half size and a texture slot, then draws them as
 * camera-facing textured quads. computeLensFlareLayout is pure: it derives brightness from the
 * cosine between the look-at point and the sun, and places flares only inside a band of that
 * cosine. LensFlare owns one unit quad in GL buffers and five texture slots. The constructor needs
 * a live GL context, loadTextures fills the slots, and draw then recomputes the layout on every
 * call.
 */
#include "render/LensFlare.h"

#include "app/Camera.h"
#include "scene/TextureLoading.h"

#include <IL/il.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <iostream>

namespace {

// Where each flare sits along the view and the sun's reflection, its size in
// flare units and its bitmap slot.
struct FlareRow {
    float along;    // a: times t along the look-at direction
    float reflect;  // b: times the sun's right and backward components
    float scale;    // m: times the flare size
    int slot;
};

// Flares are placed and drawn in this row order; each centre is along * t * tn + reflect * rr *
// right + reflect * zz * back.
const FlareRow kFlareRows[4] = {
    {45.1f, 10.1f, 5.0f, 0},
    {30.0f, 0.8f, 2.0f, 0},
    {58.0f, 1.0f, 3.0f, 3},
    {1.0f, 0.5f, 1.0f, 0},
};

// The fifth path given to loadTextures.
constexpr int kSunSlot = 4;

} // namespace

float flareBrightness(float tSquared, float scale)
{
    // A scale below 1, including a negative one, clamps to 1. With kFlareDistanceFactor the scale
    // -d * factor stays under 1 for ordinary distances, so brightness then depends on t alone. For
    // example, tSquared 0.5 gives q = 2, q^6 = 64, and B = 0.00128.
    if (scale < 1.0f) scale = 1.0f;
    const float q = 4.0f * tSquared;
    const float cube = q * q * q;
    return cube * cube * (0.00002f / scale);
}

bool flaresShown(float t, float tSquared)
{
    // t = 0.8 (t^2 = 0.64) shows flares, t = -0.8 does not, and t = 1 (t^2 = 1) does not either,
    // so looking exactly at the sun hides them.
    return tSquared > 0.51f && tSquared < 0.999f && t > 0.0f;
}

LensFlareLayout computeLensFlareLayout(const glm::mat4& view, const glm::vec3& eye,
                                       const glm::vec3& target, const glm::vec3& colour,
                                       const glm::vec3& sun, const glm::vec2& sunSize,
                                       float flareSize, float distanceFactor)
{
    LensFlareLayout layout;
    const glm::vec3 ln = sun / glm::length(sun);
    // The look-at point itself as a direction from the origin, not the view direction.
    const glm::vec3 tn = target / glm::length(target);
    layout.t = glm::dot(tn, ln);
    layout.tSquared = layout.t * layout.t;
    // The scale handed to flareBrightness is -d * distanceFactor.
    const float d = glm::dot(eye, target);

    layout.brightness = flareBrightness(layout.tSquared, -d * distanceFactor);
    layout.brightnessColour = glm::vec4(colour * layout.brightness, 1.0f);

    layout.sun.centre = sun;
    layout.sun.halfSize = sunSize;
    layout.sun.slot = kSunSlot;

    layout.flaresVisible = flaresShown(layout.t, layout.tSquared);
    // On this path the flares keep their zero defaults, and draw skips them.
    if (!layout.flaresVisible) return layout;

    const glm::mat4 inverseView = glm::inverse(view);
    // Columns 0 and 2 of the inverse view are the camera's right and backward axes in world space.
    // rr and zz are twice the sun direction's components along those axes.
    const glm::vec3 right = glm::normalize(glm::vec3(inverseView[0]));
    const glm::vec3 back = glm::normalize(glm::vec3(inverseView[2]));
    const float rr = 2.0f * glm::dot(ln, right);
    const float zz = 2.0f * glm::dot(ln, back);
    for (int k = 0; k < 4; ++k) {
        const FlareRow& row = kFlareRows[k];
        FlareSquare& flare = layout.flares[k];
        flare.centre = row.along * layout.t * tn + row.reflect * rr * right + row.reflect * zz * back;
        flare.halfSize = glm::vec2(row.scale * flareSize, row.scale * flareSize);
        flare.slot = row.slot;
    }
    return layout;
}

glm::mat4 billboardMatrix(const glm::mat4& projection, const glm::mat4& view,
                          const glm::mat4& inverseView, const FlareSquare& square)
{
    // inverseView both turns the quad to face the camera and moves it to the camera's position, so
    // centre acts as an offset from the camera; the scale stretches the quad's ±1 corners to
    // ±halfSize.
    return projection * view * glm::translate(glm::mat4(1.0f), square.centre) * inverseView *
           glm::scale(glm::mat4(1.0f), glm::vec3(square.halfSize, 1.0f));
}

TextureImage* loadTextureFile(std::string path, GLuint& texture)
{
    TextureImage* result = loadImageFile(path, nullptr);
    // On failure texture is left unwritten, so the slot keeps its previous value (0 from the
    // member initialiser).
    if (!result) return nullptr;

    texture = uploadTexture(*result, false);
    return result;
}

LensFlare::LensFlare(std::shared_ptr<ShaderManager> manager)
{
    // Makes DevIL place loaded image rows with a lower-left origin, the row order GL expects.
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilInit();

    shaderManager = manager;

    // Corners are top-left, bottom-left, top-right, bottom-right. Indices {1,0,2} and {1,2,3} wind
    // both triangles clockwise, so with the default counter-clockwise front face they are the back
    // faces that draw keeps when it culls front faces.
    positions = {-1.0f, 1.0f, 0.0f, -1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f};
    uvs = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};

    glGenBuffers(1, &positionBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)),
                 positions.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &uvBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, uvBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uvs.size() * sizeof(float)), uvs.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // The whole 6-int member array, 24 bytes.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
}

void LensFlare::loadTextures(std::string flare1Path, std::string flare2Path,
                             std::string flare3Path, std::string flare4Path, std::string sunPath)
{
    const std::string paths[5] = {flare1Path, flare2Path, flare3Path, flare4Path, sunPath};
    // Each slot loads independently; a failed load leaves its image null and its texture as it
    // was.
    for (int slot = 0; slot < 5; ++slot) images[slot] = loadTextureFile(paths[slot], textures[slot]);
}

void LensFlare::draw(Camera& camera, float r, float g, float b, float sunX, float sunY,
                     float sunZ, float sunWidth, float sunHeight, float flareSize,
                     float distanceFactor)
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_BLEND);
    // src + dst * (1 - src) only brightens and stays within 1 for inputs in 0..1: a source of 0.5
    // over a destination of 0.5 gives 0.75.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    // The sun and flares are drawn over the scene whatever its depth.
    glDisable(GL_DEPTH_TEST);

    const glm::mat4 view = camera.viewMatrix();  // also brings camera.target up to date
    const glm::mat4 inverseView = glm::inverse(view);
    const LensFlareLayout layout = computeLensFlareLayout(
        view, glm::vec3(camera.position), glm::vec3(camera.target), glm::vec3(r, g, b),
        glm::vec3(sunX, sunY, sunZ), glm::vec2(sunWidth, sunHeight), flareSize, distanceFactor);

    // The map never changes after start-up, so a reference saves copying the record.
    const ShaderProgram& program = shaderManager->programs[ShaderKind::LensFlare];
    glUseProgram(program.program);
    glEnableVertexAttribArray(program.vertexPositionLoc);
    glEnableVertexAttribArray(program.vertexTexCoordLoc);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    glVertexAttribPointer(program.vertexPositionLoc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, uvBuffer);
    glVertexAttribPointer(program.vertexTexCoordLoc, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    // The sun is drawn on every call; the flares only when the layout allows them.
    glm::mat4 mvp = billboardMatrix(camera.projection, view, inverseView, layout.sun);
    glUniformMatrix4fv(program.mvpMatrixLoc, 1, GL_FALSE, glm::value_ptr(mvp));
    glUniform4fv(program.BrightnessLoc, 1, glm::value_ptr(layout.brightnessColour));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[layout.sun.slot]);
    glUniform1i(program.LensFlareTextureLoc, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);

    if (layout.flaresVisible) {
        for (const FlareSquare& flare : layout.flares) {
            mvp = billboardMatrix(camera.projection, view, inverseView, flare);
            glUniformMatrix4fv(program.mvpMatrixLoc, 1, GL_FALSE, glm::value_ptr(mvp));
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, textures[flare.slot]);
            glUniform1i(program.LensFlareTextureLoc, 0);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        }
    }

    glDisableVertexAttribArray(program.vertexPositionLoc);
    glDisableVertexAttribArray(program.vertexTexCoordLoc);

    // Cull face stays enabled with back faces culled, matching what the colour passes expect.
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
}
