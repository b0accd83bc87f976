// The fleet's help and progress watcher (see help_fleet.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/help_fleet.hpp"

#include <array>
#include <cmath>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"

namespace qz::game {

namespace {

namespace hfp = help_fleet_pvar;
namespace hfs = help_fleet_state;
using host_words::f;
using host_words::h;

constexpr uint32_t kHfMounted = 50, kHfThrust = 53, kHfDrowned = 106, kHfHurtUnderWater = 118,
                   kHfEatenInWater = 130;
constexpr uint32_t kHfUnderwaterKind = 17, kHfSurfaceKind = 18;
constexpr uint32_t kHfStallItem = 31, kHfWaterItem = 4;
constexpr uint16_t kHfStallClass = 78;
constexpr std::array<uint16_t, 2> kHfPenClasses{44, 1382};
constexpr int32_t kHfStallFirst = 600, kHfStallAgain = 1800, kHfWaterLimit = 3600;
// Spreads the pen scan over several ticks: a table of 300 rows takes ten ticks a pass.
constexpr int kHfPenStepsPerTick = 30;
constexpr int32_t kHfTourMessage = 17000;
constexpr uint32_t kHfTourSlot = 139, kHfTourSeenSlot = 138;
constexpr float kHfTurnRate = 0.02617994f;   // 1.5 degrees a tick
constexpr float kHfFacing = 0.034906585f;    // 2 degrees
constexpr float kHfPi = 3.1415927f, kHfTwoPi = 6.2831855f;
constexpr uint32_t kHfHoldState = 114;
constexpr uint8_t kHfReleaseOverride = 7;
constexpr uint16_t kHfSceneTurn = 13, kHfSceneHold = 17;

int32_t hf_i32(const MobyArray& t, uint64_t row, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, row, at)); }
void hf_put(MobyArray& t, uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v)); }
// The addition wraps, so a counter at its limit does not run into signed overflow.
void hf_add(MobyArray& t, uint64_t row, uint64_t at) { hf_put(t, row, at, wrapping_add(hf_i32(t, row, at), int32_t{1})); }

// A negative matrix number or a missing level record counts as outside.
bool hf_point_in(const ServicesContext& ctx, int32_t n, const Ps2Vec& p) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return false;
    return point_in_level_cuboid(ctx, n, {h(p.x), h(p.y), h(p.z)});
}
// The hero in the matrix named at the offset.
bool hf_in(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return hf_point_in(ctx, hf_i32(ctx.table, row, at), ctx.hero.position);
}

// A flag number past the end of the table reads as not set.
bool hf_flag(const GameState& g, uint32_t flag) { return flag < g.story_flags.size() && at(g.story_flags, flag) != 0; }

// Stricter than the opposite of hf_help_up: the busy mark and the second word must be clear as
// well. The help requests below wait for this, so they do not cut into a help that is already
// running.
bool hf_help_idle(const GameState& g) {
    const HelpState& help = g.help_state;
    return help.open == 0 && help.reset_word == -1 && help.busy == 0 && help.second_word == -1;
}
// A message word still waiting counts as up, even before the help is open.
bool hf_help_up(const GameState& g) { return g.help_state.open != 0 || g.help_state.reset_word != -1; }
// Looks at the top bit of the slot's level mask alone; the lower bits make no difference.
bool hf_seen(const GameState& g, uint64_t slot) { return (help_record_slot(g, slot).level_mask & 0x80000000u) != 0; }

// With no inventory attached, the neutral view answers in its place.
bool hf_owns(const ServicesContext& ctx, uint32_t item) {
    const InventoryView& inv = ctx.inventory != nullptr ? *ctx.inventory : neutral_inventory_view();
    return inv.item_byte(item) != 0;
}

// A find: the flag, the level's sound 1 and the story text until replaced.
void hf_mark(ServicesContext& ctx, uint32_t flag) {
    // The flag is not tested here. Callers do that first, or the sound and the text would come
    // again on each call.
    story_flag_set(ctx, flag);
    if (ctx.sound != nullptr) ctx.sound->play_sound(1, 0, ctx.seed);
    GameState& g = ctx.game;
    g.message_seq = wrapping_add(g.message_seq, decltype(g.message_seq){1});
    g.message_id = kStoryMessage;
    g.message_frames = 0xFFFFFFFFu;
}

