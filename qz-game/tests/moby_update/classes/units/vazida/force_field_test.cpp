// The level-16 force field: the emitters (the leader silencing and pairing
// the others by height, the field on while no switch is, its loop sound
// stopped and started again, the draw call), the switches (the start draw
// and spin, the start in a finished group, the armed spin and colour, the
// hits, the on-time with its fast spin near the end, on for good without
// one, the beam leaving and rejoining the grid) and the beams (their rows cut
// to the block's lengths); and a headless run of a switch cycle, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace vff_t = creature_host;
namespace vep = vazida_field_emitter_pvar;
namespace vsp = vazida_field_switch_pvar;
namespace vbp = vazida_field_beam_pvar;

// Rows in the moby table. Row 0 is left unused here so that a later test can turn it into a beam.
constexpr uint64_t kVffLeader = 1;
constexpr std::array<uint64_t, 4> kVffOthers{2, 3, 4, 5};  // z 8.05, 12, 12.09, 20
// Its block is one byte too short, which is the one reason it stays out of the pairing: its height
// equals the leader's.
constexpr uint64_t kVffShortEmitter = 6;
constexpr uint64_t kVffSwitchA = 7, kVffSwitchB = 8;
constexpr uint64_t kVffBeamA = 9, kVffBeamB = 10;
constexpr uint8_t kVffGroup = 7;
constexpr uint8_t kVffGridByte = 3;

