// The opening pair of level 6 (see opening_pair.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/opening_pair.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace opp = opening_pair_pvar;
namespace ops = opening_pair_state;
using host_words::f;
using host_words::h;

// These are distances from the stored base, with the moby on the positive side of the axis and the
// companion on the negative side, so the fully open pair stands 4.75 units apart.
constexpr float kOpeningPairOpenA = 2.0f;
constexpr float kOpeningPairOpenB = 2.75f;
constexpr float kOpeningPairTwistOpen = 1.5f;
constexpr float kOpeningPairArrived = 0.01f;
constexpr float kOpeningPairAccel = 0.0027777781f;
constexpr int32_t kOpeningPairTwistStart = 20;

// One phase of the twisting opening.
struct OpeningPairPhase {
    // Distances from the base that the moby and the companion seek in this phase.
    float target_a, target_b;
    float braking, top;
    // Values that rotation.y seeks for the moby and the companion; the three numbers after them
    // are the acceleration, braking and top speed of both turns.
    float turn_moby, turn_companion;
    float turn_accel, turn_braking, turn_top;
    // The scene_state that follows this phase.
    uint8_t next;
    // Unscaled frames loaded into the timer when this phase ends, so it sets how long the next
    // phase lasts, not this one.
    int32_t length;
};

float opening_pair_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
void opening_pair_set_f32(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, f(v)); }

// The companion's row when it names a slot of the table.
std::optional<uint64_t> opening_pair_companion(const ServicesContext& ctx, uint64_t row) {
    // A failed spawn is stored as all ones, which reads back as -1 and gives no companion here.
    const int32_t c = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, opp::kCompanion));
    if (c < 0 || static_cast<uint64_t>(c) >= ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(c);
}

int32_t opening_pair_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

void opening_pair_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    // The base, rotation and axis are saved before anything moves, because later ticks work out
    // distances and positions from the saved base and axis, not from the current matrix.
    pvar_write_vec4(t, row, opp::kBase, m.position);
    pvar_write_vec4(t, row, opp::kRotation, m.rotation);
    pvar_write_vec4(t, row, opp::kAxis, Ps2Vec{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]});
    const SlotSpawn spawned = spawn_moby(ctx, kOpeningPairCompanionClass);
    pvar_write_u32(t, row, opp::kCompanion, spawned.taken ? wrapping_cast<uint32_t>(spawned.slot) : ~0u);
    if (spawned.taken) {
        const MobyRecord& s = t[row];
        MobyRecord& c = t[spawned.slot];
        c.spawn_mark = 64;
        c.always_active = 1;
        c.render_word = s.render_word;
        c.colour = s.colour;
        c.flags = s.flags;
        c.position = s.position;
        c.rotation = s.rotation;
    }
    const int32_t trigger = wrapping_cast<int32_t>(pvar_read_u32(t, row, opp::kTrigger));
    const int32_t mode = wrapping_cast<int32_t>(pvar_read_u32(t, row, opp::kMode));
    // A trigger takes priority over the mode, so a pair with both a trigger and the wait mode is
    // armed. Without a trigger, the wait mode leaves it waiting and any other mode places it fully
    // open at once.
    if (trigger >= 0) {
        t[row].state = ops::kArmed;
    } else if (mode == kOpeningPairWaitForGroup) {
        t[row].state = ops::kWaiting;
    } else {
        const std::optional<uint64_t> c = opening_pair_companion(ctx, row);
        opening_pair_place(ctx, row, c.has_value(), c.value_or(0), kOpeningPairOpenA, kOpeningPairOpenB);
        t[row].state = ops::kOpen;
    }
}

void opening_pair_armed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t trigger = wrapping_cast<int32_t>(pvar_read_u32(t, row, opp::kTrigger));
    if (!hero_in_cuboid(ctx, trigger)) return;
    // Twisting starts this moby alone, even when it belongs to a group. Otherwise group 255 stands
    // for no group and just this moby opens; any other number sets the straight opening on the
    // whole group.
    if (wrapping_cast<int32_t>(pvar_read_u32(t, row, opp::kMode)) == kOpeningPairTwisting) {
        t[row].state = ops::kTwisting;
        pvar_write_u32(t, row, opp::kPhaseTimer, wrapping_cast<uint32_t>(opening_pair_frames(ctx, kOpeningPairTwistStart)));
    } else if (t[row].group == 255) {
        t[row].state = ops::kStraight;
    } else {
        group_set_state(ctx, t[row].group, ops::kStraight);
    }
    // Reached from all three branches, so the companion gets the event once, on the tick the hero
    // enters the cuboid.
    if (const std::optional<uint64_t> c = opening_pair_companion(ctx, row)) push_moby_event(ctx, 0, 0, *c);
}

