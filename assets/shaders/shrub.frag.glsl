#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// A shrub's surface, lit by its light colour.

layout(std140, binding = 3) uniform ShrubParams {
    vec4 params;  // draw list, the image's highest mip level, 32, 0
};

#include "world_surface.inc.glsl"

void main() { world_surface(params.y, false); }
