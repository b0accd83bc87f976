#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// The level's shrubs. The drawn entity's mesh tag is its instance: the
// instance record (matrix, culling centre, draw distance, position,
// billboard distance, 24 light colours and normals) and the state buffer
// (wind-sway offset and world-light word per instance, then the point
// lights). Each vertex names the light colour it takes (its palette index)
// and its TEX1 bits. The full list draws the shrub opaque; the fading list
// fades it out over the last 8 units before it leaves (its draw distance,
// or for a billboard class 8 units past the billboard distance).

#include "world_vertex.inc.glsl"

layout(location = 2) uniform uint mesh_tag;

layout(std140, binding = 3) uniform ShrubParams {
    vec4 params;  // draw list (1 full, 2 fading), the image's highest mip level, 32, 0
};
layout(std430, binding = 4) readonly buffer ShrubInstances {
    uint instance_words[];  // 96 per instance
};
layout(std430, binding = 5) readonly buffer ShrubState {
    uint state_words[];  // 2 per slot, then 2 per slot, then the point-light table
};

uint slot_count() { return (uint(state_words.length()) - 64u) / 4u; }
uint world_light_table_word(uint k) { return state_words[4u * slot_count() + k]; }

#include "world_lights.inc.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in uint shrub_info;

#include "world_instance.inc.glsl"

void main() {
    uint m = mesh_tag;
    uint base = 96u * m;
    v_tex1 = shrub_info >> 20;
    v_lod = 0u;
    vec3 centre = vec3(word_f(base + 16u), word_f(base + 17u), word_f(base + 18u));
    float reach = word_f(base + 19u);
    float billboard = word_f(base + 23u);
    if (billboard > 0.0) reach = billboard + 8.0;
    vec3 camera = world_from_view[3].xyz;
    float fade = 1.0;
    if (params.x > 1.5) fade = clamp((reach - distance(centre, camera)) / 8.0, 0.0, 1.0) * (127.0 / 128.0);

    vec2 sway = vec2(uintBitsToFloat(state_words[2u * m]), uintBitsToFloat(state_words[2u * m + 1u]));
    vec3 world = instance_world(base, position, sway);

    uint palette = min(shrub_info & 0xffu, 23u);
    vec4 light = unpackUnorm4x8(instance_words[base + 24u + palette]) * (255.0 / 128.0);
    uint light_word = state_words[2u * slot_count() + 2u * m] & 0xffffu;
    light.rgb += world_lights_at(light_word, world);
    light.a = fade;
    v_colour = light;
    v_uv = uv;
    float depth = -(view_from_world * vec4(world, 1.0)).z * 1024.0;
    v_fog = world_fog_at(depth);
    gl_Position = clip_from_world * vec4(world, 1.0);
}
