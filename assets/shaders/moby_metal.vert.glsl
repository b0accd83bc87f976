#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// A moby's environment-mapped ("metal") surfaces: palette skinning, the
// env map looked up by the normal against the LOD record's metal vectors
// (the camera's right and up in the moby's own axes; the view-space normal
// while they are zero), at the slot's metal strength.

#include "moby_vertex.inc.glsl"

layout(std430, binding = 6) readonly buffer MobyLod {
    uint lod_words[];  // 16 per slot
};

layout(location = 0) out vec2 v_uv;
layout(location = 1) out float v_strength;  // 1.0 is the console's 128
layout(location = 2) out float v_fog;

void main() {
    uint slot = moby_slot();
    uint base = 52u * slot;
    uint lod_base = 16u * slot;
    if (base + 52u > uint(instance_words.length()) || moby_record_empty(base) ||
        lod_base + 16u > uint(lod_words.length()) || (lod_words[lod_base + 2u] & 0xffu) == 0u) {
        moby_clip_away();
        v_uv = vec2(0.0);
        v_strength = 0.0;
        v_fog = 1.0;
        return;
    }
    MobyPlaced p = moby_place(base);
    vec3 right = vec3(uintBitsToFloat(lod_words[lod_base + 4u]), uintBitsToFloat(lod_words[lod_base + 5u]),
                      uintBitsToFloat(lod_words[lod_base + 6u]));
    vec3 up = vec3(uintBitsToFloat(lod_words[lod_base + 8u]), uintBitsToFloat(lod_words[lod_base + 9u]),
                   uintBitsToFloat(lod_words[lod_base + 10u]));
    vec2 facing;
    if (dot(right, right) > 0.0 || dot(up, up) > 0.0) {
        vec3 n = normalize(p.normal);
        facing = vec2(dot(n, right), dot(n, up));
    } else {
        facing = normalize(mat3(view_from_world) * p.world_normal).xy;
    }
    v_uv = facing * vec2(0.5, -0.5) + 0.5;
    v_strength = float(lod_words[lod_base + 2u] & 0xffu) / 128.0;
    v_fog = moby_fog(p.world);
    gl_Position = clip_from_world * vec4(p.world, 1.0);
}
