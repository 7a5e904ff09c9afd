#version 330 core
// Plain lit colour: ambient plus diffuse and a soft highlight.

uniform vec4 ambientColor;
uniform vec4 diffuseColor;
uniform vec4 specColor;
uniform vec3 lightPosition;

in vec3 worldPosition;
in vec3 worldNormal;
in vec3 eyePosition;

out vec4 fragColor;

void main()
{
    vec3 l = normalize(lightPosition - worldPosition);
    vec3 n = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : l;
    vec3 v = normalize(eyePosition - worldPosition);
    float lambert = max(dot(n, l), 0.0);
    float highlight = lambert > 0.0 ? pow(max(dot(reflect(-l, n), v), 0.0), 16.0) : 0.0;
    vec3 colour = ambientColor.rgb + diffuseColor.rgb * lambert + specColor.rgb * highlight * 0.5;
    fragColor = vec4(colour, diffuseColor.a);
}
