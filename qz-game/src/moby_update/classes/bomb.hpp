// The glove's bomb (class 121, update kind 16): held on the glove while the
// hero carries the bomb glove and wears his own body, thrown with a fuse,
// glowing and spinning in flight, landing on soft floors and sliding,
// exploding on a wall, on any moby but the hero early in its flight, or when
// its fuse runs out; its blast then hits what is around it. Beside it the
// ballistic arc trace the glove aims with, the ground below a moby and the
// explosion scatter (debris, sparks, flashes) that other classes use too.
// Console floats throughout; frame counts scaled; draws in the order written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;

inline constexpr uint16_t kBombMobyClass = 121;

// Byte offsets of the bomb's private block (128 bytes).
namespace bomb_field {
inline constexpr uint64_t kVelocity = 0;      // f32 x4 units a tick
inline constexpr uint64_t kAimPoint = 16;     // f32 x4
inline constexpr uint64_t kAimNormal = 32;    // f32 x4
inline constexpr uint64_t kTrackedAt = 48;    // f32 x4 the tracked target's last position
inline constexpr uint64_t kTrackedMove = 64;  // f32 x4 its movement since the last update
inline constexpr uint64_t kAiming = 80;       // i32 1: aiming on
inline constexpr uint64_t kFuse = 84;         // i16 ticks of flight left (300 at the throw)
inline constexpr uint64_t kAimStopped = 86;   // i16 1: aiming stopped
inline constexpr uint64_t kTracked = 96;      // i32 tracked target row + 1
inline constexpr uint64_t kTrackedTicks = 100;
inline constexpr uint64_t kLanded = 104;      // i16 ticks since landing, 0 in flight
inline constexpr uint64_t kGlow = 106;        // i16 glow counter
inline constexpr uint64_t kSize = 128;
}  // namespace bomb_field

// The held bomb's item class, and the hero's fuse below which the bomb no
// longer passes through him.
inline constexpr uint16_t kBombHeldItemClass = 192;
inline constexpr int16_t kBombPassFuse = 290;

// The look of an explosion scatter: the debris piece, six first and six
// second spark colours and five flash layers {size, ticks, colour}.
struct BombFlashLayer {
    float size = 0.0f;
    int32_t ticks = 0;
    std::array<uint8_t, 4> colour{};
};
struct BombScatterStyle {
    uint16_t debris_class = 0;
    uint8_t combine_flags = 0;
    std::array<uint8_t, 3> debris_colour{};
    std::array<uint32_t, 6> first_colours{};
    std::array<uint32_t, 6> second_colours{};
    std::array<BombFlashLayer, 5> flashes{};
    // The pieces' random opacity (in alpha_low..alpha_high) and random size
    // factor (in size_low..size_high), each only when switched on.
    uint8_t random_alpha = 0;
    int32_t alpha_low = 0, alpha_high = 0;
    uint8_t random_size = 0;
    float size_low = 0.0f, size_high = 0.0f;
};
// The bomb's own style.
const BombScatterStyle& bomb_scatter_style();

struct CreatureFxTemplate;
// The effect moby every bomb explosion (and a plain mine's) leaves at the
// blast.
const CreatureFxTemplate& bomb_blast_fx();

// The blast that follows a bomb's explosion near where it was thrown.
class BombBlast {
public:
    virtual ~BombBlast() = default;
    // One step of the blast of the bomb at `row`.
    virtual void bomb_blast_step(ServicesContext& ctx, uint64_t row) = 0;
};

void bomb_update(ServicesContext& ctx, uint64_t row);
// The update with the given blast; the dispatched update uses the growing
// blast (bomb_blast.hpp).
void bomb_update_with(ServicesContext& ctx, uint64_t row, BombBlast& blast);

// Byte b0, b1, b2 of a colour rearranged by the bits 0, 1 and 2 of the
// colour flags (the alpha byte kept); flags 0 keep the colour.
uint32_t bomb_colour_swizzle(uint32_t colour, uint8_t flags);

// A random velocity off a surface: a sideways vector (two draws) made
// perpendicular to the normal, a draw's part of the normal added, scaled to
// a draw between the speeds x scale / 60, plus the base.
Ps2Vec bomb_scatter_velocity(const Ps2Vec& normal, Ps2Float scale, const Ps2Vec& base, uint32_t& seed,
                             Ps2Float min_speed, Ps2Float max_speed);

// The explosion scatter at `position`: 10 / k debris pieces, 4 / k more with
// `big`, one thrown toward the hero, sparks by the hero's distance and the
// flashes. A divisor of 0 stops the program.
void bomb_scatter_spawn(ServicesContext& ctx, const BombScatterStyle& style, uint64_t source, const Ps2Vec& position,
                        const Ps2Vec& direction, const Ps2Vec& normal, Ps2Float scale, int32_t divisor, bool big,
                        uint8_t colour_flags);

// What the arc trace asks of the world: the segment query between two
// points with the flags, and a moby's position.
struct BombArcWorld {
    std::function<CollisionResult(const Ps2Vec&, const Ps2Vec&, uint32_t)> segment;
    std::function<Ps2Vec(uint64_t)> moby_position;
};

struct BombArcRequest {
    bool ignore_hero = false;
    uint64_t hero_row = 0;
    bool ignore_second = false;
    uint64_t second_row = 0;
    uint64_t bomb_row = 0;
    Ps2Vec start{};
    Ps2Vec velocity{};
    int32_t length = 0;
    Ps2Float gravity{};
    Ps2Vec first_point{};
    bool fast = false;
    bool first_segment = false;
};

struct BombArcResult {
    uint64_t kind = kHitNone;  // 0 level, 1 moby, 2 nothing
    uint64_t moby = 0;
    Ps2Vec point{};
    Ps2Vec normal{};
    friend bool operator==(const BombArcResult&, const BombArcResult&) = default;
};

// Where the thrown arc comes down: a typed level surface, or the ground
// below a moby it meets (not an ignored one, not one 2.0 or more above the
// start; the result is then of kind 1 and names that moby), in steps of 10
// ticks; kind 2 when the steps run out.
BombArcResult bomb_arc_trace(const BombArcRequest& request, const BombArcWorld& world);

// The ground below a moby: from 1.0 above it down to height 0.01 (flags 2);
// the moby's own position (kind 2) when nothing is below.
BombArcResult ground_below_moby(const BombArcWorld& world, uint64_t row);

}  // namespace qz::game
