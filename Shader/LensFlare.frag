#version 330 core
// Sun and flares: the bitmap scaled by the brightness, added onto the frame by
// the blending.

uniform sampler2D LensFlareTexture;
uniform vec4 Brightness;

in vec2 texCoord;

out vec4 fragColor;

// Brightness peaks at 0.08192 when looking straight at the sun; this brings
// that peak to about full intensity.
const float gain = 12.0;

void main()
{
    vec3 glow = texture(LensFlareTexture, texCoord).rgb * Brightness.rgb * gain;
    fragColor = vec4(min(glow, vec3(1.0)), Brightness.a);
}
