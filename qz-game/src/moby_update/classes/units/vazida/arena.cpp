/*
 * Two kinds of moby work together here as per-tick state machines: an arena controller and the
 * blocks around it. The controller does not move a block itself; it writes a target offset and the
 * moving state into the blocks of its group, and each block's own update then eases toward that
 * target and rests. With a camera path the controller passes through kStart, kWaiting, kClosing,
 * kFight and kDone. Without one it takes kStart, kWaitingFixed, kFightFixed and kDone, which has
 * no closing countdown, no scene requests and no placing of the hero. What must last from tick to
 * tick is kept in each moby's state and pvars.
 */
#include "qz-game/src/moby_update/classes/units/vazida/arena.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace var_p = vazida_arena_pvar;
namespace var_s = vazida_arena_state;
namespace vsb_p = vazida_slide_block_pvar;
namespace vsb_s = vazida_slide_block_state;
namespace var_h = creature_host;

// Offsets from a block's home along its first matrix axis: 1.5 units away when up, exactly at home
// when down.
constexpr float kArenaBlocksUp = 1.5f;
constexpr float kArenaBlocksDown = 0.0f;
constexpr float kArenaNearestStart = 1000.0f;
constexpr int32_t kArenaCloseFrames = 60;
constexpr float kArenaCameraRate = 0.0002777778f;
constexpr float kArenaCameraTop = 0.033333335f;
constexpr float kArenaExitRadius = 5.0f;
constexpr float kArenaExitStrength = 50.0f;
constexpr int32_t kArenaExitHitBits = 0x10000;
constexpr int32_t kArenaDoneValue = 114;
constexpr float kSlideRate = 0.0011111113f;
constexpr float kSlideTop = 0.13333334f;

int32_t var_i(const MobyArray& t, uint64_t m, uint64_t at) { return var_h::pvar_i32(t, m, at); }

// Null without a shared level record, so both callers test the result before they read the shape.
const formats::LevelShape* var_cuboid(const GameState& game, int32_t index) {
    if (!game.shared_level_record) return nullptr;
    return formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

// The hero snapshot carries the arena's path value while it is not negative.
void var_path_override(ServicesContext& ctx, uint64_t slot) {
    const int32_t value = var_i(ctx.table, slot, var_p::kPathValue);
    if (value < 0) return;
    // The value is narrowed to 16 bits by wrapping, so only values up to 32767 arrive unchanged.
    hero_snapshot_refresh(ctx).two_values = {1, wrapping_cast<int16_t>(value)};
}

// A record {1, a, b, c} of a kind-1 scene request.
std::array<uint8_t, 16> var_record(float a, float b, float c) {
    // The floats travel as raw bit patterns behind the integer 1; a numeric conversion would turn
    // 1.5 into 1.
    const std::array<uint32_t, 4> words{1u, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b),
                                        std::bit_cast<uint32_t>(c)};
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

// Overwrites each guard's state whatever it was, so it must run once per fight. Both callers leave
// their own state in the same call; run every tick, it would hold the guards in state 2.
void var_wake_guards(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    for (uint64_t g : group_members(ctx, var_i(t, slot, var_p::kGuardGroup))) {
        MobyRecord& m = t[g];
        if (m.class_id != kVazidaArenaGuardClass) continue;
        m.always_active = 1;
        m.state = 2;
        m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kSimple);
    }
}

// The blocks go to v; the nearest one sounds.
void var_blocks_sound(ServicesContext& ctx, uint64_t slot, float v) {
    // With the last argument false only the target changes, so the blocks slide from where they
    // are instead of jumping. No matching block means no event.
    const std::optional<uint64_t> nearest =
        vazida_arena_set_blocks(ctx, var_i(ctx.table, slot, var_p::kBlockGroup), v, false);
    if (nearest) push_moby_event(ctx, 1, 0, *nearest);
}

// Arena number 3 sets level value 117; a negative number sets nothing. The sum is made in 64 bits
// so that a large number cannot overflow.
void var_mark_done(ServicesContext& ctx, uint64_t slot) {
    const int32_t n = var_i(ctx.table, slot, var_p::kNumber);
    if (n >= 0) set_level_int(ctx, static_cast<uint64_t>(kArenaDoneValue + int64_t{n}), 1);
}

