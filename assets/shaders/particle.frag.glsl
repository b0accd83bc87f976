#version 450
// variants: PARTICLE_DEPTH_PASS
// A particle's texel modulated by its colour, written premultiplied for the
// pipeline's blend (one, one minus source alpha): the mix list (0x44) gives
// (source − destination) × alpha + destination, the additive list (0x48)
// source × alpha + destination. Texel and colour alphas are on the
// console's scale (128 is opaque). The depth pass ("A (Z)") draws the fully
// opaque pixels and writes their depth; the other pass ("B") draws the rest.

layout(binding = 0) uniform sampler2DArray particle_texture;
layout(std140, binding = 2) uniform ParticleParams {
    vec4 params;  // pass, 128, 0, 0
};

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 2) flat in uint v_layer;
layout(location = 3) flat in uint v_additive;
layout(location = 0) out vec4 colour;

void main() {
    vec4 texel = texture(particle_texture, vec3(v_uv, float(v_layer)));
    vec3 rgb = min(texel.rgb * v_colour.rgb, vec3(1.0));
    float alpha = min(texel.a * (255.0 / params.y) * v_colour.a, 1.0);
    bool opaque = alpha >= 1.0;
#if defined(PARTICLE_DEPTH_PASS)
    if (!opaque) discard;
#else
    if (opaque) discard;
#endif
    if (alpha <= 0.0) discard;
    colour = v_additive != 0u ? vec4(rgb * alpha, 0.0) : vec4(rgb * alpha, alpha);
}
