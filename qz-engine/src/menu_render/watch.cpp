#include "qz-engine/src/menu_render/watch.hpp"

namespace qz::engine::menu_render {

namespace {

constexpr uint32_t kDecisionStart = 0x0800;
constexpr uint32_t kDecisionSelectOrR3 = 0x0500;
// Hero states: held by a talk or a grab, driving, bound by a scene.
constexpr uint32_t kDecisionHeld = 50, kDecisionDriven = 29, kDecisionBound = 114;

}  // namespace

MenuDecisionResult menu_request_decision(const MenuDecision& d) {
    const bool start = (d.pressed & kDecisionStart) != 0;
    const bool early = d.frames_in_mode < 8;
    // 1. The giant on the level of his fight.
    if (d.body == 2 && d.level == 15 && !early && start && d.hero_state != kDecisionBound)
        return {static_cast<uint8_t>(d.extra_2 == 19 ? 2 : 0), 4};
    // 2, 3. A talk with one of three classes in focus.
    const bool special = d.hero_phase == 9 && d.hero_state == kDecisionHeld && d.has_focus != 0 &&
                         (d.focus_class == 69 || d.focus_class == 1242 || d.focus_class == 1379);
    if (!early && start && special && d.hero_state != kDecisionBound && d.extra_2 != 19) return {0, 1};
    uint32_t q = 1;
    bool decide = false;  // step 6
    // 4. Two levels' own cases.
    if (d.mode == 0) {
        if (d.level == 8 && start) {
            if (d.hero_state == kDecisionHeld) return {0, 1};
            if (early) return {2, 1};
            decide = true;
        } else if (d.level == 12 && start && d.hero_state == kDecisionHeld) {
            return {0, 1};
        }
    }
    // 5.
    if (!decide) {
        if (start) {
            if (early) return {2, 1};
            decide = true;
        } else if (early || d.hold != 0) {
            return {2, 1};
        }
    }
    // 6.
    if (decide) {
        if (d.hero_state == kDecisionBound) {
            q = 1;
        } else if (d.hero_phase == 22) {
            return {0, 0};
        } else if (d.mode != 0 || d.hero_state == kDecisionHeld || d.hero_state == kDecisionDriven || d.extra_3 == 2 ||
                   d.position_invalid != 0 || d.requests_allowed == 0) {
            q = 0;
        } else {
            return {1, 0};
        }
        if (d.hold != 0) return {2, q};
    }
    // 7. Select or R3.
    if ((d.pressed & kDecisionSelectOrR3) != 0 && d.hero_phase != 22 && d.hero_state != kDecisionDriven &&
        d.hero_state != kDecisionHeld && d.hero_state != kDecisionBound && d.position_invalid == 0) {
        const bool refused = d.mode != 0 || d.extra_1 != 0 || special || d.requests_allowed == 0;
        return {static_cast<uint8_t>(refused ? 2 : 1), 10};
    }
    // 8.
    return {2, q};
}

}  // namespace qz::engine::menu_render
