// The level-14 swing-target flyer "U497 557" (see swing_flyer.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/swing_flyer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"

namespace qz::game {

namespace {

namespace spv = voruziz_swing_flyer_pvar;
using host_words::f;
using host_words::h;

using voruziz_words::kHiddenSkip;
// The mask contains the targetable bit itself, so clearing the mask and then setting 0x1000 leaves
// 0x40 and 0x01 off.
constexpr uint16_t kTargetBits = 0x1041, kTargetable = 0x1000;
// Ten degrees per update, or one rotor turn in 36 updates.
constexpr float kRotorStep = 0.17453292f;
constexpr float kHeldSpeed = 0.005f;
constexpr float kPullStep = 0.050000004f;
constexpr float kDropBelow = 3.0f;
using voruziz_words::kEngineLoop;
using voruziz_words::kEngineSound;

using voruziz_words::i32_at;
using voruziz_words::f32_at;
using voruziz_words::put_f32;

// The pvar holds a table row. A negative or too large value yields no target, and callers then
// skip the target's part of their work.
std::optional<uint64_t> flyer_target(const MobyArray& t, uint64_t row) {
    const int32_t k = i32_at(t, row, spv::kTarget);
    if (k < 0 || static_cast<uint64_t>(k) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(k);
}

// Inside its cuboid: both withdrawn; true when the update ends there.
bool withdrawn(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t zone = i32_at(t, row, spv::kWithdrawZone);
    // A negative zone means the flyer never withdraws, and it is tested first so that no negative
    // number reaches the box test.
    if (zone < 0 || !point_in_hero_joint_box(ctx, ctx.hero.position, zone)) return false;
    // The zero is also the sign by which shown_again knows that there is something to restore.
    t[row].kept_in_grid = 0;
    t[row].flags = static_cast<uint16_t>(t[row].flags | kHiddenSkip);
    if (const std::optional<uint64_t> target = flyer_target(t, row)) {
        MobyRecord& m = t[*target];
        m.kept_in_grid = 0;
        m.flags = static_cast<uint16_t>((m.flags & ~kTargetBits) | kHiddenSkip);
    }
    // The caller stops here, so movement, rotor and the speed countdown stand still while the hero
    // is in the zone.
    return true;
}

// Back from the zone: both shown and in the grid as their classes place them.
void shown_again(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A nonzero byte means the flyer is already in the grid, so the flags are left alone on
    // ordinary ticks.
    if (t[row].kept_in_grid != 0) return;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~kHiddenSkip);
    t[row].kept_in_grid = class_grid_byte(ctx, t[row].class_id);
    if (const std::optional<uint64_t> target = flyer_target(t, row)) {
        MobyRecord& m = t[*target];
        m.kept_in_grid = class_grid_byte(ctx, m.class_id);
        m.flags = static_cast<uint16_t>((m.flags & ~kTargetBits) | kTargetable);
    }
}

// State 0; false when the flyer is gone (it carries nothing).
bool flyer_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t path = i32_at(t, row, spv::kPath);
    // Without a usable path the flyer keeps the position it spawned with.
    if (path >= 0 && static_cast<uint64_t>(path) < ctx.game.path_table.size()) {
        const PathPoints& p = at(ctx.game.path_table, static_cast<uint64_t>(path));
        if (!p.empty()) t[row].position = p.front();
    }
    put_f32(t, row, spv::kRotorAngle, 0.0f);
    // All ones reads back as -1, the value on which the update starts the engine loop.
    pvar_write_u32(t, row, spv::kVoice, 0xFFFFFFFFu);
    pvar_write_u16(t, row, spv::kCleared, 0);
    joint_manip_install(ctx, row, 0, row, spv::kRotor);
    // Exactly -1 removes the flyer; the false result stops the update from using the row
    // afterwards.
    if (i32_at(t, row, spv::kTarget) == -1) {
        despawn_moby(ctx, row);
        return false;
    }
    pvar_write_u16(t, row, spv::kHeld, 0);
    // ease_speed overwrites kSpeed, so the starting value is kept apart as the speed to return to
    // after a release.
    pvar_write_f32(t, row, spv::kFirstSpeed, pvar_read_word(t, row, spv::kSpeed));
    return true;
}

// Places the target at a fixed offset in the flyer's own frame. The base is the flyer's position,
// or the world position of a joint unless kCarryJoint is -1. The offset's x, y and z scale the
// three rows of the rotation matrix; with no rotation, (0, 0, -2) puts the target 2 below the
// base.
void carry(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, row, spv::kCarrySwitch) != kVoruzizCarrySwitch) return;
    const int32_t joint = i32_at(t, row, spv::kCarryJoint);
    const MobyRecord& m = t[row];
    HostVec4 p = {h(m.position.x), h(m.position.y), h(m.position.z), h(m.position.w)};
    if (joint != -1) p = moby_joint_world(ctx, row, wrapping_cast<uint32_t>(joint));
    const Ps2Mat34 r = formats::euler_to_matrix(formats::ps2_to_ieee(m.rotation.x), formats::ps2_to_ieee(m.rotation.y),
                                                formats::ps2_to_ieee(m.rotation.z));
    const Ps2Vec v = pvar_read_vec4(t, row, spv::kCarryOffset);
    const std::optional<uint64_t> target = flyer_target(t, row);
    if (!target) return;
    const auto lane = [&](float base, Ps2Float a, Ps2Float b, Ps2Float c) {
        return f(base + h(v.x) * h(a) + h(v.y) * h(b) + h(v.z) * h(c));
    };
    t[*target].position = {lane(p[0], r[0].x, r[1].x, r[2].x), lane(p[1], r[0].y, r[1].y, r[2].y),
                           lane(p[2], r[0].z, r[1].z, r[2].z), f(p[3])};
}

