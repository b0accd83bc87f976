#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL | DISPLAY_BLEND_ADD | DISPLAY_BLEND_MIX,GS_ATEST_PASS
#extension GL_GOOGLE_include_directive : require
// A metal surface: the env map at the slot's metal strength, the alpha test
// of the draw layer, then the fog.

#include "display_blend.inc.glsl"
#include "gs_alpha_test.inc.glsl"

#include "world_fog.inc.glsl"

layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in float v_strength;
layout(location = 2) in float v_fog;

layout(location = 0) out vec4 colour;

void main() {
    vec4 texel = texture(tex, v_uv);
    float alpha = texel.a * 255.0 * v_strength;  // console scale, 128 opaque
    gs_alpha_test(alpha);
    colour = display_blend(vec4(mix(fog_colour.rgb, texel.rgb, v_fog), min(alpha / 128.0, 1.0)));
}
