#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// A billboard's picture, lit by its instance's mean light colour.

layout(std140, binding = 3) uniform BillboardParams {
    vec4 params;  // pass, highest mip level, LOD bias, 32
};

#include "world_surface.inc.glsl"

void main() { world_surface(params.y, false); }
