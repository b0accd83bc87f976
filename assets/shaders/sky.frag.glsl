#version 450
// variants: SKY_TEXTURED
#extension GL_GOOGLE_include_directive : require
// A sky face: its vertex colour, times the texture on textured shells, as
// the console's GS modulates them (128 stands for 1.0).

#include "sky_fragment.inc.glsl"

void main() {
    vec4 c = v_colour;
#ifdef SKY_TEXTURED
    vec4 texel = texture(tex, v_uv) * (255.0 / 128.0);
    c *= texel;
#endif
    colour = vec4(min(c.rgb, vec3(1.0)), min(c.a, 1.0));
}
