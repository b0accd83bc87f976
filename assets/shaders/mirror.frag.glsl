#version 450
// The mirrored picture: each pixel takes the one at the same height on the
// other side of the picture's vertical centre line.

layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform MirrorFlip {
    uint on;  // 1 while the pass runs
};

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

void main() {
    colour = texture(picture, on != 0u ? vec2(1.0 - source_uv.x, source_uv.y) : source_uv);
}
