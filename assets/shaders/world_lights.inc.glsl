// The point lights of the world shaders: a 16-bit light word names up to
// four of the eight slots of the 256-byte point-light table (one 4-bit field
// each, lowest first; 0xf empty). Each table entry is eight floats: the
// light's position (render axes, world units), its radius, then its colour
// (red, green, blue, 0 to 1) and a fourth value, the light's weight, which
// lighting does not use: the lights the game makes, blast glows among them,
// all leave it 0, and the moby lighting sums colour times
// reach alone, so the world does the same. The shader that takes this in
// defines world_light_table_word(k), word k (0 to 63) of its table.
uint world_light_table_word(uint k);

// The light the word's slots add at a point: the colour, falling off
// linearly to nothing at each light's radius.
vec3 world_lights_at(uint light_word, vec3 world_position) {
    vec3 sum = vec3(0.0);
    for (uint f = 0u; f < 4u; ++f) {
        uint slot = (light_word >> (4u * f)) & 0xfu;
        if (slot == 0xfu) continue;
        uint base = (slot & 7u) * 8u;
        vec3 at = vec3(uintBitsToFloat(world_light_table_word(base)), uintBitsToFloat(world_light_table_word(base + 1u)),
                       uintBitsToFloat(world_light_table_word(base + 2u)));
        float radius = uintBitsToFloat(world_light_table_word(base + 3u));
        if (!(radius > 0.0)) continue;
        vec3 colour = vec3(uintBitsToFloat(world_light_table_word(base + 4u)),
                           uintBitsToFloat(world_light_table_word(base + 5u)),
                           uintBitsToFloat(world_light_table_word(base + 6u)));
        float reach = 1.0 - distance(at, world_position) / radius;
        if (reach > 0.0) sum += colour * reach;
    }
    return sum;
}
