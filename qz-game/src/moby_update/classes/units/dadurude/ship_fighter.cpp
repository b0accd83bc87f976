/*
 * Flies an enemy fighter in one of two ways, chosen by its slot value: zero follows a path with a
 * slowly approached orbit point, anything else holds a place ahead of the hero's view and shoots.
 * Each tick the update takes at most one hit, picks the next state, and then runs the work of the
 * state the tick began with. A destroyed path fighter hides and later returns to its path, while a
 * destroyed formation fighter is gone; both leave a drop. Speeds, path place, trail samples and
 * the hero's last position live in the private block between ticks.
 */
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"

#include <bit>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fighter.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace shf_pv = ship_fighter_pvar;
namespace shf_st = ship_fighter_state;
using SfV3 = hv::Vec3;

constexpr uint32_t kShipFighterHitMask = 0x330000;
constexpr uint16_t kShipFighterEscortClass = 172;
constexpr uint8_t kShipFighterMounted = 50;
constexpr uint64_t kShipFighterHint = 86;
// A path fighter that is not always active hides at this distance from the hero or closer, and a
// hidden one returns only from farther away.
constexpr float kShipFighterNear = 32.0f;

float sf_f(const MobyArray& t, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(t, row, at)); }
void sf_set_f(MobyArray& t, uint64_t row, uint64_t at, float v) { pvar_write_f32(t, row, at, hv::word(v)); }
int32_t sf_i(const MobyArray& t, uint64_t row, uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(t, row, at)); }
void sf_set_i(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
int32_t sf_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

void sf_set_xyz(Ps2Vec& v, const SfV3& p) {
    v.x = hv::word(p[0]);
    v.y = hv::word(p[1]);
    v.z = hv::word(p[2]);
}
// One axis of the fighter from its matrix, which stores four values per row; the fourth is
// skipped.
SfV3 sf_row(const MobyRecord& m, size_t r) {
    return {hv::load(m.matrix[4 * r]), hv::load(m.matrix[4 * r + 1]), hv::load(m.matrix[4 * r + 2])};
}
SfV3 sf_mat_row(const Ps2Mat4& m, size_t r) { return hv::point(qz::at(m, r)); }

// Keeps the row instead of despawning it, so that moby_show_again can bring the fighter back by
// undoing the flag and the grid setting.
void sf_hide(MobyRecord& m, uint8_t state) {
    m.state = state;
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
}

void sf_never_hint(GameState& g) {
    // Read, changed and stored whole, so the other fields of the slot keep their values.
    HintSlot s = help_record_slot(g, kShipFighterHint);
    s.shown = -1;
    help_record_store(g, kShipFighterHint, s);
}

float sf_wrap(float a) { return wrap_angle(a); }

// The path's points; none for an index off the table.
const std::vector<Ps2Vec>* sf_path(const ServicesContext& ctx, uint64_t row) {
    const int32_t p = sf_i(ctx.table, row, shf_pv::kPath);
    // The sign test comes first: a negative index cast to unsigned would turn into a huge one.
    if (p < 0 || static_cast<uint64_t>(p) >= ctx.game.path_table.size()) return nullptr;
    return &qz::at(ctx.game.path_table, static_cast<size_t>(p));
}

float sf_hero_distance(const ServicesContext& ctx, const MobyRecord& m) {
    return hv::length(hv::sub(hv::point(ctx.hero.position), hv::point(m.position)));
}

// ---- The hit of the tick ----------------------------------------------------------

struct SfHit {
    bool taken = false;
    uint64_t kind = 0;
    uint64_t attacker = 0;
};

SfHit sf_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const uint8_t slot = m.damage_slot;
    // Cleared before any test, so a record that is turned away below is not looked at again next
    // tick.
    m.damage_slot = 255;
    SfHit hit;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    // The slot is only an index into a shared table, so the record is used only if it still names
    // this row as its target.
    if (slot == 255 || slot >= ring.size() || ring[slot].target != row) return hit;
    const DamageRecord& rec = ring[slot];
    if ((std::bit_cast<uint32_t>(rec.hit_kind) & kShipFighterHitMask) == 0) return hit;
    hit.taken = true;
    hit.kind = rec.source_kind;
    hit.attacker = rec.source;
    return hit;
}

