#include "tools/LevelScenes.h"

#include "grid/GridTypes.h"
#include "grid/LevelGrid.h"
#include "tools/TextureArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

// How a block's mesh lines up with its cells
// ------------------------------------------
// The game snaps a block mesh onto the grid by its reference vertex: of all
// transformed corner positions, the one of least world y, then least world x,
// then greatest world z (0.01 tolerance). It moves the mesh so that vertex sits
// on the reference corner of the block's anchor cell, (ox + 7.5x, oy + 7.5z,
// oz + 7.5y) for grid cell (x, y, z) with z the layer and y along world z.
// The anchor is the block's first cell in scan order: lowest layer, then lowest
// x, then highest y.
//
// Cell (x, y, z) spans world x [ox + 7.5x, +7.5], world y [oy + 7.5z, +7.5] and
// world z [oz + 7.5(y - 1), oz + 7.5y]: its reference corner is the corner of
// least x, least height and greatest world z.
//
// So each block mesh is built in model space relative to its anchor (ax, ay, az):
// cell (x, y, z) becomes the cube
//   x in [7.5(x - ax), 7.5(x - ax + 1)]
//   y in [7.5(z - az), 7.5(z - az + 1)]
//   z in [7.5(y - ay - 1), 7.5(y - ay)]
// The lowest corner vertices lie at y = 0 (anchor layer is lowest); among them
// x = 0 is the least (anchor x is lowest in that layer); among those the
// greatest z is 0 (anchor y is highest there). So the reference vertex is the
// model origin, exactly, and placing the block with no turn gives it the
// translation of the anchor's reference corner. That is the node's own
// translation (identity rotation and scale), so the static scene, the end of
// the intro animation and the game's placement all agree, and undoing to the
// identity matrix followed by a placement keeps the block upright.

namespace levels {

namespace {

using glm::dvec2;
using glm::dvec3;

constexpr double kCell = 7.5;

// ---------------------------------------------------------------- geometry

enum Face { PosX, NegX, PosY, NegY, PosZ, NegZ };

struct Geo {
    fbxw::Mesh mesh;

    explicit Geo(const std::string& name) { mesh.name = name; }

    // One polygon; its winding is turned to be counter-clockwise about n.
    void poly(std::vector<dvec3> pts, std::vector<dvec3> normals, std::vector<dvec2> uvs)
    {
        const dvec3 faceN = glm::cross(pts[1] - pts[0], pts[2] - pts[0]);
        dvec3 avgN(0.0);
        for (const auto& n : normals) avgN += n;
        if (glm::dot(faceN, avgN) < 0) {
            std::reverse(pts.begin(), pts.end());
            std::reverse(normals.begin(), normals.end());
            std::reverse(uvs.begin(), uvs.end());
        }
        std::vector<int> idx;
        for (size_t k = 0; k < pts.size(); ++k) {
            idx.push_back(static_cast<int>(mesh.controlPoints.size()));
            mesh.controlPoints.push_back(pts[k]);
            mesh.normals.push_back(glm::normalize(normals[k]));
            mesh.uvs.push_back(uvs[k]);
        }
        mesh.polygons.push_back(std::move(idx));
    }
};

// Texture coordinates of box faces: 0..1 on each face, or world-aligned so
// that one texture repeat covers one grid cell.
struct UvMap {
    bool perFace = true;
    dvec3 origin{0.0};