// A latch in two steps: the hero must first be underwater inside the arming matrix, and may then
// reach either spot matrix, even on a later tick. Hero states 50 and 118 drop the latch, and the
// way has to be started over.
void hf_spot(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const HeroRecord& hero = ctx.hero;
    if (pvar_read_u32(t, row, hfp::kSpotArmed) == 1) {
        if (hero.state == kHfMounted || hero.state == kHfHurtUnderWater)
            pvar_write_u32(t, row, hfp::kSpotArmed, 0);
        else if ((hf_in(ctx, row, hfp::kSpotA) || hf_in(ctx, row, hfp::kSpotB)) && !hf_flag(ctx.game, kHelpFleetSpotFlag))
            hf_mark(ctx, kHelpFleetSpotFlag);
    }
    // The word is read again because the branch above may just have cleared it. A latch set here
    // is first tested against the spots on the next tick.
    if (pvar_read_u32(t, row, hfp::kSpotArmed) == 0 && hf_in(ctx, row, hfp::kSpotArm) &&
        hero.state_kind == kHfUnderwaterKind)
        pvar_write_u32(t, row, hfp::kSpotArmed, 1);
}

bool hf_pen_class(uint16_t c) { return c == kHfPenClasses[0] || c == kHfPenClasses[1]; }

// Walks the moby table with a cursor kept in the block and counts live mobys of the two classes
// that stand outside the pen. Only a full pass that ends with a count of 0 raises the flag, so a
// pass with no such moby at all raises it too.
void hf_pen_scan(ServicesContext& ctx, uint64_t row) {
    if (hf_flag(ctx.game, kHelpFleetPenFlag)) return;
    MobyArray& t = ctx.table;
    for (int k = 0; k < kHfPenStepsPerTick; ++k) {
        const int32_t b = hf_i32(t, row, hfp::kPenCursor);
        // The cursor lasts from tick to tick while the table may change, so a row out of range is
        // passed over and the wrap below resets it.
        if (b >= 0 && uint64_t(b) < t.size()) {
            const MobyRecord& m = t[uint64_t(b)];
            // Rows in state 128 or above do not count as live. A negative pen matrix puts each
            // live one outside.
            if (hf_pen_class(m.class_id) && m.state < 128 && !hf_point_in(ctx, hf_i32(t, row, hfp::kPen), m.position))
                hf_add(t, row, hfp::kPenOutside);
        }
        // Widened to 64 bits so that the largest cursor value can be stepped without overflow.
        // With 75 rows, the third tick covers rows 60 to 74, closes the pass and goes on with rows
        // 0 to 14 of the next.
        const int64_t next = int64_t{b} + 1;
        hf_put(t, row, hfp::kPenCursor, wrapping_cast<int32_t>(next));
        if (next < 0 || uint64_t(next) >= t.size()) {
            // The flag is tested again because a table shorter than 30 rows can finish more than
            // one pass in a tick, and the find must be marked once.
            if (hf_i32(t, row, hfp::kPenOutside) == 0 && !hf_flag(ctx.game, kHelpFleetPenFlag))
                hf_mark(ctx, kHelpFleetPenFlag);
            hf_put(t, row, hfp::kPenCursor, 0);
            hf_put(t, row, hfp::kPenOutside, 0);
        }
    }
}

bool hf_free_hands(const HeroRecord& hero) {
    return hero.state_kind == 0 || hero.state_kind == 1 || hero.state_kind == 9;
}

// Counts ticks in a row inside the stall matrix, and leaving it starts the count afresh. The
// kHelped word is shared with hf_water_help, which runs later in the same tick and clears it when
// the hero is in no water matrix, so a help can come again once the count has run up anew.
void hf_stall_help(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t a = hf_i32(t, row, hfp::kStall);
    if (!hf_in(ctx, row, hfp::kStall)) {
        hf_put(t, row, hfp::kStallTicks, 0);
        hf_put(t, row, hfp::kHelped, -1);
        return;
    }
    hf_add(t, row, hfp::kStallTicks);
    if (hf_i32(t, row, hfp::kHelped) == a) return;
    // When a row is named, it must hold a class-78 moby that is not in state 3, 253 or 254. The
    // ticks have already been counted by then, so the time spent waiting for it is not lost.
    const int32_t need = hf_i32(t, row, hfp::kStallMoby);
    if (need != -1) {
        if (need < 0 || uint64_t(need) >= t.size()) return;
        const MobyRecord& m = t[uint64_t(need)];
        if (m.class_id != kHfStallClass || m.state == 3 || m.state == 253 || m.state == 254) return;
    }
    // Strictly more than the threshold: at 600 the help can come on tick 601. If the hero or the
    // help panel is not ready then, the count runs on and the help comes on the first tick that
    // allows it.
    if (hf_i32(t, row, hfp::kStallTicks) <= hf_i32(t, row, hfp::kStallLimit)) return;
    if (!hf_free_hands(ctx.hero) || !hf_help_idle(ctx.game) || !hf_owns(ctx, kHfStallItem)) return;
    // The longer wait applies from here on, also when slot 124 was already seen and no request is
    // made.
    hf_put(t, row, hfp::kStallLimit, kHfStallAgain);
    if (!hf_seen(ctx.game, 124)) help_request_b(ctx, 15002, 125);
    hf_put(t, row, hfp::kHelped, a);
    hf_put(t, row, hfp::kStallTicks, 0);
}