// Picks one of the two state chains. Only -1 selects the one without a camera; any other index
// without a path behind it still runs the camera chain, where var_steer_camera then makes no
// request.
void var_start(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (var_i(ctx.table, slot, var_p::kCameraPath) == -1) {
        m.kept_in_grid = 0;
        m.state = var_s::kWaitingFixed;
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
        m.always_active = 0;
        return;
    }
    // Passing true makes the raised offset the blocks' starting offset as well as their target, so
    // they do not slide up to it.
    m.state = var_s::kWaiting;
    (void)vazida_arena_set_blocks(ctx, var_i(ctx.table, slot, var_p::kBlockGroup), kArenaBlocksUp, true);
}

// Acts once, on the first tick that finds the hero inside, because the state moves on in the same
// call.
void var_waiting(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (!hero_in_cuboid(ctx, var_i(t, slot, var_p::kCuboid))) return;
    pvar_write_u32(t, slot, var_p::kCountdown, wrapping_cast<uint32_t>(var_h::scaled_frames(ctx, kArenaCloseFrames)));
    t[slot].state = var_s::kClosing;
    var_path_override(ctx, slot);
    // The request is given the view as it stands now; var_steer_camera supplies positions only
    // from kFight on.
    const Ps2Vec view = ctx.view_position;
    scene_request_0(ctx, {view.x, view.y, view.z}, ctx.hero.view_angles, 1, 0, 0);
    var_blocks_sound(ctx, slot, kArenaBlocksDown);
}

void var_closing(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    var_path_override(ctx, slot);
    const uint32_t left = pvar_read_u32(t, slot, var_p::kCountdown);
    // A countdown of 60 holds this state for 60 ticks: 59 lower it from 60 to 1, and the next one
    // finds 1 and starts the fight. A value of 0 or 1 starts it at once.
    if (left >= 2) {
        pvar_write_u32(t, slot, var_p::kCountdown, left - 1);
        return;
    }
    // The same field is loaded again here because var_fight uses it as the delay between the last
    // guard's death and the opening.
    pvar_write_u32(t, slot, var_p::kCountdown, wrapping_cast<uint32_t>(var_h::scaled_frames(ctx, kArenaCloseFrames)));
    MobyRecord& m = t[slot];
    m.state = var_s::kFight;
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
    var_wake_guards(ctx, slot);
}

