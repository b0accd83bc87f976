// The timed switches, the pod launcher and its pods (see timed_switch.hpp).
#include "qz-game/src/moby_update/classes/units/zaduvo/timed_switch.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <array>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace tsp = timed_switch_pvar;
namespace tsl = timed_switch_launcher_pvar;
namespace tsd = timed_switch_pod_pvar;

// Wraps a host float literal as a console float, so that the arithmetic below stays in Ps2Float
// and host floats appear only at the edges of calls that ask for them.
constexpr Ps2Float tsw_f(float v) { return Ps2Float::from_host(v); }

constexpr std::array<uint8_t, 3> kTswNeutral{128, 128, 128};
constexpr std::array<uint8_t, 3> kTswGreen{0, 255, 0};
constexpr std::array<uint8_t, 3> kTswPaleGreen{128, 255, 128};
constexpr std::array<uint8_t, 3> kTswWhite{255, 255, 255};

constexpr ExplosionRecord kTswLauncherBlast{0.0f, 0.0f, 8.0f, 4.0f, 18.0f, 1.0f, 15.0f, 30, 8, 20, 1, 1, 1};
constexpr std::array<uint16_t, 3> kTswLauncherPieces = {1733, 1734, 1735};
// A mask, not a value to compare with: a hit kind that shares at least one of these bits counts as
// a hit on the launcher.
constexpr uint32_t kTswLauncherHitBits = 0xC30000u;
// The status tsw_launcher_target treats as "nothing to shoot at". It can come from a search's mode
// or be written here when the followed moby is gone.
constexpr uint32_t kTswNoTarget = 2;

// Converts a duration in frames by the game's frame-time factor. Countdowns that drop by one per
// update are loaded through this, so their real length does not depend on the factor alone.
int32_t tsw_scaled(const ServicesContext& ctx, int32_t frames) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, frames);
}

int32_t tsw_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
uint8_t tsw_u8(const MobyArray& t, uint64_t row, uint64_t at) { return qz::at(t[row].pvars, at); }

bool tsw_gone(uint8_t state) { return moby_state::is_removed(state); }

void tsw_colour(MobyRecord& m, const std::array<uint8_t, 3>& c) {
    m.colour[0] = c[0];
    m.colour[1] = c[1];
    m.colour[2] = c[2];
}

// Length of x, y and z only; the fourth lane never takes part, and callers with a flat distance
// pass zero for z.
Ps2Float tsw_len3(Ps2Float x, Ps2Float y, Ps2Float z) { return ps2_sqrt(x * x + y * y + z * z); }

// The vector's x, y and z scaled to the length (zero stays zero).
Ps2Vec tsw_scaled_to(const Ps2Vec& v, Ps2Float length) {
    // The zero test guards the division below. For example (3, 0, 4) scaled to 10 has length 5, so
    // k is 2 and the result is (6, 0, 8); w passes through untouched in both cases.
    const Ps2Float n = tsw_len3(v.x, v.y, v.z);
    if (n.is_zero()) return {ps2::kZero, ps2::kZero, ps2::kZero, v.w};
    const Ps2Float k = length / n;
    return {v.x * k, v.y * k, v.z * k, v.w};
}

// The moby a word of index + 1 names, when it is in the table.
std::optional<uint64_t> tsw_linked(const MobyArray& t, uint64_t row, uint64_t at) {
    // Links are stored one higher than the index so that zero can mean none: a stored 5 names row
    // 4. The size test must come after the zero test, since 0 - 1 would wrap. The row may since
    // have been reused by another moby, so callers that care check its class and state too.
    const uint32_t n = pvar_read_u32(t, row, at);
    if (n == 0 || n - 1 >= t.size()) return std::nullopt;
    return uint64_t{n - 1};
}

// ---- The switch ----------------------------------------------------------------

void tsw_group_to(ServicesContext& ctx, uint64_t row, uint8_t state) {
    group_set_state(ctx, ctx.table[row].group, state);
}

void tsw_group_alert(ServicesContext& ctx, uint64_t row, uint8_t value) {
    group_set_signal_b(ctx, ctx.table[row].group, value);
}

// A lookup result of 255 means the flag is already recorded for the current level. This is a
// different 255 from the one in respawn_group, which means the switch has no flag and is tested by
// the callers.
bool tsw_flag_recorded(const ServicesContext& ctx, uint8_t flag) {
    return group_state_lookup(ctx, ctx.game.current_level, flag) == 255;
}

// Sets the latch that makes timed_switch_update report no further press from this switch. The
// latch is cleared in state 1 alone, so one switch counts once per round and the three presses of
// a round must come from three different switches of the group.
void tsw_press(ServicesContext& ctx, uint64_t row) {
    pvar_write_u32(ctx.table, row, tsp::kLatch, 1);
    tsw_colour(ctx.table[row], kTswGreen);
}

// The running timer, on the switch that started it.
void tsw_timer(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A countdown of 1 or 0 ends the round on this tick: the group is sent to state 8, where each
    // switch returns to neutral and gives up the timer.
    const uint32_t left = pvar_read_u32(t, row, tsp::kCountdown);
    if (left < 2) {
        pvar_write_u32(t, row, tsp::kCountdown, 0);
        push_moby_event(ctx, 2, 0, row);
        tsw_group_to(ctx, row, 8);
        return;
    }
    const uint32_t now = left - 1;
    pvar_write_u32(t, row, tsp::kCountdown, now);
    // A stored beep value of n gives the next beep n ticks later: values of 2 and up just count
    // down, and 1 or 0 lets the event through.
    const uint32_t beep = pvar_read_u32(t, row, tsp::kBeep);
    if (beep >= 2) {
        pvar_write_u32(t, row, tsp::kBeep, beep - 1);
        return;
    }
    push_moby_event(ctx, 0, 0, row);
    // A frame-time factor that scales 40 ticks to none would divide by zero:
    // the divisor is at least 1.
    const uint32_t per = std::max<uint32_t>(1u, wrapping_cast<uint32_t>(tsw_scaled(ctx, 40)));
    const uint32_t most = wrapping_cast<uint32_t>(tsw_scaled(ctx, 45));
    // The gap shrinks as time runs out. If scaling leaves the counts as they are, 899 ticks left
    // give 899 / 40 + 5 = 27 ticks to the next beep, 1600 or more reach the cap of 45, and fewer
    // than 40 left give 5.
    const uint32_t next = wrapping_add(now / per, wrapping_cast<uint32_t>(tsw_scaled(ctx, 5)));
    pvar_write_u32(t, row, tsp::kBeep, std::min(most, next));
}

