#version 450
// variants: DARKEN=48 | DARKEN=48,SRC_SRGB | DARKEN=48,COPY | DARKEN=48,SRC_SRGB,COPY
// The menu's snapshot of the game frame: the finished picture as if covered
// by black of opacity DARKEN / 128. Targets keep the bytes shaders write
// (no conversion to linear light), and the menu layer's black cover blends
// on those bytes, so the darkening scales them alike; the snapshot is
// opaque, so that it hides the game frame drawn under the layer.
// COPY: the picture unchanged instead (the window's picture onto the window).
// SRC_SRGB: the source's reads come back in linear light; they are encoded
// again, so that the written bytes are the displayed ones.
#ifndef DARKEN
#define DARKEN 48
#endif

layout(binding = 0) uniform sampler2D source;

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

vec4 displayed(vec4 texel) {
#ifdef SRC_SRGB
    const vec3 c = clamp(texel.rgb, 0.0, 1.0);
    const vec3 low = c * 12.92;
    const vec3 high = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return vec4(mix(high, low, lessThanEqual(c, vec3(0.0031308))), texel.a);
#else
    return texel;
#endif
}

void main() {
    const vec4 texel = displayed(texture(source, source_uv));
#ifdef COPY
    colour = texel;
#else
    const float keep = float(128 - DARKEN) / 128.0;
    colour = vec4(texel.rgb * keep, 1.0);
#endif
}
