/*
 * Steps a looping scene one frame at a time and turns its tracks into actor draw records, with
 * timed sounds alongside. title_travel_frame drives the rest: it deals with the hold, runs
 * title_ambient_sounds, then title_scene_step, and rebuilds state.draws from the returned keys.
 * Two clocks are kept: the player's counters wrap with the scene, while frame_count counts the
 * frames run and is not wound back here.
 */
#include "qz-game/src/travel/title/title_scene.hpp"

#include <algorithm>

#include "qz-game/src/audio/voice_players.hpp"

namespace qz::game {
namespace {

// A track sample's position, or `otherwise` past the track's end.
std::array<float, 3> title_track_sample(const std::vector<std::array<uint32_t, 4>>& track, uint64_t k,
                                        const std::array<float, 3>& otherwise) {
    if (k >= track.size()) return otherwise;
    // Samples hold floats as raw 32-bit words; the fourth word is not used.
    const auto& s = qz::at(track, k);
    return {Ps2Float{s[0]}.to_host(), Ps2Float{s[1]}.to_host(), Ps2Float{s[2]}.to_host()};
}

// The request id is compared too, because the voice slot may since have been given to another
// sound.
bool title_slot_sounding(const AudioState& audio, int32_t slot, uint32_t entry) {
    if (slot < 0 || static_cast<uint64_t>(slot) >= kVoiceSlots) return false;
    const VoiceSlot& s = qz::at(audio.voice_table.slots, static_cast<size_t>(slot));
    return s.request_id == static_cast<int64_t>(entry) && (s.state == 1 || s.state == 2);
}

}  // namespace

void digest_fields(Digest& d, const TitleScenePlayer& p) {
    // Only whether a scene is present is digested, not its contents.
    d.add(p.scene != nullptr, p.chunk_index, p.frame, p.chunk_frame);
}

void digest_fields(Digest& d, const TitleSceneFrame& f) {
    d.add(f.actor_keys, f.camera.has_value());
    if (f.camera) d.add(*f.camera);
}

void digest_fields(Digest& d, const TitleSceneState& s) {
    d.add(s.player, s.sound_slots, s.draws, s.frame_count, s.held);
}

// The counters advance before anything is read. Both the end of the scene and an empty or absent
// scene reset them to 0; the chunk count is tested first, so chunk 0 is not read when there is
// none.
TitleSceneFrame title_scene_step(TitleScenePlayer& p) {
    p.chunk_frame = strict_add(p.chunk_frame, 1);
    p.frame = strict_add(p.frame, 1);
    const size_t chunks = p.scene ? p.scene->chunks.size() : 0;
    if (chunks == 0 || p.frame >= int32_t{qz::at(p.scene->chunks, 0).end_tick}) {
        p.chunk_index = 0;
        p.frame = 0;
        p.chunk_frame = 0;
    } else if (p.chunk_frame > kTitleChunkFrames - 1 && p.chunk_index + 1 < chunks) {
        // Frames 0 to 95 belong to one chunk, and frame 96 becomes frame 0 of the next. In the
        // last chunk the count runs on until the end tick.
        p.chunk_index += 1;
        p.chunk_frame = 0;
    }

    TitleSceneFrame out;
    if (p.chunk_index >= chunks) return out;
    const formats::SceneChunk& chunk = qz::at(p.scene->chunks, p.chunk_index);
    const auto at_frame = static_cast<uint64_t>(std::max(p.chunk_frame, 0));
    // Past the last camera key the camera stays unset, and title_travel_frame then keeps the
    // earlier one.
    if (at_frame < chunk.cameras.size()) {
        SceneCamera camera = scene_camera_eval(qz::at(chunk.cameras, at_frame));
        camera.fov_tangent = Ps2Float::from_host(kTitleFovTangent);
        out.camera = camera;
    }
    // Tracks hold one sample for every two frames, so odd frames blend halfway: frame 7 gives k =
    // 3 and weight 0.5, the midpoint of samples 3 and 4.
    const int32_t k = p.chunk_frame >> 1;
    const float weight = (p.chunk_frame & 1) != 0 ? 0.5f : 0.0f;
    const float rest = 1.0f - weight;
    out.actor_keys.reserve(chunk.actors.size());
    for (size_t i = 0; i < chunk.actors.size(); ++i) {
        const formats::SceneActor& actor = qz::at(chunk.actors, i);
        const auto ka_index = static_cast<uint64_t>(std::max(k, 0));
        const std::array<float, 3> ka = title_track_sample(actor.track, ka_index, {0.0f, 0.0f, 0.0f});
        // Falling back to ka makes an actor hold its last sample instead of sliding towards zero.
        const std::array<float, 3> kb = title_track_sample(actor.track, ka_index + 1, ka);
        SceneActorKey key;
        key.actor = i;
        key.chunk = p.chunk_index;
        key.word = actor.class_id;
        key.weight = Ps2Float::from_host(weight);
        key.x = Ps2Float::from_host(kb[0] * weight + ka[0] * rest);
        key.y = Ps2Float::from_host(kb[1] * weight + ka[1] * rest);
        key.z = Ps2Float::from_host(kb[2] * weight + ka[2] * rest);
        key.key = wrapping_cast<uint8_t>(k);
        key.next_key = wrapping_cast<uint8_t>(strict_add(k, 1));
        out.actor_keys.push_back(key);
    }
    return out;
}

void title_ambient_sounds(TitleSceneState& state, AudioState& audio, const std::vector<formats::SoundDef>& entries,
                          const SlotPoint& listener, uint32_t& seed) {
    // The windows follow frame_count, not the scene's frame, so they do not come round again when
    // the scene loops.
    const uint64_t f = state.frame_count;
    for (size_t w = 0; w < kTitleSoundWindows.size(); ++w) {
        const TitleSoundWindow& window = qz::at(kTitleSoundWindows, w);
        int32_t& slot = qz::at(state.sound_slots, w);
        const uint32_t entry = window.value + 2;
        const bool sounding = title_slot_sounding(audio, slot, entry);
        if (window.first <= f && f <= window.last) {
            // A sound still playing is left alone; one that has ended inside its window is started
            // again.
            if (sounding) continue;
            slot = -1;
            if (entry >= entries.size()) continue;
            const int32_t started = start_voice(audio.voice_table, qz::at(entries, entry), 0, 0, 2, PositionSource{},
                                                PositionSource{}, 1024, listener, seed);
            if (started >= 0) {
                // The tag by which title_slot_sounding recognises this voice on later frames.
                qz::at(audio.voice_table.slots, static_cast<size_t>(started)).request_id =
                    narrow<int16_t>(entry);
                slot = started;
            }
        } else {
            // Only a voice that is still ours is changed; a slot reused by another sound is just
            // forgotten.
            if (sounding) qz::at(audio.voice_table.slots, static_cast<size_t>(slot)).state = 4;
            slot = -1;
        }
    }
}

SlotPoint title_listener(const std::optional<SceneCamera>& camera) {
    if (!camera) return {0.0f, 0.0f, 0.0f};
    return {camera->position[0].to_host(), camera->position[1].to_host(), camera->position[2].to_host()};
}

TitleTravelOutcome title_travel_frame(TitleSceneState& state, const TitleTravelInput& in,
                                      std::optional<SceneCamera>& camera) {
    TitleTravelOutcome out;
    // While held, neither the sounds nor the frame count move on.
    if (in.movie_hold) {
        state.held = 1;
        return out;
    }
    if (state.held != 0) {
        state.player.chunk_index = 0;
        state.player.frame = 0;
        state.player.chunk_frame = 0;
        state.held = 0;
    }
    if (!state.player.scene) return out;
    // Runs before the step, so the listener stands at the camera left by the previous frame.
    if (in.audio && in.entries)
        title_ambient_sounds(state, *in.audio, *in.entries, title_listener(camera), in.audio->voice_seed);
    TitleSceneFrame frame = title_scene_step(state.player);
    if (frame.camera) camera = frame.camera;
    std::vector<SpaceActorDraw> draws;
    draws.reserve(frame.actor_keys.size());
    for (const SceneActorKey& k : frame.actor_keys) {
        SpaceActorDraw d;
        d.actor = k.actor;
        d.chunk = k.chunk;
        d.class_id = k.word;
        d.blend = k.weight;
        d.position = {k.x, k.y, k.z};
        d.trail = k.actor > 3 && in.page == 3 ? 1 : 0;
        d.key_a = k.key;
        d.key_b = k.next_key;
        draws.push_back(d);
    }
    state.draws = std::move(draws);
    state.frame_count = strict_add(state.frame_count, uint64_t{1});
    out.ran = true;
    out.mix = (in.page == 0 || in.page == 4) && in.audio != nullptr && in.entries != nullptr;
    return out;
}

}  // namespace qz::game
