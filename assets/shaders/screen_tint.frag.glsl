#version 450
// Up to four flat colours laid over the 3D picture in slot order, each by
// its blend byte read as the console's alpha-blend selectors: bits 0-1 A,
// 2-3 B, 4-5 C, 6-7 D; A, B and D choose the tint's colour (0), the
// picture's (1) or zero (2); C the tint's alpha (0), the picture's (1) or
// the fixed alpha (2, 128 here). The result, on the picture's 8-bit values,
// is (A - B) * C / 128 + D, clamped. Alphas are in the console's scale:
// 128 is opaque.

layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform ScreenTint {
    uvec4 tint[4];   // red, green, blue, alpha; each 0..255
    uvec4 blend;     // one blend byte per tint
    uvec4 count;     // x: tints in use
};

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

vec3 pick_colour(uint sel, vec3 src, vec3 dst) {
    if (sel == 0u) return src;
    if (sel == 1u) return dst;
    return vec3(0.0);
}

void main() {
    const vec4 frame = texture(picture, source_uv);
    if (count.x == 0u) {
        colour = frame;  // no tint: the picture as it is
        return;
    }
    vec3 dst = frame.rgb * 255.0;
    const float dst_alpha = frame.a * 128.0;
    const uint n = min(count.x, 4u);
    for (uint i = 0u; i < n; ++i) {
        const vec3 src = vec3(tint[i].rgb);
        const float src_alpha = float(tint[i].a);
        const uint b = blend[i] & 255u;
        const uint a_sel = b & 3u, b_sel = (b >> 2) & 3u, c_sel = (b >> 4) & 3u, d_sel = (b >> 6) & 3u;
        const float c = c_sel == 0u ? src_alpha : (c_sel == 1u ? dst_alpha : 128.0);
        const vec3 result = (pick_colour(a_sel, src, dst) - pick_colour(b_sel, src, dst)) * (c / 128.0) +
                            pick_colour(d_sel, src, dst);
        dst = clamp(result, 0.0, 255.0);
    }
    colour = vec4(dst / 255.0, frame.a);
}
