// The rarovi guard's tick frame, its senses and its squad alert (see
// guard.hpp). Plain single precision except the rest draw's console product.
#include "qz-game/src/moby_update/classes/units/rarovi/guard.hpp"

#include <array>
#include <numbers>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rguard_p = rarovi_guard_pvar;
namespace rguard_s = rarovi_guard_state;
namespace rguard_h = creature_host;

constexpr float kRaguardPi = std::numbers::pi_v<float>;
constexpr float kRaguardTwoPi = 2.0f * kRaguardPi;
constexpr uint32_t kRaguardLiveHitBits = 0x330000u;

float raguard_f(const MobyArray& t, uint64_t m, uint64_t at) { return rguard_h::pvar_f32(t, m, at); }
void raguard_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { rguard_h::set_pvar_f32(t, m, at, v); }
int32_t raguard_i(const MobyArray& t, uint64_t m, uint64_t at) { return rguard_h::pvar_i32(t, m, at); }
int32_t raguard_frames(const ServicesContext& ctx, int32_t n) { return rguard_h::scaled_frames(ctx, n); }

// A link index that names a slot of the table.
std::optional<uint64_t> raguard_slot_of(const MobyArray& t, int64_t index) {
    // The sign is tested before the cast, since -1 as unsigned would be a huge index.
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

std::array<float, 3> raguard_view(const ServicesContext& ctx) {
    return {rguard_h::finite_or_limit(rguard_h::f(ctx.view_position.x)), rguard_h::finite_or_limit(rguard_h::f(ctx.view_position.y)),
            rguard_h::finite_or_limit(rguard_h::f(ctx.view_position.z))};
}

bool raguard_in_cuboid(const ServicesContext& ctx, int32_t cuboid, const std::array<float, 3>& p) {
    // A cuboid of -1 means none and contains nothing, which lets callers pass the second of a pair
    // unchecked.
    return cuboid != -1 && point_in_level_cuboid(ctx, cuboid, p);
}

// Whether the view position leaves the guard asleep.
bool raguard_dormant(const ServicesContext& ctx, uint64_t m) {
    const MobyArray& t = ctx.table;
    const std::array<float, 3> view = raguard_view(ctx);
    const int32_t wake_a = raguard_i(t, m, rguard_p::kActivationA);
    // A first wake cuboid decides alone: the guard sleeps unless the view is in either wake
    // cuboid, and the sleep cuboids are not looked at.
    if (wake_a != -1) {
        return !raguard_in_cuboid(ctx, wake_a, view) && !raguard_in_cuboid(ctx, raguard_i(t, m, rguard_p::kActivationB), view);
    }
    const int32_t sleep_a = raguard_i(t, m, rguard_p::kSleepA);
    // With neither first cuboid set the guard is never dormant; a second cuboid without its first
    // has no effect.
    if (sleep_a == -1) return false;
    return raguard_in_cuboid(ctx, sleep_a, view) || raguard_in_cuboid(ctx, raguard_i(t, m, rguard_p::kSleepB), view);
}

void raguard_countdown16(MobyArray& t, uint64_t m, uint64_t at) {
    const uint16_t v = pvar_read_u16(t, m, at);
    // Stops at 0, as one step further would wrap to 65535 and start the timer anew.
    pvar_write_u16(t, m, at, v == 0 ? 0 : static_cast<uint16_t>(v - 1));
}

// |a - b| folded into 0..pi.
float raguard_fold(float a, float b) {
    float d = rguard_h::abs_by_compare(a - b);
    // Angles of 3.0 and -3.0 differ by 6.0 and fold to about 0.28. The inputs must be less than a
    // full turn apart, or the result goes negative.
    if (!(d < kRaguardPi)) d = kRaguardTwoPi - d;
    return d;
}

Ps2Vec raguard_raised(const Ps2Vec& p) { return rguard_h::point(rguard_h::f(p.x), rguard_h::f(p.y), rguard_h::f(p.z) + 1.0f, 0.0f); }

// The hit: the reaction, the health, the flight it starts and the flash.
void raguard_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The record is fetched before damage_slot is reset at the end, and the reset happens whether
    // or not the hit counted.
    const DamageRecord rec = creature_hit_record(ctx, m);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, rguard_p::kHealth, 0, 4);
    // A hit counts only when both the raw record and the reaction's copy name a source and the
    // response is not 1. A guard already in its death flight takes no more damage.
    const bool hit = rec.source_kind != kNoHitKind && r.record.source_kind != kNoHitKind && r.response != 1;
    if (hit && t[m].state != rguard_s::kDeathFlight) {
        // The squad is alerted only when the hero wears no other body.
        if (hero_body_override(ctx) == 0) rarovi_guard_alert_squad(ctx, m);
        const float health = raguard_f(t, m, rguard_p::kHealth) - rguard_h::f(r.damage);
        raguard_setf(t, m, rguard_p::kHealth, health);
        uint32_t kind = r.step;
        const bool from_moby = (rec.source_kind & 1u) != 0;
        if (from_moby && rec.source < t.size() && t[rec.source].class_id == 71) kind = 3;
        // Must come after the class 71 case so that death wins: health 3 less damage 3 is 0, and a
        // throw of kind 3 becomes kind 1.
        if (health <= 0.0f) kind = 1;
        raguard_setf(t, m, 128, 0.005555556f);
        pvar_write_u32(t, m, 144, 512);
        raguard_setf(t, m, 152, 0.5f);
        pvar_write_u32(t, m, 148, 9);
        pvar_write_u8(t, m, 173, 0);
        // Kinds 1 and 2 start the death flight, 3 to 8 a weaker throw, 9 and 10 change only the
        // flash colour. Another kind still starts the flash, with the colour byte left untouched
        // here.
        if (kind == 1 || kind == 2) {
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
            rarovi_guard_launch(ctx, m, r, 30.0f, 8.0f, 8.0f, 0.03f, 8.0f, 16.0f, 8, rguard_s::kDeathFlight);
            pvar_write_u8(t, m, rguard_p::kFlashColour, 240);
        } else if (kind == 9 || kind == 10) {
            pvar_write_u8(t, m, rguard_p::kFlashColour, 250);
        } else if (kind >= 3 && kind <= 8) {
            rarovi_guard_launch(ctx, m, r, 20.0f, 6.0f, 4.0f, 0.0f, 5.0f, 10.0f, 7, rguard_s::kThrown);
            pvar_write_u8(t, m, rguard_p::kFlashColour, 120);
        }
        creature_flash_start(ctx, m, rguard_p::kFlash);
    }
    t[m].damage_slot = 255;
    // Runs on ticks without a hit too, so a flash begun earlier goes on.
    creature_flash_tick(ctx, m, rguard_p::kFlash);
}

