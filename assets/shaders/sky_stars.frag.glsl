#version 450
#extension GL_GOOGLE_include_directive : require
// A star sprite: its colour times its texture, added over the sky with the
// target's alpha kept (128 stands for 1.0).

#include "sky_fragment.inc.glsl"

void main() {
    vec4 c = v_colour * texture(tex, v_uv) * (255.0 / 128.0);
    colour = vec4(min(c.rgb * c.a, vec3(1.0)), min(c.a, 1.0));
}
