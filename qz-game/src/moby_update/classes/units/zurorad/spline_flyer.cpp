// The zurorad spline flyer (see spline_flyer.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/spline_flyer.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/engine_trail.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace sfp = zurorad_flyer_pvar;
namespace sfs = zurorad_flyer_state;
using host_words::f;
using host_words::h;
using SplineFlyerVec = std::array<float, 4>;

// Both explosions of the flyer.
constexpr ExplosionRecord kSplineFlyerBlast{0.0f, 0.0f, 10.0f, 5.0f, 9.0f, 1.0f, 15.0f, 20, 40, 16, 1, -1, 1};
// Taken off the z velocity each tick of the fall; 60 ticks of it add up to a downward speed of
// 0.25 units a tick.
constexpr float kSplineFlyerGravity = 0.0041666673f;
// Seven degrees in radians, fed into the x angle on each tick of the fall.
constexpr float kSplineFlyerTumble = 0.122173056f;
constexpr float kSplineFlyerFloor = 10.0f;
// Compared with x, y and z alike in the update, so it bounds the horizontal place as well as the
// height.
constexpr float kSplineFlyerGridFloor = 4.0f;
// Compared with the hero's state, not the flyer's, at the moment a hit brings the craft down.
constexpr uint32_t kSplineFlyerMountedState = 50;

// The trail's parameter record: sizes 0.333-0.8 and 1.0-1.7, its four
// colours, carry 0.75, drift 0.5, spread 1.5, timers 23, 10 and 7, jitter
// 0.5, the layer word 0xFFFFFF90 (its low byte 144), divisor 1.
EngineTrailParams spline_flyer_trail() {
    EngineTrailParams p;
    p.size1 = {f(0.333f), f(0.8f)};
    p.size2 = {f(1.0f), f(1.7f)};
    p.colour1 = {0x600080FFu, 0x6020A0C0u};
    p.colour2 = {0x20802040u, 0x20601020u};
    p.carry = 0.75f;
    p.drift = 0.5f;
    p.spread = 1.5f;
    p.life_spread = 23;
    p.timer_b_base = 10;
    p.timer_c_base = 7;
    p.jitter = f(0.5f);
    p.layer_base = wrapping_cast<int32_t>(0xFFFFFF90u);
    p.size_divisor = 1.0f;
    return p;
}

// The arithmetic here is done on host floats: this unpacks a console vector into them and
// spline_flyer_words packs the result back.
SplineFlyerVec spline_flyer_lanes(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec spline_flyer_words(const SplineFlyerVec& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }
float spline_flyer_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void spline_flyer_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }

// The points of spline `index` as 16-byte points (none for a negative or
// missing index).
std::vector<Ps2Vec> spline_flyer_points(const GameState& game, int32_t index) {
    std::vector<Ps2Vec> out;
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // one. The fourth lane of each copied point holds the spline point's length, not a coordinate.
    if (index < 0 || static_cast<uint64_t>(index) >= game.splines.size()) return out;
    for (const SplinePoint& p : at(game.splines, static_cast<uint64_t>(index)))
        out.push_back({f(p.x), f(p.y), f(p.z), f(p.length)});
    return out;
}

