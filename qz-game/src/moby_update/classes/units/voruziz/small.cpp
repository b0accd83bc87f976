// Level 14's floor pad, drifting mine and tilt pad (see small.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/shared/mine_glow.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace vsm_pad = voruziz_pad_pvar;
namespace vsm_pst = voruziz_pad_state;
namespace vsm_mine = voruziz_mine_pvar;
namespace vsm_tilt = voruziz_tilt_pvar;
using voruziz_words::f32_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i32;

constexpr float kVsmPi = 3.1415927f;
constexpr float kVsmHalfPi = 1.5707964f;
// One step per tick, so the grey pulse repeats every 60 updates.
constexpr float kVsmPadPulseStep = 0.104719765f;  // pi / 30
constexpr float kVsmPadSink = 0.35f;
constexpr float kVsmMineStep = 0.10000001f;
constexpr uint32_t kVsmMineLiveHits = 0x230000u;
constexpr float kVsmTiltMax = 0.17453292f;  // 10 degrees
constexpr uint16_t kVsmTiltFlags = 0x100;

Ps2Float vsm_f(float v) { return Ps2Float::from_host(v); }
float vsm_h(Ps2Float v) { return v.to_host(); }

// The hit kind, the hit row and zero airborne frames must all agree, so a hero who has just jumped
// off no longer counts even if the last ground hit still names this row.
bool vsm_hero_stands_on(const HeroRecord& hero, uint64_t row) {
    return hero.ground_hit_kind != 0 && hero.ground_hit_moby == row && hero.airborne_frames == 0;
}

// The lowest byte goes to colour[0]: 0x80208020 is stored as 0x20, 0x80, 0x20, 0x80, which is R,
// G, B, A.
void vsm_set_colour(MobyRecord& m, uint32_t rgba) {
    for (size_t i = 0; i < 4; ++i) at(m.colour, i) = static_cast<uint8_t>(rgba >> (8 * i));
}

// Recorded as finished for this level and for the game.
void vsm_mark_finished(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const int16_t id = ctx.table[row].spawn_id;
    g.destroyed_ids.insert({wrapping_cast<int32_t>(g.current_level), id});
    g.active_ids.insert(id);
}

// Every point of the pad's path whose w equals the mark gets w = 0.
void vsm_pad_clear_marks(ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    const int32_t n = i32_at(t, row, vsm_pad::kPath);
    GameState& g = ctx.game;
    // A negative or too large path number makes the pad work without any marks to clear.
    if (n < 0 || static_cast<uint64_t>(n) >= g.path_table.size()) return;
    const float mark = static_cast<float>(i32_at(t, row, vsm_pad::kMark));
    for (Ps2Vec& p : at(g.path_table, static_cast<uint64_t>(n)))
        if (vsm_h(p.w) == mark) p.w = vsm_f(0.0f);
}

// Runs once, because both exits leave kStart; a second run would sink the pad by another 0.35. The
// random phase lets several pads pulse out of step.
void vsm_pad_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_f32(t, row, vsm_pad::kPhase, ps2_rand_angle(ctx.seed));
    MobyRecord& m = t[row];
    m.position.z = vsm_f(vsm_h(m.position.z) - kVsmPadSink);
    // The saved spawn mark decides first. The respawn group is asked only when that mark is
    // missing and the pad's kByGroup word is nonzero.
    bool pressed = moby_spawn_id_marked(ctx.game, t, row);
    if (!pressed && pvar_read_u32(t, row, vsm_pad::kByGroup) != 0)
        pressed = level_request_pending(ctx, m.respawn_group);
    if (!pressed) {
        m.state = vsm_pst::kWaiting;
        return;
    }
    m.state = vsm_pst::kPressed;
    vsm_set_colour(m, kVoruzizPadGreen);
    // A pad that starts out pressed gets scene state 2 and pushes no event, while a press in
    // vsm_pad_waiting gives 1 and event 0. Both clear the path marks, so the path ends up the same
    // either way.
    m.scene_state = 2;
    vsm_pad_clear_marks(ctx, row);
}

