#version 330 core
// Picking: position only.

uniform mat4 mvMatrix;
uniform mat4 projectionMatrix;

in vec3 vertexPosition;

void main()
{
    gl_Position = projectionMatrix * mvMatrix * vec4(vertexPosition, 1.0);
}