    static UvMap face() { return UvMap{}; }
    static UvMap world(dvec3 origin) { return UvMap{false, origin}; }
};

// Adds the faces of the box lo..hi whose bit in skip (in fbxw::kBoxFaces order)
// is clear.
void addBox(Geo& g, dvec3 lo, dvec3 hi, UvMap uv, unsigned skip = 0)
{
    for (int f = 0; f < 6; ++f) {
        if (skip & (1u << f)) continue;
        const fbxw::BoxFace& face = fbxw::kBoxFaces[f];
        std::vector<dvec3> pts, ns;
        std::vector<dvec2> uvs;
        for (int k = 0; k < 4; ++k) {
            const dvec3 p = fbxw::boxCorner(face, k, lo, hi);
            pts.push_back(p);
            ns.push_back(face.normal);
            if (uv.perFace)
                uvs.emplace_back(fbxw::kBoxFaceUv[k][0], fbxw::kBoxFaceUv[k][1]);
            else
                uvs.emplace_back((p[face.u] - uv.origin[face.u]) / kCell,
                                 (p[face.v] - uv.origin[face.v]) / kCell);
        }
        g.poly(pts, ns, uvs);
    }
}

// A gem: an elongated octahedron centred on the origin.
void addGem(Geo& g, double radius, double halfHeight)
{
    const dvec3 top(0, halfHeight, 0), bottom(0, -halfHeight, 0);
    dvec3 ring[4];
    for (int i = 0; i < 4; ++i) {
        double a = i * 3.14159265358979 / 2;
        ring[i] = dvec3(radius * std::cos(a), 0, -radius * std::sin(a));
    }
    for (int i = 0; i < 4; ++i) {
        const dvec3 a = ring[i], b = ring[(i + 1) % 4];
        for (const dvec3& apex : {top, bottom}) {
            dvec3 n = glm::normalize(glm::cross(b - a, apex - a));
            if (glm::dot(n, (a + b + apex) / 3.0) < 0) n = -n;
            g.poly({a, b, apex}, {n, n, n}, {{0, 0}, {1, 0}, {0.5, 1}});
        }
    }
}

// A ring lying in the xz plane.
void addTorus(Geo& g, double major, double minor, int segments, int sides)
{
    const double twoPi = 6.28318530717959;
    auto point = [&](int i, int j, dvec3& n) {
        double a = twoPi * i / segments, b = twoPi * j / sides;
        dvec3 centre(major * std::cos(a), 0, major * std::sin(a));
        n = dvec3(std::cos(b) * std::cos(a), std::sin(b), std::cos(b) * std::sin(a));
        return centre + minor * n;
    };
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            dvec3 n0, n1, n2, n3;
            dvec3 p0 = point(i, j, n0), p1 = point(i + 1, j, n1), p2 = point(i + 1, j + 1, n2),
                  p3 = point(i, j + 1, n3);
            double u0 = double(i) / segments, u1 = double(i + 1) / segments;
            double v0 = double(j) / sides, v1 = double(j + 1) / sides;
            g.poly({p0, p1, p2, p3}, {n0, n1, n2, n3}, {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}});
        }
}

// ---------------------------------------------------------------- materials

struct MaterialTable {
    fbxw::Scene& scene;
    std::map<std::string, int> ids;

    int get(const std::string& key)
    {
        auto it = ids.find(key);
        if (it != ids.end()) return it->second;
        int id = scene.addMaterial(make(key));
        ids[key] = id;
        return id;
    }

