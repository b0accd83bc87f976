/*
 * Plays a cut-scene as a state machine that advances one frame per call. scene_player_step picks a
 * handler by phase: fade to black, black, playing, fade out, a single end report, then finished.
 * The handlers update the ScenePlayer and copy it into the returned SceneFrame through
 * state_frame; audio commands and the end report go into the frame alone. While playing, the frame
 * counters select a chunk, its camera key and two position keys per actor. The digest functions
 * feed these structures field by field into a Digest.
 */
#include "qz-game/src/scene_player/scene_player.hpp"

#include <algorithm>

#include "core/src/log.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::game {
namespace {

constexpr uint32_t kFadeInFrames = 6;
constexpr uint32_t kBlackFrames = 5;
constexpr uint32_t kSpeechAtBlackFrame = 1;
constexpr uint32_t kFadeOutFrames = 12;
// The first scene frame on which Start is read.
constexpr int32_t kSkipAfterFrame = 17;
// From a cover of 1, three steps clear it: 0.66, 0.32, then below zero and clamped.
constexpr Ps2Float kFadeInStep = Ps2Float::from_host(0.34f);
constexpr int32_t kMusicResumeTicks = 30;
constexpr uint32_t kSkipChord = kScenePadL2 | kScenePadR2 | kScenePadL1 | kScenePadR1;

const formats::CutScene& loaded_scene(const ScenePlayer& p) {
    if (!p.scene) fatal_line("scene player: no scene loaded");
    return *p.scene;
}

bool free_skip(const ScenePlayer& p) {
    return p.skip_word != 0 || p.skip_flag_a != 0 || p.skip_flag_b != 0 || p.skip_count <= 0;
}

// The frame that copies the state as it stands.
SceneFrame state_frame(const ScenePlayer& p, uint32_t kind, float cover) {
    SceneFrame f;
    f.actor_keys = p.actor_keys;
    f.subtitle = p.subtitle;
    f.kind = kind;
    f.phase_frame = p.phase_frame;
    f.camera = p.camera;
    f.frame = p.frame;
    f.cover = cover;
    f.fade_in_cover = p.fade_in_cover;
    return f;
}

// The ending frame: the last scene picture stays uncovered while the fade
// out begins, and the speech stops.
SceneFrame ending_frame(ScenePlayer& p) {
    // The phase changes before the copy, so the frame carries phase_frame 0, while actor keys,
    // camera and subtitle stay those of the last picture.
    p.phase = kSceneFadeOut;
    p.phase_frame = 0;
    SceneFrame f = state_frame(p, kSceneFrameEnding, 0.0f);
    f.audio.push_back({kSceneAudioStopSpeech, 0, 0, 0, 0});
    return f;
}

// The fade-before, black and fade-out phases: the cover is stored, the phase
// frame counted, and the phase left after its last frame.
SceneFrame counted_frame(ScenePlayer& p, uint32_t kind, float cover, uint32_t frames, int32_t next) {
    p.cover = cover;
    SceneFrame f = state_frame(p, kind, cover);
    // Counted after the copy, so frames go out numbered from 0 to frames - 1, and the last one
    // already hands over to the next phase.
    p.phase_frame = strict_add(p.phase_frame, 1u);
    if (p.phase_frame >= frames) {
        p.phase = next;
        p.phase_frame = 0;
    }
    return f;
}

// The key blend of one actor lane; an exponent-255 result saturates.
Ps2Float blend_lane(uint32_t key, uint32_t next, Ps2Float w0, Ps2Float t) {
    return formats::ps2_to_ieee(
        ps2_add(ps2_mul(Ps2Float::from_bits(key), w0), ps2_mul(Ps2Float::from_bits(next), t)));
}

const formats::SceneSubtitle* subtitle_entry(const formats::CutScene& scene, int32_t frame, int32_t per_chunk) {
    // Only the chunk that holds the frame is searched: with 300 ticks per chunk, frame 650 looks
    // in chunk 2. A line running over a chunk border therefore needs an entry in both chunks. Both
    // tick bounds are inclusive and the first match wins.
    const auto chunk = static_cast<uint64_t>(std::max(frame, 0) / per_chunk);
    if (chunk >= scene.chunks.size()) return nullptr;
    for (const auto& entry : at(scene.chunks, chunk).subtitles)
        if (entry.first_tick <= frame && frame <= entry.last_tick) return &entry;
    return nullptr;
}

// Languages 2 to 5 map to texts 1 to 4; any other value falls back to text 0.
size_t language_slot(uint64_t language) { return language >= 2 && language <= 5 ? language - 1 : 0; }

SceneFrame playing_frame(ScenePlayer& p, uint64_t pad) {
    Ps2Float fade = ps2_sub(p.fade_in_cover, kFadeInStep);
    if (fade.negative() && !fade.is_zero()) fade = ps2::kZero;
    p.fade_in_cover = fade;
    p.frame = strict_add(p.frame, 1);
    p.chunk_frame = strict_add(p.chunk_frame, 1u);

    const formats::CutScene& scene = loaded_scene(p);
    const int32_t end = at(scene.chunks, 0).end_tick;
    const bool ended = p.frame >= end;

    if (p.frame > kSkipAfterFrame && p.fade_in_cover.is_zero()) {
        // The shoulder chord is tested in the low half of pad, Start in the high half.
        const auto held = static_cast<uint32_t>(pad);
        const auto pressed = static_cast<uint32_t>(pad >> 32);
        const bool start = (pressed & kScenePadStart) != 0;
        const bool skip = start && (free_skip(p) || (held & kSkipChord) == kSkipChord);
        // When the scene runs out on this same frame, Start is not recorded as a skip, and the end
        // report carries that.
        if (skip && !ended) p.skipped = 1;
    }
    // Leaving before the chunk is stepped matters: at the end tick there may be no next chunk to
    // index.
    if (ended || p.skipped != 0) return ending_frame(p);

    const auto per_chunk = static_cast<uint32_t>(formats::scene_ticks_per_chunk(scene.region));
    if (p.chunk_frame >= per_chunk) {
        p.chunk_index = strict_add(p.chunk_index, uint64_t{1});
        p.chunk_frame = 0;
    }
    const formats::SceneChunk& chunk = at(scene.chunks, p.chunk_index);
    // Actor tracks are read at one key per two frames, cameras at one per frame. Without a cut,
    // chunk frame 7 blends keys 3 and 4 half and half; chunk frame 8 sits on key 4.
    const uint32_t key = p.chunk_frame / 2;
    // These checks run before the actor keys, camera or subtitle change, so an early ending still
    // shows the last complete picture.
    if (p.chunk_frame >= chunk.cameras.size()) {
        log_warn("scene", "scene {}: chunk {} has no camera key for chunk frame {} (scene frame {}); the scene ends",
                 scene.number, p.chunk_index, p.chunk_frame, p.frame);
        return ending_frame(p);
    }
    for (size_t j = 0; j < chunk.actors.size(); ++j) {
        // The next key is read on even frames too, although its weight is 0 there, so chunk frame
        // 8 needs at least 6 entries.
        if (at(chunk.actors, j).track.size() <= key + 1) {
            log_warn("scene",
                     "scene {}: chunk {} actor {} has no position key {} for chunk frame {} (scene frame {}); the "
                     "scene ends",
                     scene.number, p.chunk_index, j, key + 1, p.chunk_frame, p.frame);
            return ending_frame(p);
        }
    }

    const SceneCameraKey& camera_key = at(chunk.cameras, p.chunk_frame);
    const SceneCamera camera = scene_camera_eval(camera_key);
    Ps2Float weight = ps2::kZero;
    // On a cut the odd frame goes fully to the next key; a half blend would place actors between
    // two shots.
    if (p.chunk_frame % 2 != 0) weight = camera_key.cut != 0 ? ps2::kOne : ps2::kHalf;
    const Ps2Float t = formats::ps2_flush_zero(weight);
    const Ps2Float w0 = ps2_sub(ps2::kOne, t);
    std::vector<SceneActorKey> keys;
    keys.reserve(chunk.actors.size());
    for (size_t j = 0; j < chunk.actors.size(); ++j) {
        const formats::SceneActor& actor = at(chunk.actors, j);
        const auto& k0 = at(actor.track, key);
        const auto& k1 = at(actor.track, key + 1);
        keys.push_back({j, p.chunk_index, actor.class_id, weight, blend_lane(k0[0], k1[0], w0, t),
                        blend_lane(k0[1], k1[1], w0, t), blend_lane(k0[2], k1[2], w0, t), narrow<uint8_t>(key),
                        narrow<uint8_t>(key + 1)});
    }
    p.actor_keys = std::move(keys);
    p.camera = camera;

    // Cleared on each frame that gets this far, so a line goes away after its last tick or when
    // subtitles are turned off.
    p.subtitle.reset();
    if (p.subtitles_on != 0) {
        if (const formats::SceneSubtitle* entry = subtitle_entry(scene, p.frame, static_cast<int32_t>(per_chunk))) {
            // Packs the first tick low and the last tick high: 100 and 160 give 0x00a00064. The
            // 16-bit casts keep the first tick's upper bits out of the last tick's half.
            const uint32_t range = uint32_t{static_cast<uint16_t>(entry->first_tick)} |
                                   uint32_t{static_cast<uint16_t>(entry->last_tick)} << 16;
            p.subtitle = SceneSubtitleShown{at(entry->texts, language_slot(p.language)), range};
        }
    }

    const Ps2Float shown = formats::ps2_to_ieee(p.fade_in_cover);
    SceneFrame f = state_frame(p, kSceneFramePlaying, shown.to_host());
    f.fade_in_cover = shown;
    f.new_camera = 1;
    return f;
}

}  // namespace