void opening_pair_straight(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> c = opening_pair_companion(ctx, row);
    // Only the speeds are kept in the block; the distances are measured again from the positions
    // every tick. They carry no sign, so a half must stay on its own side of the base for the
    // measured value to place it back where it was.
    auto [a, b] = opening_pair_distances(ctx, row, c.has_value(), c.value_or(0));
    float va = opening_pair_f32(t, row, opp::kSpeedA);
    float vb = opening_pair_f32(t, row, opp::kSpeedB);
    seek_with_braking(kOpeningPairOpenA, kOpeningPairAccel, 0.0055555562f, 0.083333336f, a, va);
    seek_with_braking(kOpeningPairOpenB, kOpeningPairAccel, 0.0055555562f, 0.083333336f, b, vb);
    opening_pair_set_f32(t, row, opp::kSpeedA, va);
    opening_pair_set_f32(t, row, opp::kSpeedB, vb);
    opening_pair_place(ctx, row, c.has_value(), c.value_or(0), a, b);
    // Both halves must be within 0.01: a = 1.995 with b = 2.745 finishes, while a = 1.98 keeps
    // seeking. Once the state is open, the update no longer moves them.
    if (std::fabs(a - kOpeningPairOpenA) < kOpeningPairArrived &&
        std::fabs(b - kOpeningPairOpenB) < kOpeningPairArrived)
        t[row].state = ops::kOpen;
}

// Picks the targets from scene_state: the default phase leads to 1, and then 1 and 2 alternate.
// With unscaled frames, the first phase lasts 20, the first phase 1 lasts 30, each phase 2 lasts 5
// to 15 and each later phase 1 lasts 10 to 30, since every length is loaded by the phase before.
OpeningPairPhase opening_pair_phase(ServicesContext& ctx, uint8_t phase, float a, float b, float r1, float r2) {
    switch (phase) {
        case 2: {
            // The draw is made on every tick of the phase, though only the tick that ends it uses
            // the result. Drawing just at the end would change the sequence of values taken from
            // the shared seed.
            const int32_t n = formats::ps2_float_to_int(ps2_rand_float(ctx.seed, f(10.0f), f(30.0f)));
            // The turn targets 20 and -20 act as directions, opposite for the two halves: at the
            // top speed of 0.01309 a tick, a turn of 20 takes about 1,528 ticks, far longer than
            // the phase.
            return {1.5f,   1.5f,        0.013888891f, 0.016666668f, 20.0f, -20.0f, 0.00048481373f, 0.0014544412f,
                    0.01308997f, 1, n};
        }
        case 1: {
            const int32_t n = formats::ps2_float_to_int(ps2_rand_float(ctx.seed, f(5.0f), f(15.0f)));
            // The targets are the distances and angles just measured, so this phase is a pause
            // that asks for no more opening or turning.
            return {a, b, 0.013888891f, 0.016666668f, r1, r2, 0.00048481373f, 0.0014544412f, 0.01308997f, 2, n};
        }
        default:
            // Both halves seek the moby's own angle, so the companion lines up with it before the
            // twisting begins.
            return {1.5f, 1.5f, 0.0055555562f, 0.083333336f, r1, r1, 0.000048481372f, 0.000048481372f, 0.0014544411f,
                    1,    30};
    }
}

