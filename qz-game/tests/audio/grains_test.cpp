/*
 * Tests the grain interpreter kind by kind: registers, jumps, block choices, delays, bends, tones,
 * LFO set-up and voice waits. GrainsRig offers two ways in. run() calls grain_vm_run on a loose
 * PlayingSound that a test can prepare field by field, while start() goes through sound_start, so
 * that the sound is listed in the player and sound_driver_tick can carry it on. Random grains are
 * checked against grains_model_draw(), which repeats the generator from the same seed and so
 * verifies the number of draws as well as their values. The outcome is read from pc and wait, the
 * registers, the voices and the player's warning counts.
 */
#include "qz-game/src/audio/grains.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qz-formats/src/sound/vag.hpp"
#include "qz-game/src/audio/voices.hpp"

namespace qz::game {
namespace {

// The three signed words are the operands P0 to P2, and their meaning depends on the kind: kind 31
// takes a register, a low and a high bound.
formats::Grain grains_g(uint32_t kind, uint32_t delay = 0, int16_t p0 = 0, int16_t p1 = 0, int16_t p2 = 0) {
    formats::Grain g;
    g.kind = kind;
    g.delay = delay;
    const int16_t w[3] = {p0, p1, p2};
    for (size_t k = 0; k < 3; ++k) {
        // Low byte first: -3 is 0xfffd and is stored as 0xfd, 0xff. The cast to uint16_t keeps
        // sign bits out of the shift for the high byte.
        g.params[2 * k] = uint8_t(uint16_t(w[k]) & 0xff);
        g.params[2 * k + 1] = uint8_t(uint16_t(w[k]) >> 8);
    }
    return g;
}

// A tone grain: priority 20, the given volume and pan operands, centre note 60,
// bend range 2 down and 12 up, a sample at 0 that repeats its second block.
formats::Grain grains_tone(int8_t vol, int16_t pan, uint16_t flags = 0x0001, uint32_t kind = 1) {
    formats::Grain g;
    g.kind = kind;
    // A tone reads the same bytes with a layout of its own: single bytes for priority, volume,
    // centre note and bend range, and pairs, low byte first, for the pan, the two ADSR words and
    // the flags.
    g.params[0] = 20;
    g.params[1] = uint8_t(vol);
    g.params[2] = 60;
    g.params[4] = uint8_t(uint16_t(pan) & 0xff);
    g.params[5] = uint8_t(uint16_t(pan) >> 8);
    g.params[8] = 2;
    g.params[9] = 12;
    g.params[10] = 0xff;  // adsr1 0x00ff
    g.params[12] = 0xc0;  // adsr2 0x1fc0
    g.params[13] = 0x1f;
    g.params[14] = uint8_t(flags);
    g.params[15] = uint8_t(flags >> 8);
    return g;
}

// One sound (vol 100, pan 0, group 0) whose program is `grains`.
struct GrainsRig {
    formats::SoundBank bank;
    SoundPlayer player = sound_player_new();
    SpuState spu;
    // Used by run() and not entered in player.playing, so driver ticks do not see it.
    PlayingSound sound;
    explicit GrainsRig(std::vector<formats::Grain> grains) {
        formats::BankSound s;
        s.grain_start = 0;
        // Has to be read before the vector is moved into the bank below.
        s.grain_end = grains.size();
        s.vol = 100;
        bank.grains = std::move(grains);
        bank.sounds = {s};
        std::vector<uint8_t> samples(64, 0);
        samples[16 + 1] = 3;  // the second block ends and repeats: tones sound on
        auto mem = std::make_shared<const std::vector<uint8_t>>(samples);
        spu = spu_state_new(mem, mem->size());
        // run() bypasses sound_start, which would take the volume from the bank, so the same 100
        // is set here.
        sound.volume = 100;
    }
    void run(int32_t handle = 1) { grain_vm_run(player, sound, handle, bank, spu); }
    int32_t start() {
        // Each start gets a new interpreter: whatever has to last from play to play, such as the
        // last block chosen, must live in the player.
        GrainInterpreter interpreter;
        return sound_start(player, bank, spu, interpreter, 0, 1024, kOwnPan, 0, 0);
    }
    uint32_t warnings(const std::string& text) const {
        // A text that was not counted reads as 0, and looking it up with find adds no entry to the
        // map.
        const auto it = player.grain_warnings.find(text);
        return it == player.grain_warnings.end() ? 0 : it->second;
    }
};

int32_t grains_model_draw(uint32_t& seed) {
    // Moves the caller's seed in place, so one variable can follow the player's seed through
    // several draws. The result lies between 0 and 32767.
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 16) & 0x7fff);
}

