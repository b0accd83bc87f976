/*
 * Runs a scene character from its talk with the hero, through the wait for two guard groups to
 * fall, to a cinematic and its follow-up. Each tick first settles whether the character is shown,
 * then lets the current state act once, and last turns its head and body to look. Progress is kept
 * in the moby's state and pvar block, so a state that changes takes effect on the next tick. The
 * level's view matrices serve as the talk zone, the restart point and the hero's place for the
 * scene, each picked by an index in the block. The talk and flow states move on only once the
 * game's flow mode has left 2.
 */
#include "qz-game/src/moby_update/classes/units/rarovi/scene_npc.hpp"

#include <array>
#include <vector>

#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/rarovi/hover.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rsn_p = rarovi_scene_npc_pvar;
namespace rsn_s = rarovi_scene_npc_state;
namespace rsn_h = creature_host;
using formats::Ps2Float;

// Both bits are set together when a moby is hidden, and the tick clears both to show the character
// again.
constexpr uint16_t kRsnHidden = 0x41;
constexpr uint8_t kRsnGiantBody = 2;
constexpr int32_t kRsnCinematic = 16;
constexpr int32_t kRsnSceneDelayFrames = 120;
constexpr int32_t kRsnFollowUpFrames = 1180;
constexpr int32_t kRsnFollowUpId = 15009;
constexpr float kRsnRadius = 20.0f;
// The guards count as gone in state 64.
constexpr int32_t kRsnGuardGone = 64;

// The head at 352 (joint 1), the body at 480 (joint 0), the glance point at
// 608 with its countdowns at 628 and 632; looking in every sequence.
constexpr LookConfig kRsnLook = [] {
    LookConfig c;
    c.head_block = 352;
    c.head_joint = 1;
    c.body_block = 480;
    c.body_joint = 0;
    c.glance_point = 608;
    c.watch_timer = 628;
    c.glance_timer = 632;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.25f;
    c.head_yaw_gain = 0.5f;
    c.body_yaw_gain = 0.5f;
    c.watch_gain = 0.04f;
    c.gate_seq_a = 0;
    c.gate_seq_b = 255;
    c.seq_gate = 0;
    c.short_timers = 0;
    return c;
}();

int32_t rsn_i32(const MobyArray& t, uint64_t slot, uint64_t at) { return rsn_h::pvar_i32(t, slot, at); }

// Turns a stored row into a slot. A negative row, such as the -1 written when the link is dropped,
// or one past the table gives none.
std::optional<uint64_t> rsn_row(const MobyArray& t, int32_t row) {
    if (row < 0 || static_cast<uint64_t>(row) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(row);
}

// Takes the moby out of the grid as well as setting the flags, so showing it again has to restore
// both.
void rsn_hide(MobyRecord& m) {
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>(m.flags | kRsnHidden);
}

uint8_t rsn_talk_group(const MobyArray& t, uint64_t slot) {
    // Only the low byte is kept, so a stored 300 would give 44. The start and the group clearing
    // read the whole word instead.
    return static_cast<uint8_t>(pvar_read_u32(t, slot, rsn_p::kTalkGroup) & 0xFFu);
}

bool rsn_hero_at_ease(const ServicesContext& ctx) {
    const uint32_t k = ctx.hero.state_kind;
    return k == 0 || k == 1 || k == 9;
}

void rsn_restart_at(ServicesContext& ctx, const RaroviViewPoint& p) {
    checkpoint_commit(ctx, RestartPoint{p.position, p.facing});
}

void rsn_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    t[slot].activation_distance = 255;
    // The default, which the checks below replace when the talk is already behind the hero.
    t[slot].state = rsn_s::kWaiting;
    rsn_h::set_pvar_f32(t, slot, rsn_p::kRadius, kRsnRadius);
    interact_script_fetch(ctx, slot, 0);
    const uint32_t group = pvar_read_u32(t, slot, rsn_p::kTalkGroup);
    // If the talk group's request is not pending the character waits to be spoken to. Otherwise
    // the talk is skipped, and the cinematic decides between being done and going back to the
    // guards.
    if (!level_request_pending(ctx, group)) return;
    const std::vector<uint8_t>& seen = ctx.game.cinematic_seen;
    // A list too short to hold the cinematic's entry counts as not seen.
    if (static_cast<uint64_t>(kRsnCinematic) < seen.size() && seen[kRsnCinematic] != 0) {
        t[slot].state = rsn_s::kDone;
        return;
    }
    t[slot].state = rsn_s::kGuards;
    rarovi_scene_npc_clear_group(ctx, slot);
}

