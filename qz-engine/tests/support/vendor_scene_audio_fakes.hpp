// The recording fake of the vendor's scene audio: each command on the scene
// voice, the endings of the scene audio counted, each stop of the voice with
// its release, and the game tick of each mix of the menus' sound.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/interact_render/vendor_moby.hpp"

namespace qz::engine::interact_render {

struct RecordingSceneAudio final : VendorSceneAudio {
    std::vector<game::SceneEvent> commands;
    uint32_t ended = 0;
    std::vector<bool> stopped;
    std::vector<uint64_t> mixed_ticks;
    void end_scene_audio(gameplay::AudioState&) override { ++ended; }
    void scene_audio_command(gameplay::AudioState&, const game::SceneEvent& e) override { commands.push_back(e); }
    void stop_scene_voice(gameplay::AudioState&, bool release) override { stopped.push_back(release); }
    void sound_frame(gameplay::AudioState&, const gameplay::Play& play) override { mixed_ticks.push_back(play.tick()); }
};

}  // namespace qz::engine::interact_render
