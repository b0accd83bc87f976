/*
 * Works out, from the play tick and the scene's state, whether the scene's audio producer is due,
 * and which camera serves as its listener.
 */
#include "qz-engine/src/audio_out/audio_out.hpp"

#include <array>

#include "core/src/checked.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/scene_render/scene_frame.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/scene_render/fade_hold.hpp"
#include "qz-engine/src/scene_render/scene_camera.hpp"

namespace qz::engine::audio_out {

// True when a loaded, active scene is on but gameplay is not advancing the tick. With 7
// remembered, tick 7 is due even if gameplay ticks are allowed, while tick 8 is due only if they
// are not. With nothing remembered, allowed gameplay ticks mean not due.
bool scene_producer_due(std::optional<uint64_t>& remembered, const std::optional<SceneAudioFlags>& scene,
                        std::optional<uint64_t> play_tick) {
    if (!play_tick) {
        remembered.reset();
        return false;
    }
    if (!scene) return false;
    const std::optional<uint64_t> before = remembered;
    // Stored ahead of the remaining tests, so a call that ends in false still sets the tick the
    // next call compares with.
    remembered = *play_tick;
    if (before) {
        if (!scene->active) return false;
        if (*play_tick != *before && scene->gameplay_ticks) return false;
    } else if (!scene->active || scene->gameplay_ticks) {
        return false;
    }
    return scene->loaded;
}

std::optional<SceneAudioFlags> scene_audio_flags(const gameplay::SceneFrameState* scenes,
                                                 const gameplay::PlayView* view) {
    if (!scenes) return std::nullopt;
    SceneAudioFlags f;
    f.active = scenes->player.has_value();
    // Testing active first keeps the empty player from being dereferenced.
    f.loaded = f.active && scenes->player->scene != nullptr;
    f.gameplay_ticks = scene_render::scene_allows_game_tick(view);
    f.run_frame_update = true;
    return f;
}

std::optional<SceneAudioFlags> SceneFrameAudio::active_scene(const platform::World& w) const {
    return scene_audio_flags(w.resource<gameplay::SceneFrameState>(), w.resource<gameplay::PlayView>());
}

game::CameraOutput scene_listener_camera(const gameplay::PlayView* play) {
    if (!play) return {};
    if (play->scene_camera_tag == scene_render::kSceneCameraAbsent) return play->view;
    const game::SceneCamera& c = play->scene_camera;
    game::CameraOutput out;
    out.eye = c.position;
    // The row order is forward, side, up; the fourth element of a row is left value-initialised.
    const std::array<const game::CameraAxis*, 3> rows = {&c.forward, &c.side, &c.up};
    for (size_t r = 0; r < rows.size(); ++r) {
        const game::CameraAxis& a = *qz::at(rows, r);
        qz::at(out.rows, r) = {a[0], a[1], a[2], {}};
    }
    return out;
}

}  // namespace qz::engine::audio_out