void tsw_blink(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Runs in state 7 and swaps green and white each time the blink counter runs out. State 6
    // loads the counter and zeroes the phase first, so the pale green it sets stays up for one
    // full interval.
    const uint16_t n = pvar_read_u16(t, row, tsp::kBlink);
    if (n >= 2) {
        pvar_write_u16(t, row, tsp::kBlink, uint16_t(n - 1));
        return;
    }
    pvar_write_u16(t, row, tsp::kBlink, wrapping_cast<uint16_t>(tsw_scaled(ctx, 20)));
    const uint16_t phase = pvar_read_u16(t, row, tsp::kPhase);
    if (phase == 0) {
        tsw_colour(t[row], kTswGreen);
        pvar_write_u16(t, row, tsp::kPhase, 1);
    } else if (phase == 1) {
        tsw_colour(t[row], kTswWhite);
        pvar_write_u16(t, row, tsp::kPhase, 0);
    } else if (phase <= 5) {
        pvar_write_u16(t, row, tsp::kPhase, 0);
    }
}

// One tick of the switch's state machine. State 1 waits for the first press, 3 for the second and
// 5 for the third; 6 and 7 are the solved end, and 8 is the reset after the timer ran out. Presses
// move the whole group, so all its switches wait for the same step.
void tsw_step(ServicesContext& ctx, uint64_t row, bool pressed) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    switch (m.state) {
        case 0:
            tsw_colour(m, kTswNeutral);
            tsw_group_alert(ctx, row, 0);
            tsw_group_to(ctx, row, 1);
            break;
        case 1: {
            // The latch is released here, but the caller worked out `pressed` before this line. A
            // switch still latched from the last round therefore needs one idle tick in state 1
            // before it can start a new one.
            pvar_write_u32(t, row, tsp::kLatch, 0);
            tsw_colour(m, kTswNeutral);
            if (!pressed) break;
            const int32_t limit = tsw_i32(t, row, tsp::kLimit);
            // The limit is in units of 60 ticks, and below 1 it falls back to 900. The product is
            // taken in 64 bits and then capped: a limit of 10 gives 600, while 40000000 would give
            // 2400000000 and is held at INT32_MAX.
            const int64_t ticks = limit < 1 ? 900 : int64_t{limit} * 60;
            const int32_t frames = int32_t(std::min<int64_t>(ticks, INT32_MAX));
            pvar_write_u32(t, row, tsp::kCountdown, wrapping_cast<uint32_t>(tsw_scaled(ctx, frames)));
            tsw_press(ctx, row);
            tsw_group_alert(ctx, row, 0);
            // Marks this switch as the owner of the round's timer. timed_switch_update runs
            // tsw_timer only where this byte is 1, so the countdown falls once per tick however
            // many switches the group has.
            t[row].scene_state = 1;
            push_moby_event(ctx, 3, 0, row);
            tsw_group_to(ctx, row, 2);
            break;
        }
        // States 2 and 4 last one tick and take no press. They part one press from the wait for
        // the next.
        case 2: m.state = 3; break;
        case 3:
            if (!pressed) break;
            tsw_press(ctx, row);
            push_moby_event(ctx, 3, 0, row);
            tsw_group_to(ctx, row, 4);
            break;
        case 4: m.state = 5; break;
        case 5:
            if (!pressed) break;
            tsw_press(ctx, row);
            tsw_group_to(ctx, row, 6);
            push_moby_event(ctx, 1, 0, row);
            break;
        // Reached by the third press, or straight from timed_switch_update when the flag was
        // already recorded. It prepares the blink and moves on at once.
        case 6:
            pvar_write_u16(t, row, tsp::kPhase, 0);
            pvar_write_u16(t, row, tsp::kBlink, wrapping_cast<uint16_t>(tsw_scaled(ctx, 20)));
            tsw_colour(m, kTswPaleGreen);
            m.state = 7;
            break;
        case 7: {
            const uint8_t flag = m.respawn_group;
            // Repeated on each tick until the lookup shows the flag as recorded, so the request is
            // not lost if one tick's is not acted on. A switch with no flag (255) just blinks.
            if (flag != 255 && !tsw_flag_recorded(ctx, flag)) level_request_2(ctx, flag);
            tsw_blink(ctx, row);
            break;
        }
        // Clearing scene_state takes the timer away from the switch that started the round; the
        // next round's first press picks its own owner.
        case 8:
            tsw_colour(m, kTswNeutral);
            m.state = 1;
            m.scene_state = 0;
            break;
        default: break;
    }
}

// ---- The launcher ---------------------------------------------------------------

// The hit of the tick: a damage record of the launcher's own with a hit bit;
// one of its own without the bits frees the slot.
DamageRecord tsw_launcher_hit(ServicesContext& ctx, uint64_t row) {
    DamageRecord none;
    none.source_kind = kNoHitKind;
    const uint8_t d = ctx.table[row].damage_slot;
    const std::vector<DamageRecord>& records = ctx.game.damage_table.records;
    // The slot number alone is not enough: it may lie outside the table or point at a record that
    // now belongs to another moby. Such a record is ignored and the slot number is left as it is.
    if (d == 255 || d >= records.size() || records[d].target != row) return none;
    if ((static_cast<uint32_t>(records[d].hit_kind) & kTswLauncherHitBits) == 0) {
        ctx.table[row].damage_slot = 255;
        return none;
    }
    return records[d];
}