    static fbxw::Material make(const std::string& key)
    {
        using fbxw::Material;
        // Textured surfaces take their colour from the picture; the material
        // colours are what an untextured fallback would show.
        if (key == "FloorTiles") return Material::lambert(key, {0.2, 0.2, 0.22}, {0.5, 0.52, 0.56}, art::tex::floorTiles);
        if (key == "Bricks") return Material::lambert(key, {0.2, 0.16, 0.12}, {0.7, 0.5, 0.34}, art::tex::wallBricks);
        if (key == "LedgeStone") return Material::lambert(key, {0.12, 0.13, 0.15}, {0.3, 0.34, 0.4}, art::tex::ledgeStone);
        if (key == "Marble") return Material::lambert(key, {0.25, 0.25, 0.24}, {0.88, 0.86, 0.82}, art::tex::marble);
        if (key == "StoneTrim") return Material::lambert(key, {0.18, 0.17, 0.16}, {0.62, 0.6, 0.56});
        if (key == "DarkStone") return Material::lambert(key, {0.08, 0.08, 0.1}, {0.22, 0.22, 0.26});
        if (key == "BlockAmber") return Material::phong(key, {0.2, 0.14, 0.05}, {0.9, 0.58, 0.15}, {0.6, 0.6, 0.6}, 24, art::tex::blockAmber);
        if (key == "BlockTeal") return Material::phong(key, {0.05, 0.14, 0.14}, {0.15, 0.62, 0.62}, {0.6, 0.6, 0.6}, 24, art::tex::blockTeal);
        if (key == "BlockCrimson") return Material::phong(key, {0.16, 0.04, 0.04}, {0.78, 0.18, 0.2}, {0.6, 0.6, 0.6}, 24, art::tex::blockCrimson);
        if (key == "BlockViolet") return Material::phong(key, {0.12, 0.07, 0.18}, {0.52, 0.3, 0.8}, {0.6, 0.6, 0.6}, 24, art::tex::blockViolet);
        if (key == "ExitPortal") return Material::phong(key, {0.3, 0.8, 0.6}, {0.35, 1.0, 0.75}, {1, 1, 1}, 40, art::tex::exitPortal);
        if (key == "EndCubeGold") return Material::phong(key, {0.3, 0.22, 0.08}, {0.95, 0.72, 0.25}, {1, 0.95, 0.8}, 60, art::tex::endCube);
        if (key == "Gold") return Material::phong(key, {0.35, 0.26, 0.08}, {0.85, 0.64, 0.22}, {1.0, 0.92, 0.7}, 50);
        // Self-lit look: ambient close to the diffuse colour.
        if (key == "BeaconGem") return Material::phong(key, {0.95, 0.8, 0.2}, {1.0, 0.9, 0.35}, {1, 1, 1}, 80);
        if (key == "BeaconHalo") return Material::phong(key, {0.55, 0.85, 1.0}, {0.7, 0.95, 1.0}, {1, 1, 1}, 80);
        if (key == "LampGlow") return Material::phong(key, {1.0, 0.82, 0.55}, {1.0, 0.9, 0.7}, {1, 1, 1}, 10);
        return Material::lambert(key, {0.2, 0.2, 0.2}, {0.8, 0.8, 0.8});
    }
};

// ---------------------------------------------------------------- assembly

struct Ctx {
    fbxw::Scene& scene;
    fbxw::AnimStack& stack;
    MaterialTable materials;
};

// One entry of the node tree that holds exactly one mesh (possibly below
// mesh-less parents), so conversion-order ids can be handed out by position.
struct Item {
    std::string name;
    std::function<void(Ctx&)> emit;
};

Item staticMesh(const std::string& name, const std::string& material, std::function<void(Geo&)> shape,
                dvec3 translation = dvec3(0.0))
{
    return {name, [=](Ctx& c) {
                Geo g(name + "Mesh");
                shape(g);
                int mesh = c.scene.addMesh(std::move(g.mesh));
                int node = c.scene.addNode(name, -1, mesh, c.materials.get(material));
                c.scene.nodes[node].translation = translation;
            }};
}

Item boxItem(const std::string& name, const std::string& material, dvec3 lo, dvec3 hi, UvMap uv)
{
    return staticMesh(name, material, [=](Geo& g) { addBox(g, lo, hi, uv); });
}

// Keys of a vertical bob around centre, period 2 s, and of a turn about y.
std::vector<fbxw::VectorKey> bobKeys(dvec3 centre, double amplitude, double phase)
{
    std::vector<fbxw::VectorKey> keys;
    const double pi = 3.14159265358979;
    for (int k = 0; k <= 16; ++k) {
        double t = kSpanSeconds * k / 16;
        keys.push_back({t, centre + dvec3(0, amplitude * std::sin(pi * t + phase), 0)});
    }
    return keys;
}

std::vector<fbxw::VectorKey> turnKeys(double turns, dvec3 tilt = dvec3(0.0))
{
    std::vector<fbxw::VectorKey> keys;
    for (int k = 0; k <= 8; ++k) {
        double t = kSpanSeconds * k / 8;
        keys.push_back({t, tilt + dvec3(0, 360.0 * turns * k / 8, 0)});
    }
    return keys;
}

// A bright gem (or its halo) floating in a cell: the parent bobs, the mesh turns.
Item floatingItem(const std::string& name, const std::string& material, dvec3 centre, double phase,
                  bool halo)
{
    return {name, [=](Ctx& c) {
                int pivot = c.scene.addNode(name + "Bob");
                c.scene.nodes[pivot].translation = centre;
                c.stack.track(pivot).translation = bobKeys(centre, 0.6, phase);
                Geo g(name + "Mesh");
                if (halo)
                    addTorus(g, 2.3, 0.18, 16, 4);
                else
                    addGem(g, 1.1, 1.7);
                int mesh = c.scene.addMesh(std::move(g.mesh));
                int node = c.scene.addNode(name, pivot, mesh, c.materials.get(material));
                const dvec3 tilt = halo ? dvec3(25, 0, 0) : dvec3(0.0);
                c.scene.nodes[node].rotation = tilt;
                c.stack.track(node).rotation = turnKeys(halo ? -1.0 : 1.0, tilt);
            }};
}

