// The staged level files read through ufbx itself (not the game's kit layer
// over it) with their blocks at the ids of the level table, each block's mesh
// covering exactly its cells once placed, the walls, exit and beacons of the
// layouts drawn where the grid has them, and the end cube straight ahead of
// the walking start pose.
#include "grid/LevelGrid.h"
#include "tests/ScratchFiles.h"
#include "tests/UfbxFile.h"

#include <IL/il.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kRunDir = GAME_RUN_DIR;

// A level file of the run directory as ufbx reads it.
struct Imported : UfbxFile {
    explicit Imported(const std::string& file) : UfbxFile(kRunDir + "/" + file) {}
};

// One converted mesh: conversion order is the depth-first pre-order of the node
// tree, so entry i has mesh id i + 1.
struct MeshRef {
    const ufbx_node* node;
    const ufbx_mesh* mesh;
    glm::mat4 global;  // node's global transform, column vectors
};

glm::mat4 toGlm(const ufbx_matrix& m)
{
    glm::mat4 g(1.0f);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) g[c][r] = static_cast<float>(m.cols[c].v[r]);
    return g;
}

void collect(const ufbx_node* n, std::vector<MeshRef>& out)
{
    if (n->mesh) out.push_back({n, n->mesh, toGlm(n->node_to_world)});
    for (const ufbx_node* child : n->children) collect(child, out);
}

std::vector<MeshRef> meshesInOrder(const ufbx_scene* s)
{
    std::vector<MeshRef> out;
    collect(s->root_node, out);
    return out;
}

