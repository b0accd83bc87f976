// The level-16 zuvovuzaz host (see zuvovuzaz_host.hpp). Plain single
// precision; the generator's draws only in the look-around.
#include "qz-game/src/moby_update/classes/units/vazida/zuvovuzaz_host.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace zhp = zuvovuzaz_host_pvar;
namespace zhs = zuvovuzaz_host_state;
namespace zhh = creature_host;

constexpr float kZhostPi = 3.1415927f;
constexpr std::array<uint16_t, 1> kZhostBigHeadClasses{kZuvovuzazHostClass};
// The counts must match the block: 16 words from 96 end at 160, where the second set begins, and 8
// more end at 192, short of the start heading at 196.
constexpr uint64_t kZhostFirstCount = 16, kZhostSecondCount = 8;
constexpr uint64_t kZhostHintSlot = 135;
constexpr int32_t kZhostHintText = 16003;
// The highest tally that earns nothing; 4500 is the first to raise the flag.
constexpr int32_t kZhostTallyLimit = 4499;
constexpr uint32_t kZhostTallyFlag = 26;
constexpr uint32_t kZhostHighJump = 15, kZhostKnockback = 22, kZhostIdle = 0;

// The lower point's height of 83 lies under the death height of 115 kept while waiting. Placing
// the hero there therefore goes together with the moved state and arrangement A, which brings the
// death height down to 74.
constexpr std::array<float, 3> kZhostLowPoint{142.0f, 90.35f, 83.0f};
constexpr float kZhostLowYaw = 2.35f;
constexpr std::array<float, 3> kZhostHighPoint{120.45f, 286.95f, 119.5f};
constexpr float kZhostHighYaw = -3.14f;

// The block offsets reach up to the end of the 480-byte block, so the block must be grown before
// this configuration is used. The yaw gains of head and body, 0.7 and 0.3, add up to 1.
constexpr LookConfig kZhostLook = [] {
    LookConfig c;
    c.head_block = zhp::kHead;
    c.head_joint = 0;
    c.body_block = zhp::kBody;
    c.body_joint = 1;
    c.glance_point = zhp::kGlance;
    c.watch_timer = zhp::kWatch;
    c.glance_timer = zhp::kGlanceTimer;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.0f;
    c.head_yaw_gain = 0.7f;
    c.body_yaw_gain = 0.3f;
    c.watch_gain = 0.04f;
    c.gate_seq_a = 0;
    c.gate_seq_b = 0;
    c.seq_gate = 1;
    c.short_timers = 0;
    return c;
}();

// Reads `count` 4-byte group numbers from offset `at` and gives them all the same three switches;
// no entry is filtered out here.
void zhost_groups(ServicesContext& ctx, uint64_t m, uint64_t at, uint64_t count, int32_t update, int32_t shown,
                  int32_t grid) {
    for (uint64_t k = 0; k < count; ++k)
        moby_group_set_active(ctx, zhh::pvar_i32(ctx.table, m, at + 4 * k), update, shown, grid);
}

// A context without sound is allowed and makes this a no-op.
void zhost_voice(ServicesContext& ctx, uint32_t voice, uint32_t value) {
    if (ctx.sound != nullptr) ctx.sound->set_value(voice, value);
}

// The death height and the hero snapshot's fall-out height with it.
void zhost_death_height(ServicesContext& ctx, float height) {
    ctx.game.level_seed.death_height = zhh::w(height);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.level_value_flag = 1;
    s.level_value = zhh::w(height);
}

void zhost_place(ServicesContext& ctx, const std::array<float, 3>& p, float yaw) {
    hero_snapshot_place(ctx, {zhh::w(p[0]), zhh::w(p[1]), zhh::w(p[2])},
                        Ps2Vec{zhh::w(0.0f), zhh::w(0.0f), zhh::w(yaw), zhh::w(0.0f)}, 0, true);
}

