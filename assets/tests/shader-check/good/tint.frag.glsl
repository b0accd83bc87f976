// variants: WITH_FOG | WITH_FOG, ALPHA_TEST
#version 450 core
layout(location = 0) in vec4 v_colour;
layout(location = 0) out vec4 out_colour;
void main() {
    vec4 c = v_colour;
#ifdef WITH_FOG
    c.rgb *= 0.5;
#endif
#ifdef ALPHA_TEST
    if (c.a < 0.5) discard;
#endif
    out_colour = c;
}
