#version 450
#extension GL_GOOGLE_include_directive : require
// A textured quad or ribbon in world space: the platform's sprites (the game
// frame shown in the window) and the Vivavezev's rope.

#include "view.inc.glsl"
layout(location = 0) uniform mat4 world_from_local;

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;

layout(location = 0) out vec2 v_uv;

void main() {
    v_uv = uv;
    gl_Position = clip_from_world * world_from_local * vec4(position, 1.0);
}
