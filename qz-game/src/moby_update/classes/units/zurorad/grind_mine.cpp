// The grind mine (see grind_mine.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/grind_mine.hpp"

#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace gmp = grind_mine_pvar;
namespace gms = grind_mine_state;
using host_words::f;
using host_words::h;

// The hero's contact with a resting mine: the only blast that hits.
constexpr ExplosionRecord kGrindMineContactBlast{3.0f, 1.0f, 3.0f, 5.0f, 9.0f, 1.0f, 15.0f, 10, 20, 60, 1, -1, 1};
// A resting mine that was hit.
constexpr ExplosionRecord kGrindMineHitBlast{0.0f, 0.0f, 1.0f, 3.0f, 9.0f, 1.0f, 15.0f, 10, 20, 60, 1, -1, 1};
// A riding mine meeting the hero, or the end of its rail near him.
constexpr ExplosionRecord kGrindMineRailBlast{0.0f, 0.0f, 3.0f, 5.0f, 9.0f, 1.0f, 15.0f, 10, 20, 60, 1, -1, 1};

// Height of the mine above its base position. It is added once at the start, and grind_mine_ride
// takes it off and puts it back around its sums.
constexpr float kGrindMineLift = 0.4f;
// Three degrees a tick, a full turn in 120 ticks.
constexpr float kGrindMineSpin = 0.052359883f;
constexpr float kGrindMinePace = 0.050000004f;  // the float one step above 0.05
// Flat distance within which the hero sets the mine off, provided he is in the hurt state.
constexpr float kGrindMineReach = 2.0f;
constexpr float kGrindMineEndReach = 24.0f;
// Twice the pace, so a mine that moves 0.05 a tick cannot jump across the arrival zone of a point.
constexpr float kGrindMineArrive = 0.1f;
// A mask of four bits; one of them is enough. A hit_kind of 0x10000 passes, while 0x40000 gives 0
// and is dropped.
constexpr uint32_t kGrindMineHitFlags = 0x330000u;

// Signed reading of a block word, so that a stored 0xFFFFFFFF compares as -1 and a step can run
// backwards.
int32_t grind_mine_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}

