// What a sky fragment stage reads and writes: the face's or sprite's texture,
// its texture coordinates and vertex colour (128 stands for 1.0), and the
// colour out.

layout(binding = 0) uniform sampler2D tex;

layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_colour;

layout(location = 0) out vec4 colour;