// Odd-kind hits by the escort's gun on level 11 are counted; the third
// raises story flag 18. An attacker row off the table is no escort.
void sf_count_escort_hit(ServicesContext& ctx, const SfHit& hit) {
    if (ctx.game.current_level != 11 || (hit.kind & 1) == 0) return;
    if (hit.attacker >= ctx.table.size() || ctx.table[hit.attacker].class_id != kShipFighterEscortClass) return;
    uint32_t& n = ctx.game.console_globals[kShipFighterEscortHits];
    n = n + 1;
    // Counts 1 and 2 raise nothing; the third raises the flag, and so does every counted hit after
    // it.
    if (std::bit_cast<int32_t>(n) > 2) story_flag_raise(ctx, 18);
}

// ---- Path flight ----------------------------------------------------------------

void sf_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].activation_distance = 255;
    t[row].spawn_mark = 255;
    // A fighter with a slot does not fly a path. It waits hidden in kGone, a state for which the
    // update's switch has no work.
    if (pvar_read_u32(t, row, shf_pv::kSlot) != 0) {
        sf_hide(t[row], shf_st::kGone);
        return;
    }
    t[row].state = shf_st::kPathFlight;
    // The sign is random too, so some fighters run the path backwards; sf_path_step handles both
    // directions.
    pvar_write_f32(t, row, shf_pv::kSpeed, ps2_rand_signed(ctx.seed, hv::word(0.3f), hv::word(0.5f)));
    pvar_write_f32(t, row, shf_pv::kOrbitAngle, ps2_rand_angle(ctx.seed));
    const float rate = hv::load(ps2_rand_signed(ctx.seed, hv::word(60.0f), hv::word(120.0f)));
    // Turns degrees a second into radians a tick at 60 ticks a second: 60 becomes about 0.0175 and
    // 120 about 0.0349.
    sf_set_f(t, row, shf_pv::kOrbitRate, rate * 0.0174532924f * 0.0166666675f);
    pvar_write_f32(t, row, shf_pv::kOrbitRadius, ps2_rand_float(ctx.seed, hv::word(8.0f), hv::word(12.0f)));
}

void sf_contrails(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Steps to the next of 16 samples every fourth frame. In the frames between, the same sample
    // is written over, so the newest trail point stays with the fighter. The mask wraps the index:
    // 15 + 1 = 16 gives 0.
    if (ctx.frame % 4 == 0) {
        sf_set_i(t, row, shf_pv::kRingIndex, (sf_i(t, row, shf_pv::kRingIndex) + 1) & 15);
        const float limit = ctx.game.trail_length_switch != 0 ? 16.0f : 5.0f;
        const int32_t n = sf_i(t, row, shf_pv::kSamples);
        if (static_cast<float>(n) < limit) sf_set_i(t, row, shf_pv::kSamples, strict_add(n, 1));
    }
    // The index as written by the level data may lie outside the ring: its
    // low four bits pick the sample.
    const uint64_t k = static_cast<uint64_t>(sf_i(t, row, shf_pv::kRingIndex) & 15);
    const MobyRecord& m = t[row];
    const SfV3 r0 = sf_row(m, 0), r1 = sf_row(m, 1), r2 = sf_row(m, 2), p = hv::point(m.position);
    // The two trail points lie 0.7 to either side along row 1, 1.2 back along row 0 and 0.3 up
    // along row 2; a and b differ only in the sign of the 0.7.
    const SfV3 a = hv::add(hv::add(hv::sub(hv::scale(r1, 0.7f), hv::scale(r0, 1.2f)), hv::scale(r2, 0.3f)), p);
    const SfV3 b = hv::add(hv::add(hv::sub(hv::scale(r1, -0.7f), hv::scale(r0, 1.2f)), hv::scale(r2, 0.3f)), p);
    pvar_write_vec4(t, row, shf_pv::kRingA + 16 * k, {hv::word(a[0]), hv::word(a[1]), hv::word(a[2]), hv::word(1.0f)});
    pvar_write_vec4(t, row, shf_pv::kRingB + 16 * k, {hv::word(b[0]), hv::word(b[1]), hv::word(b[2]), hv::word(1.0f)});
}