// A field of five emitters (the leader at z 8), a short-blocked emitter,
// two switches (on-times 120 and -1) with their beams, all in group 7; the
// beam class's template keeps grid byte 3.
struct VffRig : test::UnitArena {
    // The context holds plain pointers to this member and to the group table below, so a rig has
    // to stay where it was built. A copied rig would still point into the old one.
    test::RecordingSound sound;
    LevelGroupRecords groups_table;  // level 16, every group running (state 0)
    VffRig() : UnitArena(11) {
        ctx.seed = 0x2468u;
        game().current_level = 16;
        groups_table.level = 16;
        ctx.level_groups = &groups_table;
        MobySpawnTemplate t;
        // This is the byte a beam gets back when its switch goes off. It differs from 0, so a beam
        // in the grid and one taken out of it can be told apart.
        t.kept_in_grid = kVffGridByte;
        level.level.classes->templates[kVazidaFieldBeamClass] = t;
        emitter(kVffLeader, 8.0f);
        const std::array<float, 4> heights{8.05f, 12.0f, 12.09f, 20.0f};
        for (size_t k = 0; k < kVffOthers.size(); ++k) emitter(kVffOthers[k], heights[k]);
        emitter(kVffShortEmitter, 8.0f, vep::kBlock - 1);
        field_switch(kVffSwitchA, kVffBeamA, 120);
        field_switch(kVffSwitchB, kVffBeamB, -1);
        for (uint64_t b : {kVffBeamA, kVffBeamB}) beam(b);
        // The beams are not in this list. A switch reaches its beam through the row number in its
        // own block, while the leader looks for switches through the group.
        group(kVffGroup, {kVffLeader, kVffOthers[0], kVffOthers[1], kVffOthers[2], kVffOthers[3], kVffShortEmitter,
                          kVffSwitchA, kVffSwitchB});
        ctx.sound = &sound;
    }
    // The size can be set so that a test can build a block one byte short, which the update
    // refuses to work on.
    void emitter(uint64_t row, float z, uint64_t size = vep::kBlock) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaFieldEmitterClass;
        m.state = 0;
        m.pvars.assign(size, 0);
        // Emitters stand at different x (rows 3 and 4 at 103 and 104), so a pair found by the
        // leader can come from the height alone.
        place(row, 100 + static_cast<float>(row), 100, z);
    }
    void field_switch(uint64_t row, uint64_t beam_row, int32_t on_time) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaFieldSwitchClass;
        m.state = 0;
        m.pvars.assign(vsp::kBlock, 0);
        place(row, 110, 100 + static_cast<float>(row), 8);
        set(row, vsp::kBeam, static_cast<int32_t>(beam_row));
        set(row, vsp::kOnTime, on_time);
    }
    void beam(uint64_t row) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaFieldBeamClass;
        m.state = 1;
        m.kept_in_grid = kVffGridByte;
        m.pvars.assign(vbp::kBlock, 0);
        place(row, 120, 100, 8);
    }
    // Signed values are stored as their bit pattern, so an on-time of -1 is written as 0xFFFFFFFF
    // and read back as -1 through i().
    void set(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    int32_t i(uint64_t row, uint64_t at) { return vff_t::pvar_i32(ctx.table, row, at); }
    float fv(uint64_t row, uint64_t at) { return vff_t::pvar_f32(ctx.table, row, at); }
    // Runs one tick of the leader only. The draw calls are cleared first, so their count is that
    // of the last tick, while moby_events is left alone and adds up over the whole test.
    void emit() {
        ++ctx.frame;
        game().deferred.calls.clear();
        vazida_field_emitter_update(ctx, kVffLeader);
    }
    // Submits a hit that waits in the damage table until the switch's next update takes it. Note
    // the crossing of names: flags goes into hit_kind and kind into source_kind.
    void hit(uint64_t row, int32_t flags, uint64_t kind = 1) {
        HitTemplate h;
        h.source_kind = kind;
        h.hit_kind = flags;
        h.strength = vff_t::w(1.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
};

TEST(VazidaFieldEmitter, TheLeaderSilencesAndPairsTheOthersByHeight) {
    VffRig r;
    // One tick is enough: the leader's start does the silencing and the pairing in the same update
    // that takes it to state 1.
    r.emit();
    EXPECT_EQ(r.moby(kVffLeader).state, 1);
    EXPECT_EQ(r.moby(kVffLeader).flags & moby_flag::kNoUpdate, 0);
    struct Case {
        uint64_t row;
        // Stored as row + 1 so that 0 can mean no partner. Row 3 paired with row 4 therefore holds
        // 5, and row 4 holds 4.
        uint32_t partner;
    };
    // 8.05 pairs with the leader (8.0), 12 with 12.09 and back, 20 with none.
    const Case cases[] = {{kVffOthers[0], kVffLeader + 1},
                          {kVffOthers[1], kVffOthers[2] + 1},
                          {kVffOthers[2], kVffOthers[1] + 1},
                          {kVffOthers[3], 0}};
    // All four are silenced, with or without a partner, which leaves the leader as the one emitter
    // that still works for the field.
    for (const Case& c : cases) {
        EXPECT_EQ(r.moby(c.row).flags & moby_flag::kNoUpdate, moby_flag::kNoUpdate) << c.row;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, c.row, vep::kPartner), c.partner) << c.row;
    }
    EXPECT_EQ(r.moby(kVffShortEmitter).flags & moby_flag::kNoUpdate, 0) << "a short block is left alone";
    // 0.1 apart is not the same height.
    VffRig apart;
    // As a float 12.1 lies slightly above its decimal value, so the gap to 12.0 comes out just
    // over 0.1, where 12.09 was still within it.
    apart.place(kVffOthers[2], 101, 100, 12.1f);
    apart.emit();
    EXPECT_EQ(pvar_read_u32(apart.ctx.table, kVffOthers[1], vep::kPartner), 0u);
    // A silenced emitter does nothing; one that does not lead waits.
    for (uint64_t row : kVffOthers) {
        // The whole record is copied and compared, so a change to any field would show, not just
        // one to the state.
        const MobyRecord before = r.moby(row);
        vazida_field_emitter_update(r.ctx, row);
        EXPECT_EQ(r.moby(row), before) << row;
    }
    VffRig follower;
    // A nonzero partner word before the start marks the emitter as one that does not lead. It then
    // stays in state 0 and silences nobody.
    follower.set(kVffLeader, vep::kPartner, 3);
    follower.emit();
    EXPECT_EQ(follower.moby(kVffLeader).state, 0);
    EXPECT_EQ(follower.moby(kVffOthers[0]).flags & moby_flag::kNoUpdate, 0);
}

