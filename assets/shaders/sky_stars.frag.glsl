#version 450
// A star sprite: its colour times its texture, added over the sky with the
// target's alpha kept (128 stands for 1.0).

layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;

layout(location = 0) out vec4 colour;

void main() {
    vec4 c = v_colour * texture(tex, v_uv) * (255.0 / 128.0);
    colour = vec4(min(c.rgb * c.a, vec3(1.0)), min(c.a, 1.0));
}
