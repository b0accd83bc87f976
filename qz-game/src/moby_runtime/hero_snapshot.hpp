// The hero snapshot: the per-frame copy of the hero that class code reads,
// with four override slots through which class code asks the tick to act on
// the hero after the moby run.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/moby_runtime/hero_currents.hpp"
#include "qz-game/src/moby_runtime/hero_mirrors.hpp"

namespace qz::game {

struct HeroOverride {
    uint8_t kind = 255;  // 255 = free
    uint8_t byte_arg = 0;
    uint16_t short_arg = 0;
    uint32_t word_arg = 0;
    std::array<uint8_t, 16> block{};
    uint32_t word2_arg = 0;
    uint64_t reference = 0;
    friend bool operator==(const HeroOverride&, const HeroOverride&) = default;
};

// The walk-to-point override (kind 4): the hero walks to a point and turns to
// a heading (the states 101 to 103). The block's four words hold the point's
// x, y and z and the heading; the word argument holds the done word (non-zero:
// the turn at the point ends at once).
inline constexpr uint8_t kWalkToPointOverride = 4;

struct WalkToPoint {
    std::array<formats::Ps2Float, 3> point{};
    formats::Ps2Float heading{};
    uint32_t done = 0;
    friend bool operator==(const WalkToPoint&, const WalkToPoint&) = default;
};

inline HeroOverride walk_to_point_override(const WalkToPoint& walk) {
    HeroOverride o;
    o.kind = kWalkToPointOverride;
    const uint32_t words[4] = {walk.point[0].bits, walk.point[1].bits, walk.point[2].bits, walk.heading.bits};
    std::memcpy(o.block.data(), words, sizeof(words));
    o.word_arg = walk.done;
    return o;
}

inline WalkToPoint walk_to_point_of(const HeroOverride& o) {
    uint32_t words[4];
    std::memcpy(words, o.block.data(), sizeof(words));
    WalkToPoint w;
    for (size_t k = 0; k < 3; ++k) w.point[k] = formats::Ps2Float::from_bits(words[k]);
    w.heading = formats::Ps2Float::from_bits(words[3]);
    w.done = o.word_arg;
    return w;
}

// An edit of the shared record table that the tick applies after the run:
// when the flag is set, the tenth word of entry `index` becomes `value`.
struct SharedTableEdit {
    uint8_t flag = 0;
    uint16_t index = 0;
    uint32_t value = 0;
    friend bool operator==(const SharedTableEdit&, const SharedTableEdit&) = default;
};

// A sprite for the hero's HUD panel that moby code asks for, under a frame
// key: `in_world` reads 2 when there is none.
struct SnapshotSprite {
    uint32_t in_world = 2;
    uint32_t texture = 0;
    formats::Ps2Float size{};
    uint32_t colour = 0;
    friend bool operator==(const SnapshotSprite&, const SnapshotSprite&) = default;
};

// A request to set one hero value: taken when `present` reads 1.
struct SnapshotWordRequest {
    uint32_t present = 0;
    uint32_t value = 0;
    friend bool operator==(const SnapshotWordRequest&, const SnapshotWordRequest&) = default;
};

// A grind path's sphere radius set by class code: `used` 0 marks a free slot.
struct SnapshotPathChange {
    uint32_t used = 0;
    uint16_t path = 0;
    formats::Ps2Float radius{};
    friend bool operator==(const SnapshotPathChange&, const SnapshotPathChange&) = default;
};

struct SnapshotShortRequest {
    uint16_t present = 0;
    uint16_t value = 0;
    friend bool operator==(const SnapshotShortRequest&, const SnapshotShortRequest&) = default;
};

// A request to set a word and a float of the hero together.
struct SnapshotPairRequest {
    uint32_t present = 0;
    uint32_t word = 0;
    formats::Ps2Float value{};
    friend bool operator==(const SnapshotPairRequest&, const SnapshotPairRequest&) = default;
};

// A request to set eight bytes of the hero.
struct SnapshotBytesRequest {
    uint32_t present = 0;
    std::array<uint8_t, 8> bytes{};
    friend bool operator==(const SnapshotBytesRequest&, const SnapshotBytesRequest&) = default;
};

struct HeroSnapshot {
    uint64_t state_word = 0;  // 2 marks an empty cache; 1: `owner_moby` is set
    uint32_t posed = 0;
    std::array<formats::Ps2Float, 3> pose_position{};
    std::array<formats::Ps2Float, 2> pose_heading{};  // the yaw, then the placement word (its bits)
    // When the flag is set the tick takes the level value over (flushed).
    uint8_t level_value_flag = 0;
    formats::Ps2Float level_value{};
    std::array<SharedTableEdit, 8> table_edits{};
    uint32_t mode_word = 2;
    std::array<HeroOverride, 4> overrides{};
    std::array<formats::Ps2Vec, 2> copied_vectors{};  // the hero's push velocity and push carry
    // The saved placement, 28 bytes from the flag word on: the flag, the
    // position x and y in the extra bytes, then position z and the three
    // rotation angles. Taken over while the flag's low byte is non-zero.
    uint32_t flag_word = 0;
    std::array<uint8_t, 8> flag_extra{};
    formats::Ps2Vec copied_vector{};
    uint32_t copied_word = 0;
    uint32_t health = 0;
    std::array<uint8_t, 148> copied_block{};
    std::array<uint8_t, 148> second_block{};
    std::array<formats::Ps2Float, 2> two_floats{};
    formats::Ps2Float range = formats::Ps2Float::from_host(9999.0f);
    std::array<uint16_t, 2> two_words{};
    std::array<int16_t, 2> two_values{};
    uint64_t packed_word = 0;
    uint32_t pose_mark = 0;  // 1 once placed this frame: the hero's motion restarts from rest
    uint16_t last_word = 512;
    // Read after the override slots by the override interpreter.
    uint8_t camera_flag = 0;
    uint8_t camera_flag_value = 0;
    uint16_t closing_short = 0;
    uint8_t closing_flag = 0;
    uint8_t lava_contact = 0;  // 1 once the hero has gone through the lava surface this frame
    formats::Ps2Float water_height{};  // the hero record's; the water managers write a new height
    uint16_t water_mode = 0;           // the water plane writes 5
    uint8_t pickup_hold = 0;           // set by the gold bolt while its pick-up scene holds the hero
    // When the flag is set, the hero's damage immunity in frames (the health pickup's cheat).
    uint8_t immunity_override_flag = 0;
    int32_t immunity_override = 0;
    uint64_t hud_sprite_key = 0;
    SnapshotSprite hud_sprite{};
    HeroCurrents currents{};  // the hero record's, as the currents leave them
    // Written by class code that hands the hero an item (the helmet: 1, 7):
    // a present word and a value for the hero's first value request.
    std::array<uint32_t, 2> override_pair{};
    // The owner moby the hero takes while `state_word` reads 1.
    uint64_t owner_moby = 0;
    SnapshotWordRequest value_request_b{};
    SnapshotWordRequest value_request_c{};
    SnapshotWordRequest value_request_e{};
    SnapshotShortRequest value_request_d{};
    SnapshotShortRequest value_request_f{};
    SnapshotShortRequest value_request_g{};
    SnapshotPairRequest pair_request{};
    SnapshotBytesRequest pair_request_b{};
    HeroMirrors mirrors{};
    int32_t boost_time = 0;  // added to the hero's boost timer
    // The carried byte: while the flag is set the tick hands the value to the
    // hero record (the control lift says whether it carries him).
    uint8_t byte_request_flag = 0;
    uint8_t byte_request = 0;
    // Frames during which the hero refuses state changes (the control lift
    // sets it as it moves him); the hero code takes it up.
    uint32_t state_lock = 0;
    uint8_t clear_pull = 0;  // the Vivavezev's released mark goes back to 0
    uint8_t clear_link = 0;  // the hero's link slot goes back to -1
    uint8_t save_here = 0;   // the hero's current placement becomes the saved one
    uint8_t hydro_state = 2;  // 2: no request; else the hydro gadget's full byte
    // Written by the swamp creature as it swallows the hero: the swallowed-state
    // word (0) and its two bytes (1 each).
    uint32_t swallowed_state = 0;
    std::array<uint8_t, 2> swallowed_bytes{};
    // The guards' alert level of the frame (0 calm, 1 suspicious, 2 alarm),
    // the highest a guard published.
    int16_t alert_level = 0;
    // The side word a seller's purchase publishes, and the shimmer panels'
    // two bytes: set while the hero stands by a panel, with his side of it.
    uint32_t side_word = 0;
    uint8_t shimmer_flag = 0;
    uint8_t shimmer_side = 0;
    // New sphere radii of the level's grind paths, for the hero's copy of
    // them: a change goes into the first free slot, dropped when all are used.
    std::array<SnapshotPathChange, 8> path_changes{};
    // When present, the hero's rail-catch word (its catch reaches farther
    // while the word is not 0).
    SnapshotShortRequest rail_catch_request{};
    friend bool operator==(const HeroSnapshot&, const HeroSnapshot&) = default;
};

}  // namespace qz::game
