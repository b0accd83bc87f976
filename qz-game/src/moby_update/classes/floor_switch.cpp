/*
 * Drives the floor switch from its state byte: state 0 sets it up, state 1 pulses it and watches
 * for the hero, and a pressed switch in state 2 does nothing more. Set-up goes straight to state 2
 * when the switch counts as pressed already, and then clears the path marks through the neighbours
 * routine. The pulse phase lives in the private block between ticks. Marks are cleared both in the
 * game state's own path list and in the shared level record, which may have other holders.
 */
#include "qz-game/src/moby_update/classes/floor_switch.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

bool floor_mark_matches(const Ps2Vec& point, float value) { return point.w.to_host() == value; }

// Only w changes, so the path keeps its shape. A second clear with the same non-zero value finds
// nothing left to match.
void floor_marks_clear(PathPoints& points, float value) {
    for (Ps2Vec& p : points)
        if (floor_mark_matches(p, value)) p.w = Ps2Float::from_host(0.0f);
}

// The middle colour byte is 0x80, the brightest the pulse gets, and the two beside it are 0x20,
// its resting value.
constexpr uint32_t kFloorSwitchPressedColour = 0x80208020;

// Found pressed at set-up: by the respawn sets, or by its group when the
// switch's word 8 asks for that.
bool floor_switch_pressed_before(const ServicesContext& ctx, uint64_t slot) {
    if (moby_spawn_id_marked(ctx.game, ctx.table, slot)) return true;
    if (pvar_read_u32(ctx.table, slot, floor_switch_pvar::kGroupCounts) == 0) return false;
    return group_state_lookup(ctx, ctx.game.current_level, ctx.table[slot].respawn_group) == 255;
}

void floor_switch_set_up(ServicesContext& ctx, uint64_t slot) {
    namespace fp = floor_switch_pvar;
    MobyArray& t = ctx.table;
    // The phase is drawn before the pressed test, so the seed moves on equally for either outcome.
    pvar_write_f32(t, slot, fp::kPhase, ps2_rand_angle(ctx.seed));
    // Both ways out of set-up leave state 0, which keeps the switch from being lowered a second
    // time.
    t[slot].position.z = host_words::f(host_words::h(t[slot].position.z) - 0.35f);
    if (!floor_switch_pressed_before(ctx, slot)) {
        t[slot].state = 1;
        return;
    }
    t[slot].state = 2;
    t[slot].colour_override = kFloorSwitchPressedColour;
    t[slot].scene_state = 2;
    const int32_t path = wrapping_cast<int32_t>(pvar_read_u32(t, slot, fp::kPath));
    moby_routines(ctx).neighbours->floor_switch_path_time(ctx, path, pvar_read_word(t, slot, fp::kMark));
}

void floor_switch_armed(ServicesContext& ctx, uint64_t slot) {
    namespace fp = floor_switch_pvar;
    MobyArray& t = ctx.table;
    float phase = host_words::h(pvar_read_word(t, slot, fp::kPhase)) + kFloorSwitchPulseStep;
    // Keeps the phase in [-pi, pi): 3.10 steps to 3.2047 and becomes -3.0785. A NaN takes this
    // branch too and stays NaN.
    if (phase >= host::kPi || std::isnan(phase)) {
        phase = phase - host::kPi - host::kPi;
    } else if (phase < -host::kPi) {
        phase = phase + host::kTwoPi;
    }
    pvar_write_f32(t, slot, fp::kPhase, host_words::f(phase));
    t[slot].colour_override = floor_switch_pulse_colour(phase);
    const HeroRecord& hero = ctx.hero;
    // The press comes after the pulse colour is stored, so whatever it writes to the record is not
    // overwritten in this tick.
    if (hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot && hero.ground_hold == 0) floor_switch_press(ctx, slot);
}

}  // namespace

uint32_t floor_switch_pulse_colour(float phase) {
    // The value leaves 32 only where the sine is above 0.8125, about 12 of the 60 ticks: a sine of
    // 0.8 gives 25.6 and is held at 32, a sine of 1 gives 128.
    const int32_t v = std::clamp(saturating_cast<int32_t>((host::sin_f32(phase) * 4.0f - 3.0f) * 128.0f), 32, 128);
    // The product copies v into the three low bytes; v is at most 0x80, so no byte carries into
    // the next. A v of 0x40 gives 0x80404040.
    return 0x80000000u | wrapping_cast<uint32_t>(v) * 0x010101u;
}

void floor_switch_update(ServicesContext& ctx, uint64_t slot) {
    if (ctx.table[slot].pvars.size() < floor_switch_pvar::kBlock) return;
    switch (ctx.table[slot].state) {
        case 0: floor_switch_set_up(ctx, slot); break;
        case 1: floor_switch_armed(ctx, slot); break;
        default: break;
    }
}

void floor_switch_path_time(ServicesContext& ctx, int32_t path, Ps2Float value) {
    if (path < 0) return;
    const uint64_t index = static_cast<uint64_t>(path);
    const float v = value.to_host();
    GameState& g = ctx.game;
    if (index < g.path_table.size() && !at(g.path_table, index).empty()) floor_marks_clear(at(g.path_table, index), v);
    if (!g.shared_level_record) return;
    const std::vector<PathPoints>& shared = g.shared_level_record->paths;
    if (index >= shared.size() || at(shared, index).empty()) return;
    const PathPoints& points = at(shared, index);
    if (std::none_of(points.begin(), points.end(), [v](const Ps2Vec& p) { return floor_mark_matches(p, v); })) return;
    // Copied on write: a record that others hold too is replaced by a private
    // copy first; one the game state holds alone changes in place (every
    // record with paths is made writable: the level start's and the copies;
    // the fresh state's empty one has none and ends above).
    if (g.shared_level_record.use_count() > 1)
        g.shared_level_record = shared_level_record_clone(*g.shared_level_record);
    const std::shared_ptr<SharedLevelRecord> own = std::const_pointer_cast<SharedLevelRecord>(g.shared_level_record);
    // The path is looked up again through the current record, because `shared` and `points` still
    // refer to the one held before a copy was put in its place.
    floor_marks_clear(at(own->paths, index), v);
}

}  // namespace qz::game
