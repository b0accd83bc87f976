/*
 * Advances the title scene by one fixed step and, when that step asks for it, mixes the step's
 * audio. title_travel_system gathers the page, the movie hold and the sound definitions, and
 * game::title_travel_frame works from them on the scene state and camera kept in TitleWorldRt.
 * When a step ran, its draw records become the moby list. The voices are updated after that,
 * because they listen from the camera the step has just left. title_travel_mixes predicts the mix
 * from the same resources without changing anything.
 */
#include "qz-engine/src/title_world/title_travel.hpp"

#include <vector>

#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/movie_render/movie_render.hpp"
#include "qz-engine/src/title_world/title_world.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/audio/voice_players.hpp"
#include "qz-game/src/travel/title/title_scene.hpp"

namespace qz::engine {

namespace {


game::SlotPoint title_travel_axis(const game::CameraAxis& a) {
    return {a[0].to_host(), a[1].to_host(), a[2].to_host()};
}

}  // namespace

bool title_movie_hold(const platform::World& world) {
    const movie_render::MoviePlayback* playback = world.resource<movie_render::MoviePlayback>();
    if (playback == nullptr) return false;
    if (playback->current) return true;
    return movie_render::movie_requests_waiting();
}

game::ListenerFrame title_listener_frame(const std::optional<game::SceneCamera>& camera) {
    game::ListenerFrame f;
    if (!camera) return f;
    f.camera_position = game::title_listener(camera);
    f.camera_rows = {title_travel_axis(camera->side), title_travel_axis(camera->up),
                     title_travel_axis(camera->forward)};
    return f;
}

std::optional<uint32_t> title_front_end_page(const platform::World& world) {
    const menu_render::FrontEndRt* fe = world.resource<menu_render::FrontEndRt>();
    const gameplay::MenuMode* mode = world.resource<gameplay::MenuMode>();
    // An inactive front end or menus in another mode count the same as no front end. Page 0 is a
    // real answer, so callers have to test the optional itself and not its value.
    if (fe == nullptr || !fe->active || mode == nullptr || mode->mode != kTitleMenuMode) return std::nullopt;
    return fe->state;
}

bool title_travel_mixes(const platform::World& world) {
    const std::optional<uint32_t> page = title_front_end_page(world);
    if (!page || (*page != 0 && *page != 4)) return false;
    const TitleWorldRt* seen = world.resource<TitleWorldRt>();
    if (seen == nullptr || !seen->data || !seen->scene_state.player.scene) return false;
    if (title_movie_hold(world)) return false;
    return world.resource<gameplay::AudioState>() != nullptr && seen->data->sound &&
           world.resource<audio_out::AudioOut>() != nullptr;
}

void title_travel_system(platform::World& world) {
    const std::optional<uint32_t> front_end_page = title_front_end_page(world);
    if (!front_end_page) return;
    const TitleWorldRt* seen = world.resource<TitleWorldRt>();
    if (seen == nullptr || !seen->data) return;
    const uint32_t page = *front_end_page;
    gameplay::AudioState* audio = world.resource_bypass_change<gameplay::AudioState>();
    // This copy of the shared pointer keeps the sound definitions alive while in.entries points
    // into them.
    const std::shared_ptr<TitleWorldData> data = seen->data;
    game::TitleTravelInput in;
    in.movie_hold = title_movie_hold(world);
    in.page = page;
    in.audio = audio;
    in.entries = data->sound ? &data->sound->defs.level_defs : nullptr;

    TitleWorldRt& rt = *world.resource_mut<TitleWorldRt>();
    const game::TitleTravelOutcome out = game::title_travel_frame(rt.scene_state, in, rt.camera);
    // A step that ran left new draw records for the actors to take.
    if (out.ran) {
        title_world_fill_moby_list(rt);
        // title_world_pose_system compares this count with the last one it posed, so a held step,
        // which leaves it alone, costs no new posing.
        rt.animation_frame = game::strict_add(rt.animation_frame, uint64_t{1});
    }
    if (!out.mix) return;
    audio_out::AudioOut* output = world.resource_bypass_change<audio_out::AudioOut>();
    // Without an output the voices are not updated either, since this return comes before
    // update_voices.
    if (output == nullptr) return;
    output->frame_buffer.clear();
    const game::NoVoiceOwners owners;
    game::GameAudioFrameNeighbours neighbours;
    const game::AudioFrameInputs inputs{owners, nullptr, neighbours};
    // The frame count is cut to 32 bits by wrapping, so a count of 4294967296 would be passed as
    // 0.
    game::update_voices(*audio, title_listener_frame(rt.camera),
                        game::wrapping_cast<uint32_t>(rt.scene_state.frame_count), inputs);
    output->mixer->mix_audio_frame(*audio, kTitleMixFrames, output->frame_buffer);
    audio_out::audio_submit_frame(*output, *audio);
}

void add_title_travel_system(platform::App& app) {
    // Running after the menus means the page read is the one they left in this step, and running
    // before the audio output lets that system take this step's mix.
    app.add_system(platform::schedule::FixedUpdate,
                   platform::make_system(kTitleTravelSystem, title_travel_system)
                       .after_if_present(gameplay::MenuFrameSet)
                       .after_if_present(gameplay::GameTick)
                       .before_if_present(movie_render::kStartQueuedMovieSystem)
                       .before_if_present(gameplay::kTickCountSystem)
                       .before_if_present(audio_out::kAudioOutputSystem));
}

}  // namespace qz::engine