void rsn_wait(ServicesContext& ctx, uint64_t slot, std::span<const formats::ShapeRecord> views) {
    MobyArray& t = ctx.table;
    const Ps2Vec& p = ctx.hero.position;
    const std::array<float, 3> hero{rsn_h::finite_or_limit(rsn_h::f(p.x)), rsn_h::finite_or_limit(rsn_h::f(p.y)),
                                    rsn_h::finite_or_limit(rsn_h::f(p.z))};
    // The order matters: the interaction is stepped only while the hero stands in the talk zone
    // and is at ease, so it can't start from outside or in the middle of another action.
    if (!point_in_view_matrix(views, rsn_i32(t, slot, rsn_p::kTalkView), hero)) return;
    if (!rsn_hero_at_ease(ctx)) return;
    if (!moby_interact_step(ctx, slot, 0).started) return;
    level_request_2(ctx, rsn_talk_group(t, slot));
    // Freezes the animation for the conversation. The talk state sets the speed back to 1 when the
    // talk is over.
    t[slot].anim.speed = rsn_h::w(0.0f);
    t[slot].state = rsn_s::kTalking;
    rarovi_scene_npc_clear_group(ctx, slot);
}

void rsn_talk(ServicesContext& ctx, uint64_t slot, std::span<const formats::ShapeRecord> views) {
    MobyArray& t = ctx.table;
    if (ctx.game.flow_mode == 2 || conversation_held_by(ctx.game, slot)) return;
    t[slot].anim.speed = rsn_h::w(1.0f);
    // A spent character ends here, without guards, scene or restart point.
    if (pvar_read_u16(t, slot, rsn_p::kSpent) != 0) {
        t[slot].state = rsn_s::kDone;
        return;
    }
    // An index without a matrix only skips the restart point, and the guards still follow.
    if (const std::optional<RaroviViewPoint> p =
            rarovi_scene_npc_view_point(views, rsn_i32(t, slot, rsn_p::kRestartView)))
        rsn_restart_at(ctx, *p);
    t[slot].state = rsn_s::kGuards;
}

void rsn_guards(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Nothing below happens until the hero has the giant body, so guards beaten earlier don't
    // start the scene by themselves.
    if (hero_body_override(ctx) != kRsnGiantBody) return;
    if (const std::optional<uint64_t> link = rarovi_scene_npc_link(t, slot)) {
        // A moby in state 253 or 254 is left alone here, as it is in the group clearing. After the
        // despawn the link becomes -1, so a later moby in the same row is not removed by mistake.
        if (t[*link].state != 253 && t[*link].state != 254) {
            despawn_moby(ctx, *link);
            pvar_write_u32(t, slot, rsn_p::kLinked, wrapping_cast<uint32_t>(int32_t{-1}));
        }
    }
    // Both groups must be down on the same tick. With none left in the first and one in the
    // second, the state stays and both are counted again next tick.
    if (group_count_alive(ctx, rsn_i32(t, slot, rsn_p::kGuardsA), kRsnGuardGone) != 0) return;
    if (group_count_alive(ctx, rsn_i32(t, slot, rsn_p::kGuardsB), kRsnGuardGone) != 0) return;
    t[slot].state = rsn_s::kSceneStart;
    // The countdown is set together with the state change, so the next state finds it ready. The
    // 120 frames are scaled by the frame time factor.
    pvar_write_u32(t, slot, rsn_p::kDelay,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, kRsnSceneDelayFrames)));
}

