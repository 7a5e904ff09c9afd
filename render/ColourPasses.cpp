// The colour passes: every mesh of every active scene model, textured meshes
// with the shadow map, the others with their Phong or Lambert colours, and the
// sun with its flares once for every mesh.
#include "render/Renderer.h"

#include "app/Camera.h"
#include "render/Frustum.h"
#include "render/LensFlare.h"
#include "scene/SceneModel.h"

#include <glm/gtc/type_ptr.hpp>

namespace {

// Textured meshes ignore their material colours: every one gets this fixed grey ambient, and white
// for both diffuse and specular.
const glm::vec4 kTexturedAmbient(0.2f, 0.2f, 0.2f, 1.0f);
const glm::vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Transforms for one mesh in one pass; clip is projection * view * model and feeds only the
// frustum test, while the others go to the shaders.
struct MeshMatrices {
    glm::mat4 view;
    glm::mat4 modelView;
    glm::mat4 clip;
    glm::mat3 normal;  // of the model matrix alone: world-space normals
};

// Asks the camera for its view matrix on every call, so each mesh of a pass sees the camera as it
// is at that moment. The inverse-transpose keeps normals perpendicular under non-uniform scale: a
// model scale of (2, 1, 1) scales normals by (0.5, 1, 1) before the shader renormalises them.
MeshMatrices meshMatrices(Camera& camera, const Mesh& mesh)
{
    MeshMatrices m;
    m.view = camera.viewMatrix();
    m.modelView = m.view * mesh.modelMatrix;
    m.clip = camera.projection * m.modelView;
    m.normal = glm::transpose(glm::inverse(glm::mat3(mesh.modelMatrix)));
    return m;
}

// A material colour with alpha 1; entries the material lacks read as 0.
glm::vec4 colour(const std::vector<float>& rgb)
{
    glm::vec4 c(0.0f, 0.0f, 0.0f, 1.0f);
    // Entries past the third are ignored, so {0.5, 0.6, 0.7, 0.9} gives (0.5, 0.6, 0.7, 1).
    for (size_t i = 0; i < 3 && i < rgb.size(); ++i) c[static_cast<int>(i)] = rgb[i];
    return c;
}

GLint magFilter(int sampling)
{
    // Only 0 selects nearest; every other sampling value gives linear.
    return sampling == 0 ? GL_NEAREST : GL_LINEAR;
}

GLint minFilter(int sampling, int mipmapMode)
{
    static const GLint table[2][3] = {
        {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
        {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
    };
    // Rows pick the sampling and columns the mipmap mode; a mode outside 0..2 falls back to column
    // 0, which uses no mipmaps. For example, sampling 3 with mode 2 gives GL_LINEAR_MIPMAP_LINEAR,
    // and sampling 3 with mode 5 gives GL_LINEAR.
    const int s = sampling == 0 ? 0 : 1;
    const int m = mipmapMode < 0 || mipmapMode > 2 ? 0 : mipmapMode;
    return table[s][m];
}

// The core profile takes no client-memory pointers, so the client-array pass
// copies each array into one of these just before it is drawn.
struct ClientArrayStream {
    // Buffer names shared by every mesh of every client-array frame, each refilled per draw.
    GLuint positions = 0;
    GLuint normals = 0;
    GLuint uvs = 0;
    GLuint indices = 0;
};

ClientArrayStream& clientArrayStream()
{
    // The static is initialised on the first call only, so the four buffers are generated lazily
    // by the first client-array pass and need the GL context current at that point.
    static ClientArrayStream stream = [] {
        ClientArrayStream s;
        GLuint names[4];
        glGenBuffers(4, names);
        s.positions = names[0];
        s.normals = names[1];
        s.uvs = names[2];
        s.indices = names[3];
        return s;
    }();
    return stream;
}

// Re-fills buffer with count floats from data (orphaning the old storage) and
// points the attribute at it with the given stride.
void streamAttribute(GLuint buffer, GLint location, GLint components, GLsizei stride,
                     const float* data, size_t count)
{
    // The bind must come before glVertexAttribPointer, which captures whatever buffer is bound to
    // GL_ARRAY_BUFFER. The null pointer is an offset of 0 into that buffer. count is in floats,
    // not vertices: 4 vertices of 3 floats give count 12, or 48 bytes.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(float)), data,
                 GL_STREAM_DRAW);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, stride, nullptr);
}

void streamIndices(GLuint buffer, const int* data, size_t count)
{
    // The following glDrawElements reads from this binding at offset 0, with 4-byte ints taken as
    // GL_UNSIGNED_INT.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(int)), data,
                 GL_STREAM_DRAW);
}

