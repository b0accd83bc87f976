/*
 * Runs one menus step: it picks the front end or the current menu mode, calls the matching body
 * through the hubs and updates the counters of the shared mode record. Outside the front end,
 * menus_frame_run may leave early before it changes any state; otherwise it sets the shown mode,
 * empties the draw lists, dispatches and serves freeze requests. Bodies may change the mode, so
 * the tail and the counters read it afresh.
 */
#include "qz-engine/src/menu_render/menus_frame.hpp"

#include <utility>

#include "qz-game/src/core/ints.hpp"

namespace qz::engine::menu_render {

int32_t menu_mode_to_int(uint8_t mode) { return mode == 8 ? -1 : mode <= 7 ? int32_t{mode} : 0; }

uint8_t menu_mode_from_int(int32_t value) {
    if (value == -1) return 8;
    return value >= 0 && value <= 7 ? static_cast<uint8_t>(value) : uint8_t{0};
}

namespace {

// Mode 4 opened by the driver's tail: the game's request and the card's.
constexpr int32_t kMenusFrameGameFreezeKind = 0, kMenusFrameCardFreezeKind = 3;

void menus_frame_dispatch(gameplay::MenuMode& mode, bool reset_taken, MenusFrameHubs& hubs) {
    switch (mode.mode) {
        case kMenuModeGame: hubs.watch(); break;
        case kMenuModePause:
            hubs.step_pad(mode.frame);
            if (!reset_taken) hubs.pause_frame();
            break;
        case kMenuModeFreeze:
            hubs.step_pad(mode.frame);
            hubs.freeze_frame();
            break;
        case kMenuModeVendor:
            hubs.step_pad(mode.frame);
            hubs.vendor_frame();
            break;
        case kMenuModeSlideshow:
            hubs.step_pad(mode.frame);
            hubs.slideshow();
            break;
        default: break;  // movie, cut scene, travel and none: no work
    }
}

void menus_frame_tail(const gameplay::MenuMode& mode, MenusFrameHubs& hubs) {
    hubs.hud_feed_sync();
    if (mode.mode != kMenuModeFreeze && hubs.take_freeze_request())
        hubs.mode_freeze_init(kMenusFrameGameFreezeKind, 0);
    // The mode is read again because the first request may just have opened a freeze screen; the
    // card's request is then not taken and stays set for a later run.
    if (mode.mode != kMenuModeFreeze && hubs.take_card_dialog_request())
        hubs.mode_freeze_init(kMenusFrameCardFreezeKind, 0);
}

}  // namespace

MenusFrameExit menus_frame_run(gameplay::MenuMode& mode, MenuRt& rt, uint64_t tick, MenusFrameHubs& hubs) {
    const uint8_t counted_mode = mode.mode;
    if (hubs.front_end_active()) {
        const bool busy = hubs.front_end_movie_busy();
        rt.mode = kMenuModePause;
        rt.draw_list.clear();
        rt.fade_layers.clear();
        if (!busy) {
            mode.mode = kMenuModePause;
            hubs.step_pad(mode.frame);
            hubs.front_end();
        }
    } else {
        if (mode.mode == kMenuModeGame && rt.last_tick == tick) return MenusFrameExit::NoTickYet;
        if (mode.mode == kMenuModePause && rt.snapshot_wanted != 0 && rt.mode == kMenuModeGame)
            return MenusFrameExit::WaitsForSnapshot;
        rt.last_tick = tick;
        mode.previous_mode = mode.mode;
        // Read and cleared together, so a reset covers a single run: mode 0 is shown and the pause
        // body is skipped, though its pad still steps.
        const bool reset_taken = std::exchange(rt.reset_pending, uint8_t{0}) != 0;
        rt.mode = reset_taken ? kMenuModeGame : mode.mode;
        rt.draw_list.clear();
        rt.fade_layers.clear();
        menus_frame_dispatch(mode, reset_taken, hubs);
        menus_frame_tail(mode, hubs);
    }
    if (hubs.body_counts_run(counted_mode)) return MenusFrameExit::Counted;
    // previous_mode holds the mode from before the dispatch, so a body that goes from 3 to 0
    // restarts the count at 0.
    mode.frames_in_mode = mode.mode == mode.previous_mode ? game::strict_add(mode.frames_in_mode, 1u) : 0;
    mode.frame = game::strict_add(mode.frame, uint64_t{1});
    return MenusFrameExit::Counted;
}

}  // namespace qz::engine::menu_render
