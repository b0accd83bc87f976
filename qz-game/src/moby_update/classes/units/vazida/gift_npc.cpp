// The level-16 gift character (see gift_npc.hpp). Plain single precision.
#include "qz-game/src/moby_update/classes/units/vazida/gift_npc.hpp"

#include <array>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"

namespace qz::game {

namespace {

namespace vgp = vazida_gift_pvar;
namespace vgs = vazida_gift_state;

constexpr std::array<uint16_t, 1> kGiftHeadClasses{kVazidaGiftClass};
constexpr std::array<float, 3> kGiftSpot{300.73f, 206.04f, 123.22f};
// The placement's turn (0, 0.11, 0): only its second angle is set.
constexpr float kGiftSpotTurnY = 0.11f;
constexpr int32_t kGiftHelpText = 16002;
constexpr uint64_t kGiftHelpSlot = 132;
// Both are indexes into the game's item_texts list, not text ids; gift_hand_over picks one and
// shows the id stored there.
constexpr uint32_t kGiftText = 33, kGiftOtherText = 70;
constexpr uint64_t kGiftCuboidValue = 112, kGiftHighJumpValue = 113;
constexpr uint32_t kGiftHighJump = 15, kGiftKnockback = 22;

// Head on joint 0 at 96, body on joint 1 at 224; the glance point and its
// countdowns in the words before the interaction block.
constexpr LookConfig kGiftLook = talker_look(vgp::kHead, 0, 16, 20);

Ps2Float gift_w(float v) { return Ps2Float::from_host(v); }

// The respawn point at the hero: his position and heading, a value that is
// not finite put at the largest float of its sign.
void gift_commit_at_hero(ServicesContext& ctx) {
    // Position and heading pass through this before they are stored, so an infinite or undefined
    // coordinate never reaches the restart point.
    const auto limit = [](Ps2Float v) { return gift_w(creature_host::finite_or_limit(v.to_host())); };
    const Ps2Vec& p = ctx.hero.position;
    RestartPoint restart;
    restart.position = {limit(p.x), limit(p.y), limit(p.z)};
    // Only the heading about z is kept; the other two angles are zeroed, so a respawned hero
    // stands upright whatever his tilt was at this moment.
    restart.rotation = {Ps2Float{}, Ps2Float{}, limit(ctx.hero.rotation.z)};
    checkpoint_commit(ctx, restart);
}

// Runs once, from the talked state, and ends by entering the done state, which the update's switch
// has no case for. The placement comes before gift_commit_at_hero because that function reads the
// hero's position and heading as they stand when it is called.
void gift_hand_over(ServicesContext& ctx, uint64_t m) {
    GameState& g = ctx.game;
    hero_snapshot_place(ctx, {gift_w(kGiftSpot[0]), gift_w(kGiftSpot[1]), gift_w(kGiftSpot[2])},
                        Ps2Vec{gift_w(0.0f), gift_w(kGiftSpotTurnY), gift_w(0.0f), gift_w(0.0f)},
                        0, true);
    help_offer(g, kGiftHelpText, kGiftHelpSlot);
    // A hero with an alternate item gets entry 70 instead of 33. An entry past the end of the
    // list, or one holding -1, shows no message, and the rest of the hand-over still goes on.
    const uint32_t entry = ctx.hero.alternate_item != 0 ? kGiftOtherText : kGiftText;
    if (entry < g.item_texts.size() && at(g.item_texts, entry) != -1)
        talker_timed_message(g, at(g.item_texts, entry), 300);
    if (kVazidaGiftPickup < g.owned_items.size()) at(g.owned_items, kVazidaGiftPickup) = 1;
    // The log entry is added even when the flag table is too short to hold the pickup, so the two
    // are not tied to each other.
    g.change_log.push_back({ProgressKind::GiveItem, 1, 0, kVazidaGiftPickup, 0});
    const uint8_t group = ctx.table[m].respawn_group;
    // 255 marks a character without a respawn group, for which no request is made.
    if (group != 255) level_request_2(ctx, group);
    gift_commit_at_hero(ctx);
    level_request_5(ctx);
    ctx.table[m].state = vgs::kDone;
}

// An index past the end of the level bytes reads as not set instead of reaching outside the array.
bool gift_value_set(const GameState& g, uint64_t k) { return k < g.level_bytes.size() && g.level_bytes[k] != 0; }

}  // namespace

// The state switch handles the talk and the gift. The two level values and the joint tracking sit
// after it and run in every state, so they work before the talk and go on after the gift.
void vazida_gift_npc_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_extend(t, m, vgp::kBlock);
    talker_show_pending_dialog(ctx, m, vgp::kInteraction);
    scene_big_head_manip(ctx, kGiftHeadClasses, 0, gift_w(2.75f));
    switch (t[m].state) {
        case vgs::kStart:
            (void)interact_script_fetch(ctx, m, vgp::kInteraction);
            // The script is fetched and the range written one tick before the first interaction
            // step, which therefore never runs on an unprepared block.
            t[m].state = vgs::kWaiting;
            pvar_write_f32(t, m, vgp::kRange, gift_w(20.0f));
            t[m].activation_distance = 255;
            break;
        case vgs::kWaiting: {
            const uint32_t phase = ctx.hero.state;
            // The tests run from left to right and stop at the first failure, so the interaction
            // step is reached only with a free hero, in neither excluded phase, inside the talk
            // cuboid. Moving the step forward would let a talk start outside it.
            if (ctx.hero.interaction_busy == 0 && phase != kGiftHighJump && phase != kGiftKnockback &&
                pvar_cuboid_holds_hero(ctx, m, vgp::kTalkCuboid) &&
                moby_interact_step(ctx, m, vgp::kInteraction).started)
                t[m].state = vgs::kTalked;
            break;
        }
        case vgs::kTalked:
            // The gift waits until the flow mode is no longer 2 and this character has no dialog
            // left, so the hero is not moved in the middle of the talk.
            if (ctx.game.flow_mode != 2 && !talker_dialog_for(ctx.game, m)) gift_hand_over(ctx, m);
            break;
        default: break;
    }
    // Testing the value first makes this a single write: once the byte is nonzero the cuboid is no
    // longer tested.
    if (!gift_value_set(ctx.game, kGiftCuboidValue) && pvar_cuboid_holds_hero(ctx, m, vgp::kValueCuboid))
        set_level_byte(ctx, kGiftCuboidValue, 1);
    if (!gift_value_set(ctx.game, kGiftHighJumpValue) && ctx.hero.state == kGiftHighJump)
        set_level_byte(ctx, kGiftHighJumpValue, 1);
    const auto [gain, damping] = look_at_hero_step(ctx, m, kGiftLook);
    look_joints_update(ctx, m, kGiftLook, gain, damping);
}

}  // namespace qz::game
