// The recording fake of the menus frame driver's neighbours. Each call is
// kept as a word of `calls` ("watch hud freq card"); the requests are flags
// the takes clear. A mode body runs the test's rule for it, else, with
// `bodies_draw`, appends one layer and takes the mode to `body_sets_mode`
// when that is given; the freeze init runs the test's rule, else opens mode
// 4. Benches turn `keep_calls` off.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "qz-engine/src/menu_render/menus_frame.hpp"

namespace qz::engine::menu_render {

class RecordingMenusHubs final : public MenusFrameHubs {
public:
    RecordingMenusHubs(gameplay::MenuMode& mode, MenuRt& rt) : mode_(mode), rt_(rt) {}
    bool front_end_on = false, movie_busy = false, freeze_request = false, card_request = false;
    bool counts_itself = false;
    bool bodies_draw = true;
    std::optional<uint8_t> body_sets_mode;
    bool keep_calls = true;
    std::string calls;
    // A test's work in place of a body's own, per mode body.
    std::function<void()> on_front_end, on_watch, on_pause, on_freeze, on_vendor, on_slideshow;
    std::function<void(uint64_t frame)> on_step_pad;
    std::function<void(int32_t kind, int32_t argument)> on_freeze_init;

    bool front_end_active() override { return front_end_on; }
    bool front_end_movie_busy() override {
        note("busy");
        return movie_busy;
    }
    void step_pad(uint64_t frame) override {
        note("pad" + std::to_string(frame));
        if (on_step_pad) on_step_pad(frame);
    }
    void front_end() override { body("front", on_front_end); }
    void watch() override { body("watch", on_watch); }
    void pause_frame() override { body("pause", on_pause); }
    void freeze_frame() override { body("freeze", on_freeze); }
    void vendor_frame() override { body("vendor", on_vendor); }
    void slideshow() override { body("slideshow", on_slideshow); }
    void hud_feed_sync() override { note("hud"); }
    bool take_freeze_request() override {
        note("freq");
        return std::exchange(freeze_request, false);
    }
    bool take_card_dialog_request() override {
        note("card");
        return std::exchange(card_request, false);
    }
    void mode_freeze_init(int32_t kind, int32_t argument) override {
        note("init(" + std::to_string(kind) + "," + std::to_string(argument) + ")");
        if (on_freeze_init) {
            on_freeze_init(kind, argument);
        } else {
            mode_.mode = kMenuModeFreeze;
        }
    }
    bool body_counts_run(uint8_t) override { return counts_itself; }

private:
    void note(const std::string& call) {
        if (keep_calls) calls += calls.empty() ? call : " " + call;
    }
    void body(const char* name, const std::function<void()>& rule) {
        note(name);
        if (rule) {
            rule();
            return;
        }
        if (!bodies_draw) return;
        rt_.draw_list.push_back(game::menus::menu_draw::Dim{});
        if (body_sets_mode) mode_.mode = *body_sets_mode;
    }
    gameplay::MenuMode& mode_;
    MenuRt& rt_;
};

}  // namespace qz::engine::menu_render