void raguard_rest(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, rguard_p::kRestRequest) != 0) {
        // Draws a rest of 180 to 240 frames, scaled by the frame time factor and made whole. The
        // countdown below already runs on the same tick, so a draw of 200 at factor 1 is stored as
        // 199.
        const Ps2Float draw = ps2_rand_float(ctx.seed, rguard_h::w(180.0f), rguard_h::w(240.0f));
        const int32_t frames = formats::ps2_float_to_int(formats::ps2_mul(draw, ctx.game.frame_time_factor));
        raguard_setf(t, m, rguard_p::kRest, static_cast<float>(frames));
        pvar_write_u32(t, m, rguard_p::kRestRequest, 0);
    }
    const float rest = raguard_f(t, m, rguard_p::kRest) - 1.0f;
    raguard_setf(t, m, rguard_p::kRest, rest < 0.0f ? 0.0f : rest);
}

bool raguard_line_of_sight(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const Ps2Vec& aim = ctx.hero.look_point;
    const std::array<float, 4> to{rguard_h::finite_or_limit(rguard_h::f(aim.x)), rguard_h::finite_or_limit(rguard_h::f(aim.y)),
                                  rguard_h::finite_or_limit(rguard_h::f(aim.z)), 0.0f};
    const rguard_h::Vec4 from = rguard_h::vec(t[m].position);
    // Beyond 64 units there is no sight and the segment query is saved. The comparison is negated
    // so that a NaN distance also counts as no sight.
    if (!(rguard_h::gap3(from, to) < 64.0f)) return false;
    const std::optional<uint64_t> ignore = raguard_slot_of(t, raguard_i(t, m, rguard_p::kLinkA));
    // The line runs from one unit above the guard to the hero's look point, whichever target was
    // picked, and is told to leave out the moby in kLinkA when that names a slot.
    const CollisionResult r = collision_segment_query(ctx, raguard_raised(t[m].position),
                                                      rguard_h::point(to[0], to[1], to[2], 0.0f), 2, ignore ? 1 : 0,
                                                      ignore.value_or(0));
    return r.kind == kHitNone;
}

