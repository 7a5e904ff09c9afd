#version 330 core
// Diffuse texture lit from the light; what the shadow map hides from the light
// keeps only the ambient part.

uniform sampler2D texSampler2D;
uniform sampler2DShadow shadow_map;
uniform vec4 ambientColor;
uniform vec4 diffuseColor;
uniform vec4 specColor;
uniform vec3 lightPosition;

in vec3 worldPosition;
in vec3 worldNormal;
in vec3 eyePosition;
in vec2 texCoord;
in vec4 shadowCoord;

out vec4 fragColor;

const float shininess = 32.0;
const float highlightStrength = 0.3;

// 1 fully lit, 0 fully in shadow. The depth texture filters linearly, so one
// comparing lookup already blends four map texels and softens the edge.
// Explicit level: the lookup sits in non-uniform control flow.
// No depth bias here: the depth pass keeps only the faces turned away from the
// light, pushed back by its polygon offset, so a lit face never meets its own
// depth; any constant bias would grow with the distance from the light and
// lift the shadow off the foot of every block.
float lightVisibility()
{
    if (shadowCoord.w <= 0.0)
        return 1.0;  // behind the light
    vec3 p = shadowCoord.xyz / shadowCoord.w;
    if (any(lessThan(p, vec3(0.0))) || any(greaterThan(p, vec3(1.0))))
        return 1.0;  // outside what the light's map covers
    return textureLod(shadow_map, p, 0.0);
}

void main()
{
    vec4 surface = texture(texSampler2D, texCoord);
    vec3 l = normalize(lightPosition - worldPosition);
    // A mesh without normals is lit as if it faced the light.
    vec3 n = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : l;
    vec3 v = normalize(eyePosition - worldPosition);
    float lambert = max(dot(n, l), 0.0);
    float visibility = lambert > 0.0 ? lightVisibility() : 0.0;
    float specular = lambert > 0.0 ? pow(max(dot(reflect(-l, n), v), 0.0), shininess) : 0.0;

    vec3 colour = surface.rgb * (ambientColor.rgb + diffuseColor.rgb * lambert * visibility) +
                  specColor.rgb * specular * highlightStrength * visibility;
    fragColor = vec4(colour, surface.a * diffuseColor.a);
}
