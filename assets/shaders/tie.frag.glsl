#version 450
// variants: GS_ATEST_PASS | GS_ATEST_FAIL
// A tie's texture modulated by its light colour as the console's GS does it
// (128 stands for 1.0), the alpha test of the draw layer against GS_AREF (on
// the same 0..128 scale), then the fog.

#ifndef GS_AREF
#define GS_AREF 0
#endif

layout(std430, binding = 2) readonly buffer Fog {
    vec4 fog_colour;
    vec4 fog_ramp;
    vec4 fog_extra;
};
layout(std140, binding = 3) uniform TieParams {
    vec4 params;  // 32, the image's highest mip level, the LOD tint, 0
};
layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 2) in float v_fog;
layout(location = 3) flat in uint v_tex1;
layout(location = 4) flat in uint v_lod;

layout(location = 0) out vec4 colour;

void main() {
    // TEX1's MXL bits cap the mip level, as the image's own count does.
    float top = min(float((v_tex1 >> 2) & 7u), params.y);
    vec4 texel = textureLod(tex, v_uv, min(textureQueryLod(tex, v_uv).x, top));
    float alpha = texel.a * 255.0 * v_colour.a;
#if defined(GS_ATEST_PASS)
    if (alpha < float(GS_AREF)) discard;
#elif defined(GS_ATEST_FAIL)
    if (alpha >= float(GS_AREF)) discard;
#endif
    vec3 rgb = min(texel.rgb * v_colour.rgb, vec3(1.0));
    if (params.z > 0.5) rgb *= v_lod == 0u ? vec3(1.0, 0.6, 0.6) : v_lod == 1u ? vec3(0.6, 1.0, 0.6) : vec3(0.6, 0.6, 1.0);
    rgb = mix(fog_colour.rgb, rgb, v_fog);
    colour = vec4(rgb, min(alpha / 128.0, 1.0));
}
