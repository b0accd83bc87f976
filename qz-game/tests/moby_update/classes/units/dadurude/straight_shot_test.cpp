// The straight shot: its two phases, the fly-by sound, leaving the playable
// box, bursting on the floor (sparks only in the first phase), and a
// headless volley, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/boat.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ssp = straight_shot_pvar;

constexpr uint64_t kSsRow = 1;

// A shot at (100, 100, 20) over a floor at z 10; the hero far off.
struct ShotRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 4);
    uint64_t frame = 1;
    ShotRig() {
        test::LevelBuilder floor;
        floor.floor(19, 36, 19, 31, 10.0, 31);
        level.world->level = floor.build();
        level.view_position = {f(100.0f), f(100.0f), f(10.0f), f(0.0f)};
        MobyRecord& m = level.table.records[kSsRow];
        m.class_id = kStraightShotClass;
        m.state = 0;
        m.position = {f(100.0f), f(100.0f), f(20.0f), f(0.0f)};
        m.pvars.assign(ssp::kBlock, 0);
        level.hero.position = {f(150.0f), f(150.0f), f(10.0f), f(0.0f)};
    }
    MobyRecord& m() { return level.table.records[kSsRow]; }
    void velocity(float x, float y, float z) { pvar_write_vec4(level.table, kSsRow, ssp::kVelocity, {f(x), f(y), f(z), f(0.0f)}); }
    void life(int16_t now, int16_t spawn) {
        pvar_write_u16(level.table, kSsRow, ssp::kLife, static_cast<uint16_t>(now));
        pvar_write_u16(level.table, kSsRow, ssp::kSpawnLife, static_cast<uint16_t>(spawn));
    }
    int16_t life_left() { return static_cast<int16_t>(pvar_read_u16(level.table, kSsRow, ssp::kLife)); }
    bool gone() { return m().state == moby_state::kFree || m().state >= 128; }
    uint64_t sparks() {
        const auto& c = level.game.particle_types.counts;
        const auto it = c.find(27);
        return it == c.end() ? 0 : it->second;
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        straight_shot_update(ctx, kSsRow);
    }
};

TEST(StraightShot, BothRowsRunIt) {
    EXPECT_EQ(unit_routines()[485], &straight_shot_update);
    EXPECT_EQ(unit_routines()[475], &straight_shot_update);
}

TEST(StraightShot, LifeRunsOutIntoASecondPhaseOfAQuarter) {
    struct Case {
        int16_t life, spawn;
        uint8_t phase;
        int16_t left;
    };
    for (const Case c : {Case{0, 10, 1, 2}, Case{0, -10, 1, -2}, Case{1, 40, 1, 10}, Case{5, 40, 0, 4},
                         Case{-3, 40, 1, 10}}) {
        ShotRig r;
        r.velocity(0.1f, 0.0f, 0.0f);
        r.life(c.life, c.spawn);
        r.tick();
        EXPECT_EQ(r.m().scene_state, c.phase) << c.life << " " << c.spawn;
        EXPECT_EQ(r.life_left(), c.left) << c.life << " " << c.spawn;
        EXPECT_FALSE(r.gone());
    }
    ShotRig r;
    r.velocity(0.1f, 0.0f, 0.0f);
    r.m().scene_state = 1;
    r.life(1, 40);
    r.tick();
    EXPECT_TRUE(r.gone()) << "the second phase's end removes the shot";
}