TEST(VazidaFieldEmitter, TheFieldRunsWhileNoSwitchIsOnAndItsSoundComesBack) {
    VffRig r;
    r.emit();
    // -1 means that no voice is held, the same value the stop below leaves behind. Setting it here
    // makes the next tick start the sound whatever the start tick left in the word.
    r.set(kVffLeader, vep::kVoice, -1);
    r.emit();
    // The on word, the draw call and the sound event all come from this one tick, the first after
    // the start.
    EXPECT_EQ(r.i(kVffLeader, vep::kOn), 1);
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    EXPECT_EQ(r.game().deferred.calls[0], (DeferredCall{9, 0, 76, 0, kVffLeader}));
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_EQ(r.game().moby_events[0].sound, 0);
    EXPECT_EQ(r.game().moby_events[0].kind, 4u);
    // The leader now holds voice 0, a valid voice. Code that tests for a voice must compare with
    // -1 and not with 0.
    EXPECT_EQ(r.i(kVffLeader, vep::kVoice), 0);
    r.emit();
    EXPECT_EQ(r.game().moby_events.size(), 1u) << "still playing: no new event";
    // A switch turns on: the field goes off, its voice is stopped.
    r.moby(kVffSwitchA).scene_state = 1;
    // The switch's own update is not run in this test and its state is still 0, so the emitter
    // goes by scene_state alone.
    r.emit();
    EXPECT_EQ(r.i(kVffLeader, vep::kOn), 0);
    EXPECT_TRUE(r.game().deferred.calls.empty());
    // The release names both the voice and the leader's row, and it comes once, on the tick the
    // field goes off. With the voice back at -1 the next tick has nothing left to stop.
    ASSERT_EQ(r.sound.releases.size(), 1u);
    EXPECT_EQ(r.sound.releases[0], (std::pair<uint32_t, uint32_t>{0, kVffLeader}));
    EXPECT_EQ(r.i(kVffLeader, vep::kVoice), -1);
    r.emit();
    EXPECT_EQ(r.sound.releases.size(), 1u) << "already off";
    // The first tick after it turns off the sound starts again.
    r.moby(kVffSwitchA).scene_state = 0;
    r.emit();
    // One event from the first start and one from the restart. The tick in between that found the
    // sound playing added none.
    EXPECT_EQ(r.game().moby_events.size(), 2u);
    EXPECT_EQ(r.i(kVffLeader, vep::kOn), 1);
    EXPECT_EQ(r.game().deferred.calls.size(), 1u);
}

TEST(VazidaFieldEmitter, SwitchesAreFoundWithTheTopBitOfTheirEntryMasked) {
    struct Case {
        const char* what;
        uint16_t entry;
        uint16_t class_id;
        bool off;
    };
    const Case cases[] = {
        {"a plain entry", static_cast<uint16_t>(kVffSwitchA), kVazidaFieldSwitchClass, true},
        {"top bit set", static_cast<uint16_t>(0x8000 | kVffSwitchA), kVazidaFieldSwitchClass, true},
        {"another class", static_cast<uint16_t>(kVffSwitchA), 903, false},
    };
    for (const Case& c : cases) {
        VffRig r;
        r.emit();
        // The list is replaced after the start, so the pairing has already been done. Switch B is
        // left out of it, so the tested entry alone decides the result. With its top bit masked,
        // 0x8007 gives row 7.
        r.game().groups.groups[kVffGroup] = std::vector<uint16_t>{uint16_t{kVffLeader}, c.entry, 0xFFFF};
        r.moby(kVffSwitchA).scene_state = 1;
        // In the last case scene_state is still 1 but the class is wrong, so the row does not
        // count as a switch and the field stays on.
        r.moby(kVffSwitchA).class_id = c.class_id;
        r.emit();
        EXPECT_EQ(r.i(kVffLeader, vep::kOn), c.off ? 0 : 1) << c.what;
    }
    // Without a sound provider the event goes out every tick.
    VffRig quiet;
    quiet.ctx.sound = nullptr;
    for (int k = 0; k < 4; ++k) quiet.emit();
    // The first of the four ticks is the start and sends nothing, and the other three send one
    // event each. With no provider to hand out a voice the word stays at -1, so each tick finds
    // the sound missing again.
    EXPECT_EQ(quiet.game().moby_events.size(), 3u);
    EXPECT_EQ(quiet.i(kVffLeader, vep::kVoice), -1);
}

TEST(VazidaFieldEmitter, AShortOrSilencedEmitterIsInert) {
    for (bool silenced : {false, true}) {
        VffRig r;
        // Either condition is set up before the first tick, so even the start must not happen.
        if (silenced) r.moby(kVffLeader).flags |= moby_flag::kNoUpdate;
        else r.moby(kVffLeader).pvars.assign(vep::kBlock - 1, 0);
        // Three ticks rather than one, to show that the start is refused and not just late. Since
        // the leader does the pairing, the other emitters keep their flags as they were.
        for (int k = 0; k < 3; ++k) r.emit();
        EXPECT_EQ(r.moby(kVffLeader).state, 0) << silenced;
        EXPECT_TRUE(r.game().moby_events.empty()) << silenced;
        EXPECT_EQ(r.moby(kVffOthers[0]).flags & moby_flag::kNoUpdate, 0) << silenced;
    }
}

// ---- Switches ------------------------------------------------------------------------------

