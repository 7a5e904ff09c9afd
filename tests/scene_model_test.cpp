// The scene model's construction: choosing the animation stack and its span,
// and loading the diffuse textures of its materials.
#include "scene/FbxLoader.h"
#include "scene/SceneModel.h"
#include "tests/GlTestContext.h"
#include "tests/ScratchScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The loader is made once and never freed, so every test imports through the same instance and it
// lives for the whole process.
FbxLoader& loader()
{
    static FbxLoader* made = new FbxLoader();
    return *made;
}

// Writes the built scene to a scratch file under the given name and hands the returned path to the
// shared loader, so each test's scene goes through a real file import.
KFbxScene* importScene(const fbxw::Scene& scene, const std::string& name)
{
    return loader().importFile(writeScratchScene(scene, name));
}

// The model and what its construction wrote to standard output.
// The model and what its construction wrote to standard output. Models live
// as long as the process, as the game's do.
SceneModel* buildModel(KFbxScene* scene, std::string* out)
{
    // The vector is heap-allocated and never deleted, so the models it holds are never destroyed
    // and pointers to them stay valid to the end of the process.
    static auto& kept = *new std::vector<SceneModel*>;
    // Capture starts before construction so anything the SceneModel constructor prints, such as
    // the blank line when take info is found, ends up in *out.
    testing::internal::CaptureStdout();
    kept.push_back(new SceneModel(scene));
    *out = testing::internal::GetCapturedStdout();
    return kept.back();
}

fbxw::Mesh triangle(const std::string& name)
{
    return fbxw::makeTriangle(name);
}

// One mesh node standing at (7, 0, 0) when nothing animates it.
fbxw::Scene oneNode(int* node)
{
    fbxw::Scene scene;
    const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0, 0, 0}, {1, 1, 1}));
    *node = scene.addNode("Mover", -1, scene.addMesh(triangle("Tri")), material);
    scene.nodes[*node].translation = {7, 0, 0};
    return scene;
}

// Rounded to the nearest tick.
KTime seconds(double s)
{
    // Converts seconds to ticks, rounding to the nearest one, so seconds(2.0) is exactly 2 *
    // kTicksPerSecond and compares equal without a truncation error.
    return KTime(std::llround(s * static_cast<double>(KTime::kTicksPerSecond)));
}

class SceneModelAnimation : public ::testing::Test {
protected:
    // Meshes are built during construction, so each test needs a GL context and stops here if none
    // can be made.
    void SetUp() override { ASSERT_TRUE(GlTestContext::ensure()); }
};

