// A snippet: checked only through the files that take it in.
vec3 shade(vec3 c) { return c * 0.5; }
