// Fakes for the game side of the audio: moby owners by slot, a wall of
// collision across the x axis, and sound definitions in one call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "qz-formats/src/level/sound_defs.hpp"
#include <string>
#include <vector>

#include "qz-game/src/audio/audio_frame.hpp"
#include "qz-game/src/audio/voice_players.hpp"

namespace qz::game::audio_test {

class FakeOwners final : public VoiceOwners {
public:
    std::map<uint32_t, SlotPoint> at;
    std::optional<SlotPoint> moby_position(uint32_t owner) const override {
        const auto it = at.find(owner);
        if (it == at.end()) return std::nullopt;
        return it->second;
    }
};

// The plane x = wall blocks every segment that crosses it; the hit is the
// crossing point. Counts the queries.
class WallCollision final : public VoiceCollision {
public:
    explicit WallCollision(float wall) : wall_(wall) {}
    std::optional<SlotPoint> segment_hit(const SlotPoint& a, const SlotPoint& b) const override {
        ++calls;
        segments.push_back({a, b});
        const float da = a[0] - wall_, db = b[0] - wall_;
        if ((da < 0) == (db < 0) || da == db) return std::nullopt;
        const float t = da / (da - db);
        return SlotPoint{wall_, a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
    }
    mutable int calls = 0;
    mutable std::vector<std::array<SlotPoint, 2>> segments;

private:
    float wall_;
};

// The music player and the scene holds as calls, in order; a release lets
// go of the hold flag as the real one does.
class RecordingNeighbours final : public AudioFrameNeighbours {
public:
    std::vector<std::string> calls;
    std::vector<HandleCommand> step_commands;

    void start_level_music(MusicPlayer&) override { calls.push_back("start"); }
    void request_music_track(MusicPlayer&, int32_t track, uint16_t next) override {
        calls.push_back("request " + std::to_string(track) + " " + std::to_string(next));
    }
    void music_reply(MusicPlayer&, const HandleReply& r) override {
        calls.push_back("reply " + std::to_string(r.value) + " " + std::to_string(r.label) + " " +
                        std::to_string(r.channel));
    }
    std::vector<HandleCommand> music_step(MusicPlayer&) override {
        calls.push_back("step");
        return step_commands;
    }
    void scene_audio_command(AudioState&, const SceneEvent& e) override {
        calls.push_back("scene " + std::to_string(e.kind) + " " + std::to_string(e.value));
    }
    void release_held_music(AudioState& audio) override {
        calls.push_back("release");
        audio.music_held = 0;
    }
};

inline formats::SoundDef sound_def(float near, float far, int32_t volume_far, int32_t volume_near,
                                   int16_t bank_sound = 0) {
    formats::SoundDef d;
    d.near_distance = near;
    d.far_distance = far;
    d.volume_far = volume_far;
    d.volume_near = volume_near;
    d.bank_sound = bank_sound;
    return d;
}

}  // namespace qz::game::audio_test
