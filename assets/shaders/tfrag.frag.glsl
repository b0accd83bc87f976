#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
#extension GL_GOOGLE_include_directive : require
// The terrain's surface; its LOD constants carry the level-of-detail tint
// (row 4, y) and the image's highest mip level (row 5, y).

layout(std140, binding = 3) uniform TfragLodConstants {
    vec4 lod_rows[6];
};

#include "world_surface.inc.glsl"

void main() { world_surface(lod_rows[5].y, lod_rows[4].y > 0.5); }
