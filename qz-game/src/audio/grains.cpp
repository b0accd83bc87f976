/*
 * Executes the single grain at a sound's pc: grain_vm_run switches on its kind, then a common tail
 * moves pc on and loads the next grain's delay into wait. Since the tail adds 1, jumps leave pc
 * one short of their target. Tones claim an SPU voice and add it to the sound's list, which later
 * volume, pitch and release work goes through. Registers, block choices and the random seed in
 * SoundPlayer are shared by all sounds, so one program can influence another.
 */
#include "qz-game/src/audio/grains.hpp"

#include <algorithm>
#include <span>

#include "core/src/checked.hpp"
#include "qz-game/src/audio/voices.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

// Grain kinds the interpreter names.
enum : uint32_t {
    // These values are compared with the kind stored in bank data, so they must not be renumbered.
    // Kinds without a name here appear as plain numbers in grain_vm_run.
    kGrainLfo = 4,
    kGrainLoopStart = 21,
    kGrainLoopEnd = 22,
    kGrainLoopExit = 23,
    kGrainEnd = 24,
    kGrainRandomBlock = 25,
    kGrainRandomDelay = 26,
    kGrainRandomBend = 27,
    kGrainSetBend = 28,
    kGrainAddBend = 29,
    kGrainSetRegister = 30,
    kGrainRandomRegister = 31,
    kGrainIncRegister = 32,
    kGrainDecRegister = 33,
    kGrainTestRegister = 34,
    kGrainMarker = 35,
    kGrainGotoMarker = 36,
    kGrainGotoRandomMarker = 37,
    kGrainWaitForVoices = 38,
    kGrainNextBlock = 39,
    kGrainAddRegister = 40,
    kGrainReleaseVoices = 41,
    kGrainSilenceVoices = 42,
    kGrainJumpToEnd = 43,
    kGrainCopyRegister = 44,
};

// Parameters are little-endian and signed: bytes 0xfe 0xff read as -2.
int16_t grains_word(const formats::Grain& g, size_t at) {
    return wrapping_cast<int16_t>(uint32_t{qz::at(g.params, at)} | (uint32_t{qz::at(g.params, at + 1)} << 8));
}

// For fields that use the full 0..65535 range, where sign extension would spoil the value.
uint16_t grains_uword(const formats::Grain& g, size_t at) { return wrapping_cast<uint16_t>(grains_word(g, at)); }

int32_t grains_long(const formats::Grain& g, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= uint32_t{qz::at(g.params, at + k)} << (8 * k);
    return wrapping_cast<int32_t>(v);
}

// A register operand: x >= 0 one of the sound's four, x < 0 one of the 32 shared.
int8_t& grains_register(SoundPlayer& player, PlayingSound& sound, int32_t x) {
    // Operands beyond the last register use the last one: 7 selects the sound's register 3, -1
    // shared register 0 and -40 shared register 31. The result is a reference, so callers can
    // write through it.
    if (x >= 0) return qz::at(sound.registers, narrow<size_t>(std::min(x, 3)));
    return qz::at(player.global_registers, narrow<size_t>(std::min(-x - 1, 31)));
}

