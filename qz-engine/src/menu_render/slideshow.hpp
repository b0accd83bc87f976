// The credits slideshow of menu mode 7 and the game's media requests.
//
// The slideshow fades the game to black over 8 frames, then shows the
// credits pictures full screen: the sequencer (game side) says when the next
// picture dissolves in and when a picture is to be read, and draws the
// picture, its own black cover and the captions; Start or the last slide
// ends it, and a 12-frame fade to black closes it over the last frame's
// layers. A picture is a raw 512 x 416 RGBA file of the credits picture
// folder; the one on screen is published as a shared, versioned record the
// menu renderer uploads when the version moves.
//
// The media requests are entries of the level flow's request list: the
// slideshow (kind 7), a movie (8) and a menu mode (9) are served and
// removed; every other kind stays for the scene system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/menu_render/watch.hpp"
#include "qz-game/src/menus/draw_items.hpp"
#include "qz-game/src/slideshow/slideshow.hpp"

namespace qz::engine::menu_render {

inline constexpr uint32_t kSlidePictureWidth = 512, kSlidePictureHeight = 416;
inline constexpr size_t kSlidePictureBytes = size_t{kSlidePictureWidth} * kSlidePictureHeight * 4;
// The picture's key among the menus' decoded pictures.
inline constexpr uint32_t kSlidePictureTag = 0x534C4944;

// The phases of a slideshow.
inline constexpr uint32_t kSlideFadeIn = 0, kSlideRunning = 1, kSlideFadeOut = 2, kSlideOver = 3;

struct SlidePicture {
    std::vector<uint8_t> bytes;  // exactly kSlidePictureBytes
    uint32_t width = kSlidePictureWidth, height = kSlidePictureHeight;
    uint64_t version = 0;
};

struct SlideshowState {
    std::shared_ptr<const SlidePicture> picture;  // replaced, never edited
    std::vector<uint8_t> current;                 // the picture on screen
    std::vector<uint8_t> next;                    // the one that dissolves in next
    game::menus::MenuDrawList kept_layers;        // of the last running frame, for the fade-out
    uint32_t phase = kSlideFadeIn;
    uint32_t step_counter = 0;  // frames within the fade phases
    game::SlideshowState sequencer;
    uint32_t picture_version = 0;
    uint32_t tag = kSlidePictureTag;
    uint32_t frame = 0;  // steps so far
    uint8_t black_start = 0;
};

// "global/credits_images_ntsc/NNN.bin" under `root`; a file that cannot be
// read prints "media: {path}: {error}; a black picture" on standard error
// and gives a black picture.
std::filesystem::path credits_image_path(const std::filesystem::path& root, int32_t n);
std::vector<uint8_t> read_credits_image(const std::filesystem::path& root, int32_t n);

// Pictures 0 and 1 as the current and next image, the sequencer at its
// start, and the current image published.
SlideshowState slideshow_new(const std::filesystem::path& root, bool black_start);

// A new picture record of the current image (padded with zeros or cut to
// kSlidePictureBytes) under the next version.
void publish_slide_picture(SlideshowState& state);

// One frame: the fade-in (opaque black with a black start), the running
// show (dissolves, picture loads, the sequencer's layers), the ending line
// "media: slideshow {skipped (Start)|ended} at time T (picture P);
// FadeToBlack(12), mode 0", the fade-out over the kept layers, and nothing
// once over. The frame's menu layer entries are appended to `layers`.
void slideshow_system(SlideshowState& state, const game::SlideshowScript& script, bool start_pressed,
                      const game::menus::MenuContext& texts, game::menus::MenuDrawList& layers,
                      const std::filesystem::path& root);

// Serves the level flow's media requests of `play` in order and keeps the
// others: the slideshow and menu-mode events go onto the process-wide
// front-end request queue, movies to `movies`; the lines printed.
std::string run_media_requests(gameplay::Play& play, gameplay::MovieRequests& movies);

// What the menus' media routines step a slideshow with: the credits script,
// the Start bit of the frame, the texts and the layer list of the frame.
struct SlideshowFrameInputs {
    const game::SlideshowScript* script = nullptr;  // none: an empty script
    bool start_pressed = false;
    const game::menus::MenuContext* texts = nullptr;  // none: no texts
    game::menus::MenuDrawList* layers = nullptr;      // none: the layers are dropped
};

// The media routines with the slideshow: the state lives in `slot`; a
// slideshow with no state is over at once.
class SlideshowMediaRoutines final : public MediaRoutines {
public:
    SlideshowMediaRoutines(std::shared_ptr<SlideshowState>& slot, std::filesystem::path root,
                           gameplay::MovieRequests& movies, SlideshowFrameInputs frame = {})
        : slot_(slot), root_(std::move(root)), movies_(movies), frame_(frame) {}
    Slideshow slideshow_new(uint8_t black_start) override;
    bool slideshow_system(Slideshow& show) override;
    std::string run_media_requests(gameplay::Play& play) override;
    void queue_level_exit(gameplay::Play& play, int32_t value) override;

private:
    std::shared_ptr<SlideshowState>& slot_;
    std::filesystem::path root_;
    gameplay::MovieRequests& movies_;
    SlideshowFrameInputs frame_;
};

}  // namespace qz::engine::menu_render