// Feeds the tick's hit to the shared hit reaction and takes the damage off the health when the
// response is 2 or more. The slot is freed on every path, so one damage record is not counted
// again on a later call.
void tsw_launcher_damage(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const DamageRecord hit = tsw_launcher_hit(ctx, row);
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, tsl::kHealth, 0, 4);
    if (r.response >= 2) {
        const bool none = hit.source_kind == kNoHitKind;
        // The reaction's own damage is used when it reports a hit record; otherwise the raw
        // strength of the launcher's record, or zero when there was none.
        const Ps2Float raw = r.record.source_kind != kNoHitKind ? r.damage : (none ? ps2::kZero : hit.strength);
        const Ps2Float health = pvar_read_word(t, row, tsl::kHealth) - formats::ps2_to_ieee(raw);
        pvar_write_f32(t, row, tsl::kHealth, health);
        // Exactly zero health counts as destroyed. The destroyed path only sets state 2 here;
        // timed_switch_launcher_update reads the state after this call and blows the launcher up
        // in the same tick.
        if (health > ps2::kZero) {
            pvar_write_u8(t, row, tsl::kFlashStrength, 90);
        } else {
            moby_on_destroyed(ctx, row, 0, -1);
            t[row].state = 2;
            pvar_write_u8(t, row, tsl::kFlashStrength, 120);
        }
        creature_flash_start(ctx, row, tsl::kFlash);
    }
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, tsl::kFlash);
}

std::optional<uint64_t> tsw_live_pod(const MobyArray& t, uint64_t launcher, uint64_t k) {
    const std::optional<uint64_t> p = tsw_linked(t, launcher, tsl::kSlots + 4 * k);
    // The class and state are checked because the table row may have been freed and given to
    // another moby since the pod was launched. A stale link then counts as a free slot.
    if (!p || t[*p].class_id != kTimedSwitchPodClass || tsw_gone(t[*p].state)) return std::nullopt;
    return p;
}

struct TswCount {
    uint32_t count = 0;
    std::optional<uint64_t> free_slot;  // the last free one
};

TswCount tsw_launcher_count(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    TswCount c;
    // Living brood members and pods in flight share one maximum, so a pod already takes up the
    // place of the creature it may bring. No free slot at all leaves free_slot empty, which also
    // stops a launch.
    c.count = group_count_alive(ctx, tsw_i32(t, row, tsl::kBrood), -1);
    for (uint64_t k = 0; k < tsl::kSlotCount; ++k) {
        if (tsw_live_pod(t, row, k))
            ++c.count;
        else
            c.free_slot = k;
    }
    pvar_write_u8(t, row, tsl::kCount, static_cast<uint8_t>(c.count));
    return c;
}