// Untextured meshes: Phong for shading model 1, Lambert for anything else.
const ShaderProgram& untexturedProgram(ShaderManager& manager, const Mesh& mesh,
                                       const glm::vec3& lightPosition)
{
    const bool phong = mesh.shadingModel == 1;
    const ShaderProgram& p = manager.programs[phong ? ShaderKind::Phong : ShaderKind::Lambert];
    // The program stays in use after return, which setMeshMatrices and the attribute setup in the
    // callers rely on.
    glUseProgram(p.program);
    glUniform4fv(p.ambientColorLoc, 1, glm::value_ptr(colour(mesh.ambient)));
    glUniform4fv(p.diffuseColorLoc, 1, glm::value_ptr(colour(mesh.diffuse)));
    // Only the Phong program receives a specular colour; Lambert gets ambient, diffuse and light
    // position alone.
    if (phong) glUniform4fv(p.specColorLoc, 1, glm::value_ptr(colour(mesh.specular)));
    glUniform3fv(p.lightPositionLoc, 1, glm::value_ptr(lightPosition));
    return p;
}

// glUniform writes to the program in use, so this must follow untexturedProgram for the same p.
void setMeshMatrices(const ShaderProgram& p, const MeshMatrices& m, const Mesh& mesh,
                     const glm::mat4& projection)
{
    glUniformMatrix4fv(p.mvMatrixLoc, 1, GL_FALSE, glm::value_ptr(m.modelView));
    glUniformMatrix4fv(p.modelMatrixLoc, 1, GL_FALSE, glm::value_ptr(mesh.modelMatrix));
    glUniformMatrix4fv(p.projectionMatrixLoc, 1, GL_FALSE, glm::value_ptr(projection));
    glUniformMatrix3fv(p.normalMatrixLoc, 1, GL_FALSE, glm::value_ptr(m.normal));
}

// The shadow-mapped program with a textured mesh's uniforms and its texture on unit 1.
const ShaderProgram& beginTexturedMesh(Renderer& renderer, const Mesh& mesh,
                                       const MeshMatrices& m)
{
    // Leaves the shadow-mapped program in use and texture unit 1 active with the mesh texture
    // bound; renderScene's filter update depends on that unit still being active.
    const ShaderProgram& p = renderer.shaderManager->programs[ShaderKind::ShadowMapped];
    glUseProgram(p.program);
    glUniform4fv(p.ambientColorLoc, 1, glm::value_ptr(kTexturedAmbient));
    glUniform4fv(p.diffuseColorLoc, 1, glm::value_ptr(kWhite));
    glUniform4fv(p.specColorLoc, 1, glm::value_ptr(kWhite));
    glUniform3fv(p.lightPositionLoc, 1, glm::value_ptr(renderer.lightPosition));
    glUniformMatrix4fv(p.mvMatrixLoc, 1, GL_FALSE, glm::value_ptr(m.modelView));
    glUniformMatrix4fv(p.projectionMatrixLoc, 1, GL_FALSE,
                       glm::value_ptr(renderer.camera->projection));
    glUniformMatrix3fv(p.normalMatrixLoc, 1, GL_FALSE, glm::value_ptr(m.normal));
    glUniformMatrix4fv(p.modelMatrixLoc, 1, GL_FALSE, glm::value_ptr(mesh.modelMatrix));
    // The shadow matrix goes in as the texture matrix, presumably for the shader's shadow-map
    // lookups.
    glUniformMatrix4fv(p.tex_matLoc, 1, GL_FALSE, glm::value_ptr(renderer.shadowMatrix));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, mesh.texture);
    return p;
}

