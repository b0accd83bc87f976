// The instance record of a tie or shrub (the stage declares instance_words):
// its words as floats, its matrix rows, and a vertex of the class placed in
// the world after its wind sway (the sway bends the class along its console
// x and y by its height).

float word_f(uint at) { return uintBitsToFloat(instance_words[at]); }
vec4 row(uint base, uint k) {
    return vec4(word_f(base + 4u * k), word_f(base + 4u * k + 1u), word_f(base + 4u * k + 2u), word_f(base + 4u * k + 3u));
}
vec3 instance_world(uint base, vec3 p, vec2 sway) {
    p.xy += sway * p.z;
    vec4 r0 = row(base, 0u), r1 = row(base, 1u), r2 = row(base, 2u), t = row(base, 3u);
    return r0.xyz * p.x + r1.xyz * p.y + r2.xyz * p.z + t.xyz;
}
