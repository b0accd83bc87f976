#version 450
// variants: DARKEN=48
// The menu's snapshot of the game frame: the finished picture as if covered
// by black of opacity DARKEN / 128. Targets keep the bytes shaders write
// (no conversion to linear light), and the menu layer's black cover blends
// on those bytes, so the darkening scales them alike; the snapshot is
// opaque, so that it hides the game frame drawn under the layer.
#ifndef DARKEN
#define DARKEN 48
#endif

layout(binding = 0) uniform sampler2D source;

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

void main() {
    const float keep = float(128 - DARKEN) / 128.0;
    colour = vec4(texture(source, source_uv).rgb * keep, 1.0);
}
