/*
 * Runs a fade to black as a count of fixed steps during which the game tick is held back. The
 * countdown system works before the tick: it either counts a step of the running hold or refreshes
 * the live view. The start system works after the tick: it looks for kind-3 flow requests, copies
 * the live view into the frozen one and sets the lengths. Both share the FadeHold resource, in
 * which a nonzero fade_frames is the one sign that a hold runs.
 */
#include "qz-engine/src/scene_render/fade_hold.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/post/gs_post.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::engine::scene_render {

namespace {

constexpr uint32_t kFlowFadeToBlack = 3;

// Takes the first post-pass camera that has a transform; cameras without one are passed over, and
// none at all gives an empty result.
std::optional<ViewCapture> fade_hold_main_view(platform::World& world) {
    for (const platform::Entity e : post_pass_cameras(world)) {
        const platform::Transform* t = world.get<platform::Transform>(e);
        if (!t) continue;
        ViewCapture c;
        c.valid = 1;
        const platform::Mat4 m = t->matrix();
        // Flattened column by column: column 2, row 1 lands at index 4 * 2 + 1 = 9.
        for (size_t col = 0; col < 4; ++col)
            for (size_t row = 0; row < 4; ++row) qz::at(c.matrix, 4 * col + row) = qz::at(qz::at(m.m, col), row);
        c.translation = {t->translation.x, t->translation.y, t->translation.z, 0.0f};
        c.scale = {t->scale.x, t->scale.y, t->scale.z, 0.0f};
        return c;
    }
    return std::nullopt;
}

}  // namespace

std::string fade_hold_countdown(FadeHold& hold, const std::optional<ViewCapture>& now) {
    std::string out;
    if (hold.fade_frames != 0) {
        hold.frames_done = game::strict_add(hold.frames_done, 1);
        // Added in 64 bits, so two large 32-bit lengths cannot wrap to a short hold.
        const uint64_t length = uint64_t{hold.fade_frames} + uint64_t{hold.black_frames};
        // Returning here leaves the live capture untouched, which keeps the last view from before
        // the hold. With a fade of 2 and 1 black step, counts 1 and 2 return here and count 3 ends
        // the hold, so the tick is allowed again in that same step.
        if (hold.frames_done < length) return out;
        out = fmt::format("scene: FadeToBlack({}) done: the tick resumes\n", hold.fade_frames);
        // The frozen view's first word is its valid flag; the live one is
        // taken again below.
        hold.frozen.valid = 0;
        // Cleared only after the done line has used it; from here on fade_hold_allows_game_tick
        // lets the tick through.
        hold.fade_frames = 0;
        hold.frames_done = 0;
        hold.black_frames = 0;
    }
    hold.live = now.value_or(ViewCapture{});
    // Set from the presence of a camera, whatever flag the passed capture carries.
    hold.live.valid = now ? 1 : 0;
    return out;
}

// The first request is the fade and the later ones add to the black. Values 30, 0 and 12 give a
// fade of 30 and 1 + 12 = 13 black steps, or 55 when respawning.
std::optional<std::pair<uint32_t, uint32_t>> fade_to_black_lengths(std::span<const game::FlowRequest> requests,
                                                                   bool respawn) {
    std::optional<uint32_t> first;
    uint32_t black = 0;
    for (const game::FlowRequest& r : requests) {
        if (r.kind != kFlowFadeToBlack) continue;
        // Raising zero and negative values to 1 keeps the narrowing lossless and the fade nonzero,
        // since a fade of 0 would mean no hold.
        const uint32_t n = game::narrow<uint32_t>(std::max(r.value, int32_t{1}));
        if (!first)
            first = n;
        else
            black = game::strict_add(black, n);
    }
    // Tested before the respawn steps are added, so a respawn alone starts no hold.
    if (!first) return std::nullopt;
    if (respawn) black = game::strict_add(black, kRespawnBlackFrames);
    return std::pair{*first, black};
}

std::string fade_to_black_start(FadeHold& hold, std::span<const game::FlowRequest> requests, bool respawn,
                                uint64_t app_frame, uint64_t gameplay_tick) {
    const std::optional<std::pair<uint32_t, uint32_t>> lengths = fade_to_black_lengths(requests, respawn);
    if (!lengths) return {};
    const auto [n, black] = *lengths;
    // Copied with its valid flag: if the last step saw no main camera, the frozen view is invalid
    // too.
    hold.frozen = hold.live;
    hold.fade_frames = n;
    // The count starts over even if a hold was already running.
    hold.frames_done = 0;
    hold.black_frames = black;
    return fmt::format(
        "scene: app frame {}: FadeToBlack({}) after gameplay tick {}: the next {} frames fade the last view to black, "
        "{} more black\n",
        app_frame, n, gameplay_tick == 0 ? 0 : gameplay_tick - 1, n, black);
}

// Only an active scene can refuse the tick; without a view, or with scene_active at 0,
// game_tick_allowed is not consulted.
bool scene_allows_game_tick(const gameplay::PlayView* view) {
    return !view || view->scene_active == 0 || view->game_tick_allowed != 0;
}

bool fade_hold_allows_game_tick(const FadeHold& hold) { return hold.fade_frames == 0; }

void fade_hold_countdown_system(platform::World& world) {
    const std::optional<ViewCapture> now = fade_hold_main_view(world);
    FadeHold& hold = world.res_mut<FadeHold>();
    const std::string line = fade_hold_countdown(hold, now);
    if (!line.empty()) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }
}

void fade_to_black_start_system(platform::World& world) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (!play) return;
    const std::vector<game::FlowRequest>& requests = play->game.game.flow_requests;
    // Leaving early without a kind-3 request means FadeHold is not fetched for writing on ordinary
    // steps.
    if (std::none_of(requests.begin(), requests.end(),
                     [](const game::FlowRequest& r) { return r.kind == kFlowFadeToBlack; }))
        return;
    const gameplay::SceneFrameState* scenes = world.resource<gameplay::SceneFrameState>();
    // The start line cannot be empty here, because the test above has found a request.
    const std::string line = fade_to_black_start(world.res_mut<FadeHold>(), requests, play->respawn_request != 0,
                                                 scenes ? scenes->runs : 0, play->game.tick.frame);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace qz::engine::scene_render
