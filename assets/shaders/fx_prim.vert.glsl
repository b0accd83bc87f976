#version 450
#extension GL_GOOGLE_include_directive : require
// Effect triangles, already in world space (render axes), with their
// colours on the console's scale (1.0 is 0x80) and the fog of the frame.

#include "view.inc.glsl"
layout(location = 0) uniform mat4 world_from_local;

// The fog uniform: colour (r, g, b, enabled) and the ramp from view depth to
// the fog value (slope, intercept, far value, near value; 255 is no fog).
layout(std140, binding = 2) uniform FxFog {
    vec4 fog_colour;
    vec4 fog_ramp;
};

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;
layout(location = 2) out float v_fog;  // 1: no fog

void main() {
    vec4 world = world_from_local * vec4(position, 1.0);
    float depth = -(view_from_world * world).z * 1024.0;  // integer units
    float f = clamp(fog_ramp.x * depth + fog_ramp.y, min(fog_ramp.z, fog_ramp.w), max(fog_ramp.z, fog_ramp.w));
    v_fog = fog_colour.w > 0.5 ? f / 255.0 : 1.0;
    v_uv = uv;
    v_colour = colour;
    gl_Position = clip_from_world * world;
}