TEST(GrainVmRun, RegisterGrainsAndTheirOperands) {
    struct Row {
        formats::Grain grain;
        int8_t before;     // the value at the named register before
        bool global;       // which register the result is read from
        size_t index;
        int8_t expected;
    };
    // A register number from 0 up is local and a negative one is global, with -1 as global 0.
    // Results saturate at -128 and 127 instead of wrapping. ADD_REGISTER has the amount first and
    // the register second: 5 added to the 3 in global 2 gives 8.
    const Row rows[] = {
        {grains_g(30, 0, 2, 0x1ff), 5, false, 2, -1},   // the low byte of P1
        {grains_g(30, 0, 9, 7), 0, false, 3, 7},        // local index at most 3
        {grains_g(30, 0, -1, 7), 0, true, 0, 7},        // -1: global 0
        {grains_g(30, 0, -40, 7), 0, true, 31, 7},      // global index at most 31
        {grains_g(32, 0, 1), 126, false, 1, 127},
        {grains_g(32, 0, 1), 127, false, 1, 127},       // stops at 127
        {grains_g(33, 0, -2), -127, true, 1, -128},
        {grains_g(33, 0, -2), -128, true, 1, -128},     // stops at -128
        {grains_g(40, 0, 100, 0), 100, false, 0, 127},  // ADD_REGISTER: P1 is the register
        {grains_g(40, 0, -100, 0), -100, false, 0, -128},
        {grains_g(40, 0, 5, -3), 3, true, 2, 8},
        {grains_g(44, 0, 0, -3), 42, true, 2, 42},      // COPY_REGISTER 0 -> global 2
    };
    for (const Row& r : rows) {
        // Once the first grain is carried out, wait must show the second one's delay of 4.
        GrainsRig rig({r.grain, grains_g(0, 4)});
        // COPY_REGISTER reads local 0, so the value goes into the source here, while index names
        // the destination that is checked.
        if (r.grain.kind == 44) {
            rig.sound.registers[0] = r.before;
        } else if (r.global) {
            rig.player.global_registers[r.index] = r.before;
        } else {
            rig.sound.registers[r.index] = r.before;
        }
        rig.run();
        const int8_t got = r.global ? rig.player.global_registers[r.index] : rig.sound.registers[r.index];
        EXPECT_EQ(int(got), int(r.expected)) << "kind " << r.grain.kind << " before " << int(r.before);
        EXPECT_EQ(rig.sound.pc, 1);
        EXPECT_EQ(rig.sound.wait, 4);
    }
}

TEST(GrainVmRun, RandomRegisterDrawsWithinItsBounds) {
    for (int16_t lo : {int16_t(-3), int16_t(10), int16_t(10)}) {
        const int16_t hi = lo == -3 ? int16_t(4) : lo == 10 ? int16_t(10) : int16_t(2);
        GrainsRig rig({grains_g(31, 0, 1, lo, hi), grains_g(0)});
        rig.player.grain_seed = 77;
        uint32_t seed = 77;
        // Both bounds are included, so -3 to 4 spans 8 values. A span of 1 leaves no choice and
        // still uses up a draw, as the seed check shows.
        const int32_t span = lo < hi ? hi - lo + 1 : 1;
        rig.run();
        EXPECT_EQ(int(rig.sound.registers[1]), lo + grains_model_draw(seed) % span);
        EXPECT_EQ(rig.player.grain_seed, seed);
    }
}

TEST(GrainVmRun, TestRegisterSkipsTheNextGrain) {
    struct Row {
        int16_t mode;
        int8_t value;
        int16_t than;
        bool skips;
    };
    // Mode 0 compares for below and 1 for equal, while 7 and -1 both compare for above. When the
    // condition fails, pc moves on by two.
    const Row rows[] = {
        {0, 4, 5, false}, {0, 5, 5, true},  {0, 6, 5, true},   // runs the next grain while below
        {1, 5, 5, false}, {1, 4, 5, true},  {1, 6, 5, true},   // while equal
        {7, 6, 5, false}, {7, 5, 5, true},  {-1, 4, 5, true},  // while above
    };
    for (const Row& r : rows) {
        // The delays 1 and 2 tell the two landing places apart, so wait confirms what pc says.
        GrainsRig rig({grains_g(34, 0, 0, r.mode, r.than), grains_g(0, 1), grains_g(0, 2)});
        rig.sound.registers[0] = r.value;
        rig.run();
        EXPECT_EQ(rig.sound.pc, r.skips ? 2 : 1) << r.mode << " " << int(r.value);
        EXPECT_EQ(rig.sound.wait, r.skips ? 2 : 1);
    }
}