TEST(StraightShot, FlyBySoundsOnceWhenMovingAwayUnder3) {
    // The shot passes the hero along x, 1 a tick from x 96, the hero `over`
    // above its line: with 0.5 the gaps run 4.03, 3.04, 2.06, 1.12, 0.5,
    // 1.12 (growing, under 3: the sound), ...; with 2.5 the first growing
    // gap is 2.69 (the sound); with 2.9 it is 3.04 and with 3.2 3.35: no
    // sound.
    struct Case {
        float over;
        std::vector<size_t> events;
    };
    const Case cases[] = {
        {0.5f, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {2.9f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2.5f, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {3.2f, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ShotRig r;
        r.life(200, 200);
        r.m().position = {f(96.0f), f(100.0f), f(20.0f), f(0.0f)};
        r.level.hero.position = {f(100.0f), f(100.0f), f(20.0f + c.over), f(0.0f)};
        r.velocity(1.0f, 0.0f, 0.0f);
        std::vector<size_t> events;
        for (int k = 0; k < 9; ++k) {
            r.tick();
            events.push_back(r.level.game.moby_events.size());
        }
        EXPECT_EQ(events, c.events) << c.over;
    }

    // Starting already close and moving away: no closer tick, no sound.
    ShotRig s;
    s.life(200, 200);
    s.level.hero.position = {f(100.0f), f(100.0f), f(20.5f), f(0.0f)};
    s.velocity(1.0f, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) s.tick();
    EXPECT_TRUE(s.level.game.moby_events.empty());
}

TEST(StraightShot, LeavingTheBoxOrTheViewRemovesItUntested) {
    struct Case {
        float x, y, z, view_x;
        bool gone;
    };
    for (const Case c : {Case{1021.5f, 100.0f, 20.0f, 1000.0f, true}, Case{1020.5f, 100.0f, 20.0f, 1000.0f, false},
                         Case{100.0f, 1.5f, 20.0f, 100.0f, true}, Case{100.0f, 100.0f, 1021.5f, 100.0f, true},
                         Case{355.5f, 100.0f, 20.0f, 100.0f, true}, Case{354.5f, 100.0f, 20.0f, 100.0f, false}}) {
        ShotRig r;
        r.level.view_position.x = f(c.view_x);
        r.life(100, 100);
        r.m().position = {f(c.x - 0.5f), f(c.y), f(c.z), f(0.0f)};
        r.velocity(0.5f, 0.0f, 0.0f);
        r.tick();
        EXPECT_EQ(r.gone(), c.gone) << c.x << " " << c.y << " " << c.z;
    }
}

TEST(StraightShot, AFloorHitBurstsAndSparksOnlyInTheFirstPhase) {
    struct Case {
        uint8_t phase;
        uint64_t sparks;
    };
    for (const Case c : {Case{0, 5}, Case{1, 0}}) {
        ShotRig r;
        r.life(100, 100);
        r.m().scene_state = c.phase;
        r.m().position = {f(100.0f), f(100.0f), f(10.5f), f(0.0f)};
        r.velocity(0.0f, 0.0f, -1.0f);
        r.tick();
        EXPECT_TRUE(r.gone()) << int(c.phase);
        EXPECT_EQ(r.sparks(), c.sparks) << int(c.phase);
        EXPECT_NEAR(r.m().position.z.to_host(), 10.0f, 0.01f) << "put on the hit point";
    }
    // The sparks leave the floor: the downward velocity mirrored upward plus
    // a spread of half its length, each at 0.05..0.1 a tick, living 10..15
    // ticks, at the hit point.
    {
        ShotRig r;
        r.life(100, 100);
        r.m().position = {f(100.0f), f(100.0f), f(10.5f), f(0.0f)};
        r.velocity(0.0f, 0.0f, -1.0f);
        r.tick();
        const auto& sparks = r.level.rig->particles.type27;
        ASSERT_EQ(sparks.size(), 5u);
        for (const auto& s : sparks) {
            const float x = s.vector.x.to_host(), y = s.vector.y.to_host(), z = s.vector.z.to_host();
            const float len = std::sqrt(x * x + y * y + z * z);
            EXPECT_GT(z, 0.0f) << "off the floor, not into it";
            EXPECT_GE(z, 0.5f * len) << "the spread is half the bounce";
            EXPECT_TRUE(len >= 0.0499f && len <= 0.1001f) << len;
            EXPECT_TRUE(s.b >= 10 && s.b <= 15) << s.b;
            EXPECT_EQ(s.size.to_host(), 60000.0f);
            EXPECT_EQ(static_cast<uint32_t>(s.a), 0x7f2f4f6fu);
            EXPECT_NEAR(s.position.z.to_host(), 10.0f, 0.01f);
            EXPECT_EQ(s.position.x.to_host(), 100.0f);
        }
    }
    // The life running out this tick: the hit still strikes, but throws no sparks.
    ShotRig r;
    r.life(1, 100);
    r.m().position = {f(100.0f), f(100.0f), f(10.5f), f(0.0f)};
    r.velocity(0.0f, 0.0f, -1.0f);
    r.tick();
    EXPECT_TRUE(r.gone());
    EXPECT_EQ(r.sparks(), 0u);
}

// A solid moby in the shot's way takes its strike: the shot's row and class,
// strength 3, kinds 1 and 7, and the direction from the hero to the shot's
// new position (4 along x and 4 up when it strikes: x 0.7071 of the unit
// vector, the height left out), 1.0 and the marker.
TEST(StraightShot, AMobyInTheWayTakesTheStrike) {
    test::ArenaRig r(3);
    r.level.world->level = formats::LevelCollision{};
    r.ctx.hero.position = {f(100.0f), f(100.0f), f(8.0f), f(0.0f)};
    MobyRecord& target = r.moby(2);
    target.class_id = 77;
    target.state = 1;
    r.place(2, 104.0f, 100.0f, 12.0f);
    r.solid(2, 1.0f);
    MobyRecord& m = r.moby(1);
    m.class_id = kStraightShotClass;
    m.state = 0;
    m.position = {f(102.0f), f(100.0f), f(12.0f), f(0.0f)};
    m.pvars.assign(ssp::kBlock, 0);
    pvar_write_vec4(r.ctx.table, 1, ssp::kVelocity, {f(1.0f), f(0.0f), f(0.0f), f(0.0f)});
    pvar_write_u16(r.ctx.table, 1, ssp::kLife, 100);
    for (int k = 0; k < 3 && r.moby(1).state < 128; ++k) straight_shot_update(r.ctx, 1);
    ASSERT_NE(r.moby(2).damage_slot, 255);
    const DamageRecord& d = r.game().damage_table.records.at(r.moby(2).damage_slot);
    EXPECT_EQ(d.source, 1u);
    EXPECT_EQ(d.source_kind, 1u);
    EXPECT_EQ(d.hit_value, 1258);
    EXPECT_EQ(d.strength.to_host(), 3.0f);
    EXPECT_EQ(d.hit_kind, 1 | (7 << 16));
    EXPECT_EQ(d.byte_a, 1);
    EXPECT_EQ(d.byte_b, 3);
    EXPECT_NEAR(d.direction.x.to_host(), 0.70710677f, 1e-6f);
    EXPECT_EQ(d.direction.y.to_host(), 0.0f);
    EXPECT_EQ(d.direction.z.to_host(), 1.0f);
    EXPECT_EQ(d.direction.w.to_host(), 5627.9248f);
}

// ---- Headless ----------------------------------------------------------------------

// A shot fired every 60 ticks from (60, 100, 14) toward the hero at
// (100, 100, 10): some burst on the floor, some fly by.
struct ShotRun {
    ShotRig rig;
    void tick(uint64_t t) {
        if (t % 60 == 0) {
            MobyRecord& m = rig.m();
            m.state = 0;
            m.scene_state = 0;
            m.class_id = kStraightShotClass;
            m.pvars.assign(ssp::kBlock, 0);
            m.position = {f(60.0f), f(100.0f + float(t % 180) * 0.01f), f(14.0f), f(0.0f)};
            rig.velocity(0.9f, 0.0f, -0.05f * float(t % 240) / 60.0f);
            rig.life(int16_t(t % 100), 120);
        }
        if (!rig.gone()) rig.tick();
    }
};

void shot_digest(Digest& d, const std::unique_ptr<ShotRun>& r) { test::digest_fields(d, r->rig.level); }

const test::GoldenDigests kShotGoldens[] = {
    {"StraightShotVolley", 600, 0xed16637cefeec8ee,
     {0x5ce0008fa99bb5f8, 0xaac2ad2702666edb, 0xdfc2a5b0c04c4517, 0x36231ad48bf663fb, 0x26b029ead906ad64,
      0xeadadb2a54f882fd, 0x1b2fa6e102a81b6f, 0x379b6975fd8c1202, 0x42dbfd13d6e3ee82, 0xa75728019d628639,
      0xf3035b01d1e775f4}},
};

TEST(StraightShotHeadless, VolleyRunsRepeatablyAndAsPinned) {
    const auto build = [] {
        auto r = std::make_unique<ShotRun>();
        r->rig.level.hero.position = {f(100.0f), f(100.0f), f(10.0f), f(0.0f)};
        return r;
    };
    const auto tick = [](std::unique_ptr<ShotRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, shot_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shot_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kShotGoldens, "StraightShotVolley", digests));
    auto run = build();
    for (uint64_t t = 0; t < 600; ++t) run->tick(t);
    EXPECT_GT(run->rig.sparks(), 0u) << "some shots burst on the floor";
    EXPECT_FALSE(run->rig.level.game.moby_events.empty()) << "some flew by";
}

}  // namespace
}  // namespace qz::game
