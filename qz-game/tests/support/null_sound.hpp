// A sound side that plays nothing: every operation answers as if no voice
// were free or playing. Fakes override only the operations they record.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game::test {

struct NullSound : SoundProvider {
    int32_t play_event(const MobyEvent&, uint32_t&) override { return -1; }
    bool voice_owned(uint32_t, uint32_t) override { return false; }
    void release_voice(uint32_t, uint32_t) override {}
    VoiceQuery query_voice(uint32_t) override { return {}; }
    int32_t play_sound(uint32_t, uint32_t, uint32_t&) override { return -1; }
    int32_t play_from(uint32_t, uint32_t, const SoundSource&, uint64_t, uint32_t&) override { return -1; }
    void apply_sound_point(const std::array<Ps2Float, 3>&) override {}
    void store_value(const std::array<uint8_t, 16>&) override {}
    void set_value(uint32_t, uint32_t) override {}
    void set_voice_first(uint32_t, uint32_t) override {}
    void set_voice_second(uint32_t, uint32_t) override {}
    uint64_t mark_restart() override { return 0; }
    void set_voice_owner(uint32_t, uint32_t, const std::array<Ps2Float, 3>&) override {}
    void follow_position(uint32_t, const std::array<Ps2Float, 3>&) override {}
    void set_voice_pitch(uint32_t, int32_t) override {}
};

}  // namespace qz::game::test
