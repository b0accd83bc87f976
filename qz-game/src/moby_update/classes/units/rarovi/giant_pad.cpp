// The level-15 giant pad (see giant_pad.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/giant_pad.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rgp_p = rarovi_giant_pad_pvar;
namespace rgp_s = rarovi_giant_pad_state;

constexpr uint16_t kRgpHidden = 0x0001;
constexpr uint32_t kRgpActionButton = 0x10;
constexpr uint32_t kRgpHeroSteering = 29;
constexpr uint32_t kRgpFlowPending = 2;
constexpr uint8_t kRgpGiantBody = 2, kRgpOwnBody = 0;
constexpr uint32_t kRgpBoardFrames = 90;
constexpr uint32_t kRgpHomeLevel = 15, kRgpLateLevel = 18;
constexpr int32_t kRgpLeaveText = 15013, kRgpBoardText = 15012;

// Leaves the giant's row in place, so that rgp_show can bring the same moby back.
void rgp_hide(MobyRecord& giant) {
    giant.always_active = 0;
    giant.kept_in_grid = 0;
    giant.flags = static_cast<uint16_t>(giant.flags | kRgpHidden);
}

void rgp_show(ServicesContext& ctx, MobyRecord& giant) {
    giant.always_active = 1;
    // Hiding overwrote the moby's own value with 0, so it is fetched again from the class.
    giant.kept_in_grid = class_grid_byte(ctx, giant.class_id);
    giant.flags = static_cast<uint16_t>(giant.flags & ~kRgpHidden);
}

void rgp_music(ServicesContext& ctx, uint32_t id, uint32_t value) {
    if (ctx.sound != nullptr) ctx.sound->set_value(id, value);
}

bool rgp_hero_at_pad(const ServicesContext& ctx, uint64_t slot) {
    const HeroRecord& hero = ctx.hero;
    // The interaction target must be this very pad's row, so with several pads just the one the
    // hero stands at reacts.
    return hero.interaction_target.tag == 1 && hero.interaction_target.row == slot && hero.interaction_busy == 0 &&
           ctx.game.flow_mode != kRgpFlowPending && hero.state != kRgpHeroSteering;
}

// Posts the message first and looks at the button after, because the press counts only while the
// message box belongs to the pad. If the box has another owner, the press does nothing.
void rgp_ready(ServicesContext& ctx, uint64_t slot, uint64_t giant) {
    if (!rgp_hero_at_pad(ctx, slot)) return;
    const uint8_t body = hero_body_override(ctx);
    const uint32_t level = ctx.game.current_level;
    if (body == kRgpGiantBody && level != kRgpLateLevel) {
        show_message_text(ctx.game, kRaroviGiantPadOwner, kRgpLeaveText);
    } else if (body == kRgpOwnBody) {
        show_message_text(ctx.game, kRaroviGiantPadOwner, kRgpBoardText);
    }
    if ((ctx.hero.input.pad.pressed & kRgpActionButton) == 0 ||
        ctx.game.message_box_owner != static_cast<uint32_t>(kRaroviGiantPadOwner))
        return;
    MobyArray& t = ctx.table;
    if (level == kRgpHomeLevel && body == kRgpGiantBody) {
        rgp_hide(t[giant]);
        hero_snapshot_set_slot6(ctx);
        moby_set_anim_frame(ctx, giant, 0, 0);
        level_request_0(ctx, 9, 0);
        rgp_music(ctx, 0, 5);
    } else if (body == kRgpOwnBody) {
        // The giant is shown before the snapshot call that is handed its row.
        rgp_show(ctx, t[giant]);
        hero_snapshot_set_slot5(ctx, kRgpGiantBody, kRgpBoardFrames, giant);
        if (level == kRgpHomeLevel) {
            level_request_0(ctx, 8, 0);
            rgp_music(ctx, 2, 4);
        } else if (level == kRgpLateLevel) {
            level_request_0(ctx, 6, 0);
            // No case of the update handles this state, so from the next tick on the pad rests.
            t[slot].state = rgp_s::kDone;
        }
    }
}

}  // namespace

// Setup, arming and ready each take a tick of their own: a pad set up on tick 1 arms on tick 2 and
// first looks at the hero on tick 3.
void rarovi_giant_pad_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rgp_p::kBlock) return;
    const int32_t giant = wrapping_cast<int32_t>(pvar_read_u32(t, slot, rgp_p::kGiant));
    if (giant == -1) {
        // Removal happens in the setup state alone; in a later state a row of -1 just leaves the
        // pad idle.
        if (t[slot].state == rgp_s::kSetup) despawn_moby(ctx, slot);
        return;
    }
    // A giant row outside the table leaves the pad idle.
    if (giant < 0 || static_cast<uint64_t>(giant) >= t.size()) return;
    const uint64_t g = static_cast<uint64_t>(giant);
    switch (t[slot].state) {
        case rgp_s::kSetup:
            // The smallest block allowed is 100 bytes, which ends before this word at 104; writing
            // it takes 108.
            if (t[slot].pvars.size() >= rgp_p::kCleared + 4) pvar_write_u32(t, slot, rgp_p::kCleared, 0xFFFFFFFFu);
            rgp_hide(t[g]);
            // Only level 18 asks about the group's request; on other levels the pad arms without
            // looking. The giant is hidden in both cases.
            t[slot].state = ctx.game.current_level == kRgpLateLevel && level_request_pending(ctx, t[slot].group)
                                ? rgp_s::kDone
                                : rgp_s::kArming;
            break;
        case rgp_s::kArming: t[slot].state = rgp_s::kReady; break;
        case rgp_s::kReady: rgp_ready(ctx, slot, g); break;
        default: break;
    }
}

}  // namespace qz::game
