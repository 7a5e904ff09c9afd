// The per-frame work of the renderer: animation of the active scene models,
// the shadow depth pass from the light, then one of the colour passes.
#include "render/Renderer.h"

#include "app/GameLoop.h"
#include "scene/SceneModel.h"

#include <glm/gtc/type_ptr.hpp>

namespace {
constexpr GLsizei kShadowMapSize = 4096;
}

void Renderer::updateModels(int milliseconds, std::vector<int>& objectIds, bool animateAll)
{
    for (auto& entry : activeModels) entry.second->animate(milliseconds, objectIds, animateAll);
}

void Renderer::renderFrame()
{
    // The display switches hold for the whole frame.
    const bool useClientArrays = g_useVertexArrays;
    drawMode = g_drawMode;
    cullingEnabled = g_frustumCulling;

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glCullFace(GL_FRONT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.1f, 4.0f);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);

    // Every mesh casts its shadow, whatever the culling switch and the draw mode say.
    const ShaderProgram& depth = shaderManager->programs[ShaderKind::ShadowDepth];
    glUseProgram(depth.program);
    glUniformMatrix4fv(depth.projectionMatrixLoc, 1, GL_FALSE, glm::value_ptr(lightProjection));
    for (auto& entry : activeModels) {
        for (Mesh* mesh : entry.second->meshes()) {
            mesh->buffersBound = true;
            const glm::mat4 mv = lightView * mesh->modelMatrix;
            glUniformMatrix4fv(depth.mvMatrixLoc, 1, GL_FALSE, glm::value_ptr(mv));
            glEnableVertexAttribArray(depth.vertexPositionLoc);
            glBindBuffer(GL_ARRAY_BUFFER, mesh->positionBuffer);
            glVertexAttribPointer(depth.vertexPositionLoc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indexBuffer);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->indices.size()),
                           GL_UNSIGNED_INT, nullptr);
            glDisableVertexAttribArray(depth.vertexPositionLoc);
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glCullFace(GL_BACK);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glViewport(0, 0, width, height);

    if (useClientArrays)
        renderSceneClientArrays();
    else
        renderScene();
}
