#version 330 core
// Sun and flares: the bitmap scaled by the brightness, added onto the frame by
// the blending.

uniform sampler2D LensFlareTexture;
uniform vec4 Brightness;

in vec2 texCoord;

out vec4 fragColor;

// Brightness peaks at 0.08192 looking straight at the sun and falls with the
// twelfth power of the cosine away from it; its square root over the peak
// keeps the sun in sight further off that line, and the peak still shows the
// bitmap at its full colour.
const float peakBrightness = 0.08192;

// The squares are drawn once for every mesh of the level, 31 to 47 times a
// frame, and the blending (ONE, ONE_MINUS_SRC_COLOR) compounds n draws of c
// into 1 - (1 - c)^n. So each draw adds the share of the wanted colour that
// this many draws make up; a level with fewer or more meshes comes out a
// little dimmer or brighter, never white where the bitmap is not.
const float drawsPerFrame = 40.0;

// A share is a few 8-bit steps at most. Rounded the same way by every draw,
// the sums would fall into bands a whole draw count of steps apart, so each
// share is dithered between its two nearest steps with a fixed 4 x 4 pattern.
float ditherThreshold()
{
    const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0,
                                      3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    ivec2 p = ivec2(gl_FragCoord.xy) & 3;
    return (bayer[p.y * 4 + p.x] + 0.5) / 16.0;
}

void main()
{
    vec3 level = sqrt(max(Brightness.rgb, vec3(0.0)) / peakBrightness);
    vec3 wanted = min(texture(LensFlareTexture, texCoord).rgb * level, vec3(1.0));
    vec3 share = 1.0 - pow(1.0 - wanted, vec3(1.0 / drawsPerFrame));
    fragColor = vec4(floor(share * 255.0 + ditherThreshold()) / 255.0, Brightness.a);
}
