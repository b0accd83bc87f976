// The laser gates of level 5: their first tick, the one beam request a frame
// through the frame word, the shared voice kept on the nearest active gate,
// the switch that turns a gate off, the beams of a group against a plain
// model (quads and pulse), and a headless run of four gates in two groups
// with their switch, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/laser_gate.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace lgp = laser_gate_pvar;

// Index of the gate's row in kUnitRows. Beam requests carry the same number as their value, so the
// tests use it to recognise them, and the first test checks it against the name in the table.
constexpr uint16_t kGateRow = 50;  // "U183"
constexpr uint64_t kSwitchSlot = 5;
constexpr uint16_t kSwitchClass = 839;
// Key of the frame word in console_globals, spelled out as a literal so that a change of the key
// the update writes under makes these tests fail.
constexpr uint32_t kFrameWord = 0x161d38;

// Four gates (slots 1..4): 1 and 2 in group 1, 3 and 4 in group 2, all
// linked to the switch in slot 5 and sharing the voice entry at byte 8 of a
// 16-byte marker buffer. The camera sits at the origin.
struct GateRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    // Starts at 1 because an absent frame word counts as 0, so a tick at frame 0 would ask for no
    // beams.
    uint64_t frame = 1;
    GateRig() {
        level.game.marker_buffer.assign(16, 0);
        // Four entries, so groups 0 and 3 exist without being in use and group 4 is the first one
        // past the table.
        level.game.groups.groups.assign(4, std::nullopt);
        level.game.groups.groups[1] = std::vector<uint16_t>{1, 2};
        level.game.groups.groups[2] = std::vector<uint16_t>{3, 4};
        // The gates stand on the x axis at 10, 20, 30 and 40; the distances in the voice cases
        // below follow from these positions.
        for (uint64_t s = 1; s <= 4; ++s) add(s, s <= 2 ? 1 : 2, {10.0f * static_cast<float>(s), 0.0f, 0.0f});
        MobyRecord& sw = level.table.records[kSwitchSlot];
        sw.class_id = kSwitchClass;
        sw.state = 1;
        sw.scene_state = 0;
        level.rig->sound.owner_moves = true;
    }
    void add(uint64_t s, uint8_t group, std::array<float, 3> at) {
        MobyRecord& m = level.table.records[s];
        m.class_id = kLaserGateClass;
        m.state = 0;
        m.group = group;
        m.kept_in_grid = 1;
        m.always_active = 1;
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        // The zeroed block has to be there before the two writes below, which put the link and the
        // voice slot into it.
        m.pvars.assign(lgp::kBlock, 0);
        pvar_write_u32(level.table, s, lgp::kLink, kSwitchSlot);
        pvar_write_u32(level.table, s, lgp::kVoiceSlot, 8);
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    // Reads bytes 8 to 11 as a little-endian signed word. Four bytes of 0xff give -1, the value
    // that stands for no voice.
    int32_t entry() {
        const auto& b = level.game.marker_buffer;
        return static_cast<int32_t>(uint32_t{b[8]} | uint32_t{b[9]} << 8 | uint32_t{b[10]} << 16 |
                                    uint32_t{b[11]} << 24);
    }
    void set_entry(int32_t v) {
        for (int i = 0; i < 4; ++i) level.game.marker_buffer[8 + i] = static_cast<uint8_t>(uint32_t(v) >> (8 * i));
    }
    void camera(float x, float y = 0.0f, float z = 0.0f) { level.view_position = {f(x), f(y), f(z), f(0.0f)}; }
    // The slots share one context and so one frame number, and they update in the order given.
    // That order decides which gate makes the frame's beam request.
    void tick(std::initializer_list<uint64_t> slots, uint64_t at_frame) {
        ServicesContext ctx = level.context(at_frame);
        for (uint64_t s : slots) laser_gate_update(ctx, s);
    }
    void tick(std::initializer_list<uint64_t> slots) { tick(slots, frame++); }
    // Every gate past its first tick, the word at a frame of its own.
    void set_up() {
        tick({1, 2, 3, 4}, 1000);
        level.game.deferred.calls.clear();
        level.game.moby_events.clear();
    }
    auto& sound() { return level.rig->sound; }
};

// ---- Rows and first tick ------------------------------------------------------------------

