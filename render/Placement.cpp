// Keeps block meshes in step with the grid: a block's meshes are turned, then
// moved so that their reference vertex sits on the reference corner of a cell.
#include "render/Renderer.h"

#include "app/Input.h"
#include "scene/SceneModel.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cstddef>

namespace {

constexpr float kCellSize = 7.5f;
// Vertices this close along an axis count as level with each other.
constexpr float kTolerance = 0.01f;

// The world-space quarter turn that follows a roll; anything else turns nothing.
glm::mat4 turnMatrix(MeshTurn turn)
{
    glm::mat4 m(1.0f);
    switch (turn) {
    case MeshTurn::RollNegX:  // +90 about z: (x, y, z) -> (-y, x, z)
        m[0] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
        m[1] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case MeshTurn::RollPosX:  // -90 about z: (x, y, z) -> (y, -x, z)
        m[0] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
        m[1] = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case MeshTurn::RollNegY:  // -90 about x: (x, y, z) -> (x, z, -y)
        m[1] = glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
        m[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
        break;
    case MeshTurn::RollPosY:  // +90 about x: (x, y, z) -> (x, -z, y)
        m[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
        m[2] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
        break;
    default:
        break;
    }
    return m;
}

// Keeps the triples whose component `axis` is least, within the tolerance.
// The best value moves only when a triple lies more than the tolerance below
// it, and then every earlier candidate is dropped.
std::vector<glm::vec3> leastAlong(const std::vector<glm::vec3>& triples, int axis)
{
    float best = 99999.0f;
    std::vector<glm::vec3> candidates;
    for (const glm::vec3& t : triples) {
        const float v = t[axis];
        if (v < best - kTolerance) {
            candidates.assign(1, t);
            best = v;
        } else if (v >= best - kTolerance && v <= best + kTolerance) {
            candidates.push_back(t);
        }
    }
    return candidates;
}

SceneModel* firstActiveModel(Renderer& renderer)
{
    if (renderer.activeModels.empty()) return nullptr;
    return renderer.activeModels.begin()->second;
}

} // namespace

void findExtremeVertex(float& x, float& y, float& z, std::vector<float> vertices)
{
    std::vector<glm::vec3> triples;
    triples.reserve(vertices.size() / 3);
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3)
        triples.emplace_back(vertices[i], vertices[i + 1], vertices[i + 2]);

    const std::vector<glm::vec3> lowest = leastAlong(triples, 1);
    const std::vector<glm::vec3> leftmost = leastAlong(lowest, 0);

    // Greatest z; among values within the tolerance the earliest stays.
    float best = -99999.0f;
    const glm::vec3* result = nullptr;
    for (const glm::vec3& t : leftmost) {
        if (t.z > best + kTolerance) {
            result = &t;
            best = t.z;
        }
    }
    // No complete triple: there is no reference vertex, the outputs stay as they are.
    if (!result) return;
    x = result->x;
    y = result->y;
    z = result->z;
}

void Renderer::placeObject(int id, int cx, int cy, int cz, MeshTurn turn, float ox, float oy,
                           float oz)
{
    if (id == -1) return;

    const float offsetX = kCellSize * static_cast<float>(cx);
    const float offsetY = kCellSize * static_cast<float>(cy);
    const float offsetZ = kCellSize * static_cast<float>(cz);

    SceneModel* model = firstActiveModel(*this);
    if (!model) return;

    for (Mesh* mesh : model->meshes()) {
        if (mesh->id != id) continue;
        // A mesh without vertices has no reference vertex to put anywhere.
        if (mesh->positions.size() < 3) continue;

        // Every placement starts from the bare orientation, so placing again on
        // the same cell changes nothing and only the turns accumulate.
        const glm::vec3 translation(mesh->modelMatrix[3]);
        mesh->modelMatrix = glm::translate(glm::mat4(1.0f), -translation) * mesh->modelMatrix;
        mesh->modelMatrix = turnMatrix(turn) * mesh->modelMatrix;

        std::vector<float> world;
        world.reserve(mesh->positions.size());
        for (std::size_t i = 0; i + 2 < mesh->positions.size(); i += 3) {
            const glm::vec4 p = mesh->modelMatrix * glm::vec4(mesh->positions[i],
                                                              mesh->positions[i + 1],
                                                              mesh->positions[i + 2], 1.0f);
            world.push_back(p.x);
            world.push_back(p.y);
            world.push_back(p.z);
        }

        float x = 0.0f, y = 0.0f, z = 0.0f;
        findExtremeVertex(x, y, z, world);
        mesh->modelMatrix[3][0] = ox - x + offsetX;
        mesh->modelMatrix[3][1] = oy - y + offsetY;
        mesh->modelMatrix[3][2] = oz - z + offsetZ;

        renderScene();
    }
}

glm::mat4 Renderer::getSelectedModelMatrix()
{
    if (g_selectedObjectId == -1) return glm::mat4(1.0f);
    SceneModel* model = firstActiveModel(*this);
    if (!model) return glm::mat4(1.0f);
    for (Mesh* mesh : model->meshes()) {
        if (mesh->id == g_selectedObjectId) return mesh->modelMatrix;
    }
    return glm::mat4(1.0f);
}

void Renderer::setSelectedModelMatrix(glm::mat4 m)
{
    if (g_selectedObjectId == -1) return;
    SceneModel* model = firstActiveModel(*this);
    if (!model) return;
    for (Mesh* mesh : model->meshes()) {
        if (mesh->id == g_selectedObjectId) mesh->modelMatrix = m;
    }
}
