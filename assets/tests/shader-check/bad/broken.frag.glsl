// variants: BREAK_IT
#version 450 core
layout(location = 0) out vec4 out_colour;
void main() {
#ifdef BREAK_IT
    out_colour = undefined_name;
#else
    out_colour = vec4(1.0);
#endif
}
