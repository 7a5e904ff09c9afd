#version 330 core
// Lambert material: ambient plus diffuse from the light, no highlight.

uniform vec4 ambientColor;
uniform vec4 diffuseColor;
uniform vec3 lightPosition;

in vec3 worldPosition;
in vec3 worldNormal;
in vec3 eyePosition;

out vec4 fragColor;

void main()
{
    vec3 l = normalize(lightPosition - worldPosition);
    // A mesh without normals is lit as if it faced the light.
    vec3 n = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : l;
    float lambert = max(dot(n, l), 0.0);
    fragColor = vec4(ambientColor.rgb + diffuseColor.rgb * lambert, diffuseColor.a);
}
