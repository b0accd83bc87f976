#version 450
// The tint of a camera under water: the console laid a flat sprite of the
// tint colour over the finished frame, blended by its alpha (128 is fully
// opaque) on the frame's 8-bit values: frame + (tint - frame) * a / 128.

layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform UnderwaterTint {
    uvec4 rgba;  // each 0..255
};

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

void main() {
    const vec4 frame = texture(picture, source_uv);
    const vec3 tint = vec3(rgba.rgb) / 255.0;
    const float a = float(rgba.a) / 128.0;
    colour = vec4(clamp(frame.rgb + (tint - frame.rgb) * a, 0.0, 1.0), frame.a);
}
