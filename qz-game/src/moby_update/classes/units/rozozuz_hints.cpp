/*
 * Decides each tick which help text of the level to request, from the hero's phase, the trigger
 * boxes, nearby mobys and the record of texts already shown. The update sets the moby up on its
 * first tick; after that it builds the list of active mobys once and runs the text groups in a
 * fixed order. The groups share the help state and the numbered hint slots in the game state, and
 * most requests wait until the help is idle, so an earlier group can hold back a later one.
 * Counters that must outlast a tick live in the moby's private block.
 */
#include "qz-game/src/moby_update/classes/units/rozozuz_hints.hpp"

#include <array>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/help_unit_readings.hpp"
#include "qz-game/src/moby_update/classes/units/hints.hpp"
#include "qz-game/src/moby_update/classes/units/view_test.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

namespace hints_pv = rozozuz_hints_pvar;

// The texts and the hint slots they are shown through.
constexpr int32_t kTravelBothText = 1002, kTravelFirstText = 1000, kTravelSecondText = 1001;
constexpr int32_t kLongPlayText = 1007, kLookText = 1004, kLookAgainText = 1005, kCrankText = 1006;
constexpr int32_t kWallJumpText = 1008;

// The i32 at the offset; `fallback` when the block ends before its last byte.
int32_t hints_i32(const MobyArray& t, uint64_t row, uint64_t offset, int32_t fallback = 0) {
    const std::vector<uint8_t>& b = t[row].pvars;
    if (b.size() < offset + 4) return fallback;
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}

// Makes room up to the value's last byte before writing, so a short block can take the counters
// that hints_i32 reads as the fallback until then.
void hints_put(MobyArray& t, uint64_t row, uint64_t offset, int32_t value) {
    pvar_extend(t, row, offset + 4);
    pvar_write_u32(t, row, offset, wrapping_cast<uint32_t>(value));
}

int16_t slot_state(const GameState& g, uint64_t s) { return help_record_slot(g, s).shown; }
uint16_t slot_stamp(const GameState& g, uint64_t s) { return help_record_slot(g, s).stamp; }

// Changes a copy of the slot and stores it whole, so the stamp and the level mask keep their
// values.
void slot_set_state(GameState& g, uint64_t s, int16_t state) {
    HintSlot slot = help_record_slot(g, s);
    slot.shown = state;
    help_record_store(g, s, slot);
}

// Frames since the slot's stamp: int(clock + 0.5) - 600 x stamp.
int64_t since_stamp(const GameState& g, uint64_t s) {
    // A stamp counts in steps of 600 frames: at clock 1500 a stamp of 1 gives 900, which still
    // passes the 1099 limit of the opening texts.
    return int64_t{help_clock_now(g)} - 600 * int64_t{slot_stamp(g, s)};
}

bool help_idle(const GameState& g) { return g.help_state.open == 0 && g.help_state.reset_word == -1; }
// Stricter than help_idle: the busy flag and the second word must be clear too. Which of the two
// tests a text uses decides what it may interrupt.
bool help_free(const GameState& g) {
    return help_idle(g) && g.help_state.busy == 0 && g.help_state.second_word == -1;
}

// The hero's phase word of the idle, walk and look phases.
bool hero_at_ease(const HeroRecord& h) { return h.state_kind == 0 || h.state_kind == 1 || h.state_kind == 9; }

