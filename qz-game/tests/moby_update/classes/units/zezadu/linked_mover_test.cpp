// The two-position mover: the step against a plainly written mover over its
// three modes and scripted link states, the release and return states, the
// despawned link, the arrival events and their guards, the per-tick flag of
// "U247", the rider record of "U263 104", the group reset and the preset of
// "U276 1128", short blocks, the routine rows, and a headless run, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/linked_mover.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace lmp = linked_mover_pvar;

constexpr uint64_t kMover = 1, kMoverLink = 2, kMoverTwo = 3;
constexpr int32_t kMoverRelease = 7, kMoverBack = 9;
constexpr int32_t kMoverStartKind = 11, kMoverArriveKind = 12;

float bits_of(formats::Ps2Float v) { return v.to_host(); }

struct MoverRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 0);
    uint64_t frame = 1;
    MoverRig() { level.table.records[kMoverLink].state = 1; }
    // A mover with its record at `base`, rows turned by 30 degrees about z
    // and about x, going 2 along row 0, 0.5 along row 1 and 1 along row 2 at
    // 3 out and 6 back per second.
    void add(uint64_t slot, uint64_t base, uint64_t block, uint32_t flag = 3) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = 1128;
        m.state = 0;
        m.respawn_group = 255;
        m.position = {f(5), f(6), f(7), f(1)};
        m.matrix = {};
        m.matrix[0] = f(0.8660254f);
        m.matrix[1] = f(0.5f);
        m.matrix[4] = f(-0.4330127f);
        m.matrix[5] = f(0.75f);
        m.matrix[6] = f(0.5f);
        m.matrix[8] = f(0.25f);
        m.matrix[9] = f(-0.4330127f);
        m.matrix[10] = f(0.8660254f);
        m.pvars.assign(block, 0);
        set_i32(slot, base + lmp::kLink, static_cast<int32_t>(kMoverLink));
        set_i32(slot, base + lmp::kRelease, kMoverRelease);
        set_i32(slot, base + lmp::kBack, kMoverBack);
        set_f(slot, base + lmp::kEnd, 2.0f);
        set_f(slot, base + lmp::kEnd + 4, 0.5f);
        set_f(slot, base + lmp::kEnd + 8, 1.0f);
        set_f(slot, base + lmp::kOutSpeed, 3.0f);
        set_f(slot, base + lmp::kBackSpeed, 6.0f);
        set_i32(slot, base + lmp::kStartEvent, kMoverStartKind);
        set_i32(slot, base + lmp::kArriveEvent, kMoverArriveKind);
        pvar_write_u32(level.table, slot, base + lmp::kFlag, flag);
    }
    void set_i32(uint64_t slot, uint64_t at, int32_t v) { pvar_write_u32(level.table, slot, at, static_cast<uint32_t>(v)); }
    void set_f(uint64_t slot, uint64_t at, float v) { pvar_write_f32(level.table, slot, at, f(v)); }
    float get_f(uint64_t slot, uint64_t at) const { return bits_of(pvar_read_word(level.table, slot, at)); }
    MobyRecord& m(uint64_t slot = kMover) { return level.table.records[slot]; }
    void link_state(uint8_t s) { level.table.records[kMoverLink].state = s; }
    uint32_t step(uint32_t mode, bool every_tick = false, uint64_t base = 0, uint64_t slot = kMover) {
        ServicesContext ctx = level.context(frame++);
        return linked_mover_step(ctx, slot, base, mode, every_tick);
    }
    void run(void (*update)(ServicesContext&, uint64_t), uint64_t slot = kMover) {
        ServicesContext ctx = level.context(frame++);
        update(ctx, slot);
    }
    std::vector<int32_t> events() const {
        std::vector<int32_t> out;
        for (const MobyEvent& e : level.game.moby_events) out.push_back(e.sound);
        return out;
    }
    void clear_events() { level.game.moby_events.clear(); }
    uint32_t flag() const { return level.game.mover_flags[3]; }
};

// The mover as written plainly: a home, the travel, the position, the state,
// the flag and the events of one tick.
struct PlainMover {
    float home[3]{}, pos[3]{}, end[3]{}, rows[3][3]{}, travel = 0, out = 0, back = 0;
    int state = 0;
    uint32_t flag = 0;
    int32_t start_kind = kMoverStartKind, arrive_kind = kMoverArriveKind;
    std::vector<int32_t> events;