// Triangle corners, each polygon cut into a fan from its first corner as the
// game cuts it.
std::vector<float> positions(const ufbx_mesh* m)
{
    std::vector<float> v;
    for (const ufbx_face& face : m->faces)
        for (uint32_t k = 1; k + 1 < face.num_indices; ++k)
            for (uint32_t corner : {0u, k, k + 1}) {
                const ufbx_vec3 p = ufbx_get_vertex_vec3(&m->vertex_position, face.index_begin + corner);
                v.insert(v.end(), {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
            }
    return v;
}

// The first material linked to the mesh's node: every mesh of the levels has one.
const ufbx_material* materialOf(const MeshRef& ref)
{
    return ref.node->materials.count > 0 ? ref.node->materials.data[0] : nullptr;
}

// Where a node is at each key time of its translation and rotation curves in the stack.
std::vector<std::pair<double, ufbx_transform>> poseAtKeys(const ufbx_anim_stack* stack, const ufbx_node* node)
{
    std::set<double> times;
    for (const ufbx_anim_layer* layer : stack->layers)
        for (const char* property : {"Lcl Translation", "Lcl Rotation"})
            if (const ufbx_anim_prop* p = ufbx_find_anim_prop(layer, &node->element, property))
                for (const ufbx_anim_curve* c : p->anim_value->curves)
                    if (c)
                        for (const ufbx_keyframe& k : c->keyframes) times.insert(k.time);
    std::vector<std::pair<double, ufbx_transform>> poses;
    for (double t : times) poses.push_back({t, ufbx_evaluate_transform(stack->anim, node, t)});
    return poses;
}

// The game's reference vertex: least y, then least x, then greatest z, 0.01 apart.
glm::vec3 referenceVertex(const std::vector<float>& v)
{
    std::vector<glm::vec3> cand;
    float best = 99999.0f;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        float y = v[i + 1];
        if (y < best - 0.01f) {
            cand = {{v[i], y, v[i + 2]}};
            best = y;
        } else if (y >= best - 0.01f && y <= best + 0.01f) {
            cand.push_back({v[i], y, v[i + 2]});
        }
    }
    std::vector<glm::vec3> cand2;
    best = 99999.0f;
    for (const auto& p : cand) {
        if (p.x < best - 0.01f) {
            cand2 = {p};
            best = p.x;
        } else if (p.x >= best - 0.01f && p.x <= best + 0.01f) {
            cand2.push_back(p);
        }
    }
    glm::vec3 result(0.0f);
    best = -99999.0f;
    for (const auto& p : cand2)
        if (p.z > best + 0.01f) {
            result = p;
            best = p.z;
        }
    return result;
}

// Places a block's mesh on its anchor cell without a turn, as the game does, and
// returns its corner positions in world space.
std::vector<glm::vec3> placedCorners(const MeshRef& ref, const glm::vec3& origin, int cx, int cy, int cz)
{
    glm::mat4 m = ref.global;
    m[3] = glm::vec4(0, 0, 0, 1);
    std::vector<float> world;
    const std::vector<float> local = positions(ref.mesh);
    for (size_t i = 0; i + 2 < local.size(); i += 3) {
        glm::vec4 p = m * glm::vec4(local[i], local[i + 1], local[i + 2], 1.0f);
        world.insert(world.end(), {p.x, p.y, p.z});
    }
    const glm::vec3 r = referenceVertex(world);
    m[3] = glm::vec4(origin.x - r.x + 7.5f * cx, origin.y - r.y + 7.5f * cy, origin.z - r.z + 7.5f * cz, 1.0f);
    std::vector<glm::vec3> out;
    for (size_t i = 0; i + 2 < local.size(); i += 3)
        out.push_back(glm::vec3(m * glm::vec4(local[i], local[i + 1], local[i + 2], 1.0f)));
    return out;
}

struct CellBox {
    glm::vec3 lo, hi;
};

CellBox cellBox(const LevelGrid& g, int x, int y, int z)
{
    glm::vec3 lo(g.origin.x + 7.5f * x, g.origin.y + 7.5f * z, g.origin.z + 7.5f * (y - 1));
    return {lo, lo + glm::vec3(7.5f)};
}

struct Tri {
    glm::vec3 a, b, c, n;
    const ufbx_node* node;
};

std::vector<Tri> worldTriangles(const MeshRef& ref)
{
    std::vector<Tri> out;
    const std::vector<float> local = positions(ref.mesh);
    for (size_t i = 0; i + 8 < local.size(); i += 9) {
        glm::vec3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = glm::vec3(ref.global * glm::vec4(local[i + 3 * k], local[i + 3 * k + 1], local[i + 3 * k + 2], 1.0f));
        glm::vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
        if (glm::length(n) < 1e-6f) continue;
        out.push_back({p[0], p[1], p[2], glm::normalize(n), ref.node});
    }
    return out;
}

// Whether a front-facing triangle (normal along axis `axis` with sign `sign`)
// lies in the plane coordinate `plane` and covers point q of that plane.
bool covers(const Tri& t, int axis, float sign, float plane, const glm::vec3& q)
{
    if (t.n[axis] * sign < 0.99f) return false;
    if (std::fabs(t.a[axis] - plane) > 0.02f) return false;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    auto edge = [&](const glm::vec3& p0, const glm::vec3& p1) {
        return (p1[u] - p0[u]) * (q[v] - p0[v]) - (p1[v] - p0[v]) * (q[u] - p0[u]);
    };
    float e0 = edge(t.a, t.b), e1 = edge(t.b, t.c), e2 = edge(t.c, t.a);
    return (e0 >= -1e-3f && e1 >= -1e-3f && e2 >= -1e-3f) || (e0 <= 1e-3f && e1 <= 1e-3f && e2 <= 1e-3f);
}

// The diffuse texture's file name as stored, or "" when untextured.
std::string diffuseTexture(const MeshRef& ref)
{
    const ufbx_material* material = materialOf(ref);
    const ufbx_texture* texture = material ? material->fbx.diffuse_color.texture : nullptr;
    return texture ? str(texture->relative_filename) : "";
}

struct LevelCase {
    int level;
    const char* file;
    std::vector<int> blocks;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.file; }

const LevelCase kLevels[] = {
    {1, "level1.fbx", {5, 6, 36, 37}},
    {2, "level2.fbx", {2, 3, 4, 5, 6, 7, 10, 11, 12}},
};

class PuzzleLevelFile : public ::testing::TestWithParam<LevelCase> {};

TEST_P(PuzzleLevelFile, BlocksSitAtTheirIdsAndCoverTheirCellsOncePlaced)
{
    const LevelCase& lc = GetParam();
    Imported imp(lc.file);
    ASSERT_NE(imp.scene, nullptr) << imp.error;
    const std::vector<MeshRef> meshes = meshesInOrder(imp.scene);
    ASSERT_GE(meshes.size(), static_cast<size_t>(lc.blocks.back()));
    size_t instances = 0;
    for (const ufbx_mesh* mesh : imp.scene->meshes) instances += mesh->instances.count;
    EXPECT_EQ(meshes.size(), instances) << "every mesh is reached from the root once";

    LevelGrid grid(lc.level);
    // The layout's block ids are the level table's.
    std::vector<int> gridIds;
    for (size_t k = 0; k < grid.objectIds.size(); ++k) gridIds.push_back(grid.objectIds[k]);
    std::sort(gridIds.begin(), gridIds.end());
    ASSERT_EQ(gridIds, lc.blocks);

    for (int id : lc.blocks) {
        SCOPED_TRACE("block " + std::to_string(id));
        const MeshRef& ref = meshes[id - 1];
        EXPECT_EQ(str(ref.node->name), "Block" + std::to_string(id));
        int ax = 0, ay = 0, az = 0;
        ASSERT_TRUE(grid.firstCell(id, ax, ay, az));
        const std::vector<int>& cells = grid.objectCells.at(grid.indexOfId(id));

        // Placed as the game does: anchor cell (x, layer, y).
        const std::vector<glm::vec3> placed = placedCorners(ref, grid.origin, ax, az, ay);
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (const auto& p : placed) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        std::set<std::tuple<int, int, int>> own;
        glm::vec3 cellLo(1e9f), cellHi(-1e9f);
        for (size_t i = 0; i < cells.size(); i += 3) {
            own.insert({cells[i], cells[i + 1], cells[i + 2]});
            CellBox b = cellBox(grid, cells[i], cells[i + 1], cells[i + 2]);
            cellLo = glm::min(cellLo, b.lo);
            cellHi = glm::max(cellHi, b.hi);
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(lo[a], cellLo[a], 1e-3f) << "axis " << a;
            EXPECT_NEAR(hi[a], cellHi[a], 1e-3f) << "axis " << a;
        }

        // Its surface is exactly the outside of its cells: the area of the
        // faces not shared by two of its cells, and every face in one of them.
        int exposed = 0;
        const int step[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const auto& [x, y, z] : own)
            for (const auto& s : step)
                if (!own.count({x + s[0], y + s[1], z + s[2]})) ++exposed;
        double area = 0;
        for (size_t i = 0; i + 2 < placed.size(); i += 3) {
            area += 0.5 * glm::length(glm::cross(placed[i + 1] - placed[i], placed[i + 2] - placed[i]));
            const glm::vec3 centroid = (placed[i] + placed[i + 1] + placed[i + 2]) / 3.0f;
            bool inCell = false;
            for (const auto& [x, y, z] : own) {
                CellBox b = cellBox(grid, x, y, z);
                inCell = inCell || (glm::all(glm::greaterThanEqual(centroid, b.lo - 1e-3f)) &&
                                    glm::all(glm::lessThanEqual(centroid, b.hi + 1e-3f)));
            }
            EXPECT_TRUE(inCell) << "triangle " << i / 3 << " lies outside the block's cells";
        }
        EXPECT_NEAR(area, exposed * 56.25, 1e-2);

        // The scene's own pose is the placed pose: placing changes nothing.
        const glm::vec3 nodeT(ref.global[3]);
        const glm::vec3 anchorCorner(grid.origin.x + 7.5f * ax, grid.origin.y + 7.5f * az, grid.origin.z + 7.5f * ay);
        EXPECT_NEAR(glm::length(nodeT - anchorCorner), 0.0f, 1e-4f);
    }
}

TEST_P(PuzzleLevelFile, IntroAnimationEndsWithTheBlocksInPlace)
{
    const LevelCase& lc = GetParam();
    Imported imp(lc.file);
    ASSERT_NE(imp.scene, nullptr) << imp.error;
    ASSERT_EQ(imp.scene->anim_stacks.count, 1u);
    const ufbx_anim_stack* stack = imp.scene->anim_stacks.data[0];
    EXPECT_EQ(str(stack->name), "LevelIntro");
    const double seconds = stack->time_end - stack->time_begin;
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 6.0);
    const std::string text = readText(kRunDir + "/" + lc.file);
    EXPECT_NE(text.find("\"ActiveAnimStackName\", \"KString\", \"\", \"\", \"LevelIntro\""), std::string::npos);

    const std::vector<MeshRef> meshes = meshesInOrder(imp.scene);
    for (int id : lc.blocks) {
        SCOPED_TRACE("block " + std::to_string(id));
        const std::vector<std::pair<double, ufbx_transform>> keys = poseAtKeys(stack, meshes[id - 1].node);
        ASSERT_GE(keys.size(), 2u);
        const ufbx_vec3& first = keys.front().second.translation;
        const ufbx_vec3& last = keys.back().second.translation;
        const glm::vec3 placed(meshes[id - 1].global[3]);
        EXPECT_GT(first.y, placed.y + 7.5f) << "starts above its cells";
        EXPECT_NEAR(last.x, placed.x, 1e-4f);
        EXPECT_NEAR(last.y, placed.y, 1e-4f);
        EXPECT_NEAR(last.z, placed.z, 1e-4f);
        // At rest well before a level intro can end (one second at the least).
        for (const auto& [time, pose] : keys) {
            if (time >= 1.0) {
                EXPECT_NEAR(pose.translation.y, placed.y, 1e-4f) << "at " << time << " s";
            }
            EXPECT_NEAR(std::fabs(pose.rotation.w), 1.0, 1e-6) << "blocks never turn";
        }
    }
}