// Plain single-precision distance from the hero to the moby.
float hero_distance(const ServicesContext& ctx, const MobyRecord& m) {
    const Ps2Vec& h = ctx.hero.position;
    const float dx = m.position.x.to_host() - h.x.to_host();
    const float dy = m.position.y.to_host() - h.y.to_host();
    const float dz = m.position.z.to_host() - h.z.to_host();
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// The two texts of the level's first 400 frames.
void opening_texts(ServicesContext& ctx) {
    GameState& g = ctx.game;
    if (ctx.frame >= 400) return;
    // Follows up a text shown a short while ago: slot 160 must have been shown and its stamp be at
    // most 1099 frames old. Read as signed, the level mask is negative when its top bit is set,
    // and that bit rules the request out.
    if (slot_state(g, 160) != 0 && slot_state(g, 159) == 0 && since_stamp(g, 160) <= 1099 &&
        wrapping_cast<int32_t>(help_record_slot(g, 81).level_mask) >= 0)
        help_request(g, 20007, 81);
    if (slot_state(g, 177) != 0 && since_stamp(g, 177) <= 1099 &&
        wrapping_cast<int32_t>(help_record_slot(g, 114).level_mask) >= 0 && help_free(g))
        help_request(g, 20008, 114);
}

// The travel texts, by the two planets open.
void travel_texts(ServicesContext& ctx) {
    GameState& g = ctx.game;
    if (g.flow_mode != 0) return;
    const std::vector<uint8_t>& open = g.planet_flags;
    // The size test comes before the index, so a flag list too short for the entry counts as a
    // closed planet.
    const bool a = open.size() >= 4 && at(open, 3) != 0;
    const bool b = open.size() >= 3 && at(open, 2) != 0;
    // The three cases exclude each other through a and b, so a tick makes at most one travel
    // request. The text for both planets also needs slot 4 unused: a hero who has already had the
    // first planet's text does not get it.
    if (a && b && help_idle(g) && slot_state(g, 4) == 0 && slot_state(g, 6) == 0) help_request(g, kTravelBothText, 6);
    if (a && !b && help_idle(g) && slot_state(g, 4) == 0) help_request(g, kTravelFirstText, 4);
    if (!a && b && slot_state(g, 5) == 0 && help_free(g)) help_request(g, kTravelSecondText, 5);
}

// The long play and the look stance.
void box_texts(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const HeroRecord& h = ctx.hero;
    // 216000 frames are 360 steps of the stamp, so this text waits until slot 157's stamp is more
    // than 360 steps old.
    if (pvar_cuboid_holds_hero(ctx, row, hints_pv::kLongPlayBox) && hero_at_ease(h) && help_idle(g) &&
        since_stamp(g, 157) > 216000 && !help_record_met_here(g, 67))
        help_request(g, kLongPlayText, 67);
    if (pvar_cuboid_holds_hero(ctx, row, hints_pv::kLookBox) && hero_at_ease(h) && h.look_help_count < 3 && help_idle(g) &&
        slot_state(g, 64) == 0)
        help_request(g, kLookText, 64);
    // The second look text needs slot 64 to have left 0 and its own slot 65 to be at 0, so it can
    // come only after the first one.
    if (pvar_cuboid_holds_hero(ctx, row, hints_pv::kLookBox) && hero_at_ease(h) && h.state == 1 && h.look_help_timer == -1 &&
        help_idle(g) && slot_state(g, 64) != 0 && slot_state(g, 65) == 0)
        help_request(g, kLookAgainText, 65);
}

// Each bolt near the hero as he lets go of the crank counts once a
// tick; the text on the third and the sixth count.
void crank_text(ServicesContext& ctx, uint64_t row, const std::vector<uint64_t>& active) {
    GameState& g = ctx.game;
    const HeroRecord& h = ctx.hero;
    // As an unsigned value the state -1 becomes 65535, so this one comparison stops both a slot at
    // 2 or more and one switched off; 0 and 1 go on.
    if (wrapping_cast<uint16_t>(slot_state(g, 66)) >= 2 || !pvar_cuboid_holds_hero(ctx, row, hints_pv::kCrankBox) ||
        h.prev_state != 59 || help_unit_readings().hero_leave_mark(ctx) != 0)
        return;
    for (uint64_t other : active) {
        const MobyRecord& m = ctx.table[other];
        if (m.class_id != kRozozuzBoltClass || !(hero_distance(ctx, m) <= 3.0f)) continue;
        // 0x3F800000 is the bit pattern of 1.0f; a bolt whose block starts with it is not counted.
        if (m.pvars.size() >= 4 && formats::load_le32(m.pvars.data()) == 0x3F800000u) continue;
        const int32_t c = hints_i32(ctx.table, row, hints_pv::kCrankCounter);
        hints_put(ctx.table, row, hints_pv::kCrankCounter, strict_add(c, int32_t{1}));
        // c is the count before this bolt, so 2 and 5 stand for the third and the sixth. The
        // counter moves on even when the help is not free, so a missed third count leaves the
        // sixth as the next chance.
        if ((c == 2 || c == 5) && help_free(g) && slot_state(g, 66) != -1) help_request(g, kCrankText, 66);
    }
}

// Phase 17 switches the wall-jump text off for good; in
// phase 18 inside a box the counter runs toward the two texts; anything
// else starts it again.
void wall_jump_text(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    const uint32_t phase = ctx.hero.state_kind;
    if (phase == 17) {
        slot_set_state(g, 68, -1);
        return;
    }
    const bool in_a = pvar_cuboid_holds_hero(ctx, row, hints_pv::kWallBoxA);
    const bool in_b = rozozuz_hints_hero_in_box(ctx, row);
    // The wait must be unbroken: leaving the phase or both boxes, a set off flag or help on screen
    // puts the counter back to 0.
    if (phase != 18 || hints_i32(ctx.table, row, hints_pv::kWallOff) != 0 || !help_idle(g) || !(in_a || in_b)) {
        rozozuz_hints_set_counter(ctx, row, 0);
        return;
    }
    const int32_t n = rozozuz_hints_counter(ctx, row);
    rozozuz_hints_set_counter(ctx, row, strict_add(n, int32_t{1}));
    // n is the count before this tick, so box A's text comes on the 241st tick in a row and box
    // B's on the 361st. Both use hint slot 68; slots 170 and 171 remember separately that each box
    // has had its turn.
    if (in_a && n >= 240 && slot_state(g, 170) == 0) {
        help_request(g, kWallJumpText, 68);
        help_record_mark_shown(g, 170);
    } else if (strict_add(n, int32_t{1}) >= 361 && in_b && slot_state(g, 171) == 0) {
        help_request(g, kWallJumpText, 68);
        help_record_mark_shown(g, 171);
    }
}

// A health pickup near the hero: the health text while he is
// hurt (once), else the pickup's text while the view sees it.
void health_text(ServicesContext& ctx, const std::vector<uint64_t>& active) {
    GameState& g = ctx.game;
    for (uint64_t other : active) {
        // Tested again for each moby, because a request made earlier in this loop can change the
        // help state and must end the search.
        if (!help_idle(g) || slot_state(g, 1) != 0 || slot_state(g, 2) != 0) return;
        const MobyRecord& m = ctx.table[other];
        if (m.class_id != kRozozuzHealthClass || !(hero_distance(ctx, m) <= 10.0f)) continue;
        if (slot_state(g, 161) != 0 || m.state == 1) continue;
        if (ctx.hero.health < g.max_health) {
            // Marking 161 also ends the pickup text below, since the test above passes over every
            // pickup once that slot is not 0.
            help_record_mark_shown(g, 161);  // its state was 0: now 1
            help_request(g, 1, 1);
        } else if (ctx.view != nullptr) {
            const float k = 1.0f / 1024.0f;
            // The bounds are scaled by 1/1024 for the view test: a stored 2048 is tested as 2.
            const std::array<float, 4> sphere = {m.bounds.x.to_host() * k, m.bounds.y.to_host() * k,
                                                 m.bounds.z.to_host() * k, m.bounds.w.to_host() * k};
            if (units::view_sphere_visible(*ctx.view, 255.0f, sphere) == 1) help_request(g, 2, 2);
        }
    }
}

}  // namespace

