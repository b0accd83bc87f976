// The console's sound processor in software: 48 voices that play 16-byte
// ADPCM blocks at a programmable pitch through an ADSR envelope and the
// 4-tap interpolation filter, scaled by their volume registers, summed, fed
// in part through the reverb and saturated to 16 bits. One spu_mix_frame is
// one stereo output frame at 48000 Hz. Every integer step is the console's:
// widths, arithmetic shifts, 16-bit wrap-around and saturation.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "qz-formats/src/sound/vag.hpp"
#include "qz-game/src/audio/reverb.hpp"

namespace qz::game {

using SampleBytes = std::shared_ptr<const std::vector<uint8_t>>;

inline constexpr size_t kSpuVoices = 48;

// A chunk of whole ADPCM blocks queued on a stream voice.
struct StreamChunk {
    SampleBytes data;
    uint8_t loop_chunk = 0;  // 1: replay it when it ends and nothing is pending
};

// The bank's sample memory (a tone starts at an offset into it).
struct BankSource {
    SampleBytes memory;
};

struct StreamSource {
    std::deque<StreamChunk> pending;
    SampleBytes current;
    uint8_t loop_chunk = 0;
};

using VoiceSource = std::variant<BankSource, StreamSource>;

inline constexpr uint8_t kEnvAttack = 0;
inline constexpr uint8_t kEnvDecay = 1;
inline constexpr uint8_t kEnvSustain = 2;
inline constexpr uint8_t kEnvRelease = 3;
inline constexpr uint8_t kEnvOff = 4;

struct Envelope {
    int32_t level = 0;    // 0..0x7fff
    int32_t counter = 0;  // tick accumulator
    int32_t target = 0;
    uint16_t adsr1 = 0;
    uint16_t adsr2 = 0;
    uint8_t rate = 0;  // shift
    int8_t step = 0;
    uint8_t phase = kEnvOff;
    uint8_t exponential = 0;
    uint8_t decreasing = 0;
};

struct SpuVoice {
    VoiceSource source;
    Envelope envelope;
    uint64_t block_pos = 0;  // byte offset of the current block in the source bytes
    uint64_t loop_pos = 0;   // the last block seen with the loop-start flag
    formats::AdpcmSamples decoded{};
    formats::AdpcmHistory adpcm_history;
    uint64_t blocks_played = 0;  // since the start of the current stream chunk
    uint32_t volume = 0;         // low 16 bits left, high 16 bits right
    uint32_t key_on_count = 0;   // the voice id that claims remember
    uint32_t pitch_counter = 0;  // 12 fractional bits; >> 12 indexes decoded
    uint16_t pitch = 0;          // 4096: one source sample per output frame
    std::array<int16_t, 3> history{};  // the previous block's last three samples, oldest first
    uint8_t reverb = 0;                // 1: also feeds the reverb
    uint8_t block_flags = 0;           // bit 0 end, bit 1 repeat, bit 2 loop start
};

struct SpuState {
    std::vector<SpuVoice> voices;  // exactly 48
    ReverbUnit reverb_unit;
    SampleBytes sample_memory;
    uint64_t sample_length = 0;
    uint32_t main_volume = 0x3fff3fff;  // low 16 bits left, high 16 bits right
};

// 48 idle voices on the sample memory, the reverb unit off but enabled.
SpuState spu_state_new(SampleBytes memory, uint64_t length);

void spu_key_on(SpuVoice& voice, VoiceSource source, uint64_t start_pos, uint16_t pitch, uint16_t adsr1,
                uint16_t adsr2);
void spu_key_off(SpuVoice& voice);
// One output frame of one voice (left, right); advances the voice.
std::pair<int16_t, int16_t> spu_voice_render(SpuVoice& voice);
// One output frame of all voices and the reverb: low 16 bits left, high right.
uint32_t spu_mix_frame(SpuState& spu);
// Appends a chunk to a stream voice; a voice on bank memory drops it.
void spu_queue_chunk(SpuVoice& voice, StreamChunk chunk);
// The voice still plays what the claim with this id started.
bool voice_alive(const SpuVoice& voice, uint32_t voice_id);

// The envelope's step after one rendered frame (nothing in the off phase).
void spu_envelope_step(Envelope& env);

}  // namespace qz::game
