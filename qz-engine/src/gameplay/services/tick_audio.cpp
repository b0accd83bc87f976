/*
 * Turns the hero, the camera and the underwater byte into a listener record, then runs the audio
 * state's update, mix and submit steps in that order under one borrow of the audio cell.
 */
#include "qz-engine/src/gameplay/services/tick_audio.hpp"

#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::engine::gameplay {

AudioListenerRecord audio_listener_record(const game::HeroRecord& hero, const game::CameraOutput& view,
                                          const AudioState& audio) {
    AudioListenerRecord out;
    out.hero_position = {formats::ps2_to_ieee(hero.position.x), formats::ps2_to_ieee(hero.position.y),
                         formats::ps2_to_ieee(hero.position.z)};
    for (size_t i = 0; i < 3; ++i) out.camera_position[i] = formats::ps2_to_ieee(view.eye[i]);
    for (size_t r = 0; r < 3; ++r) {
        out.camera_rows[3 * r + 0] = formats::ps2_to_ieee(view.rows[r].x);
        out.camera_rows[3 * r + 1] = formats::ps2_to_ieee(view.rows[r].y);
        // Rows are packed one after another, so the z of row 1 lands at 3 * 1 + 2 = 5.
        out.camera_rows[3 * r + 2] = formats::ps2_to_ieee(view.rows[r].z);
    }
    out.hero_water_level = formats::ps2_to_ieee(hero.water_level);
    out.listener_byte = audio.underwater;
    return out;
}

void EngineTickAudioHook::tick_audio(const game::MobyArray& table, const game::HeroRecord& hero,
                                     const game::CameraOutput& view, uint32_t seed, uint64_t frame) {
    auto audio = audio_.borrow_mut();
    const AudioListenerRecord listener = audio_listener_record(hero, view, *audio);
    // The step takes the tick before the seed, the reverse of this method's own order; both are
    // integers, so swapping them would still compile.
    steps_.audio_frame_update(*audio, listener, frame, seed, table, game::drain_scene_events());
    steps_.mix_audio_frame(*audio, kAudioTickSamples);
    steps_.audio_submit_frame(*audio);
}

}  // namespace qz::engine::gameplay
