// The voice players: once per audio step they turn the 30 voice slots into
// sound commands for the mixer. They follow each sound's owner, attenuate by
// distance, pan by the camera's orientation, shift the pitch by the relative
// motion of sound and listener, muffle sounds whose path to the listener is
// blocked by level geometry, apply the under-water effect and set the six
// mixer group volumes. `start_voice` is the one door through which every
// caller claims a slot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/level/sound_defs.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/audio/audio_state.hpp"
#include "qz-game/src/audio/voice_slots.hpp"

namespace qz::formats {
struct LevelCollision;
}

namespace qz::game {

// Request flags of a voice slot.
inline constexpr uint32_t kVoiceVolumeOnly = 0x01;
inline constexpr uint32_t kVoiceStopWhenQuiet = 0x04;
inline constexpr uint32_t kVoiceStayPut = 0x08;
inline constexpr uint32_t kVoiceNoFalloff = 0x10;
inline constexpr uint32_t kVoiceNoPitch = 0x20;
inline constexpr uint32_t kVoiceSecondPosition = 0x40;

// Where a request is heard from: `present` 1 uses the position.
struct PositionSource {
    uint32_t present = 0;
    SlotPoint position{};
};

// The moby positions the players follow: a moby slot's position while the
// slot is below the moby count and its state byte is at most 252.
class VoiceOwners {
public:
    virtual ~VoiceOwners() = default;
    virtual std::optional<SlotPoint> moby_position(uint32_t owner) const = 0;
};

// Owners that are never found (the title world).
class NoVoiceOwners final : public VoiceOwners {
public:
    std::optional<SlotPoint> moby_position(uint32_t) const override { return std::nullopt; }
};

// The level's segment query with the mask of sound paths (0x82): the hit
// point of the segment a..b, none when it is clear.
class VoiceCollision {
public:
    virtual ~VoiceCollision() = default;
    virtual std::optional<SlotPoint> segment_hit(const SlotPoint& a, const SlotPoint& b) const = 0;
};

// The level collision's segment query.
class LevelVoiceCollision final : public VoiceCollision {
public:
    explicit LevelVoiceCollision(const formats::LevelCollision& world) : world_(world) {}
    std::optional<SlotPoint> segment_hit(const SlotPoint& a, const SlotPoint& b) const override;

private:
    const formats::LevelCollision& world_;
};

// Where the players hear from: the camera part of the listener.
struct VoiceListener {
    SlotPoint position{};
    std::array<SlotPoint, 3> rows{};  // rows 0 and 1 give the pan axes
    float water_height = 0;
    uint8_t underwater = 0;
};

struct VoiceContext {
    const VoiceOwners& mobys;
    const VoiceCollision* collision = nullptr;  // none: nothing is occluded
    VoiceListener listener;
    uint32_t& seed;  // the players' own random source
    uint32_t tick = 0;
    int32_t effects_volume = 1024;
    int32_t music_volume = 716;
    uint32_t view_mode = 0;
    uint8_t menu_music = 0;
    uint8_t cutscene = 0;
};

// The distance volume between `volume_near` (at `near` or closer) and
// `volume_far` (at `far` or beyond), in console floats; falloff bit 0 squares
// both distances.
int32_t distance_volume(float d, float near, float far, int32_t volume_near, int32_t volume_far, uint8_t falloff);

// The console length of a vector; a non-finite result becomes the largest
// finite float of its sign.
float console_length(const SlotPoint& v);

// The pan angle of a point heard from the listener, in degrees; 0 within one
// unit of it.
int32_t pan_degrees(const SlotPoint& p, const VoiceListener& listener);

// A random point around the listener within 0.5..6.0 units, pulled in to
// three quarters of the way to what blocks its path.
SlotPoint probe_point(const SlotPoint& listener, const VoiceCollision* collision, uint32_t& seed);

// Claims a slot for a sound; the slot 0..29, or -1 when refused.
int32_t start_voice(VoiceTable& table, const formats::SoundDef& def, uint32_t flags, uint32_t owner, uint8_t kind,
                    const PositionSource& source_a, const PositionSource& source_b, int32_t volume,
                    const SlotPoint& listener, uint32_t& seed);

// One step of the players: the commands of this step, in order.
std::vector<SoundCommand> voice_players_step(VoiceTable& table, const VoiceContext& context);

}  // namespace qz::game