void digest_fields(Digest& d, const SceneActorKey& k) {
    d.add(k.actor, k.chunk, k.word, k.weight, k.x, k.y, k.z, k.key, k.next_key);
}
void digest_fields(Digest& d, const SceneSubtitleShown& s) { d.add(s.text, s.range); }
void digest_fields(Digest& d, const SceneAudioCommand& c) { d.add(c.kind, c.a, c.b, c.c, c.d); }
void digest_fields(Digest& d, const SceneEndReport& r) { d.add(r.fov_tangent, r.music_resume_delay, r.skipped); }

namespace {
template <class T>
void add_optional(Digest& d, const std::optional<T>& v) {
    // The presence flag goes in first, so an empty optional differs from one holding a default
    // value.
    d.add(v.has_value());
    if (v) d.add(*v);
}
}  // namespace

void digest_fields(Digest& d, const ScenePlayer& p) {
    d.add(p.actor_keys);
    add_optional(d, p.subtitle);
    d.add(p.phase, p.phase_frame, p.language, p.skip_word, p.skip_count, p.skip_flag_a, p.skip_flag_b,
          p.subtitles_on, p.camera, p.chunk_index, p.frame, p.chunk_frame, p.fade_in_cover, p.cover, p.skipped,
          p.instant_cover);
}