TEST(VazidaFieldSwitch, StartsWithOneDrawAndArmsUnlessItsGroupIsDoneWithoutOnTime) {
    // Done: a queued request to finish the group (1) or the level's group
    // table answering 255 (2).
    struct Case {
        const char* what;
        int done;
        int32_t on_time;
        // State 1 is armed and state 2 is on.
        uint8_t state;
    };
    const Case cases[] = {
        {"group running, on-time -1", 0, -1, 1},
        {"group running, on-time 120", 0, 120, 1},
        {"group finishing, on-time 120", 1, 120, 1},
        {"group finishing, on-time 0", 1, 0, 1},
        {"group finishing, on-time -1", 1, -1, 2},
        {"group done, on-time -1", 2, -1, 2},
        {"group done, on-time -2", 2, -2, 1},
    };
    // In a finished group an on-time of exactly -1 is what starts the switch on. Both 0 and -2
    // still arm it, although 0 holds the switch on for good once it has been hit.
    for (const Case& c : cases) {
        for (uint32_t seed : {0x2468u, 0x13579u, 0xFFFF0000u}) {
            VffRig r;
            r.ctx.seed = seed;
            r.set(kVffSwitchA, vsp::kOnTime, c.on_time);
            if (c.done == 1) level_request_2(r.ctx, kVffGroup);
            if (c.done == 2) r.groups_table.states[kVffGroup] = 255;
            vazida_field_switch_update(r.ctx, kVffSwitchA);
            // The generator moves by exactly one step, whether the switch arms or starts on. A
            // second draw here would shift every random value taken after it.
            EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u) << c.what;
            // Bits 16 to 27 of the new seed give 0 to 4095, moved to -2048 to 2047. The factor is
            // pi / 4096, so the spin lies from -pi / 2 to just under pi / 2: a field of 1024 gives
            // about 0.785.
            const int32_t field = static_cast<int32_t>((r.ctx.seed >> 16) & 0xFFF) - 2048;
            EXPECT_NEAR(r.fv(kVffSwitchA, vsp::kSpin), static_cast<float>(field) * 0.0007669904f, 2e-7f) << c.what;
            EXPECT_EQ(r.fv(kVffSwitchA, vsp::kStartWord), 0.001f) << c.what;
            EXPECT_EQ(r.moby(kVffSwitchA).state, c.state) << c.what;
            // Starting on has the same effect on the beam as a hit has: scene_state goes to 1 and
            // the beam's grid byte to 0.
            const bool on = c.state == 2;
            EXPECT_EQ(r.moby(kVffSwitchA).scene_state, on ? 1 : 0) << c.what;
            EXPECT_EQ(r.moby(kVffBeamA).kept_in_grid, on ? 0 : kVffGridByte) << c.what;
        }
    }
}

// Armed, it turns 0.104719765 a tick and its colour is
// min(g, 128) * 0x010101 - 0x80000000 with g = trunc(4 sin(heading) - 3).
TEST(VazidaFieldSwitch, ArmedItSpinsAndGlowsWithItsHeading) {
    struct Case {
        float heading;  // before the tick
        // The colour follows the heading after the turn. As 4 sin - 3 lies between -7 and 1, the
        // cap of 128 is not reached. A negative g borrows across the bytes: -3 gives 0x80000000 -
        // 0x030303 = 0x7FFCFCFD. The third case tells truncation from floor, since -0.6 becomes 0
        // and not -1.
        uint32_t colour;
    };
    const Case cases[] = {
        {1.4660766f, 0x80010101u},  // sin 1: g 1
        {-0.104719765f, 0x7FFCFCFDu},  // sin 0: g -3
        {0.5387813f, 0x80000000u},  // sin 0.6: g 0
        {-1.6755161f, 0x7FF8F8F9u},  // sin -1: g -7
    };
    for (const Case& c : cases) {
        VffRig r;
        // The first update is only the start, which takes the switch from 0 to 1. The heading is
        // set after it, and the second update is the first armed tick.
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        r.moby(kVffSwitchA).rotation.z = vff_t::w(c.heading);
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        EXPECT_NEAR(r.moby(kVffSwitchA).rotation.z.to_host(), c.heading + 0.104719765f, 1e-6f);
        EXPECT_EQ(r.moby(kVffSwitchA).colour_override, c.colour) << c.heading;
    }
    // Past pi it comes round.
    VffRig r;
    vazida_field_switch_update(r.ctx, kVffSwitchA);
    r.moby(kVffSwitchA).rotation.z = vff_t::w(3.1f);
    vazida_field_switch_update(r.ctx, kVffSwitchA);
    // 3.1 + 0.1047 = 3.2047 is past pi, so a full turn comes off and about -3.0785 is left.
    EXPECT_NEAR(r.moby(kVffSwitchA).rotation.z.to_host(), 3.1f + 0.104719765f - 6.2831855f, 1e-5f);
}

