// The quads of the two ring effects: the Zazaroz's expanding rings and the
// Vazor-e-Vid's beam (strands, pulse discs, muzzle flare and tube). Pure
// functions of their inputs, host single precision, nothing random.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qz-game/src/hero_state/zazaroz_block.hpp"
#include "qz-game/src/hero_state/morph_beam.hpp"
#include "qz-game/src/hero_state/tesla_mesh.hpp"

namespace qz::game {

// Texture keys of the beam's quads (the strands use the Tesla strip's 14
// and 16).
namespace morph_key {
inline constexpr uint64_t kPulse = 8;
inline constexpr uint64_t kFlare = 11;
inline constexpr uint64_t kTube = 13;
}  // namespace morph_key

// The body colour of the beam, and the same with alpha 0.
inline constexpr uint32_t kMorphColour = 0x407f207fu;
inline constexpr uint32_t kMorphGoldColour = 0x60007f00u;

// One ring of the Zazaroz: its distance out along the axis, its life, the
// word its alpha is scaled from, and whether it is drawn.
struct ZazarozRingRecord {
    float radius = 0;
    int16_t life = 0;
    int16_t ring_word = 0;
    uint8_t active = 0;
};

// What the ring builder reads of the Zazaroz's block.
struct ZazarozRingMeshInput {
    std::array<ZazarozRingRecord, 10> rings{};
    float ring_rate = 0;
    MorphVec ring_center{};
    MorphVec ring_axis{};
    MorphVec ring_back{};
};

// The builder's view of the Zazaroz's block: the ten rings in record order
// with their 16-bit life and word read as signed, the rate and the frame.
ZazarozRingMeshInput zazaroz_ring_mesh_input(const ZazarozState& z);

// One square per active ring, in record order: it grows from half-size 0.3
// to 10 and its alpha from the ring word to 0 as its life runs out. UVs and
// colours only; the renderer gives the texture.
std::vector<FxPrim> build_zazaroz_ring_mesh(const ZazarozRingMeshInput& rings);

// The beam's quads in drawing order: the two strands (ribbons 14, glows
// 16), one disc (8) per active pulse, the two flare squares (11) and the
// tube's segments that face the eye (13), two layers each, fading out at
// the far end.
std::vector<FxKeyedQuad> build_reactive_ring_mesh(const MorphBeam& beam, const MorphVec& eye);

// Whether the tube segment from ring point p1 to q (with p2 on the ring
// before) is drawn for the eye: it faces it, or the test is not a number.
bool morph_tube_faces(const MorphVec& q, const MorphVec& p1, const MorphVec& p2, const MorphVec& eye);

}  // namespace qz::game
