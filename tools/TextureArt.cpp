/*
 * Procedurally paints tileable surface textures and lens-flare sprites as 8-bit RGB images, and
 * writes them to disk through DevIL. Each generator hands `paint` a colour function of the
 * pixel-centre coordinates (u, v), and `paint` stores every result with `Image::set`, which clamps
 * and quantizes it. The noise is built in layers: `hash` feeds `valueNoise`, which feeds `fbm`,
 * and the lattice wraps so that opposite texture edges match. `sceneTextures` and `flareBitmaps`
 * gather the named images, and `saveImage` picks the file format from the path's extension.
 */
#include "tools/TextureArt.h"

#include <IL/il.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace art {

namespace {

constexpr float kPi = 3.14159265358979f;

// Unclamped float colour: channels may go above 1 (a lit bevel gives 1.35×) and are clamped only
// when `Image::set` quantizes them.
struct Rgb {
    float r, g, b;
};
Rgb operator*(Rgb c, float s) { return {c.r * s, c.g * s, c.b * s}; }
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// Linear blend with t left unclamped: t=0 gives a, t=1 gives b, t=0.3 gives 70% a plus 30% b.
Rgb mix(Rgb a, Rgb b, float t) { return a * (1.0f - t) + b * t; }

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
float smoothstep(float e0, float e1, float x)
{
    // The caller must pass e0 ≠ e1; for e0=0.012, e1=0.022, x=0.017 this gives t=0.5 and the
    // result 0.5.
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Lattice hash in [0, 1).
float hash(int x, int y, int seed)
{
    // Unsigned arithmetic wraps modulo 2^32, so negative coordinates and overflowing products stay
    // well defined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits fit a float mantissa exactly; dividing by 2^24 keeps the result strictly
    // below 1.
    return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

// Value noise with period p lattice cells, so a texture made of it tiles.
float valueNoise(float x, float y, int p, int seed)
{
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    // Wraps any integer into [0, p), negatives included: v=-1, p=4 gives (-1+4)%4 = 3, so the
    // lattice repeats every p cells; p must be positive.
    auto w = [p](int v) { return ((v % p) + p) % p; };
    float a = hash(w(xi), w(yi), seed), b = hash(w(xi + 1), w(yi), seed);
    float c = hash(w(xi), w(yi + 1), seed), d = hash(w(xi + 1), w(yi + 1), seed);
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // Bilinear blend of the four corner hashes, using Hermite-faded weights so the gradient is
    // continuous across cell borders.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Tileable fractal noise over the unit square (u, v in [0, 1)), about 0..1.
float fbm(float u, float v, int baseCells, int octaves, int seed)
{
    // Each octave halves its weight and doubles its cell count, and the sum is divided by the
    // total weight. For example, 4 base cells over 5 octaves uses 4, 8, 16, 32 and 64 cells with
    // norm 0.96875. Because u·cells spans exactly `cells` periods, u=0 and u=1 meet.
    float sum = 0, amp = 0.5f, norm = 0;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        // The seed is offset by 31 per octave so that the octaves do not repeat the same pattern.
        sum += amp * valueNoise(u * cells, v * cells, cells, seed + o * 31);
        norm += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    return sum / norm;
}

template <class F>
Image paint(int w, int h, F f)
{
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Samples pixel centres, so with w=256, u runs from about 0.00195 to 0.99805 and never
            // reaches 0 or 1.
            Rgb c = f((x + 0.5f) / w, (y + 0.5f) / h);
            img.set(x, y, c.r, c.g, c.b);
        }
    return img;
}

// Distance to the nearest edge of the unit square.
float edgeDistance(float u, float v) { return std::min(std::min(u, 1 - u), std::min(v, 1 - v)); }

// Light from the top left: raised rim lit on its upper and left sides.
float bevelShade(float u, float v, float width)
{
    const float left = u, right = 1 - u, bottom = v, top = 1 - v;
    const float d = std::min(std::min(left, right), std::min(bottom, top));
    if (d >= width) return 1.0f;
    // `top` is 1−v, so high v counts as the top. Ties at a corner favour the lit side because
    // `left` and `top` are tested by equality.
    const bool lit = d == left || d == top;
    // k falls from 1 at the edge to 0 at `width`: with width 0.06 and d=0.03, lit sides get 1.175
    // and the others 0.825.
    const float k = 1 - d / width;
    return lit ? 1.0f + 0.35f * k : 1.0f - 0.35f * k;
}

Image floorTiles()
{
    const Rgb stone{0.46f, 0.48f, 0.52f}, grout{0.12f, 0.12f, 0.13f};
    return paint(256, 256, [&](float u, float v) {
        float n = fbm(u, v, 4, 5, 11);
        float speck = fbm(u, v, 32, 2, 12);
        Rgb c = stone * (0.75f + 0.45f * n + 0.15f * (speck - 0.5f));
        c = c * bevelShade(u, v, 0.06f);
        float d = edgeDistance(u, v);
        // Pure grout within 0.012 of an edge, pure stone beyond 0.022.
        return mix(grout, c, smoothstep(0.012f, 0.022f, d));
    });
}

Image wallBricks()
{
    const Rgb brick{0.70f, 0.50f, 0.34f}, mortar{0.30f, 0.28f, 0.25f};
    return paint(256, 256, [&](float u, float v) {
        const int rows = 4;
        int row = static_cast<int>(v * rows);
        float bv = v * rows - row;
        // Four rows of two bricks each; odd rows shift by half a brick, so bu spans 0.5..2.5 and
        // col can reach 2.
        float bu = u * 2 + (row % 2 ? 0.5f : 0.0f);
        int col = static_cast<int>(std::floor(bu));
        bu -= col;
        // Tone is keyed on col parity, so col 2 matches col 0. The brick cut by the u seam (col 2
        // at the right, col 0 at the left) therefore keeps one tone.
        float tone = 0.8f + 0.35f * hash(((col % 2) + 2) % 2, row, 5);
        float n = fbm(u, v, 8, 4, 21);
        Rgb c = brick * (tone * (0.8f + 0.4f * n));
        // Converts brick-local distances to texture units (a brick is 0.5 wide and 0.25 tall) so
        // the mortar lines have an even width.
        float du = std::min(bu, 1 - bu) * 0.5f, dv = std::min(bv, 1 - bv) / rows;
        float d = std::min(du, dv);
        float shade = 1.0f + (bv > 0.8f ? 0.12f : 0.0f) - (bv < 0.15f ? 0.15f : 0.0f);
        return mix(mortar * (0.8f + 0.4f * n), c * shade, smoothstep(0.006f, 0.012f, d));
    });
}

Image ledgeStone()
{
    const Rgb slate{0.30f, 0.34f, 0.40f};
    return paint(256, 256, [&](float u, float v) {
        float n = fbm(u, v, 6, 5, 31);
        Rgb c = slate * (0.7f + 0.6f * n);
        c = c * bevelShade(u, v, 0.08f);
        // Carved groove inside the rim.
        float d = edgeDistance(u, v);
        // Gaussian groove peaking at d=0.16: at d=0.172 the factor is e^-1 ≈ 0.37.
        float groove = std::exp(-std::pow((d - 0.16f) / 0.012f, 2.0f));
        return c * (1.0f - 0.5f * groove) + Rgb{0.55f, 0.48f, 0.30f} * (0.25f * groove);
    });
}

Image marble()
{
    const Rgb white{0.88f, 0.86f, 0.82f}, vein{0.45f, 0.42f, 0.40f};
    return paint(256, 256, [&](float u, float v) {
        float t = fbm(u, v, 4, 5, 41);
        // Two full periods along u+v make the stripes wrap at u=1 and v=1; the noise bends them.
        float s = std::sin((u + v) * 2 * kPi * 2 + t * 9.0f);
        // Raising to the 8th power keeps only the narrow band where the sine crosses zero.
        float veins = std::pow(1 - std::fabs(s), 8.0f);
        Rgb c = white * (0.9f + 0.15f * fbm(u, v, 16, 3, 42));
        return mix(c, vein, 0.6f * veins);
    });
}

Image blockCrate(Rgb tint, int seed)
{
    return paint(128, 128, [&](float u, float v) {
        float n = fbm(u, v, 4, 4, seed);
        Rgb base = tint * (0.8f + 0.35f * n);
        float d = edgeDistance(u, v);
        const float rim = 0.14f;
        // Inside the 0.14 rim the frame is drawn lightened toward white and bevelled over the full
        // rim width.
        if (d < rim) {
            Rgb frame = mix(tint, Rgb{1, 1, 1}, 0.35f) * (0.85f + 0.25f * n);
            return frame * bevelShade(u, v, rim);
        }
        // Inner panel with a diagonal cross brace.
        float cu = u - 0.5f, cv = v - 0.5f;
        // Perpendicular distance to the nearer of the two diagonals: |cu∓cv| divided by √2.
        float diag = std::min(std::fabs(cu - cv), std::fabs(cu + cv)) / std::sqrt(2.0f);
        float brace = 1 - smoothstep(0.045f, 0.06f, diag);
        float inner = smoothstep(rim, rim + 0.03f, d);  // shadow under the rim
        Rgb panel = base * (0.65f + 0.35f * inner);
        return mix(panel, mix(tint, Rgb{1, 1, 1}, 0.2f) * (0.9f + 0.2f * n), brace * 0.85f);
    });
}

Image exitPortal()
{
    return paint(256, 256, [&](float u, float v) {
        float x = u - 0.5f, y = v - 0.5f;
        // r reaches √2 in the corners.
        float r = std::sqrt(x * x + y * y) * 2;  // 0 centre, 1 at edge midpoints
        float a = std::atan2(y, x);
        float swirl = 0.5f + 0.5f * std::sin(5 * a + 9 * r + 4 * fbm(u, v, 4, 3, 51));
        Rgb deep{0.02f, 0.18f, 0.22f}, glow{0.35f, 1.0f, 0.75f}, core{0.9f, 1.0f, 0.95f};
        Rgb c = mix(deep, glow, 0.35f + 0.5f * swirl * smoothstep(0.0f, 0.9f, r));
        c = mix(c, core, std::exp(-r * r * 6.0f) * 0.8f);
        // Bright rim and an upward chevron pointing the way out.
        float d = edgeDistance(u, v);
        c = mix(c, core, 1 - smoothstep(0.02f, 0.06f, d));
        float chev = std::fabs(std::fabs(x) * 1.2f + (y - 0.15f)) ;
        c = mix(c, core, 0.7f * (1 - smoothstep(0.02f, 0.035f, chev)) * (std::fabs(x) < 0.22f ? 1.0f : 0.0f));
        return c;
    });
}

Image endCube()
{
    const Rgb gold{0.95f, 0.72f, 0.25f}, dark{0.45f, 0.28f, 0.06f};
    return paint(256, 256, [&](float u, float v) {
        float n = fbm(u, v, 8, 4, 61);
        Rgb c = mix(dark, gold, 0.55f + 0.45f * n) * bevelShade(u, v, 0.08f);
        // Five-pointed star in the middle, point up.
        float px[10], py[10];
        for (int i = 0; i < 10; ++i) {
            // Ten vertices 36° apart, starting straight up, alternating between outer radius 0.34
            // and inner radius 0.14.
            float a = kPi / 2 + i * kPi / 5, rad = i % 2 ? 0.14f : 0.34f;
            px[i] = 0.5f + rad * std::cos(a);
            py[i] = 0.5f + rad * std::sin(a);
        }
        bool in = false;
        for (int i = 0, j = 9; i < 10; j = i++)
            if ((py[i] > v) != (py[j] > v) && u < (px[j] - px[i]) * (v - py[i]) / (py[j] - py[i]) + px[i]) in = !in;
        float inside = in ? 1.0f : 0.0f;
        Rgb star = Rgb{1.0f, 0.95f, 0.7f} * (0.9f + 0.1f * n);
        return mix(c, star, inside);
    });
}

// Lens-flare sprites on black: additive blending shows only the light.
Image sprite(int size, Rgb (*f)(float r, float a))
{
    // Only lambdas without captures convert to the function pointer `f`, as every caller here
    // passes.
    return paint(size, size, [&](float u, float v) {
        float x = (u - 0.5f) * 2, y = (v - 0.5f) * 2;
        float r = std::sqrt(x * x + y * y);
        Rgb c = f(r, std::atan2(y, x));
        // Corners, where r > 1, come out fully black.
        float fade = 1 - smoothstep(0.85f, 1.0f, r);  // black at the square's edge
        return c * fade;
    });
}

}  // namespace

void Image::set(int x, int y, float r, float g, float b)
{
    // Example: 1.35 clamps to 1 and becomes 255; 0.5 becomes lround(127.5) = 128.
    auto q = [](float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); };
    // Row-major order with 3 bytes per pixel; x and y are not range-checked, so they must lie
    // inside the image.
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    rgb[i] = q(r);
    rgb[i + 1] = q(g);
    rgb[i + 2] = q(b);
}

std::vector<NamedImage> sceneTextures()
{
    std::vector<NamedImage> out;
    out.push_back({tex::floorTiles, floorTiles()});
    out.push_back({tex::wallBricks, wallBricks()});
    out.push_back({tex::ledgeStone, ledgeStone()});
    out.push_back({tex::marble, marble()});
    // Each crate variant uses its own tint and seed, so their grain differs.
    out.push_back({tex::blockAmber, blockCrate({0.90f, 0.58f, 0.15f}, 71)});
    out.push_back({tex::blockTeal, blockCrate({0.15f, 0.62f, 0.62f}, 72)});
    out.push_back({tex::blockCrimson, blockCrate({0.78f, 0.18f, 0.20f}, 73)});
    out.push_back({tex::blockViolet, blockCrate({0.52f, 0.30f, 0.80f}, 74)});
    out.push_back({tex::exitPortal, exitPortal()});
    out.push_back({tex::endCube, endCube()});
    return out;
}

std::vector<NamedImage> flareBitmaps()
{
    std::vector<NamedImage> out;
    // Soft warm halo.
    out.push_back({"Textures/Flare1.bmp", sprite(128, [](float r, float) {
                       float g = std::exp(-r * r / 0.18f);
                       return Rgb{1.0f, 0.85f, 0.6f} * g;
                   })});
    // Thin blue ring.
    out.push_back({"Textures/Flare2.bmp", sprite(128, [](float r, float) {
                       float g = std::exp(-std::pow((r - 0.7f) / 0.07f, 2.0f));
                       return Rgb{0.55f, 0.75f, 1.0f} * g;
                   })});
    // Faint hexagon with a brighter edge.
    out.push_back({"Textures/Flare3.bmp", sprite(128, [](float r, float a) {
                       // Folds the angle into a 60° sector centred on zero. Adding 2π first keeps
                       // the argument of fmod non-negative, since atan2 returns values in [−π, π].
                       float seg = std::fmod(a + 2 * kPi, kPi / 3) - kPi / 6;
                       // Dividing the apothem 0.7·cos30° ≈ 0.606 by cos(seg) traces a hexagon
                       // whose corners sit at radius 0.7.
                       float hexR = 0.7f * std::cos(kPi / 6) / std::cos(seg);
                       float inside = 1 - smoothstep(hexR - 0.03f, hexR, r);
                       float edge = std::exp(-std::pow((r - hexR + 0.04f) / 0.04f, 2.0f));
                       return Rgb{0.7f, 1.0f, 0.75f} * (0.3f * inside + 0.5f * edge * inside);
                   })});
    // Wide rainbow ring: red outside, blue inside.
    out.push_back({"Textures/Flare4.bmp", sprite(128, [](float r, float) {
                       float band = std::exp(-std::pow((r - 0.68f) / 0.14f, 2.0f));
                       // t runs from 0 at r=0.5 to 1 at r≈0.86, so the colour goes from blue
                       // through green to red outward.
                       float t = clamp01((r - 0.5f) / 0.36f);
                       Rgb c = t < 0.5f ? mix(Rgb{0.3f, 0.4f, 1.0f}, Rgb{0.3f, 1.0f, 0.4f}, t * 2)
                                        : mix(Rgb{0.3f, 1.0f, 0.4f}, Rgb{1.0f, 0.35f, 0.25f}, t * 2 - 1);
                       return c * (0.8f * band);
                   })});
    // The sun: hot core, wide glow and faint rays.
    out.push_back({"Textures/SunLight.bmp", sprite(256, [](float r, float a) {
                       float core = std::exp(-r * r / 0.02f);
                       float glow = 0.55f * std::exp(-r * r / 0.15f);
                       // |cos 6a| peaks twelve times per turn, giving twelve rays that fade with
                       // distance.
                       float rays = 0.18f * std::pow(std::fabs(std::cos(6 * a)), 12.0f) * std::exp(-r * 2.5f);
                       float i = core + glow + rays;
                       return Rgb{1.0f, 0.95f, 0.82f} * i + Rgb{0, 0, 0.05f} * glow;
                   })});
    return out;
}

bool saveImage(const Image& image, const std::string& path, std::string* error)
{
    // DevIL is set up only on the first call; every later save reuses the lower-left origin and
    // the overwrite setting.
    static bool ready = false;
    if (!ready) {
        ilInit();
        ilEnable(IL_FILE_OVERWRITE);
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ready = true;
    }
    ILenum type = IL_TYPE_UNKNOWN;
    // Exact, case-sensitive match on the last four characters, so ".PNG" is rejected.
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    if (ext == ".png") type = IL_PNG;
    if (ext == ".bmp") type = IL_BMP;
    if (type == IL_TYPE_UNKNOWN) {
        if (error) *error = "unknown image type: " + path;
        return false;
    }
    ILuint name = 0;
    ilGenImages(1, &name);
    ilBindImage(name);
    bool ok = ilTexImage(image.width, image.height, 1, 3, IL_RGB, IL_UNSIGNED_BYTE,
                         const_cast<std::uint8_t*>(image.rgb.data())) == IL_TRUE;
    ok = ok && ilSave(type, path.c_str()) == IL_TRUE;
    // The error is read before the image is deleted, so the code reports the failed texImage or
    // save step; the image is freed on both success and failure.
    const ILenum code = ilGetError();
    ilDeleteImages(1, &name);
    if (!ok && error) *error = "cannot write " + path + " (DevIL error " + std::to_string(code) + ")";
    return ok;
}

}  // namespace art
