#version 450
// One of the console's end-of-frame anti-alias blits, on the picture's 416
// console lines. A blit pass (copy 0) averages the two samples `offset`
// lines above and below each pixel: with the half-line offset each is the
// mean of two neighbouring lines, so a line keeps half its own colour and
// takes a quarter from each neighbour. A copy pass (copy 1) reads line
// min((c - offset) * scale + offset, limit) for the pixel at line c: the
// first copy stretches the 415 lines above the last over all 416, the
// second copies line for line.

layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform AaBlit {
    vec4 line;   // x: scale, y: offset in lines, z: highest line read, w: 0
    uvec4 kind;  // x: 1 for a copy pass, 0 for a blit pass
};

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

const float kConsoleLines = 416.0;

vec4 at_line(float l) { return texture(picture, vec2(source_uv.x, l / kConsoleLines)); }

void main() {
    const float c = source_uv.y * kConsoleLines;
    if (kind.x != 0u) {
        colour = at_line(min((c - line.y) * line.x + line.y, line.z));
    } else {
        colour = 0.5 * (at_line(c - line.y) + at_line(c + line.y));
    }
}
