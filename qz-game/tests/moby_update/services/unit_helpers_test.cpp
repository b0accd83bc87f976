/*
 * Checks the shared unit helpers against small hand-built levels: slot masking, the capped event
 * log, activation zones, the jet's engine and the fan's children. The fixtures put the unit under
 * test in slot 1 and write its settings straight into its pvars bytes. A test then takes a context
 * from the rig, calls one helper and reads the result back from the moby records or the game
 * state. Setup has to be finished before the call, since the helper works from those bytes. The
 * death tests cut the block just short of a byte the helper reads.
 */
#include "qz-game/src/moby_update/services/unit_helpers.hpp"

#include <bit>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

// A member word loses its top bit and is kept, in list order, when the rest is a slot in the
// table. With five records, 0x8002 becomes 2 and 0x8000 becomes 0, while 5 is one past the end and
// 0xffff becomes 0x7fff, so both are dropped.
TEST(UnitHelpers, MemberSlotsMasked) {
    MobyArray t;
    t.records.resize(5);
    const std::vector<uint16_t> members = {4, 0x8002, 5, 0xffff, 0x8000, 3};
    EXPECT_EQ(member_slots_masked(members, t), (std::vector<uint64_t>{4, 2, 0, 3}));
}

// The 1030 pushes overflow the log by six, so the oldest six entries go and entry k holds push k +
// 6, while the sequence counter runs on past the cap to 1030.
TEST(UnitHelpers, EventLogKeepsTheLast1024) {
    EventLog log;
    for (uint32_t i = 0; i < 1030; ++i) {
        if (i % 2 == 0) event_log_push(log, {i, 0, 0, 0, 0});
        else event_log_push_value(log, {i, 1, 2, 3, 4}, 60);
    }
    ASSERT_EQ(log.entries.size(), 1024u);
    EXPECT_EQ(log.sequence, 1030u);
    for (size_t k = 0; k < log.entries.size(); ++k) {
        const EventLogEntry& e = log.entries[k];
        EXPECT_EQ(e.sequence, k + 6);
        EXPECT_EQ(e.payload[0], k + 6);
        // Even pushes took the plain call, which leaves kind 0 and value 0; odd ones took the
        // value call, which stores kind 1 and the 60. Adding six keeps the parity, so entry 0 is
        // push 6 with kind 0.
        EXPECT_EQ(e.kind, (k + 6) % 2);
        EXPECT_EQ(e.value, e.kind == 1 ? 60 : 0);
    }
}

using formats::test::f;

// A cuboid of half-size 2 around a centre (inverse rows of 0.5).
using test::cuboid_at;

// The zone moby at (0, 0, 0) in slot 1 with an empty zone (radius 0, path
// -1, no cuboids); the level has a square path 0 from (0, 0) to (10, 10), a
// one-point path 1 at (20, 20) and cuboid 1 around (50, 50, 0).
struct ZoneFixture {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    ZoneFixture() {
        auto record = std::make_shared<SharedLevelRecord>();
        auto point = [](float x, float y) { return Ps2Vec{f(x), f(y), f(0), f(1)}; };
        record->paths = {{point(0, 0), point(10, 0), point(10, 10), point(0, 10)}, {point(20, 20)}, {}};
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {cuboid_at(-100, -100, 0), cuboid_at(50, 50, 0)};
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[1];
        m.position = {f(0), f(0), f(0), f(1)};
        m.pvars.assign(128, 0);
        word(0, 0xffffffffu);
        // Six cuboid words fill bytes 8 to 31. They must be all ones, because the zeroed block
        // would otherwise name cuboid 0; the radius at byte 4 and the flag at byte 126 stay zero.
        for (uint64_t k = 0; k < 6; ++k) word(8 + 4 * k, 0xffffffffu);
    }
    void word(uint64_t at, uint32_t v) {
        for (uint64_t i = 0; i < 4; ++i) level.table.records[1].pvars[at + i] = uint8_t(v >> (8 * i));
    }
};