void opening_pair_twisting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> c = opening_pair_companion(ctx, row);
    auto [a, b] = opening_pair_distances(ctx, row, c.has_value(), c.value_or(0));
    float r1 = h(t[row].rotation.y);
    float r2 = c ? h(t[*c].rotation.y) : 0.0f;
    // Must come before the seeks below, which change a, b, r1 and r2; the pause phase takes its
    // targets from the values at the start of the tick.
    const OpeningPairPhase p = opening_pair_phase(ctx, t[row].scene_state, a, b, r1, r2);
    float va = opening_pair_f32(t, row, opp::kSpeedA);
    float vb = opening_pair_f32(t, row, opp::kSpeedB);
    seek_with_braking(p.target_a, kOpeningPairAccel, p.braking, p.top, a, va);
    seek_with_braking(p.target_b, kOpeningPairAccel, p.braking, p.top, b, vb);
    opening_pair_set_f32(t, row, opp::kSpeedA, va);
    opening_pair_set_f32(t, row, opp::kSpeedB, vb);
    float w1 = opening_pair_f32(t, row, opp::kTurnSpeed);
    seek_with_braking(p.turn_moby, p.turn_accel, p.turn_braking, p.turn_top, r1, w1);
    opening_pair_set_f32(t, row, opp::kTurnSpeed, w1);
    t[row].rotation.y = f(r1);
    if (c) {
        float w2 = opening_pair_f32(t, row, opp::kCompanionTurnSpeed);
        seek_with_braking(p.turn_companion, p.turn_accel, p.turn_braking, p.turn_top, r2, w2);
        opening_pair_set_f32(t, row, opp::kCompanionTurnSpeed, w2);
        t[*c].rotation.y = f(r2);
    }
    opening_pair_place(ctx, row, c.has_value(), c.value_or(0), a, b);
    const uint32_t timer = pvar_read_u32(t, row, opp::kPhaseTimer);
    // A timer of 20 is lowered on 19 ticks and ends the phase on the 20th. The signed test makes
    // zero or a negative value end it at once.
    if (wrapping_cast<int32_t>(timer) > 1) {
        pvar_write_u32(t, row, opp::kPhaseTimer, timer - 1u);
        return;
    }
    t[row].scene_state = p.next;
    pvar_write_u32(t, row, opp::kPhaseTimer, wrapping_cast<uint32_t>(opening_pair_frames(ctx, p.length)));
    // Arrival is tested only on a tick that ends a phase, so halves that reach 1.5 earlier go on
    // twisting until the timer runs out.
    if (std::fabs(a - kOpeningPairTwistOpen) < kOpeningPairArrived &&
        std::fabs(b - kOpeningPairTwistOpen) < kOpeningPairArrived)
        t[row].state = ops::kOpen;
}

}  // namespace

std::pair<float, float> opening_pair_distances(const ServicesContext& ctx, uint64_t row, bool companion_valid,
                                               uint64_t companion) {
    const MobyArray& t = ctx.table;
    const Ps2Vec base = pvar_read_vec4(t, row, opp::kBase);
    const auto from_base = [&](const Ps2Vec& p) {
        const float dx = h(p.x) - h(base.x);
        const float dy = h(p.y) - h(base.y);
        const float dz = h(p.z) - h(base.z);
        return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    };
    const float a = from_base(t[row].position);
    const float b = companion_valid ? from_base(t[companion].position) : 0.0f;
    return {a, b};
}

void opening_pair_place(ServicesContext& ctx, uint64_t row, bool companion_valid, uint64_t companion, float a,
                        float b) {
    MobyArray& t = ctx.table;
    const Ps2Vec base = pvar_read_vec4(t, row, opp::kBase);
    const Ps2Vec axis = pvar_read_vec4(t, row, opp::kAxis);
    const std::array<float, 3> bp{h(base.x), h(base.y), h(base.z)};
    const std::array<float, 3> ax{h(axis.x), h(axis.y), h(axis.z)};
    const float n = host::sqrt_f32(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    const Ps2Float w = f(h(base.w) + h(axis.w));
    // Dividing by the axis length makes d a true distance: with an axis of (0, 0, 2), d = 2 adds 2
    // to z and d = -2.75 takes 2.75 off. A zero axis returns the base and avoids the division by
    // zero.
    const auto along = [&](float d) {
        if (n == 0.0f) return Ps2Vec{f(bp[0]), f(bp[1]), f(bp[2]), w};
        return Ps2Vec{f(bp[0] + ax[0] * d / n), f(bp[1] + ax[1] * d / n), f(bp[2] + ax[2] * d / n), w};
    };
    t[row].position = along(a);
    if (!companion_valid) return;
    t[companion].position = along(-b);
    // Has to follow the position write, so that the grid is refreshed from the companion's new
    // place.
    moby_refresh_grid(ctx.game, t, ctx.classes, companion);
}

void opening_pair_update(ServicesContext& ctx, uint64_t row) {
    // A block that is too short stops every state, including set-up, so no companion is spawned.
    if (ctx.table[row].pvars.size() < opp::kBlock) return;
    switch (ctx.table[row].state) {
        case ops::kStart: opening_pair_start(ctx, row); return;
        case ops::kArmed: opening_pair_armed(ctx, row); return;
        case ops::kStraight: opening_pair_straight(ctx, row); return;
        case ops::kTwisting: opening_pair_twisting(ctx, row); return;
        // Open and waiting mobys end here. A waiting one stays still until something else changes
        // its state, such as an armed member setting its whole group to the straight opening.
        default: return;
    }
}

}  // namespace qz::game