TEST(GrainVmRun, JumpsLoopsAndEnds) {
    struct Row {
        const char* name;
        std::vector<formats::Grain> grains;
        int32_t pc;
        int32_t next;  // the pc after the grain (when the program goes on)
        bool finished;
        const char* warning;
    };
    // LOOP_END at grain 4 searches backwards and takes the nearest start, 2 and not 1. A loop exit
    // searches forwards and lands after the nearest end: with ends at 2 and 3 it goes to 3.
    // Markers are searched from the top, so of the two with id 9 the one at grain 2 is taken. A
    // loop end or a goto without its target counts a warning and the next grain follows; an exit
    // without a loop end moves on without one.
    const std::vector<Row> rows = {
        {"loop end to its start", {grains_g(0), grains_g(21, 3), grains_g(21, 5), grains_g(0), grains_g(22)}, 4, 2,
         false, nullptr},
        {"loop start at 0", {grains_g(21, 6), grains_g(22)}, 1, 0, false, nullptr},
        {"loop end alone", {grains_g(0), grains_g(22), grains_g(0, 2)}, 1, 2, false, "LOOP_END without LOOP_START"},
        {"loop exit", {grains_g(23), grains_g(0), grains_g(22), grains_g(22, 7)}, 0, 3, false, nullptr},
        {"loop exit alone", {grains_g(23), grains_g(0, 2), grains_g(21)}, 0, 1, false, nullptr},
        {"loop exit, end last", {grains_g(23), grains_g(22)}, 0, 2, true, nullptr},
        {"goto the first marker", {grains_g(0), grains_g(35, 1, 8), grains_g(35, 2, 9), grains_g(35, 3, 9),
                                   grains_g(36, 0, 9)}, 4, 2, false, nullptr},
        {"goto a missing marker", {grains_g(35, 1, 8), grains_g(36, 0, 9), grains_g(0, 4)}, 1, 2, false,
         "GOTO_MARKER to a missing marker"},
        {"end", {grains_g(24), grains_g(0, 3)}, 0, 1, true, nullptr},
        {"jump to end", {grains_g(43), grains_g(0), grains_g(0)}, 0, 3, true, nullptr},
        {"past the last grain", {grains_g(0), grains_g(0)}, 1, 2, true, nullptr},
    };
    for (const Row& r : rows) {
        GrainsRig rig(r.grains);
        rig.sound.pc = r.pc;
        // An unlikely value, so that a matching delay proves wait was assigned and neither left
        // over nor added to.
        rig.sound.wait = -9;
        rig.run();
        EXPECT_EQ(rig.sound.pc, r.next) << r.name;
        EXPECT_EQ(rig.sound.finished != 0, r.finished) << r.name;
        // For a finished program next may lie past the list, where there is no delay to compare
        // with.
        if (!r.finished) {
            EXPECT_EQ(uint32_t(rig.sound.wait), r.grains[size_t(r.next)].delay) << r.name;
        }
        if (r.warning != nullptr) {
            EXPECT_EQ(rig.warnings(r.warning), 1u) << r.name;
        } else {
            EXPECT_TRUE(rig.player.grain_warnings.empty()) << r.name;
        }
    }
}

TEST(GrainVmRun, GotoRandomMarkerDrawsTheIdWithinItsBounds) {
    // Markers 3, 4 and 5 at grains 1, 2 and 3; the jump at grain 4.
    struct Row {
        int16_t lo, hi;
    };
    const Row rows[] = {{3, 5}, {4, 4}, {5, 3}, {4, 5}};
    for (const Row& r : rows) {
        for (const uint32_t seed0 : {1u, 99u, 31337u}) {
            GrainsRig rig({grains_g(0), grains_g(35, 1, 3), grains_g(35, 2, 4), grains_g(35, 3, 5),
                           grains_g(37, 0, r.lo, r.hi)});
            rig.sound.pc = 4;
            rig.player.grain_seed = seed0;
            uint32_t seed = seed0;
            // A low bound above the high one counts as a span of 1, so {5, 3} gives id 5.
            const int32_t span = r.lo < r.hi ? r.hi - r.lo + 1 : 1;
            const int32_t id = r.lo + grains_model_draw(seed) % span;
            rig.run();
            // Marker n sits at grain n - 2 and also has the delay n - 2, so the same expression
            // checks the place and the wait.
            EXPECT_EQ(rig.sound.pc, id - 2) << r.lo << " " << r.hi << " " << seed0;
            EXPECT_EQ(rig.sound.wait, id - 2) << "the marker's own delay";
        }
    }
    // Neither id 8 nor id 9 has a marker, so whatever is drawn the jump fails and the program goes
    // on at grain 2.
    GrainsRig rig({grains_g(35, 0, 3), grains_g(37, 0, 8, 9), grains_g(0, 6)});
    rig.sound.pc = 1;
    rig.run();
    EXPECT_EQ(rig.sound.pc, 2);
    EXPECT_EQ(rig.warnings("GOTO_RANDOM_MARKER to a missing marker"), 1u);
}

TEST(GrainVmRun, KindsTheDriverDoesNotCarryOutAreCounted) {
    struct Row {
        uint32_t kind;
        const char* warning;  // none: the grain does nothing
    };
    const Row rows[] = {
        {0, nullptr},  {20, nullptr},  {21, nullptr}, {35, nullptr},
        {2, "XREF grain"}, {3, "XREF grain"}, {5, "child sound grain"}, {6, "child sound grain"},
        {7, "plugin message grain"}, {8, "branch grain"}, {10, "unknown grain type"}, {19, "unknown grain type"},
        {45, "unknown grain type"}, {0xffffffff, "unknown grain type"},
    };
    for (const Row& r : rows) {
        GrainsRig rig({grains_g(r.kind, 0, 1, 1, 1), grains_g(0, 2)});
        // A copy from before the run, to show that a kind without effect leaves the seed and the
        // global registers alone.
        const SoundPlayer before = rig.player;
        rig.run();
        EXPECT_EQ(rig.sound.pc, 1) << r.kind;
        EXPECT_EQ(rig.sound.wait, 2) << r.kind;
        EXPECT_EQ(rig.player.grain_seed, before.grain_seed) << r.kind;
        EXPECT_EQ(rig.player.global_registers, before.global_registers) << r.kind;
        EXPECT_EQ(rig.sound.registers, (std::array<int8_t, 4>{})) << r.kind;
        if (r.warning == nullptr) {
            EXPECT_TRUE(rig.player.grain_warnings.empty()) << r.kind;
        } else {
            EXPECT_EQ(rig.player.grain_warnings, (std::map<std::string, uint32_t>{{r.warning, 1}})) << r.kind;
        }
    }
}

