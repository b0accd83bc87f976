#version 450
// The image as it stands (colours stay sRGB-encoded bytes), unlit.

layout(binding = 0) uniform sampler2D sprite_image;

layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 colour;

void main() {
    colour = texture(sprite_image, v_uv);
}
