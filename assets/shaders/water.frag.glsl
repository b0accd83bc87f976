#version 450
// The water's texel at the console's alpha scale (128 for full) times the
// layer's alpha factor, written premultiplied, faded by the fog.

layout(binding = 0) uniform sampler2D water_texture;
layout(std140, binding = 3) uniform WaterParams {
    vec4 alpha_mode;
    uvec4 indices;
};

layout(location = 0) in vec2 v_uv;
layout(location = 1) in float v_fog;
layout(location = 0) out vec4 colour;

void main() {
    vec4 texel = texture(water_texture, v_uv);
    float alpha = clamp(texel.a * (255.0 / 128.0) * alpha_mode.x, 0.0, 1.0) * v_fog;
    colour = vec4(texel.rgb * alpha, alpha);
}
