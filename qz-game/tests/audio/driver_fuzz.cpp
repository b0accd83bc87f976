// The sound driver on a bank of any shape: every sound played, then 16 mixer
// frames (64 driver ticks). Only the driver's own stops may end a run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/src/sound/sound_bank.hpp"
#include "qz-game/src/audio/grain_vm.hpp"
#include "qz-game/src/audio/mixer.hpp"
#include "qz-game/src/audio/scene.hpp"

using namespace qz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bank = qz::formats::parse_sound_bank(qz::formats::Bytes(data, size));
    if (!bank.ok()) return 0;
    LevelSoundData level;
    level.bank = std::make_shared<const qz::formats::SoundBank>(std::move(bank).value());
    const size_t sounds = level.bank->sounds.size();
    AudioState state = audio_state_new(std::move(level));
    for (size_t k = 0; k < sounds && k < 64; ++k)
        state.sound_commands.push_back(PlaySoundCommand{uint16_t(k), 1024, kOwnPan, 0, 0, k});
    SceneMusicHold hold;
    std::vector<StereoFrame> out;
    for (int call = 0; call < 16; ++call) {
        out.clear();
        mix_audio_frame(state, kMixFrames, out, hold);
    }
    return 0;
}
