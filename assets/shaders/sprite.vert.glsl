#version 450
#extension GL_GOOGLE_include_directive : require
// A textured quad or ribbon in world space: the platform's sprites (the game
// frame shown in the window) and the Vivavezev's rope.

#include "view.inc.glsl"
layout(location = 0) uniform mat4 world_from_local;
// The part of the image shown: u, v of its top left, then its width and height.
layout(location = 3) uniform vec4 uv_rect = vec4(0.0, 0.0, 1.0, 1.0);

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;

layout(location = 0) out vec2 v_uv;

void main() {
    v_uv = uv_rect.xy + uv * uv_rect.zw;
    gl_Position = clip_from_world * world_from_local * vec4(position, 1.0);
}
