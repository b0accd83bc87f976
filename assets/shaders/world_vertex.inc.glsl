// What the world geometry's vertex stages share: the view, the fog state,
// the outputs the world surface stage reads, and the way a vertex that is
// not drawn leaves the picture.
#include "view.inc.glsl"

#include "world_fog.inc.glsl"

layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_colour;  // 1.0 is the console's 128
layout(location = 2) out float v_fog;    // 1: no fog
layout(location = 3) flat out uint v_tex1;
layout(location = 4) flat out uint v_lod;

// The fog factor at a view depth in integer units (1: no fog).
float world_fog_at(float depth) {
    float f = clamp(fog_ramp.x * depth + fog_ramp.y, min(fog_ramp.z, fog_ramp.w), max(fog_ramp.z, fog_ramp.w));
    return fog_colour.w > 0.5 ? f / 255.0 : 1.0;
}

// Beyond the far end of the depth range: the triangle is clipped away.
void world_vertex_clip_away() {
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    v_uv = vec2(0.0);
    v_colour = vec4(0.0);
    v_fog = 1.0;
}
