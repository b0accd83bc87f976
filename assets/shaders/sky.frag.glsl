#version 450
// variants: SKY_TEXTURED
// A sky face: its vertex colour, times the texture on textured shells, as
// the console's GS modulates them (128 stands for 1.0).

layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;

layout(location = 0) out vec4 colour;

void main() {
    vec4 c = v_colour;
#ifdef SKY_TEXTURED
    vec4 texel = texture(tex, v_uv) * (255.0 / 128.0);
    c *= texel;
#endif
    colour = vec4(min(c.rgb, vec3(1.0)), min(c.a, 1.0));
}
