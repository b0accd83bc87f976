#version 450
// The cut-scene fade: the picture blended towards one flat colour by the
// fade's alpha, in the console's scale (128 is the full colour, 0 the
// picture as it is).

layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform SceneFade {
    ivec4 fade;  // red, green, blue (0 or 255), alpha (0..128)
};

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

void main() {
    const vec4 frame = texture(picture, source_uv);
    const float a = clamp(float(fade.w), 0.0, 128.0) / 128.0;
    const vec3 target = vec3(fade.xyz) / 255.0;
    colour = vec4(mix(frame.rgb, target, a), frame.a);
}
