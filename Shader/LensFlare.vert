#version 330 core
// Sun and flare squares, already placed and facing the camera.

uniform mat4 mvpMatrix;

in vec3 vertexPosition;
in vec2 vertexTexCoord;

out vec2 texCoord;

void main()
{
    texCoord = vertexTexCoord;
    gl_Position = mvpMatrix * vec4(vertexPosition, 1.0);
}