// Once a frame per contrail key: the trails' effect hook for this fighter.
void sf_queue_trails(ServicesContext& ctx, uint64_t row) {
    const uint32_t f = static_cast<uint32_t>(ctx.frame);
    if (f == 0) return;
    const uint32_t key = kShipFighterTrailKeyBase + pvar_read_u32(ctx.table, row, shf_pv::kTrailKey);
    const auto held = ctx.game.console_globals.find(key);
    // Fighters that share a trail key queue one effect between them: the first to run in a frame
    // records the frame number, and the others return here.
    if (held != ctx.game.console_globals.end() && held->second == f) return;
    ctx.game.console_globals[key] = f;
    pvar_write_u32(ctx.table, row, shf_pv::kHookFrame, f);
    const bool fleet = ctx.table[row].class_id == kShipFighterFleetClass;
    const std::optional<uint16_t> index =
        fleet ? unit_record_at(17, kShipFighterFleetTrailsAddress) : unit_record_at(11, kShipFighterTrailsAddress);
    // The record index fills the upper 16 bits and the kind of call the lower ones. Without a
    // record nothing is queued, though the frame is still marked as done.
    if (index) deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*index} << 16 | deferred_kind::kBatches, row));
}

void sf_path_step(ServicesContext& ctx, uint64_t row, int64_t n) {
    MobyArray& t = ctx.table;
    float frac = sf_f(t, row, shf_pv::kFraction) + sf_f(t, row, shf_pv::kSpeed);
    const int64_t index = sf_i(t, row, shf_pv::kPoint);
    if (frac > 1.0f) {
        frac -= 1.0f;
        if (n > 0) sf_set_i(t, row, shf_pv::kPoint, static_cast<int32_t>((index + 1) % n));
    } else if (frac < 0.0f) {
        frac += 1.0f;
        // Adding n first keeps the remainder from going negative: on a path of 5 points, index 0
        // steps back to (5 + 0 - 1) % 5 = 4.
        if (n > 0) sf_set_i(t, row, shf_pv::kPoint, static_cast<int32_t>((n + index - 1) % n));
    }
    sf_set_f(t, row, shf_pv::kFraction, frac);
}

// Pose along the path and the approach toward the orbit point about it.
void sf_path_pose(ServicesContext& ctx, uint64_t row, const std::vector<Ps2Vec>& path) {
    MobyArray& t = ctx.table;
    const int64_t n = static_cast<int64_t>(path.size());
    // The stored index may lie outside the path, so a negative one is raised to 0 and one past the
    // end is wrapped.
    int64_t i = std::max<int64_t>(sf_i(t, row, shf_pv::kPoint), 0);
    if (i >= n) i %= n;
    const int64_t j = i + 1 == n ? 0 : i + 1;
    const int64_t k = (i + 2) % n;
    const Ps2Vec& w0 = qz::at(path, static_cast<size_t>(i));
    const Ps2Vec& w1 = qz::at(path, static_cast<size_t>(j));
    const SfV3 p0 = hv::point(w0), p1 = hv::point(w1), p2 = hv::point(qz::at(path, static_cast<size_t>(k)));
    const float f = sf_f(t, row, shf_pv::kFraction);
    // Headings run from the later point back to the earlier one, which suits a fighter flying the
    // path backwards. The positive-speed case below turns the yaw by half a turn and flips the
    // pitch to face forwards.
    const float yn = hv::heading(p0[1] - p1[1], p0[0] - p1[0]);
    const float yo = hv::heading(p1[1] - p2[1], p1[0] - p2[0]);
    // Blends toward the next segment through the wrapped difference, so the turn takes the short
    // way: from 170 to -170 degrees the difference is 20, and halfway is 180, not 0.
    const float yaw = sf_wrap(yn + f * sf_wrap(yo - yn));
    const float pa = hv::heading(p1[2] - p0[2], hv::flat(hv::sub(p1, p0)));
    const float pb = hv::heading(p2[2] - p1[2], hv::flat(hv::sub(p2, p1)));
    const float pitch = sf_wrap(pa + f * sf_wrap(pb - pa));
    MobyRecord& m = t[row];
    m.rotation.x = hv::word(0.0f);
    m.rotation.y = hv::word(pitch);
    m.rotation.z = hv::word(yaw);
    if (sf_f(t, row, shf_pv::kSpeed) > 0.0f) {
        m.rotation.z = hv::word(sf_wrap(yaw + 3.14159012f));
        m.rotation.y = hv::word(-pitch);
    }
    // Built from the angles before the turn for direction, so the orbit offset below depends on
    // the path alone and not on which way the fighter flies it.
    const Ps2Mat4 rows = matrix_from_euler_ps2({hv::word(0.0f), hv::word(pitch), hv::word(yaw)});
    const float a = sf_f(t, row, shf_pv::kOrbitAngle), r = sf_f(t, row, shf_pv::kOrbitRadius);
    SfV3 target = hv::add(p0, hv::scale(hv::sub(p1, p0), f));
    target = hv::add(target, hv::scale(sf_mat_row(rows, 1), host::sin_f32(a) * r));
    target = hv::add(target, hv::scale(sf_mat_row(rows, 2), host::cos_f32(a) * r));
    // The fourth lane is blended apart from the rest because the three-lane vectors do not carry
    // it.
    const float tw = hv::load(w0.w) + f * (hv::load(w1.w) - hv::load(w0.w));
    const SfV3 gap = hv::sub(target, hv::point(m.position));
    const float d = hv::length(gap);
    float value = 0.0f, speed = sf_f(t, row, shf_pv::kApproach);
    // The speed carries over between ticks through kApproach, so the fighter eases toward the
    // target. The value argument starts at 0 each time and its result is not used.
    seek_with_braking(d, 0.0027777781f, 0.0027777781f, 0.33333334f, value, speed);
    sf_set_f(t, row, shf_pv::kApproach, speed);
    MobyRecord& me = t[row];
    // Moves by speed along the gap: with a gap of 10 and a speed of 0.3 the step is 3 percent of
    // it. A zero gap is skipped because it would divide by zero.
    if (d != 0.0f) sf_set_xyz(me.position, hv::add(hv::point(me.position), hv::scale(gap, speed / d)));
    me.position.w = hv::word(tw);
}

