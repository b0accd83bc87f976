// What both moby vertex stages share: the view and fog, the slot's instance
// record (matrix, light setup, palette base, light mode, colour-set offset),
// its LOD record (alpha, LOD tint, metal strength, glow), the joint palette
// and the normal table, and the palette skinning of a vertex. The drawn
// entity's mesh tag is the slot.
//
// Storage bindings: 2 fog, 3 instance records, 4 joint palette, 5 normal
// table, then the colour sets (textured only) and the LOD records.
#include "view.inc.glsl"

#include "world_fog.inc.glsl"

layout(location = 2) uniform uint mesh_tag;

layout(std140, binding = 1) uniform MobyMaterialWords {
    uvec4 material_words;  // the slot of an effect material (0xFFFFFFFF none), the class flag
};
layout(std430, binding = 3) readonly buffer MobyInstances {
    uint instance_words[];  // 52 per slot
};
layout(std430, binding = 4) readonly buffer MobyPalette {
    mat4 palette[];
};
layout(std430, binding = 5) readonly buffer MobyNormals {
    vec2 normal_table[];  // (cosine, sine) per normal byte
};

layout(location = 0) in vec3 position;
layout(location = 2) in uvec4 moby_skin;

float instance_f32(uint base, uint k) { return uintBitsToFloat(instance_words[base + k]); }
vec4 instance_vec4(uint base, uint k) {
    return vec4(instance_f32(base, k), instance_f32(base, k + 1u), instance_f32(base, k + 2u), instance_f32(base, k + 3u));
}

// The slot the vertex belongs to: the material's own slot when it has one.
uint moby_slot() { return material_words.x != 0xFFFFFFFFu ? material_words.x : mesh_tag; }

// The joint matrix of a vertex: its first joint alone, or the weighted sum
// of its two or three joints (weights relative to their sum).
mat4 moby_joint_matrix(uint palette_base) {
    uint count = (moby_skin.x >> 16) & 0xffu;
    uvec3 joints = uvec3(moby_skin.y & 0xffu, (moby_skin.y >> 8) & 0xffu, (moby_skin.y >> 16) & 0xffu);
    uint n = uint(palette.length());
    if (count < 2u) return palette[min(palette_base + joints.x, n - 1u)];
    vec3 w = vec3(float(moby_skin.z & 0x3ffu), float((moby_skin.z >> 10) & 0x3ffu), float((moby_skin.z >> 20) & 0x3ffu));
    if (count < 3u) w.z = 0.0;
    float sum = w.x + w.y + w.z;
    if (sum <= 0.0) return palette[min(palette_base + joints.x, n - 1u)];
    w /= sum;
    return palette[min(palette_base + joints.x, n - 1u)] * w.x + palette[min(palette_base + joints.y, n - 1u)] * w.y +
           palette[min(palette_base + joints.z, n - 1u)] * w.z;
}

// The vertex's normal in the moby's own axes, from its two normal bytes.
vec3 moby_normal() {
    uint table = uint(normal_table.length());
    vec2 a = normal_table[min(moby_skin.x & 0xffu, table - 1u)];
    vec2 e = normal_table[min((moby_skin.x >> 8) & 0xffu, table - 1u)];
    return vec3(a.x * e.x, e.x * a.y, e.y);
}

// The render-axes position of the skinned vertex, and the skinned normal.
struct MobyPlaced {
    vec3 world;
    vec3 normal;      // the moby's own axes
    vec3 world_normal;
};
MobyPlaced moby_place(uint base) {
    mat4 joint = moby_joint_matrix(instance_words[base + 48u]);
    vec3 local = (joint * vec4(position, 1.0)).xyz;
    mat3 rows = mat3(instance_vec4(base, 0u).xyz, instance_vec4(base, 4u).xyz, instance_vec4(base, 8u).xyz);
    MobyPlaced p;
    p.world = rows * local + instance_vec4(base, 12u).xyz;
    p.normal = mat3(joint) * moby_normal();
    p.world_normal = rows * p.normal;
    return p;
}

// An all-zero record (a slot without geometry) draws nothing.
bool moby_record_empty(uint base) {
    return instance_words[base] == 0u && instance_words[base + 5u] == 0u && instance_words[base + 10u] == 0u;
}

void moby_clip_away() { gl_Position = vec4(0.0, 0.0, 2.0, 1.0); }

float moby_fog(vec3 world) {
    float depth = -(view_from_world * vec4(world, 1.0)).z * 1024.0;
    float f = clamp(fog_ramp.x * depth + fog_ramp.y, min(fog_ramp.z, fog_ramp.w), max(fog_ramp.z, fog_ramp.w));
    return fog_colour.w > 0.5 ? f / 255.0 : 1.0;
}
