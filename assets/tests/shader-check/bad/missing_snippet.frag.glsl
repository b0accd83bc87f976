#version 450 core
#extension GL_GOOGLE_include_directive : require
#include "not_there.inc.glsl"
layout(location = 0) out vec4 out_colour;
void main() { out_colour = vec4(1.0); }
