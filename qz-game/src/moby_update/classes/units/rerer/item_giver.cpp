// The level-12 item giver (see item_giver.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/item_giver.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rig = rerer_item_giver_pvar;

constexpr uint8_t kItemGiverStart = 0, kItemGiverWaiting = 1, kItemGiverTalking = 2;
// A one-entry list, in the form the big-head call takes its classes.
constexpr std::array<uint16_t, 1> kItemGiverBigHeadClasses = {kRererItemGiverClass};
constexpr float kItemGiverSpotGap = 2.52f;

// The head on joint 0 at 96 and the body on joint 1 at 224, the glance point
// at 368 with its countdowns at 388 and 392; the eyes 2.0 up, the whole
// pitch to the head.
constexpr LookConfig kItemGiverLook = talker_look(rig::kLook, 368, 388, 392);

Ps2Float item_giver_w(float v) { return Ps2Float::from_host(v); }
float item_giver_h(Ps2Float v) { return v.to_host(); }

// A context without an inventory counts as not owning the item, so the character can still be
// spoken to.
bool item_giver_owns_item(const ServicesContext& ctx) {
    return ctx.inventory != nullptr && ctx.inventory->item_byte(kRererItemGiverItem) != 0;
}

bool item_giver_done(const GameState& g) {
    // A value table with fewer than 71 entries reads as not done, which keeps the props in place.
    return g.interaction_values.size() > kRererItemGiverDoneValue && at(g.interaction_values, kRererItemGiverDoneValue) != 0;
}

// The prop's row, or -1 for none (0, or a row past the table).
int64_t item_giver_prop(const MobyArray& t, uint64_t row, uint64_t at) {
    // Widened to 64 bits before the subtraction, so a stored 0 becomes -1 and not a huge row
    // number.
    const int64_t p = static_cast<int64_t>(pvar_read_u32(t, row, at)) - 1;
    return p >= 0 && static_cast<uint64_t>(p) < t.size() ? p : -1;
}

// Sets or clears flag bit 0 and switches always_active the opposite way, so the two change
// together.
void item_giver_hide(MobyRecord& prop, bool hidden) {
    prop.flags = static_cast<uint16_t>(hidden ? prop.flags | 0x1u : prop.flags & ~0x1u);
    prop.always_active = hidden ? 0 : 1;
}

// A new prop at the character; its row + 1 at `at` (0 without a free slot).
int64_t item_giver_spawn_prop(ServicesContext& ctx, uint64_t row, uint64_t at, uint16_t class_id) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    MobyArray& t = ctx.table;
    // Written on failure too. The 0 makes the next tick find no prop and try the spawn again.
    pvar_write_u32(t, row, at, s.taken ? wrapping_cast<uint32_t>(s.slot + 1) : 0u);
    if (!s.taken) return -1;
    MobyRecord& p = t[s.slot];
    p.position = t[row].position;
    p.rotation = t[row].rotation;
    // Needs the position copied above, so it follows that step.
    moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    p.spawn_mark = t[row].spawn_mark;
    p.always_active = 1;
    return static_cast<int64_t>(s.slot);
}

// Runs at the end of each update: it removes the props once the done value is set, otherwise makes
// the missing ones and matches their visibility to the flow mode.
void item_giver_props(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (item_giver_done(ctx.game)) {
        for (const uint64_t at : {rig::kSecondProp, rig::kFirstProp}) {
            const int64_t p = item_giver_prop(t, row, at);
            if (p < 0) continue;
            despawn_moby(ctx, static_cast<uint64_t>(p));
            // Clearing the word keeps later ticks from despawning the row again after another moby
            // has taken it.
            pvar_write_u32(t, row, at, 0);
        }
        return;
    }
    // Flow mode 2 hides the props; leaving that mode shows them again on the next update.
    const bool hidden = ctx.game.flow_mode == 2;
    int64_t first = item_giver_prop(t, row, rig::kFirstProp);
    if (first < 0) {
        first = item_giver_spawn_prop(ctx, row, rig::kFirstProp, kRererItemGiverFirstPropClass);
        if (first >= 0) {
            // Drops the flags the spawn gave it, so the first prop starts with bit 0 clear and is
            // visible.
            t[static_cast<uint64_t>(first)].flags = 0;
            moby_play_anim_if_new(ctx, static_cast<uint64_t>(first), 1, 0, 2);
        }
    } else {
        item_giver_hide(t[static_cast<uint64_t>(first)], hidden);
    }
    const int64_t second = item_giver_prop(t, row, rig::kSecondProp);
    if (second < 0) {
        item_giver_spawn_prop(ctx, row, rig::kSecondProp, kRererItemGiverSecondPropClass);
        // A second prop made on this tick is not hidden yet, even in flow mode 2; the next tick
        // does that.
        return;
    }
    // Read again so that a first prop made a moment ago also gets the right visibility on this
    // tick.
    first = item_giver_prop(t, row, rig::kFirstProp);
    if (first >= 0) item_giver_hide(t[static_cast<uint64_t>(first)], hidden);
    item_giver_hide(t[static_cast<uint64_t>(second)], hidden);
}

