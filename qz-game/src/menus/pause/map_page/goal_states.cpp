/*
 * Works out which of a planet's goals are hidden (state 0), open (1) or completed (2), and turns
 * them into the lines the pause pages show. goal_progress_from flattens the start state into the
 * flag lists the conditions index. goal_states tests each entry's two conditions against those
 * lists through goal_condition, which passes one condition type on to goal_special.
 * load_planet_goals has to run before goal_lines, because goal_lines only reads the states and
 * hint levels already stored in the entries.
 */
#include "qz-game/src/menus/pause/map_page/goal_states.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

bool goal_set(std::span<const uint8_t> list, size_t i) { return i < list.size() && list[i] != 0; }

}  // namespace

// The lists are rebuilt from scratch on each call. The obtained items start at index 37 of list B,
// so condition type 3 adds 37 to reach them.
GoalProgress goal_progress_from(const StartState& start) {
    GoalProgress p;
    std::copy(start.planet_flags.begin(), start.planet_flags.end(), p.list_a.begin());
    std::copy(start.owned_items.begin(), start.owned_items.end(), p.list_b.begin());
    std::copy(start.obtained_items.begin(), start.obtained_items.end(), p.list_b.begin() + 37);
    for (size_t i = 0; i < 121; ++i) p.list_c[i] = start.interaction_records[i][3];
    std::copy(start.progress_bytes.begin(), start.progress_bytes.end(), p.list_d.begin());
    for (const LevelProgress& l : start.levels) p.planets.push_back(GoalPlanet{l.gold_bolts, uint8_t(l.state != 0)});
    return p;
}

uint32_t goal_special(const GoalProgress& g, uint32_t address, uint32_t argument) {
    const auto A = [&](size_t i) { return goal_set(g.list_a, i); };
    const auto B = [&](size_t i) { return goal_set(g.list_b, i); };
    const auto C = [&](size_t i) { return at(g.list_c, i); };
    const auto D = [&](size_t i) { return goal_set(g.list_d, i); };
    // The byte offset from the base is rotated right by 3, so a multiple of 8 gives a small case
    // number: 0x262b68 gives d = 0x28 and case 0x05. An offset that is not a multiple of 8 carries
    // its low bits into the top three, and an address below the base wraps to a large number; both
    // reach the default, 0.
    const uint32_t d = address - 0x262b40u;
    switch ((d >> 3) | (d << 29)) {
        case 0x00: return C(24) != 0 && D(24) ? 1 : 0;
        case 0x05: return C(47) != 0 && D(32) && D(33) ? 1 : 0;
        case 0x0c: return C(64) != 0 && C(63) != 0 ? 1 : 0;
        case 0x12: return C(66) != 0 && D(85) ? 1 : 0;
        case 0x17: return C(70) != 0 && D(97) ? 1 : 0;
        case 0x1c: return C(87) != 0 && B(58) ? 1 : 0;
        case 0x21: return B(33) && B(31) ? 1 : 0;
        case 0x27: return argument <= 36 && B(argument) ? 1 : 0;
        // The order matters: the first test needs C(24) to be zero and the second needs it set,
        // and a set C(22) turns the second result from 2 into 0.
        case 0x2a:
            if (C(24) == 0 && C(20) != 0) return 1;
            if (C(24) != 0 && B(2)) return C(22) == 0 ? 2 : 0;
            return 0;
        case 0x35: return C(47) != 0 ? (D(32) ? 2 : 1) : 0;
        case 0x3b: return D(97) && A(13) ? 1 : 0;
        case 0x40: return B(21) ? 2 : (C(87) != 0 ? 1 : 0);
        case 0x45: return B(31) ? 1 : 0;
        case 0x47: return B(31) ? 2 : (B(33) ? 1 : 0);
        default: return 0;
    }
}