// Meant for a hero without item 4, while hf_water_help asks for that same item, so the two cannot
// both apply.
void hf_area_help(ServicesContext& ctx, uint64_t row) {
    if (hf_in(ctx, row, hfp::kWater1) && hf_help_idle(ctx.game) && !hf_owns(ctx, kHfWaterItem) &&
        !help_record_met_here(ctx.game, 129))
        help_request_b(ctx, 15005, 130);
}

bool hf_in_water(const HeroRecord& hero) {
    return hero.state_kind == kHfUnderwaterKind || hero.state_kind == kHfSurfaceKind || hero.state == kHfDrowned ||
           hero.state == kHfHurtUnderWater || hero.state == kHfEatenInWater;
}

// Counts ticks inside the three water matrices taken together: moving from one to another keeps
// the count. Hero state 53 resets it just as leaving does.
void hf_water_help(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    bool found = false;
    int32_t w = -1;
    // The first match wins, so where matrices overlap the earlier one is recorded as helped.
    for (uint64_t at : {hfp::kWater1, hfp::kWater2, hfp::kWater3})
        if (hf_in(ctx, row, at)) {
            found = true;
            w = hf_i32(t, row, at);
            break;
        }
    if (!found || ctx.hero.state == kHfThrust) {
        hf_put(t, row, hfp::kWaterTicks, 0);
        hf_put(t, row, hfp::kHelped, -1);
        return;
    }
    hf_add(t, row, hfp::kWaterTicks);
    if (w == hf_i32(t, row, hfp::kHelped)) return;
    // The count grows wherever the hero is within the matrix, but he must be in the water on the
    // tick when the help is given, which is tick 3601 at the earliest.
    if (hf_i32(t, row, hfp::kWaterTicks) <= kHfWaterLimit || !hf_in_water(ctx.hero)) return;
    if (!hf_help_idle(ctx.game) || !hf_owns(ctx, kHfWaterItem)) return;
    help_request_b(ctx, 20014, 120);
    hf_put(t, row, hfp::kHelped, w);
    hf_put(t, row, hfp::kWaterTicks, 0);
}

void hf_group_end(ServicesContext& ctx, uint64_t row) {
    const int32_t g = hf_i32(ctx.table, row, hfp::kTourGroup);
    if (g < 255 && level_request_pending(ctx, wrapping_cast<uint32_t>(g)))
        pvar_write_u8(ctx.table, row, hfp::kTourDone, 1);
}

// Runs once for the level, guarded by the done byte. If no help is up after the attempt, the state
// stays kWatching and the start is tried again on the next tick.
void hf_tour_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (at(t[row].pvars, hfp::kTourDone) != 0 || !hf_in(ctx, row, hfp::kTourStart)) return;
    GameState& g = ctx.game;
    HelpState& help = g.help_state;
    // Comes before the idle test, so that an open help is dealt with before the tour's own message
    // is considered.
    flow_close_help(help);
    if (!hf_seen(g, kHfTourSeenSlot) && hf_help_idle(g) && help_record_slot(g, kHfTourSlot).shown != -1) {
        help.reset_word = kHfTourMessage;
        help.pending_index = kHfTourSlot;
        queue_help_message(ctx, static_cast<int16_t>(kHfTourMessage));
    }
    if (!hf_help_up(g)) return;
    hf_put(t, row, hfp::kTourCleared, 0);
    t[row].state = hfs::kFirstPlace;
    hf_put(t, row, hfp::kTourTimer, 180);
    // The counterpart is the release that hf_second_place files at the end; a new way out of the
    // tour needs it too.
    HeroOverride hold;
    hold.kind = 0;
    hold.word_arg = kHfHoldState;
    (void)hero_snapshot_add_override(hero_snapshot_refresh(ctx), hold);
}