// Whether the guard notices its target, and whether the disguise fools it.
void raguard_notice(ServicesContext& ctx, uint64_t m) {
    // Works on the sight byte and target words that rarovi_guard_senses stored just before, so it
    // has to run after them. A target result of 2 means nothing to act on: it is either found here
    // already, or written when the target goes unnoticed or the disguise works.
    MobyArray& t = ctx.table;
    MobyRecord& g = t[m];
    int32_t result = raguard_i(t, m, rguard_p::kTargetResult);
    if (result == 2) {
        pvar_write_u8(t, m, rguard_p::kLookAt, 0);
        pvar_write_u8(t, m, rguard_p::kUnaware, 1);
        pvar_write_u16(t, m, rguard_p::kDisguiseSeen, 0);
        return;
    }
    const rguard_h::Vec4 target = rguard_h::pvar_vec(t, m, rguard_p::kTargetPosition);
    const rguard_h::Vec4 here = rguard_h::vec(g.position);
    const float d = raguard_fold(creature_angle_to(here[0], here[1], target[0], target[1]), rguard_h::f(g.rotation.z));
    const bool clear = g.pvars[rguard_p::kSight] != 0;
    const bool boots = ctx.hero.boots_channel_state != 0;
    const bool level = rguard_h::abs_by_compare(here[2] - target[2]) < 4.0f;
    // Noticing takes clear sight first, then a target within 90 degrees of the guard's facing.
    // With the boots channel active the target must also be less than 4 units above or below. In
    // the two states named here the facing and height tests are dropped, but sight is still
    // needed.
    const bool noticed = clear && ((d < kRaguardPi / 2.0f && (!boots || level)) || g.state == rguard_s::kAimRight ||
                                   g.state == rguard_s::kFireLeft);
    const uint8_t body = hero_body_override(ctx);
    const bool disguised = body == kRaroviGuardDisguiseBody;
    if (result == 1) {
        // Remembers how the guard stood when the result was 1: suspicion becomes 1 for an aware
        // guard and 2 for an unaware one.
        pvar_write_u8(t, m, rguard_p::kSuspicion, static_cast<uint8_t>(g.pvars[rguard_p::kUnaware] + 1));
    } else if (result == 0) {
        // Suspicion above 1 means the guard was unaware before, and the disguise brings that back.
        // Without the disguise the memory is wiped.
        if (disguised && g.pvars[rguard_p::kSuspicion] > 1) pvar_write_u8(t, m, rguard_p::kUnaware, 1);
        if (!disguised) pvar_write_u8(t, m, rguard_p::kSuspicion, 0);
    }
    // Stays at 1 when the disguise works below, so a fooled guard still looks at the target
    // although its result is 2.
    pvar_write_u8(t, m, rguard_p::kLookAt, 1);
    if (!noticed) {
        // Only blocked sight makes the guard unaware; a target in clear view but outside its
        // facing leaves that byte alone.
        if (!clear) pvar_write_u8(t, m, rguard_p::kUnaware, 1);
        pvar_write_u8(t, m, rguard_p::kLookAt, 0);
        pvar_write_u32(t, m, rguard_p::kTargetResult, 2);
        pvar_write_u16(t, m, rguard_p::kDisguiseSeen, 0);
        return;
    }
    const bool calm = pvar_read_u16(t, m, rguard_p::kAlertTimer) == 0 || g.pvars[rguard_p::kUnaware] != 0;
    // The disguise works on a calm guard, and also on an alerted one that still carries suspicion:
    // with the timer at 100, suspicion 1 and result 0 the guard is fooled.
    const bool fooled = (calm && disguised) || (g.pvars[rguard_p::kSuspicion] != 0 && result != 1);
    if (fooled) {
        pvar_write_u32(t, m, rguard_p::kTargetResult, 2);
        pvar_write_u16(t, m, rguard_p::kDisguiseSeen, 1);
        return;
    }
    result = raguard_i(t, m, rguard_p::kTargetResult);
    // Here the guard becomes aware only of a hero out of disguise; rarovi_guard_alert_squad clears
    // the same byte with no such test.
    if (!disguised && result != 2) pvar_write_u8(t, m, rguard_p::kUnaware, 0);
}

}  // namespace