    void world(float w[3]) const {
        for (int c = 0; c < 3; ++c) w[c] = end[0] * rows[0][c] + end[1] * rows[1][c] + end[2] * rows[2][c];
    }
    void slide(const float w[3], float step) {
        const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (len == 0.0f) return;
        for (int c = 0; c < 3; ++c) pos[c] = pos[c] + w[c] * (step / len);
    }
    void start_event() {
        if (start_kind != -1) events.push_back(start_kind);
    }
    // link: -1 none, else the linked moby's state.
    void tick(uint32_t mode, int link) {
        const bool alive = link >= 0 && link != 253 && link != 254;
        const int s = link >= 0 ? link : 0;
        const bool go = mode != 0;
        const bool back_wait = alive && s == kMoverBack && mode != 1;
        const bool hold = alive && s != kMoverRelease && mode != 1;
        float w[3];
        world(w);
        if (state == 0) {
            for (int c = 0; c < 3; ++c) home[c] = pos[c];
            travel = 0;
            flag = 0;
            state = 1;
        } else if (state == 1) {
            if (mode == 0 || hold) return;
            travel = std::sqrt(end[0] * end[0] + end[1] * end[1] + end[2] * end[2]);
            start_event();
            state = 2;
        } else if (state == 2) {
            if (!go || back_wait) {
                start_event();
                state = 4;
                return;
            }
            slide(w, out / 60.0f);
            travel = travel - out / 60.0f;
            if (travel >= 0) return;
            for (int c = 0; c < 3; ++c) pos[c] = home[c] + w[c];
            travel = 0;
            flag = 1;
            state = 3;
            if (arrive_kind != -1) start_event();
        } else if (state == 3) {
            if (go && !back_wait) return;
            travel = 0;
            start_event();
            state = 4;
        } else if (state == 4) {
            if (mode != 0 && !hold) {
                start_event();
                state = 2;
                return;
            }
            slide(w, -(back / 60.0f));
            travel = travel + back / 60.0f;
            if (std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) >= travel) return;
            for (int c = 0; c < 3; ++c) pos[c] = home[c];
            if (start_kind != -1 && arrive_kind != -1) events.push_back(arrive_kind);
            flag = 0;
            state = 1;
        }
    }
};

// Every mode over link scripts mixing the release and return states, other
// states, a despawned link, a free slot and no link at all; the position,
// travel, state, flag and events agree with the plain mover on every tick.
TEST(LinkedMover, StepAgreesWithThePlainMoverOverModesAndLinks) {
    const int script_states[] = {1, kMoverRelease, kMoverBack, 4, 253, 254, 255, -1};
    for (uint32_t mode : {kLinkedMoverShut, kLinkedMoverOpen, kLinkedMoverAuto}) {
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            MoverRig rig;
            rig.add(kMover, 0, 64);
            PlainMover plain;
            for (int c = 0; c < 3; ++c) {
                plain.pos[c] = bits_of(c == 0 ? rig.m().position.x : c == 1 ? rig.m().position.y : rig.m().position.z);
                for (int r = 0; r < 3; ++r) plain.rows[r][c] = bits_of(rig.m().matrix[r * 4 + c]);
            }
            plain.end[0] = 2.0f;
            plain.end[1] = 0.5f;
            plain.end[2] = 1.0f;
            plain.out = 3.0f;
            plain.back = 6.0f;
            uint32_t x = seed;
            int link = 1;
            for (int tick = 0; tick < 400; ++tick) {
                x = x * 1103515245u + 12345u;
                if (tick % 23 == 0) link = script_states[(x >> 16) % 8];
                if (link < 0) rig.set_i32(kMover, lmp::kLink, -1);
                else {
                    rig.set_i32(kMover, lmp::kLink, static_cast<int32_t>(kMoverLink));
                    rig.link_state(static_cast<uint8_t>(link));
                }
                const uint32_t status = rig.step(mode);
                plain.tick(mode, link);
                const int at = static_cast<int>(mode) * 10000 + static_cast<int>(seed) * 1000 + tick;
                ASSERT_EQ(rig.m().state, plain.state) << at;
                ASSERT_EQ(bits_of(rig.m().position.x), plain.pos[0]) << at;
                ASSERT_EQ(bits_of(rig.m().position.y), plain.pos[1]) << at;
                ASSERT_EQ(bits_of(rig.m().position.z), plain.pos[2]) << at;
                ASSERT_EQ(rig.get_f(kMover, lmp::kTravel), plain.travel) << at;
                ASSERT_EQ(rig.flag(), plain.flag) << at;
                ASSERT_EQ(rig.events(), plain.events) << at;
                const uint32_t alive = link >= 0 && link != 253 && link != 254 ? 1u : 0u;
                ASSERT_EQ(status, alive | (link == 255 ? 0x100u : 0u)) << at;
            }
        }
    }
}

