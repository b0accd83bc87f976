#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// The level's ties. The drawn entity's mesh tag is its instance: the
// instance record (matrix, bounding sphere, light colours per slot) and the
// LOD record of the frame (level of detail or 3 = not drawn, fog, morph
// weight, wind sway). A vertex of another level of detail than the
// instance's is clipped away; a fat vertex moves along its delta as the
// instance morphs toward the next level.

#include "world_vertex.inc.glsl"

layout(location = 2) uniform uint mesh_tag;

layout(std140, binding = 3) uniform TieParams {
    vec4 params;  // 32, the image's highest mip level, the LOD tint, 0
};
layout(std430, binding = 4) readonly buffer TieInstances {
    uint instance_words[];  // 216 per instance
};
layout(std430, binding = 5) readonly buffer TieLod {
    uint lod_words[];  // 8 per instance, then 4 per instance and the point-light table
};

uint tie_count() { return (uint(lod_words.length()) - 64u) / 12u; }
uint world_light_table_word(uint k) { return lod_words[12u * tie_count() + k]; }

#include "world_lights.inc.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in uint tie_info;
layout(location = 3) in uint tie_morph;
layout(location = 4) in vec3 tie_delta;

#include "world_instance.inc.glsl"

void main() {
    uint m = mesh_tag;
    uint lod_base = 8u * m;
    uint word = lod_words[lod_base];
    uint lod = word & 0xffu;
    uint vertex_lod = (tie_morph >> 13) & 3u;
    v_tex1 = tie_info >> 20;
    v_lod = vertex_lod;
    if (lod == 3u || vertex_lod != lod) {
        world_vertex_clip_away();
        return;
    }
    float weight = uintBitsToFloat(lod_words[lod_base + 3u]);
    vec2 sway = vec2(uintBitsToFloat(lod_words[lod_base + 4u]), uintBitsToFloat(lod_words[lod_base + 5u]));
    vec3 p = position;
    if (((tie_morph >> 12) & 1u) != 0u) p += tie_delta * ((256.0 - weight) / 256.0);
    uint base = 216u * m;
    vec3 world = instance_world(base, p, sway);

    uint slot = tie_info & 63u;
    vec4 light = unpackUnorm4x8(instance_words[base + 24u + slot]) * (255.0 / 128.0);
    uint light_word = lod_words[8u * tie_count() + 4u * m] & 0xffffu;
    light.rgb += world_lights_at(light_word, world);
    v_colour = light;
    v_uv = uv;
    float fog = float((word >> 8) & 0xffu);
    v_fog = fog_colour.w > 0.5 ? fog / 255.0 : 1.0;
    gl_Position = clip_from_world * vec4(world, 1.0);
}
