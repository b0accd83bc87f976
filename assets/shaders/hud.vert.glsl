#version 450
// variants: HUD_PRIMS | HUD_COMPOSITE
// HUD primitives in the console's 512 x 416 HUD space, already widened to
// the target's aspect, or a composite node's quad over the window.
#extension GL_GOOGLE_include_directive : require

#include "view.inc.glsl"
layout(location = 0) uniform mat4 world_from_local;

layout(location = 0) in vec3 position;

#ifdef HUD_PRIMS
layout(location = 1) in vec2 hud_uv;
layout(location = 2) in uint hud_rgba;
layout(location = 3) in uvec4 hud_tex;
layout(location = 4) in uvec4 hud_scissor;

layout(location = 0) out vec2 v_uv;
layout(location = 1) flat out uint v_rgba;
layout(location = 2) flat out uvec4 v_tex;
layout(location = 3) flat out uvec4 v_scissor;

void main() {
    v_uv = hud_uv;
    v_rgba = hud_rgba;
    v_tex = hud_tex;
    v_scissor = hud_scissor;
    // x 0..512 and y 0..416 cover the target, y down.
    gl_Position = vec4(position.x / 256.0 - 1.0, 1.0 - position.y / 208.0, 0.0, 1.0);
}
#else
layout(location = 1) in vec2 uv;
layout(location = 0) out vec2 v_uv;

void main() {
    v_uv = uv;
    gl_Position = clip_from_world * world_from_local * vec4(position, 1.0);
}
#endif