// At the lower point, with the upper point as the placement to come back to.
void zhost_place_low(ServicesContext& ctx) {
    zhost_place(ctx, kZhostLowPoint, kZhostLowYaw);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.flag_word = 1;
    // The placement is spread over two fields: x in bytes 0 to 3 and y in bytes 4 to 7, lowest
    // byte first, then z and the heading in the first and last words of the vector. A value of
    // 1.0, for instance, is stored as 00 00 80 3F.
    const uint32_t x = zhh::w(kZhostHighPoint[0]).bits, y = zhh::w(kZhostHighPoint[1]).bits;
    for (size_t k = 0; k < 4; ++k) {
        s.flag_extra[k] = static_cast<uint8_t>(x >> (8 * k));
        s.flag_extra[4 + k] = static_cast<uint8_t>(y >> (8 * k));
    }
    s.copied_vector = {zhh::w(kZhostHighPoint[2]), zhh::w(0.0f), zhh::w(0.0f), zhh::w(kZhostHighYaw)};
}

void zhost_place_high(ServicesContext& ctx) { zhost_place(ctx, kZhostHighPoint, kZhostHighYaw); }

bool zhost_owns(const ServicesContext& ctx, uint32_t item) {
    // Without an inventory the neutral view answers, so the pointer is not followed when null.
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    return inv.item_byte(item) != 0;
}

// Near the host without item 30: the hint, unless it was shown lately.
void zhost_hint(ServicesContext& ctx, uint64_t m) {
    if (zhost_owns(ctx, kZuvovuzazHintItem)) return;
    if (!(zhh::flat_gap(zhh::vec(ctx.hero.position), zhh::vec(ctx.table[m].position)) < 3.5f)) return;
    GameState& g = ctx.game;
    HintSlot slot = help_record_slot(g, kZhostHintSlot);
    const int64_t clock = formats::ps2_scale_frames(g.frame_time_factor, help_clock_now(g));
    // The stamp counts steps of 600 clock ticks. With an unscaled 18 the quiet time is 1080 ticks:
    // at stamp 10, clock 6500 is 500 ticks on and stays quiet, while 7100 is 1100 ticks on and
    // lets the hint through.
    const int64_t quiet = int64_t{zhh::scaled_frames(ctx, 18)} * 60;
    if (slot.stamp != 0 && quiet >= clock - 600 * int64_t{slot.stamp}) {
        const int64_t minute = clock / 600;
        // The stamp moves forward while the hero stays near, so the quiet time runs from the last
        // visit, not from the last showing. At stamp 10 and clock 6700 it becomes 11. A stamp of 0
        // skips this branch and is not changed here.
        if (minute > int64_t{slot.stamp}) {
            slot.stamp = wrapping_cast<uint16_t>(minute);
            help_record_store(g, kZhostHintSlot, slot);
        }
        return;
    }
    // The hint waits for the help state to be free, and a shown value of -1 shuts it off for good
    // as far as this function goes.
    if (!help_state_free(g) || slot.shown == -1) return;
    g.help_state.reset_word = kZhostHintText;
    g.help_state.pending_index = kZhostHintSlot;
    queue_help_message(ctx, static_cast<int16_t>(kZhostHintText));
}

void zhost_start(ServicesContext& ctx, uint64_t m) {
    MobyRecord& me = ctx.table[m];
    me.state = zhs::kWaiting;
    me.activation_distance = 255;
    (void)interact_script_fetch(ctx, m, zhp::kInteraction);
    zhh::set_pvar_f32(ctx.table, m, zhp::kReach, 3.7f);
    // The heading is saved before the half turn. The host waits turned round, and zhost_wait puts
    // the saved heading back when a dialog starts.
    pvar_write_f32(ctx.table, m, zhp::kStartHeading, me.rotation.z);
    me.rotation.z = zhh::w(wrap_angle(zhh::f(me.rotation.z) + kZhostPi));
    vazida_host_arrangement_b(ctx, m);
}

