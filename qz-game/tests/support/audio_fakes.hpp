// Fakes for the game side of the audio: moby owners by slot, a wall of
// collision across the x axis, and sound definitions in one call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "qz-formats/src/level/sound_defs.hpp"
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
        const float da = a[0] - wall_, db = b[0] - wall_;
        if ((da < 0) == (db < 0) || da == db) return std::nullopt;
        const float t = da / (da - db);
        return SlotPoint{wall_, a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
    }
    mutable int calls = 0;

private:
    float wall_;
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
