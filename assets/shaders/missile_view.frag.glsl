#version 450
// The missile camera's look: inside the camera's rectangle the picture is
// cut into bands of `band` lines of the console's `screen_height`-line
// screen, and the first `dark_lines` lines of every band are darkened by
// mode / 128 (the console's alpha scale: 15 on the darker levels, 23 on the
// others). Pixels outside the rectangle are left as they are.

layout(binding = 0) uniform sampler2D picture;
layout(std140, binding = 2) uniform MissileViewOverlay {
    vec4 rect;  // x, y, width, height in physical pixels, from the top left
    int mode;
    uint screen_height;
    uint band;
    uint dark_lines;
};

layout(location = 0) in vec2 source_uv;
layout(location = 0) out vec4 colour;

void main() {
    const vec4 frame = texture(picture, source_uv);
    const vec2 pixel = source_uv * vec2(textureSize(picture, 0));
    const vec2 local = (pixel - rect.xy) / max(rect.zw, vec2(1.0));
    if (any(lessThan(local, vec2(0.0))) || any(greaterThanEqual(local, vec2(1.0))) || band == 0u) {
        colour = frame;
        return;
    }
    const uint line = uint(local.y * float(screen_height));
    const float shade = line % band < dark_lines ? 1.0 - clamp(float(mode), 0.0, 128.0) / 128.0 : 1.0;
    colour = vec4(frame.rgb * shade, frame.a);
}
