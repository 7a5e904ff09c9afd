// The table of valid images: each variant of each format a texture may have,
// written by ImageMagick or by the writers of tests/ImageFixtures.h, loaded
// through the game's image loading and compared pixel by pixel with
// ImageMagick's decode of the same file.
#include "scene/Mesh.h"
#include "scene/TextureLoading.h"
#include "tests/GlTestContext.h"
#include "tests/ImageFixtures.h"
#include "tests/MeshFixtures.h"
#include "tests/ScratchFiles.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <iostream>

using namespace imagefix;

namespace {

// The real ImageMagick; a stand-in may come first on the PATH.
const std::string kConvert = "/usr/bin/convert";

enum class Match {
    Exact,          // every channel equal; of a 16-bit image, its high byte
    MeanError,      // lossy (JPEG, DXT): a small mean difference in each channel
    Premultiplied,  // TIFF with alpha: libtiff's RGBA reader multiplies the colours by alpha
    InvertedInks,   // CMYK JPEG: DevIL hands the stored (inverted) inks over as RGBA
    InvertedGrey,   // PBM: DevIL reads a set bit, black, as white
};

struct ValidImage {
    std::string name;              // the file's name; its extension gives the format
    std::string convert;           // ImageMagick's options writing it from `source` to OUT
    std::function<Bytes()> write;  // or our own writer
    Match match = Match::Exact;
    std::string source = "rgba8.png";
    std::string reference;         // the file whose decode is compared, when not the image itself

