#version 450
// variants: SHADOW_DARKEN | SHADOW_DEBUG, MULTISAMPLED
// The shadow count target read at the fragment's pixel (every sample of it
// when MULTISAMPLED). SHADOW_DARKEN: the colour the picture is multiplied
// by, darker by the share of samples inside a volume; SHADOW_DEBUG: the
// count itself, red inside a volume, dark blue outside.

#ifdef MULTISAMPLED
layout(binding = 0) uniform sampler2DMS count_target;
#else
layout(binding = 0) uniform sampler2D count_target;
#endif

layout(location = 0) out vec4 colour;

const float kShadowLight = 0.5;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    float inside = 0.0;
    float depth = 0.0;
#ifdef MULTISAMPLED
    int n = textureSamples(count_target);
    for (int s = 0; s < n; ++s) {
        float c = texelFetch(count_target, p, s).r;
        inside += abs(c) > 0.5 ? 1.0 : 0.0;
        depth = max(depth, abs(c));
    }
    inside /= float(n);
#else
    float c = texelFetch(count_target, p, 0).r;
    inside = abs(c) > 0.5 ? 1.0 : 0.0;
    depth = abs(c);
#endif
#ifdef SHADOW_DEBUG
    colour = vec4(inside, clamp(depth / 4.0, 0.0, 1.0) * inside, 0.25 * (1.0 - inside), 1.0);
#else
    colour = vec4(vec3(mix(1.0, kShadowLight, inside)), 1.0);
#endif
}
