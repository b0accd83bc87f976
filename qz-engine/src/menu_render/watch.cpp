#include "qz-engine/src/menu_render/watch.hpp"

#include <fmt/format.h>

#include "qz-engine/src/menu_render/front_end_requests.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"

namespace qz::engine::menu_render {

namespace {

constexpr uint32_t kDecisionStart = 0x0800;
constexpr uint32_t kDecisionSelectOrR3 = 0x0500;
// Hero states: held by a talk or a grab, driving, bound by a scene.
constexpr uint32_t kDecisionHeld = 50, kDecisionDriven = 29, kDecisionBound = 114;

constexpr uint8_t kWatchSlideshowMode = 7;
constexpr int32_t kWatchSavePromptKind = 5;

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

void watch_run(gameplay::Play& play, MenuRt* rt, gameplay::MenuMode& menu, const WatchRun& in, WatchCalls& calls,
               MediaRoutines& media, VendorScreens& vendors, std::string& out) {
    // 1 and 2: the ring, and the use statistics of an item chosen in the
    // pause menu.
    if (in.ring) calls.quick_select();
    if (calls.mode() == 0 && in.pause_state && in.item_chosen == 1) calls.count_item_use();
    // 3 and 4: a menu coming back after a replay takes the place of the
    // decision; a scene or movie on its way blocks it.
    if (calls.mode() == 0 && !calls.menu_return() &&
        !gameplay::menus_blocked(play.hand_offs, play.game.game.flow_requests)) {
        const MenuDecisionResult r = menu_request_decision(in.decision);
        if (r.action == 0) calls.mode_freeze_init(static_cast<int32_t>(r.kind), 0);
        if (r.action == 1 && in.pause_state) calls.enter_pause_mode(r.kind);
    }
    // 5: the media requests, then every front-end request in order.
    if (calls.mode() == 0) {
        out += media.run_media_requests(play);
        while (const std::optional<FrontEndRequest> e = pop_front_end_request()) {
            if (e->kind == 0) {
                const uint8_t black = static_cast<uint8_t>(e->value & 0xFF);
                const Slideshow show = media.slideshow_new(black);
                if (rt) rt->slideshow = show;
                calls.set_mode(kWatchSlideshowMode);
                play.menu_mode_word = kWatchSlideshowMode;
                out += fmt::format("menus: frame {}: EnterSlideshowMode: mode 7 (FadeToBlack(8){})\n", in.frame,
                                   black != 0 ? " over black" : "");
            } else if (e->kind == 1 && calls.mode() == 0 && in.pause_state) {
                calls.enter_pause_mode(e->value);
            }
        }
    }
    // 6: the save prompt.
    if (calls.mode() == 0 && calls.card_save_prompt_allowed() == 1) {
        calls.set_save_prompt();
        calls.mode_freeze_init(kWatchSavePromptKind, 0);
    }
    // 7: the HUD feed's stamp, then the interaction.
    calls.hud_feed_stamp();
    if (calls.mode() == 0 && in.started_in_game) {
        calls.hud_feed_menu_off();
        vendors.vendor_interact_system(play, menu, in.frame);
    }
}

}  // namespace qz::engine::menu_render