bool fail(std::string* error, const std::string& why)
{
    if (error) *error = why;
    return false;
}

// Hands out ids 1, 2, 3, ...: a block where its id says, the next filler elsewhere.
bool assemble(Ctx& c, const std::map<int, Item>& blocks, const std::vector<Item>& fillers, std::string* error)
{
    size_t nextFiller = 0, blocksLeft = blocks.size();
    for (int id = 1; blocksLeft > 0 || nextFiller < fillers.size(); ++id) {
        const Item* item = nullptr;
        auto b = blocks.find(id);
        if (b != blocks.end()) {
            item = &b->second;
            --blocksLeft;
        } else if (nextFiller < fillers.size()) {
            item = &fillers[nextFiller++];
        } else {
            return fail(error, "too few scene meshes to reach block id " + std::to_string(blocks.rbegin()->first));
        }
        const size_t before = c.scene.meshes.size();
        item->emit(c);
        if (c.scene.meshes.size() != before + 1)
            return fail(error, "item " + item->name + " must add exactly one mesh");
    }
    const std::vector<std::string> order = meshOrder(c.scene);
    for (const auto& [id, item] : blocks)
        if (id > static_cast<int>(order.size()) || order[id - 1] != item.name)
            return fail(error, "block " + item.name + " did not land on mesh id " + std::to_string(id));
    std::set<std::string> names;
    for (const auto& n : c.scene.nodes)
        if (!names.insert(n.name).second) return fail(error, "node name used twice: " + n.name);
    return true;
}

// ---------------------------------------------------------------- puzzle level

struct Layout {
    const LevelGrid& grid;
    dvec3 origin;

    int at(int x, int y, int z) const
    {
        if (x < 0 || y < 0 || z < 0 || x >= grid.sizeX || y >= grid.sizeY || z >= grid.sizeZ) return 0;
        return grid.cells[z][x][y];
    }
    bool inside(int x, int y, int z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && x < grid.sizeX && y < grid.sizeY && z < grid.sizeZ;
    }
    // World box of a cell.
    dvec3 lo(int x, int y, int z) const
    {
        return {origin.x + kCell * x, origin.y + kCell * z, origin.z + kCell * (y - 1)};
    }
    dvec3 centre(int x, int y, int z) const { return lo(x, y, z) + dvec3(kCell / 2); }
    double xMin() const { return origin.x; }
    double xMax() const { return origin.x + kCell * grid.sizeX; }
    double zMin() const { return origin.z - kCell; }
    double zMax() const { return origin.z + kCell * (grid.sizeY - 1); }
    double height() const { return origin.y + kCell * grid.sizeZ; }
};

struct Cell {
    int x, y, z;
};

// Neighbour across each face, in grid terms (world y is the layer, world z is grid y).
const int kStep[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};

// Wall cells as one mesh: faces towards open cells inside the grid; faces out of
// the grid only on the open sides (right, front, top) and never for the back
// wall, whose outer faces are covered by the corner pieces and the cornice.
void addWallCells(Geo& g, const Layout& L, const std::vector<Cell>& cells)
{
    for (const Cell& c : cells) {
        unsigned skip = 0;
        for (int f = 0; f < 6; ++f) {
            int nx = c.x + kStep[f][0], ny = c.y + kStep[f][1], nz = c.z + kStep[f][2];
            bool show;
            if (L.inside(nx, ny, nz))
                show = L.at(nx, ny, nz) != CellCode::Wall;
            else
                show = c.y != 0 && (f == PosX || f == NegX || f == PosZ || f == PosY);
            if (!show) skip |= 1u << f;
        }
        dvec3 lo = L.lo(c.x, c.y, c.z);
        addBox(g, lo, lo + dvec3(kCell), UvMap::world(dvec3(L.origin.x, L.origin.y, L.zMin())), skip);
    }
}

