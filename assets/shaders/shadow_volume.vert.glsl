#version 450
#extension GL_GOOGLE_include_directive : require
// The shadow volumes' triangles, in world positions, into the count target.

#include "view.inc.glsl"

layout(location = 0) in vec3 position;

void main() { gl_Position = clip_from_world * vec4(position, 1.0); }
