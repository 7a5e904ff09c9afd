#version 330 core
// Sun and flare squares, already placed and facing the camera. The brightness
// is the same over a square, so its share of each draw is worked out here,
// once a corner, rather than for every pixel of the large sun square.

uniform mat4 mvpMatrix;
uniform vec4 Brightness;

in vec3 vertexPosition;
in vec2 vertexTexCoord;

out vec2 texCoord;
flat out vec3 stepsPerDraw;  // 8-bit steps this draw adds for a full-colour texel

// Brightness peaks at 0.08192 looking straight at the sun and falls with the
// twelfth power of the cosine away from it; its square root over the peak
// keeps the sun in sight further off that line.
const float peakBrightness = 0.08192;

// The squares are drawn once for every mesh of the level, 31 to 47 times a
// frame, and the blending (ONE, ONE_MINUS_SRC_COLOR) compounds n draws of c
// into 1 - (1 - c)^n, close to 1 - exp(-n c). So each draw adds 3/40 of x, the
// bitmap scaled by that root, and a frame of 40 draws shows 1 - exp(-3 x): a
// soft exposure that nears white only in the sun's core when looking straight
// at it and leaves the flare rings their shape. A level with fewer or more
// meshes comes out a little dimmer or brighter.
const float drawsPerFrame = 40.0;
const float exposure = 3.0;

void main()
{
    texCoord = vertexTexCoord;
    vec3 level = sqrt(max(Brightness.rgb, vec3(0.0)) / peakBrightness);
    stepsPerDraw = level * (exposure / drawsPerFrame * 255.0);
    gl_Position = mvpMatrix * vec4(vertexPosition, 1.0);
}
