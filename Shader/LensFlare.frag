#version 330 core
// Sun and flares: the bitmap scaled by the brightness, added onto the frame by
// the blending.

uniform sampler2D LensFlareTexture;
uniform vec4 Brightness;

in vec2 texCoord;

out vec4 fragColor;

// Brightness peaks at 0.08192 looking straight at the sun and falls with the
// twelfth power of the cosine away from it; its square root over the peak
// keeps the sun in sight further off that line.
const float peakBrightness = 0.08192;

// The squares are drawn once for every mesh of the level, 31 to 47 times a
// frame, and the blending (ONE, ONE_MINUS_SRC_COLOR) compounds n draws of c
// into 1 - (1 - c)^n, close to 1 - exp(-n c). So each draw adds 3/40 of x, the
// bitmap scaled by that root, and a frame of 40 draws shows
// 1 - exp(-3 x): a soft exposure that nears white only in the sun's core when
// looking straight at it and leaves the flare rings their shape. A level with
// fewer or more meshes comes out a little dimmer or brighter.
const float drawsPerFrame = 40.0;
const float exposure = 3.0;

// A share is a few 8-bit steps at most. Rounded the same way by every draw,
// the sums would fall into bands a whole draw count of steps apart, so each
// share is dithered between its two nearest steps with a fixed 4 x 4 pattern.
float ditherThreshold()
{
    ivec2 p = ivec2(gl_FragCoord.xy) & 3;
    int m = p.x ^ p.y;
    int rank = ((m & 1) << 3) | ((p.y & 1) << 2) | (m & 2) | ((p.y >> 1) & 1);
    return (float(rank) + 0.5) / 16.0;
}

void main()
{
    vec3 level = sqrt(max(Brightness.rgb, vec3(0.0)) / peakBrightness);
    vec3 x = texture(LensFlareTexture, texCoord).rgb * level;
    vec3 share = x * (exposure / drawsPerFrame);
    fragColor = vec4(floor(share * 255.0 + ditherThreshold()) / 255.0, Brightness.a);
}
