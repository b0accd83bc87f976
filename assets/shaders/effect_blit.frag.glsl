#version 450
// variants: DISPLAY_TO_BYTES | DISPLAY_TO_FRAME
// The copies around the display-space effect pass: DISPLAY_TO_BYTES takes
// the frame into the 8-bit display target, DISPLAY_TO_FRAME takes the
// display target back. The frame already holds 8-bit display values (every
// target keeps its bytes as shaders write them, with no conversion to
// linear light), so the transfer both ways is the identity and a pixel no
// effect touched comes back byte for byte; each pixel reads its own texel.

layout(binding = 0) uniform sampler2D source;

layout(location = 0) out vec4 colour;

void main() {
    // Both directions (DISPLAY_TO_BYTES, DISPLAY_TO_FRAME) are the same copy.
    colour = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
}