    ValidImage(std::string name, std::string convert, Match match = Match::Exact,
               std::string source = "rgba8.png", std::string reference = "")
        : name(std::move(name)), convert(std::move(convert)), match(match), source(std::move(source)),
          reference(std::move(reference))
    {
    }
    ValidImage(std::string name, std::function<Bytes()> write) : name(std::move(name)), write(std::move(write)) {}
};

bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// The source pictures: patterns whose every channel varies, 8 or 16 bits a
// channel, with alpha.
bool makeSources(const std::string& dir)
{
    auto pattern = [&](const std::string& size, const std::string& depth, const std::string& name) {
        return run(kConvert + " -size " + size +
                   " xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i*j)%97)/96'"
                   " -channel A -fx '0.25+0.75*((i+2*j)%7)/6' +channel -depth " + depth +
                   (depth == "8" ? " PNG32:" : " PNG64:") + dir + "/" + name);
    };
    return pattern("37x23", "8", "rgba8.png") && pattern("36x23", "8", "rgba8-even.png") &&
           pattern("64x64", "16", "rgba16-64.png") && pattern("100x37", "16", "rgba16-100x37.png") &&
           run(kConvert + " -size 4096x4096 gradient:black-white \\( +clone -rotate 90 \\) \\( +clone -negate \\)"
                          " -combine \\( -size 4096x4096 gradient:gray30-gray90 -rotate 180 \\)"
                          " -compose CopyOpacity -composite -depth 16 PNG64:" + dir + "/rgba16-4096.png");
}

// ImageMagick's decode of the first image of a file as 16-bit samples of
// `channels` ("rgba" or "cmyk"), top row first.
bool decode(const std::string& path, const std::string& channels, int& width, int& height,
            std::vector<std::uint16_t>& samples)
{
    FILE* size = popen(("/usr/bin/identify -ping -format '%w %h\\n' '" + path + "[0]' 2>/dev/null").c_str(), "r");
    if (!size) return false;
    const bool sized = std::fscanf(size, "%d %d", &width, &height) == 2;
    pclose(size);
    if (!sized) return false;
    const std::string command = kConvert + " '" + path + "[0]' -depth 16 -endian MSB " + channels + ":- 2>/dev/null";
    FILE* in = popen(command.c_str(), "r");
    if (!in) return false;
    samples.assign(static_cast<std::size_t>(width) * height * 4, 0);
    std::vector<unsigned char> bytes(samples.size() * 2);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    pclose(in);
    for (std::size_t n = 0; n < samples.size(); ++n)
        samples[n] = static_cast<std::uint16_t>(bytes[2 * n] << 8 | bytes[2 * n + 1]);
    return got == bytes.size();
}

std::vector<ValidImage> validImages()
{
    const std::string png16[] = {"rgba16-64.png", "rgba16-100x37.png", "rgba16-4096.png"};
    const std::string size16[] = {"64", "100x37", "4096"};
    std::vector<ValidImage> rows = {
        {"png-grey.png", "-alpha off -colorspace gray -depth 8 -define png:color-type=0 OUT"},
        {"png-grey-alpha.png", "-colorspace gray -depth 8 -define png:color-type=4 OUT"},
        {"png-rgb.png", "-alpha off -depth 8 PNG24:OUT"},
        {"png-rgba.png", "-depth 8 PNG32:OUT"},
        {"png-palette-trns.png", "-channel A -threshold 50% +channel -colors 64 PNG8:OUT"},
        {"png-interlaced.png", "-depth 8 -interlace PNG PNG32:OUT"},
        {"png16-grey-alpha-64.png", "-colorspace gray -define png:bit-depth=16 -define png:color-type=4 OUT",
         Match::Exact, "rgba16-64.png"},
        {"png16-interlaced-64.png", "-interlace PNG PNG64:OUT", Match::Exact, "rgba16-64.png"},

        {"jpeg-baseline.jpg", "-alpha off -quality 90 OUT", Match::MeanError},
        {"jpeg-progressive.jpg", "-alpha off -interlace Plane OUT", Match::MeanError},
        {"jpeg-grey.jpg", "-alpha off -colorspace gray OUT", Match::MeanError},
        {"jpeg-cmyk.jpg", "-alpha off -colorspace cmyk OUT", Match::InvertedInks},

        {"bmp-1.bmp", "-alpha off -colors 2 -type palette -compress none BMP3:OUT"},
        {"bmp-4.bmp", "-alpha off -colors 16 -compress none BMP3:OUT"},
        {"bmp-8.bmp", "-alpha off -colors 200 -type palette -compress none BMP3:OUT"},
        {"bmp-16.bmp", "-alpha off -define bmp:subtype=RGB555 BMP3:OUT"},
        {"bmp-24.bmp", "-alpha off BMP3:OUT"},
        {"bmp-32.bmp", [] { return bmpFile(37, 23, 32); }},
        {"bmp-rle8.bmp", "-alpha off -colors 200 -type palette -compress RLE BMP3:OUT"},
        {"bmp-rle4.bmp", [] { return bmpFile(37, 23, 4); }},
        {"bmp-top-down.bmp", [] { return bmpFile(37, -23, 24); }},
        {"bmp-os2.bmp", "-alpha off BMP2:OUT"},

        // Written top row first, with the origin flag that says so: DevIL and
        // ImageMagick disagree on which way up a bottom-up TGA is stored.
        {"tga-plain.tga", "-alpha off -orient TopLeft -compress none OUT"},
        {"tga-rgba.tga", "-orient TopLeft -compress none OUT"},
        {"tga-rle.tga", "-orient TopLeft -compress RLE OUT"},
        {"tga-colour-mapped.tga", "-alpha off -colors 100 -type palette -orient TopLeft -compress none OUT"},
        {"tga-grey.tga", "-alpha off -colorspace gray -orient TopLeft -compress none OUT"},

        {"gif-static.gif", "-alpha off -colors 200 OUT"},
        {"gif-interlaced.gif", "-alpha off -colors 200 -interlace GIF OUT"},
        {"gif-transparent.gif", "-channel A -threshold 50% +channel -colors 100 OUT"},
        {"gif-20-frames-of-1024.gif", [] {
             std::vector<GifRect> rects{{0, 0, 1024, 1024}};
             for (unsigned f = 1; f < 20; ++f) rects.push_back({f * 40, f * 30, 200, 150});
             return gifOfRects(1024, 1024, rects);
         }},
        {"gif-300-frames-of-256.gif", [] {
             std::vector<GifRect> rects{{0, 0, 256, 256}};
             for (unsigned f = 1; f < 300; ++f) rects.push_back({f % 200, (f * 7) % 200, 40, 30});
             return gifOfRects(256, 256, rects);
         }},
        {"gif-deferred-clear.gif", [] { return gifDeferredClear(100, 100); }},

        {"dds-dxt1.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0 OUT", Match::MeanError},
        {"dds-dxt5.dds", "-define dds:compression=dxt5 -define dds:mipmaps=0 OUT", Match::MeanError},
        {"dds-dxt1-mipmaps.dds", "-depth 8 -define dds:compression=dxt1 OUT", Match::MeanError,
         "rgba16-64.png"},
        {"dds-uncompressed.dds", "-define dds:compression=none OUT"},

        {"tiff-raw.tif", "-depth 8 -compress none OUT", Match::Premultiplied},
        {"tiff-lzw.tif", "-depth 8 -compress lzw OUT", Match::Premultiplied},
        {"tiff-deflate.tif", "-depth 8 -compress zip OUT", Match::Premultiplied},
        {"tiff-opaque.tif", "-alpha off -depth 8 -compress lzw OUT"},
        {"tiff-grey.tif", "-alpha off -colorspace gray -depth 8 OUT"},
        {"tiff-palette.tif", "-alpha off -colors 200 -type palette OUT"},
        {"tiff-tiled.tif", "-alpha off -define tiff:tile-geometry=16x16 OUT"},
        {"tiff-16.tif", "-alpha off -depth 16 OUT", Match::Exact, "rgba16-64.png"},
        {"tiff-big-endian.tif", "-alpha off -depth 8 -endian MSB OUT"},
        {"tiff-bigtiff.tif", "-alpha off -depth 8 TIFF64:OUT"},

        {"psd-rgb.psd", "-alpha off -depth 8 OUT"},
        // ImageMagick reads the layer of its own RGBA PSD, not the merged
        // picture that DevIL reads: compared with the source.
        {"psd-rgba.psd", "-depth 8 OUT", Match::Exact, "rgba8.png", "rgba8.png"},
        {"psd-grey.psd", "-alpha off -colorspace gray -depth 8 OUT"},
        {"psd-cmyk.psd", "-alpha off -colorspace cmyk -depth 8 OUT", Match::MeanError},
        {"psd-16.psd", "-alpha off -depth 16 -compress none OUT", Match::Exact, "rgba16-64.png"},

        {"pcx-rgb.pcx", "-alpha off OUT", Match::Exact, "rgba8-even.png"},
        {"pcx-rgba.pcx", "OUT", Match::Exact, "rgba8-even.png"},
        {"pcx-palette.pcx", "-alpha off -colors 200 -type palette OUT", Match::Exact, "rgba8-even.png"},

        {"ppm.ppm", "-alpha off -depth 8 OUT"},
        {"pgm.pgm", "-alpha off -colorspace gray -depth 8 OUT"},
        {"pbm.pbm", "-alpha off -monochrome OUT", Match::InvertedGrey},
    };
    // 16-bit PNGs of each colour type at each size.
    for (int s = 0; s < 3; ++s) {
        rows.push_back({"png16-grey-" + size16[s] + ".png",
                        "-alpha off -colorspace gray -define png:bit-depth=16 -define png:color-type=0 OUT",
                        Match::Exact, png16[s]});
        rows.push_back({"png16-rgb-" + size16[s] + ".png", "-alpha off PNG48:OUT", Match::Exact, png16[s]});
        rows.push_back({"png16-rgba-" + size16[s] + ".png", "PNG64:OUT", Match::Exact, png16[s]});
    }
    return rows;
}

// Each format but PNG (above) at the largest picture the budget allows.
std::vector<ValidImage> imagesAtTheBudget()
{
    std::vector<ValidImage> rows;
    for (const std::pair<const char*, const char*>& big :
         std::vector<std::pair<const char*, const char*>>{
             {"bmp-4096.bmp", "-alpha off -depth 8 BMP3:OUT"},
             {"tga-4096.tga", "-depth 8 -orient TopLeft -compress RLE OUT"},
             {"gif-4096.gif", "-alpha off -colors 200 OUT"},
             {"tiff-tiled-4096.tif", "-alpha off -depth 8 -define tiff:tile-geometry=256x256 OUT"},
             {"psd-4096.psd", "-alpha off -depth 8 OUT"},
             {"pcx-4096.pcx", "-depth 8 OUT"},
             {"ppm-4096.ppm", "-alpha off -depth 8 OUT"}})
        rows.push_back({big.first, big.second, Match::Exact, "rgba16-4096.png"});
    rows.push_back({"jpeg-4096.jpg", "-alpha off -depth 8 -quality 90 OUT", Match::MeanError, "rgba16-4096.png"});
    // With its mipmaps, which DevIL decodes too.
    rows.push_back({"dds-dxt1-mipmaps-4096.dds", "-depth 8 -define dds:compression=dxt1 OUT", Match::MeanError,
                    "rgba16-4096.png"});
    return rows;
}

// How far the loaded pixels (bottom row first) are from the reference decode:
// the largest and the mean difference over the channels.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference compare(const TextureImage& image, const std::vector<std::uint16_t>& reference, Match match)
{
    Difference d;
    double sum = 0;
    const int w = image.width, h = image.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* got = image.pixels + (static_cast<std::size_t>(y) * w + x) * 4;
            const std::uint16_t* ref = reference.data() + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
            int want[4];
            for (int c = 0; c < 4; ++c) want[c] = ref[c] >> 8;
            if (match == Match::Premultiplied)
                for (int c = 0; c < 3; ++c) want[c] = (want[c] * want[3] + 127) / 255;
            if (match == Match::InvertedInks || match == Match::InvertedGrey)
                for (int c = 0; c < (match == Match::InvertedGrey ? 3 : 4); ++c) want[c] = 255 - want[c];
            for (int c = 0; c < 4; ++c) {
                const int diff = std::abs(got[c] - want[c]);
                d.largest = std::max(d.largest, diff);
                sum += diff;
            }
        }
    d.mean = sum / (4.0 * w * h);
    return d;
}

