#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// Far shrubs as upright quads facing the camera. Every corner carries its
// billboard's record number and which corner it is (0 top left, 1 top
// right, 2 bottom left, 3 bottom right); the record gives the instance's
// place, its billboard distance F, the culling centre, the far distance, the
// width, height and lift of the picture and the mean light colour. A
// billboard shows from F to its far distance, fading in over the 8 units
// past F (where the shrub's own mesh fades out) and out over the last 8.

#include "world_vertex.inc.glsl"

layout(std140, binding = 3) uniform BillboardParams {
    vec4 params;  // pass, highest mip level, LOD bias, 32
};
layout(std430, binding = 4) readonly buffer BillboardInstances {
    uint record_words[];  // 16 per billboard
};

layout(location = 0) in vec3 position;
layout(location = 1) in uint billboard_info;

float word_f(uint at) { return uintBitsToFloat(record_words[at]); }

void main() {
    uint g = billboard_info & 0xffffffu;
    uint corner = billboard_info >> 24;
    uint base = 16u * g;
    float near_edge = word_f(base + 3u);
    vec3 centre = vec3(word_f(base + 4u), word_f(base + 5u), word_f(base + 6u));
    float far_edge = word_f(base + 7u);
    float width = word_f(base + 8u), height = word_f(base + 9u), lift = word_f(base + 10u);
    vec3 camera = world_from_view[3].xyz;
    float dist = distance(centre, camera);
    v_tex1 = uint(params.y) << 2;
    v_lod = 0u;
    if (dist < near_edge || dist >= far_edge) {
        world_vertex_clip_away();
        return;
    }
    float fade = clamp((dist - near_edge) / 8.0, 0.0, 1.0) * clamp((far_edge - dist) / 8.0, 0.0, 1.0);
    vec3 right = world_from_view[0].xyz;
    right = normalize(vec3(right.x, 0.0, right.z) + vec3(1e-6, 0.0, 0.0));
    float sx = (corner & 1u) != 0u ? 0.5 : -0.5;
    float top = (corner & 2u) != 0u ? 0.0 : 1.0;
    vec3 world = position + right * (sx * width) + vec3(0.0, lift + top * height, 0.0);
    vec4 colour = unpackUnorm4x8(record_words[base + 12u]) * (255.0 / 128.0);
    colour.a = fade;
    v_colour = colour;
    v_uv = vec2(sx + 0.5, 1.0 - top);
    float depth = -(view_from_world * vec4(world, 1.0)).z * 1024.0;
    v_fog = world_fog_at(depth);
    gl_Position = clip_from_world * vec4(world, 1.0);
}
