// Procedural pictures for the level scenes and the lens flare, saved through DevIL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// RGB image, 8 bits a channel, row 0 at the bottom (the row order GL textures use).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    Image(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    void set(int x, int y, float r, float g, float b);
};

// Scene texture files, relative to the run directory (where the game runs).
namespace tex {
inline const char* const floorTiles = "Textures/floor_tiles.png";
inline const char* const wallBricks = "Textures/wall_bricks.png";
inline const char* const ledgeStone = "Textures/ledge_stone.png";
inline const char* const marble = "Textures/marble.png";
inline const char* const blockAmber = "Textures/block_amber.png";
inline const char* const blockTeal = "Textures/block_teal.png";
inline const char* const blockCrimson = "Textures/block_crimson.png";
inline const char* const blockViolet = "Textures/block_violet.png";
inline const char* const exitPortal = "Textures/exit_portal.png";
inline const char* const endCube = "Textures/endcube_gold.png";
}  // namespace tex

struct NamedImage {
    std::string file;  // path relative to the run directory
    Image image;
};

// Scene textures, by the file names the level scenes refer to.
std::vector<NamedImage> sceneTextures();
// The five lens-flare bitmaps: Textures/Flare1.bmp .. Flare4.bmp, Textures/SunLight.bmp.
std::vector<NamedImage> flareBitmaps();

// Writes the image in the format its extension names (.png or .bmp), replacing
// an existing file. False with a reason on failure.
bool saveImage(const Image& image, const std::string& path, std::string* error);

}  // namespace art