void sf_path_flight(ServicesContext& ctx, uint64_t row) {
    // Trails are sampled before the pose changes, so they use the position the fighter had when
    // the tick began.
    sf_contrails(ctx, row);
    sf_queue_trails(ctx, row);
    const std::vector<Ps2Vec>* path = sf_path(ctx, row);
    const int64_t n = path != nullptr ? static_cast<int64_t>(path->size()) : 0;
    sf_path_step(ctx, row, n);
    // Without a path the fighter stays where it is, but hits and hiding are still handled below.
    if (n > 0) sf_path_pose(ctx, row, *path);
    MobyRecord& m = ctx.table[row];
    // The update has already written the hit state by now, so a path fighter explodes in the tick
    // it is hit.
    if (m.state == shf_st::kPathHit) {
        ship_fighter_explode(ctx, row, shf_st::kHidden);
        return;
    }
    if (m.always_active == 0 && sf_hero_distance(ctx, m) <= kShipFighterNear) sf_hide(m, shf_st::kHidden);
}

// Waits until the fighter has been out of view and farther than 32 from the hero for an unbroken
// run of more than 60 scaled frames. One tick in view, close by or without a view sets the count
// back to 0, so the fighter does not appear in front of the player.
void sf_hidden(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    const Ps2Vec sphere{m.position.x, m.position.y, m.position.z, hv::word(3.0f)};
    if (ctx.view != nullptr && sphere_outside_view(*ctx.view, hv::word(512.0f), sphere) &&
        sf_hero_distance(ctx, m) > kShipFighterNear) {
        const int32_t n = saturating_add(sf_i(t, row, shf_pv::kReappear), 1);
        sf_set_i(t, row, shf_pv::kReappear, n);
        if (n > sf_frames(ctx, 60)) {
            t[row].state = shf_st::kPathFlight;
            moby_show_again(ctx, row);
        }
        return;
    }
    sf_set_i(t, row, shf_pv::kReappear, 0);
}

// ---- Formation flight ---------------------------------------------------------------