// Stores the count with its reciprocal, so that count times scale falls towards 0 in ease_speed:
// with n = 60 the first step gives 59/60. n must not be zero.
void restart_countdown(MobyArray& t, uint64_t row, int32_t n) {
    pvar_write_u16(t, row, spv::kCountdown, wrapping_cast<uint16_t>(n));
    put_f32(t, row, spv::kCountdownScale, 1.0f / static_cast<float>(n));
}

// Follows the hero through three stages: taking hold, having let go but still in the air, and
// done. kHeld stays 1 through the middle stage, so the flyer keeps to its held speed until the
// hero lands or falls 3.0 below it.
void hero_pull(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const HeroRecord& hero = ctx.hero;
    const std::optional<uint64_t> target = flyer_target(t, row);
    const bool held = hero.state_kind == kHeroVivavezevKind && hero.pull_target_kind == 1 && target &&
                      hero.pull_target_handle == *target;
    const uint16_t was_held = pvar_read_u16(t, row, spv::kHeld);
    if (held) {
        // Only the first tick of a hold starts the countdown; restarting it each tick would keep
        // the flyer from slowing down.
        if (was_held != 0) return;
        pvar_write_u16(t, row, spv::kHeld, 1);
        restart_countdown(t, row, formats::ps2_scale_frames(ctx.game.frame_time_factor, 60));
        return;
    }
    if (was_held != 1) return;
    if (hero.airborne_frames == 0 || h(hero.position.z) <= h(t[row].position.z) - kDropBelow) {
        pvar_write_u16(t, row, spv::kHeld, 0);
        const int32_t n = formats::ps2_scale_frames(ctx.game.frame_time_factor, 90);
        pvar_write_u16(t, row, spv::kCountdown, wrapping_cast<uint16_t>(n));
        // The release may come before the slowdown has finished, so the speed of this moment is
        // stored as the start of the way back.
        pvar_write_f32(t, row, spv::kReleaseSpeed, pvar_read_word(t, row, spv::kSpeed));
        put_f32(t, row, spv::kCountdownScale, 1.0f / static_cast<float>(n));
        return;
    }
    if (!target) return;
    const float dx = h(t[*target].position.x) - h(hero.position.x), dy = h(t[*target].position.y) - h(hero.position.y);
    const float r = host::sqrt_f32(dx * dx + dy * dy);
    // Limits the push to 0.05 per tick without overshooting: at distance 2 the factor is 0.025, at
    // 0.02 it is 1, and a zero distance gives 0 instead of a division by zero.
    const float k = r == 0.0f ? 0.0f : std::fmin(r, kPullStep) / r;
    Ps2Vec& push = hero_snapshot_refresh(ctx).copied_vectors[0];
    push.x = f(dx * k);
    push.y = f(dy * k);
    // The push is horizontal only, so the fall itself is not changed by it.
    push.z = f(0.0f);
}

void ease_speed(MobyArray& t, uint64_t row) {
    const int16_t c = wrapping_cast<int16_t>(pvar_read_u16(t, row, spv::kCountdown));
    // The count stops at 0 and stays there, which holds the speed at the end value of its blend.
    const int16_t next = c < 2 ? int16_t{0} : static_cast<int16_t>(c - 1);
    pvar_write_u16(t, row, spv::kCountdown, wrapping_cast<uint16_t>(next));
    const float k = static_cast<float>(next) * f32_at(t, row, spv::kCountdownScale);
    const float first = f32_at(t, row, spv::kFirstSpeed);
    // Both blends run from k near 1 down to 0: held, from the first speed to 0.005; released, from
    // the release speed back to the first speed. With a first speed of 0.105, half of the held
    // countdown gives 0.055.
    const float speed = pvar_read_u16(t, row, spv::kHeld) != 0
                            ? k * (first - kHeldSpeed) + kHeldSpeed
                            : k * (f32_at(t, row, spv::kReleaseSpeed) - first) + first;
    put_f32(t, row, spv::kSpeed, speed);
}

}  // namespace

void voruziz_swing_flyer_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, spv::kBlock);
    if (withdrawn(ctx, row)) return;
    shown_again(ctx, row);
    // Position and rotation are copied before anything moves the flyer, since the record stored
    // below is made from the difference.
    const Ps2Vec before = t[row].position;
    const std::array<Ps2Float, 3> turned_from = xyz(t[row].rotation);
    if (t[row].state == 0 && !flyer_start(ctx, row)) return;
    flyer_group_update(ctx, row);
    // The state is read again because the group update may have changed it; above 252 the rest of
    // the tick is skipped.
    if (t[row].state > 252) return;
    // Runs after the group update so that the target follows this tick's position and does not
    // trail one tick behind.
    carry(ctx, row);
    // The returned value is kept, so the loop is requested again only while it still reads -1.
    if (i32_at(t, row, spv::kVoice) == -1)
        pvar_write_u32(t, row, spv::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, kEngineSound, kEngineLoop, row)));
    const float angle = wrap_angle(f32_at(t, row, spv::kRotorAngle) + kRotorStep);
    put_f32(t, row, spv::kRotorAngle, angle);
    moby_set_joint_axis_rotation(ctx, row, row, spv::kRotor, angle, 0);
    const MobyRecord& m = t[row];
    const std::array<Ps2Float, 4> moved = {f(h(m.position.x) - h(before.x)), f(h(m.position.y) - h(before.y)),
                                           f(h(m.position.z) - h(before.z)), m.position.w};
    trigger_record_store(t[row].pvars, spv::kMovement, moved, turned_from, xyz(m.rotation));
    // Must come before ease_speed, which reads the held flag and the countdown that are set here.
    hero_pull(ctx, row);
    ease_speed(t, row);
}

}  // namespace qz::game