TEST(LaserGate, RowRunsTheGateAndTheHookDrawsItsBeams) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U183") continue;
        EXPECT_EQ(unit_routines()[k], &laser_gate_update);
        EXPECT_EQ(k, kGateRow);
        ++found;
    }
    // Counting the matches catches both a missing row and a second row of the same name.
    EXPECT_EQ(found, 1);
    GateRig rig;
    rig.set_up();
    rig.level.game.console_globals[kFrameWord] = 9;
    LevelUnitHooks hooks;
    const FxBatch hooked = hooks.rorive_u183_batch_hook(rig.level.table, rig.level.game, 1);
    ASSERT_TRUE(hooked.has_value());
    EXPECT_EQ(hooked, laser_gate_beams(rig.level.table, rig.level.game, 1));
    // Two active gates in group 1, five beams each, two quads a beam: 2 * 5 * 2 = 20.
    EXPECT_EQ(hooked->prims.size(), 20u);
    // The table size is the first row that does not exist; asking for it yields no batch rather
    // than an empty one.
    EXPECT_FALSE(laser_gate_beams(rig.level.table, rig.level.game, rig.level.table.size()).has_value());
}

TEST(LaserGate, FirstTickHidesTheGateAndClearsItsVoiceEntry) {
    GateRig rig;
    // The entry starts at 7 so that the -1 below must have been written by the tick, and the
    // camera stands on gate 1 so that a voice would be in reach if the tick went on to the sound.
    rig.set_entry(7);
    rig.camera(10.0f);
    rig.tick({1});
    const MobyRecord& g = rig.m(1);
    EXPECT_EQ(g.state, 1);
    EXPECT_EQ(g.always_active, 0);
    EXPECT_EQ(g.flags & 0x1, 0x1);
    EXPECT_EQ(rig.entry(), -1);
    // The first tick does nothing else: no request, no sound.
    EXPECT_TRUE(rig.level.game.deferred.calls.empty());
    EXPECT_TRUE(rig.level.game.moby_events.empty());
    EXPECT_EQ(rig.level.game.console_globals.count(kFrameWord), 0u);
}

