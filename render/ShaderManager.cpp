/*
 * Builds one GL program for each shader kind at start from the sources named in kProgramFiles, and
 * records where each program's uniforms and attributes lie. The constructor walks that table once.
 * createProgram creates the shader objects, reads each source (a file that cannot be read ends the
 * process), compiles and links, and prints GL's log on failure without stopping. It then queries
 * the locations the kind uses. Records are stored by kind in programs and handed out as copies by
 * getProgram, each copy naming the same GL objects.
 */
#include "render/ShaderManager.h"

#include "platform/FileRead.h"

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

// One row of the build table: a kind and the relative paths of its two source files.
struct ProgramFiles {
    ShaderKind kind;
    const char* vertexFile;
    const char* fragmentFile;
};

// Build order; the three lit kinds each compile their own copy of the shared vertex stage.
const ProgramFiles kProgramFiles[] = {
    {ShaderKind::Default, "Shader/vertexShader.vert", "Shader/fragmentShader.frag"},
    {ShaderKind::Phong, "Shader/vertexShader.vert", "Shader/phongShader.frag"},
    {ShaderKind::Lambert, "Shader/vertexShader.vert", "Shader/lambertShader.frag"},
    {ShaderKind::PickColor, "Shader/vertexPik.vert", "Shader/pickColor.frag"},
    {ShaderKind::ShadowMapped, "Shader/vertexShadowMap.vert", "Shader/fragShadowMap.frag"},
    {ShaderKind::ShadowDepth, "Shader/simpleShaderMap.vert", "Shader/simpleShaderMapFrag.frag"},
    {ShaderKind::LensFlare, "Shader/LensFlare.vert", "Shader/LensFlare.frag"},
    {ShaderKind::Text, "Shader/text.vert", "Shader/text.frag"},
};

bool stageNamed(const std::string& file)
{
    // A stage is absent only when its file is exactly "NONE"; an empty name counts as present and
    // is read like any other.
    return file != "NONE";
}

// The info log of a shader or a program, through the matching pair of GL queries.
std::string infoLog(GLuint object, PFNGLGETSHADERIVPROC getIv, PFNGLGETSHADERINFOLOGPROC getLog)
{
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating null; the buffer keeps at least one byte so data() is
    // valid, and a length of 0 gives an empty string.
    std::vector<char> log(length > 0 ? length : 1, '\0');
    getLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
    // The string stops at the first null, so nothing past GL's terminator is kept.
    return std::string(log.data());
}

std::string shaderLog(GLuint shader)
{
    return infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
}

std::string programLog(GLuint program)
{
    return infoLog(program, glGetProgramiv, glGetProgramInfoLog);
}

void setSource(GLuint shader, const std::string& source)
{
    const char* text = source.c_str();
    // One string with null lengths: GL reads the source up to its terminating null.
    glShaderSource(shader, 1, &text, nullptr);
}

// A failed compile is reported and the build goes on; the link then tells the rest.
void compileStage(GLuint shader, const std::string& file, const char* failureText)
{
    glCompileShader(shader);
    GLint status = GL_FALSE;
    // Status is read back right after compiling; a zero status prints GL's log after the given
    // prefix.
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status)
        std::cout << "Loaded: " << file << std::endl;
    else
        std::cout << failureText << shaderLog(shader) << std::endl;
}

} // namespace

std::string readShaderFile(const std::string& path)
{
    // Only a regular file of at most kShaderSourceLimit bytes is a source: a
    // folder, a pipe or a link to an endless device is one that cannot be read.
    std::string source;
    // Any result other than Ok prints one message and exits with code 1, so the rest of start-up
    // never runs.
    if (readRegularFile(path, kShaderSourceLimit, source) != FileRead::Ok) {
        std::cout << "Can not find shaderfile ! " << std::flush;
        std::exit(1);
    }
    return source;
}

ShaderManager::ShaderManager()
{
    // Table order is build order, and each record is stored under its kind; the table names each
    // of the eight kinds once, so none is overwritten.
    for (const auto& row : kProgramFiles) {
        // The geometry stage is always passed as "NONE", so no program built here has one.
        ShaderProgram built = createProgram(row.vertexFile, row.fragmentFile, "NONE", row.kind);
        programs[row.kind] = built;
    }
    // Printed after the loop whatever the compile and link results were.
    std::cout << "Loaded all shaders" << std::endl;
}

