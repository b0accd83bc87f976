#version 450
// variants: FX_OPAQUE | DISPLAY_BLEND_ADD | DISPLAY_BLEND_MIX
#extension GL_GOOGLE_include_directive : require
// An effect group's texel modulated by its vertex colour, as the console
// blends them: colour and texel alpha both have 128 for full, the result is
// written premultiplied. params.x is the console blend mode: 0 blends over
// the frame (alpha kept), 1 adds (alpha 0, so the "over" blend adds);
// params.y set subtracts (the pipeline's reverse-subtract blend); params.w
// set draws opaque (FX_OPAQUE). Drawn in an effect layer (DISPLAY_BLEND_ADD
// or DISPLAY_BLEND_MIX), the layer's display blend decides instead.

#include "display_blend.inc.glsl"

layout(binding = 0) uniform sampler2D fx_texture;
layout(std140, binding = 2) uniform FxFog {
    vec4 fog_colour;
    vec4 fog_ramp;
};
layout(std140, binding = 3) uniform FxParams {
    vec4 params;
};

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;
layout(location = 2) in float v_fog;
layout(location = 0) out vec4 colour;

void main() {
    vec4 texel = texture(fx_texture, v_uv);
    vec3 rgb = min(texel.rgb * v_colour.rgb, vec3(1.0));
    float alpha = min(texel.a * (255.0 / 128.0) * v_colour.a, 1.0);
    // Fog fades an effect towards nothing rather than towards the fog colour.
    alpha *= v_fog;
#if defined(DISPLAY_BLEND_ADD) || defined(DISPLAY_BLEND_MIX)
    colour = display_blend(vec4(rgb, alpha));
#elif defined(FX_OPAQUE)
    colour = vec4(rgb, 1.0);
#else
    if (params.y > 0.5) {
        colour = vec4(rgb * alpha, 0.0);
    } else if (params.x > 0.5) {
        colour = vec4(rgb * alpha, 0.0);
    } else {
        colour = vec4(rgb * alpha, alpha);
    }
#endif
}