// The camera's progress follows the hero across the cuboid's second local
// axis (-1..1 taken to 0..1).
void var_steer_camera(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const formats::LevelShape* cuboid = var_cuboid(ctx.game, var_i(t, slot, var_p::kCuboid));
    if (cuboid == nullptr) return;
    const std::array<float, 3> c = formats::shape_centre(*cuboid);
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = var_h::finite_or_limit(var_h::f(hero.x)) - c[0];
    const float dy = var_h::finite_or_limit(var_h::f(hero.y)) - c[1];
    const float dz = var_h::finite_or_limit(var_h::f(hero.z)) - c[2];
    // Offsets 68, 84 and 100 lie 16 bytes apart, one element from each of three consecutive rows
    // of four floats. Their dot product with the hero's offset from the centre is the position
    // along that axis.
    const float across = (dx * formats::shape_float(*cuboid, 68) + dy * formats::shape_float(*cuboid, 84)) +
                         dz * formats::shape_float(*cuboid, 100);
    // A hero at the centre gives across 0 and goal 0.5; across 0.5 gives 0.75. The goal is not
    // clamped, so a hero beyond a face gives one outside 0..1.
    const float goal = (across + 1.0f) * 0.5f;
    float progress = var_h::pvar_f32(t, slot, var_p::kProgress);
    float speed = var_h::pvar_f32(t, slot, var_p::kProgressSpeed);
    (void)seek_with_braking(goal, kArenaCameraRate, kArenaCameraRate, kArenaCameraTop, progress, speed);
    // Stored before the path is checked, so the easing goes on even when no request can be made.
    var_h::set_pvar_f32(t, slot, var_p::kProgress, progress);
    var_h::set_pvar_f32(t, slot, var_p::kProgressSpeed, speed);
    const int32_t path = var_i(t, slot, var_p::kCameraPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return;
    const PathPoints& points = at(ctx.game.path_table, static_cast<uint64_t>(path));
    if (points.size() < 2) return;
    const Ps2Vec& p0 = at(points, 0);
    const Ps2Vec& p1 = at(points, 1);
    // With end points 10 and 20, a progress of 0.25 gives 12.5.
    const auto lerp = [progress](Ps2Float a, Ps2Float b) {
        return var_h::f(a) + progress * (var_h::f(b) - var_h::f(a));
    };
    // The second record carries the controller's own z rotation, so the placed moby sets that
    // angle for the whole fight.
    scene_request_1(ctx, var_record(lerp(p0.x, p1.x), lerp(p0.y, p1.y), lerp(p0.z, p1.z)),
                    var_record(0.0f, 0.0f, var_h::f(t[slot].rotation.z)));
}

void var_open(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[slot];
    // Undoes the inactive, simple setting that var_closing made for the fight.
    m.always_active = 1;
    m.state = var_s::kDone;
    m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kSimple);
    scene_request_5(ctx, 3);
    // A missing exit cuboid skips only the placing of the hero and the hit around it; the arena is
    // still marked done and the blocks still rise.
    if (const formats::LevelShape* exit = var_cuboid(ctx.game, var_i(t, slot, var_p::kExitCuboid))) {
        const std::array<float, 3> c = formats::shape_centre(*exit);
        const std::array<float, 3> e = formats::shape_euler(*exit);
        const std::array<Ps2Float, 3> point{var_h::w(c[0]), var_h::w(c[1]), var_h::w(c[2])};
        hero_snapshot_place(ctx, point, var_h::point(e[0], e[1], e[2]), 0, true);
        const Ps2Vec centre{point[0], point[1], point[2], var_h::w(formats::shape_float(*exit, 60))};
        (void)collision_query_objects_ctx(ctx, var_h::w(kArenaExitRadius), var_h::w(kArenaExitStrength), 1.0f, slot,
                                          centre, kArenaExitHitBits, 0, 1, 0);
    }
    var_mark_done(ctx, slot);
    var_blocks_sound(ctx, slot, kArenaBlocksUp);
}

void var_fight(ServicesContext& ctx, uint64_t slot) {
    var_steer_camera(ctx, slot);
    var_path_override(ctx, slot);
    // The countdown is not loaded again if the group has living members once more, so it then
    // resumes where it stopped.
    if (group_count_alive(ctx, var_i(ctx.table, slot, var_p::kGuardGroup), -1) != 0) return;
    // The countdown runs only on ticks on which no guard lives.
    if (pvar_countdown_u32(ctx.table, slot, var_p::kCountdown) == 0) return;
    var_open(ctx, slot);
}

// Lowers the blocks, wakes the guards and starts the fight within one tick. The nearest block is
// ignored here, so lowering sends no event, unlike the raising in var_fight_fixed.
void var_waiting_fixed(ServicesContext& ctx, uint64_t slot) {
    if (!hero_in_cuboid(ctx, var_i(ctx.table, slot, var_p::kCuboid))) return;
    (void)vazida_arena_set_blocks(ctx, var_i(ctx.table, slot, var_p::kBlockGroup), kArenaBlocksDown, false);
    var_wake_guards(ctx, slot);
    ctx.table[slot].state = var_s::kFightFixed;
}

// The path value is applied only while the hero is inside, whereas var_fight applies it every
// tick. There is no delay either: the first tick without a living guard ends the fight.
void var_fight_fixed(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (hero_in_cuboid(ctx, var_i(t, slot, var_p::kCuboid))) var_path_override(ctx, slot);
    if (group_count_alive(ctx, var_i(t, slot, var_p::kGuardGroup), -1) != 0) return;
    t[slot].state = var_s::kDone;
    var_blocks_sound(ctx, slot, kArenaBlocksUp);
    var_mark_done(ctx, slot);
}

}  // namespace

