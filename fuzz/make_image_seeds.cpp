// Writes small image files for the image fuzz corpus: each format the game
// reads, in the variants its decoders take different paths for (grey, alpha,
// interlaced, progressive, run-length coded, colour-mapped, rows top first,
// several frames or pages, block-compressed, tiled).
#include "tests/ImageFixtures.h"

#include <IL/il.h>

#include <iostream>
#include <string>

using namespace imagefix;

// Takes exactly one argument, the output folder; only a file DevIL fails to save adds to the
// failures behind exit status 1, while a wrong argument count exits with 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_image_seeds <folder>" << std::endl;
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    ilInit();
    int failures = 0;
    // Channel values stay within a byte on the 16 x 12 picture: x * 16 peaks at 240 for x = 15, y
    // * 16 at 176 for y = 11, and the third channel is masked with 255.
    auto rgb = [](int x, int y, int c) { return c == 0 ? x * 16 : c == 1 ? y * 16 : (x * y) & 255; };
    auto save = [&](const std::string& name, ILenum format = IL_RGB) {
        if (!saveWithDevil(folder + name, 16, 12, rgb, format)) {
            std::cerr << name << ": DevIL could not write it" << std::endl;
            ++failures;
        }
    };
    save("rgb.png");
    save("grey.png", IL_LUMINANCE);
    save("rgba.png", IL_RGBA);
    // DevIL options are process-wide, so each is switched on just for the saves that need it and
    // off again before the next format.
    ilSetInteger(IL_PNG_INTERLACE, IL_TRUE);
    save("interlaced.png");
    ilSetInteger(IL_PNG_INTERLACE, IL_FALSE);
    save("rgb.bmp");
    save("rgba.bmp", IL_RGBA);
    save("baseline.jpg");
    save("grey.jpg", IL_LUMINANCE);
    ilSetInteger(IL_JPG_PROGRESSIVE, IL_TRUE);
    save("progressive.jpg");
    ilSetInteger(IL_JPG_PROGRESSIVE, IL_FALSE);
    save("rgb.tga");
    save("grey.tga", IL_LUMINANCE);
    ilSetInteger(IL_TGA_RLE, IL_TRUE);
    save("rle.tga");
    save("rle-rgba.tga", IL_RGBA);
    ilSetInteger(IL_TGA_RLE, IL_FALSE);

    // A palette index per pixel and frame; for example x = 2, y = 1, f = 0 gives 26 + 7 = 33.
    auto index = [](int x, int y, int f) { return x * 13 + y * 7 + f * 50; };
    writeFile(folder + "still.gif", gif(9, 6, 1, index));
    writeFile(folder + "frames.gif", gif(9, 6, 3, index, 5, 4));

    // Hand-made BMPs: rows top first, OS/2, and 8-bit run-length coded.
    Bytes top = bmpHeader(2, -2, 24, 0, 0, 16);
    // A 2 x 2 picture of 24-bit rows takes 8 bytes per row after padding to four, so the 16 bytes
    // of pixel data follow the 54-byte header.
    for (int i = 0; i < 16; ++i) top[54 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 16);
    writeFile(folder + "top-first.bmp", top);
    writeFile(folder + "os2.bmp", os2Bmp(4, 4, 48, 0x40));
    const unsigned char runs[] = {3, 1, 1, 2, 0, 0, 2, 2, 0, 2, 1, 1, 0, 1};  // runs, end of line, end
    // The 12 palette bytes are copied to offset 54 and the 14 run bytes right after them, at 66,
    // the last argument; 12 + 14 = 26 is the size passed before it.
    Bytes rle = bmpHeader(4, 2, 8, 1, 3, 3 * 4 + sizeof runs, 54 + 3 * 4);
    const unsigned char palette[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    std::copy(palette, palette + sizeof palette, rle.begin() + 54);
    std::copy(runs, runs + sizeof runs, rle.begin() + 54 + sizeof palette);
    writeFile(folder + "rle8.bmp", rle);
    Bytes mapped = tgaHeader(1, 4, 2, 8, 1, 4, 24, 8);
    // One index byte per pixel of the 4 x 2 picture, placed after 18 + 12 bytes of header and
    // colour map, cycling 0 to 3.
    for (int i = 0; i < 8; ++i) mapped[18 + 12 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(i & 3);
    writeFile(folder + "colour-mapped.tga", mapped);

    writeFile(folder + "frame-rectangles.gif", gifOfRects(12, 10, {{0, 0, 12, 10}, {3, 2, 4, 5}, {8, 7, 4, 3}}));
    writeFile(folder + "deferred-clear.gif", gifDeferredClear(80, 60));
    writeFile(folder + "top-first-32.bmp", bmpFile(5, -3, 32));
    writeFile(folder + "rle4.bmp", bmpFile(7, 3, 4));

    writeFile(folder + "dxt1.dds", ddsFile(12, 8));
    writeFile(folder + "dxt5.dds", ddsFile(12, 8, "DXT5"));
    writeFile(folder + "uncompressed.dds", ddsFile(6, 5, "", 32));
    writeFile(folder + "rgb24.dds", ddsFile(6, 5, "", 24));
    // DXT1 stores 8 bytes per 4 x 4 block, so levels of 8, 4, 2 and 1 pixels take 32, 8, 8 and 8
    // bytes: four mipmap levels in 56.
    writeFile(folder + "mipmaps.dds", ddsFile(8, 8, "DXT1", 32, 32 + 8 + 8 + 8, -1, 4));
    writeFile(folder + "cube.dds", ddsFile(4, 4, "DXT1", 32, 6 * 8, -1, 0, 0xFE00));
    writeFile(folder + "strips.tif", tiffFile({{9, 7, 3}}));
    writeFile(folder + "tiles.tif", tiffFile({{20, 18, 2, 3, 0, 0, true}}));
    writeFile(folder + "pages.tif", tiffFile({{5, 4, 2}, {3, 3, 1, 1}}));
    writeFile(folder + "raw.psd", psdFile(9, 7));
    writeFile(folder + "rle.psd", psdFile(9, 7, true, psdResource(0x3ED, "ab", 16, 16)));
    writeFile(folder + "grey.psd", psdFile(9, 7, true, {}, 1, 1));
    writeFile(folder + "rgb.pcx", pcxFile(10, 6));
    writeFile(folder + "planes.pcx", pcxFile(10, 6, 1, 4));
    writeFile(folder + "palette.pcx", pcxFile(10, 6, 8, 1));
    // Each pixel map gets exactly its raw sample bytes: 7 x 5 x 3 = 105 for P6, 35 for P5, and for
    // P4 one byte per 7-pixel row, so 5.
    writeFile(folder + "rgb.ppm", pnmFile("P6\n7 5\n255\n", 7 * 5 * 3));
    writeFile(folder + "grey.pgm", pnmFile("P5\n# comment\n7 5\n255\n", 7 * 5));
    writeFile(folder + "bits.pbm", pnmFile("P4\n7 5\n", 5));
    return failures == 0 ? 0 : 1;
}
