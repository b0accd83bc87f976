// The grain interpreter: one grain of a playing sound's program per call
// (tones, LFO set-ups, bend changes, register arithmetic, markers, jumps,
// loops, block choices), then the common tail that moves the program counter
// and sets the wait before the next grain. Kinds the driver does not carry
// out are skipped and counted under their message in grain_warnings.
#pragma once

#include <cstdint>
#include <string>

#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-game/src/audio/grain_vm.hpp"
#include "qz-game/src/audio/sound_player.hpp"
#include "qz-game/src/audio/spu.hpp"

namespace qz::game {

// Runs the grain at the sound's pc and the common tail; the caller repeats
// it while the sound does not wait and its program has not ended.
void grain_vm_run(SoundPlayer& player, PlayingSound& sound, int32_t handle, const formats::SoundBank& bank,
                  SpuState& spu);

// The interpreter behind the playing-sound machinery.
class GrainInterpreter final : public GrainRunner {
public:
    void run_grain(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, int32_t handle,
                   PlayingSound& sound) override {
        grain_vm_run(player, sound, handle, bank, spu);
    }
};

// Adds 1 to the count under a message (creating it at 0).
void count_grain_warning(SoundPlayer& player, const std::string& message);

}  // namespace qz::game