// Program: block choice over three blocks of two grains; block k sets global
// 0 to k and counts global 2 + k; the grain after the blocks sets global 1.
std::vector<formats::Grain> grains_block_program(uint32_t kind, int16_t first) {
    // The choosing grain holds the number of blocks, the number of grains in each, and the word
    // that sets the first choice.
    std::vector<formats::Grain> g = {grains_g(kind, 0, 3, 2, first)};
    for (int16_t k = 0; k < 3; ++k) {
        g.push_back(grains_g(30, 0, -1, k));
        // Register -3 - k is global 2 + k, which gives each block a counter of its own.
        g.push_back(grains_g(32, 0, int16_t(-3 - k)));
    }
    g.push_back(grains_g(30, 0, -2, 99));
    return g;
}

TEST(GrainVmRun, PlayNextBlockCyclesFromTheThirdWordAcrossPlays) {
    GrainsRig rig(grains_block_program(39, 1));
    // With 1 as the third word the first play takes block 1; the choice then goes up by one and
    // wraps at 3. Each play is a new sound, so the position is remembered by the player.
    const int expected[] = {1, 2, 0, 1, 2, 0, 1};
    for (size_t play = 0; play < std::size(expected); ++play) {
        // Cleared each time, so that 99 proves the last grain ran in this play and not in an
        // earlier one.
        rig.player.global_registers[1] = 0;
        const int32_t h = rig.start();
        EXPECT_EQ(int(rig.player.global_registers[0]), expected[play]) << play;
        EXPECT_EQ(int(rig.player.global_registers[1]), 99) << "the grain after the blocks runs";
        EXPECT_EQ(rig.player.playing.count(h), 1u);
        // No grain here has a delay, so the program is over before start() returns; the entry
        // stays listed because no tick has removed it.
        EXPECT_EQ(rig.player.playing.at(h).finished, 1);
    }
    // Each block ran its two grains once per choice and no other block's.
    EXPECT_EQ(int(rig.player.global_registers[2]), 2);
    EXPECT_EQ(int(rig.player.global_registers[3]), 3);
    EXPECT_EQ(int(rig.player.global_registers[4]), 2);
}

TEST(GrainVmRun, PlayRandomBlockNeverRepeatsItsLastChoice) {
    GrainsRig rig(grains_block_program(25, 2));
    rig.player.grain_seed = 12345;
    uint32_t seed = 12345;
    // The third word, 2, counts as the choice made before the first play.
    int32_t last = 2;
    int counts[3] = {0, 0, 0};
    for (int play = 0; play < 60; ++play) {
        int32_t m = grains_model_draw(seed) % 3;
        // A draw equal to the last choice moves on to the next block instead of being repeated, so
        // a play costs exactly one draw. After block 2 a draw of 2 gives block 0.
        if (m == last) m = m + 1 >= 3 ? 0 : m + 1;
        rig.start();
        ASSERT_EQ(int(rig.player.global_registers[0]), m) << play;
        EXPECT_NE(m, last) << play;
        last = m;
        counts[m] += 1;
    }
    EXPECT_EQ(counts[0] + counts[1] + counts[2], int(rig.player.global_registers[2] + rig.player.global_registers[3] +
                                                     rig.player.global_registers[4]));
    // The product is above 0 just when each of the three blocks was picked at least once.
    EXPECT_GT(counts[0] * counts[1] * counts[2], 0);
    EXPECT_EQ(rig.player.grain_seed, seed);
}

TEST(GrainVmRun, ARandomChoiceOfOneBlockAlwaysTakesIt) {
    for (const int16_t blocks : {int16_t(1), int16_t(0), int16_t(-4)}) {
        // The third word, 5, lies outside the choice of one block, and block 0 is still taken.
        // Counts of 0 and -4 are treated as one block for the choice.
        GrainsRig rig({grains_g(25, 0, blocks, 1, 5), grains_g(30, 0, -1, 10), grains_g(32, 0, -2), grains_g(24)});
        for (uint32_t play = 0; play < 12; ++play) {
            // A different seed for each play, so that the result does not rest on one lucky draw.
            rig.player.grain_seed = play * 7919u + 3u;
            rig.player.global_registers[0] = 0;
            rig.start();
            EXPECT_EQ(int(rig.player.global_registers[0]), 10) << blocks << " " << play;
            EXPECT_EQ(rig.player.choice_memory.at({0, 0}), 0) << blocks << " " << play;
        }
        // A negative count sends the skip backwards out of the list: the program ends.
        EXPECT_EQ(int(rig.player.global_registers[1]), blocks < 0 ? 0 : 12) << blocks << ": the grain after the block";
    }
}