// Shot down: gravity, tumble, pitch along the fall, the move; false once the
// flyer is gone (below the floor height, or touching something).
bool spline_flyer_fall(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    SplineFlyerVec v = spline_flyer_lanes(pvar_read_vec4(t, slot, sfp::kFall));
    // Gravity goes in and is stored before the move, so this tick already falls at the new speed
    // and the next one builds on it.
    v[2] -= kSplineFlyerGravity;
    pvar_write_vec4(t, slot, sfp::kFall, spline_flyer_words(v));
    MobyRecord& m = t[slot];
    const float r = h(m.rotation.x);
    m.rotation.x = f(r + host::one_turn_wrap(r + kSplineFlyerTumble));
    // A zero velocity has no direction, so the pitch is set to 0 instead of being taken from
    // atan2. Otherwise a fall gives a positive pitch: velocity (0.3, 0.4, -0.5) has a level speed
    // of 0.5, atan2 gives -45 degrees and the sign flip makes it +45.
    const bool still = v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
    m.rotation.y = f(still ? 0.0f : -host::atan2_f32(v[2], host::sqrt_f32(v[0] * v[0] + v[1] * v[1])));
    const SplineFlyerVec p = spline_flyer_lanes(m.position);
    m.position = spline_flyer_words({p[0] + v[0], p[1] + v[1], p[2] + v[2], p[3] + v[3]});
    // Tested before the collision probe, so a craft that sinks below the floor height goes without
    // the second explosion, even if it touches something there.
    if (h(m.position.z) < kSplineFlyerFloor) {
        despawn_moby(ctx, slot);
        return false;
    }
    // Probes the place just moved to. The explosion has to come before the despawn, since it reads
    // the position from the slot.
    const CollisionResult hit = collision_probe_ctx(ctx, m.position, f(1.25f), 0, 1, slot);
    if (hit.kind != kHitNone) {
        explode_at(ctx, kSplineFlyerBlast, slot, t[slot].position, 0);
        despawn_moby(ctx, slot);
        return false;
    }
    return true;
}

// The start: the pace from the first segment's length, the place scaled to
// points, the height drawn. False when there is no spline (the flyer goes).
bool spline_flyer_start(ServicesContext& ctx, uint64_t slot, const std::vector<Ps2Vec>& points) {
    // Only -1 removes the flyer here; the point list itself is not what decides it.
    MobyArray& t = ctx.table;
    if (wrapping_cast<int32_t>(pvar_read_u32(t, slot, sfp::kSpline)) == -1) {
        despawn_moby(ctx, slot);
        return false;
    }
    float length = 0.0f;
    if (!points.empty()) {
        const SplineFlyerVec a = spline_flyer_lanes(points[0]);
        const SplineFlyerVec b = points.size() > 1 ? spline_flyer_lanes(points[1]) : SplineFlyerVec{};
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    }
    const float n = static_cast<float>(points.size());
    // The pace is in points, not units: a first segment 15 long gives 0.05 points a tick, 20 ticks
    // for the segment. The same pace serves the whole spline, so a segment 30 long also takes 20
    // ticks and is flown twice as fast.
    spline_flyer_put(t, slot, sfp::kPace, 0.75000006f / length);
    // Turns the stored fraction into points in the same field: 0.25 on a spline of 40 points
    // becomes 10. This must run once only, which the state change below ensures; a second pass
    // would multiply it again.
    spline_flyer_put(t, slot, sfp::kAlong, spline_flyer_f32(t, slot, sfp::kAlong) * n);
    // Drawn once from the shared seed and kept, so the craft holds the same offset for its whole
    // flight.
    spline_flyer_put(t, slot, sfp::kHeight, h(ps2_rand_signed(ctx.seed, f(0.0f), f(5.0f))));
    t[slot].state = sfs::kFlying;
    t[slot].activation_distance = 255;
    return true;
}

// Places the craft at the stored place first and advances it afterwards, so the first flying tick
// shows the starting place itself. Only half of the sampled pitch is used.
void spline_flyer_fly(ServicesContext& ctx, uint64_t slot, const std::vector<Ps2Vec>& points) {
    MobyArray& t = ctx.table;
    const float along = spline_flyer_f32(t, slot, sfp::kAlong);
    const PathSample s = path_sample(points, points.size(), true, along, true);
    MobyRecord& m = t[slot];
    m.position = {f(s.position[0]), f(s.position[1]), f(s.position[2]), f(s.position[3])};
    m.rotation = {f(s.orientation[0]), f(s.orientation[1] * 0.5f), f(s.orientation[2]), f(s.orientation[3])};
    // The position was just overwritten by the sample, so the height does not build up from tick
    // to tick.
    m.position.z = f(h(m.position.z) + spline_flyer_f32(t, slot, sfp::kHeight));
    const float n = static_cast<float>(points.size());
    float next = along + spline_flyer_f32(t, slot, sfp::kPace);
    // With 40 points, 39.98 plus 0.05 gives 40.03 and wraps to 0.03; exactly 40 is left as it is.
    // One subtraction is enough as long as the pace is no larger than the point count.
    if (next > n) next -= n;
    spline_flyer_put(t, slot, sfp::kAlong, next);
}

