#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// A tie's surface, lit by its light colour.

layout(std140, binding = 3) uniform TieParams {
    vec4 params;  // 32, the image's highest mip level, the LOD tint, 0
};

#include "world_surface.inc.glsl"

void main() { world_surface(params.y, params.z > 0.5); }
