// Writes small fixture scenes for the fuzz corpus: the shapes of data the
// import handles (nested nodes, textured and plain materials, Phong and
// Lambert, several stacks, an empty scene), every scene of the import tests
// as modelling tools write them, in the ASCII and both binary forms, and the
// stored files of other exporters (tests/fixtures).
#include "tests/ExporterFixtures.h"
#include "tools/FbxAsciiWriter.h"
#include "tools/FbxBinaryWriter.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

// Takes exactly one argument, the output folder; every writer or copy failure is reported and
// counted, the remaining files are still written, and any failure makes the exit status 1.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_seeds <folder>" << std::endl;
        return 2;
    }
    const std::string folder = argv[1];
    int failures = 0;
    // Writes only the ASCII form; a writer error goes to stderr with the file name and the next
    // scene is still tried.
    auto write = [&](const fbxw::Scene& scene, const std::string& name) {
        std::string error;
        if (!fbxw::writeFbxAscii(scene, folder + "/" + name, &error)) {
            std::cerr << name << ": " << error << std::endl;
            ++failures;
        }
    };

    {
        fbxw::Scene scene;
        // A scene with no nodes, meshes or materials at all.
        write(scene, "empty.fbx");
    }
    {
        fbxw::Scene scene;
        const int mesh = scene.addMesh(fbxw::makeBox("Box", {0, 0, 0}, {1, 1, 1}));
        const int material = scene.addMaterial(fbxw::Material::lambert("Grey", {0.1, 0.1, 0.1}, {0.5, 0.5, 0.5}));
        scene.addNode("Cube", -1, mesh, material);
        write(scene, "box.fbx");
    }
    {
        fbxw::Scene scene;
        const int box = scene.addMesh(fbxw::makeBox("Box", {-1, -1, -1}, {1, 1, 1}));
        const int textured = scene.addMaterial(
            fbxw::Material::phong("Tex", {0.2, 0.2, 0.2}, {1, 1, 1}, {1, 1, 1}, 30.0, "Textures/marble.png"));
        const int missing = scene.addMaterial(
            fbxw::Material::lambert("Missing", {0, 0, 0}, {1, 0, 0}, "Textures/nothing.png"));
        // The parent carries a translation and a 45-degree turn about y, the child a non-uniform
        // scale, so transforms nest three levels deep, the last node having no mesh or material.
        const int parent = scene.addNode("Parent", -1, box, textured);
        scene.nodes[parent].translation = {3, 0, 0};
        scene.nodes[parent].rotation = {0, 45, 0};
        const int child = scene.addNode("Child", parent, box, missing);
        scene.nodes[child].scaling = {0.5, 2, 0.5};
        scene.addNode("Empty", child);
        // Two stacks with different time spans, 0 to 2 and 0.5 to 1, and the second one named
        // active, so the active stack is not the first one added.
        fbxw::AnimStack& first = scene.addAnimStack("Take 001", 0.0, 2.0);
        first.track(parent).translation = {{0.0, {3, 9, 0}}, {2.0, {3, 0, 0}}};
        fbxw::AnimStack& second = scene.addAnimStack("Take 002", 0.5, 1.0);
        second.track(child).rotation = {{0.5, {0, 0, 0}}, {1.0, {0, 90, 0}}};
        scene.activeStack = "Take 002";
        write(scene, "nested_animated.fbx");
    }
    {
        fbxw::Scene scene;
        // A mesh built by hand: one five-sided polygon instead of triangles, with one normal and
        // one UV per control point, the last UV outside the 0 to 1 range.
        fbxw::Mesh mesh;
        mesh.name = "Fan";
        mesh.controlPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 1.5, 0}, {0, 1, 0}};
        mesh.polygons = {{0, 1, 2, 3, 4}};
        mesh.normals.assign(5, {0, 0, 1});
        mesh.uvs = {{0, 0}, {1, 0}, {1, 1}, {0.5, 1.5}, {0, 1}};
        const int index = scene.addMesh(mesh);
        const int material = scene.addMaterial(
            fbxw::Material::lambert("Gold", {0.2, 0.2, 0}, {1, 0.8, 0}, "Textures/endcube_gold.png"));
        scene.addNode("Pentagon", -1, index, material);
        write(scene, "pentagon.fbx");
    }
    // The import tests' scenes, each also in our binary forms (7.4 raw and
    // 7.5 with packed arrays), which exercise the binary reader.
    auto writeForms = [&](const fbxw::Scene& scene, const std::string& name) {
        // If the ASCII write fails neither binary form is tried; the || stops after a failing 7.4
        // write, so one failure is counted and the error names whichever form failed first.
        std::string error;
        const std::string ascii = folder + "/" + name + ".fbx";
        if (!fbxw::writeFbxAscii(scene, ascii, &error)) {
            std::cerr << name << ": " << error << std::endl;
            ++failures;
            return;
        }
        using fixtures::Form;
        if (!fixtures::writeForm(scene, folder + "/binary74_" + name + ".fbx", Form::Binary74, &error) ||
            !fixtures::writeForm(scene, folder + "/binary75_" + name + ".fbx", Form::Binary75Packed, &error)) {
            std::cerr << name << ": " << error << std::endl;
            ++failures;
        }
    };
    // A 1 x 1 BMP, one red pixel.
    const std::vector<unsigned char> tinyBmp = {
        'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,        // file header
        40,  0,   0,  0, 1, 0, 0, 0, 1, 0, 0,  0, 1, 0, 24, 0,  // size, width, height, planes, bits
        0,   0,   0,  0, 4, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0,  // compression, image size, resolution
        0,   0,   0,  0, 0, 0, 0, 0,                            // colours
        0,   0,   255, 0};                                      // the pixel, padded
    writeForms(fixtures::pivots(), "pivots");
    writeForms(fixtures::rotations(), "rotations");
    writeForms(fixtures::inheritTypes(), "inherit_types");
    writeForms(fixtures::templated(), "templated");
    writeForms(fixtures::animatedPivots(), "animated_pivots");
    writeForms(fixtures::geometric(), "geometric");
    writeForms(fixtures::secondActive(), "second_active");
    writeForms(fixtures::activeName("Twin", true, true), "two_of_a_name");
    writeForms(fixtures::activeName("Twin", false, false), "no_take_info");
    // Three texture references: an absolute path, Windows-style paths with backslashes, and one
    // carrying the BMP bytes inline; the empty braces give the first two no bytes.
    writeForms(fixtures::textures({{"Absolute", "/tmp/absent/tex.png", "nowhere/tex.png", {}},
                                   {"Windows", "C:\\Art\\tex.png", "sub\\tex.png", {}},
                                   {"Embedded", "C:\\Art\\packed.bmp", "packed.bmp", tinyBmp}}),
               "textures");
    writeForms(fixtures::materials(), "materials");
    writeForms(fixtures::nullOnly(), "null_only");
    writeForms(fixtures::additiveLayer(), "additive_layer");
    writeForms(fixtures::overrideLayer(1, 50.0), "override_layer");
    writeForms(fixtures::tcbCurve(), "tcb_curve");
    writeForms(fixtures::constantNext(), "constant_next");
    writeForms(fixtures::thumbnail(), "thumbnail");
    writeForms(fixtures::timeUnit(fbxw::kNewTicksPerSecond), "new_time_unit");
    // Node graphs that are no tree, and one just deep enough.
    std::ofstream(folder + "/own_child.fbx") << fixtures::nodeChain(2, "\tC: \"OO\",2,2\n");
    std::ofstream(folder + "/two_parents.fbx") << fixtures::nodeChain(3, "\tC: \"OO\",3,1\n");
    std::ofstream(folder + "/deep_chain.fbx") << fixtures::nodeChain(1001);
    // Files of other exporters, as the tests keep them.
    namespace fs = std::filesystem;
    // The source folder is fixed at build time: GAME_SOURCE_DIR must be a string literal for the
    // adjacent literal to join it.
    const fs::path stored = GAME_SOURCE_DIR "/tests/fixtures";
    std::error_code unlisted;
    // The error_code overload does not throw; a folder that cannot be opened yields an empty loop
    // and leaves its error in unlisted for the report below.
    for (const fs::directory_entry& file : fs::directory_iterator(stored, unlisted)) {
        if (file.path().extension() != ".fbx") continue;
        std::error_code failed;
        // Copies replace files of the same name, so a rerun into the same folder succeeds, and a
        // failed copy is counted without stopping the others.
        fs::copy_file(file.path(), fs::path(folder) / file.path().filename(), fs::copy_options::overwrite_existing, failed);
        if (failed) {
            std::cerr << file.path().string() << ": " << failed.message() << std::endl;
            ++failures;
        }
    }
    if (unlisted) {
        std::cerr << stored.string() << ": " << unlisted.message() << std::endl;
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
