/*
 * Runs the boot pictures and the title as a phase machine. boot_screen_step alone advances the
 * phases, and it returns a fresh result each frame, so a request stands for one frame and the
 * caller must act on it then. The draw and fade functions only read the state and append items to
 * the list. Phase 0 is drawn but not left by stepping, so the caller has to set the next phase.
 */
#include "qz-game/src/menus/boot/boot_screen.hpp"

#include <algorithm>

#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kBootGrey = 0x80808080u;

// Alpha fills the top byte over mid grey: 64 gives 0x40808080.
uint32_t boot_grey_alpha(int32_t alpha) { return (wrapping_cast<uint32_t>(alpha) << 24) | 0x808080u; }

void boot_picture(std::vector<BootDrawItem>& list, const BootPicture& picture, uint32_t n, uint32_t frame,
                  int32_t x, int32_t y, int32_t w, int32_t h, int32_t tw, int32_t th, uint32_t colour) {
    if (!picture) return;
    list.emplace_back(BootPictureItem{picture, 0x00F00000u | n, frame, x, y, w, h, 0, 0, tw, th, colour});
}

void boot_title_step(BootScreen& s, uint32_t pressed, BootScreenResult& r) {
    // Done before the state tests, so the fade from black runs on while the title is being left;
    // 16 steps of 1/16 bring it from 1 to 0.
    s.fade = std::max(0.0f, s.fade - 0.0625f);
    if (s.title_state == 3) {
        // Should the state return to 0, the next frame counts 61 and the logo starts to rise at
        // once, without the opening wait.
        s.title_frames = 60;
        s.logo_alpha = std::max(0, strict_sub(s.logo_alpha, 16));
        s.prompt_alpha = std::max(0, strict_sub(s.prompt_alpha, 16));
        s.idle_frames = 0;
        return;
    }
    if (s.title_state != 0) {
        s.idle_frames = 0;
        return;
    }
    const int32_t n = s.title_frames = strict_add(s.title_frames, 1);
    // The logo rises by one a frame from frame 61 and is full, at 64, on frame 124.
    if (n > 60) s.logo_alpha = std::min(64, strict_add(s.logo_alpha, 1));
    if (n >= 121) {
        // One pulse takes 60 frames, between 64 and 128: frame 150 has an angle near 0 and gives
        // 128, frame 180 one near minus pi and gives 64.
        const float angle = static_cast<float>((n - 120) % 60) * 0.1047198f - 3.1415927f;
        s.prompt_alpha = strict_add(96, saturating_cast<int32_t>(32.0f * host::cos_f32(angle)));
    }
    // Comes before the idle count, so a press on the very frame an attract movie is due wins.
    if ((pressed & (kBootStart | kBootCross)) != 0) {
        r.start_pressed = 1;
        s.title_state = 3;
        s.idle_frames = 0;
        return;
    }
    s.idle_frames = strict_add(s.idle_frames, 1);
    if (s.idle_frames <= 1499) return;
    r.attract_request = 1;
    // Hands out the current index before advancing it; after 3 comes 0. The resets below make the
    // title start again from black afterwards.
    r.attract_index = s.attract_index;
    s.attract_index = strict_add(s.attract_index, 1) % 4;
    s.fade = 1.0f;
    s.logo_alpha = 0;
    s.prompt_alpha = 0;
    s.title_frames = 0;
    s.idle_frames = 0;
}

}  // namespace

BootScreen boot_screen_new(uint8_t phase, int32_t attract_start) {
    BootScreen s;
    s.phase = phase;
    // The mask keeps the index in 0 to 3 even for a negative start: 5 gives 1 and -1 gives 3.
    s.attract_index = attract_start & 3;
    return s;
}

BootScreenResult boot_screen_step(BootScreen& s, uint32_t pressed) {
    BootScreenResult r;
    switch (s.phase) {
        case 1:
            // Phase 1 takes two calls: the first asks for the logos, the second closes and enters
            // phase 2.
            if (s.ready == 0) {
                r.logos_request = 1;
                s.ready = 1;
            } else {
                r.close_request = 1;
                r.close_value = 18;
                s.phase = 2;
                s.phase_counter = 0;
            }
            break;
        case 2:
            // Counting from 0, 179 calls raise the counter and the 180th enters the title, with
            // the fade set to full black.
            if (s.phase_counter >= 179) {
                s.phase = 3;
                s.fade = 1.0f;
            } else {
                s.phase_counter = strict_add(s.phase_counter, 1);
            }
            break;
        case 3: boot_title_step(s, pressed, r); break;
        default: break;
    }
    return r;
}

void boot_screen_draw(const BootScreen& s, std::vector<BootDrawItem>& list) {
    switch (s.phase) {
        case 0: boot_picture(list, s.first_picture, 4, 0, 0, 0, 512, 416, 512, 416, kBootGrey); break;
        case 2: boot_picture(list, s.second_picture, 3, 0, 0, 0, 512, 416, 512, 416, kBootGrey); break;
        case 3:
            if (s.logo_alpha != 0)
                boot_picture(list, s.logo, 1, 0, 236, 16, 256, 128, 256, 128, boot_grey_alpha(s.logo_alpha));
            if (s.prompt_alpha != 0)
                boot_picture(list, s.prompt, 2, wrapping_cast<uint32_t>(s.prompt_index), 160, 336, 192, 96, 256, 128,
                             boot_grey_alpha(s.prompt_alpha));
            break;
        default: break;
    }
}

void boot_screen_fade(const BootScreen& s, std::vector<BootDrawItem>& list) {
    // The negated comparison also turns away a NaN fade.
    if (s.phase != 3 || !(s.fade > 0.0f)) return;
    list.emplace_back(BootFadeItem{saturating_cast<int32_t>(std::min(s.fade, 1.0f) * 128.0f)});
}

// An index outside the list is still stored, but the earlier prompt picture stays. An empty
// picture inside the list does replace it, and the prompt is then not drawn.
void boot_screen_select_prompt(BootScreen& s, int32_t index) {
    s.prompt_index = index;
    if (index >= 0 && static_cast<uint64_t>(index) < s.prompt_pictures.size())
        s.prompt = s.prompt_pictures[static_cast<size_t>(index)];
}

}  // namespace qz::game