// Speed 0 holds the character's sequence still for the talk; item_giver_end_talk puts it back to
// 1.
void item_giver_start_talk(ServicesContext& ctx, uint64_t row) {
    talker_spot_in_front(ctx, row, kItemGiverSpotGap);
    MobyRecord& m = ctx.table[row];
    m.anim.speed = item_giver_w(0.0f);
    m.state = kItemGiverTalking;
}

// Closes a conversation whatever the answer was: animation speed, level request, checkpoint, then
// back to waiting. Only the answer 2 goes on to the item, so after another answer the hero can
// speak to the character again.
void item_giver_end_talk(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    t[row].anim.speed = item_giver_w(1.0f);
    // 255 stands for no respawn group, and no request is sent for it.
    if (t[row].respawn_group != 255) level_request_2(ctx, t[row].respawn_group);
    const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(t, row, rig::kCheckpoint));
    checkpoint_commit_at_cuboid(ctx, cuboid);
    t[row].state = kItemGiverWaiting;
    if (pvar_read_u16(t, row, rig::kAnswer) != 2) return;
    grant_item(ctx, kRererItemGiverItem, 0);
    talker_timed_message(g, kRererItemGiverMessage, 180);
    // The checkpoint was already committed above, before the grant. This second commit is the
    // first one made with the item handed over.
    checkpoint_commit_at_cuboid(ctx, cuboid);
    level_request_5(ctx);
}

}  // namespace

void rerer_item_giver_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // Grows the private block before the calls below use offsets in it.
    pvar_extend(t, row, rig::kBlock);
    talker_show_pending_dialog(ctx, row, rig::kInteraction);
    scene_big_head_manip(ctx, kItemGiverBigHeadClasses, 1, item_giver_w(1.9f));
    // Sequence 1 plays until the done value is set, and sequence 0 after that.
    moby_play_anim_if_new(ctx, row, item_giver_done(g) ? 0 : 1, 0, 2);
    switch (t[row].state) {
        case kItemGiverStart: {
            MobyRecord& m = t[row];
            m.state = kItemGiverWaiting;
            (void)interact_script_fetch(ctx, row, rig::kInteraction);
            pvar_write_f32(t, row, rig::kTalkRadius, item_giver_w(1.7f));
            const float z = item_giver_h(m.position.z);
            // A band 0.2 either side of the placed height: at z 10 it runs from 9.8 to 10.2. It is
            // set once, from the starting position.
            m.ground_band = {item_giver_w(z - 0.2f), item_giver_w(z + 0.2f)};
            // Written at start only, so an item gained later in a conversation does not set the
            // mark.
            if (item_giver_owns_item(ctx)) pvar_write_u16(t, row, rig::kOwnedMark, 0xffff);
            break;
        }
        case kItemGiverWaiting:
            // The ownership test comes first, so the interaction step is skipped altogether once
            // the item is owned.
            if (!item_giver_owns_item(ctx) && moby_interact_step(ctx, row, rig::kInteraction).started)
                item_giver_start_talk(ctx, row);
            break;
        case kItemGiverTalking:
            // Both conditions are needed: the talk goes on while flow mode 2 lasts or a dialog for
            // this row remains.
            if (g.flow_mode != 2 && !talker_dialog_for(g, row)) item_giver_end_talk(ctx, row);
            break;
        default: break;
    }
    // The props and the head and body aim are updated in each state, the unknown ones included.
    item_giver_props(ctx, row);
    const auto [gain, damping] = look_at_hero_step(ctx, row, kItemGiverLook);
    look_joints_update(ctx, row, kItemGiverLook, gain, damping);
}

}  // namespace qz::game
