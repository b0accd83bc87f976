// The vertex stage the renderer tests draw their flat-coloured meshes with:
// positions only, through the view block and the mesh's transform.
#pragma once

namespace qz::platform::test {

inline constexpr const char* kFlatWorldVert = R"(#version 450
layout(std140, binding = 0) uniform View {
    mat4 clip_from_world; mat4 clip_from_view; mat4 view_from_world; mat4 world_from_view; vec4 viewport;
};
layout(location = 0) uniform mat4 world_from_local;
layout(location = 0) in vec3 position;
void main() { gl_Position = clip_from_world * world_from_local * vec4(position, 1.0); }
)";

}  // namespace qz::platform::test
