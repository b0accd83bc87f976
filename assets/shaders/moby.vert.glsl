#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// A moby's textured surfaces: palette skinning, then the vertex colour of
// the slot's light mode: 0 the console's two directional lights with the
// ambient over the baked colour, 1 the slot's colour set, 2 the baked
// colour unlit. The LOD record scales the alpha and adds the glow.

#include "moby_vertex.inc.glsl"

layout(std430, binding = 6) readonly buffer MobyColourSets {
    uint colour_words[];
};
layout(std430, binding = 7) readonly buffer MobyLod {
    uint lod_words[];  // 16 per slot
};

layout(location = 1) in vec2 uv;
layout(location = 3) in uint moby_vid;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;  // 1.0 is the console's 128
layout(location = 2) out float v_fog;    // 1: no fog
layout(location = 3) flat out uvec2 v_lod;  // LOD tint, glow word

// One channel as the console computes it: floor of the lighting plus the
// ambient, to a saturated integer reduced to 16 signed bits, times the baked
// byte, clamped, shifted by 7, its low byte.
float console_channel(float c, float ambient, uint base_byte) {
    float f = floor(c) + ambient;
    int l = f != f ? 0 : f >= 2147483648.0 ? 2147483647 : f <= -2147483648.0 ? -2147483647 - 1 : int(f);
    l = (l << 16) >> 16;
    int p = clamp(l * int(base_byte), -32768, 32767);
    return float((p >> 7) & 0xff);
}

vec4 moby_lit_colour(uint base, vec3 n, uint baked) {
    vec4 r0 = instance_vec4(base, 16u), r1 = instance_vec4(base, 20u), r2 = instance_vec4(base, 24u);
    vec4 back = instance_vec4(base, 40u);
    vec4 ambient = instance_vec4(base, 44u);
    vec4 sum = vec4(0.0);
    for (uint k = 0u; k < 3u; ++k) {
        float d = (r0[k] * n.x + r1[k] * n.y) + r2[k] * n.z;
        float m = d * back[k];
        float l = isnan(m) ? d : max(d, m);
        sum += l * instance_vec4(base, 28u + 4u * k);
    }
    float inv = 1.0 / sqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
    vec4 c = (inv * sum) * 128.0;
    return vec4(console_channel(c.r, ambient.r, baked & 0xffu), console_channel(c.g, ambient.g, (baked >> 8) & 0xffu),
                console_channel(c.b, ambient.b, (baked >> 16) & 0xffu), console_channel(c.a, ambient.a, baked >> 24));
}

void main() {
    uint slot = moby_slot();
    uint base = 52u * slot;
    if (base + 52u > uint(instance_words.length()) || moby_record_empty(base)) {
        moby_clip_away();
        v_uv = vec2(0.0);
        v_colour = vec4(0.0);
        v_fog = 1.0;
        v_lod = uvec2(0u);
        return;
    }
    MobyPlaced p = moby_place(base);
    uint mode = instance_words[base + 49u];
    uint baked = moby_skin.w;
    vec4 colour;
    if (mode == 0u) {
        colour = moby_lit_colour(base, p.normal, baked);
    } else if (mode == 1u) {
        uint at = instance_words[base + 50u] + moby_vid;
        uint w = at < uint(colour_words.length()) ? colour_words[at] : 0x80808080u;
        colour = vec4(float(w & 0xffu), float((w >> 8) & 0xffu), float((w >> 16) & 0xffu), float(w >> 24));
    } else {
        colour = vec4(float(baked & 0xffu), float((baked >> 8) & 0xffu), float((baked >> 16) & 0xffu), float(baked >> 24));
    }
    uint lod_base = 16u * slot;
    bool has_lod = lod_base + 16u <= uint(lod_words.length());
    float alpha = has_lod ? float(lod_words[lod_base] & 0xffu) : 128.0;
    colour.a = colour.a * alpha / 128.0;
    v_colour = colour / 128.0;
    v_uv = uv;
    v_lod = has_lod ? uvec2(lod_words[lod_base + 1u], lod_words[lod_base + 3u]) : uvec2(0u);
    v_fog = moby_fog(p.world);
    gl_Position = clip_from_world * vec4(p.world, 1.0);
}
