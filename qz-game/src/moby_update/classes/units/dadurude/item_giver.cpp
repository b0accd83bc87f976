// The level-11 item giver and guide (see item_giver.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/item_giver.hpp"

#include <array>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace dig = dadurude_item_giver_pvar;
namespace dgd = dadurude_guide_pvar;

// Drives two talking characters with the same tick: extend the block, show a pending dialog, act
// on the state, then turn toward the hero. A talk starts when moby_interact_step reports it and
// ends when giver_talk_over finds neither the flow nor the dialog holding it. The end handler
// returns the character to waiting and hands out the item only for answer 2. Both share the state
// numbers and the helpers, while each has its own block offsets, item and help texts.
constexpr uint8_t kGiverStart = 0, kGiverWaiting = 1, kGiverTalking = 2, kGiverDone = 3;
constexpr std::array<uint16_t, 1> kGiverHeadClasses = {kDadurudeItemGiverClass};
constexpr std::array<uint16_t, 1> kGuideHeadClasses = {kDadurudeGuideClass};

// The help the two hand out: the giver's after its talk, the guide's after
// its talk and while the hero lingers near it without item 35.
constexpr int32_t kGiverHelpText = 11003;
constexpr uint64_t kGiverHelpSlot = 61;
constexpr int32_t kGuideHelpText = 11001;
constexpr uint64_t kGuideHelpSlot = 59;
constexpr int32_t kGuideHintText = 11011;
constexpr uint64_t kGuideHintSlot = 134;
constexpr int32_t kGuideMessage = 11014;

// Head on joint 0 and body on joint 1 from the block offset, the glance
// point 256 after them; the eyes 2.0 up, the whole pitch to the head.
constexpr LookConfig kGiverLook = talker_look(dig::kLook, dig::kLook + 256, 388, 392);
// The block starts at 80, so the glance point falls at 80 + 256 = 336, just before the countdowns
// at 352 and 356.
constexpr LookConfig kGuideLook = talker_look(dgd::kLook, dgd::kLook + 256, 352, 356);

Ps2Float giver_w(float v) { return Ps2Float::from_host(v); }

// Reads the inventory view, with the neutral one standing in when there is none;
// giver_guide_item_owned reads the game state's own table instead.
bool giver_inventory_owns(const ServicesContext& ctx, uint32_t item) {
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    return inv.item_byte(item) != 0;
}

// The talk is over once no kind-0 flow request holds it and the dialog no
// longer names the moby.
bool giver_talk_over(const ServicesContext& ctx, uint64_t row) {
    return ctx.game.flow_mode != 2 && !talker_dialog_for(ctx.game, row);
}

// The owned-item entry of item 35 (absent: not owned).
bool giver_guide_item_owned(const GameState& g) {
    return kDadurudeGuideItem < g.owned_items.size() && at(g.owned_items, kDadurudeGuideItem) != 0;
}

// Measured in all three axes, so a hero on another floor counts as far away.
float giver_hero_distance(const ServicesContext& ctx, uint64_t row) {
    const Ps2Vec& h = ctx.hero.position;
    const Ps2Vec& p = ctx.table[row].position;
    const float dx = h.x.to_host() - p.x.to_host();
    const float dy = h.y.to_host() - p.y.to_host();
    const float dz = h.z.to_host() - p.z.to_host();
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// The step comes first because it yields the gain and damping that the joint update needs.
void giver_look_end(ServicesContext& ctx, uint64_t row, const LookConfig& look) {
    const auto [gain, damping] = look_at_hero_step(ctx, row, look);
    look_joints_update(ctx, row, look, gain, damping);
}

// The restart point at the hero: his position and heading, a value that is
// not finite put at the largest float of its sign.
void giver_commit_at_hero(ServicesContext& ctx) {
    const Ps2Vec& at_hero = ctx.hero.position;
    const auto limit = [](Ps2Float v) { return giver_w(creature_host::finite_or_limit(v.to_host())); };
    RestartPoint restart;
    restart.position = {limit(at_hero.x), limit(at_hero.y), limit(at_hero.z)};
    // Only the heading is kept; the other two angles are zero, so the restart stands upright.
    restart.rotation = {Ps2Float{}, Ps2Float{}, limit(ctx.hero.rotation.z)};
    checkpoint_commit(ctx, restart);
}

void giver_end_talk(ServicesContext& ctx, uint64_t row) {
    // Set before the answer is looked at, so any other answer leaves the character ready to be
    // spoken to again.
    ctx.table[row].state = kGiverWaiting;
    if (pvar_read_u16(ctx.table, row, dig::kAnswer) != 2) return;
    grant_item(ctx, kDadurudeItemGiverItem, 1);
    giver_commit_at_hero(ctx);
    level_request_5(ctx);
    HelpState& help = ctx.game.help_state;
    // A help that is still open is closed before the new one is offered.
    if (help.open != 0) flow_close_help(help);
    help_offer(ctx.game, kGiverHelpText, kGiverHelpSlot);
}

// The hint near the guide: met again within a quiet spell it only moves the
// slot's stamp on, else it is offered.
void guide_hint(ServicesContext& ctx, uint64_t row) {
    const GameState& g = ctx.game;
    // The size is checked first because entry 1 is read; a shorter table counts as not told.
    const bool told = g.level_bytes.size() >= 2 && g.level_bytes[1] != 0;
    // The negated comparison makes a NaN distance count as too far. The limit itself is excluded:
    // at exactly 4.0 no hint comes.
    if (told || giver_inventory_owns(ctx, kDadurudeGuideItem) || !(giver_hero_distance(ctx, row) < 4.0f)) return;
    if (help_hint_quiet(ctx.game, kGuideHintSlot)) return;
    help_offer(ctx.game, kGuideHintText, kGuideHintSlot);
}

// The respawn group's request while the hero is close, until it stands.
void guide_group_trigger(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const uint8_t group = m.respawn_group;
    // A request that is already pending ends the step, so neither the request nor the checkpoint
    // is repeated while it stands.
    if (level_request_pending(ctx, group)) return;
    const float dz = ctx.hero.position.z.to_host() - m.position.z.to_host();
    if (!(std::fabs(dz) <= 4.0f) || !(giver_hero_distance(ctx, row) < 4.0f)) return;
    // Group 255 sends no request, but the checkpoint is still committed.
    if (group != 255) level_request_2(ctx, group);
    checkpoint_commit_at_cuboid(ctx, wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, dgd::kCheckpoint)));
}

