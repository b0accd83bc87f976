#include "qz-engine/src/menu_render/watch.hpp"

#include <array>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace qz::engine::menu_render {
namespace {

// The routine written plainly as a list of rules, the first that holds
// deciding: S is Start pressed, E a run within 8 of a mode change.
MenuDecisionResult decision_model(const MenuDecision& d) {
    const bool S = (d.pressed & 0x0800) != 0;
    const bool E = d.frames_in_mode < 8;
    const bool bound = d.hero_state == 114;
    const bool held = d.hero_state == 50, driven = d.hero_state == 29;
    const bool talk = d.hero_phase == 9 && held && d.has_focus != 0 &&
                      (d.focus_class == 69 || d.focus_class == 1242 || d.focus_class == 1379);
    const bool game = d.mode == 0;
    const bool select = (d.pressed & 0x0500) != 0 && d.hero_phase != 22 && !driven && !held && !bound &&
                        d.position_invalid == 0;
    const uint8_t select_action = game && d.extra_1 == 0 && !talk && d.requests_allowed != 0 ? 1 : 2;
    const bool refused = !game || held || driven || d.extra_3 == 2 || d.position_invalid != 0 ||
                         d.requests_allowed == 0;

    if (d.body == 2 && d.level == 15 && !E && S && !bound) return {d.extra_2 == 19 ? uint8_t{2} : uint8_t{0}, 4};
    if (!E && S && talk && !bound && d.extra_2 != 19) return {0, 1};
    if (game && d.level == 8 && S && held) return {0, 1};
    if (game && d.level == 8 && S && E) return {2, 1};
    if (game && d.level == 12 && S && held) return {0, 1};
    if (S && E) return {2, 1};
    if (!S && (E || d.hold != 0)) return {2, 1};
    if (S && !bound && d.hero_phase == 22) return {0, 0};
    if (S && !bound && !refused) return {1, 0};
    // Here Start was refused (q 0) or was bound (q 1), or nothing opened yet (q 1).
    const uint32_t q = S && !bound ? 0 : 1;
    if (S && d.hold != 0) return {2, q};
    if (select) return {select_action, 10};
    return {2, q};
}

template <class T, size_t N>
T pick(std::mt19937& rng, const std::array<T, N>& from) {
    return from[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// Random records over the values each rule tells apart, and their
// neighbours.
TEST(MenuWatch, TheDecisionAgreesWithThePlainRulesOverRandomRecords) {
    std::mt19937 rng(32);
    std::array<uint32_t, 8> seen{};  // (action, kind) pairs met, for the sweep's reach
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        MenuDecision d;
        d.has_focus = pick(rng, std::array<uint16_t, 2>{0, 1});
        d.focus_class = pick(rng, std::array<uint16_t, 6>{69, 1242, 1379, 68, 1243, 0});
        d.mode = pick(rng, std::array<int32_t, 5>{0, 0, 3, 4, -1});
        d.frames_in_mode = pick(rng, std::array<uint32_t, 5>{0, 7, 8, 9, 1000});
        d.level = pick(rng, std::array<uint32_t, 7>{8, 12, 15, 1, 7, 13, 16});
        d.pressed = std::uniform_int_distribution<uint32_t>(0, 15)(rng) * 0x100 |
                    pick(rng, std::array<uint32_t, 3>{0, 0x10, 0x1000});
        d.hero_state = pick(rng, std::array<uint32_t, 7>{0, 29, 50, 114, 49, 51, 113});
        d.hero_phase = pick(rng, std::array<uint32_t, 5>{9, 22, 0, 8, 21});
        d.requests_allowed = pick(rng, std::array<int32_t, 4>{0, 1, -1, 2});
        d.extra_1 = pick(rng, std::array<uint32_t, 3>{0, 0, 1});
        d.extra_2 = pick(rng, std::array<uint16_t, 4>{0, 19, 18, 20});
        d.start_gate = 1;
        d.position_invalid = pick(rng, std::array<uint8_t, 3>{0, 0, 1});
        d.hold = pick(rng, std::array<uint8_t, 3>{0, 0, 1});
        d.body = pick(rng, std::array<uint8_t, 3>{0, 2, 1});
        d.extra_3 = pick(rng, std::array<uint8_t, 4>{0, 2, 1, 3});
        const MenuDecisionResult got = menu_request_decision(d);
        const MenuDecisionResult want = decision_model(d);
        if (got != want && mismatches++ < 5)
            ADD_FAILURE() << "record " << i << ": got (" << int(got.action) << ", " << got.kind << "), want ("
                          << int(want.action) << ", " << want.kind << ") for mode " << d.mode << " frames "
                          << d.frames_in_mode << " level " << d.level << " pressed " << d.pressed << " state "
                          << d.hero_state << " phase " << d.hero_phase << " requests " << d.requests_allowed
                          << " hold " << int(d.hold) << " body " << int(d.body) << " focus " << d.has_focus << "/"
                          << d.focus_class << " extras " << d.extra_1 << "/" << d.extra_2 << "/" << int(d.extra_3)
                          << " invalid " << int(d.position_invalid);
        const size_t slot = got.action == 2 ? (got.kind == 10 ? 0 : got.kind == 4 ? 1 : 2)
                            : got.action == 1 ? (got.kind == 0 ? 3 : 4)
                                              : (got.kind == 0 ? 5 : got.kind == 1 ? 6 : 7);
        ++seen[slot];
    }
    EXPECT_EQ(mismatches, 0);
    for (size_t s = 0; s < seen.size(); ++s) EXPECT_GT(seen[s], 100u) << "outcome " << s << " reached";
}

}  // namespace
}  // namespace qz::engine::menu_render