// Writes each row's file, loads it through the game's image loading and
// compares its pixels with ImageMagick's decode.
void expectEachLoadsWithItsPixels(const std::vector<ValidImage>& rows)
{
    ASSERT_TRUE(GlTestContext::ensure());
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
    ilInit();
    const std::string dir = scratchDir();
    ASSERT_TRUE(makeSources(dir));

    int loaded = 0, right = 0;
    for (const ValidImage& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir + "/" + row.name;
        if (row.write) {
            writeFile(path, row.write());
        } else {
            std::string options = row.convert;
            options.replace(options.find("OUT"), 3, path);
            ASSERT_TRUE(run(kConvert + " " + dir + "/" + row.source + " " + options)) << "ImageMagick did not write it";
        }
        int width = 0, height = 0;
        std::vector<std::uint16_t> reference;
        const std::string decoded = row.reference.empty() ? path : dir + "/" + row.reference;
        ASSERT_TRUE(decode(decoded, row.match == Match::InvertedInks ? "cmyk" : "rgba", width, height, reference));

        TextureImage* image;
        std::string printed;
        {
            Console out;
            image = loadImageFile(path, nullptr);
            printed = out.text.str();
        }
        if (!image) {
            ADD_FAILURE() << "not loaded: " << printed;
            continue;
        }
        ++loaded;
        EXPECT_EQ(printed, "");
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        if (image->width == width && image->height == height) {
            const Difference d = compare(*image, reference, row.match);
            bool good = false;
            switch (row.match) {
            case Match::Exact:
            case Match::InvertedGrey: good = d.largest == 0; break;
            case Match::Premultiplied: good = d.largest <= 1; break;
            case Match::MeanError:
            case Match::InvertedInks: good = d.mean <= 4; break;
            }
            EXPECT_TRUE(good) << "largest difference " << d.largest << ", mean " << d.mean;
            right += good;
        }
        delete[] image->pixels;
        delete image;
    }
    std::cout << loaded << " of " << rows.size() << " valid images load, " << right << " with the right pixels"
              << std::endl;
}

} // namespace

TEST(ValidImages, EveryVariantLoadsWithItsPixels) { expectEachLoadsWithItsPixels(validImages()); }

TEST(ValidImages, EachFormatAtThePixelBudgetLoadsWithItsPixels) { expectEachLoadsWithItsPixels(imagesAtTheBudget()); }
