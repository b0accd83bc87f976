#version 450
#extension GL_GOOGLE_include_directive : require
// The level's water: strip layers (modes 0 and 1) from their own points, in
// console axes, their texture coordinates scrolled by the strip's draw
// record; ripple patch layers (modes 2 and 3) from the 17 x 17 vertex grid
// of their surface's ripple record, found by the vertex's grid number.

#include "view.inc.glsl"
layout(location = 0) uniform mat4 world_from_local;

layout(std140, binding = 2) uniform WaterFog {
    vec4 fog_colour;
    vec4 fog_ramp;
};
// alpha factor, layer mode; draw index, ripple word offset, wave word, 0.
layout(std140, binding = 3) uniform WaterParams {
    vec4 alpha_mode;
    uvec4 indices;
};
// 20 floats per draw index: level, two scroll values, 0, 16 colour values.
layout(std430, binding = 4) readonly buffer WaterDraws {
    float draw_words[];
};
// 1830 words per surface: ripple word, 3 zeros, 289 x (x, y, z, s, t, word),
// then the wave parameters.
layout(std430, binding = 5) readonly buffer WaterRipples {
    uint ripple_words[];
};

layout(location = 0) in vec3 position;
layout(location = 1) in float water_z1;  // the point's second height (w)
layout(location = 2) in vec4 water_uv;
layout(location = 3) in uvec2 water_tag;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out float v_fog;  // 1: no fog

vec3 render_axes(vec3 console) { return vec3(console.x, console.z, -console.y); }

void main() {
    vec3 console;
    vec2 uv;
    if (alpha_mode.y < 1.5) {
        uint record = indices.x * 20u;
        console = position;
        uv = water_uv.xy + vec2(draw_words[record + 1u], draw_words[record + 2u]);
    } else {
        uint vertex = indices.y + 4u + water_tag.y * 6u;
        console = vec3(uintBitsToFloat(ripple_words[vertex]), uintBitsToFloat(ripple_words[vertex + 1u]),
                       uintBitsToFloat(ripple_words[vertex + 2u]));
        uv = vec2(uintBitsToFloat(ripple_words[vertex + 3u]), uintBitsToFloat(ripple_words[vertex + 4u]));
    }
    vec4 world = world_from_local * vec4(render_axes(console), 1.0);
    float depth = -(view_from_world * world).z * 1024.0;
    float f = clamp(fog_ramp.x * depth + fog_ramp.y, min(fog_ramp.z, fog_ramp.w), max(fog_ramp.z, fog_ramp.w));
    v_fog = fog_colour.w > 0.5 ? f / 255.0 : 1.0;
    v_uv = uv;
    gl_Position = clip_from_world * world;
}