// The arguments are unsigned, so one upper bound per type also rejects a negative number stored in
// the entry. An argument out of range makes the condition false, as does an unknown type.
bool goal_condition(const GoalProgress& g, uint32_t type, uint32_t p) {
    switch (type) {
        case 0: return true;
        case 1: return p < 20 && goal_set(g.list_a, p);
        case 2: return p <= 36 && goal_set(g.list_b, p);
        case 3: return p <= 36 && goal_set(g.list_b, size_t{p} + 37);
        case 4: return p <= 120 && at(g.list_c, p) != 0;
        // Type 4 accepts a nonzero state, this one only a state above 1, so a state of 1 meets
        // type 4 but not type 5.
        case 5: return p <= 120 && at(g.list_c, p) > 1;
        case 6: return p <= 127 && goal_set(g.list_d, p);
        case 7: return goal_special(g, p, 0) != 0;
        case 8: {
            // The argument packs the planet in its high half and the special flag in its low half:
            // 0x00030002 asks for flag 2 of planet 3.
            const uint32_t n = p >> 16, i = p & 0xffff;
            return n < g.planets.size() && i <= 3 && g.planets[n].special[i] != 0;
        }
        default: return false;
    }
}

bool goal_states(std::vector<GoalEntry>& goals, const GoalProgress& progress, int32_t planet) {
    if (goals.empty()) return true;
    const size_t c = static_cast<size_t>(std::max(planet, 0));
    const bool map_data = c < progress.planets.size() && progress.planets[c].has_map_data != 0;
    for (GoalEntry& e : goals) {
        e.state = 0;
        // A goal with flag 4 stays hidden until its planet has map data, whatever its conditions
        // say.
        if (!map_data && (e.flags & 4u) != 0) continue;
        if (goal_condition(progress, e.word_a, e.word_b))
            e.state = static_cast<uint16_t>(1 + (goal_condition(progress, e.word_c, e.word_d) ? 1 : 0));
    }
    // Hidden goals get their hint level too. An entry without a word_j keeps the level it came
    // with, and goal_special yields 0 to 2 only.
    for (GoalEntry& e : goals)
        if (e.word_j != 0) e.hint_level = narrow<uint16_t>(goal_special(progress, e.word_j, e.word_k));
    return std::none_of(goals.begin(), goals.end(), [](const GoalEntry& e) { return e.state == 1 && (e.flags & 2u) == 0; });
}

GoalLines goal_lines(std::span<const GoalEntry> goals, uint32_t mode) {
    GoalLines out;
    for (const GoalEntry& e : goals) {
        // This comes before the listing filter, so a goal that is still hidden also clears
        // all_done unless it has flag 2.
        if ((e.flags & 2u) == 0 && e.state != 2) out.all_done = false;
        // Flag 2 keeps a goal out of the list for good, flag 1 drops it once it is completed.
        const bool listed = (e.flags & 2u) == 0 && e.state != 0 && !(e.state == 2 && (e.flags & 1u) != 0);
        if (!listed) continue;
        GoalLine line;
        const bool done = e.state == 2;
        if (mode != 0) {
            if (done) {
                line.text_id = kGoalCompletedText;
            } else {
                switch (e.hint_level) {
                    case 0: line.text_id = e.hint0; break;
                    case 1: line.text_id = e.hint1; break;
                    case 2: line.text_id = e.hint2; break;
                    case 3: line.text_id = e.hint3; break;
                    default: line.text_id = 0; break;
                }
            }
        } else {
            line.text_id = e.text_id;
        }
        // The hint level is added in both modes: a word_e of 100 at level 2 gives 102.
        line.value = int32_t{e.word_e} + int32_t{e.hint_level};
        line.completed = done ? 1 : 0;
        out.lines.push_back(line);
    }
    return out;
}

bool load_planet_goals(PausePageData& data, int32_t planet, const GoalProgress& progress) {
    const size_t c = static_cast<size_t>(std::max(planet, 0));
    // The entries are copied because goal_states writes into them; the tables keep their loaded
    // values for the next visit.
    data.current_goals = c < data.tables.goals.size() ? data.tables.goals[c] : std::vector<GoalEntry>{};
    return goal_states(data.current_goals, progress, planet);
}

}  // namespace qz::game