void vsm_pad_waiting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float phase = wrap_angle(f32_at(t, row, vsm_pad::kPhase) + kVsmPadPulseStep);
    put_f32(t, row, vsm_pad::kPhase, phase);
    // Only the top of the sine shows: sin 1 gives (4 - 3) * 128 = 128, sin 0.8125 gives 0.25 * 128
    // = 32, and anything lower is held at 32. The pad is therefore brighter than its floor for
    // about 12 of the 60 ticks.
    const int32_t b = std::clamp(saturating_cast<int32_t>((host::sin_f32(phase) * 4.0f - 3.0f) * 128.0f), 32, 128);
    const uint32_t grey = static_cast<uint32_t>(b);
    vsm_set_colour(t[row], grey | grey << 8 | grey << 16 | 0x80u << 24);
    // The pulse colour is already written here, so on the tick of the press the green below has to
    // come later to replace it.
    if (!vsm_hero_stands_on(ctx.hero, row)) return;
    vsm_mark_finished(ctx, row);
    MobyRecord& m = t[row];
    m.state = vsm_pst::kPressed;
    m.scene_state = 1;
    vsm_set_colour(m, kVoruzizPadGreen);
    push_moby_event(ctx, 0, 0, row);
    vsm_pad_clear_marks(ctx, row);
}

// ---- The mine ----------------------------------------------------------------------

PathPoints* vsm_mine_path(GameState& g, int32_t n) {
    // Null stands for a path number outside the table. Otherwise the pointer leads into the game's
    // own table, so what vsm_mine_start writes through it stays there for later ticks.
    if (n < 0 || static_cast<uint64_t>(n) >= g.path_table.size()) return nullptr;
    return &at(g.path_table, static_cast<uint64_t>(n));
}

void vsm_mine_start(ServicesContext& ctx, uint64_t row, PathPoints& path) {
    MobyArray& t = ctx.table;
    const size_t n = path.size();
    // Each point's w becomes the length of the segment to the next point, and the modulo joins the
    // last point to the first. Points (0,0,0) and (3,4,0) both get 5; a lone point gets 0. Only x,
    // y and z are read, so overwriting w on the way does no harm.
    for (size_t i = 0; i < n; ++i) {
        const Ps2Vec& a = path[i];
        const Ps2Vec& b = path[(i + 1) % n];
        const float dx = vsm_h(b.x) - vsm_h(a.x), dy = vsm_h(b.y) - vsm_h(a.y), dz = vsm_h(b.z) - vsm_h(a.z);
        path[i].w = vsm_f(host::sqrt_f32(dz * dz + (dy * dy + dx * dx)));
    }
    put_i32(t, row, vsm_mine::kSegment, 0);
    put_f32(t, row, vsm_mine::kDistance, 0.0f);
    // The direction, the three spin rates and the glow phase are drawn from the shared seed in
    // this order; reordering them would change the values every later draw gives.
    put_f32(t, row, vsm_mine::kDirection, rand_bit16(rand_next(ctx.seed)) ? 1.0f : -1.0f);
    t[row].position = path.front();
    t[row].state = 1;
    // In degrees the three ranges are 3 to 6, 2 to 4 and 1 to 2.
    pvar_write_f32(t, row, vsm_mine::kSpin, ps2_rand_float(ctx.seed, vsm_f(0.05235988f), vsm_f(0.10471976f)));
    pvar_write_f32(t, row, vsm_mine::kSpin + 4, ps2_rand_float(ctx.seed, vsm_f(0.034906585f), vsm_f(0.06981317f)));
    pvar_write_f32(t, row, vsm_mine::kSpin + 8, ps2_rand_float(ctx.seed, vsm_f(0.017453292f), vsm_f(0.034906585f)));
    for (uint64_t k = 0; k < 4; ++k) pvar_write_u32(t, row, vsm_mine::kVelocity + 4 * k, 0);
    pvar_write_f32(t, row, vsm_mine::kGlow, ps2_rand_signed(ctx.seed, Ps2Float{}, vsm_f(kVsmPi)));
}