void drawSun(Renderer& renderer)
{
    const glm::vec3& light = renderer.lightPosition;
    // The sun takes the light's x and y but the fixed kSunZ, and is always white. LensFlare::draw
    // changes culling, blending and depth test, and leaves them as it documents.
    renderer.lensFlare->draw(*renderer.camera, 1.0f, 1.0f, 1.0f, light.x, light.y, kSunZ, kSunSize,
                             kSunSize, kFlareSize, kFlareDistanceFactor);
}

bool outsideView(Renderer& renderer, const Mesh& mesh, const MeshMatrices& m)
{
    // Runs the box test only while culling is on. A mesh is skipped only when all eight box
    // corners lie behind a single plane, so boxes that straddle planes are still drawn.
    return renderer.cullingEnabled &&
           renderer.frustum->isBoxOutside(mesh.boxMin.x, mesh.boxMin.y, mesh.boxMin.z,
                                          mesh.boxMax.x, mesh.boxMax.y, mesh.boxMax.z, m.clip);
}

} // namespace

void Renderer::renderScene()
{
    // The sun is drawn once per mesh, before the cull test, so culled meshes still trigger a sun
    // draw, and a scene with no meshes draws none.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    for (auto& entry : activeModels) {
        for (Mesh* mesh : entry.second->meshes()) {
            // Computed before the cull test, because that test needs m.clip.
            const MeshMatrices m = meshMatrices(*camera, *mesh);
            if (lensFlare) drawSun(*this);
            if (outsideView(*this, *mesh, m)) continue;
            if (!mesh->textured) {
                // Untextured meshes go through renderUntexturedMesh, which computes the matrices
                // again from the mesh alone.
                renderUntexturedMesh(mesh);
                continue;
            }

            const ShaderProgram& p = beginTexturedMesh(*this, *mesh, m);
            // These parameters act on the texture bound to the active unit, which
            // beginTexturedMesh left as unit 1 holding this mesh's texture. Moving the
            // glActiveTexture(GL_TEXTURE0) below above this block would instead change the shadow
            // map's filters.
            if (filterDirty) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter(sampling));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter(sampling, mipmapMode));
            }
            // The mesh texture is read from unit 1 and the shadow map from unit 0.
            glUniform1i(p.texSampler2DLoc, 1);
            glEnableVertexAttribArray(p.vertexTexCoordLoc);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, shadowTexture);
            glUniform1i(p.shadow_mapLoc, 0);
            glEnableVertexAttribArray(p.vertexPositionLoc);
            glEnableVertexAttribArray(p.vertexNormalLoc);
            glBindBuffer(GL_ARRAY_BUFFER, mesh->positionBuffer);
            glVertexAttribPointer(p.vertexPositionLoc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, mesh->uvBuffer);
            glVertexAttribPointer(p.vertexTexCoordLoc, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, mesh->normalBuffer);
            glVertexAttribPointer(p.vertexNormalLoc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indexBuffer);
            // drawMode is the frame-wide switch set in renderFrame, so this pass honours wireframe
            // or point modes.
            glDrawElements(drawMode, static_cast<GLsizei>(mesh->indices.size()), GL_UNSIGNED_INT,
                           nullptr);
            glDisableVertexAttribArray(p.vertexPositionLoc);
            glDisableVertexAttribArray(p.vertexNormalLoc);
            glDisableVertexAttribArray(p.vertexTexCoordLoc);
        }
    }

    // The flag is cleared after the loop, so only textures bound for meshes drawn in this pass get
    // the new filters.
    filterDirty = false;
}

