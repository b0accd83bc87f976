// The 30 game-side voice slots of the audio state: one playing or requested
// sound each, with its owner, definition values, position and state, and the
// listener history and probe points of the voice players.
#pragma once

#include <array>
#include <cstdint>

namespace qz::game {

inline constexpr size_t kVoiceSlots = 30;

using SlotPoint = std::array<float, 3>;

struct VoiceSlot {
    uint32_t owner = 0;
    uint8_t owner_kind = 2;  // 0 a moby, 1 the hero, 2 no owner (also: slot finished)
    float near_distance = 0;
    float far_distance = 0;
    int32_t volume_far = 0;
    int32_t volume_near = 0;
    int32_t bend_low = 0;
    int32_t bend_high = 0;
    uint32_t def_flags = 0;
    int32_t def_extra = 0;
    uint64_t occlusion_pos = 0;
    int32_t driver_handle = 0;  // 0 none, -1 waiting for a reply
    int32_t volume = 0;
    int32_t bend = 0;
    int32_t emitter = -1;  // the level sound instance that owns the slot
    SlotPoint position{};
    SlotPoint second_position{};
    std::array<uint8_t, 36> occlusion{};
    uint16_t bank_sound = 0;
    int16_t request_id = -1;
    uint8_t state = 0;  // 0 free, 7 start requested, 1 start sent, 2 playing, 4 stop requested, 6 stop sent
    uint8_t flags = 0;  // 0x40: second position set
    friend bool operator==(const VoiceSlot&, const VoiceSlot&) = default;
};

struct VoiceTable {
    uint32_t probe_ready = 0;
    uint32_t probe_tick = 0;
    std::array<VoiceSlot, kVoiceSlots> slots{};
    std::array<SlotPoint, 4> listener_history{};
    uint64_t history_index = 0;
    std::array<SlotPoint, 6> probe_points{};
    uint8_t history_ready = 0;
    friend bool operator==(const VoiceTable&, const VoiceTable&) = default;
};

}  // namespace qz::game
