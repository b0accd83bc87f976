#version 450
// variants: SKY_TEXTURED
#extension GL_GOOGLE_include_directive : require
// The sky's shells around the viewer: the shell's rotation turns it, the
// view's rotation (not its position) places it, and it lies at the far end
// of the depth range, so that the world drawn after it stays in front.
// Colours keep the console's range (128 is neutral and opaque).

#include "view.inc.glsl"
layout(location = 0) uniform mat4 world_from_local;

layout(location = 0) in vec3 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 colour;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;

void main() {
    vec3 turned = mat3(world_from_local) * position;
    vec3 seen = mat3(view_from_world) * turned;
    vec4 clip = clip_from_view * vec4(seen, 1.0);
    // Depth is reversed: 0 is the farthest.
    gl_Position = vec4(clip.xy, 0.0, clip.w);
    v_uv = uv;
    v_colour = colour / 128.0;
}
