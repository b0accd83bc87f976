// The level-3 talking figure's set-up, its conversations and what their end
// gives, with the talkers' look-around.
#include "qz-game/src/moby_update/classes/units/ravazi/talking_figure.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"

namespace qz::game {

namespace {

namespace figf = ravazi_figure_field;
namespace figs = ravazi_figure_state;
namespace figh = creature_host;

// Runs the figure through three states, one step a tick. Start picks the heading and goes to
// waiting; waiting offers the conversation and sets the hero's spot; talking sits the conversation
// out, reads its result from the block and goes back to waiting. Start and waiting share the
// facing word, which limits the turn toward the hero to the first conversation. Owning the item,
// which result 2 grants, makes waiting switch on the linked moby and, once the group is done, bars
// further talk.
constexpr float kFigurePi = 3.1415927f;
constexpr float kFigureSpotReach = 2.7f;
constexpr std::array<uint16_t, 1> kFigureHeadClasses{kRavaziFigureClass};
constexpr LookConfig kFigureLook = talker_look(figf::kHead, figf::kGlance, figf::kWatchTimer, figf::kGlanceTimer);

bool figure_owns_item(const ServicesContext& ctx) {
    return ctx.inventory != nullptr && ctx.inventory->item_byte(kRavaziFigureItem) != 0;
}

// Two calls cancel out: start makes the first, the first conversation the second, which leaves the
// figure at its placed heading.
void figure_turn_round(MobyRecord& m) { m.rotation.z = figh::w(host::one_turn_wrap(figh::f(m.rotation.z) + kFigurePi)); }

// The group is done (a reset queued or the table's 255): the class-1012 moby
// is woken. True when it was.
bool figure_group_check(ServicesContext& ctx, uint64_t row) {
    if (!level_request_pending(ctx, ctx.table[row].respawn_group)) return false;
    link_class1012_record(ctx, row, figf::kLinked, false);
    return true;
}

// The class-997 moby of word 324, switched on once.
void figure_switch_on(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t v = figh::pvar_i32(t, row, figf::kSwitch);
    // A negative row or one past the table means there is no moby to switch on.
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return;
    const uint64_t other = static_cast<uint64_t>(v);
    // A moby already out of state 0 is left alone, so waiting can call this every tick without
    // marking the spawn id again.
    if (t[other].class_id != kRavaziFigureSwitchClass || t[other].state != 0) return;
    t[other].state = 1;
    moby_mark_spawn_id(ctx, other);
}

void figure_message(ServicesContext& ctx, int32_t id, int32_t frames) {
    GameState& g = ctx.game;
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = id;
    g.message_frames = wrapping_cast<uint32_t>(figh::scaled_frames(ctx, frames));
}

void figure_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<int32_t>& progress = ctx.game.interaction_values;
    // A progress table too short to hold entry 20 counts as unset. Unset turns the figure away
    // from its placed heading and leaves 0 in the facing word, which makes the first conversation
    // turn it back.
    if (progress.size() <= kRavaziFigureProgress || at(progress, kRavaziFigureProgress) == 0) {
        figure_turn_round(t[row]);
        pvar_write_u32(t, row, figf::kFacing, 0);
    } else {
        pvar_write_u32(t, row, figf::kFacing, 1);
    }
    (void)figure_group_check(ctx, row);
    t[row].state = figs::kWaiting;
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[row].render_word = t[ctx.hero_slot].render_word;
        t[row].colour = t[ctx.hero_slot].colour;
    }
    (void)interact_script_fetch(ctx, row, 0);
    // The band reaches 0.2 to either side of the starting height: a z of 10 gives 9.8 to 10.2.
    const float z = figh::f(t[row].position.z);
    t[row].ground_band = {figh::w(z - 0.2f), figh::w(z + 0.2f)};
    // Comes after the script fetch, so that "no entry" stands whatever the fetch left in the word.
    if (figure_owns_item(ctx)) pvar_write_u16(t, row, figf::kEntry, 0xFFFF);
}

void figure_wait(ServicesContext& ctx, uint64_t row) {
    // With the item owned, a finished group ends the tick here, before the interaction step, so no
    // conversation starts. Without the item the group is not looked at.
    if (figure_owns_item(ctx)) {
        figure_switch_on(ctx, row);
        if (figure_group_check(ctx, row)) return;
    }
    if (!moby_interact_step(ctx, row, 0).started) return;
    MobyArray& t = ctx.table;
    if (figh::pvar_i32(t, row, figf::kFacing) == 0) {
        figure_turn_round(t[row]);
        pvar_write_u32(t, row, figf::kFacing, 1);
    }
    MobyRecord& m = t[row];
    // Read after the turn, so the spot lies ahead of the heading just taken: at heading 0 and x =
    // 10 the hero stands at x = 12.7, facing back.
    const float h = figh::f(m.rotation.z);
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    spot.position = {figh::w(figh::f(m.position.x) + kFigureSpotReach * host::cos_f32(h)),
                     figh::w(figh::f(m.position.y) + kFigureSpotReach * host::sin_f32(h)), m.position.z};
    spot.heading = figh::w(host::one_turn_wrap(h + kFigurePi));
    // Stops the animation for the talk; figure_talk sets the speed back to 1.
    m.anim.speed = figh::w(0.0f);
    m.state = figs::kTalking;
}

void figure_talk(ServicesContext& ctx, uint64_t row) {
    // The result is read only once both tests fail; until then the figure stays in the talking
    // state.
    if (ctx.game.flow_mode == 2 || conversation_held_by(ctx.game, row)) return;
    MobyArray& t = ctx.table;
    t[row].anim.speed = figh::w(1.0f);
    const int32_t place = figh::pvar_i32(t, row, figf::kPlace);
    if (pvar_read_u16(t, row, figf::kResult) == kRavaziFigureItemResult) {
        t[row].state = figs::kWaiting;
        grant_item(ctx, kRavaziFigureItem, 1);
        figure_message(ctx, kRavaziFigureMessage, 180);
        figure_switch_on(ctx, row);
        checkpoint_commit_at_cuboid(ctx, place);
        level_request_5(ctx);
        hero_snapshot_place_at_joint(ctx, place, 0, true);
        return;
    }
    level_request_2(ctx, t[row].respawn_group);
    link_class1012_record(ctx, row, figf::kLinked, false);
    checkpoint_commit_at_cuboid(ctx, place);
    t[row].state = figs::kWaiting;
}

}  // namespace

void voruziz_bolt_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Must come first: the steps below use block fields that lie as far in as the countdown at
    // 356.
    pvar_extend(t, row, figf::kBlock);
    conversation_end(ctx, row, 0);
    scene_big_head_manip(ctx, kFigureHeadClasses, 1, figh::w(2.0f));
    switch (t[row].state) {
        case figs::kStart: figure_start(ctx, row); break;
        case figs::kWaiting: figure_wait(ctx, row); break;
        case figs::kTalking: figure_talk(ctx, row); break;
        default: break;
    }
    // Runs whatever the state, since an early return in a state function ends just that function.
    const auto [rate, damping] = look_at_hero_step(ctx, row, kFigureLook);
    look_joints_update(ctx, row, kFigureLook, rate, damping);
}

}  // namespace qz::game