// The point the mine steers toward this tick; the cursor moves on.
SplineVec vsm_mine_target(MobyArray& t, uint64_t row, const PathPoints& path) {
    // The path is copied each tick into the spline code's host-float points. Their fourth value is
    // the segment length from vsm_mine_start, so that function must have run first.
    std::vector<SplinePoint> points(path.size());
    for (size_t i = 0; i < path.size(); ++i)
        points[i] = {vsm_h(path[i].x), vsm_h(path[i].y), vsm_h(path[i].z), vsm_h(path[i].w)};
    SplineCursor cursor{i32_at(t, row, vsm_mine::kSegment), f32_at(t, row, vsm_mine::kDistance)};
    // The direction is +1 or -1, so the signed step walks the loop forwards or backwards by about
    // 0.1 per tick.
    const float step = f32_at(t, row, vsm_mine::kDirection) * kVsmMineStep;
    const SplineVec target = spline_point_at(points, points.size(), true, step, cursor).point;
    // The cursor is a local copy; without these two writes the target would stay at the same place
    // on the path.
    put_i32(t, row, vsm_mine::kSegment, cursor.index);
    put_f32(t, row, vsm_mine::kDistance, cursor.distance);
    return target;
}

// The mine chases the moving target instead of sitting on it. For each axis the damped step
// changes the stored velocity from the remaining gap, and that velocity is then added to the
// position. The velocities persist in the pvars, so the drift carries on smoothly from tick to
// tick.
void vsm_mine_approach(MobyArray& t, uint64_t row, const SplineVec& target) {
    const std::array<float, 3> goal = {target.x, target.y, target.z};
    Ps2Vec& p = t[row].position;
    const std::array<Ps2Float*, 3> lanes = {&p.x, &p.y, &p.z};
    for (uint64_t i = 0; i < 3; ++i) {
        Ps2Float v = pvar_read_word(t, row, vsm_mine::kVelocity + 4 * i);
        const Ps2Float diff = formats::ps2_sub(vsm_f(at(goal, i)), *at(lanes, i));
        formats::ps2_damped_step(diff, vsm_f(0.02f), vsm_f(0.2f), Ps2Float{}, v);
        pvar_write_f32(t, row, vsm_mine::kVelocity + 4 * i, v);
        *at(lanes, i) = formats::ps2_add(*at(lanes, i), v);
    }
}

// Whether the mine blows up this tick (hit by the hero's shot, or touched).
bool vsm_mine_blown(ServicesContext& ctx, uint64_t row, bool& touched) {
    const DamageRecord record = creature_hit_record(ctx, row, kVsmMineLiveHits);
    HitReaction r;
    creature_hit_react(r, ctx, row, record, vsm_mine::kSense, 0, 4);
    const uint64_t kind = record.source_kind;
    bool shot = kind == 0;
    // The source row is checked against the table size before it is read. Hits whose source is
    // another mine of this class do not count as a shot, so mines do not set each other off this
    // way.
    if (kind != 0 && kind != kNoHitKind)
        shot = record.source < ctx.table.size() && ctx.table[record.source].class_id != kVoruzizMineClass;
    touched = ctx.hero.collision_hit_kind != 0 && ctx.hero.collision_hit_moby == row;
    // A touch is enough alone, but a shot also needs a reaction of at least 2. The touched flag
    // goes back to the caller, which picks the explosion by it.
    return touched || (r.response >= 2 && shot);
}

// ---- The tilt pad ------------------------------------------------------------------

struct VsmTiltVec {
    float x = 0, y = 0, z = 0;
};