// The flight values must be in the block before creature_jump_start, which gets only the block's
// offset. The state is set after that call.
void rarovi_guard_launch(ServicesContext& ctx, uint64_t m, const HitReaction& hit, float a, float b, float c, float d,
                         float e, float f, uint8_t sequence, uint8_t state) {
    MobyArray& t = ctx.table;
    const uint64_t base = rguard_p::kLaunch;
    // 1 / 3600 turns a rate per second squared into one per tick squared at 60 ticks a second, and
    // 1 / 60 does the same for speeds: 30 becomes about 0.0083, 8 about 0.133.
    raguard_setf(t, m, base + 16, a * 0.0002777778f);
    raguard_setf(t, m, base + 24, b * 0.016666668f);
    raguard_setf(t, m, base + 28, c * 0.016666668f);
    raguard_setf(t, m, base + 20, d * 0.016666668f);
    raguard_setf(t, m, base + 80, e);
    raguard_setf(t, m, base + 84, f);
    const CreatureKnock push = creature_knock_of(hit);
    const float angle = creature_angle_of(push.x, push.y);
    // A marked knock scales the two speeds by its own strength: a push of (3, 4, 2) makes the
    // first five times and the second twice as large. An unmarked one gives only the direction.
    if (push.marked) {
        raguard_setf(t, m, base + 24, raguard_f(t, m, base + 24) * host::sqrt_f32(push.x * push.x + push.y * push.y));
        raguard_setf(t, m, base + 28, raguard_f(t, m, base + 28) * push.z);
    }
    creature_jump_start(ctx, m, base, angle, sequence, 1, 0);
    t[m].state = state;
    t[m].scene_state = 2;
}

// Wakes the members of the hit guard's group that have a clear line to it. While the hero is in
// the walk state no alarm is raised, and the guard's own alert is dropped.
void rarovi_guard_alert_squad(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (ctx.hero.state == kRaroviGuardHeroWalkState) {
        pvar_write_u16(t, slot, rguard_p::kAlertTimer, 0);
        return;
    }
    // Group 255 stands for no group, so the guard alerts only itself, for 180 frames instead of
    // 300.
    if (t[slot].group == 255) {
        pvar_write_u16(t, slot, rguard_p::kAlertTimer, wrapping_cast<uint16_t>(raguard_frames(ctx, 180)));
        return;
    }
    const Ps2Vec here = raguard_raised(t[slot].position);
    for (const uint64_t member : group_members(ctx, t[slot].group)) {
        if (member >= t.size()) continue;
        const MobyRecord& fellow = t[member];
        // A block of at least 736 bytes is required, since the writes below go to fixed offsets in
        // another moby's block.
        if (fellow.state >= 128 || fellow.class_id != kRaroviGuardClass || fellow.pvars.size() <= 735) continue;
        const CollisionResult r = collision_segment_query(ctx, raguard_raised(fellow.position), here, 2, 0, 0);
        if (r.kind != kHitNone) continue;
        pvar_write_u8(t, member, rguard_p::kUnaware, 0);
        pvar_write_u16(t, member, rguard_p::kAlertTimer, wrapping_cast<uint16_t>(raguard_frames(ctx, 300)));
        // The hit guard gets the awareness and the timer when the walk reaches it, but is not
        // recorded as raised by itself.
        if (member == slot) continue;
        // While the squad timer still runs, a new call gets through only when four random bits are
        // all zero, one time in 16.
        if (pvar_read_u16(t, member, rguard_p::kSquadTimer) != 0 && (rand_next(ctx.seed) & 0xF0000u) != 0) continue;
        pvar_write_u32(t, member, rguard_p::kRaisedBy, wrapping_cast<uint32_t>(slot + 1));
        pvar_write_u16(t, member, rguard_p::kSquadTimer, wrapping_cast<uint16_t>(raguard_frames(ctx, 180)));
    }
}

