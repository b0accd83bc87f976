/*
 * Tests the core of the sound driver: starting and stopping sounds, the tick, volume, pan, pitch
 * and LFOs. GrainVmFixture ties one bank, one player and one SPU state together; sound_start and
 * sound_driver_tick hand each due grain to the scripted runner, which moves the sound's pc and
 * wait, and the wait decides when the runner is called again. A sounding voice is described in
 * three places: the sound's voice list, the player's claims and the SPU voice itself. Several
 * tests change one of these by hand and check that the driver notices.
 */
#include "qz-game/src/audio/grain_vm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qz-formats/src/sound/vag.hpp"
#include "qz-game/src/audio/voices.hpp"

namespace qz::game {
namespace {

// A grain_vm_grain interpreter that logs each grain_vm_grain, starts a tone for grains of kind
// 1 (a voice of the sound's group, keyed on, its claim filled) and moves on
// to the next grain_vm_grain's delay; the program ends past its last grain_vm_grain.
struct GrainVmScript final : GrainRunner {
    // Each entry is "handle:pc", so the log shows both the order in which sounds ran and how far
    // each program got.
    std::vector<std::string> log;
    // Runs one grain and leaves the repetition to the driver: a wait of 0 after the call makes the
    // driver call again at once, which is how two grains of delay 0 run within one start.
    void run_grain(SoundPlayer& player, const formats::SoundBank& bank, SpuState& spu, int32_t handle,
                   PlayingSound& s) override {
        const formats::BankSound& def = bank.sounds[s.sound];
        // pc counts from the sound's own first grain, while bank.grains is one list for the whole
        // bank. For sound 2, pc 0 is grain 4.
        const size_t at = def.grain_start + size_t(s.pc);
        log.push_back(std::to_string(handle) + ":" + std::to_string(s.pc));
        if (bank.grains[at].kind == 1) {
            const VoicePick pick = voice_allocate(player, spu, s.group, 10);
            // Without a free voice the grain is passed over in silence and the program still moves
            // on.
            if (pick.found) {
                SpuVoice& v = spu.voices[pick.voice];
                spu_key_on(v, BankSource{spu.sample_memory}, 0, 4096, 0x00ff, 0x1fc0);
                // Filled after the key-on, because the claim keeps the voice's key_on_count as the
                // key-on left it. A count that no longer matches later tells the driver that the
                // voice was stolen.
                player.claims[pick.voice] = VoiceClaim{kClaimSound, handle, player.tick_count, 0, 0, v.key_on_count,
                                                       10, s.group};
                formats::Tone tone;
                tone.center_note = 60;
                tone.pb_low = 2;
                tone.pb_high = 12;
                s.voices.push_back(SoundVoiceEntry{pick.voice, tone, 100, 30});
            }
        }
        s.pc += 1;
        // The end is tested before the next delay is read: the grain at grain_end belongs to
        // another sound or lies past the list.
        if (def.grain_start + size_t(s.pc) >= def.grain_end) {
            s.finished = 1;
        } else {
            s.wait = int32_t(bank.grains[def.grain_start + size_t(s.pc)].delay);
        }
    }
};

formats::Grain grain_vm_grain(uint32_t kind, uint32_t delay) {
    formats::Grain g;
    g.kind = kind;
    g.delay = delay;
    return g;
}

// Sound 0: tone, tone (both delay 0), a rest of 3 ticks, then a last grain_vm_grain.
// Sound 1: no grains. Sound 2: one tone of group 1, pan 45, vol 90.
struct GrainVmFixture {
    formats::SoundBank bank;
    SoundPlayer player = sound_player_new();
    SpuState spu;
    GrainVmScript grains;
    GrainVmFixture() {
        // Grains 0 to 3 belong to sound 0 and grain 4 to sound 2; sound 1 gets the empty range
        // from 4 to 4.
        bank.grains = {grain_vm_grain(1, 0), grain_vm_grain(1, 0), grain_vm_grain(0, 3), grain_vm_grain(0, 2),
                       grain_vm_grain(1, 0)};
        formats::BankSound s0;
        s0.grain_start = 0, s0.grain_end = 4, s0.vol = 100, s0.pan = 20;
        formats::BankSound s1;
        s1.grain_start = 4, s1.grain_end = 4;
        formats::BankSound s2;
        s2.grain_start = 4, s2.grain_end = 5, s2.vol = 90, s2.pan = 45, s2.vol_group = 1;
        bank.sounds = {s0, s1, s2};
        // Four sample blocks of 16 bytes, each with its flags in byte 1. Since the sample repeats,
        // a tone does not run out by itself during a test.
        std::vector<uint8_t> samples(64, 0);
        samples[16 + 1] = 3;  // the second block ends and repeats
        samples[48 + 1] = 3;
        auto mem = std::make_shared<const std::vector<uint8_t>>(samples);
        spu = spu_state_new(mem, mem->size());
    }
    int32_t start(uint16_t sound, int32_t scale = 1024, int32_t pan = kOwnPan) {
        return sound_start(player, bank, spu, grains, sound, scale, pan, 0, 0);
    }
    void tick() { sound_driver_tick(player, bank, spu, grains); }
};

TEST(SoundStart, EffectiveVolumePanAndHandles) {
    struct Row {
        int8_t vol;
        int32_t scale;
        int32_t eff_volume;
        int32_t volume_scale;
    };
    // eff_volume is vol * scale >> 10, cut to 127. A volume of 127 at scale 1023 gives 129921 >>
    // 10 = 126; at 1100 it would be 136 and is cut. With 0x7ffffffe the product does not fit in 32
    // bits and would wrap before the cut. On a new sound kKeepVolume means 1024.
    const Row rows[] = {
        {100, 1024, 100, 1024},       {100, 512, 50, 512},          {127, kKeepVolume, 127, 1024},
        {127, 1024, 127, 1024},       {127, 1100, 127, 1100},       {127, 1023, 126, 1023},
        {-10, 1024, -10, 1024},       {100, 0x7ffffffe, 127, 0x7ffffffe},  // 64 bits: no wrap
    };
    for (const Row& r : rows) {
        GrainVmFixture f;
        f.bank.sounds[0].vol = r.vol;
        const int32_t h = f.start(0, r.scale);
        ASSERT_EQ(h, 1);
        const PlayingSound& s = f.player.playing.at(h);
        EXPECT_EQ(s.eff_volume, r.eff_volume) << int(r.vol) << " " << r.scale;
        EXPECT_EQ(s.volume_scale, r.volume_scale);
        EXPECT_EQ(s.volume, r.vol);
    }
    GrainVmFixture f;
    EXPECT_EQ(f.start(0, 1024, kOwnPan), 1);
    EXPECT_EQ(f.player.playing.at(1).pan, 20);
    // A new sound has no earlier pan to keep, so kKeepPan falls back to the bank's 20.
    EXPECT_EQ(f.start(0, 1024, kKeepPan), 2);
    EXPECT_EQ(f.player.playing.at(2).eff_pan, 20);
    EXPECT_EQ(f.start(0, 1024, 300), 3);
    EXPECT_EQ(f.player.playing.at(3).pan, 300);
    EXPECT_EQ(f.start(1), 0) << "no grains";
    EXPECT_EQ(f.start(3), 0) << "no such sound";
    // From -1 the counter steps over 0 to 1, because 0 is what a failed start returns and what
    // sound_is_playing answers for a sound that is gone.
    f.player.next_handle = -1;
    EXPECT_EQ(f.start(0), -1);
    EXPECT_EQ(f.start(0), 1) << "0 is never given out";
    EXPECT_EQ(f.player.next_handle, 2);
}

TEST(SoundStart, GrainsOfDelayZeroRunBeforeTheStartReturns) {
    GrainVmFixture f;
    const int32_t h = f.start(0);
    EXPECT_EQ(f.grains.log, (std::vector<std::string>{"1:0", "1:1"}));
    const PlayingSound& s = f.player.playing.at(h);
    EXPECT_EQ(s.voices.size(), 2u);
    // This is the delay of grain 2, the next in line: a delay is served before its grain runs, not
    // after it.
    EXPECT_EQ(s.wait, 3);
    EXPECT_EQ(sound_is_playing(f.player, h), h);
}

TEST(SoundDriverTick, WaitsRunsGrainsAndDropsEndedSounds) {
    GrainVmFixture f;
    const int32_t h = f.start(0);
    f.tick();
    f.tick();
    EXPECT_EQ(f.grains.log.size(), 2u) << "waiting";
    f.tick();  // wait 3 -> 0: grain_vm_grain 2, then wait 2
    EXPECT_EQ(f.grains.log.back(), "1:2");
    f.tick();
    f.tick();  // grain_vm_grain 3: the program ends
    EXPECT_EQ(f.grains.log.back(), "1:3");
    EXPECT_EQ(f.player.playing.at(h).finished, 1);
    EXPECT_EQ(f.player.tick_count, 5u);
    // It plays on while its voices sound, then goes.
    f.tick();
    EXPECT_EQ(sound_is_playing(f.player, h), h);
    // Switched off by hand, since the repeating sample would keep the voices sounding. The next
    // tick then finds a finished program without live voices and removes the sound.
    for (const SoundVoiceEntry& e : f.player.playing.at(h).voices) f.spu.voices[e.voice].envelope.phase = kEnvOff;
    f.tick();
    EXPECT_EQ(sound_is_playing(f.player, h), 0);
    EXPECT_EQ(f.grains.log.size(), 4u);
}

TEST(SoundDriverTick, SoundsAdvanceInUnsignedHandleOrderAndPausedOnesStandStill) {
    GrainVmFixture f;
    // Has to be set before the starts, which would otherwise run grain 1 at once and leave nothing
    // for the first tick.
    f.bank.grains[1].delay = 1;  // sound 0 waits a tick after its first grain_vm_grain
    f.player.next_handle = -1;
    f.start(0);  // -1
    f.start(0);  // 1
    f.start(0);  // 2
    f.grains.log.clear();
    f.player.playing.at(2).group = 7;
    // The mask names groups 7 and 9. The other two sounds are in group 0 and go on.
    set_groups_paused(f.player, 1u << 7 | 1u << 9, 1);
    EXPECT_EQ(f.player.playing.at(2).paused, 1);
    EXPECT_EQ(f.player.playing.at(1).paused, 0);
    f.tick();
    // As unsigned numbers the handles order as 1, 2, 0xffffffff, so -1 runs last although it was
    // started first.
    EXPECT_EQ(f.grains.log, (std::vector<std::string>{"1:1", "-1:1"}));
    EXPECT_EQ(f.player.playing.at(2).wait, 1) << "paused: no wait counted";
    set_groups_paused(f.player, 1u << 7, 0);
    f.tick();
    EXPECT_EQ(f.grains.log.back(), "2:1");
    // A stolen voice leaves the sound's list at the next tick.
    const uint64_t voice = f.player.playing.at(1).voices[0].voice;
    // Looks like a key-on by someone else, since the count stored in the claim no longer matches.
    f.spu.voices[voice].key_on_count += 1;
    f.tick();
    for (const SoundVoiceEntry& e : f.player.playing.at(1).voices) EXPECT_NE(e.voice, voice);
}

TEST(SoundStop, KeysOffOnlyTheVoicesTheSoundStillOwns) {
    GrainVmFixture f;
    const int32_t h = f.start(0);
    const uint64_t a = f.player.playing.at(h).voices[0].voice;
    const uint64_t b = f.player.playing.at(h).voices[1].voice;
    f.player.claims[b].owner = 99;  // taken by another sound
    // The voice list alone does not prove ownership; the claim's owner decides which voices a stop
    // may key off.
    sound_stop(f.player, f.spu, h);
    EXPECT_EQ(f.spu.voices[a].envelope.phase, kEnvRelease);
    EXPECT_NE(f.spu.voices[b].envelope.phase, kEnvRelease);
    EXPECT_EQ(f.player.playing.at(h).finished, 1);
    EXPECT_EQ(sound_is_playing(f.player, h), h) << "until its voices end";
    sound_stop(f.player, f.spu, 77);  // unknown: nothing
    EXPECT_EQ(sound_is_playing(f.player, 0), 0);
    EXPECT_EQ(sound_is_playing(f.player, -5), 0);
}

TEST(SoundApplyVolumePan, WritesClaimsAndRegistersThroughTheLaws) {
    GrainVmFixture f;
    const int32_t h = f.start(2);  // group 1: the square law
    PlayingSound& s = f.player.playing.at(h);
    const uint64_t voice = s.voices[0].voice;
    // A negative volume is a level out of 127: -64 becomes the scale 64 * 1024 / 127 = 516, and
    // the effective volume is 90 * 516 >> 10 = 45. A positive argument is the scale itself.
    sound_apply_volume_pan(f.player, s, h, -64, 100, f.bank, f.spu);
    EXPECT_EQ(s.volume_scale, 64 * 1024 / 127);
    EXPECT_EQ(s.pan, 100);
    EXPECT_EQ(s.eff_pan, 100);
    EXPECT_EQ(s.eff_volume, (90 * (64 * 1024 / 127)) >> 10);
    // The sound's volume and pan are combined with the voice's own 100 and 30, which the script
    // stored with the tone.
    const PanPair lr = pan_volume(f.player, s.eff_volume, 100, 100, 30);
    EXPECT_EQ(f.player.claims[voice].left, lr.left);
    EXPECT_EQ(f.player.claims[voice].right, lr.right);
    EXPECT_EQ(f.spu.voices[voice].volume, voice_volume_register(f.player, lr.left, lr.right, 1));

    // Nothing changes: no register is written.
    f.spu.voices[voice].volume = 0x1234;
    sound_apply_volume_pan(f.player, s, h, kKeepVolume, kKeepPan, f.bank, f.spu);
    EXPECT_EQ(f.spu.voices[voice].volume, 0x1234u);
    // Paused: the claim follows, the register stays.
    s.paused = 1;
    // Level -127 is full volume and brings the scale back to 1024, and kOwnPan returns to the
    // bank's pan 45.
    sound_apply_volume_pan(f.player, s, h, -127, kOwnPan, f.bank, f.spu);
    EXPECT_EQ(s.volume_scale, 1024);
    EXPECT_EQ(s.pan, 45);
    EXPECT_EQ(f.spu.voices[voice].volume, 0x1234u);
    EXPECT_EQ(f.player.claims[voice].left, pan_volume(f.player, 90, 45, 100, 30).left);
    // The LFO offsets join the pan (mod 360) and the volume (clamped).
    s.paused = 0;
    s.lfo_pan = -90;
    s.lfo_volume = 200;
    // The pan 10 - 90 = -80 comes out as 280, and the volume 90 + 200 is cut to 127.
    sound_apply_volume_pan(f.player, s, h, 1024, 10, f.bank, f.spu);
    EXPECT_EQ(s.eff_pan, 280);
    EXPECT_EQ(s.eff_volume, 127);
}

TEST(SoundUpdate, FlagsChooseWhatChanges) {
    GrainVmFixture f;
    const int32_t h = f.start(2);
    const uint64_t voice = f.player.playing.at(h).voices[0].voice;
    struct Row {
        int32_t flags, pan_arg;
        int32_t volume_scale, pan, note, bend;
    };
    // The rows act on one sound and build on each other: a field whose flag is clear keeps what an
    // earlier row set. 0x01 takes the volume, 0x02 and 0x04 the pan, 0x08 the note and 0x10 the
    // bend, so the pan argument 7 in the last three rows has no effect.
    const Row rows[] = {
        {0x01, 200, 512, 45, 0, 0},   {0x02, 200, 512, 200, 0, 0},        {0x04, 201, 512, 201, 0, 0},
        {0x08, 7, 512, 201, 300, 0},  {0x10, 7, 512, 201, 300, -16384},   {0x00, 7, 512, 201, 300, -16384},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sound_update(f.player, f.bank, f.spu, h, r.flags, 512, r.pan_arg, 300, -16384), h);
        const PlayingSound& s = f.player.playing.at(h);
        EXPECT_EQ(s.volume_scale, r.volume_scale) << r.flags;
        EXPECT_EQ(s.pan, r.pan) << r.flags;
        EXPECT_EQ(s.note, r.note) << r.flags;
        EXPECT_EQ(s.bend, r.bend) << r.flags;
    }
    // The pitch: note 300 and half the downward bend of 2 semitones.
    const int32_t x = 300 + 7680 + (-16384 * 128 * 2) / 32768;
    EXPECT_EQ(f.spu.voices[voice].pitch, uint16_t(formats::tone_pitch(60, 0, uint16_t(x / 128), int16_t(x % 128))));
    EXPECT_EQ(sound_update(f.player, f.bank, f.spu, 55, 0x1f, 0, 0, 0, 0), 0);
}

TEST(SoundApplyPitch, BendRangesNoteSumsAndClamps) {
    struct Row {
        int32_t note, bend, lfo_bend;
        int32_t eff_bend;
        int32_t x;  // the note sum handed to the table
    };
    // In the first row 7680 + 1536 = 9216 is note 72, the whole upward range of 12 semitones.
    // Upward bends are divided by 32767 and downward ones by 32768, so both extremes reach their
    // full range. The sum of bend and lfo_bend is cut to 16 bits before it is used: 30000 + 10000
    // becomes 32767.
    const Row rows[] = {
        {0, 32767, 0, 32767, 7680 + 32767 * 128 * 12 / 32767},
        {0, 30000, 10000, 32767, 7680 + 32767 * 128 * 12 / 32767},
        {-128, -32768, 0, -32768, -128 + 7680 - 256},
        {0, -30000, -10000, -32768, 7680 - 256},
        {-9000, 0, 0, 0, 0},  // below note 0: note 0
    };
    for (const Row& r : rows) {
        GrainVmFixture f;
        const int32_t h = f.start(2);
        PlayingSound& s = f.player.playing.at(h);
        s.note = r.note;
        s.bend = r.bend;
        s.lfo_bend = r.lfo_bend;
        sound_apply_pitch(f.player, s, h, f.spu);
        EXPECT_EQ(s.eff_bend, r.eff_bend) << r.bend;
        const int32_t x = std::max(r.x, 0);
        EXPECT_EQ(f.spu.voices[s.voices[0].voice].pitch,
                  uint16_t(formats::tone_pitch(60, 0, uint16_t(x / 128), int16_t(x % 128))))
            << r.note << " " << r.bend;
    }
}

// ---- LFOs ----------------------------------------------------------------------

int32_t grain_vm_model_wave(int waveform, int32_t h) {
    // Plain formulas for one wave of 2048 steps, to compare the driver with. Waves 2 and 5 are
    // left to the default and tested apart, because they depend on the Lfo's value or on the seed.
    switch (waveform) {
    case 1: return int32_t(std::trunc(std::cos(2 * 3.14159265358979323846 * h / 2048) * 32767));
    case 3:  // 0 -> 32767 -> -32767 -> 0 in straight lines
        if (h < 512) return int32_t(uint32_t(h * 32767) >> 9);
        // 0x1fffc00 is 512 * 65534, so the falling line leaves 32767 at step 512 and crosses 0 at
        // 1024.
        if (h < 1536) return 32767 - int32_t(uint32_t(h * 65534 - 0x1fffc00) >> 10);
        // 0x2fffa00 is 1536 * 32767, which puts the start of the last rise at -32767.
        return int32_t(uint32_t(h * 32767 - 0x2fffa00) >> 9) - 32767;
    case 4:
        // Divided by 1023 and not 1024, so that the last step of this half reaches 32767 exactly.
        if (h < 1024) return h * 32767 / 1023;
        // The second ramp starts at -32767, as 0x1fffc00 is also 1024 * 32767, and ends just short
        // of 0: step 2047 gives -32.
        return int32_t(uint32_t(h * 32767 - 0x1fffc00) >> 10) - 32767;
    default: return 0;
    }
}

TEST(LfoWave, ShapesAgainstThePlainModel) {
    for (int waveform : {1, 3, 4, 0, 6}) {
        for (int32_t h = 0; h < 2048; ++h) {
            Lfo lfo;
            lfo.waveform = uint8_t(waveform);
            uint32_t seed = 1;
            ASSERT_EQ(lfo_wave(lfo, h, seed), grain_vm_model_wave(waveform, h)) << waveform << " " << h;
        }
    }
    struct Row {
        int waveform;
        int32_t h, w;
    };
    for (const Row r : {Row{1, 0, 32767}, Row{1, 1024, -32767}, Row{3, 512, 32767}, Row{3, 1536, -32767},
                        Row{3, 1024, 0}, Row{4, 1023, 32767}, Row{4, 1024, -32767}, Row{4, 0, 0}}) {
        Lfo lfo;
        lfo.waveform = uint8_t(r.waveform);
        uint32_t seed = 1;
        EXPECT_EQ(lfo_wave(lfo, r.h, seed), r.w) << r.waveform << " " << r.h;
    }
    Lfo square;
    square.waveform = 2;
    // For the square wave, value is the step at which it falls: 99 is still high and 100 is low.
    square.value = 100;
    uint32_t seed = 1;
    EXPECT_EQ(lfo_wave(square, 99, seed), 32767);
    EXPECT_EQ(lfo_wave(square, 100, seed), -32767);
}

TEST(LfoWave, RandomWaveDrawsOncePerHalf) {
    Lfo lfo;
    lfo.waveform = 5;
    uint32_t seed = 1;
    uint32_t model = 1;
    auto draw = [&] {
        model = model * 1103515245u + 12345u;
        return int32_t((model >> 16) & 0x7fff);
    };
    for (int cycle = 0; cycle < 8; ++cycle) {
        const int32_t first = draw();
        draw();
        // Of the second draw just the lowest bit matters, bit 16 of the state. It picks the first
        // draw negated or 0, so the first half of a cycle is never above 0.
        const int32_t low = (model & 0x10000u) ? -first : 0;
        EXPECT_EQ(lfo_wave(lfo, 10, seed), low);
        EXPECT_EQ(lfo_wave(lfo, 500, seed), low) << "held";
        draw();
        // Twice the third draw less 32766, which ranges from -32766 to 32768.
        const int32_t high = int32_t((model >> 15) & 0xfffe) - 32766;
        EXPECT_EQ(lfo_wave(lfo, 1024, seed), high);
        EXPECT_EQ(lfo_wave(lfo, 2000, seed), high);
        // Equal seeds show three draws a cycle, two in the first half and one in the second, and
        // none for the held steps.
        EXPECT_EQ(seed, model);
    }
    // Step 1024 starts the second half: a fresh wave there draws nothing.
    Lfo fresh;
    fresh.waveform = 5;
    uint32_t kept = 77;
    EXPECT_EQ(lfo_wave(fresh, 1024, kept), 0);
    EXPECT_EQ(kept, 77u);
    // noise_state tells which half is due to draw: 0 waits for the first and 1 for the second.
    // This keeps a half to one value however many steps fall into it.
    EXPECT_EQ(fresh.noise_state, 0);
    lfo_wave(fresh, 1023, kept);  // the first half draws
    EXPECT_EQ(fresh.noise_state, 1);
    EXPECT_NE(kept, 77u);
}

TEST(LfoStep, UpdatesEverySecondTickAndMovesItsTarget) {
    GrainVmFixture f;
    const int32_t h = f.start(2);
    PlayingSound& s = f.player.playing.at(h);
    Lfo& lfo = s.lfos[0];
    lfo.waveform = 4;
    lfo.target = 2;
    lfo.rate = 0x40000;  // 8 steps of h per update
    lfo.scaled_depth = 0x4000;
    lfo.phase = 0x1000000;  // h = 256
    // The wave is read before the phase moves. At h = 256 it is 256 * 32767 / 1023 = 8199, the
    // depth makes that 4099, and the pan becomes (45 + 4099) % 360 = 184.
    lfo_step(f.player, s, h, 0, f.bank, f.spu);
    EXPECT_EQ(lfo.updates, 1u);
    EXPECT_EQ(lfo.phase, 0x1080000);
    EXPECT_EQ(s.lfo_pan, (256 * 32767 / 1023 * 0x4000) >> 15);
    EXPECT_EQ(s.eff_pan, (45 + s.lfo_pan) % 360);
    const int32_t pan = s.lfo_pan;
    lfo_step(f.player, s, h, 0, f.bank, f.spu);  // odd: nothing
    EXPECT_EQ(lfo.updates, 2u);
    EXPECT_EQ(lfo.phase, 0x1080000);
    EXPECT_EQ(s.lfo_pan, pan);
    // The phase wraps at 0x8000000; inverted volume target.
    lfo.phase = 0x7ff0000;
    lfo.target = 1;
    lfo.flags = 1;
    lfo_step(f.player, s, h, 0, f.bank, f.spu);
    EXPECT_EQ(lfo.phase, 0x7ff0000 + 0x80000 - 0x8000000);
    const int32_t w = -grain_vm_model_wave(4, 2047);
    // The inverted wave is 32 here. Taking 32767 off turns the volume LFO into a reduction: a wave
    // at its peak leaves the volume alone, while this one gives -8184.
    EXPECT_EQ(s.lfo_volume, ((w - 32767) * 0x4000) >> 16);
    // Rate 0 keeps the phase; target 0 changes nothing.
    Lfo& idle = s.lfos[1];
    idle.waveform = 1;
    idle.phase = 0x123456;
    idle.scaled_depth = 0x7fff;
    const PlayingSound before = s;
    // An even number of calls, so that the call after target is set falls on an updating step.
    for (int k = 0; k < 4; ++k) lfo_step(f.player, s, h, 1, f.bank, f.spu);
    EXPECT_EQ(idle.phase, 0x123456);
    EXPECT_EQ(s.lfo_note, before.lfo_note);
    EXPECT_EQ(s.lfo_bend, before.lfo_bend);
    idle.target = 3;
    lfo_step(f.player, s, h, 1, f.bank, f.spu);
    EXPECT_EQ(idle.phase, 0x123456);
    // 0x123456 lies in step 0x12 of the wave; the low 16 bits are a fraction of a step.
    EXPECT_EQ(s.lfo_note, (grain_vm_model_wave(1, 0x12) * 0x7fff) >> 15);
    EXPECT_EQ(s.eff_note, s.note + s.lfo_note);
}

TEST(SetGroupsPaused, GroupsTakeTheirMaskBitModuloThirtyTwoAndPausedSoundsStay) {
    GrainVmFixture f;
    const int32_t h = f.start(0);
    f.player.playing.at(h).group = 40;  // bit 8
    set_groups_paused(f.player, 1u << 8, 1);
    EXPECT_EQ(f.player.playing.at(h).paused, 1);
    set_groups_paused(f.player, 1u << 7, 0);
    EXPECT_EQ(f.player.playing.at(h).paused, 1);
    // A paused sound without voices stays while its program has not ended,
    // and goes once it has.
    for (const SoundVoiceEntry& e : f.player.playing.at(h).voices) f.spu.voices[e.voice].envelope.phase = kEnvOff;
    // Ended voices are pruned from a paused sound as well, but its program stands still, so the
    // entry remains until finished is set.
    f.tick();
    ASSERT_EQ(sound_is_playing(f.player, h), h);
    EXPECT_TRUE(f.player.playing.at(h).voices.empty());
    f.player.playing.at(h).finished = 1;
    f.tick();
    EXPECT_EQ(sound_is_playing(f.player, h), 0);
}

}  // namespace
}  // namespace qz::game
