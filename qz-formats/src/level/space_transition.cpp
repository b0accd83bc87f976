/*
 * Turns a destination, the level being left and some progress flags into an ordered list of steps;
 * it plays nothing itself. One branch supplies the steps, from three fixed sequences or a general
 * one, and the mode is worked out afterwards for whichever branch ran. Tick counts are scaled as
 * each step is added.
 */
#include "qz-formats/src/level/space_transition.hpp"

namespace qz::formats {
namespace {

using K = TransitionKind;

// A level past the end of the table reads as 0, just like an entry whose byte is 0, so with an
// empty table the tests for 0 below pass.
uint8_t entry_byte(const TransitionProgress& p, uint32_t level) {
    const uint64_t at = uint64_t{level} * kLevelEntrySize + kLevelEntryTransitionByte;
    return at < p.level_table.size() ? p.level_table[at] : 0;
}

}  // namespace

TransitionPlan space_transition_plan(int32_t d, Ps2Float scale, const TransitionProgress& p) {
    TransitionPlan plan;
    plan.level = static_cast<uint32_t>(d);
    plan.level_left = p.current_level;
    auto& s = plan.steps;
    auto w = [&](int32_t ticks) { return static_cast<uint32_t>(ps2_scale_frames(scale, ticks)); };
    auto step = [&](K kind, uint32_t value = 0) { s.push_back({kind, 0, value, 0, 0}); };
    auto card = [&](uint32_t ticks, uint64_t a, uint64_t b, uint8_t load = 0) {
        s.push_back({K::Card, load, ticks, a, b});
    };
    const uint32_t c = p.current_level;
    s.push_back({});  // Begin

    if (d < 0) {
        step(K::Fade, w(6));
        step(K::SetLevel);
        step(K::FrontEnd);
    } else if (d == 0 && entry_byte(p, 0) == 0) {
        step(K::Fade, w(6));
        card(w(240), 0, 1);
        step(K::Movie, 0);
        card(w(180), 2, 2);
        step(K::Movie, 1);
        step(K::SetLevel);
        card(w(240), 3, 4, 1);
        step(K::Movie, 2);
        step(K::Enter);
        plan.level = 0;
        plan.final_flag = 1;
    } else if (d == 1 && c == 0 && entry_byte(p, 1) == 0) {
        step(K::Fade, w(6));
        card(w(240), 5, 6);
        step(K::Movie, 3);
        step(K::Movie, 4);
        card(w(180), 7, 7);
        step(K::Movie, 5);
        step(K::SetLevel);
        card(w(240), 8, 8, 1);
        step(K::Enter);
        plan.level_left = 0;
        plan.level = 1;
        plan.final_flag = 1;
    } else {
        auto shot = [&](uint64_t a, uint64_t b, uint32_t movie) {
            step(K::Fade, w(12));
            card(w(240), a, b);
            step(K::Movie, movie);
        };
        // These tests are independent, so shots add up in this order: leaving 7 for 13 with p1 set
        // and both bytes 0 gives movie 7, then movie 8, each behind its own fade and card.
        if (d == 4 && entry_byte(p, 4) == 0) shot(9, 10, 6);
        if (c == 7 && p.p1 != 0 && entry_byte(p, 7) != 2) shot(11, 11, 7);
        if (d == 13 && entry_byte(p, 13) == 0) shot(12, 13, 8);
        if (c == 14 && entry_byte(p, 14) != 2 && p.p4 != 0) shot(14, 14, 9);
        if (d == 16 && entry_byte(p, 16) == 0) shot(15, 16, 10);
        step(K::SetLevel);
        step(K::Flight);
        step(K::Enter);
        plan.final_flag = d == 0 ? 1 : d == 1 ? (p.p3 == 0) : 0;
    }
    // A d of 9 with p2 at 0 gives 1, a d of 14 gives 2 whatever the flags, and a negative d
    // depends on p2 and p1 alone.
    plan.mode = (d >= 14 || p.p2 != 0) ? 2 : (d >= 8 || p.p1 != 0) ? 1 : 0;
    return plan;
}

}  // namespace qz::formats
