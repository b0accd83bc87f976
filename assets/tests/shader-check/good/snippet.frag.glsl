#version 450 core
#extension GL_GOOGLE_include_directive : require
#include "shade.inc.glsl"
layout(location = 0) in vec4 v_colour;
layout(location = 0) out vec4 out_colour;
void main() { out_colour = vec4(shade(v_colour.rgb), v_colour.a); }