ShaderProgram ShaderManager::createProgram(const std::string& vertexFile,
                                           const std::string& fragmentFile,
                                           const std::string& geometryFile, ShaderKind kind)
{
    ShaderProgram p;
    p.vertexFile = vertexFile;
    p.fragmentFile = fragmentFile;
    p.geometryFile = geometryFile;
    const bool hasFragment = stageNamed(fragmentFile);
    const bool hasGeometry = stageNamed(geometryFile);

    // Shader objects are created before any source is read, so the record holds their names even
    // when the build stops early below.
    p.vertexShader = glCreateShader(GL_VERTEX_SHADER);
    if (hasFragment) p.fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    if (hasGeometry) p.geometryShader = glCreateShader(GL_GEOMETRY_SHADER);

    p.vertexSource = readShaderFile(vertexFile);
    if (hasFragment) p.fragmentSource = readShaderFile(fragmentFile);
    if (hasGeometry) p.geometrySource = readShaderFile(geometryFile);

    // An empty stage leaves the kind unbuilt, quietly.
    if (p.vertexSource.empty() || (hasFragment && p.fragmentSource.empty()) ||
        (hasGeometry && p.geometrySource.empty()))
        return p;

    setSource(p.vertexShader, p.vertexSource);
    if (hasFragment) setSource(p.fragmentShader, p.fragmentSource);
    if (hasGeometry) setSource(p.geometryShader, p.geometrySource);

    // Each stage is compiled even after one fails; the link status below is the only check on the
    // whole program.
    compileStage(p.vertexShader, vertexFile, "Was not able to compile vertexshader: ");
    if (hasFragment)
        compileStage(p.fragmentShader, fragmentFile, "Was not able to compile fragshader: ");
    if (hasGeometry)
        compileStage(p.geometryShader, geometryFile, "Was not able to compile geoshader: ");

    // lastProgram follows each call, so after the constructor it names the Text program, the
    // table's last row.
    lastProgram = glCreateProgram();
    glAttachShader(lastProgram, p.vertexShader);
    if (hasFragment) glAttachShader(lastProgram, p.fragmentShader);
    if (hasGeometry) glAttachShader(lastProgram, p.geometryShader);
    glLinkProgram(lastProgram);
    GLint linked = GL_FALSE;
    glGetProgramiv(lastProgram, GL_LINK_STATUS, &linked);
    // A failed link prints the program log, but the program's name is still stored in the record.
    if (linked == 0) std::cout << "Linker failure: " << programLog(lastProgram) << std::endl;

    p.program = lastProgram;
    const GLuint prog = p.program;
    // The lambdas capture the program name by value; GL returns -1 for a name the linked program
    // does not use.
    auto uniform = [prog](const char* name) { return glGetUniformLocation(prog, name); };
    auto attribute = [prog](const char* name) { return glGetAttribLocation(prog, name); };

    // These five are asked of every kind, so a kind whose shaders lack one gets -1 there.
    p.normalMatrixLoc = uniform("normalMatrix");
    p.mvMatrixLoc = uniform("mvMatrix");
    p.projectionMatrixLoc = uniform("projectionMatrix");
    p.modelMatrixLoc = uniform("modelMatrix");
    p.vertexPositionLoc = attribute("vertexPosition");

    // Each kind then fetches only its own names; ShadowDepth fetches nothing more.
    switch (kind) {
    case ShaderKind::Default:
    // Default and ShadowMapped share one list, including the shadow-map sampler and the texture
    // matrix.
    case ShaderKind::ShadowMapped:
        p.ambientColorLoc = uniform("ambientColor");
        p.diffuseColorLoc = uniform("diffuseColor");
        p.specColorLoc = uniform("specColor");
        p.lightPositionLoc = uniform("lightPosition");
        p.vertexTexCoordLoc = attribute("vertexTexCoord");
        p.shadow_mapLoc = uniform("shadow_map");
        p.vertexNormalLoc = attribute("vertexNormal");
        p.texSampler2DLoc = uniform("texSampler2D");
        p.tex_matLoc = uniform("tex_mat");
        break;
    case ShaderKind::Phong:
        p.ambientColorLoc = uniform("ambientColor");
        p.diffuseColorLoc = uniform("diffuseColor");
        p.specColorLoc = uniform("specularColor");
        p.lightPositionLoc = uniform("lightPosition");
        p.vertexNormalLoc = attribute("vertexNormal");
        break;
    case ShaderKind::Lambert:
        p.ambientColorLoc = uniform("ambientColor");
        p.diffuseColorLoc = uniform("diffuseColor");
        p.lightPositionLoc = uniform("lightPosition");
        p.vertexNormalLoc = attribute("vertexNormal");
        break;
    case ShaderKind::PickColor:
        p.incolorLoc = uniform("incolor");
        break;
    case ShaderKind::LensFlare:
        p.vertexTexCoordLoc = attribute("vertexTexCoord");
        p.mvpMatrixLoc = uniform("mvpMatrix");
        p.LensFlareTextureLoc = uniform("LensFlareTexture");
        p.BrightnessLoc = uniform("Brightness");
        break;
    case ShaderKind::ShadowDepth:
        break;
    case ShaderKind::Text:
        p.vertexTexCoordLoc = attribute("vertexTexCoord");
        p.mvpMatrixLoc = uniform("mvpMatrix");
        p.texSampler2DLoc = uniform("text");
        break;
    }
    return p;
}

ShaderProgram ShaderManager::getProgram(ShaderKind kind)
{
    // operator[] inserts a default record (program 0, locations -1) for a kind not yet built; the
    // return is a copy, so changing it leaves the stored record as it was.
    return programs[kind];
}
