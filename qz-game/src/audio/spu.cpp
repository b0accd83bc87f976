/*
 * Plays sampled sound one output frame at a time. A key-on gives a voice its byte source and start
 * offset and decodes the first 16-byte block; rendering then interpolates in the decoded samples,
 * moves on by the pitch and takes the next block when 28 samples are used up. The mixer renders
 * the whole set of voices once per frame, adds the reverb and applies the main volume. Voice state
 * lives in the voice itself, and the envelope phase decides whether it sounds. Whatever moves
 * block_pos must check that the block fits before reading it.
 */
#include "qz-game/src/audio/spu.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/audio/spu_table.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kSpuBlockSpan = 0x1c000;  // 28 samples of 4096
constexpr uint64_t kSpuBlockBytes = 16;

// Can return null when the voice holds no bytes. spu_block_fits counts that as length 0, so
// spu_read_block, which dereferences the pointer, may run only after that check has passed.
const std::vector<uint8_t>* spu_source_bytes(const VoiceSource& source) {
    if (const auto* bank = std::get_if<BankSource>(&source)) return bank->memory.get();
    return std::get<StreamSource>(source).current.get();
}

// The block at block_pos fits inside the source's bytes.
bool spu_block_fits(const SpuVoice& voice) {
    const std::vector<uint8_t>* bytes = spu_source_bytes(voice.source);
    // An offset so large that adding 16 overflows gives no value and is refused, instead of
    // wrapping round to a small end that would pass.
    const std::optional<uint64_t> end = checked_add(voice.block_pos, kSpuBlockBytes);
    const uint64_t length = bytes != nullptr ? bytes->size() : 0;
    return end.has_value() && *end <= length;
}

// Reads and decodes the block at block_pos (it fits).
void spu_read_block(SpuVoice& voice) {
    const std::vector<uint8_t>& bytes = *spu_source_bytes(voice.source);
    const formats::Bytes block = formats::Bytes(bytes).subspan(narrow<size_t>(voice.block_pos), kSpuBlockBytes);
    voice.block_flags = qz::at(block, 1);
    voice.decoded = formats::decode_adpcm_block(block, voice.adpcm_history);
    // Until a block with this flag is read, loop_pos stays at the start offset from key-on, so a
    // bank sound without a loop mark repeats from its beginning.
    if ((voice.block_flags & 0x04) != 0) voice.loop_pos = voice.block_pos;
}

void spu_voice_end(SpuVoice& voice) {
    voice.envelope.phase = kEnvOff;
    voice.envelope.level = 0;
}

// Steps over one block boundary; false when the voice ended.
bool spu_next_block(SpuVoice& voice) {
    // Subtracting the span, not clearing the counter, keeps the overshoot: 0x1c100 becomes 0x100,
    // and the pitch stays even across blocks.
    voice.pitch_counter = strict_sub(voice.pitch_counter, kSpuBlockSpan);
    // Must come before spu_read_block overwrites decoded: the filter reaches three samples back
    // into the old block.
    voice.history = {qz::at(voice.decoded, 25), qz::at(voice.decoded, 26), qz::at(voice.decoded, 27)};
    if ((voice.block_flags & 0x01) == 0) {
        voice.block_pos = strict_add(voice.block_pos, kSpuBlockBytes);
        voice.blocks_played = strict_add(voice.blocks_played, uint64_t{1});
    } else if (std::holds_alternative<BankSource>(voice.source)) {
        voice.block_pos = voice.loop_pos;
        if ((voice.block_flags & 0x02) == 0) return false;
    } else {
        // On a stream the end flag closes the chunk and the repeat flag is not consulted. A
        // pending chunk goes first, even over one marked to loop; with neither, the voice ends.
        StreamSource& stream = std::get<StreamSource>(voice.source);
        if (!stream.pending.empty()) {
            stream.current = std::move(stream.pending.front().data);
            stream.loop_chunk = stream.pending.front().loop_chunk;
            stream.pending.pop_front();
        } else if (stream.loop_chunk == 0) {
            return false;
        }
        voice.blocks_played = 0;
        voice.block_pos = 0;
        voice.loop_pos = 0;
    }
    // Data that runs out without an end flag also ends the voice here, whether or not a stream has
    // chunks pending.
    if (!spu_block_fits(voice)) return false;
    spu_read_block(voice);
    return true;
}

// 0x3fff becomes 0x7ffe, nearly full scale; 0x4000 becomes -32768, so the upper half of the
// register range inverts the signal.
int16_t spu_volume_half(uint32_t half) {
    // Twice the 15-bit register value, read as a signed 16-bit factor.
    return wrapping_cast<int16_t>(wrapping_mul(half & 0xffffu, 2u));
}