int64_t grains_mod(int64_t a, int64_t n) {
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

int32_t grains_clamp32(int64_t v) { return narrow<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

bool grains_owns(const SoundPlayer& player, const SpuState& spu, uint64_t voice, int32_t handle) {
    const VoiceClaim& c = qz::at(player.claims, voice);
    return c.state == kClaimSound && c.owner == handle && voice_alive(qz::at(spu.voices, voice), c.voice_id);
}

int32_t grains_tone_volume(SoundPlayer& player, PlayingSound& sound, int32_t v) {
    int32_t r = v;
    // A tone volume below 0 names a source: -1 to -4 the sound's registers 0 to 3, -5 a random
    // 0..126, and -6 downwards the shared registers from 0. A negative register value ends up as
    // 0.
    if (v <= -6) {
        r = qz::at(player.global_registers, narrow<size_t>(std::min(-v - 6, 31)));
    } else if (v == -5) {
        r = driver_draw(player.grain_seed) % 127;
    } else if (v < 0) {
        r = qz::at(sound.registers, narrow<size_t>(-v - 1));
    }
    return std::max(r, 0);
}

int32_t grains_tone_pan(SoundPlayer& player, PlayingSound& sound, int32_t p) {
    int64_t angle = p;
    // Uses the same source codes as the volume, but register values are scaled from 127ths to
    // degrees: 64 gives 181, and -32 gives -90, which wraps to 270.
    if (p == -5) {
        angle = driver_draw(player.grain_seed) % 360;
    } else if (p < 0) {
        const int32_t g = p <= -6 ? int32_t{qz::at(player.global_registers, narrow<size_t>(std::min(-p - 6, 31)))}
                                  : int32_t{qz::at(sound.registers, narrow<size_t>(-p - 1))};
        angle = int64_t{g} * 360 / 127;
    }
    return narrow<int32_t>(grains_mod(angle, 360));
}

void grains_tone(SoundPlayer& player, PlayingSound& sound, int32_t handle, const formats::Grain& grain, SpuState& spu) {
    // Recomputed here so that the new voice starts with the present LFO offsets and a volume
    // within 0..127.
    sound.eff_volume = narrow<int32_t>(
        std::clamp<int64_t>(((int64_t{sound.volume} * sound.volume_scale) >> 10) + sound.lfo_volume, 0, 127));
    sound.eff_pan = narrow<int32_t>(grains_mod(int64_t{sound.pan} + sound.lfo_pan, 360));
    const formats::Tone tone = formats::tone_params(grain);
    // Both unsupported forms leave before any random draw or voice allocation, so they change
    // nothing but the warning count.
    if ((tone.flags & 0x08) != 0) {
        count_grain_warning(player, "noise tone");
        return;
    }
    if ((tone.flags & 0x10) != 0) {
        count_grain_warning(player, "reverb-only tone");
        return;
    }
    // Volume is resolved before pan, and both before allocation. The order fixes which random draw
    // each one gets, and the draws are spent even if no voice is found.
    const int32_t v = grains_tone_volume(player, sound, tone.vol);
    const int32_t p = grains_tone_pan(player, sound, tone.pan);
    const VoicePick pick = voice_allocate(player, spu, sound.group, tone.priority);
    // A tone without a voice is counted and dropped; the program carries on with its next grain.
    if (!pick.found) {
        player.voice_failures = wrapping_add(player.voice_failures, 1u);
        return;
    }
    const PanPair lr = pan_volume(player, sound.eff_volume, sound.eff_pan, v, p);
    const int32_t pitch = tone_voice_pitch(sound.eff_note, sound.eff_bend, tone);
    SpuVoice& voice = qz::at(spu.voices, pick.voice);
    spu_key_on(voice, BankSource{spu.sample_memory}, tone.sample_offset, wrapping_cast<uint16_t>(pitch), tone.adsr1,
               tone.adsr2);
    voice.volume = voice_volume_register(player, lr.left, lr.right, sound.group);
    voice.reverb = (tone.flags & 0x01) != 0 ? 1 : 0;
    // Written after spu_key_on so that it holds the key-on count as this start left it. The
    // ownership test compares against that number to notice a reused voice.
    qz::at(player.claims, pick.voice) = VoiceClaim{
        kClaimSound, handle, player.tick_count, lr.left, lr.right, voice.key_on_count, tone.priority, sound.group};
    // Stores the resolved volume and pan, so later refreshes neither draw again nor follow
    // register changes.
    sound.voices.push_back(SoundVoiceEntry{pick.voice, tone, v, p});
    player.tones_started = wrapping_add(player.tones_started, uint64_t{1});
}

void grains_lfo(SoundPlayer& player, PlayingSound& sound, int32_t handle, const formats::Grain& grain,
                const formats::SoundBank& bank, SpuState& spu) {
    const size_t slot = std::min<size_t>(qz::at(grain.params, 0), 3);
    Lfo& lfo = qz::at(sound.lfos, slot);
    lfo.target = qz::at(grain.params, 1);
    if (lfo.target == 0) {
        lfo.waveform = 0;
        return;
    }
    lfo.waveform = qz::at(grain.params, 3);
    lfo.flags = qz::at(grain.params, 8);
    lfo.depth = grains_word(grain, 6);
    lfo.rate = grains_long(grain, 12);
    // Only waveform 2 takes its value from the grain, as the step where the wave switches from
    // high to low.
    lfo.value = lfo.waveform == 2 ? int32_t{grains_uword(grain, 4)} : 0;
    lfo.noise_state = 0;
    // Takes the random start phase from bits 16..26 of the seed itself, which gives a whole step
    // from 0 to 2047.
    if ((lfo.flags & 0x02) != 0) {
        driver_draw(player.grain_seed);
        lfo.phase = wrapping_cast<int32_t>(player.grain_seed & 0x7ff0000u);
    } else {
        // The grain gives the phase in steps: 1024 becomes 0x4000000, half a cycle.
        lfo.phase = wrapping_cast<int32_t>(uint32_t{grains_uword(grain, 10)} << 16);
    }
    // Draws the first held value now and sets noise_state to 1, so lfo_wave does not draw again
    // until the second half of the cycle.
    if (lfo.waveform == 5) {
        const int32_t first = driver_draw(player.grain_seed);
        driver_draw(player.grain_seed);
        lfo.value = (player.grain_seed & 0x10000u) != 0 ? -first : 0;
        lfo.noise_state = 1;
    }
    int32_t m = 0;
    // m is the swing at full depth for each target, and a depth of 1024 means full. A pan LFO of
    // depth 512 gets 512 * 180 >> 10 = 90 degrees.
    switch (lfo.target) {
    case 1:
        m = qz::at(bank.sounds, narrow<size_t>(sound.sound)).vol;
        break;
    case 2:
        m = 180;
        break;
    case 3:
        m = 6096;
        break;
    case 4:
        m = 32767;
        break;
    default:
        break;
    }
    lfo.scaled_depth = (lfo.depth * m) >> 10;
    // Applies the LFO at once, ahead of any tone that follows, provided the slot's update count is
    // even; the count is not reset here.
    lfo_step(player, sound, handle, slot, bank, spu);
}

// Kinds 25 and 39: the block of P1 grains to run among the P0 that follow.
void grains_block(SoundPlayer& player, PlayingSound& sound, const formats::Grain& grain, bool random) {
    const int32_t blocks = grains_word(grain, 0);
    const int32_t size = grains_word(grain, 2);
    const int32_t first = grains_word(grain, 4);
    // Keyed by sound number and grain position, not by handle, so all playings of a sound share
    // one memory. The key must be built before pc changes.
    const auto key = std::make_pair(sound.sound, sound.pc);
    const auto it = player.choice_memory.find(key);
    // On first use the grain's third word stands in: the block to avoid for a random choice, the
    // block to begin with for a sequence.
    const int32_t last = it != player.choice_memory.end() ? it->second : first;
    int32_t m = 0;
    if (random) {
        // The max guards the modulo against a block count of 0. A repeat moves on to the next
        // block: with 3 blocks, drawing 2 after 2 gives 0.
        m = driver_draw(player.grain_seed) % std::max(blocks, 1);
        if (m == last) m = m + 1 >= blocks ? 0 : m + 1;
        player.choice_memory.insert_or_assign(key, m);
    } else {
        // For a sequence the memory holds the block to play now and is then moved to the next,
        // returning to 0 after the last.
        m = last;
        const int32_t next = strict_add(m, 1);
        player.choice_memory.insert_or_assign(key, next == blocks ? 0 : next);
    }
    // A bank's words can send the counter anywhere: past the grain list the
    // program ends at the tail, so the 32-bit fields hold the values clamped.
    sound.pc = grains_clamp32(int64_t{sound.pc} + int64_t{size} * m);
    // One more than the block's size, because the tail of this same grain already counts one down.
    // With 3 blocks of 2 after pc 10 and m = 1, pc becomes 12 and the tail moves it to 13; grains
    // 13 and 14 run, then a skip of 2 leads to 17.
    sound.block_left = size + 1;
    sound.block_skip = grains_clamp32(int64_t{size} * (int64_t{blocks} - 1 - m));
    sound.block_active = 1;
}

// The first marker from grain 0 with this id.
void grains_goto_marker(SoundPlayer& player, PlayingSound& sound, std::span<const formats::Grain> grains, int32_t id,
                        const char* missing) {
    // With duplicate ids the lowest position wins.
    for (size_t k = 0; k < grains.size(); ++k) {
        const formats::Grain& g = qz::at(grains, k);
        if (g.kind == kGrainMarker && grains_word(g, 0) == id) {
            // One before the marker, as the tail adds 1. For a marker at grain 0 this is briefly
            // -1.
            sound.pc = narrow<int32_t>(k) - 1;
            return;
        }
    }
    // pc is unchanged here, so the program simply goes on after the jump grain.
    count_grain_warning(player, missing);
}

// Entries stay in sound.voices, since a released voice can still be fading; they are pruned later
// by the driver tick or by a wait grain. With silence set, the volume is zeroed so that the fade
// is not heard.
void grains_release(SoundPlayer& player, PlayingSound& sound, int32_t handle, SpuState& spu, bool silence) {
    for (const SoundVoiceEntry& e : sound.voices) {
        if (!grains_owns(player, spu, e.voice, handle)) continue;
        SpuVoice& voice = qz::at(spu.voices, e.voice);
        spu_key_off(voice);
        if (silence) voice.volume = 0;
    }
}

}  // namespace

void count_grain_warning(SoundPlayer& player, const std::string& message) {
    uint32_t& n = player.grain_warnings[message];
    n = wrapping_add(n, 1u);
}

void grain_vm_run(SoundPlayer& player, PlayingSound& sound, int32_t handle, const formats::SoundBank& bank,
                  SpuState& spu) {
    const std::span<const formats::Grain> grains = formats::sound_grains(bank, sound.sound);
    const int32_t count = narrow<int32_t>(grains.size());
    // pc must be inside the list. The tail ensures this by setting finished when pc leaves it, and
    // a finished sound runs no more grains.
    const formats::Grain& grain = qz::at(grains, narrow<size_t>(sound.pc));
    const int32_t p0 = grains_word(grain, 0);
    const int32_t p1 = grains_word(grain, 2);
    const int32_t p2 = grains_word(grain, 4);
    // Ticks added to the next grain's own delay.
    int32_t extra = 0;
    switch (grain.kind) {
    case 0:
    case 20:
    case kGrainLoopStart:
    case kGrainMarker:
        break;
    case 1:
    case 9:
        grains_tone(player, sound, handle, grain, spu);
        break;
    case 2:
    case 3:
        count_grain_warning(player, "XREF grain");
        break;
    case kGrainLfo:
        grains_lfo(player, sound, handle, grain, bank, spu);
        break;
    case 5:
    case 6:
        count_grain_warning(player, "child sound grain");
        break;
    case 7:
        count_grain_warning(player, "plugin message grain");
        break;
    case 8:
        count_grain_warning(player, "branch grain");
        break;
    case kGrainLoopEnd: {
        bool found = false;
        // Searches backwards, so the nearest loop start is taken. The tail then lands on that
        // start grain, and its delay applies on every pass.
        for (int32_t k = sound.pc - 1; k >= 0; --k) {
            if (qz::at(grains, narrow<size_t>(k)).kind == kGrainLoopStart) {
                sound.pc = k - 1;
                found = true;
                break;
            }
        }
        if (!found) count_grain_warning(player, "LOOP_END without LOOP_START");
        break;
    }
    case kGrainLoopExit:
        // pc is set on the loop end itself, so the tail steps past it and the loop is not
        // repeated. Without a loop end ahead, the program just continues.
        for (int32_t k = sound.pc + 1; k < count; ++k) {
            if (qz::at(grains, narrow<size_t>(k)).kind == kGrainLoopEnd) {
                sound.pc = k;
                break;
            }
        }
        break;
    case kGrainEnd:
        sound.finished = 1;
        break;
    case kGrainRandomBlock:
        grains_block(player, sound, grain, true);
        break;
    case kGrainRandomDelay: {
        const int32_t n = grains_long(grain, 0);
        // Adds 0 to n - 1 ticks; with n below 1 nothing is drawn and the seed stays as it was.
        if (n >= 1) extra = driver_draw(player.grain_seed) % n;
        break;
    }
    case kGrainRandomBend: {
        const int32_t r = driver_draw(player.grain_seed);
        // Spreads the draw over the 16-bit bend range, with the top draw mapped to -32768. p0 is a
        // percentage of that: p0 = 50 and a draw of 0 give -16384.
        const int32_t x = r == 32767 ? -32768 : r * 65535 / 32767 - 32768;
        sound.bend = p0 * x / 100;
        sound_apply_pitch(player, sound, handle, spu);
        break;
    }
    case kGrainSetBend:
        // The two signs scale differently so that both ends are reached: -128 gives -32768 and 127
        // gives 32767.
        sound.bend = p0 < 0 ? p0 * 256 : p0 * 32767 / 127;
        sound_apply_pitch(player, sound, handle, spu);
        break;
    case kGrainAddBend:
        // The step is in 127ths of the upward range for both signs: -64 adds -16512.
        sound.bend = narrow<int32_t>(std::clamp<int64_t>(int64_t{sound.eff_bend} + p0 * 32767 / 127, -32768, 32767));
        sound_apply_pitch(player, sound, handle, spu);
        break;
    case kGrainSetRegister:
        grains_register(player, sound, p0) = wrapping_cast<int8_t>(p1);
        break;
    case kGrainRandomRegister: {
        // Both ends are included: 3 and 6 give a span of 4. If p1 is not below p2 the result is
        // p1, but a draw is still spent.
        const int32_t span = p1 < p2 ? p2 - p1 + 1 : 1;
        grains_register(player, sound, p0) = wrapping_cast<int8_t>(p1 + driver_draw(player.grain_seed) % span);
        break;
    }
    case kGrainIncRegister: {
        int8_t& r = grains_register(player, sound, p0);
        // Stops at 127 instead of wrapping to -128.
        r = narrow<int8_t>(std::min(r + 1, 127));
        break;
    }
    case kGrainDecRegister: {
        int8_t& r = grains_register(player, sound, p0);
        r = narrow<int8_t>(std::max(r - 1, -128));
        break;
    }
    case kGrainTestRegister: {
        const int32_t r = grains_register(player, sound, p0);
        // The next grain runs only if the test holds: register below p2 for p1 = 0, equal for 1,
        // above for any other p1. Otherwise the extra step in pc jumps over it.
        const bool skip = p1 == 0 ? r >= p2 : p1 == 1 ? r != p2 : r <= p2;
        if (skip) sound.pc += 1;
        break;
    }
    case kGrainGotoMarker:
        grains_goto_marker(player, sound, grains, p0, "GOTO_MARKER to a missing marker");
        break;
    case kGrainGotoRandomMarker: {
        const int32_t span = p0 < p1 ? p1 - p0 + 1 : 1;
        const int32_t id = p0 + driver_draw(player.grain_seed) % span;
        grains_goto_marker(player, sound, grains, id, "GOTO_RANDOM_MARKER to a missing marker");
        break;
    }
    case kGrainWaitForVoices:
        // Must prune first, or voices that have ended would hold the program here for good.
        std::erase_if(sound.voices,
                      [&](const SoundVoiceEntry& e) { return !grains_owns(player, spu, e.voice, handle); });
        if (!sound.voices.empty()) {
            // Stepping back makes the tail return to this same grain, and the extra tick lets time
            // pass between checks instead of looping within one call.
            sound.pc -= 1;
            extra = 1;
        }
        break;
    case kGrainNextBlock:
        grains_block(player, sound, grain, false);
        break;
    case kGrainAddRegister: {
        // The operands are the other way round from the set grain: p1 names the register and p0 is
        // the amount.
        int8_t& r = grains_register(player, sound, p1);
        r = narrow<int8_t>(std::clamp(r + p0, -128, 127));
        break;
    }
    case kGrainReleaseVoices:
        grains_release(player, sound, handle, spu, false);
        break;
    case kGrainSilenceVoices:
        grains_release(player, sound, handle, spu, true);
        break;
    case kGrainJumpToEnd:
        // The tail moves past the last grain and so finishes the sound; that last grain is not
        // run.
        sound.pc = count - 1;
        break;
    case kGrainCopyRegister:
        grains_register(player, sound, p1) = grains_register(player, sound, p0);
        break;
    default:
        count_grain_warning(player, "unknown grain type");
        break;
    }
    // The common tail.
    int64_t o = sound.pc;
    // Counts down the grains of a chosen block. At its last one, block_skip carries pc over the
    // blocks that were not chosen.
    if (sound.block_active != 0) {
        const int32_t t = sound.block_left;
        sound.block_left = std::max(t - 1, 0);
        if (t < 2) {
            sound.block_active = 0;
            o += sound.block_skip;
        }
    }
    sound.pc = grains_clamp32(o + 1);
    // Tests the 64-bit position, not the clamped pc. Leaving the list at either end finishes the
    // program, so an end grain is not required.
    if (o + 1 < 0 || o + 1 >= count) {
        sound.finished = 1;
    } else {
        // The delay belongs to the grain about to run, so it passes before that grain and not
        // after it.
        const int32_t delay = wrapping_cast<int32_t>(qz::at(grains, narrow<size_t>(sound.pc)).delay);
        sound.wait = wrapping_add(extra, delay);
    }
}

}  // namespace qz::game
