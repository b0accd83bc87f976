#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// The level's terrain. Every vertex names its corner, tfrag, level of detail
// and TEX1 bits (TfragRef); the tfrag's mode word in the LOD buffer decides
// whether this vertex's level of detail is drawn and how far it morphs
// toward the corner it is linked to:
//   0 culled; 2 (clipped), 20 and 16 LOD 0, 16 morphing toward LOD 1;
//   14 and 10 LOD 1; 8 LOD 1 morphing toward LOD 2; 6 LOD 2.
// The morph factor comes from the view depth scaled by the fog slope, against
// the switch distances of the constant rows.

#include "world_vertex.inc.glsl"

layout(std140, binding = 3) uniform TfragLodConstants {
    vec4 lod_rows[6];
};
layout(std430, binding = 4) readonly buffer TfragVertices {
    uint vertex_words[];  // eight per position
};
layout(std430, binding = 5) readonly buffer TfragCorners {
    uint corner_words[];  // six per corner
};
layout(std430, binding = 6) readonly buffer TfragLod {
    uint lod_words[];  // modes, light words, the point-light table
};

uint tfrag_count() { return (uint(lod_words.length()) - 64u) / 2u; }
uint world_light_table_word(uint k) { return lod_words[2u * tfrag_count() + k]; }

#include "world_lights.inc.glsl"

layout(location = 0) in vec3 position;
layout(location = 1) in uvec2 tfrag_ref;

vec3 position_of(uint p) {
    return vec3(uintBitsToFloat(vertex_words[8u * p]), uintBitsToFloat(vertex_words[8u * p + 1u]),
                uintBitsToFloat(vertex_words[8u * p + 2u]));
}
vec2 st_of(uint c) { return vec2(uintBitsToFloat(corner_words[6u * c]), uintBitsToFloat(corner_words[6u * c + 1u])); }

// How far between the two distances of a row pair the depth lies, 0 to 1.
float morph(vec4 rate, vec4 offset, float e) {
    float x = 2.0 * (rate.x * e + offset.x);
    if (isnan(x) || isinf(x)) return 0.0;
    return clamp(x, 0.0, 1.0);
}

void main() {
    uint corner = tfrag_ref.x;
    uint tfrag = tfrag_ref.y & 0xffffu;
    uint lod = (tfrag_ref.y >> 16) & 3u;
    uint mode = lod_words[tfrag];
    uint wanted = (mode == 2u || mode == 16u || mode == 20u) ? 0u : (mode == 10u || mode == 14u) ? 1u : 2u;
    v_tex1 = (tfrag_ref.y >> 18) & 0xfffu;
    v_lod = lod;
    if (mode == 0u || lod != wanted) {
        world_vertex_clip_away();
        return;
    }
    uint own = corner_words[6u * corner + 2u];
    vec3 p = position;
    vec2 uv = st_of(corner);
    float depth = -(view_from_world * vec4(p, 1.0)).z * 1024.0;  // integer units
    uint link = corner_words[6u * corner + 3u];
    if (link != 0u && (mode == 16u || mode == 8u)) {
        float e = depth * lod_rows[4].x;
        float t = mode == 16u ? morph(lod_rows[1], lod_rows[3], e) : morph(lod_rows[0], lod_rows[2], e);
        uint target = corner_words[6u * corner + 4u];
        p = mix(p, position_of(corner_words[6u * target + 2u]), t);
        uv = mix(uv, st_of(target), t);
    }
    vec4 rgba = unpackUnorm4x8(vertex_words[8u * own + 3u]) * (255.0 / 128.0);
    uint light_word = lod_words[tfrag_count() + tfrag] & 0xffffu;
    rgba.rgb += world_lights_at(light_word, p);
    v_colour = rgba;
    v_uv = uv;
    v_fog = world_fog_at(depth);
    gl_Position = clip_from_world * vec4(p, 1.0);
}
