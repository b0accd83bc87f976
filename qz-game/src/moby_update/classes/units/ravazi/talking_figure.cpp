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

namespace rff = ravazi_figure_field;
namespace rfs = ravazi_figure_state;
namespace rfh = creature_host;

constexpr float kFigurePi = 3.1415927f;
constexpr float kFigureSpotReach = 2.7f;
constexpr std::array<uint16_t, 1> kFigureHeadClasses{kRavaziFigureClass};
constexpr LookConfig kFigureLook = talker_look(rff::kHead, rff::kGlance, rff::kWatchTimer, rff::kGlanceTimer);

bool figure_owns_item(const ServicesContext& ctx) {
    return ctx.inventory != nullptr && ctx.inventory->item_byte(kRavaziFigureItem) != 0;
}

void figure_turn_round(MobyRecord& m) { m.rotation.z = rfh::w(host::one_turn_wrap(rfh::f(m.rotation.z) + kFigurePi)); }

// The group is done (a reset queued or the table's 255): the class-1012 moby
// is woken. True when it was.
bool figure_group_check(ServicesContext& ctx, uint64_t row) {
    if (!level_request_pending(ctx, ctx.table[row].respawn_group)) return false;
    link_class1012_record(ctx, row, rff::kLinked, false);
    return true;
}

// The class-997 moby of word 324, switched on once.
void figure_switch_on(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t v = rfh::pvar_i32(t, row, rff::kSwitch);
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return;
    const uint64_t other = static_cast<uint64_t>(v);
    if (t[other].class_id != kRavaziFigureSwitchClass || t[other].state != 0) return;
    t[other].state = 1;
    moby_mark_spawn_id(ctx, other);
}

void figure_message(ServicesContext& ctx, int32_t id, int32_t frames) {
    GameState& g = ctx.game;
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = id;
    g.message_frames = wrapping_cast<uint32_t>(rfh::scaled_frames(ctx, frames));
}

void figure_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<int32_t>& progress = ctx.game.interaction_values;
    if (progress.size() <= kRavaziFigureProgress || at(progress, kRavaziFigureProgress) == 0) {
        figure_turn_round(t[row]);
        pvar_write_u32(t, row, rff::kFacing, 0);
    } else {
        pvar_write_u32(t, row, rff::kFacing, 1);
    }
    (void)figure_group_check(ctx, row);
    t[row].state = rfs::kWaiting;
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[row].render_word = t[ctx.hero_slot].render_word;
        t[row].colour = t[ctx.hero_slot].colour;
    }
    (void)interact_script_fetch(ctx, row, 0);
    const float z = rfh::f(t[row].position.z);
    t[row].ground_band = {rfh::w(z - 0.2f), rfh::w(z + 0.2f)};
    if (figure_owns_item(ctx)) pvar_write_u16(t, row, rff::kEntry, 0xFFFF);
}

void figure_wait(ServicesContext& ctx, uint64_t row) {
    if (figure_owns_item(ctx)) {
        figure_switch_on(ctx, row);
        if (figure_group_check(ctx, row)) return;
    }
    if (!moby_interact_step(ctx, row, 0).started) return;
    MobyArray& t = ctx.table;
    if (rfh::pvar_i32(t, row, rff::kFacing) == 0) {
        figure_turn_round(t[row]);
        pvar_write_u32(t, row, rff::kFacing, 1);
    }
    MobyRecord& m = t[row];
    const float h = rfh::f(m.rotation.z);
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    spot.position = {rfh::w(rfh::f(m.position.x) + kFigureSpotReach * host::cos_f32(h)),
                     rfh::w(rfh::f(m.position.y) + kFigureSpotReach * host::sin_f32(h)), m.position.z};
    spot.heading = rfh::w(host::one_turn_wrap(h + kFigurePi));
    m.anim.speed = rfh::w(0.0f);
    m.state = rfs::kTalking;
}

void figure_talk(ServicesContext& ctx, uint64_t row) {
    if (ctx.game.flow_mode == 2 || conversation_held_by(ctx.game, row)) return;
    MobyArray& t = ctx.table;
    t[row].anim.speed = rfh::w(1.0f);
    const int32_t place = rfh::pvar_i32(t, row, rff::kPlace);
    if (pvar_read_u16(t, row, rff::kResult) == kRavaziFigureItemResult) {
        t[row].state = rfs::kWaiting;
        grant_item(ctx, kRavaziFigureItem, 1);
        figure_message(ctx, kRavaziFigureMessage, 180);
        figure_switch_on(ctx, row);
        checkpoint_commit_at_cuboid(ctx, place);
        level_request_5(ctx);
        hero_snapshot_place_at_joint(ctx, place, 0, true);
        return;
    }
    level_request_2(ctx, t[row].respawn_group);
    link_class1012_record(ctx, row, rff::kLinked, false);
    checkpoint_commit_at_cuboid(ctx, place);
    t[row].state = rfs::kWaiting;
}

}  // namespace

void voruziz_bolt_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, rff::kBlock);
    conversation_end(ctx, row, 0);
    scene_big_head_manip(ctx, kFigureHeadClasses, 1, rfh::w(2.0f));
    switch (t[row].state) {
        case rfs::kStart: figure_start(ctx, row); break;
        case rfs::kWaiting: figure_wait(ctx, row); break;
        case rfs::kTalking: figure_talk(ctx, row); break;
        default: break;
    }
    const auto [rate, damping] = look_at_hero_step(ctx, row, kFigureLook);
    look_joints_update(ctx, row, kFigureLook, rate, damping);
}

}  // namespace qz::game
