// The level-5 rocking platform and carried prop: the platform's start-up
// draws and its creak interval (frame-time factors, a counter at 1 or below),
// its sway and motion record against a plain model, the short block; the
// prop's wait for a parent, its capture of the local pose, its ride on a
// moving parent (the flag-4 drift kept in the local point, the shift of a
// lower priority for one tick only), the missing parent; the registry rows;
// and a headless run of a prop riding a rocking platform, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/rocking_platform.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/carried_prop.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace rkp = rocking_platform_pvar;
namespace rks = rocking_platform_state;
namespace cpv = carried_prop_pvar;
namespace cps = carried_prop_state;

constexpr uint64_t kRockPlatform = 1, kRockProp = 2, kRockCarrier = 3;

Ps2Float rock_w(float v) { return Ps2Float::from_host(v); }
float rock_h(Ps2Float v) { return v.to_host(); }

// A platform at (100, 100, 10) with its motion record published (flag 0x20,
// the record at 0x20, its flag word 4) and priority 6; a prop standing on it
// at (101, 102, 11) with priority 2, its parent the platform; a carrier (an
// identity frame at (50, 50, 5), priority 6) whose record the tests write.
struct RockingRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 8);
    uint64_t frame = 1;
    RockingRig() {
        publisher(kRockPlatform, kRockingPlatformClass, rkp::kBlock, {100, 100, 10});
        pvar_write_u32(level.table, kRockPlatform, 0x5c, 4);
        publisher(kRockCarrier, 77, 96, {50, 50, 5});
        MobyRecord& p = m(kRockProp);
        p.class_id = kCarriedPropClass;
        p.state = cps::kWaiting;
        p.priority = 2;
        p.position = {rock_w(101), rock_w(102), rock_w(11), rock_w(1)};
        p.rotation = {rock_w(0.1f), rock_w(0), rock_w(0.5f), rock_w(0)};
        p.pvars.assign(cpv::kBlock, 0);
        parent(int32_t(kRockPlatform));
    }
    void publisher(uint64_t row, uint16_t cls, uint64_t block, std::array<float, 3> at) {
        MobyRecord& r = m(row);
        r.class_id = cls;
        r.state = 0;
        r.flags = moby_flag::kTarget;
        r.priority = 6;
        r.position = {rock_w(at[0]), rock_w(at[1]), rock_w(at[2]), rock_w(1)};
        r.rotation = {};
        identity(row);
        r.pvars.assign(block, 0);
        pvar_write_u32(level.table, row, 8, 0x20);
    }
    void identity(uint64_t row) {
        MobyRecord& r = m(row);
        r.matrix = {};
        r.matrix[0] = r.matrix[5] = r.matrix[10] = r.matrix[15] = rock_w(1);
    }
    // The carrier's record: its shift of the tick and its flag word.
    void carrier_moves(std::array<float, 3> shift, uint32_t flags) {
        for (uint64_t i = 0; i < 3; ++i) pvar_write_f32(level.table, kRockCarrier, 0x30 + 4 * i, rock_w(shift[i]));
        pvar_write_u32(level.table, kRockCarrier, 0x5c, flags);
    }
    void parent(int32_t row) { pvar_write_u32(level.table, kRockProp, cpv::kParent, static_cast<uint32_t>(row)); }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    float f32(uint64_t row, uint64_t at) { return rock_h(pvar_read_word(level.table, row, at)); }
    int32_t i32(uint64_t row, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, row, at)); }
    std::array<float, 3> pos(uint64_t row) {
        return {rock_h(m(row).position.x), rock_h(m(row).position.y), rock_h(m(row).position.z)};
    }
    void rock() {
        ServicesContext ctx = level.context(frame++);
        rorive_rocking_platform_update(ctx, kRockPlatform);
    }
    void carry() {
        ServicesContext ctx = level.context(frame++);
        rorive_carried_prop_update(ctx, kRockProp);
    }
    // The platform's matrix from its new rotation, as the frame's refresh
    // gives it.
    void refresh(uint64_t row) {
        ServicesContext ctx = level.context(frame);
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    }
    size_t creaks() {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.slot == kRockPlatform && e.sound == 0;
        return n;
    }
};