void rsn_scene_start(ServicesContext& ctx, uint64_t slot, uint64_t companion,
                     std::span<const formats::ShapeRecord> views) {
    MobyArray& t = ctx.table;
    // A result of 0 means keep waiting. All that follows runs once, because the state changes at
    // the end.
    if (pvar_countdown_u32(t, slot, rsn_p::kDelay) == 0) return;
    hero_snapshot_set_slot6(ctx);
    moby_set_anim_frame(ctx, companion, 0, 0);
    pvar_write_u16(t, slot, rsn_p::kSceneHalf, 1);
    pvar_write_u8(t, slot, rsn_p::kSceneByte, 1);
    pvar_write_u32(t, slot, rsn_p::kSceneWord, 1);
    play_cinematic(ctx, kRsnCinematic);
    level_request_2(ctx, at(t[slot].pvars, rsn_p::kSceneGroup));
    if (ctx.sound != nullptr) ctx.sound->set_value(0, 5);
    // The hero is placed and the restart point saved from the same matrix, so a restart puts him
    // where the scene did. Without a valid index both are skipped and the scene goes on.
    if (const std::optional<RaroviViewPoint> p =
            rarovi_scene_npc_view_point(views, rsn_i32(t, slot, rsn_p::kSceneView))) {
        const Ps2Vec facing{p->facing[0], p->facing[1], p->facing[2], Ps2Float{}};
        hero_snapshot_place(ctx, p->position, facing, 0, true);
        rsn_restart_at(ctx, *p);
    }
    t[slot].state = rsn_s::kFlowA;
}

void rsn_follow_up(ServicesContext& ctx) {
    GameState& g = ctx.game;
    CinematicRequest& r = g.cinematic_request;
    // Goes up with each request, so a second one with the same code and duration can still be told
    // apart.
    r.counter = strict_add(r.counter, uint32_t{1});
    r.code = kRsnFollowUpId;
    r.duration = formats::ps2_scale_frames(g.frame_time_factor, kRsnFollowUpFrames);
}

void rsn_step(ServicesContext& ctx, uint64_t slot, uint64_t companion, std::span<const formats::ShapeRecord> views) {
    MobyArray& t = ctx.table;
    switch (t[slot].state) {
        case rsn_s::kStart: rsn_start(ctx, slot); break;
        case rsn_s::kWaiting: rsn_wait(ctx, slot, views); break;
        case rsn_s::kTalking: rsn_talk(ctx, slot, views); break;
        case rsn_s::kGuards: rsn_guards(ctx, slot); break;
        case rsn_s::kSceneStart: rsn_scene_start(ctx, slot, companion, views); break;
        // The first flow state only sends its request. The mode is tested from the next tick on.
        case rsn_s::kFlowA:
            level_request_0(ctx, 1, 0);
            t[slot].state = rsn_s::kFlowB;
            break;
        case rsn_s::kFlowB:
            // Holds here while the flow mode is 2.
            if (ctx.game.flow_mode == 2) break;
            level_request_1(ctx, kRsnCinematic);
            t[slot].state = rsn_s::kFlowC;
            break;
        case rsn_s::kFlowC:
            // The mode is tested again one tick after the last request. If it is 2 by now, the
            // follow-up is left out, but the character still finishes.
            if (ctx.game.flow_mode != 2) {
                rsn_follow_up(ctx);
                level_request_0(ctx, 2, 0);
            }
            level_request_5(ctx);
            t[slot].state = rsn_s::kDone;
            break;
        case rsn_s::kFinal:
            level_request_5(ctx);
            t[slot].state = rsn_s::kDone;
            break;
        default: break;
    }
}

}  // namespace

// The tick takes the matrices as a parameter, and here they are the level's own.
void rarovi_scene_npc_update(ServicesContext& ctx, uint64_t slot) { rarovi_scene_npc_tick(ctx, slot, level_view_matrices(ctx)); }

