#version 330 core
// Picking: the mesh's own colour, unlit and opaque, so the pixel read back is
// exactly the colour that was sent.

uniform vec3 incolor;

out vec4 fragColor;

void main()
{
    fragColor = vec4(incolor, 1.0);
}
