// Texture object benchmark: what the driver holds for one mesh's texture
// object of a given shape, uploaded as the game uploads it (uploadTexture:
// level 0, then GLU's mipmap chain from the same pixels), then drawn once as
// the game's first frame draws it (bilinear, no mipmaps), then once with
// mipmaps (F5). For each shape it makes K objects and reads how much the
// resident size grew, per object, after each step, and the most an upload
// had on top at its peak (GLU's copies, freed before it returns); beside it
// what malloc holds (mallinfo2). "most" is the largest resident figure of an
// object, at its upload's peak or after a frame; "counted" what the texture
// budget counts for the shape; a row where it counts less ends "UNDER" and
// the run fails. What a frame keeps for each texture it draws with stops
// growing past a thousand or so textures in one frame, so K is at most 1000.
// Each shape runs in a process of its own, so one shape's freed memory does
// not hide the next one's.
// Run it under an X server, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./texture_object_bench [W H [K]]
// Without a shape it runs the table of shapes below.
#include "scene/Mesh.h"
#include "scene/TextureMemory.h"
#include "tests/GlTestContext.h"

#include <GL/glew.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Shape {
    int width, height;
};

// The worst shapes for padding (one texel across, one row down), the
// smallest, odd and square ones, the ones GLU scales up, and the largest.
const Shape kShapes[] = {
    {1, 1},      {2, 2},       {3, 3},      {5, 5},       {7, 7},        {16, 16},     {33, 33},
    {64, 64},    {256, 256},   {1, 16},     {16, 1},      {1, 64},       {64, 1},      {1, 4096},
    {4096, 1},   {2, 4096},    {4096, 2},   {3, 4096},    {4096, 3},     {4095, 1},    {1, 4095},
    {5, 4093},   {4093, 5},    {17, 1000},  {1000, 17},   {96, 48},      {640, 480},   {1023, 1023},
    {1024, 1024}, {768, 768},   {3000, 3000}, {3072, 1},    {1, 3072},     {3072, 3072}, {4096, 4096},
};

long pageBytes()
{
    return sysconf(_SC_PAGESIZE);
}

// Resident bytes now.
long resident()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, pages = 0;
    statm >> size >> pages;
    return pages * pageBytes();
}

// The peak resident bytes since the last resetPeak().
long peak()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What malloc has handed out and not had back, arena and mmapped chunks.
long allocated()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

struct Sample {
    long resident, allocated;
};

Sample sample()
{
    glFinish();
    return {resident(), allocated()};
}

GLuint compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) std::fprintf(stderr, "shader does not compile\n");
    return shader;
}

// A program that samples its texture over a few pixels of a small viewport.
GLuint samplingProgram()
{
    const char* vertex =
        "#version 330 core\n"
        "layout(location = 0) in vec2 corner;\n"
        "out vec2 uv;\n"
        "void main() { uv = corner * 0.5 + 0.5; gl_Position = vec4(corner, 0.0, 1.0); }\n";
    const char* fragment =
        "#version 330 core\n"
        "in vec2 uv;\n"
        "uniform sampler2D picture;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(picture, uv); }\n";
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragment));
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 1);

    const float corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, 8, 8);
    return program;
}

// Draws with each texture once, on unit 1 as the game does.
void drawEach(const std::vector<GLuint>& textures, GLenum minFilter)
{
    glActiveTexture(GL_TEXTURE1);
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glFinish();
}

GLuint upload(const Shape& shape, std::vector<unsigned char>& pixels)
{
    TextureImage image;
    image.width = shape.width;
    image.height = shape.height;
    image.pixels = pixels.data();
    glActiveTexture(GL_TEXTURE1);
    return uploadTexture(image, true);
}

// Objects of a shape to make: enough that the per-object figure is steady,
// few enough that the run stays near 300 MB, from what the first one kept.
int objectCount(long firstBytes)
{
    const double bytes = std::max(firstBytes, 4096L);
    return static_cast<int>(std::clamp(300.0 * (1 << 20) / bytes, 2.0, 1000.0));
}

double perObject(long after, long before, int count)
{
    return static_cast<double>(after - before) / count / 1024.0;
}