VsmTiltVec vsm_tilt_normalised(const VsmTiltVec& v) {
    const float len = host::sqrt_f32(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back as zero instead of being divided by its length; (3, 0, 4) becomes
    // (0.6, 0, 0.8).
    if (len == 0.0f) return {};
    return {v.x / len, v.y / len, v.z / len};
}

// Hanging from the pad's ledge counts like standing on it, but only while the hero is in the ledge
// state and the ledge hit names this row.
bool vsm_tilt_ridden(const HeroRecord& hero, uint64_t row) {
    if (vsm_hero_stands_on(hero, row)) return true;
    return hero.ledge_hit_kind != 0 && hero.ledge_hit_moby == row && hero.state_kind == hero_kind::kLedge;
}

// The up axis the pad leans toward: toward the hero standing on it, at most
// 10 degrees from upright.
VsmTiltVec vsm_tilt_target(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const VsmTiltVec up{0.0f, 0.0f, 1.0f};
    if (!vsm_tilt_ridden(ctx.hero, row)) {
        m.scene_state = 0;
        return up;
    }
    m.scene_state = 1;
    const Ps2Vec& hp = ctx.hero.position;
    const float dx = vsm_h(hp.x) - vsm_h(m.position.x), dy = vsm_h(hp.y) - vsm_h(m.position.y);
    // The extra 2.0 of height makes the lean grow gradually with distance. At equal heights a hero
    // 0.2 from the centre gives atan(0.2 / 2), about 5.7 degrees; from about 0.35 outwards the 10
    // degree limit applies.
    const float hz = vsm_h(hp.z) - vsm_h(m.position.z) + 2.0f;
    const float sum = dx * dx + dy * dy + hz * hz;
    // Close to the centre the direction to the hero is ill-defined, so the pad stays upright. This
    // test also keeps r below from being zero when dx and dy are divided by it.
    if ((std::fabs(dx) < 0.1f && std::fabs(dy) < 0.1f) || sum == 0.0f) return up;
    // Rounding could push the ratio slightly past 1, outside the domain of asin, hence the clamp.
    // Half pi minus the arcsine is then the angle from vertical.
    const float c = std::clamp(hz / host::sqrt_f32(sum), -1.0f, 1.0f);
    const float lean = kVsmHalfPi - host::asin_f32(c);
    // Only a NaN differs from itself; such a lean is replaced by the maximum.
    const float a = lean != lean ? kVsmTiltMax : std::min(lean, kVsmTiltMax);
    if (!(std::fabs(a) >= 0.00001f)) return up;
    const float r = host::sqrt_f32(dx * dx + dy * dy);
    const float s = host::sin_f32(a);
    // The horizontal part points at the hero with length sin(a) and the vertical part is cos(a). A
    // hero far out along +x gives about (0.174, 0, 0.985).
    return vsm_tilt_normalised({s * dx / r, s * dy / r, host::cos_f32(a)});
}

void vsm_tilt_creak(ServicesContext& ctx, uint64_t row, const std::array<Ps2Float, 3>& u, const VsmTiltVec& target) {
    MobyArray& t = ctx.table;
    const int32_t timer = i32_at(t, row, vsm_tilt::kCreak);
    if (timer > 1) {
        put_i32(t, row, vsm_tilt::kCreak, timer - 1);
        return;
    }
    put_i32(t, row, vsm_tilt::kCreak, 0);
    // The gap is measured per component between the current up axis and its target. A full lean
    // from upright differs by about 0.17 sideways and creaks; one under about 5.7 degrees stays
    // below 0.1 and is silent.
    const bool moved = std::fabs(vsm_h(u[0]) - target.x) > 0.1f || std::fabs(vsm_h(u[1]) - target.y) > 0.1f ||
                       std::fabs(vsm_h(u[2]) - target.z) > 0.1f;
    if (!moved) return;
    // Restarting the timer spaces the creaks out while the pad is still catching up with its
    // target.
    put_i32(t, row, vsm_tilt::kCreak, formats::ps2_scale_frames(ctx.game.frame_time_factor, 60));
    push_moby_event(ctx, 0, 8, row);
}

void vsm_tilt_axes(MobyRecord& m, const VsmTiltVec& n) {
    const VsmTiltVec u = vsm_tilt_normalised(n);
    // This side axis is at right angles to u because the products u.y * u.z cancel, and f is the
    // cross product of r and u. An upright u gives the identity rows (1,0,0), (0,1,0), (0,0,1).
    const VsmTiltVec r = vsm_tilt_normalised({0.0f, u.z, -u.y});
    const VsmTiltVec f{r.y * u.z - r.z * u.y, r.z * u.x - r.x * u.z, r.x * u.y - r.y * u.x};
    const std::array<VsmTiltVec, 3> rows = {f, r, u};
    for (size_t k = 0; k < 3; ++k) {
        at(m.matrix, 4 * k) = vsm_f(at(rows, k).x);
        at(m.matrix, 4 * k + 1) = vsm_f(at(rows, k).y);
        at(m.matrix, 4 * k + 2) = vsm_f(at(rows, k).z);
        at(m.matrix, 4 * k + 3) = vsm_f(0.0f);
    }
}

}  // namespace

