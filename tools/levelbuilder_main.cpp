// Writes the game's level scenes, their textures and the lens-flare bitmaps
// into the run directory given as the only argument.
#include "grid/LevelGrid.h"
#include "tools/FbxAsciiWriter.h"
#include "tools/LevelScenes.h"
#include "tools/TextureArt.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Saves the images in order and stops at the first failure, printing its reason and returning
// false, so the images after it are not written.
bool writeImages(const std::filesystem::path& dir, const std::vector<art::NamedImage>& images)
{
    for (const art::NamedImage& img : images) {
        std::string error;
        if (!art::saveImage(img.image, (dir / img.file).string(), &error)) {
            std::cerr << "levelbuilder: " << error << std::endl;
            return false;
        }
    }
    return true;
}

// Writes one scene under dir and, on success, prints its mesh count.
bool writeScene(const std::filesystem::path& dir, const std::string& file, const fbxw::Scene& scene)
{
    std::string error;
    if (!fbxw::writeFbxAscii(scene, (dir / file).string(), &error)) {
        std::cerr << "levelbuilder: " << file << ": " << error << std::endl;
        return false;
    }
    std::cout << "levelbuilder: " << file << ": " << scene.meshes.size() << " meshes" << std::endl;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 for any failure while writing, 0 once every file is
    // written.
    if (argc != 2) {
        std::cerr << "usage: levelbuilder <run directory>" << std::endl;
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The image paths begin with "Textures/", so that folder must exist before any save. The
    // error_code overload reports a failure instead of throwing, and a folder that already exists
    // is not an error.
    std::filesystem::create_directories(dir / "Textures", ec);
    if (ec) {
        std::cerr << "levelbuilder: cannot create " << (dir / "Textures").string() << ": " << ec.message() << std::endl;
        return 1;
    }
    // Because of short-circuiting, the flare bitmaps are written only if every scene texture was
    // saved.
    if (!writeImages(dir, art::sceneTextures()) || !writeImages(dir, art::flareBitmaps())) return 1;

    const struct {
        int level;
        const char* file;
    } puzzles[] = {{1, "level1.fbx"}, {2, "level2.fbx"}};
    for (const auto& p : puzzles) {
        LevelGrid grid(p.level);
        fbxw::Scene scene;
        std::string error;
        if (!levels::buildPuzzleScene(grid, scene, &error)) {
            std::cerr << "levelbuilder: " << p.file << ": " << error << std::endl;
            return 1;
        }
        if (!writeScene(dir, p.file, scene)) return 1;
    }
    fbxw::Scene end;
    std::string error;
    if (!levels::buildEndScene(end, &error)) {
        std::cerr << "levelbuilder: endcube.fbx: " << error << std::endl;
        return 1;
    }
    return writeScene(dir, "endcube.fbx", end) ? 0 : 1;
}