TEST_P(PuzzleLevelFile, WallsExitBeaconsAndFloorAreDrawnWhereTheGridHasThem)
{
    const LevelCase& lc = GetParam();
    Imported imp(lc.file);
    ASSERT_NE(imp.scene, nullptr) << imp.error;
    LevelGrid grid(lc.level);
    const std::vector<MeshRef> meshes = meshesInOrder(imp.scene);
    std::vector<Tri> tris;
    std::vector<bool> isBlock(meshes.size() + 1, false);
    for (int id : lc.blocks) isBlock[id] = true;
    for (size_t i = 0; i < meshes.size(); ++i)
        if (!isBlock[i + 1]) {
            auto t = worldTriangles(meshes[i]);
            tris.insert(tris.end(), t.begin(), t.end());
        }
    auto anyCovers = [&](int axis, float sign, float plane, const glm::vec3& q) {
        return std::any_of(tris.begin(), tris.end(), [&](const Tri& t) { return covers(t, axis, sign, plane, q); });
    };

    // Each wall face towards an open cell is drawn, facing that cell.
    const int step[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    const int axisOf[6] = {0, 0, 1, 1, 2, 2};
    const float signOf[6] = {1, -1, 1, -1, 1, -1};
    int wallCells = 0;
    for (int z = 0; z < grid.sizeZ; ++z)
        for (int x = 0; x < grid.sizeX; ++x)
            for (int y = 0; y < grid.sizeY; ++y) {
                if (grid.cells[z][x][y] != -1) continue;
                ++wallCells;
                const CellBox b = cellBox(grid, x, y, z);
                for (int f = 0; f < 6; ++f) {
                    int nx = x + step[f][0], ny = y + step[f][1], nz = z + step[f][2];
                    if (nx < 0 || ny < 0 || nz < 0 || nx >= grid.sizeX || ny >= grid.sizeY || nz >= grid.sizeZ) continue;
                    if (grid.cells[nz][nx][ny] == -1) continue;
                    const int axis = axisOf[f];
                    glm::vec3 q = (b.lo + b.hi) * 0.5f;
                    q[axis] = signOf[f] > 0 ? b.hi[axis] : b.lo[axis];
                    EXPECT_TRUE(anyCovers(axis, signOf[f], q[axis], q))
                        << "wall [" << z << "][" << x << "][" << y << "] face " << f;
                }
            }
    EXPECT_GT(wallCells, 0);

    // The floor lies under every cell of layer 0.
    for (int x = 0; x < grid.sizeX; ++x)
        for (int y = 1; y < grid.sizeY; ++y) {
            const CellBox b = cellBox(grid, x, y, 0);
            const glm::vec3 q((b.lo.x + b.hi.x) / 2, 0.0f, (b.lo.z + b.hi.z) / 2);
            EXPECT_TRUE(anyCovers(1, 1, 0.0f, q)) << "floor under [0][" << x << "][" << y << "]";
        }

    // The exit: a textured surface at the back of the exit cells, facing the room.
    int exits = 0;
    for (int z = 0; z < grid.sizeZ; ++z)
        for (int x = 0; x < grid.sizeX; ++x)
            for (int y = 0; y < grid.sizeY; ++y) {
                if (grid.cells[z][x][y] != -3) continue;
                ++exits;
                const CellBox b = cellBox(grid, x, y, z);
                const glm::vec3 q = (b.lo + b.hi) * 0.5f;
                bool seen = false;
                for (const MeshRef& m : meshes) {
                    if (diffuseTexture(m).empty()) continue;
                    for (const Tri& t : worldTriangles(m))
                        seen = seen || (t.a.z >= b.lo.z && t.a.z < b.lo.z + 1.0f && covers(t, 2, 1, t.a.z, q));
                }
                EXPECT_TRUE(seen) << "exit [" << z << "][" << x << "][" << y << "]";
            }
    EXPECT_EQ(exits, 4);

    // Every beacon cell holds a small, bright (self-lit) object that stays in it.
    int beacons = 0;
    for (int z = 0; z < grid.sizeZ; ++z)
        for (int x = 0; x < grid.sizeX; ++x)
            for (int y = 0; y < grid.sizeY; ++y) {
                if (grid.cells[z][x][y] >= -3) continue;
                ++beacons;
                const CellBox b = cellBox(grid, x, y, z);
                bool found = false;
                for (const MeshRef& m : meshes) {
                    glm::vec3 lo(1e9f), hi(-1e9f);
                    for (const Tri& t : worldTriangles(m))
                        for (const auto& p : {t.a, t.b, t.c}) {
                            lo = glm::min(lo, p);
                            hi = glm::max(hi, p);
                        }
                    // Inside the cell with room for its bob of up to 0.6.
                    if (!glm::all(glm::greaterThan(lo, b.lo + 0.6f)) || !glm::all(glm::lessThan(hi, b.hi - 0.6f)))
                        continue;
                    const ufbx_material* mat = materialOf(m);
                    if (mat && mat->fbx.ambient_color.has_value) {
                        const ufbx_vec3& ambient = mat->fbx.ambient_color.value_vec3;
                        found = found || ambient.x + ambient.y + ambient.z > 1.5;
                    }
                }
                EXPECT_TRUE(found) << "beacon [" << z << "][" << x << "][" << y << "]";
            }
    EXPECT_GT(beacons, 0);
}

TEST_P(PuzzleLevelFile, OneMaterialPerMeshAndModestTriangleCounts)
{
    const LevelCase& lc = GetParam();
    Imported imp(lc.file);
    ASSERT_NE(imp.scene, nullptr) << imp.error;
    size_t triangles = 0;
    for (const MeshRef& m : meshesInOrder(imp.scene)) {
        EXPECT_EQ(m.node->materials.count, 1u) << str(m.node->name);
        triangles += m.mesh->num_triangles;
    }
    EXPECT_LT(triangles, 6000u);
}

INSTANTIATE_TEST_SUITE_P(Levels, PuzzleLevelFile, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

// Slab test of a ray against a triangle; distance along the ray or -1.
float rayHit(const glm::vec3& o, const glm::vec3& d, const Tri& t)
{
    const glm::vec3 e1 = t.b - t.a, e2 = t.c - t.a, p = glm::cross(d, e2);
    const float det = glm::dot(e1, p);
    if (std::fabs(det) < 1e-9f) return -1;
    const glm::vec3 s = o - t.a;
    const float u = glm::dot(s, p) / det;
    const glm::vec3 q = glm::cross(s, e1);
    const float v = glm::dot(d, q) / det;
    if (u < 0 || v < 0 || u + v > 1) return -1;
    return glm::dot(e2, q) / det;
}

TEST(EndSceneFile, TheEndCubeIsMeshOneStraightAheadOfTheStartPose)
{
    Imported imp("endcube.fbx");
    ASSERT_NE(imp.scene, nullptr) << imp.error;
    const std::vector<MeshRef> meshes = meshesInOrder(imp.scene);
    ASSERT_GE(meshes.size(), 1u);
    EXPECT_EQ(str(meshes[0].node->name), "EndCube");

    // The screen centre of the walking start pose looks from (0, 9, 20) along -z.
    const glm::vec3 eye(0, 9, 20), dir(0, 0, -1);
    int nearest = -1;
    float best = 1e9f;
    for (size_t i = 0; i < meshes.size(); ++i)
        for (const Tri& t : worldTriangles(meshes[i])) {
            float d = rayHit(eye, dir, t);
            if (d > 1.0f && d < best) {
                best = d;
                nearest = static_cast<int>(i) + 1;
            }
        }
    EXPECT_EQ(nearest, 1);
    // Near enough to fill a good part of a 45 degree view, beyond the near plane.
    EXPECT_GT(best, 5.0f);
    EXPECT_LT(best, 25.0f);

    // While it turns and bobs it keeps covering the view's centre.
    ASSERT_EQ(imp.scene->anim_stacks.count, 1u);
    const std::vector<std::pair<double, ufbx_transform>> keys =
        poseAtKeys(imp.scene->anim_stacks.data[0], meshes[0].node);
    EXPECT_FALSE(keys.empty());
    for (const auto& [time, pose] : keys) {
        EXPECT_NEAR(pose.translation.x, 0.0, 1e-4) << "at " << time << " s";
        EXPECT_NEAR(pose.translation.y, 9.0, 1.0) << "at " << time << " s";
    }
}

TEST(LevelFiles, MaterialsMixShadingModelsAndTexturesThatLoad)
{
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    bool lambert = false, phong = false, textured = false, plain = false;
    std::set<std::string> files;
    for (const char* file : {"level1.fbx", "level2.fbx", "endcube.fbx"}) {
        SCOPED_TRACE(file);
        Imported imp(file);
        ASSERT_NE(imp.scene, nullptr) << imp.error;
        for (const MeshRef& m : meshesInOrder(imp.scene)) {
            const ufbx_material* mat = materialOf(m);
            ASSERT_NE(mat, nullptr) << str(m.node->name);
            EXPECT_TRUE(mat->shader_type == UFBX_SHADER_FBX_PHONG || mat->shader_type == UFBX_SHADER_FBX_LAMBERT)
                << str(mat->name);
            (mat->shader_type == UFBX_SHADER_FBX_PHONG ? phong : lambert) = true;
            const std::string tex = diffuseTexture(m);
            (tex.empty() ? plain : textured) = true;
            if (!tex.empty()) {
                files.insert(tex);
                EXPECT_TRUE(m.mesh->vertex_uv.exists) << str(m.node->name);
            }
        }
    }
    EXPECT_TRUE(lambert && phong && textured && plain);

    // The game loads textures by the stored name from its run directory.
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        ILuint img = 0;
        ilGenImages(1, &img);
        ilBindImage(img);
        ASSERT_TRUE(ilLoadImage((kRunDir + "/" + f).c_str()));
        EXPECT_GE(ilGetInteger(IL_IMAGE_WIDTH), 64);
        EXPECT_GE(ilGetInteger(IL_IMAGE_HEIGHT), 64);
        ilDeleteImages(1, &img);
    }
}

TEST(LevelFiles, LensFlareBitmapsLoadAsGlowsOnBlack)
{
    ilInit();
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    for (const char* name : {"Flare1", "Flare2", "Flare3", "Flare4", "SunLight"}) {
        SCOPED_TRACE(name);
        ILuint img = 0;
        ilGenImages(1, &img);
        ilBindImage(img);
        ASSERT_TRUE(ilLoadImage((kRunDir + "/Textures/" + name + ".bmp").c_str()));
        const int w = ilGetInteger(IL_IMAGE_WIDTH), h = ilGetInteger(IL_IMAGE_HEIGHT);
        std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
        ilCopyPixels(0, 0, 0, w, h, 1, IL_RGBA, IL_UNSIGNED_BYTE, px.data());
        ilDeleteImages(1, &img);
        // Black corners (additive blending shows no square), light inside.
        EXPECT_EQ(px[0] + px[1] + px[2], 0);
        int brightest = 0;
        for (size_t i = 0; i < px.size(); i += 4) brightest = std::max(brightest, px[i] + px[i + 1] + px[i + 2]);
        EXPECT_GT(brightest, 300);
    }
}

}  // namespace