TEST_F(SceneModelAnimation, SceneWithoutStacksHasNothingToPlay)
{
    int node = 0;
    std::string out;
    SceneModel* model = buildModel(importScene(oneNode(&node), "no_stacks"), &out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(model->animStackNames.empty());
    EXPECT_EQ(model->animStack, nullptr);
    EXPECT_EQ(model->startTime, KTime(0));
    EXPECT_EQ(model->stopTime, KTime(0));
    EXPECT_EQ(model->currentTime, KTime(0));
    // Construction leaves animState at 2 both with and without a stack, while selectAnimStack sets
    // 1 (see SelectingAnotherStackOrNone).
    EXPECT_EQ(model->animState, 2);
    ASSERT_EQ(model->meshes().size(), 1u);
    // Column 3 of the model matrix holds the translation, so with nothing animating the node it is
    // the rest position (7, 0, 0).
    EXPECT_EQ(model->meshes()[0]->modelMatrix[3], glm::vec4(7, 0, 0, 1));
}

TEST_F(SceneModelAnimation, ActiveStackGivesSpanTimeAndTheStartPose)
{
    int node = 0;
    fbxw::Scene scene = oneNode(&node);
    // The track overrides the rest translation: the node is at (0, 2, 0) at 0 s and at (4, 2, 0)
    // at 2 s.
    scene.addAnimStack("Slide", 0.0, 2.0).track(node).translation = {{0.0, {0, 2, 0}}, {2.0, {4, 2, 0}}};
    std::string out;
    SceneModel* model = buildModel(importScene(scene, "one_stack"), &out);

    EXPECT_EQ(out, "\n");  // the take info was found
    ASSERT_EQ(model->animStackNames.size(), 1u);
    EXPECT_EQ(model->animStackNames[0], KString("Slide"));
    ASSERT_NE(model->animStack, nullptr);
    EXPECT_STREQ(model->animStack->GetName(), "Slide");
    EXPECT_EQ(model->startTime, KTime(0));
    EXPECT_EQ(model->stopTime, seconds(2.0));
    EXPECT_EQ(model->currentTime, model->startTime);
    EXPECT_EQ(model->animState, 2);
    // With no meshes built, nextMeshId stays at 1 (OnlyDiffuseTexturesOfSurfaceNodesAreLoaded), so
    // one built mesh moves it to 2.
    EXPECT_EQ(model->nextMeshId, 2);
    // Meshes are built with the transforms at the stack's start.
    ASSERT_EQ(model->meshes().size(), 1u);
    // The translation is the track's value at startTime, (0, 2, 0), not the rest position (7, 0,
    // 0).
    EXPECT_EQ(model->meshes()[0]->modelMatrix[3], glm::vec4(0, 2, 0, 1));
    // The evaluator is ready for stepping: halfway along the slide.
    const KFbxXMatrix halfway = model->scene->GetEvaluator()->GetNodeGlobalTransform(
        model->meshes()[0]->fbxMesh->GetNode(0), seconds(1.0));
    // Halfway in time between x 0 and x 4 gives 2; the tolerance allows for float error in the
    // evaluated matrix.
    EXPECT_NEAR(halfway.Get(3, 0), 2.0, 1e-5);
}

TEST_F(SceneModelAnimation, SelectingAnotherStackOrNone)
{
    int node = 0;
    fbxw::Scene scene = oneNode(&node);
    scene.addAnimStack("First", 0.0, 1.0).track(node).translation = {{0.0, {0, 0, 0}}, {1.0, {1, 0, 0}}};
    scene.addAnimStack("Second", 0.0, 3.0).track(node).translation = {{0.0, {0, 0, 0}}, {3.0, {0, 1, 0}}};
    std::string out;
    SceneModel* model = buildModel(importScene(scene, "two_stacks"), &out);
    EXPECT_EQ(out, "\n");
    // After construction the first stack is the active one, so the span is First's 1 s and not
    // Second's 3 s.
    EXPECT_EQ(model->stopTime, seconds(1.0));

    testing::internal::CaptureStdout();
    model->selectAnimStack(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
    EXPECT_STREQ(model->animStack->GetName(), "Second");
    EXPECT_EQ(model->stopTime, seconds(3.0));
    EXPECT_EQ(model->currentTime, KTime(0));
    // Selecting a stack resets currentTime to the new stack's start and sets animState to 1.
    EXPECT_EQ(model->animState, 1);

    // Out of range, or a name the scene has no stack of: the span and time stay.
    model->currentTime = seconds(0.5);
    // Indices 2 and -1 lie outside the two stored names, and both calls leave the selection
    // unchanged.
    model->selectAnimStack(2);
    model->selectAnimStack(-1);
    EXPECT_STREQ(model->animStack->GetName(), "Second");
    // After the rename, index 0 is in range but no stack in the scene has that name: the stack
    // becomes null while the span and currentTime keep their earlier values.
    model->animStackNames[0] = KString("Gone");
    model->selectAnimStack(0);
    EXPECT_EQ(model->animStack, nullptr);
    EXPECT_EQ(model->stopTime, seconds(3.0));
    EXPECT_EQ(model->currentTime, seconds(0.5));
}

TEST_F(SceneModelAnimation, WithoutTakeInfoTheTimelineSpanIsUsedSilently)
{
    int node = 0;
    fbxw::Scene scene = oneNode(&node);
    scene.addAnimStack("Slide", 0.0, 2.0).track(node).translation = {{0.0, {0, 0, 0}}, {2.0, {4, 0, 0}}};
    KFbxScene* imported = importScene(scene, "no_take_info");
    // Clearing the take infos forces the fallback: the span comes from the global timeline
    // default, 0.25 s to 5 s, and because no take info is found nothing is printed.
    imported->takeInfos.clear();
    imported->GetGlobalSettings().SetTimelineDefaultTimeSpan(KTimeSpan(seconds(0.25), seconds(5.0)));

    std::string out;
    SceneModel* model = buildModel(imported, &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(model->startTime, seconds(0.25));
    EXPECT_EQ(model->stopTime, seconds(5.0));
    EXPECT_EQ(model->currentTime, seconds(0.25));
}

TEST_F(SceneModelAnimation, StacksSharingTheActiveNameSelectTheFirstOfThemTwice)
{
    int node = 0;
    fbxw::Scene scene = oneNode(&node);
    scene.addAnimStack("Take", 0.0, 1.0).track(node).translation = {{0.0, {0, 0, 0}}, {1.0, {1, 0, 0}}};
    scene.addAnimStack("Take", 0.0, 4.0).track(node).translation = {{0.0, {0, 0, 0}}, {4.0, {0, 1, 0}}};
    std::string out;
    SceneModel* model = buildModel(importScene(scene, "same_names"), &out);
    ASSERT_EQ(model->animStackNames.size(), 2u);
    // One blank line is printed for each of the two names, and both lookups of "Take" land on the
    // same stack.
    EXPECT_EQ(out, "\n\n");
    // Source object 0 is the first stack added, so the 1 s span is used and not the 4 s one.
    EXPECT_EQ(model->animStack, model->scene->GetSrcObject(KFbxAnimStack::ClassId, 0));
    EXPECT_EQ(model->stopTime, seconds(1.0));
}

// A 24-bit BMP, 3 x 2: top row red, green, blue; bottom row white, black, grey.
std::string threeByTwoBmp()
{
    // The header and the pixel rows are written back to back, and the path is returned for use as
    // a texture's file name.
    const std::string path = scratchDir() + "/three_by_two.bmp";
    const unsigned char header[54] = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Rows bottom first, pixels as B, G, R, each row padded to 12 bytes.
    const unsigned char rows[24] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,
                                    0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(header), sizeof header);
    file.write(reinterpret_cast<const char*>(rows), sizeof rows);
    return path;
}

TEST(SceneModelTextures, ImageIsRgbaBottomRowFirstAndLoadedOnce)
{
    // The scene, the texture and the image list are static and never freed, like the kept models,
    // so pointers between them stay valid for the whole process.
    static auto& empty = *new KFbxScene("");
    std::string out;
    SceneModel* model = buildModel(&empty, &out);
    static auto& texture = *new KFbxTexture("Picture");
    texture.fileName = threeByTwoBmp();

    static auto& images = *new std::vector<TextureImage*>;
    // The second call must leave the list at one entry, and that entry records the texture it came
    // from.
    model->loadTexture(&texture, images);
    model->loadTexture(&texture, images);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->source, &texture);
    EXPECT_EQ(images[0]->width, 3);
    EXPECT_EQ(images[0]->height, 2);
    // 24 bytes is 3 x 2 pixels at 4 channels each, with no row padding.
    const std::vector<unsigned char> pixels(images[0]->pixels, images[0]->pixels + 24);
    // Bottom row first (white, black, grey), then the top row (red, green, blue), each as R, G, B
    // plus alpha 255: the file's B, G, R order swapped and its row padding dropped.
    const std::vector<unsigned char> expected = {255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 255,
                                                 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(pixels, expected);
}

TEST(SceneModelTextures, OnlyDiffuseTexturesOfSurfaceNodesAreLoaded)
{
    // Built by hand: a patch (never converted) and a camera, each with a
    // material whose textures name files that do not exist.
    static auto& scene = *new KFbxScene("");
    auto texture = [&](const char* file) {
        auto* t = scene.make<KFbxTexture>(file);
        t->fileName = file;
        return t;
    };
    // The material has a diffuse and a specular texture, and only the diffuse one may be tried.
    auto* material = scene.make<KFbxSurfaceMaterial>("M");
    material->property("ShadingModel").stringValue = "Lambert";
    material->property("DiffuseColor").sources.push_back(texture("patch_diffuse.png"));
    material->property("SpecularColor").sources.push_back(texture("patch_specular.png"));
    auto* cameraMaterial = scene.make<KFbxSurfaceMaterial>("C");
    cameraMaterial->property("DiffuseColor").sources.push_back(texture("camera_diffuse.png"));

    // The patch node hangs under the camera node, so the traversal reaches it only through a node
    // whose own diffuse texture must not be loaded.
    auto* patchNode = scene.make<KFbxNode>("Patch");
    patchNode->setAttribute(scene.make<KFbxPatch>("PatchAttr"));
    patchNode->materials.push_back(material);
    auto* cameraNode = scene.make<KFbxNode>("Camera");
    cameraNode->setAttribute(scene.make<KFbxCamera>("CameraAttr"));
    cameraNode->materials.push_back(cameraMaterial);
    scene.GetRootNode()->addChild(cameraNode);
    cameraNode->addChild(patchNode);

    std::string out;
    SceneModel* model = buildModel(&scene, &out);
    // Exactly one message appears: the patch's diffuse file is tried and not found, and no attempt
    // is made for the specular texture or the camera's texture.
    EXPECT_EQ(out, "Could not load: patch_diffuse.png\n");
    EXPECT_TRUE(model->textures.empty());
    // The patch is never converted, so no mesh exists and nextMeshId stays at its starting value
    // of 1.
    EXPECT_TRUE(model->meshes().empty());
    EXPECT_EQ(model->nextMeshId, 1);
}

} // namespace