// Pushed on each tick of both tour states, ahead of the turn request.
void hf_scene_hold(ServicesContext& ctx) {
    SceneRequest r;
    r.code = kHfSceneHold;
    ctx.game.scene_requests.push_back(r);
}

// Turns the camera toward matrix n: false while it is not within 2 degrees
// of facing it (or there is no such matrix).
bool hf_turn_to(ServicesContext& ctx, int32_t n) {
    const MatrixRecord m = ctx.game.shared_level_record == nullptr ? MatrixRecord{} : matrix_record_get(ctx, n);
    if (!m.found) return false;
    SceneRequest r;
    r.code = kHfSceneTurn;
    // The request's argument takes the float's raw bits, not its value converted to an integer.
    r.argument = f(kHfTurnRate).bits;
    ScenePoints body;
    body.point = m.position;
    r.body = body;
    ctx.game.scene_requests.push_back(r);
    // Only the flat direction from the view to the matrix counts; a difference in height is
    // ignored.
    const float dx = h(m.position[0]) - h(ctx.view_position.x), dy = h(m.position[1]) - h(ctx.view_position.y);
    const float d = host::angle_of(dy, dx);
    // Takes the shorter way round. Yaw 3.1 and direction -3.1 differ by 6.2, which becomes 0.083,
    // still above the 0.035 that counts as facing.
    float diff = std::fabs(h(ctx.camera_yaw) - d);
    if (diff >= kHfPi) diff = kHfTwoPi - diff;
    return diff < kHfFacing;
}

void hf_first_place(ServicesContext& ctx, uint64_t row) {
    hf_scene_hold(ctx);
    const int32_t n = hf_i32(ctx.table, row, hfp::kTourFirst);
    if (n < 0 || !hf_turn_to(ctx, n)) return;
    ctx.table[row].state = hfs::kSecondPlace;
    hf_put(ctx.table, row, hfp::kTourTimer, 60);
}

// The timer starts at 60 and reaches 1 after 59 ticks, so the turn begins on the 60th. It then
// stays at 0, and each later tick goes straight to the turn until the camera faces the place.
void hf_second_place(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    hf_scene_hold(ctx);
    const int32_t timer = hf_i32(t, row, hfp::kTourTimer);
    if (timer > 1) {
        hf_put(t, row, hfp::kTourTimer, timer - 1);
        return;
    }
    hf_put(t, row, hfp::kTourTimer, 0);
    const int32_t n = hf_i32(t, row, hfp::kTourSecond);
    if (n < 0 || !hf_turn_to(ctx, n)) return;
    HeroOverride release;
    release.kind = kHfReleaseOverride;
    (void)hero_snapshot_add_override(hero_snapshot_refresh(ctx), release);
    // Keeps hf_tour_start from running again once the state is back to kWatching.
    pvar_write_u8(t, row, hfp::kTourDone, 1);
    t[row].state = hfs::kWatching;
}

}  // namespace

void help_fleet_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    (void)t[row];
    // The block must have its full size before any field is read, and the spot and pen checks read
    // it at once.
    pvar_extend(t, row, hfp::kBlock);
    // The spot and the pen are watched in every state, also while the tour is running.
    hf_spot(ctx, row);
    hf_pen_scan(ctx, row);
    switch (t[row].state) {
        case hfs::kStart: {
            t[row].activation_distance = 255;
            hf_put(t, row, hfp::kStallLimit, kHfStallFirst);
            // One missing matrix among the four is enough to switch the tour off from the start,
            // even the fourth, which the tour itself does not visit.
            bool off = false;
            for (uint64_t at : {hfp::kTourStart, hfp::kTourSecond, hfp::kTourFirst, hfp::kTourFourth})
                off = off || hf_i32(t, row, at) == -1;
            pvar_write_u8(t, row, hfp::kTourDone, off ? 1 : 0);
            t[row].state = hfs::kWatching;
            break;
        }
        case hfs::kWatching:
            hf_stall_help(ctx, row);
            hf_area_help(ctx, row);
            hf_water_help(ctx, row);
            // Before the tour start, so that a group already ended bars the sequence within the
            // same tick.
            hf_group_end(ctx, row);
            hf_tour_start(ctx, row);
            break;
        case hfs::kFirstPlace: hf_first_place(ctx, row); break;
        case hfs::kSecondPlace: hf_second_place(ctx, row); break;
        default: break;
    }
}

}  // namespace qz::game