TEST(VazidaFieldSwitch, AHitTurnsItOnAndTakesItsBeamOutOfTheGrid) {
    struct Case {
        const char* what;
        int32_t flags;
        uint64_t kind;
        bool on;
    };
    const Case cases[] = {
        {"bits 0x10000", 0x10000, 1, true},
        {"bits 0x200000", 0x200000, 0, true},
        {"kind 2", 0x10000, 2, false},
        {"bits 0x40000", 0x40000, 1, false},
    };
    for (const Case& c : cases) {
        // The frame factor scales the on-time when the countdown is loaded, so an on-time of 120
        // becomes 240 at factor 2.
        for (float factor : {1.0f, 2.0f}) {
            VffRig r;
            r.game().frame_time_factor = vff_t::w(factor);
            vazida_field_switch_update(r.ctx, kVffSwitchA);
            r.hit(kVffSwitchA, c.flags, c.kind);
            vazida_field_switch_update(r.ctx, kVffSwitchA);
            const MobyRecord& m = r.moby(kVffSwitchA);
            // The slot is freed for a refused hit as well. Otherwise the old hit would still be
            // waiting on the following tick.
            EXPECT_EQ(m.damage_slot, 255) << c.what << ": consumed";
            EXPECT_EQ(m.state, c.on ? 2 : 1) << c.what;
            if (!c.on) {
                // A refused hit must leave no trace beyond its own removal: the beam keeps its
                // byte and no sound event goes out.
                EXPECT_EQ(r.moby(kVffBeamA).kept_in_grid, kVffGridByte) << c.what;
                EXPECT_TRUE(r.game().moby_events.empty()) << c.what;
                continue;
            }
            EXPECT_EQ(m.colour_override, 0x80208020u) << c.what;
            EXPECT_EQ(m.scene_state, 1) << c.what;
            // Compared as bits to pin the exact float, 1.5707964 or pi / 2. The random spin from
            // the start is replaced, so the glow begins at the peak of its sine.
            EXPECT_EQ(pvar_read_u32(r.ctx.table, kVffSwitchA, vsp::kSpin), 0x3FC90FDBu) << c.what;
            EXPECT_EQ(r.i(kVffSwitchA, vsp::kCountdown), factor == 1.0f ? 120 : 240) << c.what;
            EXPECT_EQ(r.moby(kVffBeamA).kept_in_grid, 0) << c.what;
            ASSERT_EQ(r.game().moby_events.size(), 1u) << c.what;
            EXPECT_EQ(r.game().moby_events[0].slot, kVffSwitchA);
            EXPECT_EQ(r.game().moby_events[0].sound, 0);
            EXPECT_EQ(r.game().moby_events[0].kind, 0u);
        }
    }
    // Slot 0 can be a beam too.
    {
        VffRig r;
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        // A beam word of 0 is row 0 and not a missing link, unlike the emitters' partner word,
        // where 0 means none.
        r.set(kVffSwitchA, vsp::kBeam, 0);
        r.moby(0).class_id = kVazidaFieldBeamClass;
        // Any value other than 0 would do here, so that the write can be seen.
        r.moby(0).kept_in_grid = 5;
        r.hit(kVffSwitchA, 0x10000);
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        EXPECT_EQ(r.moby(0).kept_in_grid, 0);
    }
    // A beam link to a moby of another class, or past the table, is left alone.
    for (int32_t link : {static_cast<int32_t>(kVffSwitchB), 999, -1}) {
        VffRig r;
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        r.set(kVffSwitchA, vsp::kBeam, link);
        // 5 is neither the 0 of a removed beam nor the template's 3, so a wrong write in either
        // direction would show.
        r.moby(kVffSwitchB).kept_in_grid = 5;
        r.hit(kVffSwitchA, 0x10000);
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        // The switch still turns on. A bad link costs it the beam change and nothing more.
        EXPECT_EQ(r.moby(kVffSwitchA).state, 2) << link;
        EXPECT_EQ(r.moby(kVffSwitchB).kept_in_grid, 5) << link;
    }
}