void sf_shoot(ServicesContext& ctx, uint64_t row, const Ps2Vec& carried) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 2, 0, row);
    float lead = sf_f(t, row, shf_pv::kLead);
    // The lead shrinks by 0.25 per shot from either side and stops at zero: 1.0 becomes 0.75, and
    // 0.2 or -0.2 becomes 0.
    lead = lead > 0.25f ? lead - 0.25f : (lead < -0.25f ? lead + 0.25f : 0.0f);
    sf_set_f(t, row, shf_pv::kLead, lead);
    const SfV3 d = hv::point(carried);
    const float dl = hv::length(d);
    // The lead is a distance along the hero's movement; a hero at rest gives no direction, so no
    // lead is added.
    const SfV3 l = dl == 0.0f ? SfV3{} : hv::scale(d, lead / dl);
    // Shots come on frames divisible by 10, so this test alternates between the two sides.
    const float e = ctx.frame % 20 == 0 ? 0.4f : -0.4f;
    const MobyRecord& m = t[row];
    SfV3 muzzle = hv::add(hv::point(m.position), hv::scale(sf_row(m, 0), 0.3f));
    muzzle = hv::sub(hv::add(muzzle, hv::scale(sf_row(m, 1), e)), hv::scale(sf_row(m, 2), 1.15f));
    const SfV3 to = hv::sub(hv::add(hv::point(ctx.hero.position), l), muzzle);
    const float tl = hv::length(to);
    const SfV3 aim = tl == 0.0f ? SfV3{} : hv::scale(to, 0.53333336f / tl);
    // The hero's movement is added on top of the aim, so the shot closes in at 0.533 units a tick
    // relative to a hero who keeps the same course.
    const SfV3 v = hv::add(d, aim);
    const Ps2Vec velocity{hv::word(v[0]), hv::word(v[1]), hv::word(v[2]), carried.w};
    const Ps2Vec at{hv::word(muzzle[0]), hv::word(muzzle[1]), hv::word(muzzle[2]), m.position.w};
    const SpreadSpawn shot = spawn_moby_class_1017(ctx, 128.0f, -1.0f, 10.0f, row, velocity, at);
    if (!shot.spawned) return;
    // The shot is turned along the aim alone, without the part of the velocity that comes from the
    // hero.
    t[shot.slot].rotation.y = hv::word(-hv::heading(aim[2], hv::flat(aim)));
    t[shot.slot].rotation.z = hv::word(hv::heading(aim[1], aim[0]));
}

void sf_formation(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float p = hv::load(ctx.hero.view_angles[1]);
    // Limits the pitch to 15 degrees either way, so the formation does not follow a steep look up
    // or down.
    p = p < -0.2617994f ? -0.2617994f : (p > 0.2617994f ? 0.2617994f : p);
    const float h = hv::load(ctx.hero.view_angles[2]);
    const Ps2Mat4 rows = matrix_from_euler_ps2({hv::word(0.0f), hv::word(p), hv::word(h)});
    // Must run before the gap is measured: the fighter first moves along with the hero, and the
    // seek below then has only its place in the formation left to close.
    const Ps2Vec carried = carry_with_hero(ctx, row);
    // Spreads the slots a quarter turn apart, starting from 45 degrees: slot 1 sits at 90 + 45 =
    // 135 degrees and slot 2 at 225, which wraps to -135.
    const float s = sf_wrap(sf_f(t, row, shf_pv::kSlot) * 1.5707964f + 0.7853982f);
    SfV3 target = hv::add(hv::point(ctx.view_position), hv::scale(sf_mat_row(rows, 0), 20.0f));
    target = hv::add(target, hv::scale(sf_mat_row(rows, 1), 8.0f * host::sin_f32(s)));
    target = hv::add(target, hv::scale(sf_mat_row(rows, 2), 8.0f * host::cos_f32(s)));
    const uint8_t mode = t[row].scene_state;
    float limit = mode == 1 ? 0.25f : 0.083333336f;
    // Comes after the choice by mode and overrides it, so the fighter closes in slowly while this
    // request bit is set.
    if ((ctx.game.controlled.request & 2) != 0) limit = 0.016666668f;
    const SfV3 gap = hv::sub(target, hv::point(t[row].position));
    const float d = hv::length(gap);
    float value = 0.0f, speed = sf_f(t, row, shf_pv::kSpeed);
    seek_with_braking(d, 0.00055555563f, 0.0055555562f, limit, value, speed);
    sf_set_f(t, row, shf_pv::kSpeed, speed);
    MobyRecord& m = t[row];
    if (d != 0.0f) sf_set_xyz(m.position, hv::add(hv::point(m.position), hv::scale(gap, speed / d)));
    m.position.w = hv::word(0.0f);
    const SfV3 at = hv::point(m.position);
    if (mode == 1) {
        // Counts only while the fighter is active, so the time limit below does not run down for
        // one that is not.
        if (m.always_active != 0) sf_set_i(t, row, shf_pv::kCatchUp, saturating_add(sf_i(t, row, shf_pv::kCatchUp), 1));
        // Catching up ends within 2 units of the place or after 120 scaled frames, whichever comes
        // first. The return below skips turning and shooting, so these begin in the next tick at
        // the earliest.
        if (hv::length(hv::sub(at, target)) < 2.0f || sf_i(t, row, shf_pv::kCatchUp) > sf_frames(ctx, 120))
            t[row].scene_state = 0;
        return;
    }
    if (mode != 0) return;
    const SfV3 hero = hv::point(ctx.hero.position);
    const SfV3 to = hv::sub(hero, at);
    float heading = hv::load(m.rotation.z), turn = sf_f(t, row, shf_pv::kHeadingSpeed);
    // Turns toward the hero with a speed kept between ticks, at most 12 degrees a tick, so the
    // nose swings round instead of snapping.
    angle_seek_accel(hv::heading(to[1], to[0]), 0.0034906589f, 0.0034906589f, 0.20943953f, heading, turn);
    m.rotation.z = hv::word(heading);
    sf_set_f(t, row, shf_pv::kHeadingSpeed, turn);
    float pitch = hv::load(t[row].rotation.y), climb = sf_f(t, row, shf_pv::kPitchSpeed);
    // The sign is flipped because a raised nose is a negative rotation about y here.
    angle_seek_accel(-hv::heading(to[2], hv::flat(to)), 0.0034906589f, 0.0034906589f, 0.20943953f, pitch, climb);
    t[row].rotation.y = hv::word(pitch);
    sf_set_f(t, row, shf_pv::kPitchSpeed, climb);
    if (ctx.frame % 10 == 0) sf_shoot(ctx, row, carried);
    if (t[row].always_active == 0) sf_hide(t[row], shf_st::kGone);
}

}  // namespace

