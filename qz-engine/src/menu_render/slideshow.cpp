/*
 * Runs the credits slideshow as a state machine that moves one step per call: black cover, the
 * sequencer's show, a fade-out, then nothing. Picture bytes go from disk into `next`, are
 * dissolved into `current`, and are published as a copy under a new version.
 * SlideshowMediaRoutines wraps the free functions for the menus and keeps the state in the
 * caller's slot, so its slideshow_new must fill that slot before its slideshow_system has anything
 * to draw. Media requests take a separate path onto the front-end request queue.
 */
#include "qz-engine/src/menu_render/slideshow.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/menu_render/front_end_requests.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::engine::menu_render {

namespace {

constexpr uint32_t kSlideFadeInFrames = 8, kSlideFadeOutFrames = 12;

void slideshow_say(std::FILE* to, const std::string& line) {
    std::fputs(line.c_str(), to);
    std::fflush(to);
}

// Black over the menu space (1, 1)-(513, 417) at opacity o.
void slideshow_black(game::menus::MenuDrawList& layers, float o) {
    // Full opacity is 128 here, not 255, so 0.5 gives 64 and 1.0 gives 0x80000000 after the shift.
    // The colour bits stay zero, which makes the rectangle black.
    const uint32_t alpha = game::saturating_cast<uint32_t>(std::clamp(o, 0.0f, 1.0f) * 128.0f);
    layers.emplace_back(game::menus::menu_draw::FilledRect{1, 1, 513, 417, alpha << 24});
}

}  // namespace

std::filesystem::path credits_image_path(const std::filesystem::path& root, int32_t n) {
    return root / fmt::format("global/credits_images_ntsc/{:03}.bin", n);
}

std::vector<uint8_t> read_credits_image(const std::filesystem::path& root, int32_t n) {
    const std::filesystem::path path = credits_image_path(root, n);
    Res<std::vector<uint8_t>> bytes = read_file_bytes(path);
    if (!bytes.ok()) {
        const std::vector<std::string>& chain = bytes.error().chain();
        slideshow_say(stderr, fmt::format("media: {}: {}; a black picture\n", path.string(),
                                          chain.empty() ? std::string{} : chain.back()));
        return std::vector<uint8_t>(kSlidePictureBytes, 0);
    }
    return std::move(bytes).value();
}

// Publishes a copy, because dissolves keep editing `current` in place while a holder of an older
// record may still read its bytes. The counter is raised before use, so the first picture has
// version 1.
void publish_slide_picture(SlideshowState& state) {
    state.picture_version = game::strict_add(state.picture_version, uint32_t{1});
    auto picture = std::make_shared<SlidePicture>();
    picture->bytes = state.current;
    picture->bytes.resize(kSlidePictureBytes, 0);
    picture->version = state.picture_version;
    state.picture = std::move(picture);
}

SlideshowState slideshow_new(const std::filesystem::path& root, bool black_start) {
    SlideshowState state;
    state.current = read_credits_image(root, 0);
    state.next = read_credits_image(root, 1);
    state.black_start = black_start ? 1 : 0;
    publish_slide_picture(state);
    return state;
}

