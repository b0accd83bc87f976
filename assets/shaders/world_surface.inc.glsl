// The world geometry's fragment stage: the texture modulated by the vertex
// colour as the console's GS does it (128 stands for 1.0), the alpha test of
// the draw layer against GS_AREF (on the same 0..128 scale), then the fog.
// Variants: GS_ATEST_PASS keeps what passes the test, GS_ATEST_FAIL what
// fails it.

#include "gs_alpha_test.inc.glsl"

#include "world_fog.inc.glsl"

layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 2) in float v_fog;
layout(location = 3) flat in uint v_tex1;
layout(location = 4) flat in uint v_lod;

layout(location = 0) out vec4 colour;

// highest_mip: the image's highest mip level; lod_tint: colour each level of
// detail apart (red, green, blue for 0, 1, 2).
void world_surface(float highest_mip, bool lod_tint) {
    // TEX1's MXL bits cap the mip level, as the image's own count does.
    float top = min(float((v_tex1 >> 2) & 7u), highest_mip);
    vec4 texel = textureLod(tex, v_uv, min(textureQueryLod(tex, v_uv).x, top));
    float alpha = texel.a * 255.0 * v_colour.a;  // console scale, 128 opaque
    gs_alpha_test(alpha);
    vec3 rgb = min(texel.rgb * v_colour.rgb, vec3(1.0));
    if (lod_tint) rgb *= v_lod == 0u ? vec3(1.0, 0.6, 0.6) : v_lod == 1u ? vec3(0.6, 1.0, 0.6) : vec3(0.6, 0.6, 1.0);
    rgb = mix(fog_colour.rgb, rgb, v_fog);
    colour = vec4(rgb, min(alpha / 128.0, 1.0));
}