// Moves the fighter by the hero's movement since the last call and returns that movement. The
// stored position must come from the tick before: after a gap, the whole distance covered in
// between is applied at once.
Ps2Vec carry_with_hero(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec old = pvar_read_vec4(t, row, shf_pv::kHeroAt);
    const SfV3 d = hv::sub(hv::point(ctx.hero.position), hv::point(old));
    // The new fourth lane is stored as 0 below, so this part is zero from the second call on.
    const Ps2Vec carried{hv::word(d[0]), hv::word(d[1]), hv::word(d[2]), hv::word(0.0f - hv::load(old.w))};
    pvar_write_vec4(t, row, shf_pv::kHeroAt, {ctx.hero.position.x, ctx.hero.position.y, ctx.hero.position.z, hv::word(0.0f)});
    MobyRecord& m = t[row];
    m.position = {hv::word(hv::load(m.position.x) + d[0]), hv::word(hv::load(m.position.y) + d[1]),
                  hv::word(hv::load(m.position.z) + d[2]), hv::word(hv::load(m.position.w) + hv::load(carried.w))};
    return carried;
}

// The counterpart of sf_hide, except that the caller sets the state. The grid setting comes from
// the class template, or is 0 when the class has none.
void moby_show_again(ServicesContext& ctx, uint64_t row) {
    play_anim_if_new_scaled(ctx, row, 0, 10);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(ctx.table[row].class_id);
    MobyRecord& m = ctx.table[row];
    m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kSimple);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

bool spawn_fighter_pickup(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, uint16_t class_id) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    // With no free slot nothing is created, and the caller learns it from the result.
    if (!s.taken) return false;
    MobyArray& t = ctx.table;
    // The size 56 and the offset 16 used below match kBlock and kVelocity of the parachute
    // pickups. The block must be extended before the velocity is written.
    pvar_extend(t, s.slot, 56);
    MobyRecord& m = t[s.slot];
    m.spawn_mark = 255;
    m.activation_distance = 255;
    m.always_active = 1;
    // State 0 makes a parachute pickup open its parachute on its first tick.
    m.state = 0;
    m.scene_state = 0;
    m.position = point;
    pvar_write_vec4(t, s.slot, 16, velocity);
    t[s.slot].rotation.z = ps2_rand_angle(ctx.seed);
    t[s.slot].rotation.x = hv::word(0.0f);
    t[s.slot].rotation.y = hv::word(0.7853982f);
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[s.slot].render_word = t[ctx.hero_slot].render_word;
        t[s.slot].colour = t[ctx.hero_slot].colour;
    }
    return true;
}

