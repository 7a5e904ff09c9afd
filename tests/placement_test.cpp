// Block meshes on grid cells: the reference vertex, the quarter turns, where a
// placed mesh ends up, and the selected block's matrix for the history.
#include "app/Camera.h"
#include "app/GameLoop.h"
#include "app/Input.h"
#include "render/Renderer.h"
#include "scene/SceneModel.h"
#include "tests/GlTestContext.h"
#include "tests/MeshFixtures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- findExtremeVertex ----

TEST(FindExtremeVertex, ReferenceVertexOfTriples)
{
    // Each case gives x, y, z triples and the vertex expected back: the lowest y wins, then the
    // least x, then the greatest z, each compared with a 0.01 margin. For example, (0, 1.005, 0)
    // and (2, 1.0, 0) differ in y by only 0.005, so both stay candidates and x 0 beats x 2.
    struct Case {
        const char* what;
        std::vector<float> vertices;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {"single triple", {1.5f, -2.0f, 3.0f}, {1.5f, -2.0f, 3.0f}},
        {"a y up to 0.01 lower joins without lowering best; least x wins",
         {0.0f, 1.005f, 0.0f, 2.0f, 1.0f, 0.0f}, {0.0f, 1.005f, 0.0f}},
        {"a y more than 0.01 lower replaces the candidates",
         {0.0f, 1.0f, 0.0f, 2.0f, 0.98f, 0.0f}, {2.0f, 0.98f, 0.0f}},
        {"moving best drops earlier candidates even when close to the new best",
         {0.0f, 1.0f, 0.0f, 1.0f, 0.992f, 0.0f, 2.0f, 0.985f, 0.0f}, {2.0f, 0.985f, 0.0f}},
        {"z within 0.01: the earliest stays",
         {0.0f, 0.0f, 1.005f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.005f}},
        {"z more than 0.01 greater wins", {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.02f}, {0.0f, 0.0f, 1.02f}},
        {"x more than 0.01 lower wins among the lowest",
         {3.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
        {"height first, then x, then z",
         {-5.0f, 1.0f, 9.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 2.0f}},
        {"unit cube corner",
         {0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f,
          -0.5f, 0.5f, 0.5f},
         {-0.5f, -0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs start at 111, a value no case expects, so a call that wrote nothing cannot
        // pass by matching the expected vertex.
        float x = 111.0f, y = 111.0f, z = 111.0f;
        findExtremeVertex(x, y, z, c.vertices);
        EXPECT_EQ(c.expected, glm::vec3(x, y, z));
    }
}

TEST(FindExtremeVertex, NoCompleteTripleLeavesTheOutputs)
{
    // An empty list and a two-float list both lack a full x, y, z triple, so the outputs must keep
    // their seeded 7, 8, 9.
    for (const std::vector<float>& vertices : {std::vector<float>{}, std::vector<float>{1.0f, 2.0f}}) {
        float x = 7.0f, y = 8.0f, z = 9.0f;
        findExtremeVertex(x, y, z, vertices);
        EXPECT_EQ(glm::vec3(7.0f, 8.0f, 9.0f), glm::vec3(x, y, z));
    }
}

// ---- Renderer::placeObject and the selected block's matrix ----

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Grid corner of cell (0, 0, 0); cells are 7.5 units, so cell (cx, cy, cz) has its corner at
// kOrigin + 7.5 * (cx, cy, cz), as the tests below check.
const glm::vec3 kOrigin(-29.7f, 0.0f, -29.8f);

// The corners of an axis-aligned box centred on the origin, as triangles
// (only their positions matter to placement).
std::vector<float> boxTriangles(glm::vec3 half)
{
    // Corner k's bits are not used; the eight corners are listed by hand, the first four at -z and
    // the last four at +z.
    const float x = half.x, y = half.y, z = half.z;
    const glm::vec3 c[8] = {{-x, -y, -z}, {x, -y, -z}, {x, y, -z}, {-x, y, -z},
                            {-x, -y, z},  {x, -y, z},  {x, y, z},  {-x, y, z}};
    const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6},
                             {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
    std::vector<float> out;
    // Each face's four corners become two triangles (f0, f1, f2) and (f0, f2, f3), giving 36
    // corners or 108 floats per box.
    for (const auto& f : faces) {
        for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) out.insert(out.end(), {c[k].x, c[k].y, c[k].z});
    }
    return out;
}

// Normals are all zero and the bounds are a fixed box of ±100, not the real extents. With an empty
// position list (id 37) every array stays empty before upload.
Mesh* buildMesh(int id, const std::vector<float>& positions)
{
    Mesh* mesh = new Mesh();
    mesh->id = id;
    mesh->positions = positions;
    const size_t corners = positions.size() / 3;
    mesh->normals.assign(positions.size(), 0.0f);
    for (size_t i = 0; i < corners; ++i) mesh->indices.push_back(static_cast<int>(i));
    mesh->diffuse = {0.8f, 0.8f, 0.8f};
    mesh->ambient = {0.2f, 0.2f, 0.2f};
    mesh->boxMin = glm::vec4(-100.0f, -100.0f, -100.0f, 1.0f);
    mesh->boxMax = glm::vec4(100.0f, 100.0f, 100.0f, 1.0f);
    uploadMeshBuffers(*mesh);
    return mesh;
}

// The images of the x, y and z axes under each turn.
glm::mat4 turnColumns(glm::vec3 x, glm::vec3 y, glm::vec3 z)
{
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(x, 0.0f);
    m[1] = glm::vec4(y, 0.0f);
    m[2] = glm::vec4(z, 0.0f);
    return m;
}

const glm::mat4 kNoTurn(1.0f);
// x goes to +y and y to -x with z kept, so a 1 x 2 x 3 box becomes 2 x 1 x 3; the Y turns below
// swap y and z instead.
const glm::mat4 kTurnNegX = turnColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
const glm::mat4 kTurnPosX = turnColumns({0, -1, 0}, {1, 0, 0}, {0, 0, 1});
const glm::mat4 kTurnNegY = turnColumns({1, 0, 0}, {0, 0, -1}, {0, 1, 0});
const glm::mat4 kTurnPosY = turnColumns({1, 0, 0}, {0, 0, 1}, {0, -1, 0});

glm::mat4 rotationPart(const glm::mat4& m)
{
    // Clearing the translation column lets a turn be compared on its own, wherever the placement
    // moved the mesh.
    glm::mat4 r = m;
    r[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return r;
}

// World-space bounds of a mesh under its model matrix.
void worldBounds(const Mesh& mesh, glm::vec3& lo, glm::vec3& hi)
{
    // Starting from ±1e9 means a mesh with no positions comes back with lo above hi.
    lo = glm::vec3(1e9f);
    hi = glm::vec3(-1e9f);
    for (size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
        // Positions are taken with w = 1 so the model matrix's translation applies.
        const glm::vec3 p(mesh.modelMatrix *
                          glm::vec4(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2], 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
}

// One renderer for the process, as main has. The level's meshes, in list order:
//   id 5  unit cube            id 6  box 1 x 2 x 3 (shows where a turn puts it)
//   id 36 two unit cubes, the second one's vertices shifted by +2 along x
//   id 37 a mesh without vertices
class Placement : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a context renderer_ stays null, and SetUp then fails each test on its assertion
        // rather than crashing.
        if (!GlTestContext::ensure(kWidth, kHeight)) return;
        fs::current_path(GAME_RUN_DIR);
        g_windowWidth = kWidth;
        g_windowHeight = kHeight;
        g_camera = new Camera();
        // The Console object lives to the end of this function, so the renderer's start-up output
        // goes into it.
        Console quiet;
        renderer_ = new Renderer();
    }

    // A fresh level is built for every test, so changed matrices never carry into the next test.
    // mesh(i) relies on this order: 0 is id 5, 1 is id 6, 2 and 3 are id 36, 4 is id 37.
    void SetUp() override
    {
        ASSERT_NE(nullptr, renderer_) << "no GL context or renderer";
        level_ = new SceneModel(new KFbxScene("placement"));
        level_->meshList.push_back(buildMesh(5, boxTriangles({0.5f, 0.5f, 0.5f})));
        level_->meshList.push_back(buildMesh(6, boxTriangles({0.5f, 1.0f, 1.5f})));
        level_->meshList.push_back(buildMesh(36, boxTriangles({0.5f, 0.5f, 0.5f})));
        std::vector<float> shifted = boxTriangles({0.5f, 0.5f, 0.5f});
        // Stepping by 3 touches only the x coordinate of each vertex, moving the second id-36 cube
        // 2 units along +x.
        for (size_t i = 0; i < shifted.size(); i += 3) shifted[i] += 2.0f;
        level_->meshList.push_back(buildMesh(36, shifted));
        level_->meshList.push_back(buildMesh(37, {}));
        renderer_->activeModels.clear();
        renderer_->activeModels["level1"] = level_;
        g_selectedObjectId = -1;
    }

    static Mesh* mesh(size_t index) { return level_->meshList[index]; }

    static void place(int id, int cx, int cy, int cz, MeshTurn turn = MeshTurn::None)
    {
        renderer_->placeObject(id, cx, cy, cz, turn, kOrigin.x, kOrigin.y, kOrigin.z);
    }

    static std::vector<glm::mat4> matrices()
    {
        std::vector<glm::mat4> out;
        for (Mesh* m : level_->meshList) out.push_back(m->modelMatrix);
        return out;
    }

    // Fills the back buffer with a colour no pass draws; a redraw replaces it.
    static void markFrame()
    {
        // In 8-bit channels this colour reads back as about 64, 128, 191 (0.25, 0.5 and 0.75 times
        // 255, rounded).
        glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The clear colour goes back to black so later passes clear the way they would without
        // this helper.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }

    static bool frameStillMarked()
    {
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // The ±1 margin allows either rounding of 63.75, 127.5 and 191.25 to bytes.
        return std::abs(p[0] - 64) <= 1 && std::abs(p[1] - 128) <= 1 && std::abs(p[2] - 191) <= 1;
    }

    static Renderer* renderer_;
    static SceneModel* level_;
};

Renderer* Placement::renderer_ = nullptr;
SceneModel* Placement::level_ = nullptr;

TEST_F(Placement, UnitCubeOnTheFirstCell)
{
    // The starting translation is replaced, not added to: the result below depends only on the
    // cell and the mesh's vertices.
    mesh(0)->modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(100.0f, 5.0f, -3.0f));
    place(5, 0, 0, 0);
    const glm::mat4& m = mesh(0)->modelMatrix;
    EXPECT_EQ(kNoTurn, rotationPart(m));
    // Its vertex (-0.5, -0.5, 0.5) lands on the corner (-29.7, 0, -29.8).
    EXPECT_FLOAT_EQ(-29.2f, m[3][0]);
    EXPECT_FLOAT_EQ(0.5f, m[3][1]);
    EXPECT_FLOAT_EQ(-30.3f, m[3][2]);
    EXPECT_EQ(1.0f, m[3][3]);
}

TEST_F(Placement, CellIndicesAreInWorldAxisOrder)
{
    // cx along world x, cy the layer along world y, cz along world z.
    place(5, 2, 1, 3);
    const glm::mat4& m = mesh(0)->modelMatrix;
    // cx 2 gives 15 along x, cy 1 gives 7.5 along y, cz 3 gives 22.5 along z; the ±0.5 terms undo
    // the reference vertex (-0.5, -0.5, 0.5).
    EXPECT_FLOAT_EQ(-29.7f + 15.0f + 0.5f, m[3][0]);
    EXPECT_FLOAT_EQ(7.5f + 0.5f, m[3][1]);
    EXPECT_FLOAT_EQ(-29.8f + 22.5f - 0.5f, m[3][2]);
}

// Each turn from the bare orientation: the turn's matrix, and the turned box
// (1 x 2 x 3) with its least x, least y and greatest z on the cell's corner.
TEST_F(Placement, TurnsAndWhereTheTurnedBoxLands)
{
    struct Case {
        MeshTurn turn;
        glm::mat4 rotation;
        glm::vec3 size;  // world extents after the turn
    };
    // Values 5 and -1 are outside the listed turns and must leave the box unturned.
    const Case cases[] = {
        {MeshTurn::None, kNoTurn, {1, 2, 3}},
        {MeshTurn::RollNegX, kTurnNegX, {2, 1, 3}},
        {MeshTurn::RollPosX, kTurnPosX, {2, 1, 3}},
        {MeshTurn::RollNegY, kTurnNegY, {1, 3, 2}},
        {MeshTurn::RollPosY, kTurnPosY, {1, 3, 2}},
        {static_cast<MeshTurn>(5), kNoTurn, {1, 2, 3}},
        {static_cast<MeshTurn>(-1), kNoTurn, {1, 2, 3}},
    };
    // Cell (3, 2, 4) has its corner at (-7.2, 15, 0.2).
    const glm::vec3 corner = kOrigin + glm::vec3(7.5f * 3, 7.5f * 2, 7.5f * 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "turn " << static_cast<int>(c.turn));
        // Reset each time because turns build on the orientation already there, as the next test
        // shows.
        mesh(1)->modelMatrix = glm::mat4(1.0f);
        place(6, 3, 2, 4, c.turn);
        EXPECT_EQ(c.rotation, rotationPart(mesh(1)->modelMatrix));
        glm::vec3 lo, hi;
        worldBounds(*mesh(1), lo, hi);
        EXPECT_NEAR(corner.x, lo.x, 1e-4f);
        EXPECT_NEAR(corner.y, lo.y, 1e-4f);
        EXPECT_NEAR(corner.z, hi.z, 1e-4f);
        EXPECT_NEAR(c.size.x, hi.x - lo.x, 1e-4f);
        EXPECT_NEAR(c.size.y, hi.y - lo.y, 1e-4f);
        EXPECT_NEAR(c.size.z, hi.z - lo.z, 1e-4f);
    }
}

// Turns are applied in world space on top of the orientation the mesh has.
TEST_F(Placement, TurnsAccumulateInWorldSpace)
{
    place(6, 1, 0, 1, MeshTurn::RollNegX);
    place(6, 2, 0, 1, MeshTurn::RollNegY);
    // The second turn is multiplied on the left of the first; the two quarter turns do not
    // commute, so the reversed product must differ.
    EXPECT_EQ(kTurnNegY * kTurnNegX, rotationPart(mesh(1)->modelMatrix));
    EXPECT_NE(kTurnNegX * kTurnNegY, rotationPart(mesh(1)->modelMatrix));
}

TEST_F(Placement, OppositeRollsAndFourRollsRestoreTheOrientation)
{
    struct Case {
        const char* what;
        std::vector<MeshTurn> turns;
    };
    const Case cases[] = {
        {"NegX then PosX", {MeshTurn::RollNegX, MeshTurn::RollPosX}},
        {"PosX then NegX", {MeshTurn::RollPosX, MeshTurn::RollNegX}},
        {"NegY then PosY", {MeshTurn::RollNegY, MeshTurn::RollPosY}},
        {"PosY then NegY", {MeshTurn::RollPosY, MeshTurn::RollNegY}},
        {"four NegX", std::vector<MeshTurn>(4, MeshTurn::RollNegX)},
        {"four PosX", std::vector<MeshTurn>(4, MeshTurn::RollPosX)},
        {"four NegY", std::vector<MeshTurn>(4, MeshTurn::RollNegY)},
        {"four PosY", std::vector<MeshTurn>(4, MeshTurn::RollPosY)},
    };
    // All cases start from this one placed matrix and are reset to it, so a failed case cannot
    // spoil the next.
    mesh(1)->modelMatrix = glm::mat4(1.0f);
    place(6, 4, 1, 5);
    const glm::mat4 start = mesh(1)->modelMatrix;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (MeshTurn t : c.turns) place(6, 4, 1, 5, t);
        // Exact equality holds because the turn matrices contain only 0 and ±1, so their products
        // carry no rounding.
        EXPECT_EQ(start, mesh(1)->modelMatrix);
        mesh(1)->modelMatrix = start;
    }
}

TEST_F(Placement, PlacingAgainOnTheSameCellChangesNothing)
{
    for (MeshTurn turn : {MeshTurn::None, MeshTurn::RollNegX, MeshTurn::RollPosY}) {
        SCOPED_TRACE(testing::Message() << "after turn " << static_cast<int>(turn));
        place(6, 2, 3, 4, turn);
        const glm::mat4 placed = mesh(1)->modelMatrix;
        // A follow-up placement with no turn keeps the earlier turn; it does not reset the
        // orientation.
        place(6, 2, 3, 4);
        EXPECT_EQ(placed, mesh(1)->modelMatrix);
    }
}

// A block shown by two meshes: each is put on the corner by its own vertices.
TEST_F(Placement, EveryMeshOfTheBlockIsPlacedAndNoOther)
{
    const std::vector<glm::mat4> before = matrices();
    place(36, 1, 0, 2);
    const std::vector<glm::mat4> after = matrices();
    // Meshes 0, 1 and 4 carry other ids and must keep their matrices.
    for (size_t i : {0u, 1u, 4u}) EXPECT_EQ(before[i], after[i]) << "mesh " << i;
    // Cell (1, 0, 2) has its corner at kOrigin + (7.5, 0, 15).
    const glm::vec3 corner = kOrigin + glm::vec3(7.5f, 0.0f, 15.0f);
    for (size_t i : {2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "mesh " << i);
        glm::vec3 lo, hi;
        worldBounds(*mesh(i), lo, hi);
        EXPECT_NEAR(corner.x, lo.x, 1e-4f);
        EXPECT_NEAR(corner.y, lo.y, 1e-4f);
        EXPECT_NEAR(corner.z, hi.z, 1e-4f);
    }
    // Mesh 3's reference vertex lies 2 units further along x, so its translation x comes out 2
    // less.
    EXPECT_FLOAT_EQ(mesh(2)->modelMatrix[3][0] - 2.0f, mesh(3)->modelMatrix[3][0]);
}

TEST_F(Placement, NothingToPlaceChangesNothingAndDoesNotRedraw)
{
    struct Case {
        const char* what;
        int id;
        bool activeModel;
    };
    const Case cases[] = {
        {"id -1", -1, true},
        {"id of no mesh", 99, true},
        {"mesh without vertices", 37, true},
        {"no active model", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the last case clears the map; the placement after the loop puts level_ back.
        if (!c.activeModel) renderer_->activeModels.clear();
        const std::vector<glm::mat4> before = matrices();
        markFrame();
        place(c.id, 1, 1, 1, MeshTurn::RollNegX);
        EXPECT_EQ(before, matrices());
        // A pixel still holding the mark shows that no frame was drawn.
        EXPECT_TRUE(frameStillMarked());
    }
    // A real placement redraws.
    renderer_->activeModels["level1"] = level_;
    markFrame();
    place(5, 1, 1, 1);
    EXPECT_FALSE(frameStillMarked());
}

// Only the first active model in the map's order is placed.
TEST_F(Placement, OnlyTheFirstActiveModelIsPlaced)
{
    SceneModel* other = new SceneModel(new KFbxScene("other"));
    other->meshList.push_back(buildMesh(5, boxTriangles({0.5f, 0.5f, 0.5f})));
    renderer_->activeModels["level2"] = other;
    // The test does not assume the map's order; it takes whichever model begin() yields as the
    // first.
    SceneModel* first = renderer_->activeModels.begin()->second;
    SceneModel* second = first == level_ ? other : level_;
    const glm::mat4 secondBefore = second->meshList[0]->modelMatrix;
    renderer_->placeObject(5, 3, 3, 3, MeshTurn::None, kOrigin.x, kOrigin.y, kOrigin.z);
    // A placement on cell (3, 3, 3) cannot leave the identity, because it needs a translation away
    // from the origin.
    EXPECT_NE(glm::mat4(1.0f), first->meshList[0]->modelMatrix);
    EXPECT_EQ(secondBefore, second->meshList[0]->modelMatrix);
}

TEST_F(Placement, SelectedModelMatrix)
{
    const glm::mat4 m5 = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) * kTurnPosY;
    const glm::mat4 m36 = glm::translate(glm::mat4(1.0f), glm::vec3(-4.0f, 0.0f, 6.0f));
    mesh(0)->modelMatrix = m5;
    mesh(2)->modelMatrix = m36;
    mesh(3)->modelMatrix = kTurnNegX;

    g_selectedObjectId = -1;
    // Ids -1 and 99 match no mesh, and both answer with the identity.
    EXPECT_EQ(glm::mat4(1.0f), renderer_->getSelectedModelMatrix());
    g_selectedObjectId = 99;
    EXPECT_EQ(glm::mat4(1.0f), renderer_->getSelectedModelMatrix());
    g_selectedObjectId = 5;
    EXPECT_EQ(m5, renderer_->getSelectedModelMatrix());
    // A block of two meshes answers with its first.
    g_selectedObjectId = 36;
    // Mesh 3 shares id 36 but holds kTurnNegX; getting m36 shows that the first match in list
    // order answers.
    EXPECT_EQ(m36, renderer_->getSelectedModelMatrix());

    renderer_->activeModels.clear();
    // With no active model there is nothing to search, and the identity comes back.
    EXPECT_EQ(glm::mat4(1.0f), renderer_->getSelectedModelMatrix());
}

TEST_F(Placement, SetSelectedModelMatrixWritesEveryMeshOfTheBlock)
{
    const glm::mat4 restored = glm::translate(glm::mat4(1.0f), glm::vec3(7.0f, 8.0f, 9.0f)) * kTurnNegY;
    std::vector<glm::mat4> expected = matrices();

    g_selectedObjectId = -1;
    // With no selection nothing is written.
    renderer_->setSelectedModelMatrix(restored);
    EXPECT_EQ(expected, matrices());

    g_selectedObjectId = 36;
    markFrame();
    renderer_->setSelectedModelMatrix(restored);
    // Both id-36 meshes take the whole matrix, translation included, while meshes 0, 1 and 4 keep
    // theirs.
    expected[2] = expected[3] = restored;
    EXPECT_EQ(expected, matrices());
    EXPECT_TRUE(frameStillMarked()) << "nothing is redrawn";
}

} // namespace