TEST(GrainVmRun, RandomDelayAndBends) {
    {
        GrainsRig rig({grains_g(26, 0, 5), grains_g(0, 10)});
        rig.player.grain_seed = 9;
        uint32_t seed = 9;
        rig.run();
        // The extra wait is a draw modulo P0 on top of the next grain's delay, so 10 to 14 ticks
        // here.
        EXPECT_EQ(rig.sound.wait, 10 + grains_model_draw(seed) % 5);
    }
    // n = 1 still draws; the words after n are not part of it.
    {
        GrainsRig rig({grains_g(26, 0, 1, 0, 0x7f7f), grains_g(0, 10)});
        rig.player.grain_seed = 9;
        uint32_t seed = 9;
        grains_model_draw(seed);
        rig.run();
        EXPECT_EQ(rig.sound.wait, 10);
        EXPECT_EQ(rig.player.grain_seed, seed);
        GrainsRig wide({grains_g(26, 0, 3, 0, 0x7f7f), grains_g(0, 10)});
        wide.player.grain_seed = 9;
        uint32_t s2 = 9;
        wide.run();
        EXPECT_EQ(wide.sound.wait, 10 + grains_model_draw(s2) % 3);
    }
    {
        formats::Grain g = grains_g(26);
        g.params[0] = 0;
        g.params[3] = 0x80;  // n below 1: no draw, no extra
        GrainsRig rig({g, grains_g(0, 10)});
        rig.run();
        EXPECT_EQ(rig.sound.wait, 10);
        EXPECT_EQ(rig.player.grain_seed, 1u);
    }
    // RANDOM_BEND: a seed whose next draw is 32767 maps to -32768; another
    // seed scales the draw.
    uint32_t top = 0;
    // The search needs no bound: the multiplier is odd, so each 32-bit state follows from some
    // seed, including the states that draw 32767.
    for (uint32_t s = 0;; ++s) {
        uint32_t t = s;
        if (grains_model_draw(t) == 32767) {
            top = s;
            break;
        }
    }
    for (const uint32_t seed0 : {top, 4242u}) {
        GrainsRig rig({grains_g(27, 0, 50), grains_g(0)});
        rig.player.grain_seed = seed0;
        uint32_t seed = seed0;
        const int32_t r = grains_model_draw(seed);
        // A draw of 0 gives -32768 and 32766 gives 32764. The formula alone would turn 32767 into
        // +32767, hence the separate case. The product r * 65535 still fits in 32 bits for the
        // largest draw.
        const int32_t x = r == 32767 ? -32768 : r * 65535 / 32767 - 32768;
        rig.run();
        // P0 is a percentage of the full bend: 50 percent of -32768 is -16384.
        EXPECT_EQ(rig.sound.bend, 50 * x / 100) << seed0;
        EXPECT_EQ(rig.sound.eff_bend, rig.sound.bend);
        if (seed0 == top) {
            EXPECT_EQ(rig.sound.bend, -16384);
        }
    }
    struct Row {
        uint32_t kind;
        int16_t p0;
        int32_t eff_bend;
        int32_t bend;
    };
    // Kind 28 sets the bend and kind 29 adds to the effective one, cut to 16 bits. Upwards both
    // scale by 32767 / 127, so 64 gives 16512. Downwards they differ: for kind 28 a step is 256,
    // but for kind 29 the -1 counts as -258, and 5 - 258 = -253.
    const Row rows[] = {
        {28, -1, 0, -256},      {28, -128, 0, -32768}, {28, 127, 0, 32767}, {28, 64, 0, 16512},
        {29, 64, 100, 16612},   {29, 127, 30000, 32767}, {29, -127, -30000, -32768}, {29, -1, 5, -253},
    };
    for (const Row& r : rows) {
        GrainsRig rig({grains_g(r.kind, 0, r.p0), grains_g(0)});
        rig.sound.eff_bend = r.eff_bend;
        // A stray value that would show up in the result if kind 29 built on bend instead of
        // eff_bend.
        rig.sound.bend = 1;
        rig.run();
        EXPECT_EQ(rig.sound.bend, r.bend) << r.kind << " " << r.p0;
        EXPECT_EQ(rig.sound.eff_bend, r.bend) << "the pitch refresh ran";
    }
}

TEST(GrainVmRun, ABendGrainRetunesTheSoundsVoices) {
    GrainsRig rig({grains_tone(100, 0), grains_g(28, 1, 64), grains_g(0, 1)});
    // start() plays the tone and stops at the bend grain's delay of 1, so the pitch can be read
    // before and after the bend.
    const int32_t h = rig.start();
    PlayingSound& s = rig.player.playing.at(h);
    ASSERT_EQ(s.voices.size(), 1u);
    const uint64_t voice = s.voices[0].voice;
    EXPECT_EQ(rig.spu.voices[voice].pitch, uint16_t(tone_voice_pitch(0, 0, s.voices[0].tone)));
    GrainInterpreter interpreter;
    sound_driver_tick(rig.player, rig.bank, rig.spu, interpreter);
    EXPECT_EQ(s.bend, 16512);
    EXPECT_EQ(rig.spu.voices[voice].pitch, uint16_t(tone_voice_pitch(0, 16512, s.voices[0].tone)));
    // Without this the check above could pass with no retune at all, if both bends gave the same
    // pitch.
    EXPECT_NE(rig.spu.voices[voice].pitch, uint16_t(tone_voice_pitch(0, 0, s.voices[0].tone)));
}