// Ticks until the mover is out, with no link in automatic mode.
TEST(LinkedMover, WithoutALinkItOpensOnItsFirstHomeTickAndStaysOpen) {
    MoverRig rig;
    rig.add(kMover, 0, 64);
    rig.set_i32(kMover, lmp::kLink, -1);
    rig.step(kLinkedMoverAuto);
    EXPECT_EQ(rig.m().state, 1);
    rig.step(kLinkedMoverAuto);
    EXPECT_EQ(rig.m().state, 2);
    EXPECT_FLOAT_EQ(rig.get_f(kMover, lmp::kTravel), std::sqrt(5.25f));
    for (int i = 0; i < 300; ++i) rig.step(kLinkedMoverAuto);
    EXPECT_EQ(rig.m().state, 3);
    EXPECT_EQ(rig.flag(), 1u);
    // At the end exactly: home plus the world offset.
    EXPECT_EQ(bits_of(rig.m().position.x), 5.0f + (2.0f * 0.8660254f + 0.5f * -0.4330127f + 1.0f * 0.25f));
    EXPECT_EQ(bits_of(rig.m().position.y), 6.0f + (2.0f * 0.5f + 0.5f * 0.75f + 1.0f * -0.4330127f));
    EXPECT_EQ(bits_of(rig.m().position.z), 7.0f + (2.0f * 0.0f + 0.5f * 0.5f + 1.0f * 0.8660254f));
}

// A link in state 253 or 254 is gone: an automatic mover waiting at home
// for the release state goes out at once; a living link in another state
// keeps it home.
TEST(LinkedMover, ADespawnedLinkHoldsNothing) {
    for (uint8_t s : {uint8_t{253}, uint8_t{254}, uint8_t{4}}) {
        MoverRig rig;
        rig.add(kMover, 0, 64);
        rig.link_state(s);
        rig.step(kLinkedMoverAuto);
        rig.step(kLinkedMoverAuto);
        EXPECT_EQ(rig.m().state, s == 4 ? 1 : 2) << int(s);
    }
}

// Arriving at the end queues the start kind (guarded by the arrival kind);
// arriving home queues the arrival kind (guarded by the start kind).
TEST(LinkedMover, ArrivalEventsAndTheirGuards) {
    struct Case {
        int32_t start, arrive;
        std::vector<int32_t> out, home;  // events of the way out (release to end), of the way back
    };
    const Case cases[] = {
        {kMoverStartKind, kMoverArriveKind, {11, 11}, {11, 12}},
        {-1, kMoverArriveKind, {}, {}},
        {kMoverStartKind, -1, {11}, {11}},
    };
    for (const Case& c : cases) {
        MoverRig rig;
        rig.add(kMover, 0, 64);
        rig.set_i32(kMover, lmp::kStartEvent, c.start);
        rig.set_i32(kMover, lmp::kArriveEvent, c.arrive);
        rig.step(kLinkedMoverAuto);
        rig.link_state(kMoverRelease);
        for (int i = 0; i < 200; ++i) rig.step(kLinkedMoverAuto);
        ASSERT_EQ(rig.m().state, 3);
        EXPECT_EQ(rig.events(), c.out) << c.start << " " << c.arrive;
        rig.clear_events();
        rig.link_state(kMoverBack);
        for (int i = 0; i < 200; ++i) rig.step(kLinkedMoverAuto);
        ASSERT_EQ(rig.m().state, 1);
        EXPECT_EQ(rig.events(), c.home) << c.start << " " << c.arrive;
        EXPECT_EQ(rig.m().position.x, f(5));
        EXPECT_EQ(rig.m().position.z, f(7));
    }
}

