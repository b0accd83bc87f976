#version 450
#extension GL_GOOGLE_include_directive : require
// The sky's stars as sprites: corner v of the mesh is corner v mod 4 of
// star v / 4. A star's record holds its place (render axes, relative to the
// viewer), the 2 × 2 matrix that turns a corner (±1, ±1) into a screen
// offset in pixels, its colour and its flag; records at or past the
// buffer's count are left over from earlier frames and are not drawn.

#include "view.inc.glsl"

layout(std430, binding = 2) readonly buffer Stars {
    uint star_count;
    uint star_pad[3];
    uint star_words[];  // 12 per star
};

layout(location = 1) in uint corner_number;

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;

void main() {
    uint star = corner_number / 4u;
    uint corner = corner_number % 4u;
    if (star >= star_count) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        v_uv = vec2(0.0);
        v_colour = vec4(0.0);
        return;
    }
    uint at = 12u * star;
    vec3 place = vec3(uintBitsToFloat(star_words[at]), uintBitsToFloat(star_words[at + 1u]),
                      uintBitsToFloat(star_words[at + 2u]));
    mat2 m = mat2(uintBitsToFloat(star_words[at + 3u]), uintBitsToFloat(star_words[at + 4u]),
                  uintBitsToFloat(star_words[at + 5u]), uintBitsToFloat(star_words[at + 6u]));
    vec2 c = vec2((corner & 1u) == 0u ? -1.0 : 1.0, (corner & 2u) == 0u ? 1.0 : -1.0);
    vec4 clip = clip_from_view * vec4(mat3(view_from_world) * place, 1.0);
    vec2 offset = m * c;
    // Pixels to clip space at this depth; depth reversed, 0 the farthest.
    clip.xy += offset * 2.0 / viewport.zw * clip.w;
    gl_Position = vec4(clip.xy, 0.0, clip.w);
    v_uv = vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5);
    uint rgba = star_words[at + 8u];
    v_colour = vec4(float(rgba & 0xffu), float((rgba >> 8) & 0xffu), float((rgba >> 16) & 0xffu),
                    float(rgba >> 24)) / 128.0;
}