TEST(GrainVmRun, ToneOperandsPickVolumeAndPan) {
    struct Row {
        int8_t vol;
        int16_t pan;
        int32_t tone_volume;
        int32_t tone_pan;
    };
    // Local registers 10, -7, 127, 64; global register 0 = 33, 31 = -127.
    const Row rows[] = {
        {90, 30, 90, 30},     {0, 0, 0, 0},        {90, 400, 90, 40},    {-1, -1, 10, 10 * 360 / 127},
        {-2, -2, 0, 360 - 7 * 360 / 127},   {-3, -3, 127, 0},  {-4, -4, 64, 64 * 360 / 127},
        {-6, -6, 33, 33 * 360 / 127},       {-37, -37, 0, 0},  {-128, -1000, 0, 0},
    };
    // From 0 up an operand is a plain value, with the pan taken modulo 360. -1 to -4 name the
    // local registers, -5 a random draw, and -6 to -37 the global registers 0 to 31. A register
    // used as pan is scaled by 360 / 127: 10 gives 28, -7 gives 360 - 19 = 341, and 127 gives a
    // full turn, which is 0 again. A register below 0 used as volume gives 0.
    for (const Row& r : rows) {
        GrainsRig rig({grains_tone(r.vol, r.pan), grains_g(0, 5)});
        rig.sound.registers = {10, -7, 127, 64};
        rig.player.global_registers[0] = 33;
        rig.player.global_registers[31] = -127;
        rig.run(7);
        ASSERT_EQ(rig.sound.voices.size(), 1u) << int(r.vol);
        EXPECT_EQ(rig.sound.voices[0].tone_volume, r.tone_volume) << int(r.vol);
        EXPECT_EQ(rig.sound.voices[0].tone_pan, r.tone_pan) << r.pan;
    }
    // -5 draws: the volume first (mod 127), then the pan (mod 360).
    GrainsRig rig({grains_tone(-5, -5), grains_g(0)});
    rig.player.grain_seed = 31;
    uint32_t seed = 31;
    const int32_t v = grains_model_draw(seed) % 127;
    const int32_t p = grains_model_draw(seed) % 360;
    rig.run();
    EXPECT_EQ(rig.sound.voices[0].tone_volume, v);
    EXPECT_EQ(rig.sound.voices[0].tone_pan, p);
}

TEST(GrainVmRun, AToneKeysAVoiceOnAndClaimsIt) {
    GrainsRig rig({grains_g(0), grains_tone(90, 30, 0x0001, 9), grains_g(0, 2)});
    rig.sound.pc = 1;
    rig.sound.pan = 350;
    rig.sound.lfo_pan = 20;
    // Half of 1024, so the volume becomes 100 * 512 >> 10 = 50. The pan of 350 + 20 = 370 wraps to
    // 10.
    rig.sound.volume_scale = 512;
    // Effective note and bend are set directly and note and bend left alone: the tone uses the
    // effective values as they stand, whereas it works out the effective volume and pan anew.
    rig.sound.eff_note = 256;
    rig.sound.eff_bend = -8000;
    rig.sound.group = 1;
    rig.player.tick_count = 17;
    rig.run(5);
    EXPECT_EQ(rig.sound.eff_volume, 50);
    EXPECT_EQ(rig.sound.eff_pan, 10);
    ASSERT_EQ(rig.sound.voices.size(), 1u);
    const SoundVoiceEntry& e = rig.sound.voices[0];
    EXPECT_EQ(e.voice, 24u) << "group 1's range starts at 24";
    const SpuVoice& voice = rig.spu.voices[e.voice];
    // The sound's refreshed 50 and 10 are combined with the grain's own 90 and 30.
    const PanPair lr = pan_volume(rig.player, 50, 10, 90, 30);
    EXPECT_EQ(voice.envelope.phase, kEnvAttack);
    EXPECT_EQ(voice.envelope.adsr1, 0x00ff);
    EXPECT_EQ(voice.envelope.adsr2, 0x1fc0);
    EXPECT_EQ(voice.reverb, 1);
    // cents = -8000 * 128 * 2 / 32768 = -62; note = 256 + 7680 - 62.
    EXPECT_EQ(voice.pitch, uint16_t(formats::tone_pitch(60, 0, (256 + 7680 - 62) / 128, (256 + 7680 - 62) % 128)));
    EXPECT_EQ(voice.volume, voice_volume_register(rig.player, lr.left, lr.right, 1));
    EXPECT_NE(voice.volume, 0u);
    // The claim records what later ownership and priority checks need: handle 5, tick 17, the two
    // side volumes, the count left by the key-on, the grain's priority 20 and group 1.
    EXPECT_EQ(rig.player.claims[e.voice],
              (VoiceClaim{kClaimSound, 5, 17, lr.left, lr.right, voice.key_on_count, 20, 1}));
    EXPECT_EQ(rig.player.tones_started, 1u);
    EXPECT_EQ(rig.sound.pc, 2);
    EXPECT_EQ(rig.sound.wait, 2);
    // Without the reverb bit the voice does not feed the reverb.
    GrainsRig dry({grains_tone(90, 30, 0x0000), grains_g(0)});
    dry.run();
    EXPECT_EQ(dry.spu.voices[dry.sound.voices.at(0).voice].reverb, 0);
}