// On for 120 frames: the spin speeds up over the last 90, then it is armed
// again with its beam back in the grid.
TEST(VazidaFieldSwitch, ItsOnTimeRunsOutAndTheBeamComesBack) {
    VffRig r;
    vazida_field_switch_update(r.ctx, kVffSwitchA);
    r.hit(kVffSwitchA, 0x10000);
    vazida_field_switch_update(r.ctx, kVffSwitchA);
    int ticks = 0, fast = 0;
    // The limit of 400 ends the loop with a failed count instead of hanging if the switch should
    // stay on.
    while (r.moby(kVffSwitchA).state == 2 && ticks < 400) {
        // Read before the update because the colour of a tick is made from the spin as it was
        // before that tick moved it.
        const float spin = r.fv(kVffSwitchA, vsp::kSpin);
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        ++ticks;
        // The tick that arms the switch again is counted in ticks but has no glow to check, and
        // its spin change is not counted in fast.
        if (r.moby(kVffSwitchA).state != 2) break;
        // The floor makes this 0 except where the sine reaches 1, so the green byte flickers
        // between 0 and 1 instead of fading.
        const float g = std::floor(std::sin(spin) * 0.5f + 0.5f);
        EXPECT_EQ(r.moby(kVffSwitchA).colour_override, (static_cast<uint32_t>(g) << 8) | 0x80200020u) << ticks;
        if (r.fv(kVffSwitchA, vsp::kSpin) != spin) ++fast;
        EXPECT_EQ(r.moby(kVffBeamA).kept_in_grid, 0);
    }
    // The countdown starts at 120 and loses 1 a tick. The first 30 ticks take it to 90 with the
    // spin at rest, the next 89 move the spin, and the last one reaches 0.
    EXPECT_EQ(ticks, 120);
    EXPECT_EQ(fast, 89) << "countdowns 89 down to 1";
    const MobyRecord& m = r.moby(kVffSwitchA);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.scene_state, 0);
    EXPECT_EQ(r.i(kVffSwitchA, vsp::kCountdown), 0);
    EXPECT_EQ(r.fv(kVffSwitchA, vsp::kSpin), 1.5707964f);
    EXPECT_EQ(r.moby(kVffBeamA).kept_in_grid, kVffGridByte) << "the template's byte";
    // Without a template: 0.
    VffRig bare;
    bare.level.level.classes->templates.erase(kVazidaFieldBeamClass);
    vazida_field_switch_update(bare.ctx, kVffSwitchA);
    bare.hit(kVffSwitchA, 0x10000);
    vazida_field_switch_update(bare.ctx, kVffSwitchA);
    // A countdown of 1 makes the next tick the last, which saves running the whole on-time.
    bare.set(kVffSwitchA, vsp::kCountdown, 1);
    // A value that is neither 0 nor the template's 3, so the 0 expected below must have been
    // written and cannot be left over from the hit.
    bare.moby(kVffBeamA).kept_in_grid = 9;
    vazida_field_switch_update(bare.ctx, kVffSwitchA);
    EXPECT_EQ(bare.moby(kVffSwitchA).state, 1);
    EXPECT_EQ(bare.moby(kVffBeamA).kept_in_grid, 0);
}

// The fast spin near the end of the on-time is wrapped both ways.
TEST(VazidaFieldSwitch, TheFastSpinIsWrapped) {
    struct Case {
        float spin, after;
    };
    // 3.0 + 0.4189 = 3.4189 is over pi and becomes about -2.8643. -4.0 + 0.4189 = -3.5811 is under
    // -pi and becomes about 2.7021. The last one stays within the range and is not changed.
    const Case cases[] = {{3.0f, 3.0f + 0.41887906f - 6.2831855f}, {-4.0f, -4.0f + 0.41887906f + 6.2831855f},
                          {0.5f, 0.5f + 0.41887906f}};
    for (const Case& c : cases) {
        VffRig r;
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        // The on state is forced without a hit, after the start so that the random spin cannot
        // overwrite the test's value. A countdown of 50 lies inside the fast last stretch.
        r.moby(kVffSwitchA).state = 2;
        r.set(kVffSwitchA, vsp::kCountdown, 50);
        vff_t::set_pvar_f32(r.ctx.table, kVffSwitchA, vsp::kSpin, c.spin);
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        EXPECT_NEAR(r.fv(kVffSwitchA, vsp::kSpin), c.after, 1e-5f) << c.spin;
    }
}

