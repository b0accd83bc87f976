#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL | DISPLAY_BLEND_ADD | DISPLAY_BLEND_MIX,GS_ATEST_PASS
#extension GL_GOOGLE_include_directive : require
// A moby's textured surface: the texture modulated by the vertex colour
// (128 stands for 1.0), the alpha test of the draw layer, the glow colour
// added, the LOD tint, then the fog.

#include "display_blend.inc.glsl"
#include "gs_alpha_test.inc.glsl"

#include "world_fog.inc.glsl"

layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 2) in float v_fog;
layout(location = 3) flat in uvec2 v_lod;

layout(location = 0) out vec4 colour;

void main() {
    vec4 texel = texture(tex, v_uv);
    float alpha = texel.a * 255.0 * v_colour.a;  // console scale, 128 opaque
    gs_alpha_test(alpha);
    vec3 rgb = min(texel.rgb * v_colour.rgb, vec3(1.0));
    if ((v_lod.y & 0x1000000u) != 0u) {
        uint g = v_lod.y;
        rgb = min(rgb + vec3(float(g & 0xffu), float((g >> 8) & 0xffu), float((g >> 16) & 0xffu)) / 255.0, vec3(1.0));
    }
    if (v_lod.x != 0u) rgb *= vec3(0.6, 1.0, 0.6);
    rgb = mix(fog_colour.rgb, rgb, v_fog);
    colour = display_blend(vec4(rgb, min(alpha / 128.0, 1.0)));
}
