#version 450
// Each face of a closed volume in front of the world adds +1 (front) or -1
// (back): a pixel whose surface lies inside the volume keeps a count that is
// not 0, one outside counts both walls and keeps 0.

layout(location = 0) out vec4 count;

void main() { count = vec4(gl_FrontFacing ? 1.0 : -1.0, 0.0, 0.0, 0.0); }