void voruziz_small_pad_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, vsm_pad::kBlock);
    // The state is read once before the branches, so a pad that vsm_pad_start sets to waiting
    // begins to pulse on the next tick. A pressed pad matches neither branch and keeps its green.
    const uint8_t s = ctx.table[row].state;
    if (s == vsm_pst::kStart) vsm_pad_start(ctx, row);
    else if (s == vsm_pst::kWaiting) vsm_pad_waiting(ctx, row);
}

void voruziz_small_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vsm_mine::kBlock);
    PathPoints* path = vsm_mine_path(ctx.game, i32_at(t, row, vsm_mine::kPath));
    if (path == nullptr) return;
    const uint8_t s = t[row].state;
    if (s == 0) {
        // With an empty path the mine stays in state 0 and tries again next tick, so the stepping
        // code below never sees a mine that was not started.
        if (!path->empty()) vsm_mine_start(ctx, row, *path);
        return;
    }
    if (s != 1) return;
    const SplineVec target = vsm_mine_target(t, row, *path);
    vsm_mine_approach(t, row, target);
    bool touched = false;
    // The test comes after the move, so the blast appears at this tick's position. The event and
    // the explosion need the row, so despawning comes last, and the return keeps the glow off a
    // removed mine.
    if (vsm_mine_blown(ctx, row, touched)) {
        push_moby_event(ctx, 0, 0, row);
        explode_at(ctx, touched ? kVoruzizMineTouched : kVoruzizMineShot, row, t[row].position, 0);
        despawn_moby(ctx, row);
        return;
    }
    mine_glow_pulse(t, row, vsm_mine::kGlow, vsm_mine::kSpin);
}

void voruziz_small_tilt_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vsm_tilt::kBlock);
    const std::array<Ps2Float, 3> before = {t[row].rotation.x, t[row].rotation.y, t[row].rotation.z};
    if (t[row].state == 0) {
        MobyRecord& m = t[row];
        m.state = 1;
        m.scene_state = 0;
        m.flags = static_cast<uint16_t>(m.flags | kVsmTiltFlags);
        // Raised by the amount that vsm_pad_start lowers its pad, and only in state 0, so the
        // shift happens once.
        m.position.z = vsm_f(vsm_h(m.position.z) + kVsmPadSink);
        m.rotation = {};
        put_i32(t, row, vsm_tilt::kStarted, 1);
        put_i32(t, row, vsm_tilt::kCreak, 0);
        // Unlike the mine's start, this one falls through to the normal update, which reads the
        // spring velocities on this same tick, so they must be zeroed first.
        for (uint64_t k : {vsm_tilt::kSpring, vsm_tilt::kSpring + 4, vsm_tilt::kSpring + 8, vsm_tilt::kSpare})
            pvar_write_u32(t, row, k, 0);
    }
    const VsmTiltVec target = vsm_tilt_target(ctx, row);
    // The third matrix row is the pad's current up axis. The matrix itself holds the spring's
    // position between ticks, so it must be read before vsm_tilt_axes rewrites it.
    const std::array<Ps2Float, 3> u = {at(t[row].matrix, 8), at(t[row].matrix, 9), at(t[row].matrix, 10)};
    vsm_tilt_creak(ctx, row, u, target);
    const std::array<float, 3> goal = {target.x, target.y, target.z};
    std::array<float, 3> next{};
    // The three components spring separately, each with its own stored velocity, so the sum is
    // generally not of unit length; vsm_tilt_axes normalises it before building the matrix.
    for (uint64_t i = 0; i < 3; ++i) {
        Ps2Float v = pvar_read_word(t, row, vsm_tilt::kSpring + 4 * i);
        formats::ps2_damped_step(formats::ps2_sub(vsm_f(at(goal, i)), at(u, i)), vsm_f(0.005f), vsm_f(0.2f), Ps2Float{},
                                 v);
        pvar_write_f32(t, row, vsm_tilt::kSpring + 4 * i, v);
        at(next, i) = vsm_h(formats::ps2_add(at(u, i), v));
    }
    vsm_tilt_axes(t[row], {next[0], next[1], next[2]});
    const std::array<Ps2Float, 3> after = {t[row].rotation.x, t[row].rotation.y, t[row].rotation.z};
    trigger_record_store(t[row].pvars, vsm_tilt::kMotion, {}, before, after);
}

}  // namespace qz::game