const formats::LevelShape* tsw_cuboid(const ServicesContext& ctx, int32_t index) {
    // A negative index means no cuboid, which is how the launcher's block marks an unused entry.
    // Callers must accept null.
    if (index < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

Ps2Float tsw_shape(const formats::LevelShape& s, uint64_t at) { return tsw_f(formats::shape_float(s, at)); }

// A random point of the cuboid's middle plane (two draws, also for a cuboid
// the list does not hold, which gives the launcher's own position).
Ps2Vec tsw_cuboid_point(ServicesContext& ctx, uint64_t row, int32_t index) {
    // Both draws come before the lookup so that the random sequence advances equally whether or
    // not the cuboid exists.
    const Ps2Float u = ps2_rand_float(ctx.seed, tsw_f(-1.0f), ps2::kOne);
    const Ps2Float v = ps2_rand_float(ctx.seed, tsw_f(-1.0f), ps2::kOne);
    const formats::LevelShape* s = tsw_cuboid(ctx, index);
    if (s == nullptr) return ctx.table[row].position;
    Ps2Vec p;
    std::array<Ps2Float*, 3> lanes{&p.x, &p.y, &p.z};
    // Floats 12 to 14 of the shape are its centre, 0 to 2 and 4 to 6 two of its half axes. With
    // centre (100, 50, 10), axes (2, 0, 0) and (0, 3, 0), u = 0.5 and v = -1, the point is (101,
    // 47, 10).
    for (uint64_t k = 0; k < 3; ++k)
        *lanes[k] = tsw_shape(*s, 48 + 4 * k) + u * tsw_shape(*s, 4 * k) + v * tsw_shape(*s, 16 + 4 * k);
    p.w = tsw_shape(*s, 60);
    return p;
}

// A point on the way to the target: half the distance, but at least 3. With a range above 3 it is
// also at most 3, so a target 10 away (half is 5) and one 4 away (half is 2) both give a step of
// 3. A target exactly at the launcher gives the launcher's own position, since a zero vector
// cannot be scaled.
Ps2Vec tsw_toward_target(const MobyArray& t, uint64_t row) {
    const Ps2Vec me = t[row].position;
    const Ps2Vec target = pvar_read_vec4(t, row, tsl::kTarget);
    const Ps2Float three = tsw_f(3.0f);
    Ps2Vec half{(target.x - me.x) * ps2::kHalf, (target.y - me.y) * ps2::kHalf, (target.z - me.z) * ps2::kHalf,
                ps2::kZero};
    if (pvar_read_word(t, row, tsl::kRange) > three && tsw_len3(half.x, half.y, half.z) > three)
        half = tsw_scaled_to(half, three);
    if (tsw_len3(half.x, half.y, half.z) < three) half = tsw_scaled_to(half, three);
    return {me.x + half.x, me.y + half.y, me.z + half.z, (target.w - me.w) * ps2::kHalf};
}

// Picks where the pod should come down. With the nearest flag set it uses the cuboid closest to
// the hero, or a step toward the target if there is none; otherwise a random one of the four
// cuboids, or a random point around the launcher when all four are unused.
Ps2Vec tsw_landing(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    std::array<int32_t, 4> cuboids{};
    for (uint64_t k = 0; k < 4; ++k) cuboids[k] = tsw_i32(t, row, tsl::kCuboids + 4 * k);
    if (tsw_u8(t, row, tsl::kNearest) != 0) {
        Ps2Float best = tsw_f(99840.0f);
        std::optional<int32_t> nearest;
        const Ps2Vec& hero = ctx.hero.position;
        for (int32_t c : cuboids) {
            const formats::LevelShape* s = tsw_cuboid(ctx, c);
            if (s == nullptr) continue;
            const Ps2Float d = tsw_len3(tsw_shape(*s, 48) - hero.x, tsw_shape(*s, 52) - hero.y,
                                        tsw_shape(*s, 56) - hero.z);
            // The strict comparison keeps the earlier cuboid on a tie, and one at 99840 or farther
            // is never picked.
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
        if (nearest) return tsw_cuboid_point(ctx, row, *nearest);
        return tsw_toward_target(t, row);
    }
    const uint32_t i = (rand_next(ctx.seed) >> 16) & 3u;
    // Starts at a random entry and tries the other three in turn, wrapping at 4: from 1 the order
    // is 1, 2, 3, 0. The mask also makes i - 1 come out as 3 when i is 0.
    for (uint32_t k : {i, (i + 1) & 3u, i ^ 2u, (i - 1) & 3u})
        if (cuboids[k] != -1) return tsw_cuboid_point(ctx, row, cuboids[k]);
    const Ps2Vec me = t[row].position;
    const Ps2Float range = pvar_read_word(t, row, tsl::kRange);
    const Ps2Float radius = range > tsw_f(3.0f) ? range : tsw_f(3.0f);
    const Ps2Float a = ps2_rand_angle(ctx.seed);
    const Ps2Float j = ps2_int_to_float(int32_t(rand_field12(rand_next(ctx.seed)))) * tsw_f(1.0f / 4096.0f);
    // Squaring j favours the outer part of the circle: j = 0.5 still gives 0.75 of the radius, so
    // 6 for a radius of 8. The radius is never below 3, and j stays below 1, so the distance does
    // not reach zero by j alone.
    const Ps2Float d = (ps2::kOne - j * j) * radius;
    const formats::Ps2SinCos sc = formats::ps2_sincos(a);
    return {me.x + d * sc.cos, me.y + d * sc.sin, me.z, me.w};
}

// The target: searched on a 1-in-7 draw, else the old one followed. False
// when there is none.
bool tsw_launcher_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // This draw is taken on each call, before anything is known about the old target. Between
    // searches a launcher without a target therefore stays idle until a draw divisible by 7 comes
    // up.
    if (rand_field15(rand_next(ctx.seed)) % 7 == 0) {
        const int32_t cls = tsw_i32(t, row, tsl::kTargetClass);
        const std::array<int32_t, 1> classes{cls};
        // A target class of -1 passes an empty list, which puts no class of its own into the
        // search. The region is handed over only when it is valid.
        const std::span<const int32_t> list = cls == -1 ? std::span<const int32_t>{} : std::span{classes};
        const int32_t region = tsw_i32(t, row, tsl::kRegion);
        const bool area = region_is_valid(ctx.game, region);
        TargetPick pick;
        creature_find_target(pick, ctx, row, formats::ps2_to_ieee(pvar_read_word(t, row, tsl::kRange)).to_host(),
                             list, area ? 1u : 0u, area ? region : -1);
        pvar_write_vec4(t, row, tsl::kTarget, pick.position);
        pvar_write_vec4(t, row, tsl::kTarget + 16, pick.rotation);
        pvar_write_vec4(t, row, tsl::kTarget + 32, pick.aim_point);
        pvar_write_vec4(t, row, tsl::kTarget + 48, pick.aim_point_alt);
        pvar_write_u32(t, row, tsl::kTargetIndex, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
        pvar_write_u32(t, row, tsl::kTargetStatus, pick.mode);
    } else {
        const std::optional<uint64_t> old = tsw_linked(t, row, tsl::kTargetIndex);
        if (old && !tsw_gone(t[*old].state)) {
            // Following refreshes just the position; the rotation and aim points keep their values
            // from the last search.
            pvar_write_vec4(t, row, tsl::kTarget, t[*old].position);
        } else {
            pvar_write_u32(t, row, tsl::kTargetIndex, 0);
            pvar_write_u32(t, row, tsl::kTargetStatus, kTswNoTarget);
        }
    }
    return pvar_read_u32(t, row, tsl::kTargetStatus) != kTswNoTarget;
}

// Returns nothing when no moby slot was free. On success the pod starts in state 0 with a link to
// its launcher and its slot number there; tsw_pod_remove needs both to give the slot back.
std::optional<uint64_t> tsw_spawn_pod(ServicesContext& ctx, uint64_t launcher, const Ps2Vec& at,
                                      const Ps2Vec& velocity, uint8_t grow, uint64_t slot) {
    const SlotSpawn s = spawn_moby(ctx, kTimedSwitchPodClass);
    if (!s.taken) return std::nullopt;
    MobyArray& t = ctx.table;
    // A pod whose block is too small is returned without being set up, as the writes below would
    // run past the block. timed_switch_pod_update leaves such a pod alone for the same reason.
    if (t[s.slot].pvars.size() < tsd::kBlock) return s.slot;
    pvar_write_u32(t, s.slot, tsd::kLauncher, wrapping_cast<uint32_t>(launcher + 1));
    t[s.slot].position = at;
    pvar_write_vec4(t, s.slot, tsd::kVelocity, velocity);
    t[s.slot].rotation.x = ps2_rand_float(ctx.seed, tsw_f(-3.1415927f), tsw_f(3.1415927f));
    t[s.slot].rotation.y = ps2_rand_float(ctx.seed, tsw_f(-3.1415927f), tsw_f(3.1415927f));
    pvar_write_u32(t, s.slot, tsd::kCreature, 0);
    pvar_write_u16(t, s.slot, tsd::kLife, wrapping_cast<uint16_t>(tsw_scaled(ctx, 500)));
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 64;
    m.state = 0;
    // Starts at 0.3 of the class's size; tsw_pod_fly then closes 5 percent of the remaining gap on
    // each tick.
    m.scale = tsw_f(0.3f) * tsw_f(ctx.classes.template_scale(kTimedSwitchPodClass));
    pvar_write_u8(t, s.slot, tsd::kSlot, static_cast<uint8_t>(slot));
    pvar_write_u8(t, s.slot, tsd::kGrow, grow);
    pvar_write_u8(t, s.slot, tsd::kSoundCooldown, 0);
    // Comes last, once the position and scale are final, so that the grid entry is refreshed from
    // the pod's real place.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    return s.slot;
}

void tsw_launch(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The update has already run this once in the tick and freed the damage slot, so
    // tsw_launcher_hit finds no record here, while the flash gets a second tick.
    tsw_launcher_damage(ctx, row);
    const uint16_t cooldown = pvar_read_u16(t, row, tsl::kCooldown);
    if (cooldown != 0) {
        // The cooldown may reach zero and launch on the same tick. The target draw below is not
        // taken while it is still running.
        const uint16_t next = cooldown < 2 ? uint16_t{0} : uint16_t(cooldown - 1);
        pvar_write_u16(t, row, tsl::kCooldown, next);
        if (next != 0) return;
    }
    if (!tsw_launcher_target(ctx, row)) return;
    const TswCount count = tsw_launcher_count(ctx, row);
    if (!count.free_slot || count.count >= tsw_u8(t, row, tsl::kMaximum)) return;
    Ps2Vec p = tsw_landing(ctx, row);
    // The result is the bits of a float, and zero bits mean that no height was given; the chosen
    // point then keeps its own z.
    const uint32_t ground = probe_ground_height(ctx, ps2::kHalf, p, 0);
    if (ground != 0) p.z = formats::ps2_to_ieee(Ps2Float::from_bits(ground));
    const Ps2Vec me = t[row].position;
    const Ps2Vec d{p.x - me.x, p.y - me.y, p.z - me.z, ps2::kZero};
    const Ps2Float dist = tsw_len3(d.x, d.y, d.z);
    // Speed grows with distance, so the flight takes about 100 ticks whatever the range: a point
    // 50 away gives about 0.5 per tick.
    const Ps2Float speed = tsw_f(0.010000001f) * dist;
    Ps2Vec v{};
    if (!dist.is_zero()) {
        const Ps2Float k = speed / dist;
        v = {d.x * k, d.y * k, d.z * k, ps2::kZero};
    }
    const std::array<float, 4> j = moby_joint_world(ctx, row, 0);
    Ps2Vec s{tsw_f(j[0]), tsw_f(j[1]), tsw_f(j[2]), tsw_f(j[3])};
    // Moves the start 0.05 along the way to the landing point and then jitters it a little, so
    // pods do not all leave from one exact spot on the joint.
    Ps2Vec o = tsw_scaled_to(v, tsw_f(0.05f));
    o.w = p.w;
    jitter_point(ctx, 0.025f, o);
    s = {s.x + o.x, s.y + o.y, s.z + o.z, s.w + o.w};
    // Measured from the jittered start rather than the launcher's origin, because the upward speed
    // has to fit the path the pod really flies.
    const Ps2Float flat = tsw_len3(p.x - s.x, p.y - s.y, ps2::kZero);
    const Ps2Float vz = timed_switch_launch_vz(flat, speed, p.z - s.z);
    const uint64_t slot = *count.free_slot;
    const std::optional<uint64_t> pod =
        tsw_spawn_pod(ctx, row, s, {v.x, v.y, vz, p.w}, tsw_u8(t, row, tsl::kGrow), slot);
    // A failed spawn leaves the slot free but still starts the cooldown below, so the next try
    // comes a full period later rather than on the next tick.
    pvar_write_u32(t, row, tsl::kSlots + 4 * slot, pod ? wrapping_cast<uint32_t>(*pod + 1) : 0u);
    pvar_write_u16(t, row, tsl::kCooldown,
                   wrapping_cast<uint16_t>(tsw_scaled(ctx, int32_t{wrapping_cast<int16_t>(pvar_read_u16(t, row, tsl::kPeriod))})));
    pvar_write_u8(t, row, tsl::kCount, static_cast<uint8_t>(tsw_u8(t, row, tsl::kCount) + 1));
}

void tsw_launcher_destroyed(ServicesContext& ctx, uint64_t row) {
    // A copy, not a reference: the explosion and the spawns below work on the same table, and the
    // pieces still need the launcher's place and rotation. The despawn comes last because the row
    // is passed as the source until then.
    const MobyRecord m = ctx.table[row];
    explode_at(ctx, kTswLauncherBlast, row, m.position, 0);
    for (uint16_t c : kTswLauncherPieces) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, row, c, m.position, m.rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    despawn_moby(ctx, row);
}

// ---- The pod ----------------------------------------------------------------------

Ps2Float tsw_template_scale(const ServicesContext& ctx, uint16_t class_id) {
    return tsw_f(ctx.classes.template_scale(class_id));
}

uint8_t tsw_template_grid(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(class_id);
    return tpl ? tpl->kept_in_grid : uint8_t{0};
}

// The pod's launcher: in the table, not removed, of the launcher class.
std::optional<uint64_t> tsw_pod_launcher(const MobyArray& t, uint64_t pod) {
    const std::optional<uint64_t> l = tsw_linked(t, pod, tsd::kLauncher);
    if (!l || tsw_gone(t[*l].state) || t[*l].class_id != kTimedSwitchLauncherClass) return std::nullopt;
    return l;
}

// The launcher's slot is cleared before the pod goes. Otherwise a later pod that got the same
// table row, perhaps from another launcher, would be counted as this launcher's. If the launcher
// is gone or the row holds something else, nothing is written.
void tsw_pod_remove(ServicesContext& ctx, uint64_t pod) {
    MobyArray& t = ctx.table;
    if (const std::optional<uint64_t> l = tsw_pod_launcher(t, pod)) {
        const uint64_t at = tsl::kSlots + 4 * uint64_t{tsw_u8(t, pod, tsd::kSlot)};
        if (at + 4 <= t[*l].pvars.size()) pvar_write_u32(t, *l, at, 0);
    }
    despawn_moby(ctx, pod);
}

void tsw_pod_bounce(ServicesContext& ctx, uint64_t pod, const CollisionResult& hit) {
    // The velocity is changed on each contact, but the event is held back: after one, 12 updates
    // must pass before the next, so a pod rolling or caught between surfaces does not repeat it
    // every tick.
    pvar_bounce_velocity(ctx, pod, hit, kTimedSwitchPodClass);
    if (tsw_u8(ctx.table, pod, tsd::kSoundCooldown) != 0) return;
    push_moby_event(ctx, 0, 0, pod);
    pvar_write_u8(ctx.table, pod, tsd::kSoundCooldown, 12);
}

// The angle of the turn's fraction: (q - trunc q) x 2 pi - pi with
// q = (v + pi) / (2 pi).
Ps2Float tsw_wrap(Ps2Float v) {
    const Ps2Float pi = tsw_f(3.1415927f), two_pi = tsw_f(6.2831855f);
    // For v = 4, q is about 1.137, its fraction 0.137 turns into 0.858, and the result is about
    // -2.283, which is 4 less one full turn. The cut is toward zero, so values between -3 pi and
    // pi come back as they were.
    const Ps2Float q = (v + pi) / two_pi;
    const Ps2Float whole = ps2_int_to_float(formats::ps2_float_to_int(q));
    return (q - whole) * two_pi - pi;
}

Ps2Vec tsw_toward(const Ps2Vec& from, const Ps2Vec& to, Ps2Float by) {
    const Ps2Vec d = tsw_scaled_to({to.x - from.x, to.y - from.y, to.z - from.z, ps2::kZero}, by);
    return {from.x + d.x, from.y + d.y, from.z + d.z, from.w};
}

// Keeps pods of one launcher apart in the horizontal plane. Only the calling pod is moved; the
// others get their own push when their update runs.
void tsw_pod_crowd(MobyArray& t, uint64_t pod, uint64_t launcher) {
    if (t[launcher].pvars.size() < tsl::kBlock) return;
    const Ps2Float reach = tsw_f(1.8f);
    for (uint64_t k = 0; k < tsl::kSlotCount; ++k) {
        const std::optional<uint64_t> o = tsw_live_pod(t, launcher, k);
        if (!o || *o == pod) continue;
        const Ps2Float ex = t[pod].position.x - t[*o].position.x;
        const Ps2Float ey = t[pod].position.y - t[*o].position.y;
        const Ps2Float d = ps2_sqrt(ex * ex + ey * ey);
        if (!(d < reach)) continue;
        // The offset itself is scaled, not a unit vector, so the push is strongest at middle
        // distances: 1.0 apart gives push 0.4 and a move of 0.4, while two pods at the same place
        // do not move each other.
        const Ps2Float push = (reach - d) * ps2::kHalf;
        t[pod].position.x = t[pod].position.x + ex * push;
        t[pod].position.y = t[pod].position.y + ey * push;
    }
}

void tsw_pod_fly(ServicesContext& ctx, uint64_t pod) {
    MobyArray& t = ctx.table;
    const Ps2Float full = tsw_template_scale(ctx, kTimedSwitchPodClass);
    t[pod].scale = t[pod].scale + (full - t[pod].scale) * tsw_f(0.05f);
    // The old position is kept so that the sweep covers the whole step. Testing just the new place
    // would let a fast pod pass through a thin wall.
    const Ps2Vec before = t[pod].position;
    const Ps2Vec v = pvar_read_vec4(t, pod, tsd::kVelocity);
    Ps2Vec& p = t[pod].position;
    p = {p.x + v.x, p.y + v.y, p.z + v.z, p.w};
    const Ps2Vec lead = tsw_scaled_to(v, tsw_f(0.2f));
    const std::optional<uint64_t> launcher = tsw_linked(t, pod, tsd::kLauncher);
    // The pod and its launcher are dropped from the grid for the two collision queries and
    // restored from their class templates further down. An early return between the two would
    // leave both dropped.
    t[pod].kept_in_grid = 0;
    if (launcher) t[*launcher].kept_in_grid = 0;
    const Ps2Vec end{p.x + lead.x, p.y + lead.y, p.z + lead.z, p.w};
    const CollisionResult sweep = collision_segment_query(ctx, before, end, 4, 1, pod);
    if (sweep.kind != kHitNone) {
        // Steps the pod back 0.215 from the far end of the sweep toward the hit point, a little
        // more than the 0.2 the sweep reached ahead of it.
        const Ps2Vec back = tsw_scaled_to({sweep.point.x - end.x, sweep.point.y - end.y, sweep.point.z - end.z,
                                           ps2::kZero},
                                          tsw_f(0.215f));
        Ps2Vec& q = t[pod].position;
        q = {q.x + back.x, q.y + back.y, q.z + back.z, q.w};
        tsw_pod_bounce(ctx, pod, sweep);
    }
    // A second test around the new place catches contacts that the line along the path misses,
    // such as a surface beside the pod.
    const CollisionResult rest = collision_probe_ctx(ctx, t[pod].position, tsw_f(0.2f), 4, 1, pod);
    if (rest.kind != kHitNone) {
        // The push-out point is used only when bit 0 says it is there. The pod is put 0.015 from
        // it toward the contact.
        if ((rest.has_push_out & 1u) != 0) {
            const Ps2Vec at = tsw_toward(rest.push_out, rest.point, tsw_f(0.015f));
            t[pod].position = {at.x, at.y, at.z, t[pod].position.w};
        }
        tsw_pod_bounce(ctx, pod, rest);
    }
    if (launcher) tsw_pod_crowd(t, pod, *launcher);
    const uint16_t life = pvar_read_u16(t, pod, tsd::kLife);
    if (life == 0) {
        t[pod].state = 2;
    } else {
        const uint16_t next = life < 2 ? uint16_t{0} : uint16_t(life - 1);
        pvar_write_u16(t, pod, tsd::kLife, next);
        if (next == 0) t[pod].state = 2;
    }
    t[pod].kept_in_grid = tsw_template_grid(ctx, t[pod].class_id);
    if (launcher) t[*launcher].kept_in_grid = tsw_template_grid(ctx, t[*launcher].class_id);
    // Read again rather than reusing v, because either bounce above may have changed the velocity.
    const Ps2Vec now = pvar_read_vec4(t, pod, tsd::kVelocity);
    t[pod].rotation.x = tsw_wrap(now.x);
    t[pod].rotation.y = tsw_wrap(now.y);
    // Gravity is taken off after the move, so it first shows in the next tick's step. It is the
    // same constant that timed_switch_launch_vz solves with; changing one without the other would
    // make pods miss.
    pvar_write_f32(t, pod, tsd::kVelocity + 8, now.z - tsw_f(kTimedSwitchPodGravity));
    t[pod].rotation.x = t[pod].rotation.x + tsw_f(0.01f);
    t[pod].rotation.y = t[pod].rotation.y + tsw_f(0.02f);
}

// A dead brood member revived at the point; the member when one was found.
std::optional<uint64_t> tsw_pod_hatch(ServicesContext& ctx, uint64_t launcher, const Ps2Vec& at, bool grow) {
    MobyArray& t = ctx.table;
    if (t[launcher].pvars.size() < tsl::kBlock) return std::nullopt;
    const auto [found, member] = group_find_first(ctx, tsw_i32(t, launcher, tsl::kBrood), group_filter::kDead);
    if (!found) return std::nullopt;
    // Keeps the stored count in step until tsw_launcher_count works it out anew.
    pvar_write_u8(t, launcher, tsl::kCount, static_cast<uint8_t>(tsw_u8(t, launcher, tsl::kCount) + 1));
    const std::array<float, 4> point{at.x.to_host(), at.y.to_host(), at.z.to_host(), at.w.to_host()};
    moby_reset_at(ctx, launcher, member, point, grow, 255, 255);
    return member;
}

void tsw_pod_land(ServicesContext& ctx, uint64_t pod) {
    MobyArray& t = ctx.table;
    Ps2Vec& p = t[pod].position;
    // The line starts 0.5 above the pod, so a pod slightly sunk into the floor still finds it. A
    // floor at 30 puts the pod at 30.2. A miss counts as ground 0 and gives 0.2, which is below
    // the height limit in timed_switch_pod_update, so the pod is removed in the same tick.
    const Ps2Vec from{p.x, p.y, ps2_add(p.z, ps2::kHalf), p.w};
    const Ps2Vec to{p.x, p.y, tsw_f(0.01f), p.w};
    const CollisionResult r = collision_segment_query(ctx, from, to, 2, 0, 0);
    const Ps2Float ground = r.kind == kHitNone ? ps2::kZero : formats::ps2_to_ieee(r.point.z);
    t[pod].position.z = ground + tsw_f(0.2f);
    t[pod].position.w = ps2::kZero;
    uint32_t revived = 0;
    if (const std::optional<uint64_t> l = tsw_linked(t, pod, tsd::kLauncher)) {
        const std::optional<uint64_t> m =
            tsw_pod_hatch(ctx, *l, t[pod].position, tsw_u8(t, pod, tsd::kGrow) != 0);
        if (m) revived = wrapping_cast<uint32_t>(*m + 1);
    }
    // Stored as index + 1, zero for none, for tsw_pod_shrink, which grows the revived creature
    // while the pod fades.
    pvar_write_u32(t, pod, tsd::kCreature, revived);
    t[pod].state = 2;
}

// True when the pod was removed.
bool tsw_pod_shrink(ServicesContext& ctx, uint64_t pod) {
    MobyArray& t = ctx.table;
    // Loses 5 percent per tick. A pod at full size needs 59 ticks to fall below the 0.05 limit
    // tested further down, as 0.95 to the 58th is still about 0.051.
    t[pod].scale = t[pod].scale + tsw_f(-0.05f) * t[pod].scale;
    const std::optional<uint64_t> c = tsw_linked(t, pod, tsd::kCreature);
    const bool grow = tsw_u8(t, pod, tsd::kGrow) != 0;
    if (c && grow) {
        const Ps2Float full = tsw_template_scale(ctx, t[*c].class_id);
        t[*c].scale = t[*c].scale + (full - t[*c].scale) * tsw_f(0.05f);
    }
    const Ps2Float own = tsw_template_scale(ctx, kTimedSwitchPodClass);
    if (!(tsw_f(0.05f) * own > t[pod].scale)) return false;
    // Too small to see, but the pod stays in the table, since the creature's growth is driven from
    // here. It goes once the creature is within 0.01 of its class's size, is no longer living, or
    // was never meant to grow.
    t[pod].scale = tsw_f(0.0001f);
    const bool living = c && t[*c].state < moby_state::kDormant;
    if (!living || !grow || t[*c].scale >= tsw_template_scale(ctx, t[*c].class_id) - tsw_f(0.01f)) {
        tsw_pod_remove(ctx, pod);
        return true;
    }
    return false;
}

}  // namespace

// ---- Entry points -------------------------------------------------------------------

bool timed_switch_hero_presses(const ServicesContext& ctx, uint64_t row) {
    const HeroRecord& hero = ctx.hero;
    const MobyRecord& m = ctx.table[row];
    // The plain press: the hero stands on this very moby and is not in the air.
    const bool base = hero.ground_hit_kind == 1 && hero.ground_hit_moby == row && hero.airborne_frames == 0;
    // A switch tilted by more than a quarter of pi can also be pressed by a wall jump, because the
    // hero cannot stand on it. Flatter ones end here.
    if (ps2_abs(m.rotation.y) <= tsw_f(0.7853982f)) return base;
    const Ps2Float dx = hero.position.x - m.position.x, dy = hero.position.y - m.position.y;
    // The time the hero has spent in his wall jump, in ticks.
    const Ps2Float in_jump = ps2_int_to_float(hero.state_frames);
    if (!(ps2_sqrt(dx * dx + dy * dy) < tsw_f(2.0f)) || hero.state != 17 || !(in_jump < tsw_f(7.0f))) return base;
    const Ps2Vec off{dx, dy, hero.position.z - m.position.z, hero.position.w - m.position.w};
    std::array<Ps2Float, 3> along{};
    // Projects the hero's offset on the switch's own axes, so the box test below holds for any
    // rotation. An offset of 0.3, 0.5 and 0.9 along them is a press; 0.3, 0.5 and 1.0 is not.
    for (uint64_t r = 0; r < 3; ++r) {
        const Ps2Vec axis{m.matrix[4 * r], m.matrix[4 * r + 1], m.matrix[4 * r + 2], m.matrix[4 * r + 3]};
        along[r] = ps2_abs(formats::ps2_dot3(off, axis));
    }
    if (along[0] < tsw_f(0.6f) && along[1] < tsw_f(0.6f)) return along[2] < tsw_f(0.957f);
    return base;
}

// Solves dz = vz * t - g * t * t / 2 for vz, with t the ticks needed to cover the flat distance.
// For flat 50, speed 0.5 and dz 10, t is 100 and vz is 0.1 plus 50 times gravity. A zero time
// returns zero, as it would otherwise be a divisor.
Ps2Float timed_switch_launch_vz(Ps2Float flat, Ps2Float speed, Ps2Float dz) {
    const Ps2Float time = flat / speed;
    if (time.is_zero()) return ps2::kZero;
    return (dz + ps2::kHalf * tsw_f(kTimedSwitchPodGravity) * time * time) / time;
}

void timed_switch_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < tsp::kBlock) return;
    const uint8_t flag = t[row].respawn_group;
    // A puzzle solved earlier goes straight to the solved state. The test for states below 6 keeps
    // this from restarting the blink on every tick.
    if (flag != 255 && t[row].state < 6 && tsw_flag_recorded(ctx, flag)) tsw_group_to(ctx, row, 6);
    const bool pressed = pvar_read_u32(t, row, tsp::kLatch) == 0 && timed_switch_hero_presses(ctx, row);
    // The timer runs before the step, so an expiry asks for state 8 before tsw_step reads the
    // state.
    if (t[row].state >= 2 && t[row].state <= 5 && t[row].scene_state == 1) tsw_timer(ctx, row);
    tsw_step(ctx, row, pressed);
}

