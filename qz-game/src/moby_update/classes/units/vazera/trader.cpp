/*
 * Runs the trader and the companion it holds at joint 2. The start state spawns the companion and
 * goes to idle; a conversation leads to talking, and once it is released the result in the private
 * block decides: 0 commits at a cuboid, 2 leads to the trade, which grants the item and removes
 * the trader. Two further states move the camera between two cuboids, raise the fade and lower it
 * again, then remove both mobys. After the start, idle, talking and camera states the companion is
 * placed and the head and body tracked, unless the trader is gone.
 */
#include "qz-game/src/moby_update/classes/units/vazera/trader.hpp"

#include <array>
#include <bit>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/idle_rules.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/talk_reach.hpp"

namespace qz::game {

namespace {

namespace trader_pv = vazera_trader_pvar;
namespace trader_st = vazera_trader_state;

constexpr float kTraderPi = 3.1415927f;
constexpr uint32_t kTraderItem = 5;
constexpr uint8_t kTraderNoGroup = 255;
constexpr uint16_t kTraderGridRefresh = 0x0100;
constexpr std::array<uint16_t, 1> kTraderBigHeadClasses = {kVazeraTraderClass};

// The head and body record (no layout of its own is known): laid out as the vazera
// talker's, in the block's free bytes.
constexpr LookConfig kTraderLook = talker_look(64, 320, 352, 356);

Ps2Float trader_w(float v) { return Ps2Float::from_host(v); }

int32_t trader_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}

float trader_f32(const MobyArray& t, uint64_t row, uint64_t offset) { return pvar_read_word(t, row, offset).to_host(); }

void trader_set_f32(MobyArray& t, uint64_t row, uint64_t offset, float v) {
    pvar_write_f32(t, row, offset, trader_w(v));
}

// Into [-pi, pi): pi taken twice at pi or above (or for NaN), added twice
// below -pi.
float trader_wrap(float a) {
    // One turn is enough for the sum or difference of two wrapped angles, which is never further
    // out than that: 3.0 + pi comes out as -0.14.
    if (!(a < kTraderPi)) {
        a -= kTraderPi;
        a -= kTraderPi;
    } else if (a < -kTraderPi) {
        a += kTraderPi;
        a += kTraderPi;
    }
    return a;
}

bool trader_owns(const ServicesContext& ctx, uint32_t item) {
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    return inv.item_byte(item) != 0;
}

const formats::LevelShape* trader_cuboid(const ServicesContext& ctx, int32_t index) {
    const GameState& g = ctx.game;
    if (index < 0 || g.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

// The companion's row when it is one and lives.
bool trader_companion(const ServicesContext& ctx, uint64_t row, uint64_t& companion) {
    // 0 means no companion, the value the start state writes when no slot was free, so row 0
    // cannot be one. On false the output row is left as it was.
    const int32_t c = trader_i32(ctx.table, row, trader_pv::kCompanion);
    if (c <= 0 || static_cast<uint64_t>(c) >= ctx.table.size()) return false;
    if (moby_state::is_removed(ctx.table[static_cast<uint64_t>(c)].state)) return false;
    companion = static_cast<uint64_t>(c);
    return true;
}

void trader_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (kTraderItem < ctx.game.owned_items.size() && at(ctx.game.owned_items, kTraderItem) != 0) {
        // The state is not idle after this, which is how the update learns that it must stop for
        // this tick.
        despawn_moby(ctx, row);
        return;
    }
    t[row].state = trader_st::kIdle;
    (void)interact_script_fetch(ctx, row, 0);
    const float z = t[row].position.z.to_host();
    t[row].ground_band = {trader_w(z - 0.2f), trader_w(z + 0.2f)};
    const SlotSpawn s = spawn_moby(ctx, kVazeraTraderCompanionClass);
    if (!s.taken) {
        pvar_write_u32(t, row, trader_pv::kCompanion, 0);
        return;
    }
    MobyRecord& c = t[s.slot];
    const MobyRecord& me = t[row];
    c.spawn_mark = 64;
    c.always_active = 1;
    c.render_word = me.render_word;
    c.colour = me.colour;
    c.flags = static_cast<uint16_t>(c.flags | moby_flag::kSimple);
    pvar_write_u32(t, row, trader_pv::kCompanion, narrow<uint32_t>(s.slot));
}

void trader_idle(ServicesContext& ctx, uint64_t row) {
    moby_joint_on_screen(ctx, row, 0, trader_pv::kReach, 3.7f);
    if (moby_interact_step(ctx, row, 0).started) {
        const MobyRecord& m = ctx.table[row];
        const float h = m.rotation.z.to_host();
        // The point lies 2.2 ahead of the trader and faces it: from (5, 5) with heading 0 it is
        // (7.2, 5) with heading -pi.
        FrontPoint& focus = ctx.game.front_point;
        focus.set = 1;
        focus.position = {m.position.x.to_host() + 2.2f * host::cos_f32(h),
                          m.position.y.to_host() + 2.2f * host::sin_f32(h), m.position.z.to_host()};
        focus.heading = trader_wrap(h + kTraderPi);
        ctx.table[row].state = trader_st::kTalking;
    } else if (!trader_owns(ctx, kTraderItem)) {
        const MobyRecord& m = ctx.table[row];
        const float dx = ctx.hero.position.x.to_host() - m.position.x.to_host();
        const float dy = ctx.hero.position.y.to_host() - m.position.y.to_host();
        // Measured in the ground plane, so height does not count: 2 by 2 away is 2.83 and asks for
        // the hint, exactly 3 away does not.
        if (host::sqrt_f32(dx * dx + dy * dy) < 3.0f) trigger_help_hint(ctx, 14, 2004, 14);
    }
    creature_timed_anim(ctx, row, idle_rule_two_variations_u16(ctx));
}

void trader_talking(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    MobyArray& t = ctx.table;
    if (g.flow_mode == 2) moby_settle_ground(ctx, row, 2.5f, 10.0f);
    // The result is read once flow mode 2 has ended and the trader no longer holds the
    // conversation; until then the state stays at talking.
    if (g.flow_mode == 2 || conversation_held_by(g, row)) return;
    // Idle is set first as the outcome for results other than 2, which replaces it below.
    t[row].state = trader_st::kIdle;
    const int16_t result = wrapping_cast<int16_t>(pvar_read_u16(t, row, trader_pv::kResult));
    if (result == 0) {
        const uint8_t group = t[row].respawn_group;
        if (group != kTraderNoGroup) level_request_2(ctx, group);
        trader_apply_cuboid(ctx, trader_i32(t, row, trader_pv::kCommit));
    } else if (result == 2) {
        moby_clear_active(t, row);
        uint64_t c = 0;
        if (trader_companion(ctx, row, c)) {
            t[c].flags = static_cast<uint16_t>(t[c].flags | moby_flag::kSimple);
            t[c].always_active = 0;
        }
        level_request_10(ctx, 2);
        t[row].state = trader_st::kTraded;
    }
}

// Packs four little-endian words into 16 bytes: 1, then the three floats by their bits. Shifting
// the bytes out keeps the layout the same whatever the host's byte order; 1.0 is 0x3f800000 and is
// stored as 00 00 80 3f.
std::array<uint8_t, 16> trader_record(float a, float b, float c) {
    std::array<uint8_t, 16> r{};
    const std::array<uint32_t, 4> words{1, std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b),
                                        std::bit_cast<uint32_t>(c)};
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k) at(r, 4 * i + k) = static_cast<uint8_t>(at(words, i) >> (8 * k));
    return r;
}