void rarovi_scene_npc_tick(ServicesContext& ctx, uint64_t slot, std::span<const formats::ShapeRecord> views) {
    MobyArray& t = ctx.table;
    // Has to come first, since the states read and write the block at fixed offsets.
    pvar_extend(t, slot, rsn_p::kBlock);
    // Runs before the states, because the talk state asks whether this character still holds the
    // conversation.
    conversation_end(ctx, slot, 0);
    const std::array<uint16_t, 1> heads{t[slot].class_id};
    scene_big_head_manip(ctx, heads, 1, rsn_h::w(2.75f));
    const std::optional<uint64_t> companion = rsn_row(t, rsn_i32(t, slot, rsn_p::kCompanion));
    // Without a valid companion row the tick ends here, so no state advances and the character
    // doesn't look around.
    if (!companion) return;
    // Repeated on each tick without the giant body. Nothing here shows the companion again, it is
    // merely no longer hidden.
    if (hero_body_override(ctx) != kRsnGiantBody) rsn_hide(t[*companion]);
    MobyRecord& m = t[slot];
    // The state was reached at the end of an earlier tick, so the character disappears one tick
    // after it is done.
    if (m.state == rsn_s::kDone) {
        m.activation_distance = 0;
        rsn_hide(m);
        return;
    }
    // Only the looks depend on the mode here. The state still acts below while the character is
    // hidden.
    if (ctx.game.flow_mode == 2) {
        rsn_hide(m);
    } else {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        // Restores the value that hiding cleared. Without a template it stays 0.
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        m.flags = static_cast<uint16_t>(m.flags & ~kRsnHidden);
        const float z = rsn_h::f(m.position.z);
        // The band follows the character's height, so at 5 it runs from 4.8 to 5.2.
        m.ground_band = {rsn_h::w(z - 0.2f), rsn_h::w(z + 0.2f)};
    }
    rsn_step(ctx, slot, *companion, views);
    const auto [gain, damping] = look_at_hero_step(ctx, slot, kRsnLook);
    look_joints_update(ctx, slot, kRsnLook, gain, damping);
}

void rarovi_scene_npc_clear_group(ServicesContext& ctx, uint64_t slot) {
    const int32_t group = rsn_i32(ctx.table, slot, rsn_p::kTalkGroup);
    // The order is held in a list of its own, so despawning inside the loop doesn't disturb the
    // walk.
    const std::vector<uint64_t> order = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).order;
    for (uint64_t row : order) {
        if (row == slot || row >= ctx.table.size()) continue;
        const MobyRecord& m = ctx.table[row];
        // States 253 and 254 are passed over, so a moby in one of them is not despawned here.
        if (int32_t{m.respawn_group} != group || m.state == 253 || m.state == 254) continue;
        despawn_moby(ctx, row);
    }
}

std::optional<uint64_t> rarovi_scene_npc_link(const MobyArray& table, uint64_t slot) {
    return rsn_row(table, rsn_i32(table, slot, rsn_p::kLinked));
}

std::optional<RaroviViewPoint> rarovi_scene_npc_view_point(std::span<const formats::ShapeRecord> views,
                                                           int32_t index) {
    // An index of -1 or one past the last matrix gives none, and callers then skip what depended
    // on it.
    if (index < 0 || static_cast<uint64_t>(index) >= views.size()) return std::nullopt;
    const formats::ShapeRecord& r = views[static_cast<size_t>(index)];
    RaroviViewPoint p;
    for (size_t k = 0; k < 3; ++k) {
        // Three floats at bytes 48, 52 and 56 are the position, and three from 112 on are the
        // facing. The bits are taken over unchanged.
        p.position[k] = Ps2Float::from_bits(r.u32(48 + 4 * k));
        p.facing[k] = Ps2Float::from_bits(r.u32(112 + 4 * k));
    }
    return p;
}

}  // namespace qz::game