TEST(UnitHelpers, ActivationZoneContains) {
    struct Case {
        const char* name;
        std::function<void(ZoneFixture&)> setup;
        std::array<float, 3> hero;
        bool inside;
    };
    // The radius test is strict: (3, 4, 0) lies exactly 5 away and is outside. A negative radius
    // holds nothing, even at the centre, where comparing squares would give 0 < 25 and let the
    // hero in. The path test ignores height, as the hero at z 99 shows, and takes its upper y edge
    // but not its lower one. For the cuboids, (51, 49, 1) is 1 off the centre of cuboid 1 on each
    // axis, inside the half-size of 2.
    const Case cases[] = {
        {"an empty zone", [](ZoneFixture&) {}, {0, 0, 0}, false},
        {"inside the radius", [](ZoneFixture& z) { z.word(4, f(5).bits); }, {3, 0, 2}, true},
        {"on the radius", [](ZoneFixture& z) { z.word(4, f(5).bits); }, {3, 4, 0}, false},
        {"a negative radius", [](ZoneFixture& z) { z.word(4, f(-5).bits); }, {0, 0, 0}, false},
        {"inside the path", [](ZoneFixture& z) { z.word(0, 0); }, {5, 5, 99}, true},
        {"beside the path", [](ZoneFixture& z) { z.word(0, 0); }, {15, 5, 0}, false},
        {"on the path's lower edge", [](ZoneFixture& z) { z.word(0, 0); }, {5, 0, 0}, false},
        {"on the path's upper edge", [](ZoneFixture& z) { z.word(0, 0); }, {5, 10, 0}, true},
        {"a one-point path", [](ZoneFixture& z) { z.word(0, 1); }, {20, 20, 0}, false},
        {"a path without points", [](ZoneFixture& z) { z.word(0, 2); }, {5, 5, 0}, false},
        {"a path past the table", [](ZoneFixture& z) { z.word(0, 3); }, {5, 5, 0}, false},
        {"the last cuboid slot", [](ZoneFixture& z) { z.word(28, 1); }, {51, 49, 1}, true},
        {"a cuboid it does not name", [](ZoneFixture& z) { z.word(8, 0); }, {51, 49, 1}, false},
        {"a missing cuboid", [](ZoneFixture& z) { z.word(8, 7); }, {51, 49, 1}, false},
        {"the view position with byte 126 set",
         [](ZoneFixture& z) {
             // The hero at (50, 50, 0) is outside the square path and the view position (5, 5, 0)
             // is inside it, so the answer is true only if byte 126 switches the test to the view.
             z.word(0, 0);
             z.level.table.records[1].pvars[126] = 1;
         },
         {50, 50, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneFixture z;
        c.setup(z);
        z.level.hero.position = {f(c.hero[0]), f(c.hero[1]), f(c.hero[2]), f(1)};
        ServicesContext ctx = z.level.context(1);
        ctx.view_position = {f(5), f(5), f(0), f(1)};
        EXPECT_EQ(activation_zone_contains(ctx, 1), c.inside);
    }
}

// The jet in slot 1 over the arena's floor (z 8 at x, y 100), state 2, no
// voice, fall speed `speed`.
struct JetFixture {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    explicit JetFixture(float z, float speed = 0.0f, bool providers = true) {
        level.with_providers = providers;
        level.world->level = test::creature_arena_collision();
        MobyRecord& m = level.table.records[1];
        m.class_id = 545;
        m.state = 2;
        m.position = {f(100), f(100), f(z), f(1)};
        m.matrix = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
        // The block ends with the voice word at 480, so 484 bytes is the shortest length the
        // helper accepts. All ones in that word means no voice; the word at 232 is the fall speed.
        m.pvars.assign(484, 0);
        word(480, 0xffffffffu);
        word(232, f(speed).bits);
    }
    void word(uint64_t at, uint32_t v) {
        for (uint64_t i = 0; i < 4; ++i) level.table.records[1].pvars[at + i] = uint8_t(v >> (8 * i));
    }
    uint32_t read(uint64_t at) const {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{level.table.records[1].pvars[at + i]} << (8 * i);
        return v;
    }
    const MobyRecord& jet() const { return level.table.records[1]; }
    uint64_t type22() const {
        const auto& counts = level.game.particle_types.counts;
        const auto hit = counts.find(22);
        return hit == counts.end() ? 0 : hit->second;
    }
};

TEST(UnitHelpers, JetEngineSoundAndExhaust) {
    // Without a sound provider the request goes out on every call.
    JetFixture bare(20.0f, 0.0f, false);
    ServicesContext bare_ctx = bare.level.context(1);
    rarovi_jet_exhaust(bare_ctx, 1, true);
    rarovi_jet_exhaust(bare_ctx, 1, true);
    ASSERT_EQ(bare.level.game.moby_events.size(), 2u);
    for (const MobyEvent& e : bare.level.game.moby_events) {
        EXPECT_EQ(e.slot, 1u);
        EXPECT_EQ(e.sound, 7);
        EXPECT_EQ(e.kind, 4u);
        EXPECT_EQ(e.class_id, 545);
        EXPECT_EQ(e.class_id_again, 545);
    }
    EXPECT_EQ(bare.read(480), 0xffffffffu);
    EXPECT_EQ(bare.type22(), 80u);  // forty particles a call
    EXPECT_EQ(bare.jet().position.z, f(20.0f));  // no fall with the engine on

    // With one the voice is kept while it plays, and released with the
    // engine off.
    JetFixture jet(20.0f);
    ServicesContext ctx = jet.level.context(1);
    rarovi_jet_exhaust(ctx, 1, true);
    const uint32_t voice = jet.read(480);
    EXPECT_LT(voice, 30u);
    rarovi_jet_exhaust(ctx, 1, true);
    EXPECT_EQ(jet.level.game.moby_events.size(), 1u);
    EXPECT_EQ(jet.read(480), voice);
    EXPECT_TRUE(ctx.sound->voice_owned(voice, 1));
    rarovi_jet_exhaust(ctx, 1, false);
    EXPECT_FALSE(ctx.sound->voice_owned(voice, 1));
    EXPECT_EQ(jet.read(480), 0xffffffffu);
}

TEST(UnitHelpers, JetFall) {
    const float step = 0.0083333347f;
    struct Case {
        const char* name;
        float z, speed;
        uint8_t state;
        float want_z, want_speed;
        float x = 100.0f;
    };
    // The speed grows by step before the move, so a jet at rest at z 12 drops to about 11.9917.
    // The move is worked as a lift of 2 less the fall, a probe, then 2 back down. From 9.4583333
    // the lifted height is 11.45 and the probe starts at 11.95, under the ledge at 12, so the jet
    // falls on; from 9.55 they are 11.5417 and 12.0417, and the jet is set on the ledge. From 8.25
    // at speed 0.5 it would pass z 8, so it stops there with speed 0.
    const Case cases[] = {
        {"falls by its speed", 12.0f, 0.0f, 2, (12.0f - (step - 2.0f)) - 2.0f, step},
        {"lands on the floor", 8.25f, 0.5f, 2, 8.0f, 0.0f},
        {"state 64 only silences", 12.0f, 0.5f, 64, 12.0f, 0.5f},
        {"state 1 only silences", 12.0f, 0.5f, 1, 12.0f, 0.5f},
        // Over the ledge (z 12, nothing below it) the probe starts 0.5 above
        // the new height: a floor 0.55 above that is not seen.
        {"a floor above the probe", 9.4583333f, 0.0f, 2, (9.4583333f - (step - 2.0f)) - 2.0f, step, 190.0f},
        {"the ledge just below the probe", 9.55f, 0.0f, 2, 12.0f, 0.0f, 190.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JetFixture jet(c.z, c.speed);
        jet.level.table.records[1].state = c.state;
        jet.level.table.records[1].position.x = f(c.x);
        ServicesContext ctx = jet.level.context(1);
        rarovi_jet_exhaust(ctx, 1, false);
        EXPECT_NEAR(jet.jet().position.z.to_host(), c.want_z, 1e-5f);
        EXPECT_EQ(jet.read(232), f(c.want_speed).bits);
        EXPECT_EQ(jet.read(480), 0xffffffffu);
        EXPECT_EQ(jet.type22(), 0u);
    }
    JetFixture short_block(12.0f);
    // One byte short: the voice word needs bytes 480 to 483, so reading it must stop the program
    // and not run past the block.
    short_block.level.table.records[1].pvars.resize(483);
    ServicesContext ctx = short_block.level.context(1);
    EXPECT_DEATH(rarovi_jet_exhaust(ctx, 1, false), "index out of bounds: the len is 483 but the index is 483");
}

// The jet unit in slot 1 of the arena rig: class 545, state 2, rows that
// turn x to y, a stored voice of 5 (with no sound provider: no request).
struct JetArena : test::ArenaRig {
    JetArena() : ArenaRig(4) {
        ctx.sound = nullptr;
        MobyRecord& m = moby(1);
        m.class_id = 545;
        m.state = 2;
        m.matrix = {f(0), f(1), f(0), f(0), f(-1), f(0), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
        m.pvars.assign(484, 0);
        m.pvars[480] = 5;
    }
};

// With the engine off the jet offers an area hit of radius 2.5 around
// itself: strength 50, hit kind 0x10000, the jet as the source.
TEST(UnitHelpers, JetAreaHit) {
    JetArena a;
    a.place(1, 120, 120, 8);
    // The hit reaches 2.5 plus the target's own radius of 0.5, so 3.0 in all: moby 2 at 2.95 is
    // hit and moby 3 at 3.05 is not.
    const float reach[] = {0, 2.95f, 3.05f};  // from the jet, of mobys 2 and 3 (radius 0.5)
    for (uint64_t m : {2u, 3u}) {
        a.moby(m).class_id = uint16_t(100 + m);
        a.place(m, 120 + reach[m - 1], 120, 8);
        a.solid(m, 0.5f);
    }
    rarovi_jet_exhaust(a.ctx, 1, false);
    EXPECT_EQ(a.moby(1).position.z, f(8)) << "on the floor";
    // Slot 255 means no damage record, so this must end the test before the value is used as an
    // index.
    ASSERT_NE(a.moby(2).damage_slot, 255);
    const DamageRecord& r = a.game().damage_table.records[a.moby(2).damage_slot];
    EXPECT_EQ(r.strength, f(50.0f));
    EXPECT_EQ(r.hit_kind, 0x10000);
    EXPECT_EQ(r.source, 1u);
    EXPECT_EQ(a.moby(3).damage_slot, 255) << "beyond the reach";
}

// The first exhaust particle against its draws replayed plainly: joint list
// 2's offset through the jet's rows, velocity, size, colour and life.
TEST(UnitHelpers, JetExhaustParticleAgainstAModel) {
    JetArena a;
    ParticleSystem system;
    a.ctx.particles = &system;
    a.game().frame_time_factor = f(1.5f);
    a.place(1, 100, 110, 9);
    a.moby(1).position.w = f(1);
    // The draws are replayed on a copy, so the helper still starts from the same seed. They must
    // stay in this order, since each one advances the seed: three velocity parts, colour, size,
    // life.
    uint32_t seed = a.ctx.seed;
    const float sixtieth = 1.0f / 60.0f;
    const float va = ps2_rand_float(seed, f(1.0f), f(-1.0f)).to_host() * sixtieth * 20.0f;
    const float vb = ps2_rand_float(seed, f(1.0f), f(-1.0f)).to_host() * sixtieth * 20.0f;
    const float vc = ps2_rand_float(seed, f(0.8f), f(1.2f)).to_host() * sixtieth * -20.0f;
    const bool red = ((rand_next(seed) >> 16) & 0x7fff) % 100 % 2 == 1;
    const std::array<float, 4> o = class_joint_offset(a.ctx, 1, 2);
    const float size = ps2_rand_float(seed, f(1.5f), f(3.0f)).to_host() * 210000.0f;
    const uint32_t k = (rand_next(seed) >> 16) & 0x7fff;
    // The colour drawn above also picks the life range: red particles get 10 to 15 frames before
    // scaling, the others 20 to 30.
    const int32_t life = formats::ps2_scale_frames(f(1.5f), int32_t(red ? k % 6 + 10 : k % 11 + 20));

    rarovi_jet_exhaust(a.ctx, 1, true);
    ASSERT_EQ(a.creature.type22.size(), 40u);
    const Type22Request& q = a.creature.type22[0];
    // Row 0 is +y, row 1 is -x, row 2 is +z.
    const float want[] = {100 - o[1], 110 + o[0], 9 + o[2], 1, -vb, va, vc};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(q.words[i], f(want[i]).bits) << "word " << i;
    EXPECT_EQ(q.words[7], 0u);
    EXPECT_EQ(q.words[8], f(size).bits);
    EXPECT_EQ(q.words[9], red ? 0x400f0f7fu : 0x407f7f7fu);
    EXPECT_EQ(q.words[10], 0x272727u);
    EXPECT_EQ(q.words[11], uint32_t(life));
}

// The fan in slot 1 at (100, 200, 0) with heading 0 and the identity rows;
// its 24 child words name slots 2 to 25.
struct FanFixture {
    test::MobyRunLevel level = test::MobyRunLevel::plain(25, 0);
    FanFixture(float opening) {
        MobyRecord& fan = level.table.records[1];
        fan.position = {f(100), f(200), f(0), f(1)};
        fan.rotation = {f(0), f(0), f(0), f(0)};
        fan.matrix = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
        fan.pvars.assign(112, 0);
        for (uint32_t k = 0; k < 24; ++k) word(4 * k, 2 + k);
        word(108, f(opening).bits);
    }
    void word(uint64_t at, uint32_t v) {
        for (uint64_t i = 0; i < 4; ++i) level.table.records[1].pvars[at + i] = uint8_t(v >> (8 * i));
    }
    // Rows follow one another from slot 2, so row 3, column 5 is slot 2 + 18 + 5 = 25, the last
    // one.
    const MobyRecord& child(uint64_t row, uint64_t column) const { return level.table.records[2 + 6 * row + column]; }
};

// Opening 0 folds every column to the edge of its 45-degree range; opening 1
// spreads them 15 degrees apart; rows 0 and 2 face back (heading base pi).
TEST(UnitHelpers, FanChildHeadings) {
    constexpr float kPi = 3.1415927f;
    const float deg = kPi / 180.0f;
    struct Case {
        float opening;
        uint64_t row;
        std::array<float, 6> degrees;  // around the row's heading base
    };
    // At opening 1, column i stands at -37.5 + 15 * i degrees. At 0.5, row 1 is already fully
    // spread while row 2 is still folded, so the rows do not all open together.
    const Case cases[] = {
        {0.0f, 0, {-45, -45, -45, -45, -45, -45}},
        {0.0f, 1, {45, 45, 45, 45, 45, 45}},
        {0.0f, 2, {-45, -45, -45, -45, -45, -45}},
        {0.0f, 3, {45, 45, 45, 45, 45, 45}},
        {1.0f, 0, {-37.5f, -22.5f, -7.5f, 7.5f, 22.5f, 37.5f}},
        {1.0f, 1, {-37.5f, -22.5f, -7.5f, 7.5f, 22.5f, 37.5f}},
        {1.0f, 2, {-37.5f, -22.5f, -7.5f, 7.5f, 22.5f, 37.5f}},
        {1.0f, 3, {-37.5f, -22.5f, -7.5f, 7.5f, 22.5f, 37.5f}},
        // Opening 0.5: row 0 and 1 have lowA 0, rows 2 and 3 lowB 90.
        {0.5f, 1, {-37.5f, -22.5f, -7.5f, 7.5f, 22.5f, 37.5f}},
        {0.5f, 2, {-45, -45, -45, -45, -45, -45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "opening " << c.opening << " row " << c.row);
        FanFixture fan(c.opening);
        ServicesContext ctx = fan.level.context(1);
        fan_children_place(ctx, 1);
        const float base = c.row % 2 == 1 ? 0.0f : kPi;
        for (uint64_t i = 0; i < 6; ++i) {
            float want = c.degrees[i] * deg + base;
            // Headings are kept below pi. In a row facing back, 7.5 degrees becomes 187.5 and
            // wraps to -172.5, while -7.5 gives 172.5 and stays.
            if (want >= kPi) want -= 2 * kPi;
            EXPECT_NEAR(fan.child(c.row, i).rotation.z.to_host(), want, 1e-5f) << i;
        }
    }
}

// A child stands 7 units ahead of (rows 0, 1) or behind (rows 2, 3) the fan,
// 7 units to its side (odd rows to +y, even rows to -y) and 10 units back
// along its own row 1.
TEST(UnitHelpers, FanChildPositions) {
    FanFixture fan(1.0f);
    ServicesContext ctx = fan.level.context(1);
    fan_children_place(ctx, 1);
    for (uint64_t row = 0; row < 4; ++row) {
        for (uint64_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << i);
            const MobyRecord& m = fan.child(row, i);
            const float h = m.rotation.z.to_host();
            EXPECT_NEAR(m.matrix[0].to_host(), std::cos(h), 1e-5f);
            EXPECT_NEAR(m.matrix[1].to_host(), std::sin(h), 1e-5f);
            const float ahead = row < 2 ? 7.0f : -7.0f, across = row % 2 == 1 ? 7.0f : -7.0f;
            // Elements 4 and 5 belong to row 1, which for a turn about z is (-sin h, cos h). Row
            // 1, column 0 has h = -37.5 degrees, so the step back is about (-6.09, -7.93) and the
            // child ends near (100.91, 199.07).
            const float nx = -10.0f * m.matrix[4].to_host(), ny = -10.0f * m.matrix[5].to_host();
            EXPECT_NEAR(m.position.x.to_host(), 100.0f + ahead + nx, 1e-4f);
            EXPECT_NEAR(m.position.y.to_host(), 200.0f + across + ny, 1e-4f);
            EXPECT_EQ(m.position.z.to_host(), 0.0f);
        }
    }
}

// Negative and out-of-table words name no child; a short block stops.
TEST(UnitHelpers, FanSkipsMissingChildren) {
    FanFixture fan(1.0f);
    fan.word(0, 0xffffffffu);
    fan.word(4, 26);
    const MobyRecord before = fan.level.table.records[2];
    const MobyRecord before_second = fan.level.table.records[3];
    ServicesContext ctx = fan.level.context(1);
    fan_children_place(ctx, 1);
    EXPECT_EQ(fan.level.table.records[2].position, before.position);
    EXPECT_EQ(fan.level.table.records[3].position, before_second.position);
    // The third word still names a child, so the two skipped ones must not end the loop.
    EXPECT_NE(fan.level.table.records[4].position, before.position);

    FanFixture short_block(0.0f);
    short_block.level.table.records[1].pvars.resize(111);
    ServicesContext short_ctx = short_block.level.context(1);
    EXPECT_DEATH(fan_children_place(short_ctx, 1), "index out of bounds: the len is 111 but the index is 111");
}

TEST(UnitHelpers, ActivationZoneNeedsItsBlock) {
    ZoneFixture z;
    // The zone's radius, path and cuboid words all fit in 126 bytes; what is gone is the flag at
    // byte 126, so that byte sets the length the helper needs, not the shapes.
    z.level.table.records[1].pvars.resize(126);
    ServicesContext ctx = z.level.context(1);
    EXPECT_DEATH(activation_zone_contains(ctx, 1), "index out of bounds: the len is 126 but the index is 126");
    EXPECT_DEATH(activation_zone_contains(ctx, 3), "index out of bounds");
}

}  // namespace
}  // namespace qz::game