TEST(GrainVmRun, TonesThatDoNotPlay) {
    struct Row {
        uint16_t flags;
        bool voices_taken;
        const char* warning;
        uint32_t failures;
    };
    // 0x0018 sets both refused bits and is counted as a noise tone, so that bit takes precedence.
    // The last row is an ordinary tone that fails because all voices are held.
    const Row rows[] = {
        {0x0008, false, "noise tone", 0},
        {0x0010, false, "reverb-only tone", 0},
        {0x0018, false, "noise tone", 0},
        {0x0001, true, nullptr, 1},
    };
    for (const Row& r : rows) {
        // Operands of -5 draw random numbers, which makes the seed a witness of whether they were
        // read.
        GrainsRig rig({grains_tone(-5, -5, r.flags), grains_g(0)});
        if (r.voices_taken)
            for (VoiceClaim& c : rig.player.claims) c.state = kClaimHeld;
        rig.run();
        EXPECT_TRUE(rig.sound.voices.empty()) << r.flags;
        EXPECT_EQ(rig.player.tones_started, 0u);
        EXPECT_EQ(rig.player.voice_failures, r.failures) << r.flags;
        // The tone that finds no voice has moved the seed all the same, so its operands are read
        // before the lack of a voice ends it.
        EXPECT_EQ(rig.player.grain_seed == 1u, r.warning != nullptr) << "operands are read only for a tone that plays";
        if (r.warning != nullptr) {
            EXPECT_EQ(rig.warnings(r.warning), 1u);
        }
        // The sound's volume and pan were refreshed all the same.
        EXPECT_EQ(rig.sound.eff_volume, 100);
    }
}

