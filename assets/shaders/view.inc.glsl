// The view block every vertex stage reads (binding 0): the world's, the
// sky's and the platform's sprites.
layout(std140, binding = 0) uniform View {
    mat4 clip_from_world;
    mat4 clip_from_view;
    mat4 view_from_world;
    mat4 world_from_view;
    vec4 viewport;
};
