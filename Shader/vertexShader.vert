#version 330 core
// Untextured lit meshes: position and normal go to world space, where the light is.

uniform mat4 mvMatrix;
uniform mat4 projectionMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;  // of the model matrix alone: world-space normals

in vec3 vertexPosition;
in vec3 vertexNormal;

out vec3 worldPosition;
out vec3 worldNormal;
out vec3 eyePosition;

void main()
{
    vec4 position = vec4(vertexPosition, 1.0);
    worldPosition = (modelMatrix * position).xyz;
    worldNormal = normalMatrix * vertexNormal;
    // model * inverse(view * model) is inverse(view): its last column is the eye.
    eyePosition = (modelMatrix * inverse(mvMatrix))[3].xyz;
    gl_Position = projectionMatrix * mvMatrix * position;
}
