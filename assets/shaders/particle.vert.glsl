#version 450
// variants: PARTICLE_DEPTH_PASS
#extension GL_GOOGLE_include_directive : require
// The level's particles: corner v of the sprite mesh is corner v mod 4 of
// record v / 4 of the bound instance list; records at or past the list's
// count are left over from earlier frames and are not drawn. A record is a
// sprite around its centre (kind 0: axes U and V are screen offsets already
// divided by the depth, in console pixels of a 512-wide screen; kind 1: they
// are world-unit offsets in the plane facing the camera) or a streak
// between two points (kinds 2 and 3, a colour at each end). Colours use the
// console's scale, 128 for full.

#include "view.inc.glsl"

layout(std430, binding = 3) readonly buffer ParticleInstances {
    uint particle_count;
    uint particle_pad[3];
    uint particle_words[];  // 12 per record
};

layout(location = 1) in uint corner_number;  // the mesh's SpriteCorner

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;
layout(location = 2) flat out uint v_layer;
layout(location = 3) flat out uint v_additive;

float particle_word(uint at) { return uintBitsToFloat(particle_words[at]); }

vec4 particle_rgba(uint rgba) {
    return vec4(float(rgba & 0xffu), float((rgba >> 8) & 0xffu), float((rgba >> 16) & 0xffu), float(rgba >> 24)) /
           128.0;
}

void main() {
    uint record = corner_number / 4u;
    uint corner = corner_number % 4u;
    if (record >= particle_count) {
        gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
        v_uv = vec2(0.0);
        v_colour = vec4(0.0);
        v_layer = 0u;
        v_additive = 0u;
        return;
    }
    uint at = 12u * record;
    uint flags = particle_words[at + 9u];
    uint kind = (flags >> 18) & 3u;
    v_layer = flags & 0xffffu;
    v_additive = (flags >> 16) & 1u;
    vec2 c = vec2((corner & 1u) == 0u ? -1.0 : 1.0, (corner & 2u) == 0u ? 1.0 : -1.0);
    v_uv = vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5);
    vec3 first = vec3(particle_word(at), particle_word(at + 1u), particle_word(at + 2u));
    vec3 right = world_from_view[0].xyz;
    vec3 up = world_from_view[1].xyz;
    if (kind >= 2u) {
        // A streak: end 0 at the first point, end 1 at the second, reaching
        // its float in world units to either side of the line as seen (the
        // spawners' widths, 0.015 at a raindrop's tail, are world units, not
        // sprite size units).
        vec3 second = vec3(particle_word(at + 4u), particle_word(at + 5u), particle_word(at + 6u));
        bool far_end = (corner & 1u) != 0u;
        vec3 p = far_end ? second : first;
        float width = far_end ? particle_word(at + 7u) : particle_word(at + 3u);
        vec3 eye = world_from_view[3].xyz;
        vec3 along = second - first;
        vec3 across = cross(along, p - eye);
        float n = length(across);
        across = n > 0.0 ? across / n : right;
        vec3 world = p + across * (c.y * max(width, 0.0));
        gl_Position = clip_from_world * vec4(world, 1.0);
        v_colour = particle_rgba(far_end ? particle_words[at + 10u] : particle_words[at + 8u]);
        return;
    }
    vec2 u = vec2(particle_word(at + 3u), particle_word(at + 4u));
    vec2 v = vec2(particle_word(at + 5u), particle_word(at + 6u));
    vec2 offset = u * c.x + v * c.y;
    v_colour = particle_rgba(particle_words[at + 8u]);
    if (((flags >> 17) & 1u) != 0u) {
        gl_Position = clip_from_world * vec4(first + right * offset.x + up * offset.y, 1.0);
        return;
    }
    vec4 clip = clip_from_world * vec4(first, 1.0);
    // Console pixels (256 to the half width) to clip space at this depth.
    clip.xy += vec2(offset.x, offset.y * viewport.z / max(viewport.w, 1.0)) / 256.0 * clip.w;
    gl_Position = clip;
}
