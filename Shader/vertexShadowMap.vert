#version 330 core
// Textured meshes with the shadow map.

uniform mat4 mvMatrix;
uniform mat4 projectionMatrix;
uniform mat4 modelMatrix;
uniform mat3 normalMatrix;  // of the model matrix alone: world-space normals
uniform mat4 tex_mat;       // world position to shadow-map coordinates and depth

in vec3 vertexPosition;
in vec3 vertexNormal;
in vec2 vertexTexCoord;

out vec3 worldPosition;
out vec3 worldNormal;
out vec3 eyePosition;
out vec2 texCoord;
out vec4 shadowCoord;

void main()
{
    vec4 world = modelMatrix * vec4(vertexPosition, 1.0);
    worldPosition = world.xyz;
    worldNormal = normalMatrix * vertexNormal;
    // model * inverse(view * model) is inverse(view): its last column is the eye.
    eyePosition = (modelMatrix * inverse(mvMatrix))[3].xyz;
    texCoord = vertexTexCoord;
    shadowCoord = tex_mat * world;
    gl_Position = projectionMatrix * mvMatrix * vec4(vertexPosition, 1.0);
}