void rarovi_guard_senses(ServicesContext& ctx, uint64_t slot, bool dormant) {
    MobyArray& t = ctx.table;
    // A guard still in setup neither takes hits nor senses.
    if (t[slot].state == rguard_s::kSetup) return;
    // Comes before the dormant test, so a sleeping guard can still be hurt, thrown or killed.
    raguard_take_hit(ctx, slot);
    if (dormant) return;
    raguard_rest(ctx, slot);
    pvar_write_u8(t, slot, rguard_p::kSight, raguard_line_of_sight(ctx, slot) ? 1 : 0);
    // A negative area means none and is passed as a count of 0. The search reaches 128 units,
    // twice as far as the sight test.
    const int32_t area = raguard_i(t, slot, rguard_p::kArea);
    TargetPick pick;
    creature_find_target(pick, ctx, slot, 128.0f, {}, area >= 0 ? 1 : 0, area);
    pvar_write_vec4(t, slot, rguard_p::kTargetPosition, pick.position);
    pvar_write_vec4(t, slot, rguard_p::kTargetRotation, pick.rotation);
    pvar_write_vec4(t, slot, rguard_p::kTargetAim, pick.aim_point);
    pvar_write_vec4(t, slot, rguard_p::kTargetAimB, pick.aim_point_alt);
    pvar_write_u32(t, slot, rguard_p::kTarget, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    pvar_write_u32(t, slot, rguard_p::kTargetResult, pick.mode);
    // Needs the sight byte and the whole pick stored above, and may replace the stored result.
    raguard_notice(ctx, slot);
    if (ctx.game.flow_mode == 2) pvar_write_u32(t, slot, rguard_p::kTargetResult, 2);
    // The hero stands in when nothing was picked, which gives the update a moby to focus on. The
    // target result is not changed by this.
    if (pvar_read_u32(t, slot, rguard_p::kTarget) == 0 && ctx.hero_found) {
        pvar_write_u32(t, slot, rguard_p::kTarget, wrapping_cast<uint32_t>(ctx.hero_slot + 1));
    }
}

void rarovi_guard_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Grows a short block first, so that the fixed offsets used from here on exist.
    pvar_ensure_len(ctx, slot, rguard_p::kBlock);
    // In flow mode 2 the guard is frozen and the senses do not run, so neither hits nor timers are
    // handled.
    if (ctx.game.flow_mode == 2) {
        t[slot].flags = static_cast<uint16_t>(t[slot].flags | 0x41u);
        return;
    }
    const bool dormant = raguard_dormant(ctx, slot);
    rarovi_guard_senses(ctx, slot, dormant);
    // Read again after the senses, since a hit may have changed the state.
    if (t[slot].state > 252) return;
    // A guard in flight goes on even when dormant, or it would hang in the air. Clearing
    // kCollected also takes a sleeping guard out of the giant missile's pick, which demands that
    // flag.
    if (dormant && t[slot].state != rguard_s::kThrown && t[slot].state != rguard_s::kDeathFlight) {
        t[slot].kept_in_grid = 0;
        t[slot].flags = static_cast<uint16_t>((t[slot].flags & ~moby_flag::kCollected) | 0x41u);
        return;
    }
    const std::optional<MobySpawnTemplate> tmpl = ctx.classes.class_spawn_template(t[slot].class_id);
    // Undoes what the frozen and dormant branches did to the flags; the grid byte comes back from
    // the class, or stays 0 when the class has no template.
    t[slot].flags = static_cast<uint16_t>((t[slot].flags & ~(0x1u | 0x40u | moby_flag::kCollected)) |
                                          moby_flag::kCollected);
    t[slot].kept_in_grid = tmpl ? tmpl->kept_in_grid : 0;
    pvar_ensure_write_f32(ctx, rguard_h::w(2.5f), slot, rguard_p::kHeadManip);
    if (t[slot].always_active != 0) {
        const std::array<float, 3> v = raguard_view(ctx);
        const rguard_h::Vec4 p = rguard_h::vec(t[slot].position);
        // The ground band and shadow are updated only within 28 units of the view.
        if (rguard_h::gap3(p, rguard_h::Vec4{v[0], v[1], v[2], 0.0f}) < 28.0f) {
            moby_ground_band(ctx, slot);
            t[slot].shadow_byte = 22;
        }
    }
    if (ctx.hero.state == kRaroviGuardHeroWalkState) pvar_write_u16(t, slot, rguard_p::kAlertTimer, 0);
    // Counted down before the alarm test, so an alert timer of 1 reaches 0 here and no longer sets
    // the alarm.
    raguard_countdown16(t, slot, rguard_p::kDisguiseCooldown);
    raguard_countdown16(t, slot, rguard_p::kAlertTimer);
    raguard_countdown16(t, slot, rguard_p::kSquadTimer);
    if (pvar_read_u16(t, slot, rguard_p::kAlertTimer) != 0) {
        const std::optional<uint64_t> alarm = raguard_slot_of(t, raguard_i(t, slot, rguard_p::kAlarm));
        if (alarm && t[*alarm].pvars.size() >= 28 && pvar_read_u32(t, *alarm, 8) != 0) {
            // Set to 180 again on each alerted tick, so the alarm's countdown starts over as long
            // as the guard stays alerted.
            moby_set_countdown(ctx, *alarm, 180);
        }
    }
    if (t[slot].scene_state == 0) pvar_write_u8(t, slot, rguard_p::kReady, 0);
    Ps2Vec focus = ctx.hero.position;
    const uint32_t target = pvar_read_u32(t, slot, rguard_p::kTarget);
    // The stored target is a row plus one. If it is 0 or past the table, the focus stays on the
    // hero's position.
    if (target != 0 && uint64_t{target} - 1 < t.size()) focus = t[uint64_t{target} - 1].position;
    // When the state step returns false the tick ends here and the guard is not presented.
    if (!rarovi_guard_run_state(ctx, slot, focus)) return;
    rarovi_guard_present(ctx, slot);
}

}  // namespace qz::game