void timed_switch_launcher_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < tsl::kBlock) return;
    tsw_launcher_damage(ctx, row);
    switch (t[row].state) {
        // Clears the living brood at the start, because tsw_pod_hatch needs dead members to bring
        // back. Launching starts on the next tick.
        case 0: {
            const int32_t brood = tsw_i32(t, row, tsl::kBrood);
            // Each despawn removes one member; the table's size bounds the loop.
            for (uint64_t n = 0; n < t.size(); ++n) {
                const auto [found, member] = group_find_first(ctx, brood, group_filter::kAlive);
                if (!found) break;
                despawn_moby(ctx, member);
            }
            t[row].state = 1;
            break;
        }
        case 1: tsw_launch(ctx, row); break;
        case 2: tsw_launcher_destroyed(ctx, row); break;
        default: break;
    }
}

void timed_switch_pod_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < tsd::kBlock) return;
    const uint8_t cooldown = tsw_u8(t, row, tsd::kSoundCooldown);
    // Lowered before the state runs, so a cooldown set by a bounce in this tick keeps its full 12.
    if (cooldown != 0) pvar_write_u8(t, row, tsd::kSoundCooldown, uint8_t(cooldown - 1));
    switch (t[row].state) {
        case 0: tsw_pod_fly(ctx, row); break;
        case 1: tsw_pod_land(ctx, row); break;
        case 2:
            // After a removal the row is no longer this pod's, so the shadow, the height test and
            // the clamp must be skipped.
            if (tsw_pod_shrink(ctx, row)) return;
            break;
        default: break;
    }
    const bool has_template = ctx.classes.class_spawn_template(kTimedSwitchPodClass).has_value();
    // The shadow follows the pod's size relative to its class: 0.3 at full size and 0.09 at the
    // launch scale. Without a template the divisor is 1.
    const Ps2Float by = has_template ? tsw_template_scale(ctx, kTimedSwitchPodClass) : ps2::kOne;
    moby_blob_shadow(ctx, formats::ps2_to_ieee(t[row].scale * tsw_f(0.3f) / by).to_host(), row);
    const Ps2Float z = t[row].position.z;
    // Leaving the height limits removes the pod, while leaving the sides only holds it at the
    // edge. The removal goes through tsw_pod_remove so that the launcher gets its slot back.
    if (z < tsw_f(5.0f) || z > tsw_f(500.0f)) {
        tsw_pod_remove(ctx, row);
        return;
    }
    Ps2Vec& p = t[row].position;
    p.x = std::clamp(p.x, tsw_f(5.0f), tsw_f(1018.0f));
    p.y = std::clamp(p.y, tsw_f(5.0f), tsw_f(1018.0f));
}

}  // namespace qz::game