// Connected groups of cells (sharing a face).
std::vector<std::vector<Cell>> components(std::vector<Cell> cells)
{
    std::vector<std::vector<Cell>> out;
    std::vector<bool> used(cells.size(), false);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (used[i]) continue;
        std::vector<Cell> group{cells[i]};
        used[i] = true;
        for (size_t k = 0; k < group.size(); ++k)
            for (size_t j = 0; j < cells.size(); ++j) {
                if (used[j]) continue;
                int d = std::abs(cells[j].x - group[k].x) + std::abs(cells[j].y - group[k].y) +
                        std::abs(cells[j].z - group[k].z);
                if (d == 1) {
                    used[j] = true;
                    group.push_back(cells[j]);
                }
            }
        out.push_back(group);
    }
    return out;
}

}  // namespace

std::vector<std::string> meshOrder(const fbxw::Scene& scene)
{
    std::vector<std::vector<int>> children(scene.nodes.size());
    std::vector<int> roots;
    for (size_t i = 0; i < scene.nodes.size(); ++i) {
        int p = scene.nodes[i].parent;
        (p < 0 ? roots : children[p]).push_back(static_cast<int>(i));
    }
    std::vector<std::string> order;
    std::function<void(int)> walk = [&](int n) {
        if (scene.nodes[n].mesh >= 0) order.push_back(scene.nodes[n].name);
        for (int ch : children[n]) walk(ch);
    };
    for (int r : roots) walk(r);
    return order;
}

