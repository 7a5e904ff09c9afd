#version 330 core
// Screen text: white glyphs, coverage from the glyph texture's red channel.

uniform sampler2D text;

in vec2 texCoord;

out vec4 fragColor;

void main()
{
    fragColor = vec4(1.0, 1.0, 1.0, texture(text, texCoord).r);
}