// The waiting step. Several of its tests can fire in one update and the last one to write the
// state wins, so a move to the lower point overrides a dialog that has just begun.
void zhost_wait(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Written on each waiting update, and first: arrangement A further down replaces it with 74
    // when the host leaves this state.
    zhost_death_height(ctx, ctx.hero.state == kZhostHighJump ? 100.0f : 115.0f);
    if (moby_interact_step(ctx, m, zhp::kInteraction).started) {
        t[m].rotation.z = pvar_read_word(t, m, zhp::kStartHeading);
        const float h = zhh::f(t[m].rotation.z);
        // The anchor lies 3.5 units in front of the host and looks back at it. A host at (10, 20,
        // 5) with heading 0 gives (13.5, 20, 5) and a heading of half a turn.
        FrontPoint& anchor = ctx.game.front_point;
        anchor.set = 1;
        anchor.position = {zhh::f(t[m].position.x) + 3.5f * host::cos_f32(h),
                           zhh::f(t[m].position.y) + 3.5f * host::sin_f32(h), zhh::f(t[m].position.z)};
        anchor.heading = wrap_angle(h + kZhostPi);
        t[m].state = zhs::kAfterDialog;
    }
    zhost_hint(ctx, m);
    // Step 3 asks for the move to the lower point. Setting step 2 at once uses the request up;
    // left at 3, it would fire again on the next waiting update.
    if (pvar_read_u16(t, m, zhp::kCurrentStep) == 3) {
        vazida_host_set_dialog_step(t, m, 2, ctx.frame);
        t[m].scene_state = 0;
        zhost_place_low(ctx);
        t[m].state = zhs::kMoved;
        vazida_host_arrangement_a(ctx, m);
    }
    // A knocked-back hero gets the lower arrangement too, but is not placed anywhere.
    if (ctx.hero.state == kZhostKnockback) {
        t[m].state = zhs::kMoved;
        vazida_host_arrangement_a(ctx, m);
    }
}

void zhost_after_dialog(ServicesContext& ctx, uint64_t m) {
    // The outcome is judged only once the flow has left mode 2; until then the host holds this
    // state.
    if (ctx.game.flow_mode == 2) return;
    ctx.table[m].state = zhs::kWaiting;
    // The previous step is the one to test, since a step change moves the outgoing step there.
    // Other outcomes simply return to waiting.
    if (pvar_read_u16(ctx.table, m, zhp::kPreviousStep) == 4) {
        level_request_10(ctx, 0);
        ctx.table[m].state = zhs::kAfterSequence;
    }
}

void zhost_after_sequence(ServicesContext& ctx, uint64_t m) {
    // Leaving this state in the same update as the grant makes the item a single gift for each
    // sequence.
    if (ctx.game.flow_mode != 0) return;
    ctx.table[m].state = zhs::kWaiting;
    grant_item(ctx, kZuvovuzazItem, 1);
    level_request_5(ctx);
}

void zhost_moved(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    const int32_t tally = ctx.hero.host_tally;
    // The best value is written only while it is still at or below 4499, so the first tally past
    // the limit stays: after 4600, a later 5000 does not replace it.
    if (tally > kZhostTallyLimit) {
        (void)story_flag_raise(ctx, kZhostTallyFlag);
        if (g.host_best <= kZhostTallyLimit) g.host_best = tally;
    }
    if (ctx.hero.state == kZhostIdle) {
        t[m].state = zhs::kWaiting;
        vazida_host_arrangement_b(ctx, m);
    }
    // The byte is a request from other units, cleared as it is met: 3 puts the hero back at the
    // lower point, while 2 and 1 end the visit at the upper one.
    switch (t[m].scene_state) {
        case 3:
            t[m].scene_state = 0;
            zhost_place_low(ctx);
            break;
        case 2:
            t[m].state = zhs::kWaiting;
            zhost_place_high(ctx);
            t[m].scene_state = 0;
            vazida_host_arrangement_b(ctx, m);
            break;
        case 1:
            t[m].state = zhs::kWaiting;
            zhost_place_high(ctx);
            t[m].scene_state = 0;
            // An item list too short to hold item 31 counts as not owning it. Step 4 is the one
            // zhost_after_dialog looks for once it has become the previous step, so this leads on
            // to the sequence and the item.
            if (kZuvovuzazItem >= ctx.hero.owned_items.size() || ctx.hero.owned_items[kZuvovuzazItem] == 0) {
                pvar_write_u8(t, m, zhp::kDialogFlag, 1);
                vazida_host_set_dialog_step(t, m, 4, ctx.frame);
            }
            vazida_host_arrangement_b(ctx, m);
            break;
        default: break;
    }
}