int32_t spu_saturate16(int64_t v) { return narrow<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

SpuState spu_state_new(SampleBytes memory, uint64_t length) {
    SpuState spu;
    SpuVoice idle;
    // The idle voice copies the pointer before the move further down empties memory.
    idle.source = BankSource{memory};
    spu.voices.assign(kSpuVoices, idle);
    spu.reverb_unit = ReverbUnit{};
    spu.reverb_unit.enabled = 1;
    spu.sample_memory = std::move(memory);
    spu.sample_length = length;
    spu.main_volume = 0x3fff3fff;
    return spu;
}

void spu_key_on(SpuVoice& voice, VoiceSource source, uint64_t start_pos, uint16_t pitch, uint16_t adsr1,
                uint16_t adsr2) {
    voice.source = std::move(source);
    voice.block_pos = start_pos;
    voice.loop_pos = start_pos;
    voice.history = {0, 0, 0};
    voice.pitch_counter = 0;
    voice.adpcm_history = {};
    voice.blocks_played = 0;
    voice.pitch = pitch;
    voice.envelope.adsr1 = adsr1;
    voice.envelope.adsr2 = adsr2;
    // Counted even when the start block does not fit, so a claim on the previous sound stops
    // matching in either case. The volume register is not touched by a key-on.
    voice.key_on_count = wrapping_add(voice.key_on_count, 1u);
    voice.reverb = 0;
    if (!spu_block_fits(voice)) {
        spu_voice_end(voice);
        return;
    }
    spu_read_block(voice);
    Envelope& env = voice.envelope;
    env.phase = kEnvAttack;
    env.level = 0;
    env.counter = 0;
    env.target = 0x7fff;
    env.decreasing = 0;
    // With adsr1 0x00ff the attack is linear with rate 0 and step 7: 14336 is added per frame, and
    // the level reaches 0x7fff on the third.
    env.exponential = (adsr1 & 0x8000) != 0 ? 1 : 0;
    env.rate = narrow<uint8_t>((adsr1 >> 10) & 0x1f);
    env.step = narrow<int8_t>(7 - ((adsr1 >> 8) & 3));
}

void spu_key_off(SpuVoice& voice) {
    Envelope& env = voice.envelope;
    // The release starts from the current level. With adsr2 0x1fc0 the rate is 0 and the change
    // -16384 a frame, so a full level goes 32767, 16383, 0 and the voice is off.
    env.phase = kEnvRelease;
    env.counter = 0;
    env.target = 0;
    env.decreasing = 1;
    env.exponential = (env.adsr2 & 0x20) != 0 ? 1 : 0;
    env.rate = narrow<uint8_t>(env.adsr2 & 0x1f);
    env.step = -8;
}

void spu_envelope_step(Envelope& env) {
    if (env.phase == kEnvOff) return;
    // Below rate 12 the level moves every frame and the rate scales the size of the change. Above
    // that the size stays and the ticks thin out: rate 13 adds 0x200000, so four frames make one
    // tick.
    int32_t increment = env.rate < 12 ? 0x800000 : strict_shr(int32_t{0x800000}, env.rate - 11);
    const int32_t shift = std::max(0, 11 - int32_t{env.rate});
    int32_t delta = wrapping_cast<int16_t>(strict_shl(int32_t{env.step}, shift));
    if (env.exponential != 0) {
        if (env.decreasing == 0 && env.level > 0x6000) increment >>= 2;
        // The fall is proportional to the level: at 0x4000 a change of -8 becomes -4. The
        // arithmetic shift rounds down, so a level above 0 still drops by at least 1 and reaches
        // its target.
        if (env.decreasing != 0) delta = strict_mul(env.level, delta) >> 15;
    }
    env.counter = strict_add(env.counter, increment);
    if (wrapping_cast<uint32_t>(env.counter) > 0x7fffffu) {
        env.counter = 0;
        env.level = std::clamp(strict_add(env.level, delta), 0, 0x7fff);
    }
    // Sustain has no target to reach; it lasts until a key-off, a new key-on or the end of the
    // sample data, even at level 0.
    if (env.phase == kEnvSustain) return;
    const bool reached = env.decreasing != 0 ? env.level <= env.target : env.level >= env.target;
    if (!reached) return;
    if (env.phase == kEnvAttack) {
        env.phase = kEnvDecay;
        env.rate = narrow<uint8_t>((env.adsr1 >> 4) & 0xf);
        env.step = -8;
        env.exponential = 1;
        env.decreasing = 1;
        env.target = ((env.adsr1 & 0xf) + 1) * 0x800;
    } else if (env.phase == kEnvDecay) {
        env.phase = kEnvSustain;
        env.exponential = (env.adsr2 & 0x8000) != 0 ? 1 : 0;
        env.decreasing = (env.adsr2 & 0x4000) != 0 ? 1 : 0;
        env.rate = narrow<uint8_t>((env.adsr2 >> 8) & 0x1f);
        const int32_t c = (env.adsr2 >> 6) & 3;
        env.step = narrow<int8_t>(env.decreasing != 0 ? c - 8 : 7 - c);
        env.target = 0;
    } else {
        env.phase = kEnvOff;
    }
}

std::pair<int16_t, int16_t> spu_voice_render(SpuVoice& voice) {
    if (voice.envelope.phase == kEnvOff) return {0, 0};
    // The counter is below one block span on entry, so b is 0..27. A counter of 0x2830 gives b 2
    // and i 0x83, and the oldest tap, sample -1, comes from history.
    const int32_t b = narrow<int32_t>(voice.pitch_counter >> 12);
    const size_t i = (voice.pitch_counter >> 4) & 0xffu;
    auto sample = [&](int32_t k) -> int32_t {
        if (k < 0) return qz::at(voice.history, narrow<size_t>(k + 3));
        return qz::at(voice.decoded, narrow<size_t>(k));
    };
    const std::array<int16_t, 512>& g = kSpuInterpolationTable;
    // The four products are shifted one by one; adding them first would change the low bits.
    const int32_t sum = ((qz::at(g, 255 - i) * sample(b - 3)) >> 15) + ((qz::at(g, 511 - i) * sample(b - 2)) >> 15) +
                        ((qz::at(g, 256 + i) * sample(b - 1)) >> 15) + ((qz::at(g, i) * sample(b)) >> 15);
    const int32_t interp = wrapping_cast<int16_t>(sum);
    const int32_t t = wrapping_mul(interp, voice.envelope.level);

    // The cap keeps the step under four source samples, so a frame crosses at most one block
    // boundary. Pitch 0 holds the position, while the envelope below still steps.
    voice.pitch_counter = strict_add(voice.pitch_counter, uint32_t{std::min<uint16_t>(voice.pitch, 0x3fff)});
    while (voice.pitch_counter >= kSpuBlockSpan) {
        if (!spu_next_block(voice)) {
            spu_voice_end(voice);
            break;
        }
    }

    const int32_t e = wrapping_cast<int16_t>(t >> 15);
    const int32_t l2 = spu_volume_half(voice.volume);
    const int32_t r2 = spu_volume_half(voice.volume >> 16);
    const int16_t left = wrapping_cast<int16_t>(strict_mul(l2, e) >> 15);
    const int16_t right = wrapping_cast<int16_t>(strict_mul(r2, e) >> 15);
    spu_envelope_step(voice.envelope);
    return {left, right};
}

uint32_t spu_mix_frame(SpuState& spu) {
    int32_t sum_l = 0;
    int32_t sum_r = 0;
    int32_t send_l = 0;
    int32_t send_r = 0;
    // Silent voices are rendered too, because rendering is what advances them.
    for (SpuVoice& voice : spu.voices) {
        const auto [l, r] = spu_voice_render(voice);
        sum_l = wrapping_add(sum_l, int32_t{l});
        sum_r = wrapping_add(sum_r, int32_t{r});
        if (voice.reverb != 0) {
            send_l = wrapping_add(send_l, int32_t{l});
            send_r = wrapping_add(send_r, int32_t{r});
        }
    }
    if (spu.reverb_unit.enabled != 0 && !spu.reverb_unit.off()) {
        const auto [rl, rr] = reverb_process(spu.reverb_unit, send_l, send_r);
        sum_l = wrapping_add(sum_l, rl);
        sum_r = wrapping_add(sum_r, rr);
    }
    // 64 bits are needed: 48 full-scale voices times the volume factor exceed 32 bits. Saturation
    // waits until here, so loud voices of opposite sign can still cancel.
    const int64_t ml2 = spu_volume_half(spu.main_volume);
    const int64_t mr2 = spu_volume_half(spu.main_volume >> 16);
    const int32_t out_l = spu_saturate16((ml2 * sum_l) >> 15);
    const int32_t out_r = spu_saturate16((mr2 * sum_r) >> 15);
    return uint32_t{wrapping_cast<uint16_t>(out_l)} | uint32_t{wrapping_cast<uint16_t>(out_r)} << 16;
}

void spu_queue_chunk(SpuVoice& voice, StreamChunk chunk) {
    if (auto* stream = std::get_if<StreamSource>(&voice.source)) stream->pending.push_back(std::move(chunk));
}

bool voice_alive(const SpuVoice& voice, uint32_t voice_id) {
    // A claim with id 7 fails once another key-on makes the count 8, even though the voice still
    // sounds.
    return voice.key_on_count == voice_id && voice.envelope.phase != kEnvOff;
}

}  // namespace qz::game
