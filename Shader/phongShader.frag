#version 330 core
// Phong material: ambient, diffuse from the light, and a specular highlight.

uniform vec4 ambientColor;
uniform vec4 diffuseColor;
uniform vec4 specularColor;
uniform vec3 lightPosition;

in vec3 worldPosition;
in vec3 worldNormal;
in vec3 eyePosition;

out vec4 fragColor;

const float shininess = 32.0;

void main()
{
    vec3 l = normalize(lightPosition - worldPosition);
    // A mesh without normals is lit as if it faced the light.
    vec3 n = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : l;
    vec3 v = normalize(eyePosition - worldPosition);
    float lambert = max(dot(n, l), 0.0);
    float specular = 0.0;
    if (lambert > 0.0)
        specular = pow(max(dot(reflect(-l, n), v), 0.0), shininess);
    vec3 colour = ambientColor.rgb + diffuseColor.rgb * lambert + specularColor.rgb * specular;
    fragColor = vec4(colour, diffuseColor.a);
}