// Toward the target in steps of 0.1, snapping within 0.1.
float trader_fade_step(float level, float target) {
    // The snap returns the target itself, so callers can compare with == and !=, which repeated
    // adding of 0.1 would not allow: rounding leaves the sum slightly off 1. From 0 to 1 it takes
    // ten ticks.
    const float d = target - level;
    if (d <= 0.1f && d >= -0.1f) return target;
    return level < target ? level + 0.1f : level - 0.1f;
}

void trader_camera(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float blend = trader_f32(t, row, trader_pv::kBlend), speed = trader_f32(t, row, trader_pv::kBlendSpeed);
    // Blend and speed are both changed in place and written back, because the next tick goes on
    // from them; a speed that was not stored would be lost between ticks.
    seek_with_braking(1.0f, 0.000027777782f, 0.00006944445f, 0.008333334f, blend, speed);
    trader_set_f32(t, row, trader_pv::kBlend, blend);
    trader_set_f32(t, row, trader_pv::kBlendSpeed, speed);
    const formats::LevelShape* from = trader_cuboid(ctx, trader_i32(t, row, trader_pv::kCameraFrom));
    const formats::LevelShape* to = trader_cuboid(ctx, trader_i32(t, row, trader_pv::kCameraTo));
    // With either cuboid missing no camera request is made, but blend and fade still advance, so
    // the state does not depend on the shapes to end.
    if (from != nullptr && to != nullptr) {
        const std::array<float, 3> p0 = formats::shape_centre(*from), p1 = formats::shape_centre(*to);
        const std::array<float, 3> a0 = formats::shape_euler(*from), a1 = formats::shape_euler(*to);
        std::array<float, 3> p{}, a{};
        for (size_t i = 0; i < 3; ++i) {
            at(p, i) = at(p0, i) + (at(p1, i) - at(p0, i)) * blend;
            // The difference is wrapped before it is scaled, so the turn takes the short way: from
            // 3.0 to -3.0 it is 0.28 and not -6.0, and half way the angle is 3.14 rather than 0.
            // The outer wrap brings the sum back into range.
            at(a, i) = trader_wrap(at(a0, i) + trader_wrap(at(a1, i) - at(a0, i)) * blend);
        }
        scene_request_1(ctx, trader_record(p[0], p[1], p[2]), trader_record(a[0], a[1], a[2]));
    }
    // The fade waits for the whole camera move: its target stays 0 until the blend has reached 1,
    // then the level climbs by 0.1 a tick.
    const float fade = trader_fade_step(trader_f32(t, row, trader_pv::kFade), blend >= 1.0f ? 1.0f : 0.0f);
    trader_set_f32(t, row, trader_pv::kFade, fade);
    ctx.game.fade_level = trader_w(fade);
    if (fade == 1.0f) {
        scene_request_5(ctx, 0);
        t[row].state = trader_st::kFadeBack;
    }
}

