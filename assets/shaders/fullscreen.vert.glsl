#version 450
// The full-screen triangle of the full-screen passes: three vertices, no
// buffers. It covers the viewport; `source_uv` is the coordinate of the same
// pixel in the picture the pass reads (source_rect: the viewport's offset
// and size as shares of the texture).
layout(location = 0) uniform vec4 source_rect;
layout(location = 0) out vec2 source_uv;

void main() {
    // (0, 0), (2, 0), (0, 2): uv (0, 0) is the viewport's top left.
    const vec2 uv = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    source_uv = source_rect.xy + uv * source_rect.zw;
    gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