std::optional<uint64_t> vazida_arena_set_blocks(ServicesContext& ctx, int32_t group, float v, bool both) {
    MobyArray& t = ctx.table;
    const Ps2Vec& view = ctx.view_position;
    std::optional<uint64_t> nearest;
    float best = kArenaNearestStart;
    for (uint64_t b : group_members(ctx, group)) {
        MobyRecord& m = t[b];
        if (m.class_id != kVazidaSlideBlockClass) continue;
        m.state = vsb_s::kMoving;
        // Measured where the block stands now, before the slide that this call starts.
        const float gap = var_h::gap3(var_h::vec(m.position), var_h::vec(view));
        if (gap < best) {
            best = gap;
            nearest = b;
        }
        // A block with too few pvars is still set moving and can still be the nearest, but it gets
        // no offsets; its own update returns early.
        if (m.pvars.size() < vsb_p::kBlock) continue;
        var_h::set_pvar_f32(t, b, vsb_p::kTarget, v);
        if (both) var_h::set_pvar_f32(t, b, vsb_p::kOffset, v);
    }
    return nearest;
}

void vazida_arena_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The size test must come first, since var_i reads from the pvars. An unusable controller is
    // despawned only in kStart; in a later state it just stays idle.
    if (t[slot].pvars.size() < var_p::kBlock || var_i(t, slot, var_p::kCuboid) == -1) {
        if (t[slot].state == var_s::kStart) despawn_moby(ctx, slot);
        return;
    }
    switch (t[slot].state) {
        case var_s::kStart: var_start(ctx, slot); break;
        case var_s::kWaiting: var_waiting(ctx, slot); break;
        case var_s::kClosing: var_closing(ctx, slot); break;
        case var_s::kFight: var_fight(ctx, slot); break;
        case var_s::kWaitingFixed: var_waiting_fixed(ctx, slot); break;
        case var_s::kFightFixed: var_fight_fixed(ctx, slot); break;
        // kDone ends up here, so a finished arena does nothing more.
        default: break;
    }
}

void vazida_slide_block_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vsb_p::kBlock) return;
    MobyRecord& m = t[slot];
    if (m.state == vsb_s::kStart) {
        // Home is recorded once and later positions are computed from it, so rounding does not add
        // up over repeated slides.
        pvar_write_vec4(t, slot, vsb_p::kHome, m.position);
        m.state = vsb_s::kResting;
        return;
    }
    if (m.state != vsb_s::kMoving) return;
    const float target = var_h::pvar_f32(t, slot, vsb_p::kTarget);
    float offset = var_h::pvar_f32(t, slot, vsb_p::kOffset);
    float speed = var_h::pvar_f32(t, slot, vsb_p::kSpeed);
    (void)seek_with_braking(target, kSlideRate, kSlideRate, kSlideTop, offset, speed);
    var_h::set_pvar_f32(t, slot, vsb_p::kOffset, offset);
    var_h::set_pvar_f32(t, slot, vsb_p::kSpeed, speed);
    const var_h::Vec4 home = var_h::pvar_vec(t, slot, vsb_p::kHome);
    const float ax = var_h::f(m.matrix[0]), ay = var_h::f(m.matrix[1]), az = var_h::f(m.matrix[2]);
    const float q = (ax * ax + ay * ay) + az * az;
    std::array<float, 3> shift{0.0f, 0.0f, 0.0f};  // none along a zero axis
    if (q != 0.0f) {
        // Dividing by the axis length makes the offset a true distance: axis (2, 0, 0) with offset
        // 1.5 gives q 4, k 0.75 and a shift of (1.5, 0, 0).
        const float k = offset / host::sqrt_f32(q);
        shift = {ax * k, ay * k, az * k};
    }
    m.position = var_h::point(home[0] + shift[0], home[1] + shift[1], home[2] + shift[2], home[3]);
    // The comparison is exact, so the block rests only once the seek has landed on the target
    // itself.
    if (offset == target) m.state = vsb_s::kResting;
}

}  // namespace qz::game