TEST(VazidaFieldEmitter, AGroupPastTheTableHasNoSwitch) {
    VffRig r;
    r.emit();
    r.moby(kVffSwitchA).scene_state = 1;
    // The size is the first index past the end. The group is changed after the start, so what is
    // tested is the search for switches and not the pairing.
    r.moby(kVffLeader).group = static_cast<uint8_t>(r.game().groups.groups.size());
    r.emit();
    // Switch A is on, but the leader can no longer find it and runs the field as if there were
    // none.
    EXPECT_EQ(r.i(kVffLeader, vep::kOn), 1);
}

TEST(VazidaFieldSwitch, WithoutAnOnTimeItStaysOnForGood) {
    for (int32_t on_time : {-1, 0}) {
        VffRig r;
        r.set(kVffSwitchA, vsp::kOnTime, on_time);
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        r.hit(kVffSwitchA, 0x10000);
        vazida_field_switch_update(r.ctx, kVffSwitchA);
        // A countdown of 0 in state 2 means no time limit here, not a time that has run out. The
        // update must tell the two apart or the switch would arm again at once.
        EXPECT_EQ(r.i(kVffSwitchA, vsp::kCountdown), 0);
        const float spin = r.fv(kVffSwitchA, vsp::kSpin);
        for (int k = 0; k < 1000; ++k) vazida_field_switch_update(r.ctx, kVffSwitchA);
        EXPECT_EQ(r.moby(kVffSwitchA).state, 2) << on_time;
        // The fast spin belongs to a running countdown, so without one the spin keeps its value
        // from the hit and the colour stays constant too.
        EXPECT_EQ(r.fv(kVffSwitchA, vsp::kSpin), spin) << on_time;
        EXPECT_EQ(r.moby(kVffSwitchA).colour_override, 0x80200120u) << "sin(pi / 2) = 1: g 1";
    }
}

// ---- Beams ---------------------------------------------------------------------------------

TEST(VazidaFieldBeam, TakesItsSizeFromItsBlockOnce) {
  // Run with and without a third row, because the row of zeros has no length to divide by.
  for (bool third : {false, true}) {
    VffRig r;
    MobyRecord& m = r.moby(kVffBeamA);
    // The rig builds its beams in state 1, already sized. Back in state 0 the update does its
    // one-time work.
    m.state = 0;
    // Cleared in full so that the lengths below depend on the values set here and not on what the
    // rig left in the matrix.
    for (size_t k = 0; k < 16; ++k) m.matrix[k] = vff_t::w(0.0f);
    m.matrix[0] = vff_t::w(1.0f);
    // The second row is (3, 0, 4) with length 5. The direction has to survive while the length
    // changes.
    m.matrix[4] = vff_t::w(3.0f);
    m.matrix[6] = vff_t::w(4.0f);
    if (third) {
        m.matrix[9] = vff_t::w(6.0f);
        m.matrix[10] = vff_t::w(8.0f);
    }
    // The rows end up at a quarter of these values: 8 gives length 2, so (3, 0, 4) becomes (1.2,
    // 0, 1.6), and 12 gives length 3 for the third row.
    vff_t::set_pvar_f32(r.ctx.table, kVffBeamA, vbp::kSecond, 8.0f);
    vff_t::set_pvar_f32(r.ctx.table, kVffBeamA, vbp::kThird, 12.0f);
    vazida_field_beam_update(r.ctx, kVffBeamA);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.flags & 0x101, 0x101);
    EXPECT_FLOAT_EQ(m.matrix[4].to_host(), 1.2f) << "length 2";
    EXPECT_EQ(m.matrix[5].to_host(), 0.0f);
    EXPECT_FLOAT_EQ(m.matrix[6].to_host(), 1.6f);
    if (third) {
        EXPECT_EQ(m.matrix[8].to_host(), 0.0f);
        EXPECT_FLOAT_EQ(m.matrix[9].to_host(), 1.8f) << "(0, 6, 8) cut to 3";
        EXPECT_FLOAT_EQ(m.matrix[10].to_host(), 2.4f);
    } else {
        EXPECT_EQ(m.matrix[8].to_host(), 0.0f) << "a zero row stays";
        EXPECT_EQ(m.matrix[10].to_host(), 0.0f);
    }
    // The first row has no length in the block and keeps its value.
    EXPECT_EQ(m.matrix[0].to_host(), 1.0f);
    // Applied again, 40 would stretch the row to length 10 and put 6 here. In state 1 the block is
    // no longer read.
    vff_t::set_pvar_f32(r.ctx.table, kVffBeamA, vbp::kSecond, 40.0f);
    vazida_field_beam_update(r.ctx, kVffBeamA);
    EXPECT_FLOAT_EQ(m.matrix[4].to_host(), 1.2f) << "once";
  }
    VffRig shortb;
    shortb.moby(kVffBeamA).state = 0;
    shortb.moby(kVffBeamA).pvars.assign(vbp::kBlock - 1, 0);
    vazida_field_beam_update(shortb.ctx, kVffBeamA);
    // The short block stops the update before the state moves, so the beam stays unsized.
    EXPECT_EQ(shortb.moby(kVffBeamA).state, 0);
}