// A hit from a shot (flag 0x10000, not of kind 2) brings a flying craft down.
void spline_flyer_hit(ServicesContext& ctx, uint64_t slot, const SplineFlyerVec& moved) {
    // Needs the displacement of this tick, so it has to run after the craft has moved; that
    // displacement becomes the starting velocity of the fall.
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> entry = damage_current_entry(t, ctx.game.damage_table, slot);
    if (!entry) return;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x10000u) == 0) {
        t[slot].damage_slot = 255;
        return;
    }
    // Stands before the story flag and the explosion, so neither is repeated for a craft that is
    // already falling.
    if (r.source_kind == 2 || t[slot].state == sfs::kShotDown) return;
    if (ctx.hero.state == kSplineFlyerMountedState) story_flag_raise(ctx, kZuroradFlyerStoryFlag);
    // The craft keeps its flying speed and gets a lift of 1/30 a tick. Gravity takes off about
    // 1/240 a tick, so from level flight the lift is used up after 8 ticks and the craft then
    // sinks.
    pvar_write_vec4(t, slot, sfp::kFall,
                    spline_flyer_words({moved[0], moved[1], moved[2] + 1.0f / 30.0f, moved[3]}));
    explode_at(ctx, kSplineFlyerBlast, slot, t[slot].position, 0);
    t[slot].state = sfs::kShotDown;
}

}  // namespace

void zurorad_flyer_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < sfp::kBlock) return;
    // Taken before anything moves the craft; the difference from the final place drives both the
    // fall velocity and the trail.
    const SplineFlyerVec before = spline_flyer_lanes(t[slot].position);
    const std::vector<Ps2Vec> points =
        spline_flyer_points(ctx.game, wrapping_cast<int32_t>(pvar_read_u32(t, slot, sfp::kSpline)));
    if (t[slot].state == sfs::kShotDown) {
        // False means the moby was despawned, so nothing below may touch the slot.
        if (!spline_flyer_fall(ctx, slot)) return;
    } else {
        if (t[slot].state == sfs::kStart && !spline_flyer_start(ctx, slot, points)) return;
        // Reads the state again rather than using an else, so a flyer that has just started also
        // flies in the same tick.
        if (t[slot].state == sfs::kFlying) spline_flyer_fly(ctx, slot, points);
    }
    MobyRecord& m = t[slot];
    const SplineFlyerVec p = spline_flyer_lanes(m.position);
    const bool low = p[0] < kSplineFlyerGridFloor || p[1] < kSplineFlyerGridFloor || p[2] < kSplineFlyerGridFloor;
    // Decided anew each tick: the class's own value comes back as soon as all three coordinates
    // are 4 or more.
    m.kept_in_grid = low ? 0 : class_template_grid_byte(ctx, m.class_id);
    const SplineFlyerVec moved{p[0] - before[0], p[1] - before[1], p[2] - before[2], p[3] - before[3]};
    spline_flyer_hit(ctx, slot, moved);
    // Cleared whatever the hit led to, so one damage entry is not handled again on the next tick.
    t[slot].damage_slot = 255;
    if (t[slot].always_active == 0) return;
    const MobyRecord& n = t[slot];
    const SplineFlyerVec q = spline_flyer_lanes(n.position);
    // The trail starts 2.3 back along the matrix's first row and 0.3 along its third. With an
    // identity matrix and the craft at (10, 20, 30) that is (7.7, 20, 30.3).
    std::array<float, 4> nozzle{};
    for (size_t i = 0; i < 4; ++i)
        at(nozzle, i) = (q[i] - 2.3f * h(at(n.matrix, i))) + 0.3f * h(at(n.matrix, 8 + i));
    // Built on the first emission and shared by all flyers after that.
    static const EngineTrailParams kTrail = spline_flyer_trail();
    engine_trail_emit(ctx, kTrail, spline_flyer_words(nozzle), {moved[0], moved[1], moved[2]});
}

}  // namespace qz::game
