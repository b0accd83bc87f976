/*
 * Keeps the table of playing sounds and moves each one forward tick by tick. sound_start builds a
 * sound and runs its grains up to the first delay; sound_driver_tick then drops lost voices, steps
 * the LFOs and resumes the program once its wait runs out. Commands and LFOs change base values or
 * offsets, and the two sound_apply functions combine these and write the result to the voices. A
 * sound is taken out of player.playing while it is being worked on and must be put back, or it is
 * lost. Finished sounds stay in the table until their voices are gone.
 */
#include "qz-game/src/audio/grain_vm.hpp"

#include <algorithm>
#include <numbers>
#include <vector>

#include "core/src/checked.hpp"
#include "qz-formats/src/sound/vag.hpp"
#include "qz-game/src/audio/voices.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/ints.hpp"

namespace qz::game {

namespace {

// A sound's voice list can hold voices that have since ended or been claimed by another sound, so
// a voice must pass this test before it is written through that list.
bool grain_vm_owns(const SoundPlayer& player, const SpuState& spu, uint64_t voice, int32_t handle) {
    const VoiceClaim& c = qz::at(player.claims, voice);
    return c.state == kClaimSound && c.owner == handle && voice_alive(qz::at(spu.voices, voice), c.voice_id);
}

int32_t grain_vm_clamp32(int64_t v) {
    return narrow<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The remainder in C++ takes the sign of the dividend, so -30 has to be lifted to 330.
int64_t grain_vm_mod360(int64_t v) {
    const int64_t r = v % 360;
    return r < 0 ? r + 360 : r;
}

// Runs grains while the sound does not wait and its program has not ended;
// a program that keeps going without a delay waits a tick after
// kGrainsPerCall grains.
void grain_vm_run_program(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, GrainRunner& grains,
                          int32_t handle, PlayingSound& sound) {
    uint32_t run = 0;
    while (sound.wait < 1 && sound.finished == 0) {
        // The wait of 1 drops to 0 at the next tick, where the program goes on from the same pc.
        if (run == kGrainsPerCall) {
            sound.wait = 1;
            uint32_t& n = player.grain_warnings["grain loop without delay"];
            n = wrapping_add(n, 1u);
            return;
        }
        grains.run_grain(player, bank, spu, handle, sound);
        run += 1;
    }
}

}  // namespace

// The product wraps at 32 bits and the result lies in 0..32767. Seed 1 becomes 1103527590 and
// returns 16838. Some callers ignore the result and read bits of the advanced seed instead.
int32_t driver_draw(uint32_t& seed) {
    seed = wrapping_add(wrapping_mul(seed, 1103515245u), 12345u);
    return narrow<int32_t>((seed >> 16) & 0x7fff);
}

int32_t sound_start(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, GrainRunner& grains,
                    uint16_t sound, int32_t volume_scale, int32_t pan, int32_t note, int32_t bend) {
    // No handle is 0, so 0 can stand for nothing started, both here and for a sound without
    // grains.
    if (sound >= bank.sounds.size()) return 0;
    const formats::BankSound& def = qz::at(bank.sounds, sound);
    if (def.grain_start >= def.grain_end) return 0;
    const int32_t scale = volume_scale == kKeepVolume ? 1024 : volume_scale;
    const int64_t product = int64_t{def.vol} * scale;  // 64 bits: a large scale must not wrap
    PlayingSound s;
    s.sound = sound;
    // The first grain's delay is the opening wait. With a delay of 0 the first grains run inside
    // this call.
    s.wait = wrapping_cast<int32_t>(qz::at(bank.grains, narrow<size_t>(def.grain_start)).delay);
    s.volume = def.vol;
    // 130048 is 127 * 1024, so larger products are capped at 127. A volume of 100 at scale 1024
    // gives 102400 >> 10 = 100.
    s.eff_volume = product < 130048 ? grain_vm_clamp32(product >> 10) : 127;
    // A new sound has no earlier pan to keep, so both markers select the bank's pan.
    const int32_t p = (pan == kOwnPan || pan == kKeepPan) ? int32_t{def.pan} : pan;
    s.eff_pan = s.pan = p;
    s.eff_note = s.note = note;
    s.eff_bend = s.bend = bend;
    s.volume_scale = scale;
    s.group = wrapping_cast<uint8_t>(def.vol_group);
    const int32_t handle = player.next_handle;
    // Adding 2 after handle -1 steps over 0, which is reserved for no sound.
    player.next_handle = wrapping_add(player.next_handle, handle == -1 ? 2 : 1);
    // The sound enters the table only after this run, so its first grains reach it through the
    // reference and not by handle. It is entered even if the program has already ended; a later
    // tick removes it.
    grain_vm_run_program(player, bank, spu, grains, handle, s);
    player.playing.insert_or_assign(handle, std::move(s));
    return handle;
}

void sound_apply_volume_pan(SoundPlayer& player, PlayingSound& sound, int32_t handle, int32_t volume, int32_t pan,
                            const formats::SoundBank& bank, SpuState& spu) {
    // A negative volume is a scale in 127ths and is converted to 1024ths: -127 gives 1024, -64
    // gives 516. Non-negative values are already in 1024ths.
    if (volume < 0) {
        sound.volume_scale = grain_vm_clamp32(int64_t{volume} * -1024 / 127);
    } else if (volume != kKeepVolume) {
        sound.volume_scale = volume;
    }
    if (pan == kOwnPan) {
        sound.pan = qz::at(bank.sounds, narrow<size_t>(sound.sound)).pan;
    } else if (pan != kKeepPan) {
        sound.pan = pan;
    }
    const int32_t p = narrow<int32_t>(grain_vm_mod360(int64_t{sound.pan} + sound.lfo_pan));
    const int32_t v = narrow<int32_t>(
        std::clamp<int64_t>(((int64_t{sound.volume} * sound.volume_scale) >> 10) + sound.lfo_volume, 0, 127));
    // Unchanged results skip the voice writes, so an LFO may call this often at little cost.
    if (p == sound.eff_pan && v == sound.eff_volume) return;
    sound.eff_pan = p;
    sound.eff_volume = v;
    for (const SoundVoiceEntry& e : sound.voices) {
        if (!grain_vm_owns(player, spu, e.voice, handle)) continue;
        VoiceClaim& claim = qz::at(player.claims, e.voice);
        const PanPair lr = pan_volume(player, v, p, e.tone_volume, e.tone_pan);
        claim.left = lr.left;
        claim.right = lr.right;
        // While paused, the claim still takes the new levels but the voice's volume register is
        // left alone.
        if (sound.paused == 0)
            qz::at(spu.voices, e.voice).volume = voice_volume_register(player, lr.left, lr.right, sound.group);
    }
}

void sound_apply_pitch(SoundPlayer& player, PlayingSound& sound, int32_t handle, SpuState& spu) {
    sound.eff_note = strict_add(sound.note, sound.lfo_note);
    const int64_t s = int64_t{sound.bend} + sound.lfo_bend;
    // Base bend and LFO offset may together exceed 16 bits; the limits match the divisors 32768
    // and 32767 in tone_voice_pitch.
    sound.eff_bend = narrow<int32_t>(std::clamp<int64_t>(s, -32768, 32767));
    if (sound.paused != 0) return;
    for (const SoundVoiceEntry& e : sound.voices) {
        if (!grain_vm_owns(player, spu, e.voice, handle)) continue;
        qz::at(spu.voices, e.voice).pitch =
            wrapping_cast<uint16_t>(tone_voice_pitch(sound.eff_note, sound.eff_bend, e.tone));
    }
}

int32_t tone_voice_pitch(int32_t eff_note, int32_t eff_bend, const formats::Tone& tone) {
    // Pitch is counted in 128ths of a note, and 7680 places eff_note 0 at note 60. With eff_bend
    // 16384 and pb_high 2 the bend adds 128, so x is 7808: note 61, fraction 0.
    const int64_t bend128 = int64_t{eff_bend} * 128;
    const int64_t cents = eff_bend < 0 ? bend128 * tone.pb_low / 32768 : bend128 * tone.pb_high / 32767;
    // A note sum below note 0 plays note 0 (the table has nothing lower).
    const int64_t x = std::max<int64_t>(int64_t{eff_note} + 7680 + cents, 0);
    return formats::tone_pitch(tone.center_note, wrapping_cast<uint8_t>(tone.center_fine),
                               narrow<uint16_t>(std::min<int64_t>(x / 128, 0xffff)), narrow<int16_t>(x % 128));
}

int32_t sound_update(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, int32_t handle,
                     int32_t flags, int32_t volume, int32_t pan, int32_t note, int32_t bend) {
    // Extracting the node keeps the sound's storage while it is out of the table. Every path below
    // has to reach the insert.
    auto node = player.playing.extract(handle);
    if (node.empty()) return 0;
    PlayingSound& s = node.mapped();
    // The half that was not asked for is passed as a keep marker, so its base value stays.
    if ((flags & 0x07) != 0)
        sound_apply_volume_pan(player, s, handle, (flags & 0x01) != 0 ? volume : kKeepVolume,
                               (flags & 0x06) != 0 ? pan : kKeepPan, bank, spu);
    if ((flags & 0x08) != 0) {
        s.note = note;
        sound_apply_pitch(player, s, handle, spu);
    }
    if ((flags & 0x10) != 0) {
        s.bend = bend;
        sound_apply_pitch(player, s, handle, spu);
    }
    player.playing.insert(std::move(node));
    return handle;
}

// Leaves the sound in the table: its voices may still be fading after key-off, and
// sound_driver_tick erases it once none is left.
void sound_stop(SoundPlayer& player, SpuState& spu, int32_t handle) {
    const auto it = player.playing.find(handle);
    if (it == player.playing.end()) return;
    it->second.finished = 1;
    for (const SoundVoiceEntry& e : it->second.voices)
        if (grain_vm_owns(player, spu, e.voice, handle)) spu_key_off(qz::at(spu.voices, e.voice));
}

// A stopped sound still counts as playing until a tick has removed it.
int32_t sound_is_playing(const SoundPlayer& player, int32_t handle) {
    return handle > 0 && player.playing.contains(handle) ? handle : 0;
}

void set_groups_paused(SoundPlayer& player, uint32_t mask, uint8_t paused) {
    // Group numbers wrap at 32, so group 35 answers to bit 3.
    for (auto& [handle, s] : player.playing)
        if (((mask >> (s.group % 32)) & 1u) != 0) s.paused = paused;
}

int32_t lfo_wave(Lfo& lfo, int32_t h, uint32_t& seed) {
    switch (lfo.waveform) {
    case 1: {
        const double a = 2.0 * std::numbers::pi * double(h) / 2048.0;
        return saturating_cast<int32_t>(host::cos_f64(a) * 32767.0);
    }
    case 2:
        // Here value is the switching step: 1024 gives a high first half and a low second half.
        return lfo.value > h ? 32767 : -32767;
    case 3:
        // Triangle: 0 at step 0, 32767 at 512, 0 at 1024 and -32767 at 1536, then back towards 0.
        if (h < 512) return (h * 32767) >> 9;
        if (h < 1536) return 32767 - ((h * 65534 - 0x1fffc00) >> 10);
        return ((h * 32767 - 0x2fffa00) >> 9) - 32767;
    case 4:
        // Sawtooth: climbs from 0 to 32767 at step 1023, drops to -32767 at 1024 and climbs back
        // to -32 at step 2047.
        if (h < 1024) return h * 32767 / 1023;
        return ((h * 32767 - 0x1fffc00) >> 10) - 32767;
    case 5:
        // noise_state makes each half of the cycle draw once and then hold its value. The first
        // half gives 0 or a negative number, the second an even number from -32766 to 32768.
        if (h < 1024 && lfo.noise_state == 0) {
            lfo.noise_state = 1;
            const int32_t first = driver_draw(seed);
            driver_draw(seed);
            lfo.value = (seed & 0x10000u) != 0 ? -first : 0;
        } else if (h >= 1024 && lfo.noise_state == 1) {
            lfo.noise_state = 0;
            driver_draw(seed);
            lfo.value = narrow<int32_t>((seed >> 15) & 0xfffe) - 32766;
        }
        return lfo.value;
    default:
        return 0;
    }
}

void lfo_step(SoundPlayer& player, PlayingSound& sound, int32_t handle, size_t slot, const formats::SoundBank& bank,
              SpuState& spu) {
    Lfo& lfo = qz::at(sound.lfos, slot);
    const uint32_t u = lfo.updates;
    lfo.updates = wrapping_add(lfo.updates, 1u);
    // Calls with an odd count do nothing, which is why the rate is doubled below: the mean advance
    // stays one rate per call.
    if (lfo.target == 0 || (u & 1u) != 0) return;
    const int32_t f = lfo.phase;
    // The rate comes from the bank: the sum wraps as the console's 32-bit add.
    int32_t next = wrapping_add(f, wrapping_mul(lfo.rate, 2));
    // A full cycle is 2048 steps of 1 << 16. The wave below uses the phase from before this
    // advance.
    if (next >= 0x8000000) next -= 0x8000000;
    lfo.phase = next;
    // A phase below 0 (a negative rate) reads as step 0.
    const int32_t h = std::clamp(f >> 16, 0, 2047);
    int32_t w = lfo_wave(lfo, h, player.grain_seed);
    if ((lfo.flags & 1) != 0) w = -w;
    switch (lfo.target) {
    case 1: {
        // w - 32767 is at most about 0, so with a positive depth this LFO only lowers the volume:
        // depth 100 gives 0 at the wave's top and -100 at its bottom.
        const int32_t v = wrapping_mul(w - 32767, lfo.scaled_depth) >> 16;
        if (v != sound.lfo_volume) {
            // The offset is stored first because sound_apply_volume_pan reads it from the sound;
            // the keep markers leave the base volume and pan as they are.
            sound.lfo_volume = v;
            sound_apply_volume_pan(player, sound, handle, kKeepVolume, kKeepPan, bank, spu);
        }
        break;
    }
    case 2: {
        const int32_t v = wrapping_mul(w, lfo.scaled_depth) >> 15;
        if (v != sound.lfo_pan) {
            sound.lfo_pan = v;
            sound_apply_volume_pan(player, sound, handle, kKeepVolume, kKeepPan, bank, spu);
        }
        break;
    }
    case 3:
    case 4: {
        const int32_t v = wrapping_mul(w, lfo.scaled_depth) >> 15;
        int32_t& offset = lfo.target == 3 ? sound.lfo_note : sound.lfo_bend;
        if (v != offset) {
            offset = v;
            sound_apply_pitch(player, sound, handle, spu);
        }
        break;
    }
    default:
        break;
    }
}

void sound_driver_tick(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, GrainRunner& grains) {
    // Advanced before any grain runs, so tones started in this tick carry the new count in their
    // claims.
    player.tick_count = strict_add(player.tick_count, uint64_t{1});
    std::vector<int32_t> handles;
    handles.reserve(player.playing.size());
    // The handles are copied first because the loop below takes entries out of the map and puts
    // them back.
    for (const auto& [handle, s] : player.playing) handles.push_back(handle);
    for (const int32_t handle : handles) {
        auto node = player.playing.extract(handle);
        if (node.empty()) continue;
        PlayingSound& s = node.mapped();
        std::erase_if(s.voices, [&](const SoundVoiceEntry& e) { return !grain_vm_owns(player, spu, e.voice, handle); });
        // A pause freezes the LFOs, the wait and the program. Not putting the node back is what
        // deletes a sound.
        if (s.paused != 0) {
            if (s.finished == 0 || !s.voices.empty()) player.playing.insert(std::move(node));
            continue;
        }
        // Runs before the finished test, so voices still fading after the program's end keep their
        // modulation.
        for (size_t slot = 0; slot < 4; ++slot) lfo_step(player, s, handle, slot, bank, spu);
        if (s.finished != 0) {
            if (!s.voices.empty()) player.playing.insert(std::move(node));
            continue;
        }
        // A wait of 3 goes to 2, 1 and 0, so the next grain runs on the third tick.
        s.wait = strict_sub(s.wait, 1);
        grain_vm_run_program(player, bank, spu, grains, handle, s);
        player.playing.insert(std::move(node));
    }
}

}  // namespace qz::game