// The held modes: shut comes back and stays whatever the link does; open
// goes out and stays even when the link asks it back.
TEST(LinkedMover, HeldModesIgnoreTheLink) {
    MoverRig rig;
    rig.add(kMover, 0, 64);
    rig.link_state(kMoverRelease);
    for (int i = 0; i < 60; ++i) rig.step(kLinkedMoverShut);
    EXPECT_EQ(rig.m().state, 1);
    for (int i = 0; i < 20; ++i) rig.step(kLinkedMoverAuto);
    EXPECT_EQ(rig.m().state, 2);
    for (int i = 0; i < 60; ++i) rig.step(kLinkedMoverShut);
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(rig.m().position.x, f(5));
    rig.link_state(kMoverBack);
    for (int i = 0; i < 200; ++i) rig.step(kLinkedMoverOpen);
    EXPECT_EQ(rig.m().state, 3);
}

// "U247" rewrites its flag every tick: 1 exactly while moving out or out,
// whatever another writer left there; the others write it only on arrival.
TEST(LinkedMover, PerTickFlagReadsOneWhileOutward) {
    MoverRig rig;
    rig.add(kMover, 0, 60);
    uint32_t seen_states = 0;
    for (int i = 0; i < 400; ++i) {
        rig.link_state(static_cast<uint8_t>((i / 100) % 2 == 0 ? kMoverRelease : kMoverBack));
        rig.level.game.mover_flags[3] = 7;
        const uint8_t before = rig.m().state;
        rig.run(&mover_1063_update);
        seen_states |= 1u << before;
        if (before == 0) continue;
        // Written before the step: the state the tick began in decides, unless the step itself arrives.
        const uint32_t expect = before == 2 || before == 3 ? 1u : 0u;
        if (rig.m().state == before || (before != 2 && before != 4)) {
            EXPECT_EQ(rig.flag(), expect) << i;
        }
    }
    EXPECT_EQ(seen_states, 0x1fu);

    MoverRig other;
    other.add(kMover, 0, 64);
    other.run(&mover_1128_update);
    other.level.game.mover_flags[3] = 7;
    other.link_state(kMoverRelease);
    other.run(&mover_1128_update);
    other.run(&mover_1128_update);
    EXPECT_EQ(other.flag(), 7u);
}

// "U263 104" keeps its record at 160 and publishes the tick's motion with
// no rotation at 96, also while it turns.
TEST(LinkedMover, RiderRecordCarriesTheMotionAndNoTurn) {
    MoverRig rig;
    rig.add(kMover, lmp::kBase104, lmp::kBlock104);
    rig.link_state(kMoverRelease);
    rig.run(&mover_104_update);
    EXPECT_EQ(rig.get_f(kMover, lmp::kBase104 + lmp::kHome), 5.0f);
    for (int i = 0; i < 10; ++i) {
        const Ps2Vec before = rig.m().position;
        rig.m().rotation.z = f(0.1f * static_cast<float>(i));
        rig.run(&mover_104_update);
        EXPECT_EQ(rig.get_f(kMover, lmp::kRide104 + 16), bits_of(rig.m().position.x) - bits_of(before.x));
        EXPECT_EQ(rig.get_f(kMover, lmp::kRide104 + 20), bits_of(rig.m().position.y) - bits_of(before.y));
        EXPECT_EQ(rig.get_f(kMover, lmp::kRide104 + 24), bits_of(rig.m().position.z) - bits_of(before.z));
        for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(pvar_read_u32(rig.level.table, kMover, lmp::kRide104 + 4 * k), 0u);
    }
    EXPECT_NE(rig.get_f(kMover, lmp::kRide104 + 16), 0.0f);
}