bool buildPuzzleScene(const LevelGrid& grid, fbxw::Scene& scene, std::string* error)
{
    if (grid.sizeX <= 0 || grid.sizeY <= 1 || grid.sizeZ <= 0) return fail(error, "grid has no layout");
    scene = fbxw::Scene{};
    fbxw::AnimStack& stack = scene.addAnimStack(kStackName, 0.0, kSpanSeconds);
    scene.activeStack = kStackName;
    Ctx c{scene, stack, MaterialTable{scene, {}}};
    const Layout L{grid, dvec3(grid.origin.x, grid.origin.y, grid.origin.z)};
    const double H = L.height(), ox = L.xMin(), X1 = L.xMax(), Z0 = L.zMin(), Z1 = L.zMax(),
                 oz = L.origin.z;

    // Gather the layout.
    std::vector<Cell> backWall, otherWalls, exits;
    std::vector<std::pair<int, Cell>> beacons;
    for (int z = 0; z < grid.sizeZ; ++z)
        for (int x = 0; x < grid.sizeX; ++x)
            for (int y = 0; y < grid.sizeY; ++y) {
                int v = grid.cells[z][x][y];
                if (v == CellCode::Wall) (y == 0 ? backWall : otherWalls).push_back({x, y, z});
                if (v == CellCode::Exit) exits.push_back({x, y, z});
                if (v < CellCode::Exit) beacons.push_back({-v, {x, y, z}});
            }
    if (exits.empty()) return fail(error, "layout has no exit");

    // Blocks: one mesh each, model space relative to the anchor's reference
    // corner (see the note at the top of this file).
    std::map<int, Item> blocks;
    static const char* const blockLooks[] = {"BlockAmber", "BlockTeal", "BlockCrimson", "BlockViolet"};
    std::vector<int> ids;
    for (size_t k = 0; k < grid.objectIds.size(); ++k) {
        auto it = grid.objectCells.find(static_cast<int>(k));
        if (it != grid.objectCells.end() && !it->second.empty()) ids.push_back(grid.objectIds[k]);
    }
    std::sort(ids.begin(), ids.end());
    for (size_t order = 0; order < ids.size(); ++order) {
        const int id = ids[order];
        size_t dense = std::find(grid.objectIds.begin(), grid.objectIds.end(), id) - grid.objectIds.begin();
        const std::vector<int>& list = grid.objectCells.at(static_cast<int>(dense));
        const int ax = list[0], ay = list[1], az = list[2];
        std::set<std::tuple<int, int, int>> own;
        for (size_t i = 0; i + 2 < list.size(); i += 3) own.insert({list[i], list[i + 1], list[i + 2]});
        // Same float arithmetic as the game's placement of the anchor corner.
        const dvec3 placed(static_cast<float>(grid.origin.x + 7.5f * ax), static_cast<float>(grid.origin.y + 7.5f * az),
                           static_cast<float>(grid.origin.z + 7.5f * ay));
        const std::string name = "Block" + std::to_string(id);
        const std::string look = blockLooks[order % 4];
        const double delay = 0.45 * order / std::max<size_t>(1, ids.size() - 1);  // last starts at 0.45 s
        const double drop = 40.0 + 6.0 * (order % 3);
        blocks[id] = Item{name, [=](Ctx& ctx) {
            Geo g(name + "Mesh");
            for (const auto& [x, y, z] : own) {
                unsigned skip = 0;
                for (int f = 0; f < 6; ++f)
                    if (own.count({x + kStep[f][0], y + kStep[f][1], z + kStep[f][2]})) skip |= 1u << f;
                const dvec3 lo(kCell * (x - ax), kCell * (z - az), kCell * (y - ay - 1));
                addBox(g, lo, lo + dvec3(kCell), UvMap::face(), skip);
            }
            int mesh = ctx.scene.addMesh(std::move(g.mesh));
            int node = ctx.scene.addNode(name, -1, mesh, ctx.materials.get(look));
            ctx.scene.nodes[node].translation = placed;
            // Intro: falls from above, speeding up, and rests on its cells by 1 s.
            std::vector<fbxw::VectorKey>& keys = ctx.stack.track(node).translation;
            const double fall = 0.5;
            keys.push_back({0.0, placed + dvec3(0, drop, 0)});
            if (delay > 0) keys.push_back({delay, placed + dvec3(0, drop, 0)});
            for (int i = 1; i <= 5; ++i) {
                double s = i / 5.0;
                keys.push_back({delay + fall * s, placed + dvec3(0, drop * (1 - s * s), 0)});
            }
            keys.back().value = placed;
            keys.push_back({kSpanSeconds, placed});
        }};
    }

    std::vector<Item> fillers;
    const UvMap worldUv = UvMap::world(dvec3(ox, 0, Z0));

    // The floor under layer 0, tiled one tile a cell, and the plinth it rests on.
    fillers.push_back(boxItem("Floor", "FloorTiles", {ox - 2, -1.2, Z0}, {X1, 0, Z1}, worldUv));
    fillers.push_back(boxItem("Plinth", "DarkStone", {ox - 5.5, -3.5, Z0 - 1.5}, {X1 + 3.5, -0.4, Z1 + 2.6}, UvMap::face()));
    fillers.push_back(staticMesh("BackWall", "Bricks", [=](Geo& g) { addWallCells(g, L, backWall); }));

    // The exit: a gold frame around the opening and a glowing portal at its back.
    int ex0i = exits[0].x, ex1i = exits[0].x, ez0i = exits[0].z;
    for (const Cell& e : exits) {
        ex0i = std::min(ex0i, e.x);
        ex1i = std::max(ex1i, e.x);
        ez0i = std::min(ez0i, e.z);
    }
    const double ex0 = ox + kCell * ex0i, ex1 = ox + kCell * (ex1i + 1), ey0 = kCell * ez0i;
    fillers.push_back(staticMesh("ExitFrame", "Gold", [=](Geo& g) {
        addBox(g, {ex0 - 0.9, ey0 - 0.9, Z0}, {ex0 + 0.15, H, oz + 0.3}, UvMap::face());
        addBox(g, {ex1 - 0.15, ey0 - 0.9, Z0}, {ex1 + 0.9, H, oz + 0.3}, UvMap::face());
        addBox(g, {ex0 - 0.9, ey0 - 0.9, Z0}, {ex1 + 0.9, ey0 + 0.1, oz + 0.3}, UvMap::face());
    }));
    fillers.push_back(boxItem("ExitPortal", "ExitPortal", {ex0 + 0.15, ey0 + 0.1, Z0}, {ex1 - 0.15, H, Z0 + 0.3},
                              UvMap::face()));

    // Ledges and shelves: each connected group of walls off the back face.
    int ledge = 0;
    for (const auto& group : components(otherWalls)) {
        const std::string name = "Ledge" + std::to_string(++ledge);
        fillers.push_back(staticMesh(name, "LedgeStone", [=](Geo& g) { addWallCells(g, L, group); }));
    }

    // Score beacons: a turning gem inside a tilted halo, bobbing in the cell.
    int beaconIndex = 0;
    for (const auto& [id, cell] : beacons) {
        const std::string name = "Beacon" + std::to_string(id) + "_" + std::to_string(beaconIndex);
        const dvec3 centre = L.centre(cell.x, cell.y, cell.z);
        const double phase = 1.3 * beaconIndex++;
        fillers.push_back(floatingItem(name + "Gem", "BeaconGem", centre, phase, false));
        fillers.push_back(floatingItem(name + "Halo", "BeaconHalo", centre, phase, true));
    }

    // The room around the grid: a tall wall on the left, the back corners, a
    // cornice over the back wall (the exit's lintel) and low parapets on the
    // open sides, where the overview camera looks in.
    fillers.push_back(boxItem("LeftWall", "Bricks", {ox - 5, -0.4, Z0 - 1}, {ox - 2, H, Z1 + 2.1}, worldUv));
    fillers.push_back(boxItem("BackCornerLeft", "Bricks", {ox - 2, 0, Z0}, {ox, H, oz}, worldUv));
    fillers.push_back(boxItem("BackCornerRight", "Marble", {X1, -0.4, Z0 - 1}, {X1 + 3, H, oz + 1.0}, worldUv));
    fillers.push_back(boxItem("RightParapet", "StoneTrim", {X1 + 0.1, -0.4, oz + 1.0}, {X1 + 2.1, 1.5, Z1 + 0.1}, UvMap::face()));
    fillers.push_back(boxItem("FrontParapet", "StoneTrim", {ox - 2, -0.4, Z1 + 0.1}, {X1 + 2.1, 1.5, Z1 + 2.1}, UvMap::face()));
    fillers.push_back(boxItem("Cornice", "StoneTrim", {ox - 5, H, Z0 - 1}, {X1 + 3.5, H + 1.5, oz + 0.6}, UvMap::face()));

    // Pillars along the left wall, each with a lamp facing the room.
    for (int k = 0; k < 5; ++k) {
        const double zc = Z1 - 3 - 12.0 * k;
        const std::string n = "Pillar" + std::to_string(k + 1);
        fillers.push_back(boxItem(n + "Base", "StoneTrim", {ox - 3.0, -0.4, zc - 2.2}, {ox - 0.05, 1.2, zc + 2.2}, UvMap::face()));
        fillers.push_back(boxItem(n + "Shaft", "Marble", {ox - 2.5, 1.2, zc - 1.5}, {ox - 0.5, H - 1.2, zc + 1.5}, worldUv));
        fillers.push_back(boxItem(n + "Capital", "StoneTrim", {ox - 3.0, H - 1.2, zc - 2.2}, {ox - 0.05, H, zc + 2.2}, UvMap::face()));
        const double ly = 0.55 * H;
        fillers.push_back(boxItem(n + "Lamp", "LampGlow", {ox - 0.5, ly - 1.2, zc - 0.8}, {ox - 0.1, ly + 1.2, zc + 0.8}, UvMap::face()));
    }

    return assemble(c, blocks, fillers, error);
}

