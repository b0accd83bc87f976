// The level's help hints (see tank.hpp).
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/tank.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace zhp = zurorad_help_pvar;

constexpr uint32_t kZuroradHelpGrindKind = 15;
constexpr uint32_t kZuroradHelpRailHurt = 66;
constexpr uint32_t kZuroradHelpAreaAItem = 29, kZuroradHelpAreaBItem = 28;
constexpr uint32_t kZuroradHelpStoryFlag = 11;
constexpr uint64_t kZuroradHelpGrindByte = 47;
constexpr uint64_t kZuroradHelpCinematic = 10;
constexpr uint64_t kZuroradHelpOffEntry = 112;
constexpr float kZuroradHelpOffAbove = -0.1f;

bool zurorad_help_byte_set(const GameState& g, uint64_t b) { return b < g.level_bytes.size() && g.level_bytes[b] != 0; }

void zurorad_help_mode(const HelpUnitTick& t) {
    const bool long_block = t.ctx.table[t.slot].pvars.size() >= zhp::kBlock;
    const int32_t mode = long_block ? t.word(zhp::kMode) : 0;
    if (mode == 1) {
        if (t.ctx.hero.state == kZuroradHelpRailHurt) {
            t.put(zhp::kMode, 0);
        } else if (t.in(zhp::kCuboidD)) {
            story_flag_raise(t.ctx, kZuroradHelpStoryFlag);
        }
    } else if (mode == 0) {
        if (t.in(zhp::kCuboidC) && t.ctx.hero.state_kind == kZuroradHelpGrindKind) t.put(zhp::kMode, 1);
    }
}

}  // namespace

void zurorad_help_update(ServicesContext& ctx, uint64_t slot) {
    const HelpUnitTick t{ctx, slot, false};
    GameState& g = ctx.game;
    zurorad_help_mode(t);
    if (t.in(zhp::kCuboidA)) {
        if (t.owns(kZuroradHelpAreaAItem)) {
            if (!zurorad_help_byte_set(g, kZuroradHelpGrindByte)) trigger_help_hint(ctx, 49, 8001, 49);
        } else {
            repeat_help_hint(ctx, 48, 8000, 48);
        }
    }
    const bool seen = g.cinematic_seen.size() > kZuroradHelpCinematic && g.cinematic_seen[kZuroradHelpCinematic] != 0;
    if (t.in(zhp::kCuboidB) && seen) {
        if (t.owns(kZuroradHelpAreaBItem)) {
            trigger_help_hint(ctx, kZuroradHelpOffEntry, 8005, kZuroradHelpOffEntry);
        } else {
            repeat_help_hint(ctx, 50, 8002, 50);
        }
    }
    if (help_unit_readings().hero_hint_off(ctx) > kZuroradHelpOffAbove) {
        HintSlot off = help_record_slot(g, kZuroradHelpOffEntry);
        off.shown = -1;
        help_record_store(g, kZuroradHelpOffEntry, off);
    }
    if (ctx.hero.state_kind == kZuroradHelpGrindKind) help_raise_flag(g, kZuroradHelpGrindByte);
}

}  // namespace qz::game