TEST(VazidaForceField, TheRegistryRowsRunThem) {
    struct Case {
        const char* name;
        UnitRoutine routine;
    };
    const Case cases[] = {{"U503 552", &vazida_field_emitter_update},
                          {"U502 546", &vazida_field_switch_update},
                          {"U514 1387", &vazida_field_beam_update}};
    // The tests above call the routines directly, so they would pass even if the registry ran
    // something else for these rows. This ties the two together.
    for (const Case& c : cases) {
        EXPECT_EQ(test::only_row_routine(c.name), c.routine) << c.name;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// 600 ticks: the field's units each tick; switch A (on-time 120) is hit at
// ticks 100 and 400, switch B (on for good) at 300.
struct VffRun {
    VffRig rig;
    // Hits go in before the units run, so a switch takes its hit in the same tick. Rows run in
    // rising order with the leader ahead of the switches, so the field reacts one tick later: the
    // hit at 100 turns it off at 101.
    void tick(uint64_t t) {
        if (t == 100 || t == 400) rig.hit(kVffSwitchA, 0x10000);
        if (t == 300) rig.hit(kVffSwitchB, 0x20000);
        ++rig.ctx.frame;
        rig.game().deferred.calls.clear();
        for (uint64_t s = 1; s <= kVffBeamB; ++s) {
            const uint16_t c = rig.moby(s).class_id;
            if (c == kVazidaFieldEmitterClass) vazida_field_emitter_update(rig.ctx, s);
            if (c == kVazidaFieldSwitchClass) vazida_field_switch_update(rig.ctx, s);
            if (c == kVazidaFieldBeamClass) vazida_field_beam_update(rig.ctx, s);
        }
    }
};

// The events and releases enter as running totals, because tick clears nothing but the draw calls.
// The spin, the countdown and the voice are covered through the raw blocks.
void vff_digest(Digest& d, const std::unique_ptr<VffRun>& r) {
    for (uint64_t s = 1; s <= kVffBeamB; ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.flags, m.rotation, m.colour_override, m.scene_state, m.kept_in_grid, m.pvars);
    }
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()),
          static_cast<uint64_t>(r->rig.game().deferred.calls.size()),
          static_cast<uint64_t>(r->rig.sound.releases.size()));
}

// These values depend on the rig, the order in which rows are updated and the fields in the digest
// as well as on the routines, so a change to any of those moves them too.
const test::GoldenDigests kVffGoldens[] = {
    {"VazidaFieldCycle", 600, 0x518699e35caeea5d,
     {0x538ec82a542945b8, 0xd139b185f47c2124, 0xdb81d404486e9fbd, 0x4a6128975b285db9, 0xa4b3ba32fff6cfb9,
      0xa920682d3cef72e6, 0xd302aa0710fc8aa5, 0xeffd2fc59866c017, 0x58ded73143a33539, 0x39b6e281a626f126,
      0x782b74659ac28412}},
};

TEST(VazidaForceFieldHeadless, ASwitchCycleRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VffRun>(); };
    const auto tick = [](std::unique_ptr<VffRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vff_digest, 600);
    // The second run starts from a fresh rig, so state kept outside the rig would make the two
    // differ.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vff_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVffGoldens, "VazidaFieldCycle", digests));
    // Guards against a run in which little happens, which would repeat itself just as well.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // Digests cannot say what went wrong, so the cycle is run once more and its end state checked
    // in plain terms. Switch A's second hit at 400 runs out at 520, well before the end.
    VffRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_EQ(run.rig.moby(kVffSwitchA).state, 1) << "off again after its second hit";
    EXPECT_EQ(run.rig.moby(kVffSwitchB).state, 2) << "on for good";
    // Switch A is armed again, but one switch that is on is enough to keep the field off, and B
    // stays on from tick 300.
    EXPECT_EQ(run.rig.i(kVffLeader, vep::kOn), 0);
    EXPECT_EQ(run.rig.moby(kVffBeamB).kept_in_grid, 0);
    EXPECT_EQ(run.rig.moby(kVffBeamA).kept_in_grid, kVffGridByte);
}

}  // namespace
}  // namespace qz::game