bool buildEndScene(fbxw::Scene& scene, std::string* error)
{
    scene = fbxw::Scene{};
    fbxw::AnimStack& stack = scene.addAnimStack(kStackName, 0.0, kSpanSeconds);
    scene.activeStack = kStackName;
    Ctx c{scene, stack, MaterialTable{scene, {}}};

    // The end cube floats at eye height straight ahead of the walking start
    // pose (eye (0, 9, 20) looking along -z): it turns about its vertical axis
    // and bobs a little, always covering the view's centre.
    const dvec3 cubeCentre(0, 9, 4);
    std::map<int, Item> blocks;
    blocks[1] = Item{"EndCube", [=](Ctx& ctx) {
        Geo g("EndCubeMesh");
        addBox(g, dvec3(-2.5), dvec3(2.5), UvMap::face());
        int mesh = ctx.scene.addMesh(std::move(g.mesh));
        int node = ctx.scene.addNode("EndCube", -1, mesh, ctx.materials.get("EndCubeGold"));
        ctx.scene.nodes[node].translation = cubeCentre;
        ctx.stack.track(node).translation = bobKeys(cubeCentre, 0.3, 0.0);
        ctx.stack.track(node).rotation = turnKeys(1.0);
    }};

    // Everything else stands still, except the gems orbiting above the cube,
    // which come last (the meshes after the cube up to id 12 keep their first pose).
    std::vector<Item> fillers;
    const UvMap worldUv = UvMap::world(dvec3(-30, 0, -30));
    fillers.push_back(boxItem("Floor", "FloorTiles", {-30, -1.2, -30}, {30, 0, 30}, worldUv));
    fillers.push_back(boxItem("Plinth", "DarkStone", {-33, -3.5, -33}, {33, -0.4, 33}, UvMap::face()));
    fillers.push_back(boxItem("PedestalBase", "StoneTrim", {-2.8, 0, 1.2}, {2.8, 0.8, 6.8}, UvMap::face()));
    fillers.push_back(boxItem("Pedestal", "Marble", {-2.0, 0.8, 2.0}, {2.0, 5.0, 6.0}, worldUv));
    fillers.push_back(boxItem("PedestalCap", "Gold", {-2.6, 5.0, 1.4}, {2.6, 5.6, 6.6}, UvMap::face()));
    fillers.push_back(boxItem("ArchPillarLeft", "Marble", {-11.5, 0, -13.5}, {-8.5, 20, -10.5}, worldUv));
    fillers.push_back(boxItem("ArchPillarRight", "Marble", {8.5, 0, -13.5}, {11.5, 20, -10.5}, worldUv));
    fillers.push_back(boxItem("ArchLintel", "StoneTrim", {-13, 20, -14}, {13, 23, -10}, UvMap::face()));
    fillers.push_back(boxItem("ArchLampLeft", "LampGlow", {-10.8, 12, -10.5}, {-9.2, 15, -10.1}, UvMap::face()));
    fillers.push_back(boxItem("ArchLampRight", "LampGlow", {9.2, 12, -10.5}, {10.8, 15, -10.1}, UvMap::face()));
    const double pi = 3.14159265358979;
    for (int k = 0; k < 8; ++k) {
        double a = pi / 8 + k * pi / 4;
        dvec3 p(9 * std::cos(a), 0, 4 + 9 * std::sin(a));
        fillers.push_back(boxItem("Post" + std::to_string(k + 1), "StoneTrim", p + dvec3(-0.6, 0, -0.6),
                                  p + dvec3(0.6, 2.5, 0.6), UvMap::face()));
    }
    for (int k = 0; k < 8; ++k) {
        double a = pi / 8 + k * pi / 4;
        dvec3 p(9 * std::cos(a), 0, 4 + 9 * std::sin(a));
        fillers.push_back(boxItem("PostLight" + std::to_string(k + 1), "LampGlow", p + dvec3(-0.45, 2.5, -0.45),
                                  p + dvec3(0.45, 3.3, 0.45), UvMap::face()));
    }
    for (int k = 0; k < 4; ++k) {
        const std::string name = "OrbitGem" + std::to_string(k + 1);
        const double start = 90.0 * k;
        fillers.push_back(Item{name, [=](Ctx& ctx) {
            int pivot = ctx.scene.addNode(name + "Orbit");
            ctx.scene.nodes[pivot].translation = dvec3(0, 14, 4);
            ctx.scene.nodes[pivot].rotation = dvec3(0, start, 0);
            // A quarter turn a span: with four gems a quarter apart the loop is seamless.
            ctx.stack.track(pivot).rotation = turnKeys(0.25, dvec3(0, start, 0));
            Geo g(name + "Mesh");
            addGem(g, 0.7, 1.1);
            int mesh = ctx.scene.addMesh(std::move(g.mesh));
            int node = ctx.scene.addNode(name, pivot, mesh, ctx.materials.get("BeaconGem"));
            ctx.scene.nodes[node].translation = dvec3(5.5, 0, 0);
            ctx.stack.track(node).rotation = turnKeys(-2.0);
        }});
    }
    return assemble(c, blocks, fillers, error);
}

}  // namespace levels
