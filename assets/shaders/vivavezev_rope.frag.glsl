#version 450
// The rope texture as it stands, on both faces of the ribbon, unlit.

layout(binding = 0) uniform sampler2D rope_texture;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 colour;

void main() {
    colour = texture(rope_texture, v_uv);
}