void guide_end_talk(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].state = kGiverWaiting;
    if (pvar_read_u16(ctx.table, row, dgd::kAnswer) != 2) return;
    GameState& g = ctx.game;
    g.change_log.push_back({ProgressKind::Owned, 1, 0, kDadurudeGuideItem, 0});
    // This is the entry that the guide's start state reads, so a guide started later with it set
    // removes itself.
    if (kDadurudeGuideItem < g.owned_items.size()) at(g.owned_items, kDadurudeGuideItem) = 1;
    g.change_log.push_back({ProgressKind::Acquired, 1, 0, kDadurudeGuideItem, 0});
    set_level_byte(ctx, 1, 0);
    talker_timed_message(g, kGuideMessage, 300);
    level_request_5(ctx);
    help_offer(g, kGuideHelpText, kGuideHelpSlot);
}

}  // namespace

void dadurude_item_giver_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Comes first because the steps below use offsets up to the block's end.
    pvar_extend(t, row, dig::kBlock);
    talker_show_pending_dialog(ctx, row, dig::kInteraction);
    scene_big_head_manip(ctx, kGiverHeadClasses, 0, giver_w(2.1f));
    switch (t[row].state) {
        case kGiverStart:
            // The done state is chosen only here; after handing over its item the giver goes back
            // to waiting instead.
            t[row].state = giver_inventory_owns(ctx, kDadurudeItemGiverItem) ? kGiverDone : kGiverWaiting;
            (void)interact_script_fetch(ctx, row, dig::kInteraction);
            // The range lies inside the interaction block that the fetch was just given, so it is
            // written afterwards to make 3.7 stand.
            pvar_write_f32(t, row, dig::kRange, giver_w(3.7f));
            break;
        case kGiverWaiting:
            // The cuboid is tested first, and outside it the interaction step isn't run at all, so
            // no talk can start there.
            if (pvar_cuboid_holds_hero(ctx, row, dig::kCuboid) &&
                moby_interact_step(ctx, row, dig::kInteraction).started) {
                talker_spot_in_front(ctx, row, 2.7f);
                t[row].state = kGiverTalking;
            }
            break;
        case kGiverTalking:
            if (giver_talk_over(ctx, row)) giver_end_talk(ctx, row);
            break;
        default: break;
    }
    // Runs in every state, so the giver keeps turning to the hero during a talk and after it is
    // done.
    giver_look_end(ctx, row, kGiverLook);
}

void dadurude_guide_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, dgd::kBlock);
    talker_show_pending_dialog(ctx, row, dgd::kInteraction);
    scene_big_head_manip(ctx, kGuideHeadClasses, 0, giver_w(2.75f));
    // The ground and shadow work is done only for an always-active guide with the hero closer than
    // 30.
    if (t[row].always_active != 0 && giver_hero_distance(ctx, row) < 30.0f) {
        moby_ground_band(ctx, row);
        t[row].shadow_byte = 24;
    }
    switch (t[row].state) {
        case kGiverStart:
            t[row].state = kGiverWaiting;
            play_anim_if_new_scaled(ctx, row, 1, 20);
            // Ownership is tested before the script fetch, so a guide that is no longer needed
            // skips the rest of its setup.
            if (giver_guide_item_owned(ctx.game)) {
                despawn_moby(ctx, row);
                break;
            }
            (void)interact_script_fetch(ctx, row, dgd::kInteraction);
            pvar_write_f32(t, row, dgd::kRange, giver_w(4.0f));
            break;
        case kGiverWaiting:
            if (moby_interact_step(ctx, row, dgd::kInteraction).started) {
                talker_spot_in_front(ctx, row, 3.0f);
                t[row].state = kGiverTalking;
            }
            // Both run only in the waiting state, including the tick on which a talk starts.
            guide_hint(ctx, row);
            guide_group_trigger(ctx, row);
            break;
        case kGiverTalking:
            if (giver_talk_over(ctx, row)) guide_end_talk(ctx, row);
            break;
        default: break;
    }
    giver_look_end(ctx, row, kGuideLook);
}

}  // namespace qz::game