TEST(GrainVmRun, LfoSetUp) {
    struct Row {
        uint8_t slot, target, waveform, flags;
        uint16_t duty, phase;
        int16_t depth;
        int32_t rate;
        size_t at;  // the slot used
        int32_t scaled_depth;
        int32_t value;
        int32_t start_phase;
    };
    // scaled_depth is the depth times the target's full range >> 10: the sound's volume 100 for
    // target 1, 180 for the pan, 6096 for the note and 32767 for the bend. A depth of 1000 on the
    // pan gives 175. Target 7 has no range and gets 0. Slot 9 is held to the last slot, 3, and the
    // duty is kept in value for the square wave alone.
    const Row rows[] = {
        {0, 1, 1, 0, 600, 3, 512, 64, 0, 512 * 100 >> 10, 0, 3 << 16},
        {2, 2, 2, 1, 600, 0x7ff, 1000, 8, 2, 1000 * 180 >> 10, 600, 0x7ff << 16},
        {9, 3, 3, 0, 600, 0, -100, 8, 3, -100 * 6096 >> 10, 0, 0},
        {1, 4, 4, 0, 600, 0, 200, 8, 1, 200 * 32767 >> 10, 0, 0},
        {1, 7, 4, 0, 600, 0, 200, 8, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        formats::Grain g = grains_g(4);
        // Slot, target, waveform and flags are single bytes. Duty, depth and start phase are pairs
        // at 4, 6 and 10, low byte first, and the rate fills bytes 12 to 15.
        g.params[0] = r.slot, g.params[1] = r.target, g.params[3] = r.waveform, g.params[8] = r.flags;
        g.params[4] = uint8_t(r.duty), g.params[5] = uint8_t(r.duty >> 8);
        g.params[6] = uint8_t(uint16_t(r.depth)), g.params[7] = uint8_t(uint16_t(r.depth) >> 8);
        g.params[10] = uint8_t(r.phase), g.params[11] = uint8_t(r.phase >> 8);
        for (size_t k = 0; k < 4; ++k) g.params[12 + k] = uint8_t(uint32_t(r.rate) >> (8 * k));
        g.params[2] = 0xee, g.params[9] = 0xee;  // not used
        GrainsRig rig({g, grains_g(0)});
        rig.sound.lfos[r.at].noise_state = 1;  // left by an earlier random wave
        rig.run();
        const Lfo& lfo = rig.sound.lfos[r.at];
        EXPECT_EQ(lfo.noise_state, 0) << "a new set-up starts the noise afresh";
        EXPECT_EQ(lfo.target, r.target);
        EXPECT_EQ(lfo.waveform, r.waveform);
        EXPECT_EQ(lfo.flags, r.flags);
        EXPECT_EQ(lfo.depth, r.depth);
        EXPECT_EQ(lfo.rate, r.rate);
        EXPECT_EQ(lfo.scaled_depth, r.scaled_depth) << int(r.target);
        EXPECT_EQ(lfo.value, r.value);
        EXPECT_EQ(lfo.updates, 1u) << "one step at once";
        // The start phase is given in whole steps, hence the shift by 16 in the rows. Set-up
        // counts as the first update and moves the phase by twice the rate.
        EXPECT_EQ(lfo.phase, r.start_phase + 2 * r.rate) << "the step advanced the phase";
    }
    // Random start phase and the random waveform's two draws.
    formats::Grain g = grains_g(4);
    // Waveform 5 is the random wave and flag 2 asks for a random start phase; target 3 keeps the
    // slot switched on.
    g.params[1] = 3, g.params[3] = 5, g.params[8] = 2;
    GrainsRig rig({g, grains_g(0)});
    rig.player.grain_seed = 555;
    uint32_t seed = 555;
    grains_model_draw(seed);
    // Bits 16 to 26 of the new state form a whole step from 0 to 2047 without a fraction. The rate
    // is 0, so the phase is still the same after the first step.
    const int32_t phase = int32_t(seed & 0x7ff0000u);
    const int32_t first = grains_model_draw(seed);
    grains_model_draw(seed);
    rig.run();
    const Lfo& lfo = rig.sound.lfos[0];
    EXPECT_EQ(lfo.phase, phase);
    // Set-up makes the first half's two draws itself and marks them as done, so the step that
    // follows in that half holds the value.
    EXPECT_EQ(lfo.noise_state, 1);
    EXPECT_EQ(lfo.value, (seed & 0x10000u) != 0 ? -first : 0);
    EXPECT_EQ(rig.player.grain_seed, seed) << "waveform 5 with h < 1024 draws nothing more";
    // Target 0 turns the slot off and touches nothing else.
    formats::Grain off = grains_g(4);
    off.params[0] = 1;
    off.params[3] = 4;
    GrainsRig rig2({off, grains_g(0)});
    rig2.sound.lfos[1].waveform = 3;
    rig2.sound.lfos[1].rate = 77;
    rig2.run();
    // Waveform 0 is the off state. The old rate survives and updates stays at 0, so no step was
    // taken either.
    EXPECT_EQ(rig2.sound.lfos[1].waveform, 0);
    EXPECT_EQ(rig2.sound.lfos[1].rate, 77);
    EXPECT_EQ(rig2.sound.lfos[1].updates, 0u);
}

TEST(GrainVmRun, WaitReleaseAndSilenceVoices) {
    // Without live voices WAIT_FOR_VOICES passes at once.
    {
        GrainsRig rig({grains_g(38), grains_g(0, 3)});
        rig.run();
        EXPECT_EQ(rig.sound.pc, 1);
        EXPECT_EQ(rig.sound.wait, 3);
    }
    for (const uint32_t kind : {38u, 41u, 42u}) {
        // The delay of 3 holds the grain under test back until the third tick, which leaves time
        // to hand voice b to another owner first.
        GrainsRig rig({grains_tone(100, 0), grains_tone(100, 0), grains_g(kind, 3), grains_g(0, 3)});
        const int32_t h = rig.start();
        PlayingSound& s = rig.player.playing.at(h);
        ASSERT_EQ(s.voices.size(), 2u);
        const uint64_t a = s.voices[0].voice;
        const uint64_t b = s.voices[1].voice;
        rig.player.claims[b].owner = 99;  // another sound's now
        GrainInterpreter interpreter;
        for (int k = 0; k < 3; ++k) sound_driver_tick(rig.player, rig.bank, rig.spu, interpreter);
        if (kind == 38) {
            EXPECT_EQ(s.pc, 2) << "waits while a voice sounds";
            // One tick more than the delay of 3 that both the waiting grain and the one after it
            // carry.
            EXPECT_EQ(s.wait, 4);
            EXPECT_EQ(s.voices.size(), 1u) << "pruned";
        } else {
            EXPECT_EQ(rig.spu.voices[a].envelope.phase, kEnvRelease);
            EXPECT_NE(rig.spu.voices[b].envelope.phase, kEnvRelease);
            // Kinds 41 and 42 both release voice a, and 42 also sets its volume to 0. Voice b is
            // left alone because its claim names another owner.
            EXPECT_EQ(rig.spu.voices[a].volume == 0, kind == 42);
            EXPECT_NE(rig.spu.voices[b].volume, 0u);
            EXPECT_EQ(s.pc, 3);
        }
    }
}

// A loop whose grains all have delay 0 waits a tick after 65,536 grains in
// one call, and goes on from there at the next tick.
TEST(GrainVmRun, AGrainLoopWithoutDelayWaitsATick) {
    // Both programs are laps of three grains, one closed by a loop end and the other by a goto
    // back to its marker, so the limit is shown to cover both ways of looping.
    const std::vector<std::vector<formats::Grain>> programs = {
        {grains_g(21), grains_g(32, 0, -1), grains_g(22)},
        {grains_g(35, 0, 4), grains_g(0), grains_g(36, 0, 4)},
    };
    for (const auto& program : programs) {
        GrainsRig rig(program);
        const int32_t h = rig.start();
        ASSERT_EQ(rig.player.playing.count(h), 1u);
        PlayingSound& s = rig.player.playing.at(h);
        EXPECT_EQ(s.wait, 1);
        EXPECT_EQ(s.finished, 0);
        EXPECT_EQ(rig.warnings("grain loop without delay"), 1u);
        // 65,536 grains are one grain past a whole number of laps of three.
        EXPECT_EQ(s.pc, 1);
        GrainInterpreter interpreter;
        sound_driver_tick(rig.player, rig.bank, rig.spu, interpreter);
        EXPECT_EQ(rig.warnings("grain loop without delay"), 2u);
        // The second round starts at grain 1, and 65,536 = 3 * 21,845 + 1 again ends one grain
        // further on. The position is kept between rounds and not reset.
        EXPECT_EQ(s.pc, 2);
        EXPECT_EQ(s.wait, 1);
    }
    // A loop with a delay never hits the limit.
    GrainsRig rig({grains_g(21), grains_g(0, 1), grains_g(22)});
    // The start ends at the delay of 1 inside the loop, long before the limit.
    rig.start();
    EXPECT_TRUE(rig.player.grain_warnings.empty());
}

TEST(LfoStep, ABankRateAtTheLimitWrapsThePhase) {
    formats::Grain g = grains_g(4);
    g.params[1] = 4, g.params[3] = 4;
    for (size_t k = 0; k < 4; ++k) g.params[12 + k] = uint8_t(0x7fffffffu >> (8 * k));
    GrainsRig rig({g, grains_g(0)});
    rig.run();
    // Twice the rate 0x7fffffff is 0xfffffffe, which reads as -2 in the signed phase.
    EXPECT_EQ(rig.sound.lfos[0].phase, int32_t(0xfffffffeu));
}

}  // namespace
}  // namespace qz::game
