/*
 * Runs a looping talk script for an animated figure: a voice line is requested, a sequence plays
 * once the engine reports the voice done, and a rest comes before the loop restarts.
 * helpdesk_enter must run first, since it fills the blend record that the update and the draw both
 * test. The update passes through two start-up states before it runs the script, and the draw
 * copies the animation, blend pose and rectangle into menu.helpdesk_pose.
 */
#include "qz-game/src/menus/pause/helpdesk.hpp"

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/menus/pause/menu.hpp"

namespace qz::game {

namespace {

namespace hs = helpdesk_state;

constexpr uint8_t kHelpdeskLineFrames = 120, kHelpdeskRestFrames = 240;
constexpr int32_t kHelpdeskBlendFrames = 24;
constexpr uint8_t kHelpdeskRestStep = 6, kHelpdeskLastLineStep = 4;
constexpr uint8_t kHelpdeskSequenceDone = 0x02;  // advance flag: the sequence wrapped

// Picks the loop: from 0 the steps run 0, 1, 2, 3, 6, while from 4 they run 4, 5, 6, so the third
// line replaces the first two instead of following them.
uint8_t helpdesk_first_step(const MenuGameView& game) { return game.helpdesk_third_line != 0 ? kHelpdeskLastLineStep : 0; }

// Needs menu.helpdesk_model to be set, which helpdesk_update checks before it runs the script. An
// absent blend is first made present but empty, because anim_play takes a pointer to the inner
// optional.
void helpdesk_play(PauseMenu& menu, uint8_t sequence) {
    HelpdeskWidget& h = menu.helpdesk;
    if (!h.blend) h.blend.emplace();
    formats::anim_play(h.anim, *menu.helpdesk_model, sequence, 0, kHelpdeskBlendFrames, &*h.blend);
}

void helpdesk_script(PauseMenu& menu, const MenuGameView& game, PauseMenuOutput& out) {
    HelpdeskWidget& h = menu.helpdesk;
    switch (h.talk_step) {
        case 0:
        case 2:
        case 4: {
            const uint32_t line = h.talk_step / 2u;
            if (h.talk_timer == 0) {
                const uint32_t variant = menu.entry_value >= 2 ? menu.entry_value - 1 : 0;
                out.voice_request = 1;
                out.voice_id = kHelpdeskFirstVoice + 6 * line + variant;
            }
            // Leaving 0 at once makes the request a single one, and stopping at 120 keeps the
            // 8-bit timer from wrapping while the voice goes on.
            if (h.talk_timer < kHelpdeskLineFrames) ++h.talk_timer;
            if (h.talk_timer >= kHelpdeskLineFrames && menu.engine_status == kHelpdeskVoiceDone) {
                h.talk_timer = 0;
                ++h.talk_step;
                helpdesk_play(menu, narrow<uint8_t>(line + 1));
            }
            return;
        }
        case 1:
        case 3:
        case 5:
            // In the odd steps the timer is just a once-flag: talk_started is reported one time,
            // when the current sequence has become the target.
            if (h.talk_timer == 0 && h.anim.current_sequence == h.anim.target_sequence) {
                out.talk_started = 1;
                h.talk_timer = 1;
            }
            if ((h.anim.advance_flags & kHelpdeskSequenceDone) != 0) {
                h.talk_step = h.talk_step == 1 ? 2 : kHelpdeskRestStep;
                h.talk_timer = 0;
                helpdesk_play(menu, 0);
            }
            return;
        case kHelpdeskRestStep:
            if (h.talk_timer < kHelpdeskRestFrames) ++h.talk_timer;
            if (h.talk_timer >= kHelpdeskRestFrames) {
                // The game value is read again after every rest, so a change to it takes effect
                // here and not in the middle of a loop.
                h.talk_step = helpdesk_first_step(game);
                h.talk_timer = 0;
            }
            return;
        default: return;
    }
}

}  // namespace

void helpdesk_enter(PauseMenu& menu) {
    HelpdeskWidget& h = menu.helpdesk;
    formats::Ps2Float speed = formats::ps2::kOne;
    uint8_t hold = 0;
    if (menu.helpdesk_model) {
        const auto& seqs = menu.helpdesk_model->sequences;
        // A lone sequence of at most one frame has nothing to advance through, so it gets speed
        // zero.
        if (seqs.size() == 1 && seqs[0] && seqs[0]->frame_count() <= 1) {
            speed = formats::ps2::kZero;
            hold = static_cast<uint8_t>(seqs[0]->flags() >> 7);
        }
        h.state = hs::kStarting;
        h.has_model = true;
    } else {
        h.state = hs::kNoModel;
        h.has_model = false;
    }
    h.blend.emplace();
    h.anim = {};
    h.anim.phase = formats::ps2::kZero;
    h.anim.speed = speed;
    h.anim.step = formats::ps2::kOne;
    h.anim.current_sequence = 0;
    h.anim.target_sequence = 0;
    h.anim.hold = hold;
    h.talk_step = 0;
    h.talk_timer = 0;
}

void helpdesk_update(PauseMenu& menu, const MenuGameView& game, PauseMenuOutput& out) {
    HelpdeskWidget& h = menu.helpdesk;
    if (!menu.helpdesk_model) {
        if (h.blend && h.state <= hs::kFirstFrame) h.state = hs::kNoModel;
        return;
    }
    if (!h.blend) return;
    switch (h.state) {
        case hs::kStarting: h.state = hs::kFirstFrame; return;
        case hs::kFirstFrame:
            h.state = hs::kRunning;
            // The first step is chosen here because it depends on the game view, which
            // helpdesk_enter does not receive.
            h.talk_step = helpdesk_first_step(game);
            h.talk_timer = 0;
            return;
        case hs::kRunning: helpdesk_script(menu, game, out); return;
        default: return;
    }
}

int32_t helpdesk_draw(PauseMenu& menu, uint32_t widget) {
    const HelpdeskWidget& h = menu.helpdesk;
    if (!h.blend || !h.has_model) return 4;
    HelpdeskPose pose;
    pose.snapshot = *h.blend;
    // A widget missing from the map leaves the rectangle all zero, and the pose is still written.
    if (const auto it = menu.widget_map.find(widget); it != menu.widget_map.end())
        pose.rect = {widget_x(it->second), widget_y(it->second), widget_width(it->second), widget_height(it->second)};
    pose.anim = h.anim;
    menu.helpdesk_pose = std::move(pose);
    return 4;
}

}  // namespace qz::game