// A voice entry takes four bytes of the 16-byte marker buffer, so slot 12 (bytes 12 to 15) is the
// last that fits and slot 13 would need byte 16. With a bad slot the gate still goes to state 1
// and just skips the write; with a block under 8 bytes even the state stays 0. The rig reads the
// entry at byte 8, which is why the valid slot 12 still shows 7 there.
TEST(LaserGate, ShortBlockOrOutsideVoiceSlotIsLeftAlone) {
    struct Case {
        const char* name;
        uint64_t block;
        int32_t voice_slot;
        uint8_t state_after;
        int32_t entry_after;
    };
    const Case cases[] = {
        {"block of 7 bytes: nothing at all", 7, 8, 0, 7},
        {"block of 8 bytes", 8, 8, 1, -1},
        {"negative voice slot", 8, -4, 1, 7},
        {"voice slot whose last byte is outside", 8, 13, 1, 7},
        {"voice slot ending at the buffer's end", 8, 12, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        rig.set_entry(7);
        rig.m(1).pvars.assign(c.block, 0);
        // A 7-byte block is left zeroed, since the case is about the block's length and not about
        // its contents.
        if (c.block >= 8) pvar_write_u32(rig.level.table, 1, lgp::kVoiceSlot, uint32_t(c.voice_slot));
        rig.tick({1});
        EXPECT_EQ(rig.m(1).state, c.state_after);
        EXPECT_EQ(rig.entry(), c.entry_after);
    }
    // The slots at the buffer's start and end are written there.
    {
        GateRig rig;
        // Filled with 0x11 so that byte 4 shows the write stops after four bytes.
        rig.level.game.marker_buffer.assign(16, 0x11);
        pvar_write_u32(rig.level.table, 1, lgp::kVoiceSlot, 0);
        rig.tick({1});
        EXPECT_EQ(rig.level.game.marker_buffer[0], 0xff);
        EXPECT_EQ(rig.level.game.marker_buffer[3], 0xff);
        EXPECT_EQ(rig.level.game.marker_buffer[4], 0x11);
    }
    GateRig rig;
    pvar_write_u32(rig.level.table, 1, lgp::kVoiceSlot, 12);
    rig.tick({1});
    EXPECT_EQ(rig.level.game.marker_buffer[12], 0xff);
    EXPECT_EQ(rig.level.game.marker_buffer[15], 0xff);
}

// ---- The beam request ---------------------------------------------------------------------

TEST(LaserGate, OneBeamRequestAFrame) {
    struct Case {
        const char* name;
        uint64_t frame;
        std::optional<uint32_t> word;  // before the tick
        size_t queued;                 // calls already in the queue
        std::vector<uint64_t> slots;
        size_t requests;
        uint64_t argument;
        uint32_t word_after;
    };
    const Case cases[] = {
        {"several gates of both groups: one request, the first", 77, std::nullopt, 0, {3, 1, 2, 4}, 1, 3, 77},
        {"frame 0, word absent: none", 0, std::nullopt, 0, {1, 2}, 0, 0, 0},
        {"frame already requested", 77, 77, 0, {1, 2}, 0, 0, 77},
        {"a new frame after an old one", 78, 77, 0, {2}, 1, 2, 78},
        {"low 32 bits of the frame", (uint64_t{1} << 32) + 5, 4, 0, {1}, 1, 1, 5},
        {"63 queued: one more", 90, 1, 63, {1}, 1, 1, 90},
        {"64 queued: none, the word still moves", 90, 1, 64, {1}, 0, 0, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        // Far beyond the sound's reach, yet requests are still expected: asking for beams does not
        // depend on the distance to the camera.
        rig.camera(1000.0f);
        rig.set_up();
        if (c.word) rig.level.game.console_globals[kFrameWord] = *c.word;
        else rig.level.game.console_globals.erase(kFrameWord);
        // The filler calls carry argument 99, which is no gate slot here, so the loop below can
        // tell them from the gates' own request.
        for (size_t k = 0; k < c.queued; ++k) rig.level.game.deferred.calls.push_back({0, 0, 1, 0, 99});
        ServicesContext ctx = rig.level.context(c.frame);
        for (uint64_t s : c.slots) laser_gate_update(ctx, s);
        std::vector<DeferredCall> ours;
        for (const DeferredCall& d : rig.level.game.deferred.calls)
            if (d.argument != 99) ours.push_back(d);
        ASSERT_EQ(ours.size(), c.requests);
        if (c.requests == 1) {
            EXPECT_EQ(ours[0].kind, deferred_kind::kBatches);
            EXPECT_EQ(ours[0].value, kGateRow);
            EXPECT_EQ(ours[0].argument, c.argument);
        }
        const auto w = rig.level.game.console_globals.find(kFrameWord);
        // An absent word and a stored 0 are treated alike, as the gate treats them.
        EXPECT_EQ(w == rig.level.game.console_globals.end() ? 0u : w->second, c.word_after);
    }
}

TEST(LaserGate, GatesOffOrNotSetUpAskForNoBeams) {
    GateRig rig;
    rig.camera(1000.0f);
    rig.set_up();
    rig.m(1).state = 2;
    // State 0 makes this tick a first tick for gate 2, which returns before the request; gate 1 in
    // state 2 is past asking. Neither may touch the frame word, or an active gate updating later
    // in that frame would find it taken.
    rig.m(2).state = 0;
    rig.tick({1, 2}, 5);
    EXPECT_TRUE(rig.level.game.deferred.calls.empty());
    EXPECT_EQ(rig.level.game.console_globals.count(kFrameWord), 0u);
}

// ---- The shared voice ---------------------------------------------------------------------

TEST(LaserGate, TheVoiceSitsOnTheNearestActiveGate) {
    // Gate 2 (x 20) updates; the voice's owner is set up per case.
    struct Case {
        const char* name;
        float camera_x;
        int32_t entry;                 // the shared entry before the tick
        std::optional<uint32_t> owner;  // the voice's owner (voice 0), when playing
        uint8_t owner_state;
        uint16_t owner_class;
        bool provider;
        size_t starts;    // loop events (sound 0, kind 4)
        size_t moves;     // voice moves to gate 2
        int32_t entry_after;
    };
    const Case cases[] = {
        {"no voice yet: start", 20.0f, -1, std::nullopt, 1, kLaserGateClass, true, 1, 0, 0},
        {"own voice: keep", 20.0f, 0, 2, 1, kLaserGateClass, true, 0, 0, 0},
        {"own voice 1: keep", 20.0f, 1, 2, 1, kLaserGateClass, true, 0, 0, 1},
        {"owner farther: move", 21.0f, 0, 1, 1, kLaserGateClass, true, 0, 1, 0},
        {"owner nearer: keep", 14.0f, 0, 1, 1, kLaserGateClass, true, 0, 0, 0},
        {"owner exactly as near: keep", 15.0f, 0, 1, 1, kLaserGateClass, true, 0, 0, 0},
        {"owner switched off: move", 5.0f, 0, 1, 2, kLaserGateClass, true, 0, 1, 0},
        {"owner of another class: start", 20.0f, 0, 1, 1, kSwitchClass, true, 1, 0, 1},
        {"owner past the table: start", 20.0f, 0, 500, 1, kLaserGateClass, true, 1, 0, 1},
        {"voice not playing: start", 20.0f, 0, std::nullopt, 1, kLaserGateClass, true, 1, 0, 0},
        {"no provider: start, no handle", 20.0f, 0, 1, 1, kLaserGateClass, false, 1, 0, -1},
        {"camera at 64.0: nothing", 84.0f, -1, std::nullopt, 1, kLaserGateClass, true, 0, 0, -1},
        {"camera just inside 64.0: start", 83.99f, -1, std::nullopt, 1, kLaserGateClass, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        rig.set_up();
        rig.level.with_providers = c.provider;
        // Owner state and entry are changed after set_up because a gate's first tick would
        // overwrite both.
        rig.m(1).state = c.owner_state;
        rig.m(1).class_id = c.owner_class;
        rig.set_entry(c.entry);
        // An entry of -1 must not be used as an index, so it falls back to voice 0.
        if (c.owner) rig.sound().voices[c.entry > 0 ? c.entry : 0] = {true, *c.owner, 0};
        rig.camera(c.camera_x);
        rig.tick({2}, 50);
        size_t starts = 0;
        for (const MobyEvent& e : rig.level.game.moby_events) {
            // The start is recorded as an event even without a provider; in that case no handle
            // comes back and the entry becomes -1.
            if (e.sound == 0 && e.kind == 4) {
                ++starts;
                EXPECT_EQ(e.slot, 2u);
                EXPECT_EQ(e.frame, 50u);
                EXPECT_EQ(e.class_id, kLaserGateClass);
                EXPECT_EQ(e.class_id_again, kLaserGateClass);
                EXPECT_EQ(e.position[0].to_host(), 20.0f);
            }
        }
        EXPECT_EQ(starts, c.starts);
        size_t moves = 0;
        for (const auto& [voice, owner] : rig.sound().owners_set) {
            // The cases that expect a move all start from entry 0, so a move of any other voice is
            // an error.
            EXPECT_EQ(voice, 0u);
            EXPECT_EQ(owner, 2u);
            ++moves;
        }
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(rig.entry(), c.entry_after);
    }
}

// First round: the voice plays, but its owner is the table size, the first slot that does not
// exist. Second round: the owner is the valid gate 1, but the voice has stopped. With the camera
// at 21 a playing voice of gate 1 would have been moved to gate 2, so the empty owners_set shows
// that the ended voice was not reused.
TEST(LaserGate, AnEndedVoiceOrAnOwnerJustPastTheTableIsStartedAgain) {
    for (int ended = 0; ended < 2; ++ended) {
        SCOPED_TRACE(ended);
        GateRig rig;
        rig.set_up();
        rig.set_entry(0);
        const uint32_t owner = ended ? 1u : uint32_t(rig.level.table.size());
        rig.sound().voices[0] = {ended == 0, owner, 0};
        rig.camera(21.0f);
        rig.tick({2}, 50);
        EXPECT_EQ(rig.level.game.moby_events.size(), 1u);
        EXPECT_TRUE(rig.sound().owners_set.empty());
    }
}

// Gate 2 is at (20, 0, 0). An offset of 45 on both y and z is about 63.6 away and starts the
// voice; 45.3 on both is about 64.1 and does not. A reach tested per axis would accept both.
TEST(LaserGate, TheReachIsMeasuredInThreeDimensions) {
    struct Case {
        const char* name;
        std::array<float, 3> camera;
        size_t starts;
    };
    const Case cases[] = {
        {"64.0 above", {20.0f, 0.0f, 64.0f}, 0},
        {"64.0 aside", {20.0f, 64.0f, 0.0f}, 0},
        {"just inside, diagonally", {20.0f, 45.0f, 45.0f}, 1},
        {"just outside, diagonally", {20.0f, 45.3f, 45.3f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        rig.set_up();
        rig.camera(c.camera[0], c.camera[1], c.camera[2]);
        rig.tick({2}, 50);
        EXPECT_EQ(rig.level.game.moby_events.size(), c.starts);
    }
}

TEST(LaserGate, OutsideVoiceSlotQueriesVoiceZeroAndKeepsNoHandle) {
    GateRig rig;
    rig.set_up();
    // Byte 100 is outside the 16-byte buffer, so there is no entry to read or write; the gate then
    // goes by voice 0.
    pvar_write_u32(rig.level.table, 2, lgp::kVoiceSlot, 100);
    rig.sound().voices[0] = {true, 2, 0};
    rig.camera(20.0f);
    rig.tick({2}, 50);
    EXPECT_TRUE(rig.level.game.moby_events.empty());  // voice 0 is its own
    rig.sound().voices[0] = {true, 1, 0};
    // Gate 2 is now 10 away and the owner, gate 1, is 20 away.
    rig.camera(30.0f);
    rig.tick({2}, 51);
    ASSERT_EQ(rig.sound().owners_set.size(), 1u);  // gate 1 is farther: moved
    // Still the -1 from set_up: the move must not write to the rig's normal entry at byte 8
    // either.
    EXPECT_EQ(rig.entry(), -1);
}

// ---- The switch -----------------------------------------------------------------------------

TEST(LaserGate, TheSwitchTurnsTheGateOffForGood) {
    struct Case {
        const char* name;
        int32_t link;
        uint8_t signal;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"signal set", int32_t(kSwitchSlot), 1, 2},
        {"signal clear", int32_t(kSwitchSlot), 0, 1},
        {"any nonzero signal", int32_t(kSwitchSlot), 200, 2},
        {"negative link", -1, 1, 1},
        {"link past the table", 100000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        // Out of the voice's reach, so the switch-off sound is the only event that can appear and
        // the exact counts below hold.
        rig.camera(1000.0f);
        rig.set_up();
        pvar_write_u32(rig.level.table, 1, lgp::kLink, uint32_t(c.link));
        rig.m(kSwitchSlot).scene_state = c.signal;
        rig.tick({1}, 60);
        EXPECT_EQ(rig.m(1).state, c.state_after);
        const bool off = c.state_after == 2;
        EXPECT_EQ(rig.m(1).kept_in_grid, off ? 0 : 1);
        ASSERT_EQ(rig.level.game.moby_events.size(), off ? 1u : 0u);
        if (off) {
            const MobyEvent& e = rig.level.game.moby_events[0];
            EXPECT_EQ(e.slot, 1u);
            EXPECT_EQ(e.sound, 1);
            EXPECT_EQ(e.kind, 0u);
        }
        // The request of the tick was made before.
        EXPECT_EQ(rig.level.game.deferred.calls.size(), 1u);
    }
    // Off for good: the grid byte 1 goes to 0, nothing else happens.
    GateRig rig;
    // The camera stands on gate 1, where an active gate would start the voice, and the signal is
    // clear again, so the gate staying silent and in state 2 shows that nothing turns it back on.
    rig.camera(10.0f);
    rig.set_up();
    rig.m(1).state = 2;
    rig.m(1).kept_in_grid = 1;
    rig.m(kSwitchSlot).scene_state = 0;
    rig.tick({1}, 61);
    EXPECT_EQ(rig.m(1).state, 2);
    EXPECT_EQ(rig.m(1).kept_in_grid, 0);
    EXPECT_TRUE(rig.level.game.moby_events.empty());
    // Only a value of exactly 1 is cleared while the gate is off; 3 has to survive.
    rig.m(1).kept_in_grid = 3;
    rig.tick({1}, 62);
    EXPECT_EQ(rig.m(1).kept_in_grid, 3);
}

TEST(LaserGate, TheLinkMayBeRowZeroButNotTheTableLength) {
    for (int past = 0; past < 2; ++past) {
        SCOPED_TRACE(past);
        GateRig rig;
        rig.camera(1000.0f);
        rig.set_up();
        // Row 0 carries the signal in both rounds and the switch in slot 5 does not, so the gate
        // goes off only if link 0 is followed as a real row and not taken to mean no link.
        rig.m(0).scene_state = 1;
        pvar_write_u32(rig.level.table, 1, lgp::kLink, past ? uint32_t(rig.level.table.size()) : 0u);
        rig.tick({1}, 60);
        EXPECT_EQ(rig.m(1).state, past ? 1 : 2);
    }
}

// ---- The beams against a plain model ----------------------------------------------------------

struct ModelQuad {
    std::array<std::array<float, 3>, 4> c;
    uint32_t colour;
};

// Written from the description: five beams one unit apart along the third
// row, 10 units across along the second, the pulse a sine of the phase.
std::vector<ModelQuad> model_beams(const MobyRecord& m, uint32_t word) {
    const double kTurn = 6.28318;
    float phases[5];
    phases[0] = static_cast<float>(word % 64) / 63.0f * static_cast<float>(kTurn);
    for (int k = 1; k < 5; ++k) {
        float p = phases[k - 1] + 1.2566371f;
        // Wraps by a full turn, taken off in two halves so that the float rounding goes the same
        // way as in the beams under test.
        if (p >= 3.14159265f) p = (p - 3.14159265f) - 3.14159265f;
        phases[k] = p;
    }
    float P[3], U[3], W[3];
    for (int i = 0; i < 3; ++i) {
        P[i] = m.position[i].to_host();
        U[i] = m.matrix[4 + i].to_host();
        W[i] = m.matrix[8 + i].to_host();
    }
    std::vector<ModelQuad> out;
    for (int k = 1; k <= 5; ++k) {
        const float s = (std::sin(phases[k - 1]) + 1.0f) * 0.5f;
        // The sine's peak gives 128 and its trough 255, so the value always fits the low byte and
        // cannot carry into the others.
        const uint32_t red = static_cast<uint32_t>(s * 128.0f + (1.0f - s) * 255.0f);
        const float half[2] = {0.1f, 0.05f};
        const uint32_t alpha[2] = {32, 48};
        // The wide, fainter quad comes before the narrow one, since the test matches quads by
        // index. For the first beam they span 0.9 to 1.1 and 0.95 to 1.05 along the third row.
        for (int q = 0; q < 2; ++q) {
            const float a = static_cast<float>(k) - half[q];
            const float b = static_cast<float>(k) + half[q];
            ModelQuad mq{};
            for (int i = 0; i < 3; ++i) {
                mq.c[0][i] = P[i] - 5.0f * U[i] + a * W[i];
                mq.c[1][i] = P[i] - 5.0f * U[i] + b * W[i];
                mq.c[2][i] = P[i] + 5.0f * U[i] + a * W[i];
                mq.c[3][i] = P[i] + 5.0f * U[i] + b * W[i];
            }
            mq.colour = red + (alpha[q] << 24);
            out.push_back(mq);
        }
    }
    return out;
}

TEST(LaserGate, BeamsOfTheGroupMatchThePlainModel) {
    // The last two words check the reduction modulo 64: 69 pulses like 5 and 0xffffffff like 63.
    const uint32_t words[] = {0, 1, 17, 31, 40, 63, 64 + 5, 0xffffffffu};
    for (uint32_t word : words) {
        SCOPED_TRACE(word);
        GateRig rig;
        rig.set_up();
        // A turned, tilted gate 2.
        const float c = std::cos(0.7f), s = std::sin(0.7f);
        MobyRecord& g = rig.m(2);
        // Set after set_up and for gate 2 alone, so the batch holds one upright and one turned
        // gate. The second row is slightly longer than 1, which would expose any normalising of
        // the rows.
        g.matrix = {};
        g.matrix[0] = f(c), g.matrix[1] = f(s);
        g.matrix[4] = f(-s), g.matrix[5] = f(c), g.matrix[6] = f(0.25f);
        g.matrix[8] = f(0.1f), g.matrix[9] = f(-0.2f), g.matrix[10] = f(0.97f);
        g.position = {f(3.5f), f(-7.25f), f(2.0f), f(1.0f)};
        rig.level.game.console_globals[kFrameWord] = word;
        const std::optional<FxPrimBatch> batch = laser_gate_beams(rig.level.table, rig.level.game, 1);
        ASSERT_TRUE(batch.has_value());
        EXPECT_EQ(batch->texture, 19u);
        EXPECT_EQ(batch->flag_a, 1);
        ASSERT_EQ(batch->prims.size(), 20u);
        std::vector<ModelQuad> model = model_beams(rig.m(1), word);
        const std::vector<ModelQuad> second = model_beams(rig.m(2), word);
        // Gate 1's ten quads come first because the batch follows the order of the member list.
        model.insert(model.end(), second.begin(), second.end());
        for (size_t q = 0; q < model.size(); ++q) {
            SCOPED_TRACE(q);
            const FxPrim& p = batch->prims[q];
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(p.colours[k], model[q].colour);
                EXPECT_EQ(p.uv[k][0], 0.5f);
                EXPECT_EQ(p.uv[k][1], k % 2 == 0 ? 0.0f : 1.0f);
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(std::bit_cast<uint32_t>(p.corners[k][i]), std::bit_cast<uint32_t>(model[q].c[k][i]));
            }
        }
    }
}

// A group in use gives a batch even when nothing in it can be drawn, with 0 quads; an unused or
// unknown group gives none. The row asked for only selects the group, so gate 2 is still drawn
// when gate 1 is not set up. Bit 15 of a member is masked off, making 0x8001 slot 1, while 0x7fff
// is past the table and skipped. A slot listed twice is drawn twice: 10 + 20 = 30 quads.
TEST(LaserGate, OnlyActiveGatesOfTheGroupAreDrawn) {
    struct Case {
        const char* name;
        uint64_t row;
        std::function<void(GateRig&)> change;
        std::optional<size_t> quads;  // none: no batch
    };
    const Case cases[] = {
        {"group 1", 1, [](GateRig&) {}, 20},
        {"group 2 asked by its gate", 4, [](GateRig&) {}, 20},
        {"a gate off", 1, [](GateRig& r) { r.m(2).state = 2; }, 10},
        {"a gate not set up", 1, [](GateRig& r) { r.m(1).state = 0; }, 10},
        {"a member of another class", 1, [](GateRig& r) { r.m(2).class_id = kSwitchClass; }, 10},
        {"members with bit 15 and past the table",
         1, [](GateRig& r) { r.level.game.groups.groups[1] = std::vector<uint16_t>{0x8001, 0x7fff, 2}; }, 20},
        {"a member listed twice", 1,
         [](GateRig& r) { r.level.game.groups.groups[1] = std::vector<uint16_t>{1, 2, 2}; }, 30},
        {"an empty member list", 1, [](GateRig& r) { r.level.game.groups.groups[1] = std::vector<uint16_t>{}; }, 0},
        {"every gate off", 1, [](GateRig& r) { r.m(1).state = r.m(2).state = 2; }, 0},
        {"group not in use", 1, [](GateRig& r) { r.level.game.groups.groups[1] = std::nullopt; }, std::nullopt},
        {"group past the table", 1, [](GateRig& r) { r.m(1).group = 4; }, std::nullopt},
        {"group 255", 1, [](GateRig& r) { r.m(1).group = 255; }, std::nullopt},
        {"row past the table", 100000, [](GateRig&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        rig.set_up();
        c.change(rig);
        const std::optional<FxPrimBatch> batch = laser_gate_beams(rig.level.table, rig.level.game, c.row);
        ASSERT_EQ(batch.has_value(), c.quads.has_value());
        if (c.quads) {
            EXPECT_EQ(batch->prims.size(), *c.quads);
        }
    }
}

TEST(LaserGate, AbsentWordPulsesAsZero) {
    GateRig rig;
    rig.set_up();
    rig.level.game.console_globals.erase(kFrameWord);
    const auto absent = laser_gate_beams(rig.level.table, rig.level.game, 1);
    // 64 reduces to phase step 0 like an absent word; 65 is one step on and has to differ, which
    // shows that the comparison can fail at all.
    rig.level.game.console_globals[kFrameWord] = 64;
    EXPECT_EQ(absent, laser_gate_beams(rig.level.table, rig.level.game, 1));
    rig.level.game.console_globals[kFrameWord] = 65;
    EXPECT_NE(absent, laser_gate_beams(rig.level.table, rig.level.game, 1));
}

// ---- Headless run ---------------------------------------------------------------------------------

// Four gates in two groups with their switch: the camera walks past them,
// the voice ends at tick 300, the switch is used at tick 450 and the gates go off. Each tick the effect
// pass draws the queued requests and empties the queue.
struct GateRun {
    GateRig rig;
    std::vector<FxPrimBatch> drawn;
    void tick(uint64_t t) {
        // The camera goes from x -30 at tick 0 past 15, 25 and 35 near ticks 225, 275 and 325, the
        // midpoints between neighbouring gates, so the nearest gate changes during the run.
        rig.camera(-30.0f + 0.2f * static_cast<float>(t), 3.0f, 1.0f);
        // Set before the gates update, so they go off in tick 450 itself.
        if (t == 450) rig.m(kSwitchSlot).scene_state = 1;
        if (t == 300) rig.sound().voices = {};  // the voice ended
        rig.tick({1, 2, 3, 4});
        drawn.clear();
        for (const DeferredCall& d : rig.level.game.deferred.calls) {
            if (d.kind != deferred_kind::kBatches || d.value != kGateRow) continue;
            // Slot 1 updates first and makes the request, so the batch holds group 1 with gates 1
            // and 2.
            if (auto b = laser_gate_beams(rig.level.table, rig.level.game, d.argument)) drawn.push_back(*b);
        }
        // Without this, old requests would be drawn again each tick and the queue would reach its
        // limit of 64.
        rig.level.game.deferred.calls.clear();
    }
};

// Adds the gates' state, the shared entry, the frame word, the sound history and the drawn quads.
// Adding, dropping or reordering a field here changes the digests, so the pinned values below must
// then be taken again.
void gate_digest(Digest& d, const std::unique_ptr<GateRun>& r) {
    for (uint64_t s = 1; s <= 4; ++s) {
        const MobyRecord& m = r->rig.m(s);
        d.add(m.state, m.flags, m.kept_in_grid, m.always_active, m.pvars);
    }
    d.add(r->rig.level.game.marker_buffer);
    for (const auto& [k, v] : r->rig.level.game.console_globals) d.add(k, v);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
    for (const MobyEvent& e : r->rig.level.game.moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    for (const auto& [voice, owner] : r->rig.sound().owners_set) d.add(voice, owner);
    for (const auto& v : r->rig.sound().voices) d.add(v.active, v.owner);
    d.add(static_cast<uint64_t>(r->drawn.size()));
    for (const FxPrimBatch& b : r->drawn)
        for (const FxPrim& p : b.prims) {
            d.add(p.colours[0]);
            // Two coordinates of each corner are hashed, x and z; the full corners are checked
            // against the model above.
            for (const auto& c : p.corners) d.add(std::bit_cast<uint32_t>(c[0]), std::bit_cast<uint32_t>(c[2]));
        }
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kGateGoldens[] = {
    {"LaserGates", 600, 0xe8e6e4700c0abf91,
     {0xb6069cd180b3ab37, 0xec12ccf63ba539de, 0xaacd9d0c3f9a4257, 0xb19ffa60dbde47dd, 0xadd778a363934fa6,
      0x31312bbff5e193e7, 0x83d8c11e3ff57327, 0x927a38a8107a18ac, 0xf5d97d904bd360f7, 0xf5d97d904bd360f7,
      0xf5d97d904bd360f7}},
};

TEST(LaserGateHeadless, GatesSwitchedOffRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GateRun>(); };
    const auto tick = [](std::unique_ptr<GateRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, gate_digest, 600);
    // The second run builds a fresh GateRun, so a difference would mean that something outside the
    // rig leaks into the result.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, gate_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kGateGoldens, "LaserGates", digests));
    // Beams drawn before the switch, none after.
    GateRun run;
    for (uint64_t t = 0; t < 450; ++t) run.tick(t);
    ASSERT_EQ(run.drawn.size(), 1u);
    EXPECT_EQ(run.drawn[0].prims.size(), 20u);
    run.tick(450);
    // A second tick is needed: in tick 450 gate 1 still makes its request before it goes off,
    // which yields a batch with no quads. From tick 451 on no gate asks.
    run.tick(451);
    EXPECT_TRUE(run.drawn.empty());
    for (uint64_t s = 1; s <= 4; ++s) EXPECT_EQ(run.rig.m(s).state, 2);
}

}  // namespace
}  // namespace qz::game