// ---- Rocking platform ------------------------------------------------------------------

// Start-up: the delay's draw, then the pitch and roll phases, in that order.
TEST(RorivePlatform, StartsWithACreakDelayAndTwoPhasesDrawnInOrder) {
    struct Case {
        const char* what;
        uint32_t factor;  // the frame-time factor's word
        int32_t low, high;
    };
    const Case cases[] = {
        {"factor 1: 180 to 360", 0x3f800000u, 180, 359},
        {"factor 0.5: 90 to 180", 0x3f000000u, 90, 179},
        {"factor 2: 360 to 720", 0x40000000u, 360, 719},
        {"an exponent of all ones: the largest float, saturated", 0x7f800001u, INT32_MAX, INT32_MAX},
        {"its negative: the lowest integer", 0xff800000u, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RockingRig r;
        r.level.game.frame_time_factor = Ps2Float{c.factor};
        uint32_t seed = r.level.seed;
        const uint32_t s1 = rand_step(seed);
        const float draw = 180.0f + 180.0f * static_cast<float>(rand_field15(s1)) / 32768.0f;
        const uint32_t s2 = rand_step(s1), s3 = rand_step(s2);
        const auto angle = [](uint32_t s) {
            return (static_cast<float>(rand_field12(s)) - 2048.0f) * 3.14159265f / 2048.0f;
        };
        r.rock();
        EXPECT_EQ(r.m(kRockPlatform).state, rks::kRocking);
        EXPECT_EQ(r.level.seed, s3) << "three draws";
        const int32_t delay = r.i32(kRockPlatform, rkp::kCreak);
        EXPECT_GE(delay, c.low);
        EXPECT_LE(delay, c.high);
        if (c.factor == 0x3f800000u) {
            EXPECT_EQ(delay, static_cast<int32_t>(draw)) << "cut, no half added";
        }
        EXPECT_NEAR(r.f32(kRockPlatform, rkp::kPitchPhase), angle(s2), 1e-6f);
        EXPECT_NEAR(r.f32(kRockPlatform, rkp::kRollPhase), angle(s3), 1e-6f);
        EXPECT_EQ(r.m(kRockPlatform).rotation, Ps2Vec{}) << "nothing else on the start-up tick";
        EXPECT_EQ(r.creaks(), 0u);
    }
    uint32_t seed = 99;
    EXPECT_EQ(rocking_creak_delay(Ps2Float{0x00000000u}, seed), 0) << "a zero factor";
    EXPECT_EQ(seed, rand_step(99));
}

TEST(RorivePlatform, CreaksWhenItsCounterIsOneOrLessAndDrawsANewDelay) {
    struct Case {
        const char* what;
        int32_t counter;
        bool creaks;
        int32_t after;  // the counter after the tick (-1: a new delay)
    };
    const Case cases[] = {
        {"2 counts down", 2, false, 1},
        {"400 counts down", 400, false, 399},
        {"1 creaks", 1, true, -1},
        {"0 creaks", 0, true, -1},
        {"-7 creaks", -7, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RockingRig r;
        r.rock();
        pvar_write_u32(r.level.table, kRockPlatform, rkp::kCreak, static_cast<uint32_t>(c.counter));
        const uint32_t seed = r.level.seed;
        r.rock();
        EXPECT_EQ(r.creaks(), c.creaks ? 1u : 0u);
        if (c.creaks) {
            const uint32_t s = rand_step(seed);
            EXPECT_EQ(r.level.seed, s) << "one draw for the new delay";
            EXPECT_EQ(r.i32(kRockPlatform, rkp::kCreak),
                      static_cast<int32_t>(180.0f + 180.0f * static_cast<float>(rand_field15(s)) / 32768.0f));
            EXPECT_EQ(r.level.game.moby_events.back().class_id, kRockingPlatformClass);
        } else {
            EXPECT_EQ(r.level.seed, seed) << "no draw while counting";
            EXPECT_EQ(r.i32(kRockPlatform, rkp::kCreak), c.after);
        }
    }
}

TEST(RorivePlatform, TheFirstCreakComesWithinItsIntervalAndTheNextAfterAnother) {
    RockingRig r;
    r.rock();
    const int32_t first = r.i32(kRockPlatform, rkp::kCreak);
    int ticks = 0;
    while (r.creaks() == 0 && ticks < 1000) {
        r.rock();
        ++ticks;
    }
    EXPECT_EQ(ticks, first) << "counted down to 1, creaking on that tick";
    const int32_t second = r.i32(kRockPlatform, rkp::kCreak);
    EXPECT_GE(second, 180);
    EXPECT_LT(second, 360);
    for (int k = 0; k < second; ++k) r.rock();
    EXPECT_EQ(r.creaks(), 2u);
}

// The plain model: two phases stepped and wrapped once, the sines scaled to
// 2 and 1 degrees; the record's turn is about the change of the sways (the
// angles are small, so the Euler difference differs from it only in the
// second order) and its shift is zero.
TEST(RorivePlatform, SwaysAsThePlainModelAndPublishesTheTurnOfEachTick) {
    RockingRig r;
    r.rock();
    pvar_write_f32(r.level.table, kRockPlatform, rkp::kPitchPhase, rock_w(3.1f));
    pvar_write_f32(r.level.table, kRockPlatform, rkp::kRollPhase, rock_w(-1.0f));
    float pitch = 3.1f, roll = -1.0f;
    double wraps = 0;
    float max_roll = 0, max_pitch = 0;
    for (int k = 0; k < 900; ++k) {
        const Ps2Vec before = r.m(kRockPlatform).rotation;
        r.rock();
        pitch += 0.013729924f;
        if (pitch >= 3.14159265f) {
            pitch -= 6.2831855f;
            ++wraps;
        }
        roll += 0.018529579f;
        if (roll >= 3.14159265f) roll -= 6.2831855f;
        ASSERT_FLOAT_EQ(r.f32(kRockPlatform, rkp::kPitchPhase), pitch) << k;
        ASSERT_FLOAT_EQ(r.f32(kRockPlatform, rkp::kRollPhase), roll) << k;
        const Ps2Vec& now = r.m(kRockPlatform).rotation;
        ASSERT_NEAR(rock_h(now.x), std::sin(static_cast<double>(roll)) * 0.034906585, 2e-8) << k;
        ASSERT_NEAR(rock_h(now.y), std::sin(static_cast<double>(pitch)) * 0.017453292, 2e-8) << k;
        ASSERT_EQ(now.z, Ps2Float{}) << "the heading stays";
        max_roll = std::max(max_roll, std::fabs(rock_h(now.x)));
        max_pitch = std::max(max_pitch, std::fabs(rock_h(now.y)));
        const float turn_x = r.f32(kRockPlatform, 0x20), turn_y = r.f32(kRockPlatform, 0x24);
        const float turn_z = r.f32(kRockPlatform, 0x28);
        const double dx = rock_h(now.x) - rock_h(before.x), dy = rock_h(now.y) - rock_h(before.y);
        ASSERT_NEAR(turn_x, dx, 5e-5 * std::fabs(dx) + 2e-6) << k;
        ASSERT_NEAR(turn_y, dy, 5e-5 * std::fabs(dy) + 2e-6) << k;
        ASSERT_LT(std::fabs(turn_z), 3e-5f) << k;
        for (uint64_t at = 0x30; at < 0x40; at += 4) ASSERT_EQ(r.i32(kRockPlatform, at), 0) << "no shift " << k;
        ASSERT_EQ(r.pos(kRockPlatform), (std::array<float, 3>{100, 100, 10}));
    }
    EXPECT_EQ(wraps, 2) << "the pitch phase went round";
    EXPECT_GT(max_roll, 0.0349f);
    EXPECT_LE(max_roll, 0.034906585f);
    EXPECT_GT(max_pitch, 0.01745f);
    EXPECT_LE(max_pitch, 0.017453292f);
}

TEST(RorivePlatform, AShortBlockOrAnotherStateLeavesItUntouched) {
    struct Case {
        const char* what;
        uint64_t block;
        uint8_t state;
    };
    const Case cases[] = {
        {"123 bytes", 123, rks::kStart},
        {"123 bytes rocking", 123, rks::kRocking},
        {"state 2", rkp::kBlock, 2},
        {"state 9", rkp::kBlock, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RockingRig r;
        r.m(kRockPlatform).pvars.resize(c.block);
        r.m(kRockPlatform).state = c.state;
        const MobyRecord before = r.m(kRockPlatform);
        const uint32_t seed = r.level.seed;
        for (int k = 0; k < 3; ++k) r.rock();
        EXPECT_EQ(r.m(kRockPlatform), before);
        EXPECT_EQ(r.level.seed, seed);
        EXPECT_TRUE(r.level.game.moby_events.empty());
    }
}

// ---- Carried prop ------------------------------------------------------------------------

TEST(RoriveCarriedProp, WithoutAParentItWaitsAndPublishesNothing) {
    RockingRig r;
    r.parent(-1);
    for (uint64_t at = 0x20; at < 0x5c; at += 4) pvar_write_u32(r.level.table, kRockProp, at, 0x5a5a5a5au);
    for (int k = 0; k < 4; ++k) r.carry();
    EXPECT_EQ(r.m(kRockProp).state, cps::kWaiting);
    EXPECT_EQ(r.i32(kRockProp, cpv::kMotionFlags), 1);
    for (uint64_t at = 0x20; at < 0x5c; at += 4) EXPECT_EQ(r.i32(kRockProp, at), 0x5a5a5a5a) << at;
    EXPECT_EQ(r.pos(kRockProp), (std::array<float, 3>{101, 102, 11}));
    r.parent(int32_t(kRockCarrier));
    r.carry();
    EXPECT_EQ(r.m(kRockProp).state, cps::kCarried) << "a parent named later";

    // Row 0 is a parent like any other.
    RockingRig zero;
    zero.publisher(0, 77, 96, {100, 100, 10});
    zero.parent(0);
    zero.carry();
    EXPECT_EQ(zero.m(kRockProp).state, cps::kCarried);
    EXPECT_EQ(zero.f32(kRockProp, cpv::kLocalPosition + 4), 2.0f) << "its pose taken in row 0's frame";

    RockingRig small;
    small.m(kRockProp).pvars.resize(131);
    const MobyRecord before = small.m(kRockProp);
    small.carry();
    EXPECT_EQ(small.m(kRockProp), before) << "a 131-byte block";
}

// A row past the table or a parent publishing no record: carried in name
// only, the local pose keeping its level values, the record's change zero.
TEST(RoriveCarriedProp, AParentWithoutAFrameLeavesThePropWhereItIs) {
    struct Case {
        const char* what;
        int32_t parent;
        uint16_t parent_flags;
        uint32_t record_offset;
    };
    const Case cases[] = {
        {"the row past the table", 12, moby_flag::kTarget, 0x20},
        {"flag 0x20 clear", int32_t(kRockCarrier), 0, 0x20},
        {"record offset 0", int32_t(kRockCarrier), moby_flag::kTarget, 0},
        {"record outside the block", int32_t(kRockCarrier), moby_flag::kTarget, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RockingRig r;
        r.parent(c.parent == 12 ? int32_t(r.level.table.size()) : c.parent);
        r.m(kRockCarrier).flags = c.parent_flags;
        pvar_write_u32(r.level.table, kRockCarrier, 8, c.record_offset);
        r.carry();
        EXPECT_EQ(r.m(kRockProp).state, cps::kCarried);
        EXPECT_EQ(r.i32(kRockProp, cpv::kLocalPosition), 0) << "the level's local pose kept";
        for (uint64_t at = 0x20; at < 0x5c; at += 4) pvar_write_u32(r.level.table, kRockProp, at, 0x5a5a5a5au);
        r.carry();
        EXPECT_EQ(r.pos(kRockProp), (std::array<float, 3>{101, 102, 11}));
        for (uint64_t at : {0x20, 0x24, 0x28, 0x30, 0x34, 0x38, 0x3c}) EXPECT_EQ(r.i32(kRockProp, at), 0) << "a zero change " << at;
    }
}

// Captured in the carrier's identity frame, the prop keeps its offset as the
// carrier moves; a parent turned a quarter about z turns its offset with it.
TEST(RoriveCarriedProp, KeepsItsPlaceInTheParentsFrameAsTheParentMoves) {
    RockingRig r;
    r.parent(int32_t(kRockCarrier));
    r.m(kRockProp).position = {rock_w(51), rock_w(52), rock_w(8), rock_w(1)};
    r.carry();
    EXPECT_EQ(r.f32(kRockProp, cpv::kLocalPosition), 1.0f);
    EXPECT_EQ(r.f32(kRockProp, cpv::kLocalPosition + 4), 2.0f);
    EXPECT_EQ(r.f32(kRockProp, cpv::kLocalPosition + 8), 3.0f);
    EXPECT_NEAR(r.f32(kRockProp, cpv::kLocalAngles), 0.1f, 1e-6f);
    EXPECT_NEAR(r.f32(kRockProp, cpv::kLocalAngles + 8), 0.5f, 1e-6f);
    r.m(kRockCarrier).position.x = rock_w(50.5f);
    r.m(kRockCarrier).position.z = rock_w(4.0f);
    r.carry();
    EXPECT_EQ(r.pos(kRockProp), (std::array<float, 3>{51.5f, 52, 7}));
    EXPECT_EQ(r.f32(kRockProp, 0x30), 0.5f);
    EXPECT_EQ(r.f32(kRockProp, 0x38), -1.0f);
    EXPECT_EQ(r.f32(kRockProp, 0x3c), 0.0f);
    EXPECT_NEAR(rock_h(r.m(kRockProp).rotation.z), 0.5f, 1e-6f);

    // A quarter turn: the local x axis along world y.
    MobyRecord& c = r.m(kRockCarrier);
    c.matrix = {};
    c.matrix[1] = rock_w(1);
    c.matrix[4] = rock_w(-1);
    c.matrix[10] = c.matrix[15] = rock_w(1);
    r.carry();
    EXPECT_NEAR(r.pos(kRockProp)[0], 50.5f - 2.0f, 1e-5f);
    EXPECT_NEAR(r.pos(kRockProp)[1], 50.0f + 1.0f, 1e-5f);
    EXPECT_NEAR(rock_h(r.m(kRockProp).rotation.z), 0.5f + 1.5707964f, 1e-5f);
    EXPECT_NEAR(r.f32(kRockProp, 0x28), 1.5707964f, 1e-5f) << "its own record carries the turn";
}

TEST(RoriveCarriedProp, ThePartOfTheParentsShiftItGets) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint8_t priority;
        std::array<float, 3> shift;
        std::array<float, 3> first, second;  // the offsets after two ticks
        float drift;                          // the stored local x after them
    };
    const Case cases[] = {
        {"flag 4: drifts, the drift kept", 4, 2, {0.25f, 0, 0}, {1.25f, 2, 3}, {1.5f, 2, 3}, 1.5f},
        {"flag 4 over priority", 4, 2, {3, 4, 0}, {4, 6, 3}, {7, 10, 3}, 7.0f},
        {"lower priority: one unit at most, this tick only", 0, 2, {3, 4, 0}, {1.6f, 2.8f, 3}, {1.6f, 2.8f, 3}, 1.0f},
        {"lower priority, a short shift", 0, 5, {0.5f, 0, 0}, {1.5f, 2, 3}, {1.5f, 2, 3}, 1.0f},
        {"priority 0: no shift", 0, 0, {3, 4, 0}, {1, 2, 3}, {1, 2, 3}, 1.0f},
        {"the parent's priority: no shift", 0, 6, {3, 4, 0}, {1, 2, 3}, {1, 2, 3}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RockingRig r;
        r.parent(int32_t(kRockCarrier));
        r.m(kRockProp).position = {rock_w(51), rock_w(52), rock_w(8), rock_w(1)};
        r.m(kRockProp).priority = c.priority;
        r.carry();
        r.carrier_moves(c.shift, c.flags);
        r.carry();
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(r.pos(kRockProp)[i], 50 + c.first[i] - (i == 2 ? 45 : 0), 1e-5f) << i;
        r.carry();
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(r.pos(kRockProp)[i], 50 + c.second[i] - (i == 2 ? 45 : 0), 1e-5f) << i;
        EXPECT_NEAR(r.f32(kRockProp, cpv::kLocalPosition), c.drift, 1e-5f);
    }
}

// ---- Together ----------------------------------------------------------------------

TEST(RoriveRocking, TheRegistryRowsRunTheUnits) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U180 810") {
            EXPECT_EQ(unit_routines()[k], &rorive_rocking_platform_update);
            ++found;
        }
        if (kUnitRows[k].name == "U179 812") {
            EXPECT_EQ(unit_routines()[k], &rorive_carried_prop_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// The prop standing on the rocking platform (flag 4 on the platform's
// record, the prop of a lower priority), the platform's matrix refreshed
// after its tick as the frame does: 600 ticks.
struct RockingRun {
    RockingRig rig;
    void tick(uint64_t) {
        rig.rock();
        rig.refresh(kRockPlatform);
        rig.carry();
    }
};

void rocking_digest(Digest& d, const std::unique_ptr<RockingRun>& r) {
    for (uint64_t s : {kRockPlatform, kRockProp}) {
        const MobyRecord& m = r->rig.m(s);
        d.add(m.state, m.position, m.rotation, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()), r->rig.level.seed);
}

const test::GoldenDigests kRockingGoldens[] = {
    {"RoriveRocking", 600, 0x4690e981daaa38fd,
     {0xb70c69dc373b096f, 0x553b6d268b83c1a2, 0x16200b045a207797, 0x4f2edef5afbd554d, 0xea8837aa91208cdf,
      0xb5208aae7ac02acb, 0x61e75d89aeaa535d, 0xcbadacaf7b49a863, 0x6e5bfa98d3bace0a, 0x0c3d34a8cbf26b93,
      0xfbf0534bd0dc88d0}},
};

TEST(RoriveRockingHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<RockingRun>(); };
    const auto tick = [](std::unique_ptr<RockingRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, rocking_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rocking_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kRockingGoldens, "RoriveRocking", digests));
    EXPECT_GT(test::distinct_digests(digests), 590u);
    RockingRun run;
    float max_off = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        const auto p = run.rig.pos(kRockProp);
        // Rides on the platform: its distance from the platform's centre
        // stays that of (1, 2, 1), while the prop itself moves.
        const double dx = p[0] - 100.0, dy = p[1] - 100.0, dz = p[2] - 10.0;
        // (re-read from its world place each tick, it keeps the rounding of
        // single floats near 100)
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), std::sqrt(6.0), 1e-3) << t;
        max_off = std::max(max_off, std::fabs(p[2] - 11.0f));
    }
    EXPECT_GT(max_off, 0.02f) << "tilted with the platform";
    EXPECT_GE(run.rig.creaks(), 1u);
}

}  // namespace
}  // namespace qz::game
