#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// A moby's environment-mapped ("metal") surfaces: palette skinning, the
// env map looked up by the normal through the LOD record's metal vectors
// (one per axis of the moby, in the camera's frame; the view-space normal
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
    mat3 axes;  // column j: the moby's axis j in the camera's frame
    for (uint j = 0u; j < 3u; ++j)
        axes[j] = vec3(uintBitsToFloat(lod_words[lod_base + 4u + 4u * j]),
                       uintBitsToFloat(lod_words[lod_base + 5u + 4u * j]),
                       uintBitsToFloat(lod_words[lod_base + 6u + 4u * j]));
    vec2 facing;
    if (dot(axes[0], axes[0]) > 0.0 || dot(axes[1], axes[1]) > 0.0 || dot(axes[2], axes[2]) > 0.0) {
        facing = (axes * normalize(p.normal)).xy;
    } else {
        facing = normalize(mat3(view_from_world) * p.world_normal).xy;
    }
    v_uv = facing * vec2(0.5, -0.5) + 0.5;
    v_strength = float(lod_words[lod_base + 2u] & 0xffu) / 128.0;
    v_fog = moby_fog(p.world);
    gl_Position = clip_from_world * vec4(p.world, 1.0);
}
