// Colour picking: every mesh of the active level drawn in its own flat colour,
// the pixel under the mouse read back and matched against those colours.
#include "render/Renderer.h"

#include "app/Camera.h"
#include "app/Input.h"
#include "scene/SceneModel.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <iostream>

namespace {

// A colour component in 0..1 scaled to the integer that the comparison uses.
// Neighbouring 8-bit values stay at least 39 apart, so none merge.
int scaledComponent(double unit)
{
    return static_cast<int>(unit * 10000.0);
}

bool matchesPixel(const Mesh& mesh, int r, int g, int b)
{
    return scaledComponent(static_cast<double>(mesh.pickColor[0]) / 255.0) == r &&
           scaledComponent(static_cast<double>(mesh.pickColor[1]) / 255.0) == g &&
           scaledComponent(static_cast<double>(mesh.pickColor[2]) / 255.0) == b;
}

} // namespace

int Renderer::pickObject(std::vector<int> validIds)
{
    const int x = g_mouseX;
    const int y = g_mouseY;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const ShaderProgram pick = shaderManager->getProgram(ShaderKind::PickColor);
    glUseProgram(pick.program);

    // Only the active level's scene model takes part.
    std::vector<Mesh*> meshes;
    if (!activeModels.empty()) meshes = activeModels.begin()->second->meshes();

    const glm::mat4 view = camera->viewMatrix();
    for (Mesh* mesh : meshes) {
        const glm::mat4 mv = view * mesh->modelMatrix;
        glUniformMatrix4fv(pick.mvMatrixLoc, 1, GL_FALSE, glm::value_ptr(mv));
        glUniformMatrix4fv(pick.projectionMatrixLoc, 1, GL_FALSE,
                           glm::value_ptr(camera->projection));
        const GLfloat colour[3] = {mesh->pickColor[0] / 255.0f, mesh->pickColor[1] / 255.0f,
                                   mesh->pickColor[2] / 255.0f};
        glUniform3fv(pick.incolorLoc, 1, colour);

        glEnableVertexAttribArray(pick.vertexPositionLoc);
        glBindBuffer(GL_ARRAY_BUFFER, mesh->positionBuffer);
        glVertexAttribPointer(pick.vertexPositionLoc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indexBuffer);
        // Always filled triangles, whatever the draw mode: a wireframe block is
        // still picked anywhere on its faces.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->indices.size()), GL_UNSIGNED_INT,
                       nullptr);
        glDisableVertexAttribArray(pick.vertexPositionLoc);
    }

    // GL counts rows from the bottom of the window, the mouse from the top.
    GLfloat pixel[3] = {0.0f, 0.0f, 0.0f};
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGB, GL_FLOAT, pixel);
    const int r = scaledComponent(pixel[0]);
    const int g = scaledComponent(pixel[1]);
    const int b = scaledComponent(pixel[2]);

    int result = -1;
    for (Mesh* mesh : meshes) {
        if (!matchesPixel(*mesh, r, g, b)) continue;
        const int id = mesh->id;
        std::cout << id << std::endl;
        // -1 marks an empty slot in the list, never a block.
        const bool valid = id != -1 && std::find(validIds.begin(), validIds.end(), id) != validIds.end();
        if (valid) {
            std::cout << "Valid object ID " << id << " chosen." << std::endl;
            result = id;
        } else {
            std::cout << "No valid object clicked." << std::endl;
        }
        break;
    }

    // The picking colours never reach the screen.
    renderScene();
    return result;
}