void digest_fields(Digest& d, const SceneFrame& f) {
    d.add(f.actor_keys, f.audio);
    add_optional(d, f.subtitle);
    d.add(f.kind, f.phase_frame, f.camera);
    add_optional(d, f.end_report);
    d.add(f.frame, f.cover, f.fade_in_cover, f.new_camera);
}

SceneFrame scene_player_step(ScenePlayer& p, uint64_t pad) {
    switch (p.phase) {
        case kSceneFadeToBlack: {
            // An instant cover is full at once, but the phase still lasts its six frames.
            const float cover = p.instant_cover != 0 ? 1.0f : fade_factor(kFadeInFrames, p.phase_frame).cover;
            return counted_frame(p, kSceneFrameFadeIn, cover, kFadeInFrames, kSceneBlack);
        }
        case kSceneBlack: {
            // Kept because counted_frame raises phase_frame, and resets it to 0 on the last black
            // frame.
            const uint32_t black_frame = p.phase_frame;
            SceneFrame f = counted_frame(p, kSceneFrameBlack, 1.0f, kBlackFrames, kScenePlaying);
            if (black_frame == kSpeechAtBlackFrame)
                f.audio.push_back({kSceneAudioSpeech, -3, 3, loaded_scene(p).speech, p.language});
            f.new_camera = black_frame == kBlackFrames - 1 ? 1 : 0;
            return f;
        }
        case kScenePlaying: return playing_frame(p, pad);
        case kSceneFadeOut:
            return counted_frame(p, kSceneFrameFadeOut, fade_factor(kFadeOutFrames, p.phase_frame).cover,
                                 kFadeOutFrames, kSceneEndReport);
        case kSceneEndReport: {
            // The phase moves on at once, so the end command and the report go out a single time.
            p.phase = kSceneFinished;
            p.fade_in_cover = ps2::kZero;
            SceneFrame f = state_frame(p, kSceneFrameFinished, 1.0f);
            f.subtitle.reset();
            f.audio.push_back({kSceneAudioEnd, kMusicResumeTicks, 0, 0, 0});
            f.end_report = SceneEndReport{0.63f, static_cast<uint32_t>(kMusicResumeTicks), p.skipped};
            return f;
        }
        // A finished player, or a phase value not listed above, keeps returning full cover and
        // changes nothing in p.
        default: {
            SceneFrame f = state_frame(p, kSceneFrameFinished, 1.0f);
            f.subtitle.reset();
            return f;
        }
    }
}

}  // namespace qz::game
