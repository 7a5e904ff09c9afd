#version 330 core
// Sun and flares: the bitmap scaled by this draw's share of the brightness
// (see LensFlare.vert), added onto the frame by the blending.

uniform sampler2D LensFlareTexture;
uniform vec4 Brightness;

in vec2 texCoord;
flat in vec3 stepsPerDraw;

out vec4 fragColor;

// A share is a handful of 8-bit steps, less than one at the glow's edges.
// Rounded the same way by every draw, the sums would fall into bands a whole
// draw count of steps apart and the edges would vanish, so each share is
// dithered between its two nearest steps with a fixed 4 x 4 pattern.
float ditherThreshold()
{
    ivec2 p = ivec2(gl_FragCoord.xy) & 3;
    int m = p.x ^ p.y;
    int rank = ((m & 1) << 3) | ((p.y & 1) << 2) | (m & 2) | ((p.y >> 1) & 1);
    return (float(rank) + 0.5) / 16.0;
}

void main()
{
    vec3 steps = texture(LensFlareTexture, texCoord).rgb * stepsPerDraw;
    fragColor = vec4(floor(steps + ditherThreshold()) / 255.0, Brightness.a);
}