void slideshow_system(SlideshowState& state, const game::SlideshowScript& script, bool start_pressed,
                      const game::menus::MenuContext& texts, game::menus::MenuDrawList& layers,
                      const std::filesystem::path& root) {
    state.frame = game::strict_add(state.frame, uint32_t{1});
    switch (state.phase) {
        case kSlideFadeIn: {
            const float o =
                state.black_start != 0 ? 1.0f : game::fade_factor(kSlideFadeInFrames, state.step_counter).cover;
            slideshow_black(layers, o);
            state.step_counter = game::strict_add(state.step_counter, uint32_t{1});
            // The counter runs 0 to 7 over the drawn frames; the eighth call raises it to 8, and
            // the show starts on the call after.
            if (state.step_counter > kSlideFadeInFrames - 1) state.phase = kSlideRunning;
            return;
        }
        case kSlideRunning: {
            const game::SlideshowStepResult r = game::slideshow_advance(state.sequencer, script.times, start_pressed);
            // The dissolve comes before the load: a step that reports both must blend the old
            // `next` into `current` before the new picture replaces it.
            if (r.dissolve != 0) {
                game::dissolve_column(state.current, state.next, r.dissolve_step);
                publish_slide_picture(state);
            }
            if (r.load != 0) state.next = read_credits_image(root, r.picture_slot);
            if (r.finished != 0) {
                slideshow_say(stdout, fmt::format("media: slideshow {} at time {} (picture {}); FadeToBlack(12), "
                                                  "mode 0\n",
                                                  r.skipped != 0 ? "skipped (Start)" : "ended", state.sequencer.clock,
                                                  state.sequencer.slide));
                // The closing frame does not call slideshow_step; it repeats the last running
                // frame's layers under fade step 0. That is why the counter starts at 1 for the
                // next phase.
                layers.insert(layers.end(), state.kept_layers.begin(), state.kept_layers.end());
                slideshow_black(layers, game::fade_factor(kSlideFadeOutFrames, 0).cover);
                state.phase = kSlideFadeOut;
                state.step_counter = 1;
                return;
            }
            game::menus::MenuDrawList frame;
            const std::optional<uint64_t> picture =
                state.picture ? std::optional<uint64_t>{state.tag} : std::nullopt;
            game::slideshow_step(state.sequencer, script, texts, picture, frame);
            layers.insert(layers.end(), frame.begin(), frame.end());
            // Moved only after the copy into `layers`; the fade-out draws nothing new and depends
            // on this list.
            state.kept_layers = std::move(frame);
            return;
        }
        case kSlideFadeOut:
            layers.insert(layers.end(), state.kept_layers.begin(), state.kept_layers.end());
            // Steps 1 to 11 are drawn here, so with step 0 from the closing frame the fade takes
            // 12 frames. The call that draws step 11 also sets kSlideOver.
            slideshow_black(layers, game::fade_factor(kSlideFadeOutFrames,
                                                      std::min(state.step_counter, kSlideFadeOutFrames - 1))
                                        .cover);
            state.step_counter = game::strict_add(state.step_counter, uint32_t{1});
            if (state.step_counter >= kSlideFadeOutFrames) state.phase = kSlideOver;
            return;
        default: return;
    }
}

std::string run_media_requests(gameplay::Play& play, gameplay::MovieRequests& movies) {
    std::deque<gameplay::TitleWorldEvent> events;
    std::string out = gameplay::run_media_requests(play.game.game, events, movies);
    // Events are only queued here; watch_run pops them right after this call, so a request can
    // take effect in the same frame.
    for (const gameplay::TitleWorldEvent& e : events) {
        if (e.kind == 0) push_slideshow_request(game::wrapping_cast<uint8_t>(e.value));
        if (e.kind == 1) push_menu_mode_request(game::wrapping_cast<uint32_t>(e.value));
    }
    return out;
}

Slideshow SlideshowMediaRoutines::slideshow_new(uint8_t black_start) {
    // The slot is a reference to the caller's pointer, so the state can outlive this object, and a
    // new show replaces one still held there. The qualified name is needed because the member
    // function hides the free one.
    slot_ = std::make_shared<SlideshowState>(menu_render::slideshow_new(root_, black_start != 0));
    return Slideshow{black_start};
}

bool SlideshowMediaRoutines::slideshow_system(Slideshow&) {
    if (!slot_) return true;
    static const game::SlideshowScript kNoScript{};
    static const game::menus::MenuContext kNoTexts{};
    game::menus::MenuDrawList dropped;
    menu_render::slideshow_system(*slot_, frame_.script ? *frame_.script : kNoScript, frame_.start_pressed,
                                  frame_.texts ? *frame_.texts : kNoTexts, frame_.layers ? *frame_.layers : dropped,
                                  root_);
    return slot_->phase == kSlideOver;
}

std::string SlideshowMediaRoutines::run_media_requests(gameplay::Play& play) {
    return menu_render::run_media_requests(play, movies_);
}

void SlideshowMediaRoutines::queue_level_exit(gameplay::Play& play, int32_t value) {
    gameplay::queue_level_exit(play, value);
}

}  // namespace qz::engine::menu_render