int32_t rozozuz_hints_counter(const ServicesContext& ctx, uint64_t row) {
    return hints_i32(ctx.table, row, hints_pv::kWallCounter);
}

void rozozuz_hints_set_counter(ServicesContext& ctx, uint64_t row, int32_t value) {
    hints_put(ctx.table, row, hints_pv::kWallCounter, value);
}

bool rozozuz_hints_hero_in_box(const ServicesContext& ctx, uint64_t row) {
    return pvar_cuboid_holds_hero(ctx, row, hints_pv::kWallBoxB);
}

void rozozuz_hints_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t countdown = hints_i32(t, row, hints_pv::kCountdown);
    // Runs before the state is looked at, so it counts in every state; 1, 0 and negative values
    // all end at 0.
    hints_put(t, row, hints_pv::kCountdown, countdown > 1 ? countdown - 1 : 0);
    MobyRecord& m = t[row];
    if (m.state == 0) {
        hints_put(t, row, hints_pv::kCleared, 0);
        t[row].activation_distance = 255;
        t[row].state = 1;
        hints_put(t, row, hints_pv::kWallOff, 0);
        return;
    }
    if (m.state != 1) return;
    const std::vector<uint64_t> active = moby_update_order(t, ctx.view_position, ctx.game.groups).order;
    opening_texts(ctx);
    travel_texts(ctx);
    box_texts(ctx, row);
    crank_text(ctx, row, active);
    wall_jump_text(ctx, row);
    health_text(ctx, active);
}

}  // namespace qz::game