// The look-around; the look point's fourth word is the host's own.
void zhost_look(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Taken before the look step, which is given the same timer through kZhostLook and may change
    // it.
    const bool glancing = t[m].anim.target_sequence == 0 && zhh::pvar_i32(t, m, zhp::kGlanceTimer) < 2;
    pvar_extend(t, m, zhp::kBlock);
    const auto [rate, damping] = look_at_hero_step(ctx, m, kZhostLook);
    if (glancing) pvar_write_f32(t, m, zhp::kGlance + 12, t[m].position.w);
    look_joints_update(ctx, m, kZhostLook, rate, damping);
}

}  // namespace

void vazida_host_set_dialog_step(MobyArray& t, uint64_t m, uint16_t step, uint64_t frame) {
    // The current step must be copied before it is overwritten: with 3 current, a call with 2
    // leaves previous 3 and current 2.
    pvar_write_u16(t, m, zhp::kPreviousStep, pvar_read_u16(t, m, zhp::kCurrentStep));
    pvar_write_u16(t, m, zhp::kCurrentStep, step);
    pvar_write_u32(t, m, zhp::kStepFrame, static_cast<uint32_t>(frame));
}

void vazida_host_arrangement_a(ServicesContext& ctx, uint64_t m) {
    zhost_groups(ctx, m, zhp::kFirstGroups, kZhostFirstCount, 1, 1, 1);
    zhost_groups(ctx, m, zhp::kSecondGroups, kZhostSecondCount, 0, 0, 0);
    // A sets the death height itself because the moved state does not. B leaves it out, as
    // zhost_wait writes its own on the next update.
    zhost_death_height(ctx, 74.0f);
    ctx.game.host_arrangement_value = zhh::w(76.0f);
    zhost_voice(ctx, 2, 6);
}

void vazida_host_arrangement_b(ServicesContext& ctx, uint64_t m) {
    zhost_groups(ctx, m, zhp::kFirstGroups, kZhostFirstCount, 0, 0, 0);
    zhost_groups(ctx, m, zhp::kSecondGroups, kZhostSecondCount, 1, 1, 0);
    ctx.game.host_arrangement_value = zhh::w(100.0f);
    zhost_voice(ctx, 0, 8);
}

// Ends a finished conversation, runs the step of the current state and then turns head and body.
// The look comes last so that it works from the heading the state step has left.
void vazida_zuvovuzaz_host_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The fields used below reach to the end of the block, so it is grown before anything reads
    // them.
    pvar_extend(t, m, zhp::kBlock);
    (void)conversation_end(ctx, m, zhp::kInteraction);
    if (t[m].always_active != 0 &&
        zhh::gap3(zhh::vec(ctx.view_position), zhh::vec(t[m].position)) < 28.0f) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = 22;
    }
    scene_big_head_manip(ctx, kZhostBigHeadClasses, 0, zhh::w(2.75f));
    switch (t[m].state) {
        case zhs::kStart: zhost_start(ctx, m); break;
        case zhs::kWaiting: zhost_wait(ctx, m); break;
        case zhs::kAfterDialog: zhost_after_dialog(ctx, m); break;
        case zhs::kAfterSequence: zhost_after_sequence(ctx, m); break;
        // Takes kMoved and also any state value without a case of its own.
        default: zhost_moved(ctx, m); break;
    }
    zhost_look(ctx, m);
}

}  // namespace qz::game
