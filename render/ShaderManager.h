// GLSL programs read from Shader/ at start, one per kind, kept for the whole run.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <map>
#include <string>

enum class ShaderKind : int {
    Default = 0,
    Phong = 1,
    Lambert = 2,
    PickColor = 3,
    LensFlare = 4,
    ShadowMapped = 5,
    ShadowDepth = 6,
    Text = 7,
};

// One built program. Copies share the GL objects; nothing here ever deletes one.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram& other) = default;
    ShaderProgram& operator=(const ShaderProgram& other) = default;
    ~ShaderProgram() = default;

    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;  // 0 when the fragment stage is absent
    GLuint geometryShader = 0;  // 0 when the geometry stage is absent
    std::string vertexFile, fragmentFile, geometryFile;
    std::string vertexSource, fragmentSource, geometrySource;
    GLuint program = 0;  // 0 when the program was not built

    // Locations as GL returned them; -1 for a name the kind does not fetch.
    GLint normalMatrixLoc = -1;
    GLint modelMatrixLoc = -1;
    GLint mvMatrixLoc = -1;
    GLint projectionMatrixLoc = -1;
    GLint mvpMatrixLoc = -1;
    GLint ambientColorLoc = -1;
    GLint diffuseColorLoc = -1;
    GLint specColorLoc = -1;  // specularColor in the Phong program
    GLint lightPositionLoc = -1;
    GLint BrightnessLoc = -1;
    GLint vertexTexCoordLoc = -1;
    GLint vertexPositionLoc = -1;
    GLint vertexNormalLoc = -1;
    GLint texSampler2DLoc = -1;  // text in the Text program
    GLint shadow_mapLoc = -1;
    GLint LensFlareTextureLoc = -1;
    GLint incolorLoc = -1;
    GLint tex_matLoc = -1;
};

// Largest shader source read, in bytes: the game's own are a few kilobytes.
constexpr std::size_t kShaderSourceLimit = 1024 * 1024;

// The whole content of a shader source. Ends the process with exit code 1 when
// the file cannot be opened, is no regular file, or is larger than
// kShaderSourceLimit.
std::string readShaderFile(const std::string& path);

class ShaderManager {
public:
    // Builds every program; needs the GL context current.
    ShaderManager();

    // A stage whose file is "NONE" is absent; the vertex stage is always there.
    ShaderProgram createProgram(const std::string& vertexFile, const std::string& fragmentFile,
                                const std::string& geometryFile, ShaderKind kind);
    // A copy of the record of a kind; an unknown kind gets an empty record first.
    ShaderProgram getProgram(ShaderKind kind);

    std::map<ShaderKind, ShaderProgram> programs;
    GLuint lastProgram = 0;
};