// Explodes the fighter, leaves a drop and hides the row in the given end state, which decides
// whether it can return: kHidden leads back to the path, kGone does not.
void ship_fighter_explode(ServicesContext& ctx, uint64_t row, uint8_t end_state) {
    const bool fleet = ctx.table[row].class_id == kShipFighterFleetClass;
    if (end_state == shf_st::kGone) {
        if (!fleet) sf_never_hint(ctx.game);
        // sf_formation does not run in the tick of the explosion, so the fighter is carried here;
        // otherwise the blast and the drop would lag behind the hero by that tick's movement. It
        // must come before the position is read.
        carry_with_hero(ctx, row);
    }
    const Ps2Vec at = ctx.table[row].position;
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 2.0f, 13.0f, row, at, -1);
    // Takes bit 16 of the random number, an even choice between the two drops.
    const bool b = (rand_next(ctx.seed) >> 16 & 1) != 0;
    const Ps2Vec drop = ctx.table[row].position;
    if (fleet) {
        spawn_fighter_drop(ctx, drop, b ? 224 : 228);
    } else {
        spawn_fighter_pickup(ctx, drop, Ps2Vec{}, b ? kShipFighterPickupRare : kShipFighterPickupCommon);
    }
    push_moby_event(ctx, 1, 0, row);
    // The same hint is closed above for kGone, so both endings close it, but not for the fleet
    // class.
    if (!fleet && end_state == shf_st::kHidden) sf_never_hint(ctx.game);
    sf_hide(ctx.table[row], end_state);
}

void ship_fighter_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, shf_pv::kBlock);
    // The state's work is the one the fighter was in when its tick began: a
    // hit taken now shows in the next tick (a path fighter's flight ends
    // with its explosion in this one).
    const uint8_t state = t[row].state;
    // Taken in every state, so the damage slot is emptied even when the state has no use for the
    // hit.
    const SfHit hit = sf_take_hit(ctx, row);
    if (ctx.hero.state == kShipFighterMounted) {
        t[row].flags = static_cast<uint16_t>(t[row].flags | moby_flag::kCollected);
    } else {
        t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kCollected);
    }
    if (!hit.taken && state == shf_st::kFormation) {
        if (ctx.hero.state != kShipFighterMounted) sf_hide(t[row], shf_st::kGone);
        // Touching something has the same outcome as being shot: the hit state is set now, and the
        // explosion follows in the next tick.
        const CollisionResult probe = collision_probe_ctx(ctx, t[row].position, hv::word(1.0f), 0, 1, row);
        if (probe.kind != kHitNone) {
            t[row].state = shf_st::kFormationHit;
            play_anim_if_new_scaled(ctx, row, 1, 10);
        }
    }
    if (hit.taken) {
        sf_count_escort_hit(ctx, hit);
        // Chosen by the slot and not by the current state. The path hit explodes and hides until
        // it can return, while the formation hit ends in kGone.
        const uint8_t next = pvar_read_u32(t, row, shf_pv::kSlot) != 0 ? shf_st::kFormationHit : shf_st::kPathHit;
        // Skipped when the state is already set, so the sequence is not requested again.
        if (t[row].state != next) {
            t[row].state = next;
            play_anim_if_new_scaled(ctx, row, 1, 10);
        }
    }
    // Uses the state saved at the start, so a formation fighter hit now still flies this tick and
    // explodes in the next.
    switch (state) {
        case shf_st::kStart: sf_start(ctx, row); break;
        case shf_st::kPathFlight:
        case shf_st::kPathHit: sf_path_flight(ctx, row); break;
        case shf_st::kHidden: sf_hidden(ctx, row); break;
        case shf_st::kFormation: sf_formation(ctx, row); break;
        case shf_st::kFormationHit: ship_fighter_explode(ctx, row, shf_st::kGone); break;
        default: break;
    }
}

}  // namespace qz::game
