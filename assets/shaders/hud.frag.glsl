#version 450
// variants: HUD_PRIMS,GS_AREF=0 | HUD_PRIMS,HUD_ADD,GS_AREF=0 | HUD_COMPOSITE,HUD_ENTRY_COMPOSITE | HUD_COMPOSITE,HUD_ENTRY_COMPOSITE_STATIC | HUD_COMPOSITE,HUD_ENTRY_COMPOSITE_OVER_SUB | HUD_COMPOSITE,HUD_ENTRY_COMPOSITE_OVER_OUT
// HUD primitives: texels read by integer coordinates inside the primitive's
// atlas rectangle, modulated by the vertex colour on the console's scale
// (0x80 is 1.0), cut to the scissor, written premultiplied (alpha may pass
// 1 in the float targets). Composites: a HUD target over the window.
#extension GL_GOOGLE_include_directive : require

#include "view.inc.glsl"

layout(location = 0) out vec4 frag_colour;

#ifdef HUD_PRIMS
layout(binding = 0) uniform sampler2D atlas;

layout(location = 0) in vec2 v_uv;
layout(location = 1) flat in uint v_rgba;
layout(location = 2) flat in uvec4 v_tex;
layout(location = 3) flat in uvec4 v_scissor;

void main() {
    // The scissor is inclusive, in target pixels from the top-left; window
    // coordinates already count from the top (the clip control's origin).
    vec2 pixel = gl_FragCoord.xy - viewport.xy;
    if (pixel.x < float(v_scissor.x) || pixel.x >= float(v_scissor.y) + 1.0 || pixel.y < float(v_scissor.z) ||
        pixel.y >= float(v_scissor.w) + 1.0)
        discard;
    vec4 colour = vec4(float(v_rgba & 0xFFu), float((v_rgba >> 8) & 0xFFu), float((v_rgba >> 16) & 0xFFu),
                       float(v_rgba >> 24)) / 128.0;
    if ((v_tex.z & 1u) != 0u) {
        ivec2 origin = ivec2(int(v_tex.x & 0xFFFFu), int(v_tex.x >> 16));
        ivec2 size = max(ivec2(int(v_tex.y & 0xFFFFu), int(v_tex.y >> 16)), ivec2(1));
        ivec2 texel = clamp(ivec2(floor(v_uv)), ivec2(0), size - 1);
        vec4 t = texelFetch(atlas, origin + texel, 0);
        // The atlas keeps console alpha (0x80 opaque) in its 8-bit channel.
        t.a = t.a * (255.0 / 128.0);
        colour = vec4(t.rgb * colour.rgb * 2.0, t.a * colour.a);
    } else {
        colour.rgb *= 2.0;
    }
    colour.rgb = min(colour.rgb, vec3(2.0)) * 0.5;
#ifdef HUD_ADD
    frag_colour = vec4(colour.rgb * colour.a, 0.0);
#else
    frag_colour = vec4(colour.rgb * colour.a, colour.a);
#endif
}
#else
layout(binding = 0) uniform sampler2D target;
layout(std140, binding = 1) uniform HudParams {
    vec4 params;  // x: 1 smooth, 0 sharp
};

layout(location = 0) in vec2 v_uv;

vec4 hud_target_sample() {
    ivec2 size = textureSize(target, 0);
    vec4 sharp = texelFetch(target, clamp(ivec2(v_uv * vec2(size)), ivec2(0), size - 1), 0);
    return mix(sharp, texture(target, v_uv), clamp(params.x, 0.0, 1.0));
}

void main() {
    vec4 c = hud_target_sample();
    float a = max(c.a, 0.0);
#if defined(HUD_ENTRY_COMPOSITE) || defined(HUD_ENTRY_COMPOSITE_STATIC)
    // Premultiplied over, the alpha up to 1.
    frag_colour = vec4(c.rgb, min(a, 1.0));
#elif defined(HUD_ENTRY_COMPOSITE_OVER_SUB)
    // Only where alpha passes 1: the frame under it scaled by 2 - alpha
    // (reverse subtract: destination x source alpha - source).
    if (a <= 1.0) discard;
    frag_colour = vec4(vec3(0.0), clamp(2.0 - a, 0.0, 1.0));
#else
    // Only where alpha passes 1 (subtract: source - destination): the
    // colour at its full alpha less what the passes before left there.
    if (a <= 1.0) discard;
    frag_colour = vec4(c.rgb * a, 0.0);
#endif
}
#endif