// The link is cut when the mover's group is released (a queued kind-2
// request or the table's 255); "U276 1128" takes its preset when its group
// has no state and follows the link otherwise.
TEST(LinkedMover, GroupResetAndPreset) {
    {
        MoverRig rig;
        rig.add(kMover, 0, 64);
        rig.m().respawn_group = 4;
        rig.level.game.flow_requests.push_back(FlowRequest{2, 4, 0});
        LevelGroupRecords groups;
        groups.level = rig.level.game.current_level;
        groups.states[4] = 1;
        ServicesContext ctx = rig.level.context(1);
        ctx.level_groups = &groups;
        linked_mover_step(ctx, kMover, 0, kLinkedMoverAuto, false);
        EXPECT_EQ(pvar_read_u32(rig.level.table, kMover, lmp::kLink), 0xffffffffu);
    }
    struct Case {
        uint8_t table_state;
        uint32_t preset;
        uint8_t link;
        uint8_t after;  // state after three ticks
    };
    const Case cases[] = {
        {1, 0, 4, 1},                    // automatic, the link holds it
        {1, 0, kMoverRelease, 2},        // automatic, released
        {255, 0, kMoverRelease, 1},      // shut preset (the link is cut too)
        {255, 1, 4, 2},                  // open preset
    };
    for (const Case& c : cases) {
        MoverRig rig;
        rig.add(kMover, 0, 64);
        rig.m().respawn_group = 4;
        rig.set_i32(kMover, lmp::kPreset, static_cast<int32_t>(c.preset));
        rig.link_state(c.link);
        LevelGroupRecords groups;
        groups.level = rig.level.game.current_level;
        groups.states[4] = c.table_state;
        for (int i = 0; i < 3; ++i) {
            ServicesContext ctx = rig.level.context(rig.frame++);
            ctx.level_groups = &groups;
            mover_1128_update(ctx, kMover);
        }
        EXPECT_EQ(rig.m().state, c.after) << int(c.table_state) << " " << c.preset;
    }
}

TEST(LinkedMover, ShortBlocksDoNothing) {
    struct Case {
        void (*update)(ServicesContext&, uint64_t);
        uint64_t block;
    };
    for (const Case& c : {Case{&mover_1128_update, 63}, Case{&mover_104_update, 219}, Case{&mover_1063_update, 59}}) {
        MoverRig rig;
        rig.add(kMover, 0, 64);
        rig.m().pvars.resize(c.block);
        rig.run(c.update);
        EXPECT_EQ(rig.m().state, 0) << c.block;
    }
}

TEST(LinkedMover, RowsUseTheRoutines) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        const auto name = kUnitRows[k].name;
        const UnitRoutine want = name == "U276 1128" ? &mover_1128_update
                                 : name == "U263 104" ? &mover_104_update
                                 : name == "U247"     ? &mover_1063_update
                                                      : nullptr;
        if (want == nullptr) continue;
        EXPECT_EQ(unit_routines()[k], want) << name;
        ++found;
    }
    EXPECT_EQ(found, 3);
}

// Three movers (one of each unit) on one link cycling 1, release, back,
// release every 120 ticks, and a rider record; 600 ticks.
struct MoverRun {
    MoverRig rig;
    MoverRun() {
        rig.add(kMover, 0, 64, 2);
        rig.add(kMoverTwo, lmp::kBase104, lmp::kBlock104, 3);
        rig.add(4, 0, 60, 4);
        rig.set_f(4, lmp::kOutSpeed, 1.5f);
    }
    void tick(uint64_t t) {
        const uint8_t cycle[] = {1, kMoverRelease, kMoverBack, kMoverRelease};
        rig.link_state(cycle[(t / 120) % 4]);
        rig.run(&mover_1128_update, kMover);
        rig.run(&mover_104_update, kMoverTwo);
        rig.run(&mover_1063_update, 4);
    }
};

void mover_digest(Digest& d, const std::unique_ptr<MoverRun>& r) {
    for (uint64_t s : {kMover, kMoverTwo, uint64_t{4}}) {
        const MobyRecord& m = r->rig.m(s);
        d.add(m.state, m.position, m.pvars);
    }
    d.add(r->rig.level.game.mover_flags, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

const test::GoldenDigests kMoverGoldens[] = {
    {"LinkedMovers", 600, 0x4089247249ba42b7,
     {0xca5899a885efd09a, 0xca5899a885efd09a, 0x488e9f3201ae0c0d, 0xc4c088a1807a91c5, 0xfb5f400689c7dd6d,
      0xad7f24a9b7724826, 0x27e9920abf155cae, 0xff01fe3e1b28a316, 0x551822237967f5ee, 0x551822237967f5ee,
      0x551822237967f5ee}},
};

TEST(LinkedMoverHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<MoverRun>(); };
    const auto tick = [](std::unique_ptr<MoverRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, mover_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, mover_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kMoverGoldens, "LinkedMovers", digests));
    EXPECT_GT(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