float grind_mine_flat_to_hero(const ServicesContext& ctx, const MobyRecord& m) {
    const float dx = h(ctx.hero.position.x) - h(m.position.x), dy = h(ctx.hero.position.y) - h(m.position.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Within 2 across of a hero hurt on a grind rail.
bool grind_mine_hero_close(const ServicesContext& ctx, const MobyRecord& m) {
    return grind_mine_flat_to_hero(ctx, m) < kGrindMineReach && ctx.hero.state == kGrindMineHurtState;
}

// A hit with one of the flags 0x330000 from another kind than 2; an entry
// without those flags clears the damage slot.
bool grind_mine_hit(ServicesContext& ctx, uint64_t slot) {
    // No current entry means no hit, and the damage slot is left as it is.
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    if (!entry) return false;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    if ((wrapping_cast<uint32_t>(r.hit_kind) & kGrindMineHitFlags) == 0) {
        ctx.table[slot].damage_slot = 255;
        return false;
    }
    return r.source_kind != 2;
}

// Blows at the mine's present position, so it has to be called before despawn_moby.
void grind_mine_blow(ServicesContext& ctx, uint64_t slot, const ExplosionRecord& record) {
    explode_at(ctx, record, slot, ctx.table[slot].position, 0);
}

// State of a mine waiting in place: it goes off when the hero meets it or a hit counts. With both
// in one tick the hero's contact wins, and just one blast is made.
void grind_mine_rest(ServicesContext& ctx, uint64_t slot) {
    // Asked first even if the hero is close, because the call also clears a damage slot whose
    // entry lacks the flags.
    const bool hit = grind_mine_hit(ctx, slot);
    if (grind_mine_hero_close(ctx, ctx.table[slot])) {
        // The event is pushed while the slot still holds the mine; the removal comes last.
        push_moby_event(ctx, 0, 0, slot);
        grind_mine_blow(ctx, slot, kGrindMineContactBlast);
        despawn_moby(ctx, slot);
    } else if (hit) {
        push_moby_event(ctx, 0, 0, slot);
        grind_mine_blow(ctx, slot, kGrindMineHitBlast);
        despawn_moby(ctx, slot);
    }
}

// The rail's points: spline max(index, 0) of the level, none past the table.
const std::vector<SplinePoint>* grind_mine_rail(const GameState& game, int32_t index) {
    // Indices of 0 and below all mean spline 0, so -1 does not stand for "no rail" here; that is
    // told by the separate kNoRail word.
    const uint64_t n = index < 1 ? 0 : static_cast<uint64_t>(index);
    if (n >= game.splines.size()) return nullptr;
    return &game.splines[n];
}

// One tick along the rail: turn to the next point, move 0.05 towards it, and note when it is
// reached. Point 0 as the next point means the end of the ride.
void grind_mine_ride(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Down to the rail's own height, so that distances to its points are true. The exits from here
    // to the end of the function remove the mine, so the lift is not missed there.
    t[slot].position.z = f(h(t[slot].position.z) - kGrindMineLift);
    const std::vector<SplinePoint>* rail = grind_mine_rail(ctx.game, grind_mine_i32(t, slot, gmp::kRail));
    // The test for an empty rail also keeps the modulo below from dividing by 0.
    if (grind_mine_i32(t, slot, gmp::kNoRail) == -1 || rail == nullptr || rail->empty()) {
        despawn_moby(ctx, slot);
        return;
    }
    MobyRecord& m = t[slot];
    m.rotation.y = f(host::one_turn_wrap(h(m.rotation.y) + kGrindMineSpin));
    if (grind_mine_hero_close(ctx, m)) {
        grind_mine_blow(ctx, slot, kGrindMineRailBlast);
        despawn_moby(ctx, slot);
        return;
    }
    // The next point, (n + i + s) mod n taken non-negative, in 64 bits so
    // that no index or step wraps.
    const int64_t n = static_cast<int64_t>(rail->size());
    // With 5 points, point 4 and step 1 give 10, so 0; point 0 and step -1 give 4. The second
    // modulo is for large backward steps: point 0 and step -12 give -7, then -2, then 3.
    const int64_t sum =
        n + int64_t{grind_mine_i32(t, slot, gmp::kPoint)} + int64_t{grind_mine_i32(t, slot, gmp::kStep)};
    const int64_t c = ((sum % n) + n) % n;
    const SplinePoint& goal = at(*rail, static_cast<uint64_t>(c));
    const float dx = goal.x - h(m.position.x), dy = goal.y - h(m.position.y), dz = goal.z - h(m.position.z);
    moby_turn_damped(ctx, slot, host::angle_of(dy, dx), 0.01f, 0.3f, 0.1f, gmp::kTurnSpeed);
    MobyRecord& r = t[slot];
    // Zero is the wrap back to the first point, which the mine does not travel to: it blows up if
    // the hero is within 24 across, and fades otherwise.
    if (c != 0) {
        const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
        // A mine exactly on its goal has no direction to move in, and the division would fail.
        if (d != 0.0f) {
            // Scales the offset to a length of 0.05: a goal 0.5 away gives k = 0.1, a tenth of the
            // way.
            const float k = kGrindMinePace / d;
            r.position.x = f(h(r.position.x) + dx * k);
            r.position.y = f(h(r.position.y) + dy * k);
            r.position.z = f(h(r.position.z) + dz * k);
        }
        r.position.w = f(goal.length);
    } else if (grind_mine_flat_to_hero(ctx, r) < kGrindMineEndReach) {
        grind_mine_blow(ctx, slot, kGrindMineRailBlast);
        push_moby_event(ctx, 0, 0, slot);
        despawn_moby(ctx, slot);
        return;
    } else {
        r.state = gms::kFading;
    }
    // Measured again after the move. On arrival the point is stored, and the next tick steps on
    // from it; until then the same goal is worked out each tick.
    const float ex = goal.x - h(r.position.x), ey = goal.y - h(r.position.y), ez = goal.z - h(r.position.z);
    if (host::sqrt_f32(ex * ex + ey * ey + ez * ez) < kGrindMineArrive)
        pvar_write_u32(t, slot, gmp::kPoint, wrapping_cast<uint32_t>(static_cast<int32_t>(c)));
    r.position.z = f(h(r.position.z) + kGrindMineLift);
}

// 128 / ps2_scale_frames(30) off the opacity a tick; gone at 0.
void grind_mine_fade(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // With 30 scaled frames this is about 4.27 a tick. Once the opacity left is no more than that,
    // it goes straight to 0, which avoids a negative value and triggers the removal.
    const float q = 128.0f / static_cast<float>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 30));
    const float a = static_cast<float>(m.alpha);
    m.alpha = q >= a ? uint8_t{0} : saturating_cast<uint8_t>(a - q);
    if (m.alpha == 0) despawn_moby(ctx, slot);
}

}  // namespace

void grind_mine_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // A block too small for the mine's fields means no work at all, so the reads and writes below
    // stay inside it.
    if (m.pvars.size() < gmp::kBlock) return;
    switch (m.state) {
        // Lifts the mine once; the change of state keeps it from rising again on the next tick.
        case gms::kStart:
            m.position.z = f(h(m.position.z) + kGrindMineLift);
            m.state = gms::kResting;
            return;
        case gms::kResting:
            grind_mine_rest(ctx, slot);
            return;
        case gms::kRiding:
            grind_mine_ride(ctx, slot);
            return;
        case gms::kFading:
            grind_mine_fade(ctx, slot);
            return;
        default:
            return;
    }
}

}  // namespace qz::game