// One shape, in this process: prints a row of the table. K objects, or as
// many as objectCount gives when count is 0.
int measure(const Shape& shape, int count, bool sayDriver)
{
    if (!GlTestContext::ensure(64, 64)) return 1;
    if (sayDriver) {
        std::printf("driver: %s, %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
        std::fflush(stdout);
    }
    samplingProgram();
    std::vector<unsigned char> pixels(TextureMemory::imageBytes(shape.width, shape.height));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + 1);

    // One object first, drawn both ways: the context's first allocations and
    // the driver's shaders for sampling this shape are made before anything
    // is measured, and it tells how many objects the run can take.
    const long before = sample().resident;
    std::vector<GLuint> first{upload(shape, pixels)};
    const long firstBytes = sample().resident - before;
    drawEach(first, GL_LINEAR);
    drawEach(first, GL_LINEAR_MIPMAP_LINEAR);
    if (count <= 0) count = objectCount(firstBytes);

    // A second object alone: the peak of its upload over what was resident
    // before, where the heap has not yet settled to the shape (the first
    // object's freed blocks seldom fit the next one's).
    resetPeak();
    const long beforeSecond = sample().resident;
    first.push_back(upload(shape, pixels));
    const long alone = peak() - beforeSecond;
    drawEach(first, GL_LINEAR);
    drawEach(first, GL_LINEAR_MIPMAP_LINEAR);

    // K objects uploaded; the peak over the uploads against what they hold
    // at the end is the most one upload had on top (GLU's copies).
    resetPeak();
    const Sample base = sample();
    std::vector<GLuint> textures;
    for (int i = 0; i < count; ++i) textures.push_back(upload(shape, pixels));
    const Sample uploaded = sample();
    const long uploadPeak = peak();
    // A frame that draws each once as the game's first frame does, then one
    // with mipmaps.
    resetPeak();
    drawEach(textures, GL_LINEAR);
    const Sample drawn = sample();
    drawEach(textures, GL_LINEAR_MIPMAP_LINEAR);
    const Sample mipmapped = sample();
    const long drawPeak = peak();
    glDeleteTextures(count, textures.data());
    if (glGetError() != GL_NO_ERROR) std::fprintf(stderr, "GL error\n");

    const double up = perObject(uploaded.resident, base.resident, count);
    const double glu = (uploadPeak - uploaded.resident) / 1024.0;
    const double held[] = {up, perObject(drawn.resident, base.resident, count),
                           perObject(mipmapped.resident, base.resident, count),
                           perObject(drawPeak, base.resident, count)};
    const double most =
        std::max({up + glu, *std::max_element(std::begin(held), std::end(held)), alone / 1024.0});
    const double counted = TextureMemory::textureObjectBytes(shape.width, shape.height) / 1024.0;
    char name[32];
    std::snprintf(name, sizeof name, "%d x %d", shape.width, shape.height);
    std::printf("%-12s %5d | %9.1f %9.1f | %9.1f %9.1f %9.1f | %9.1f | %9.1f %9.1f | %9.1f %9.1f %6.2f%s\n", name,
                count, up, glu, held[1], held[2], held[3], alone / 1024.0,
                perObject(uploaded.allocated, base.allocated, count),
                perObject(drawn.allocated, base.allocated, count), most, counted, counted / most,
                counted < most ? " UNDER" : "");
    std::fflush(stdout);
    return counted < most ? 3 : 0;
}

void header()
{
    std::printf("KB per object: resident growth (statm) over K objects; \"GLU\" is the most one upload\n"
                "had on top of what stays (its copies, freed); \"alone\" one object's upload peak;\n"
                "\"malloc\" what malloc holds (mallinfo2)\n");
    std::printf("%-12s %5s | %9s %9s | %9s %9s %9s | %9s | %9s %9s | %9s %9s %6s\n", "shape", "K", "uploaded",
                "GLU", "drawn", "mipmapped", "draw peak", "alone", "malloc up", "drawn", "most", "counted",
                "ratio");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3) {
        const Shape shape{std::atoi(argv[1]), std::atoi(argv[2])};
        if (shape.width < 1 || shape.height < 1 || shape.width > 4096 || shape.height > 4096) {
            std::fprintf(stderr, "usage: texture_object_bench [width height [objects]]\n");
            return 2;
        }
        header();
        return measure(shape, argc > 3 ? std::max(1, std::atoi(argv[3])) : 0, true);
    }
    header();
    int failed = 0;
    for (const Shape& shape : kShapes) {
        // A process of its own for each shape: its own context, a fresh heap.
        const pid_t child = fork();
        if (child == 0) _exit(measure(shape, 0, &shape == kShapes));
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    return failed ? 1 : 0;
}
