/*
 * Emits vent particles at timed points and flies a homing mine, both stepped one tick at a time
 * from a moby's variable block. On its first tick a vent turns its kind into a state and, for
 * drops, measures the ground; later ticks hand its points to the emitter of that state, which runs
 * its timers, then its position tests, then spawns. The mine picks its target and takes its hit
 * before its state runs, so a burst wins over flight. A contact in flight merely sets a state, and
 * the explosion follows on the next update. Random draws share the context's seed, so their order
 * shapes later results.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/vent.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace dvv = dodiv_vent_pvar;
using host_words::f;

// The bits are reinterpreted rather than converted, so a stored 0xFFFFFFFF comes back as the -1
// that stands for "no list".
int32_t dodiv_vent_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

// The points a vent emits at: its own position, or the first 32 of its list
// (none for a list outside the table).
const PathPoints* dodiv_vent_list(const ServicesContext& ctx, int32_t index) {
    // The sign test comes first because the cast would turn a negative index into a huge unsigned
    // one.
    if (index < 0 || uint64_t(index) >= ctx.game.path_table.size()) return nullptr;
    return &at(ctx.game.path_table, uint64_t(index));
}

// One channel byte: (1 - c) x from + c x to, saturated into a byte.
uint32_t dodiv_vent_channel(Ps2Float c, float from, float to) {
    // With c = 0.25, from 128 and to 255 this is 96 + 63.75 = 159.75 before the integer
    // conversion. The clamp matters to the caller, which shifts the result into a packed word: a
    // value outside 0..255 would spill into the neighbouring channels.
    const Ps2Float v = (ps2::kOne - c) * f(from) + c * f(to);
    return uint32_t(std::clamp(formats::ps2_float_to_int(v), int32_t{0}, int32_t{255}));
}

// The third channel has no pair here; the packing step derives it from the blend factor and a
// flag.
struct DodivVentShade {
    float r0, r1, g0, g1, a0, a1;  // first channel, second, alpha: from (c = 0) and to (c = 1)
};

// Packs the first channel into the low byte, then the second, the third and alpha at the top. One
// c drives the whole colour, so its channels move together: c = 0.5 with {128, 255, 255, 255, 64,
// 64} and blue set blends to 191.5, 255, 8 and 64 before conversion. Without blue the third byte
// is 0.
uint32_t dodiv_vent_colour(Ps2Float c, const DodivVentShade& s, bool blue) {
    const uint32_t b = blue ? uint32_t(std::clamp(formats::ps2_float_to_int(f(16.0f) * c), int32_t{0}, int32_t{255})) : 0;
    return dodiv_vent_channel(c, s.r0, s.r1) | dodiv_vent_channel(c, s.g0, s.g1) << 8 | b << 16 |
           dodiv_vent_channel(c, s.a0, s.a1) << 24;
}

// The countdown of point i: while above 1 it falls and the point waits;
// otherwise it is 0 and the point emits.
bool dodiv_vent_due(MobyArray& t, uint64_t slot, uint64_t i) {
    // Two bytes per point: 32 points fill 8..71, right up to the phase counters at 72, so an index
    // of 32 or more would overwrite those.
    const uint64_t at_countdown = dvv::kCountdown + 2 * i;
    const uint16_t n = pvar_read_u16(t, slot, at_countdown);
    if (n > 1) {
        pvar_write_u16(t, slot, at_countdown, uint16_t(n - 1));
        return false;
    }
    // The 0 stays until a spawn sets a new countdown. A point turned down by a later distance or
    // view test is therefore due again on the next tick instead of waiting out a whole interval.
    pvar_write_u16(t, slot, at_countdown, 0);
    return true;
}

// Called after a spawn. A countdown of 3 makes the point wait two calls and emit on the third; 0
// and 1 both emit on the next call.
void dodiv_vent_next(MobyArray& t, uint64_t slot, uint64_t i, int32_t ticks) {
    pvar_write_u16(t, slot, dvv::kCountdown + 2 * i, static_cast<uint16_t>(wrapping_cast<uint32_t>(ticks)));
}

// The negated comparison keeps a point at exactly 32 units on the near side.
bool dodiv_vent_near_hero(const ServicesContext& ctx, const Ps2Vec& p) {
    const Ps2Float dx = p.x - ctx.hero.position.x, dy = p.y - ctx.hero.position.y, dz = p.z - ctx.hero.position.z;
    return !(ps2_sqrt(dx * dx + dy * dy + dz * dz) > f(32.0f));
}

// Without a view nothing counts as outside, so the emitters then skip their culling.
bool dodiv_vent_outside(const ServicesContext& ctx, const Ps2Vec& sphere) {
    return ctx.view != nullptr && sphere_outside_view(*ctx.view, f(32.0f), sphere);
}

// One generator step; true for one step in three.
bool dodiv_vent_one_in_three(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)) % 3u == 0; }

int32_t dodiv_vent_int(Ps2Float v) { return formats::ps2_float_to_int(v); }

}  // namespace

// A spell lasts as many calls as the number drawn for it, because the call that switches already
// answers for the new state. From -3 the calls give -2 off, -1 off, then a fresh on count and
// true. A counter of 0 takes the last path, so a block that starts at zero begins with an off
// spell. The seed advances on the switching calls alone.
bool dodiv_vent_phase_timer(MobyArray& table, uint32_t& seed, uint64_t slot, uint64_t offset, Ps2Float a, Ps2Float b) {
    const int16_t n = static_cast<int16_t>(pvar_read_u16(table, slot, offset));
    const auto store = [&](int32_t v) {
        pvar_write_u16(table, slot, offset, static_cast<uint16_t>(wrapping_cast<uint32_t>(v)));
    };
    if (n < 0) {
        if (n + 1 == 0) {
            store(dodiv_vent_int(ps2_rand_float(seed, a, b)));
            return true;
        }
        store(n + 1);
        return false;
    }
    if (n > 1) {
        store(n - 1);
        return true;
    }
    // Stored negative, since the sign is what tells an off spell from an on spell.
    store(-dodiv_vent_int(ps2_rand_float(seed, f(100.0f), f(300.0f))));
    return false;
}

// The phase timer is stepped before the countdown is looked at, so the on and off spells keep
// running while the point waits between puffs. The countdown in turn stands still during an off
// spell.
void dodiv_vent_emit_puff(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i) {
    MobyArray& t = ctx.table;
    if (!dodiv_vent_phase_timer(t, ctx.seed, slot, dvv::kPhase + 2 * i, f(100.0f), f(300.0f))) return;
    if (!dodiv_vent_due(t, slot, i)) return;
    if (!dodiv_vent_near_hero(ctx, p)) return;
    // A puff outside the view still passes one time in three. The generator is stepped for this
    // test just when the sphere is outside, so visibility changes the random sequence that
    // follows.
    if (dodiv_vent_outside(ctx, {p.x, p.y, p.z, f(2.0f)}) && !dodiv_vent_one_in_three(ctx)) return;
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, ps2::kZero, f(0.0055500004f), d);
    const Ps2Float s1 = ps2_rand_float(ctx.seed, f(0.5f), f(1.0f));
    const Ps2Float s2 = ps2_rand_float(ctx.seed, f(1.0f), f(1.5f));
    const Ps2Float k = ps2_rand_float(ctx.seed, f(0.9f), f(1.1f));
    const Ps2Float c1 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float c2 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    Type02Params r;
    r.position = p;
    r.velocity = {ps2::kZero, ps2::kZero, f(0.008333334f)};
    r.start_size = s1;
    r.end_velocity = {d.x, d.y, f(0.0055500004f) + d.z};
    r.end_size = s2;
    // The blue part is requested for the start colour alone, so a puff starts with a third channel
    // of up to 16 and ends with 0.
    r.start_colour = dodiv_vent_colour(c1, {128, 255, 255, 255, 64, 64}, true);
    r.end_colour = dodiv_vent_colour(c2, {128, 255, 255, 128, 32, 32}, false);
    // One factor k scales both times, keeping their 1 to 2 ratio: k = 0.9 gives about 27 and 54
    // ticks, k = 1.1 about 33 and 66.
    r.time_a = dodiv_vent_int(f(30.0f) * k);
    r.time_b = dodiv_vent_int(f(60.0f) * k);
    r.time_c = r.time_b;
    r.options = -1;
    spawn_particle_type02(ctx, r);
    dodiv_vent_next(t, slot, i, dodiv_vent_int(ps2_rand_float(ctx.seed, f(15.0f), f(20.0f))));
}

// Unlike the puff and the flare, the drop has no distance test against the hero, and outside the
// view it is dropped outright, with no one-in-three chance.
void dodiv_vent_emit_drop(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i, Ps2Float ground) {
    MobyArray& t = ctx.table;
    if (!dodiv_vent_phase_timer(t, ctx.seed, slot, dvv::kPhase + 2 * i, f(20.0f), f(30.0f))) return;
    if (!dodiv_vent_due(t, slot, i)) return;
    // The tested sphere sits 4 below the point with radius 3, covering part of the path of the
    // fall rather than the point itself.
    if (dodiv_vent_outside(ctx, {p.x, p.y, p.z - f(4.0f), f(3.0f)})) return;
    const Ps2Float e = ps2_rand_float(ctx.seed, f(0.5f), f(1.5f));
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, ps2::kZero, f(0.016666668f), d);
    const Ps2Float s1 = ps2_rand_float(ctx.seed, f(0.2f), f(0.1f));
    const Ps2Float s2 = ps2_rand_float(ctx.seed, f(0.2f), f(0.1f));
    const Ps2Float c1 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float c2 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float fall = f(0.002777778f);
    // The free-fall time sqrt(2h / g) with ground as h, shortened by 0.22 and varied by e. For
    // ground 5 and e 1: 10 / 0.002777778 is about 3600, its root 60, and times 0.22 gives 13.2
    // before conversion. A ground of 0 gives a time of 0.
    const int32_t o = dodiv_vent_int(ps2_sqrt((ground + ground) / fall) * f(0.22f) * e);
    Type02Params r;
    r.position = p;
    r.velocity = {ps2::kZero, ps2::kZero, ps2::kZero};
    r.start_size = s1;
    // The end speed is the fall per tick times the ticks just computed, so time and speed agree;
    // 13 ticks give about 0.036 downward. Change one and the other must follow.
    r.end_velocity = {d.x, d.y, d.z - ps2_int_to_float(o) * fall};
    r.end_size = s2;
    r.start_colour = dodiv_vent_colour(c1, {64, 64, 32, 64, 128, 128}, true);
    r.end_colour = dodiv_vent_colour(c2, {64, 32, 32, 64, 48, 48}, false);
    r.time_a = dodiv_vent_int(f(30.0f) * e);
    r.time_b = o;
    r.time_c = dodiv_vent_int(f(10.0f) * e);
    r.options = 24;
    spawn_particle_type02(ctx, r);
    dodiv_vent_next(t, slot, i, dodiv_vent_int(ps2_rand_float(ctx.seed, f(3.0f), f(6.0f))));
}

// There is no phase timer here, so a flare point has no off spells and is paced by its countdown
// alone, 50 to 60 ticks after each spawn.
void dodiv_vent_emit_flare(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i) {
    MobyArray& t = ctx.table;
    if (!dodiv_vent_due(t, slot, i)) return;
    if (!dodiv_vent_near_hero(ctx, p)) return;
    // The sphere is centred 6 above the point because the flare rises; testing the point itself
    // would cull flares whose upper part is still in view.
    if (dodiv_vent_outside(ctx, {p.x, p.y, p.z + f(6.0f), f(5.0f)}) && !dodiv_vent_one_in_three(ctx)) return;
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, ps2::kZero, f(0.008333334f), d);
    const Ps2Float s1 = ps2_rand_float(ctx.seed, f(2.5f), f(3.5f));
    const Ps2Float s2 = ps2_rand_float(ctx.seed, f(5.0f), f(6.0f));
    const Ps2Float k = ps2_rand_float(ctx.seed, f(0.9f), f(1.1f));
    const Ps2Float c1 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float c2 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    Type02Params r;
    r.position = p;
    r.velocity = {ps2::kZero, ps2::kZero, f(0.050000004f)};
    r.start_size = s1;
    r.end_velocity = {d.x, d.y, d.z + ps2::kZero};
    r.end_size = s2;
    r.start_colour = dodiv_vent_colour(c1, {255, 255, 128, 255, 64, 64}, true);
    r.end_colour = dodiv_vent_colour(c2, {255, 255, 192, 128, 32, 32}, false);
    r.time_a = r.time_b = r.time_c = dodiv_vent_int(f(120.0f) * k);
    r.options = -1;
    spawn_particle_type02(ctx, r);
    dodiv_vent_next(t, slot, i, dodiv_vent_int(ps2_rand_float(ctx.seed, f(50.0f), f(60.0f))));
}

// State 0 is a set-up tick that emits nothing. It maps kind 0, 1 and 2 to states 1, 2 and 3; with
// another kind the vent stays in state 0 and spawns nothing.
void dodiv_vent_emitter_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The size test covers the fixed offsets used below, including the last point's counters, so
    // the emitters need no test of their own.
    if (t[slot].pvars.size() < dvv::kBlock) return;
    const int32_t kind = dodiv_vent_i32(t, slot, dvv::kKind);
    const int32_t list_index = dodiv_vent_i32(t, slot, dvv::kPoints);
    const uint8_t state = t[slot].state;
    if (state == 0) {
        if (kind == 0) {
            t[slot].state = 1;
        } else if (kind == 2) {
            t[slot].state = 3;
        } else if (kind == 1) {
            if (list_index == -1) {
                const uint32_t g = probe_ground_height(ctx, f(0.5f), t[slot].position, 0);
                // The height is stored as raw bits and read back as a float word when the drop is
                // emitted. It is measured once, so a vent moved later keeps the old value.
                pvar_write_u32(t, slot, dvv::kGround, g);
            } else if (list_index >= 0 && uint64_t(list_index) < ctx.game.path_table.size()) {
                PathPoints& list = at(ctx.game.path_table, uint64_t(list_index));
                const uint64_t n = std::min<uint64_t>(list.size(), dvv::kMaxPoints);
                for (uint64_t k = 0; k < n; ++k) {
                    const Ps2Vec p = at(list, k);
                    // The segment runs from 0.5 above the point down to height 0.01, so ground
                    // below that level is not found.
                    const CollisionResult r = collision_segment_query(ctx, {p.x, p.y, p.z + f(0.5f), p.w},
                                                                      {p.x, p.y, f(0.01f), p.w}, 2, 0, 0);
                    // The ground height goes into the w of the level's own list point, from where
                    // the emission loop passes it on as the drop's ground. A miss stores 0.
                    // Another user of the same list sees the changed w.
                    at(ctx.game.path_table, uint64_t(list_index))[k].w = r.kind == kHitNone ? ps2::kZero : r.point.z;
                }
            }
            t[slot].state = 2;
        }
        return;
    }
    // Past this test the state is 1, 2 or 3, which is why the last branch of the dispatch can take
    // the flare without asking.
    if (state > 3) return;
    const auto emit = [&](const Ps2Vec& p, uint64_t i, Ps2Float ground) {
        if (state == 1) dodiv_vent_emit_puff(ctx, slot, p, i);
        else if (state == 2) dodiv_vent_emit_drop(ctx, slot, p, i, ground);
        else dodiv_vent_emit_flare(ctx, slot, p, i);
    };
    // The vent's own position uses the counters of index 0. A negative list index other than -1
    // falls through to the lookup, which yields nothing, and the vent stays silent.
    if (list_index == -1) {
        emit(t[slot].position, 0, pvar_read_word(t, slot, dvv::kGround));
        return;
    }
    const PathPoints* list = dodiv_vent_list(ctx, list_index);
    if (list == nullptr) return;
    const uint64_t n = std::min<uint64_t>(list->size(), dvv::kMaxPoints);
    for (uint64_t k = 0; k < n; ++k) {
        // Read afresh: a spawn may not move the list, but the table is the game state's.
        const Ps2Vec p = at(*dodiv_vent_list(ctx, list_index), k);
        emit(p, k, p.w);
    }
}

// ---- The level-12 mine -----------------------------------------------------------------

namespace {

namespace dvm = dodiv_vent_mine_pvar;

constexpr Ps2Float dodiv_mine_c(float v) { return Ps2Float::from_host(v); }

// 0.6981317 radians is 40 degrees.
constexpr Ps2Float kDodivMineSwerve = dodiv_mine_c(0.6981317f);
// Units per tick. At 0.008333335 gained per tick, a mine starting from rest reaches the cap on its
// twelfth accelerating tick.
constexpr Ps2Float kDodivMineTopSpeed = dodiv_mine_c(0.09583334f);
constexpr uint8_t kDodivMineFlying = 1, kDodivMineBumped = 2;

// The bump into the level (state 2) and the burst at the target or on a hit;
// neither hits anything itself.
constexpr ExplosionRecord kDodivMineBump{0.0f, 0.0f, 2.0f, 1.0f, 4.0f, 1.0f, 7.0f, 5, 15, 25, 9, 2, 0};
constexpr ExplosionRecord kDodivMineBurst{0.0f, 0.0f, 1.0f, 0.5f, 4.0f, 0.7f, 7.0f, 3, 3, 5, 0, 2, 0};

// pi taken off twice from pi on, added twice below -pi.
Ps2Float dodiv_mine_wrap(Ps2Float a) {
    // Corrects by one turn at the most, which is enough for a bearing plus the swerve: 3.0 + 0.698
    // = 3.698 becomes about -2.585. Taking pi off in two steps rounds differently from subtracting
    // 2 pi once, so the steps should not be merged.
    if (a >= ps2::kPi) return (a - ps2::kPi) - ps2::kPi;
    if (a < -ps2::kPi) return (a + ps2::kPi) + ps2::kPi;
    return a;
}

// The hero's ground height as the ground follow takes it: an infinity as the
// largest finite value of its sign, none for a NaN.
std::optional<Ps2Float> dodiv_mine_hero_ground(Ps2Float h) {
    if (h.exponent() != 255) return h;
    if ((h.bits & 0x007FFFFFu) != 0) return std::nullopt;
    return formats::ps2_to_ieee(h);
}

// The hit of the tick, or none; a row naming the mine without a hit bit is
// cleared.
DamageRecord dodiv_mine_take_hit(ServicesContext& ctx, uint64_t row) {
    // Returns a copy, with kNoHitKind as the source kind when nothing counts; the caller must test
    // that before it reads the other fields.
    MobyArray& t = ctx.table;
    DamageRecord hit;
    hit.source_kind = kNoHitKind;
    if (const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, row)) {
        const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
        if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x230000u) != 0) hit = rec;
        else t[row].damage_slot = 255;
    }
    return hit;
}

// The explosion needs the mine's position and the destroyed notice its row, so the despawn comes
// last and the caller must return at once. A mine that bumped into something goes without the
// destroyed notice.
void dodiv_mine_burst(ServicesContext& ctx, uint64_t row) {
    explode_at(ctx, kDodivMineBurst, row, ctx.table[row].position, 0);
    moby_on_destroyed(ctx, row, 0, -1);
    despawn_moby(ctx, row);
}

// Zeroes just the tick count; speed, bob and climb carry on from what the block holds.
void dodiv_mine_start(MobyArray& t, uint64_t row) {
    MobyRecord& m = t[row];
    m.flags = static_cast<uint16_t>(m.flags | 0x1000u);
    pvar_write_vec4(t, row, dvm::kHome, m.position);
    m.state = kDodivMineFlying;
    // The link's index is checked against the table before it is used. A mine whose linked moby
    // has a nonzero scene state swerves to the opposite side from the default.
    const bool linked_busy =
        m.reserved_pair[0] == 1 && m.reserved_pair[1] < t.size() && t[m.reserved_pair[1]].scene_state != 0;
    pvar_write_f32(t, row, dvm::kSwerve, linked_busy ? -kDodivMineSwerve : kDodivMineSwerve);
    pvar_write_u32(t, row, dvm::kTicks, 0);
}

void dodiv_mine_ground_follow(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const GroundBelow below = probe_ground_below(ctx, t[row].position, 0.5f, 0);
    const Ps2Float g = below.hit ? Ps2Float::from_host(below.height) : ps2::kZero;
    const std::optional<Ps2Float> h = dodiv_mine_hero_ground(ctx.hero.ground_height);
    // The higher of the two grounds wins, so the mine stays above the hero's floor when its own
    // probe finds something lower. If the probe misses, height 0 takes its place.
    const Ps2Float p = h && *h > g ? *h : g;
    const Ps2Float gap = p - t[row].position.z;
    // Follows while the ground is less than 0.5 above or 3 below the mine. A mine at 10 over
    // ground at 9 heads for 9.58; over a deeper drop it keeps its height, and a tall step is left
    // to the contact test.
    if (!(gap < ps2::kHalf && gap > dodiv_mine_c(-3.0f))) return;
    Ps2Float height = t[row].position.z;
    Ps2Float climb = pvar_read_word(t, row, dvm::kClimb);
    smooth_approach_ps2(p + dodiv_mine_c(0.58f), dodiv_mine_c(0.02f), dodiv_mine_c(0.3f), dodiv_mine_c(0.06666667f),
                        height, climb);
    t[row].position.z = height;
    pvar_write_f32(t, row, dvm::kClimb, climb);
}

// The angle is the straight bearing to the target, not the swerved course, so the push offered to
// touched objects points at the target.
void dodiv_mine_contact(ServicesContext& ctx, uint64_t row, Ps2Float a) {
    MobyArray& t = ctx.table;
    const formats::Ps2SinCos sc = formats::ps2_sincos(a);
    HitTemplate offer;
    offer.source_kind = 1;
    offer.source = row;
    offer.direction = {formats::ps2_flush_zero(sc.cos * dodiv_mine_c(0.3f)),
                       formats::ps2_flush_zero(sc.sin * dodiv_mine_c(0.3f)), dodiv_mine_c(1.2f),
                       Ps2Float::from_bits(kPlanarPushMarker)};
    offer.hit_kind = 0x10000;
    offer.strength = ps2::kOne;
    offer.direction_present = 1;
    const Ps2Vec p = t[row].position;
    // Raised by its own radius, so the sphere rests on the mine's position instead of reaching
    // below it; the level probe further down does the same with 0.35.
    const Ps2Vec centre{p.x, p.y, p.z + dodiv_mine_c(0.4f), p.w};
    const std::vector<uint64_t> touched = creature_host::objects_near(ctx, dodiv_mine_c(0.4f), centre, 0x10, 1, row,
                                                                      offer);
    // Just the first object found is judged. If it does not count, the level probe still gets its
    // turn.
    if (!touched.empty() && dodiv_vent_mine_contact_counts(t, row, touched.front())) {
        t[row].state = kDodivMineBumped;
        return;
    }
    const Ps2Vec probe{p.x, p.y, p.z + dodiv_mine_c(0.35f), p.w};
    if (collision_probe_ctx(ctx, probe, dodiv_mine_c(0.35f), 0, 1, row).kind != kHitNone)
        t[row].state = kDodivMineBumped;
}

void dodiv_mine_fly(ServicesContext& ctx, uint64_t row, const Ps2Vec& target) {
    MobyArray& t = ctx.table;
    const int32_t u = wrapping_add(dodiv_vent_i32(t, row, dvm::kTicks), 1);
    pvar_write_u32(t, row, dvm::kTicks, wrapping_cast<uint32_t>(u));
    const int32_t n = formats::ps2_scale_frames(ctx.game.frame_time_factor, 30);
    const bool risen = u > n;
    if (u < n) {
        // A half sine over the rise, so it starts and ends gently. With n = 30 the steps add up to
        // about 1.34 units.
        const Ps2Float w = ps2_int_to_float(u) * ps2::kPi / ps2_int_to_float(n);
        t[row].position.z = t[row].position.z + formats::ps2_sincos(w).sin * dodiv_mine_c(0.07f);
    }
    Ps2Float speed = pvar_read_word(t, row, dvm::kSpeed);
    if (u > formats::ps2_scale_frames(ctx.game.frame_time_factor, 15)) speed = speed + dodiv_mine_c(0.008333335f);
    if (risen) {
        // Moves the animation from sequence 0 to 1, then to 2 once the flag bit of value 2 is set
        // while 1 plays.
        if (t[row].anim.target_sequence == 0) moby_play_anim(ctx, row, 1, 0, 2);
        if (t[row].anim.target_sequence == 1 && (t[row].anim.advance_flags & 2u) != 0) moby_play_anim(ctx, row, 2, 0, 2);
    }
    if (speed > kDodivMineTopSpeed) speed = kDodivMineTopSpeed;
    pvar_write_f32(t, row, dvm::kSpeed, speed);
    MobyRecord& m = t[row];
    const Ps2Float dx = target.x - m.position.x, dy = target.y - m.position.y;
    // The arguments are x then y, and the angle is measured from the x axis, as the cosine on x
    // below requires. A mine exactly over its target takes angle 0 instead of asking for the angle
    // of a zero vector.
    const Ps2Float a = dx == ps2::kZero && dy == ps2::kZero ? ps2::kZero : ps2_atan2(dx, dy);
    const Ps2Float gap = ps2_sqrt(dx * dx + dy * dy);
    // The swerve is added to a fresh bearing each tick, so the mine spirals in rather than flying
    // past: at 40 degrees it still closes by about 0.77 of its speed, some 0.073 units per tick at
    // the cap.
    const Ps2Float travel = gap < dodiv_mine_c(7.0f) ? dodiv_mine_wrap(a + pvar_read_word(t, row, dvm::kSwerve)) : a;
    const formats::Ps2SinCos sc = formats::ps2_sincos(travel);
    m.position.x = m.position.x + sc.cos * speed;
    m.position.y = m.position.y + sc.sin * speed;
    if (!risen) return;
    // 0.08726647 is 5 degrees, so one bob takes 72 ticks.
    const Ps2Float phase = dodiv_mine_wrap(pvar_read_word(t, row, dvm::kBobPhase) + dodiv_mine_c(0.08726647f));
    pvar_write_f32(t, row, dvm::kBobPhase, phase);
    const Ps2Float b = formats::ps2_sincos(phase).sin * dodiv_mine_c(0.1f);
    // Adds just the change since the last tick. Going from 0.05 to 0.06 raises the mine by 0.01;
    // adding the full offset each time would pile up on the height that the ground follow also
    // alters.
    m.position.z = m.position.z + (b - pvar_read_word(t, row, dvm::kBob));
    pvar_write_f32(t, row, dvm::kBob, b);
    dodiv_mine_ground_follow(ctx, row);
    // Runs last so that it tests the position the mine really ends the tick at.
    dodiv_mine_contact(ctx, row, a);
}

}  // namespace

// Both rows are used as indices unchecked, so they must lie inside the table. The link is honoured
// just when the first word of the pair is 1.
bool dodiv_vent_mine_contact_counts(const MobyArray& table, uint64_t mine, uint64_t hit) {
    if (table[hit].class_id == kDodivVentMineClass) return false;
    const MobyRecord& m = table[mine];
    return !(m.reserved_pair[0] == 1 && m.reserved_pair[1] == hit);
}

void dodiv_vent_mine_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < dvm::kBlock) return;
    TargetPick target;
    creature_find_target(target, ctx, slot, 8.0f, {}, 0, 0);
    const DamageRecord hit = dodiv_mine_take_hit(ctx, slot);
    HitReaction reaction;
    creature_hit_react(reaction, ctx, slot, hit, dvm::kHitRecord, 0, 4);
    // Height is left out, so passing above or below the target within 0.25 also sets the mine off.
    const Ps2Float dx = target.position.x - t[slot].position.x, dy = target.position.y - t[slot].position.y;
    const bool reached = ps2_sqrt(dx * dx + dy * dy) < dodiv_mine_c(0.25f);
    // The source is taken as a row when bit 0 of its kind is set, and it is bounds-checked before
    // the class is read. Leaving out hits from other mines keeps one burst from setting off its
    // neighbours.
    const bool from_mine = (hit.source_kind & 1u) != 0 && hit.source < t.size() &&
                           t[hit.source].class_id == kDodivVentMineClass;
    const bool struck = hit.source_kind != kNoHitKind && !from_mine && reaction.response >= 2;
    // Tested ahead of the state, so even a mine that has not started its flight can burst.
    if (reached || struck) {
        dodiv_mine_burst(ctx, slot);
        return;
    }
    switch (t[slot].state) {
        case 0: dodiv_mine_start(t, slot); break;
        case kDodivMineFlying: dodiv_mine_fly(ctx, slot, target.position); break;
        case kDodivMineBumped:
            explode_at(ctx, kDodivMineBump, slot, t[slot].position, 0);
            despawn_moby(ctx, slot);
            // Returns past the shadow call, because the row has just been despawned.
            return;
        default: break;
    }
    moby_blob_shadow(ctx, 1.0f, slot);
}

}  // namespace qz::game