// Does no culling itself; the callers test the box before calling it.
void Renderer::renderUntexturedMesh(Mesh* mesh)
{
    const MeshMatrices m = meshMatrices(*camera, *mesh);
    const ShaderProgram& p = untexturedProgram(*shaderManager, *mesh, lightPosition);
    setMeshMatrices(p, m, *mesh, camera->projection);
    glEnableVertexAttribArray(p.vertexPositionLoc);
    glEnableVertexAttribArray(p.vertexNormalLoc);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->positionBuffer);
    glVertexAttribPointer(p.vertexPositionLoc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, mesh->normalBuffer);
    glVertexAttribPointer(p.vertexNormalLoc, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indexBuffer);
    glDrawElements(drawMode, static_cast<GLsizei>(mesh->indices.size()), GL_UNSIGNED_INT, nullptr);
    glDisableVertexAttribArray(p.vertexPositionLoc);
    glDisableVertexAttribArray(p.vertexNormalLoc);
}

// Follows the same order as renderScene but draws from each mesh's raw arrays, copied through the
// shared stream buffers.
void Renderer::renderSceneClientArrays()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ClientArrayStream& stream = clientArrayStream();

    for (auto& entry : activeModels) {
        for (Mesh* mesh : entry.second->meshes()) {
            if (lensFlare) drawSun(*this);
            // For each mesh the depth pass marked, clears that flag and the array and element
            // bindings it left behind before streaming starts.
            if (mesh->buffersBound) {
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                mesh->buffersBound = false;
            }
            const MeshMatrices m = meshMatrices(*camera, *mesh);
            if (outsideView(*this, *mesh, m)) continue;

            // The index count, used both to size the index copy and as the draw count.
            const size_t corners = mesh->indices.size();
            if (mesh->textured) {
                // No filter change here: that waits for the buffer-object pass.
                const ShaderProgram& p = beginTexturedMesh(*this, *mesh, m);
                glUniform1i(p.texSampler2DLoc, 1);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, shadowTexture);
                glUniform1i(p.shadow_mapLoc, 0);
                glEnableVertexAttribArray(p.vertexPositionLoc);
                // Strides are in bytes: 12 is three floats and 8 is two, the same as tightly
                // packed. Each pointer must reach at least as many floats as its vector's size.
                streamAttribute(stream.positions, p.vertexPositionLoc, 3, 12, mesh->positionData,
                                mesh->positions.size());
                glEnableVertexAttribArray(p.vertexTexCoordLoc);
                streamAttribute(stream.uvs, p.vertexTexCoordLoc, 2, 8, mesh->uvData,
                                mesh->uvs.size());
                glEnableVertexAttribArray(p.vertexNormalLoc);
                streamAttribute(stream.normals, p.vertexNormalLoc, 3, 12, mesh->normalData,
                                mesh->normals.size());
                streamIndices(stream.indices, mesh->indexData, corners);
                glDrawElements(drawMode, static_cast<GLsizei>(corners), GL_UNSIGNED_INT, nullptr);
                glDisableVertexAttribArray(p.vertexPositionLoc);
                glDisableVertexAttribArray(p.vertexNormalLoc);
                glDisableVertexAttribArray(p.vertexTexCoordLoc);
            } else {
                // The untextured case is inlined rather than calling renderUntexturedMesh, which
                // would bind the mesh's own buffers instead of the streamed copies.
                const ShaderProgram& p = untexturedProgram(*shaderManager, *mesh, lightPosition);
                setMeshMatrices(p, m, *mesh, camera->projection);
                glEnableVertexAttribArray(p.vertexPositionLoc);
                glEnableVertexAttribArray(p.vertexNormalLoc);
                streamAttribute(stream.positions, p.vertexPositionLoc, 3, 12, mesh->positionData,
                                mesh->positions.size());
                streamAttribute(stream.normals, p.vertexNormalLoc, 3, 12, mesh->normalData,
                                mesh->normals.size());
                streamIndices(stream.indices, mesh->indexData, corners);
                glDrawElements(drawMode, static_cast<GLsizei>(corners), GL_UNSIGNED_INT, nullptr);
                glDisableVertexAttribArray(p.vertexPositionLoc);
                glDisableVertexAttribArray(p.vertexNormalLoc);
            }
        }
    }
}