void trader_fade_back(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float fade = trader_fade_step(trader_f32(t, row, trader_pv::kFade), 0.0f);
    trader_set_f32(t, row, trader_pv::kFade, fade);
    ctx.game.fade_level = trader_w(fade);
    if (fade != 0.0f) return;
    uint64_t c = 0;
    // The companion goes first, because its row is read from the trader's own block.
    if (trader_companion(ctx, row, c)) despawn_moby(ctx, c);
    despawn_moby(ctx, row);
}

// The trade: item 5's message (its second one once the hero has had it),
// the item marked handed over for good, and the trader goes.
void trader_traded(ServicesContext& ctx, uint64_t row) {
    grant_item(ctx, kTraderItem, 1);
    level_request_5(ctx);
    despawn_moby(ctx, row);
}

// The companion in the hand: joint 2's rows, a little before the joint.
void trader_carry(ServicesContext& ctx, uint64_t row) {
    uint64_t c = 0;
    if (!trader_companion(ctx, row, c)) return;
    MobyArray& t = ctx.table;
    const Ps2Mat4 pose = moby_class_joint_pose(ctx, row, 2, nullptr);
    const HostVec4 joint = moby_joint_world(ctx, row, 2);
    MobyRecord& m = t[c];
    for (size_t r = 0; r < 3; ++r) {
        at(m.matrix, 4 * r + 0) = at(pose, r).x;
        at(m.matrix, 4 * r + 1) = at(pose, r).y;
        at(m.matrix, 4 * r + 2) = at(pose, r).z;
        at(m.matrix, 4 * r + 3) = at(pose, r).w;
    }
    const auto lane = [&](size_t r, size_t k) {
        const Ps2Vec& v = at(pose, r);
        return (k == 0 ? v.x : k == 1 ? v.y : v.z).to_host();
    };
    std::array<Ps2Float, 3> p{};
    // The shift is 0.05 along row 0 and 0.05 back along rows 1 and 2. With the plain axes as rows,
    // a joint at (1, 1, 1) puts the companion at (1.05, 0.95, 0.95).
    for (size_t k = 0; k < 3; ++k)
        at(p, k) = trader_w(at(joint, k) + 0.05f * (lane(0, k) - lane(1, k) - lane(2, k)));
    m.position = {p[0], p[1], p[2], m.position.w};
    // The refresh bit is set for the length of the grid call and the saved flags are put back
    // afterwards, so it does not stay on the companion; a change the call makes to the flags is
    // dropped with it.
    const uint16_t flags = m.flags;
    m.flags = static_cast<uint16_t>(flags | kTraderGridRefresh);
    moby_refresh_grid(ctx.game, t, ctx.classes, c);
    t[c].flags = flags;
}

}  // namespace

void trader_apply_cuboid(ServicesContext& ctx, int32_t index) { (void)checkpoint_commit_at_cuboid(ctx, index); }

void zezadu_small_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, trader_pv::kBlock);
    conversation_end(ctx, row, 0);
    scene_big_head_manip(ctx, kTraderBigHeadClasses, 0, trader_w(2.75f));
    switch (ctx.table[row].state) {
        case trader_st::kStart:
            trader_start(ctx, row);
            if (ctx.table[row].state != trader_st::kIdle) return;
            break;
        case trader_st::kIdle: trader_idle(ctx, row); break;
        case trader_st::kTalking: trader_talking(ctx, row); break;
        case trader_st::kCamera: trader_camera(ctx, row); break;
        // Returns even while the fade is still running, so in this state the companion is not
        // moved and the head not tracked.
        case trader_st::kFadeBack: trader_fade_back(ctx, row); return;
        case trader_st::kTraded: trader_traded(ctx, row); return;
        default: return;
    }
    if (ctx.table[row].state >= moby_state::kRemovedStatic) return;
    trader_carry(ctx, row);
    const auto [rate, damping] = look_at_hero_step(ctx, row, kTraderLook);
    look_joints_update(ctx, row, kTraderLook, rate, damping);
}

}  // namespace qz::game
