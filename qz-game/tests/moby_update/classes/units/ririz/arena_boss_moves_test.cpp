// The arena boss's movement, camera and wave routines on the unit arena:
// the strafing goal and its ramp, the walk and the wall, the scene camera's
// cut, blend and end (the arena path saved away and back), the crawler
// wave (dropped crawlers land through their own update), the group switch,
// the target link, and a strafing run with two scenes pinned tick by tick.
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss_moves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/crawler_locomotion.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace bp = arena_boss_pvar;

constexpr uint64_t kBoss = 1;
constexpr int32_t kBossArena = 2;  // the square 100..120 (solid)

// The boss at (118, 110) facing +x, its arena path the square 100..120
// round the centre (110, 110) at an orbit of 8; the hero at (110, 100).
struct BossArena : test::UnitArena {
    BossArena() : UnitArena(10) {
        animated(kArenaBossClass, 12, 20);
        animated(kCrawlerClass, 8, 20);
        const auto solid = [](float x, float y) { return creature_host::point(x, y, 8, 1); };
        game().path_table.push_back({solid(100, 100), solid(120, 100), solid(120, 120), solid(100, 120), solid(100, 100)});
        MobyRecord& m = moby(kBoss);
        m.class_id = kArenaBossClass;
        m.state = 8;
        place(kBoss, 118, 110, 8);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        m.pvars.assign(0x1b0, 0);
        pvar_write_vec4(ctx.table, kBoss, bp::kCentre, test::vec(110, 110, 8));
        f(bp::kOrbit, 8.0f);
        i(bp::kArenaPath, kBossArena);
        for (uint64_t at : {bp::kCrawlerGroup, bp::kHeldGroup, bp::kCuboid, bp::kLinkA, bp::kLinkB, bp::kSwitchGroup})
            i(at, -1);
        hero_at(110, 100);
        ctx.seed = 0xB055u;
    }
    void f(uint64_t at, float v) { pvar_write_f32(ctx.table, kBoss, at, test::f32(v)); }
    void i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kBoss, at, static_cast<uint32_t>(v)); }
    float get(uint64_t at) { return pvar_read_word(ctx.table, kBoss, at).to_host(); }
    float x() { return moby(kBoss).position.x.to_host(); }
    float y() { return moby(kBoss).position.y.to_host(); }
};

TEST(ArenaBossMoves, TheStrafingGoalLiesAcrossFromTheHeroAtMost45DegreesOn) {
    struct Case {
        const char* what;
        float hero_x, hero_y;
        float start_speed;
        float want_speed;
        double goal_angle;  // NaN: not moving
        uint8_t sequence;
    };
    const double quarter = 0.7853982;
    const Case cases[] = {
        {"the hero at the centre: toward pi, cut at 45 degrees", 110, 110, 0, 0.0022222225f, quarter, 0},
        {"the hero below: the far side is above, cut at 45", 110, 100, 0, 0.0022222225f, quarter, 0},
        {"the hero above: the far side below, cut at -45", 110, 120, 0, 0.0022222225f, -quarter, 0},
        {"the hero opposite: already at the goal, it stops", 102, 110, 0.05f, 0.05f - 0.0022222225f, NAN, 0},
        {"the hero 16 away: it stands", 110, 94, 0.001f, 0.0f, NAN, 1},
        {"top speed is kept", 110, 100, 0.083333336f, 0.083333336f, quarter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossArena r;
        r.hero_at(c.hero_x, c.hero_y);
        r.f(bp::kSpeed, c.start_speed);
        r.moby(kBoss).anim.target_sequence = 0;
        arena_boss_circle_step(r.ctx, kBoss);
        EXPECT_NEAR(r.get(bp::kSpeed), c.want_speed, 1e-7f);
        EXPECT_EQ(int(r.moby(kBoss).anim.target_sequence), int(c.sequence));
        if (!std::isnan(c.goal_angle)) {
            // The step heads for the goal on the orbit.
            const double gx = 110 + 8 * std::cos(c.goal_angle), gy = 110 + 8 * std::sin(c.goal_angle);
            const double dx = r.x() - 118, dy = r.y() - 110;
            const double want = std::atan2(gy - 110, gx - 118);
            EXPECT_NEAR(std::atan2(dy, dx), want, 5e-3);  // a step of 0.002 on 118 in single floats
            EXPECT_NEAR(std::hypot(dx, dy), c.want_speed, 1e-5);
        }
    }
    // Turned toward its target (the hero's row) as it goes.
    BossArena r;
    r.i(bp::kTarget, int32_t(r.ctx.hero_slot + 1));
    for (int k = 0; k < 30; ++k) arena_boss_circle_step(r.ctx, kBoss);
    EXPECT_LT(r.moby(kBoss).rotation.z.to_host(), -0.01f) << "turning toward the hero below";
}

TEST(ArenaBossMoves, AWalkOvershootsAndTheWallPushesBack) {
    struct Case {
        const char* what;
        float from_x, to_x, step;
        bool path;
        float want_x;
    };
    const Case cases[] = {
        {"a plain step", 110, 115, 0.5f, true, 110.5f},
        {"longer than the way: past the point", 110, 110.2f, 1.0f, true, 111.0f},
        {"a negative step: away", 110, 115, -0.5f, true, 109.5f},
        {"into the wall: kept 1 off it", 118.5f, 125, 1.0f, true, 119.0f},
        {"no arena path: no wall", 118.5f, 125, 1.0f, false, 119.5f},
        {"at the point: no step", 110, 110, 1.0f, true, 110.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BossArena r;
        if (!c.path) r.game().path_table[size_t(kBossArena)].clear();
        r.place(kBoss, c.from_x, 110, 8);
        arena_boss_move_toward(r.ctx.table, r.game(), kBoss, c.to_x, 110, c.step);
        EXPECT_NEAR(r.x(), c.want_x, 1e-4f);
        EXPECT_NEAR(r.y(), 110.0f, 1e-4f);
    }
}

TEST(ArenaBossMoves, ASceneCutsTheCameraAndSavesThePathUntilItEnds) {
    BossArena r;
    r.i(bp::kCuboid, test::kUnitCuboidA);  // at (140, 140, 8)
    r.f(bp::kBlend, 0.6f);
    const std::vector<Ps2Vec> arena = r.game().path_table[size_t(kBossArena)];
    arena_boss_camera_cut(r.ctx, kBoss);
    EXPECT_EQ(r.get(bp::kBlend), 0.0f);
    EXPECT_TRUE(r.game().path_table[size_t(kBossArena)].empty()) << "no wall, no region while the scene runs";
    // Two camera commands: the cut (mode 1) and the place, 8 in front of the
    // boss, 2 above the cuboid's height.
    const auto& q = r.game().scene_requests;
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].code, scene_kind::kPoints);
    const ScenePoints& cut = std::get<ScenePoints>(q[0].body);
    EXPECT_EQ(cut.sub_kind, 1);
    EXPECT_EQ(cut.point[0].to_host(), 126.0f);
    EXPECT_EQ(cut.point[1].to_host(), 110.0f);
    EXPECT_EQ(cut.point[2].to_host(), 10.0f);
    // Looking back at the boss from 8 away, 2 above it: down by atan(2/8), and 30 degrees more.
    EXPECT_NEAR(cut.second[1].to_host(), -0.5235988f + std::atan2(2.0f, 8.0f), 1e-6f);
    EXPECT_NEAR(std::abs(cut.second[2].to_host()), 3.1415927f, 1e-6f);
    EXPECT_EQ(r.ctx.view_position, (Ps2Vec{test::f32(126), test::f32(110), test::f32(10), test::f32(1)}));
    EXPECT_EQ(q[1].code, scene_kind::kRecords);
    // The hero is put at the cuboid (the placement override 114).
    const HeroSnapshot s = hero_snapshot_refresh(r.ctx);
    bool placed = false;
    for (const HeroOverride& o : s.overrides) placed = placed || (o.kind == 1 && o.word_arg == 114);
    EXPECT_TRUE(placed);
    // The walk meets no wall meanwhile.
    r.place(kBoss, 118.5f, 110, 8);
    arena_boss_move_toward(r.ctx.table, r.game(), kBoss, 125, 110, 1.0f);
    EXPECT_NEAR(r.x(), 119.5f, 1e-4f);
    // The end: the path back as it was, the level's camera again, the state override.
    arena_boss_scene_end(r.ctx, kBoss);
    EXPECT_EQ(r.game().path_table[size_t(kBossArena)], arena);
    EXPECT_TRUE(r.game().unit_maps.maps[kArenaSavedPaths].empty());
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[2].code, scene_kind::kLevel);
    EXPECT_EQ(q[2].word, 2);
    bool state_override = false;
    for (const HeroOverride& o : hero_snapshot_refresh(r.ctx).overrides) state_override = state_override || o.kind == 0;
    EXPECT_TRUE(state_override);
    // A second end finds nothing saved: the path stays.
    arena_boss_scene_end(r.ctx, kBoss);
    EXPECT_EQ(r.game().path_table[size_t(kBossArena)], arena);
    // Without a cuboid the camera's height comes from the hero's z.
    BossArena n;
    n.hero_at(110, 100, 9);
    arena_boss_camera_cut(n.ctx, kBoss);
    EXPECT_EQ(std::get<ScenePoints>(n.game().scene_requests[0].body).point[2].to_host(), 11.0f);
}

TEST(ArenaBossMoves, TheBlendSwingsFromBeforeTheBossToBehindTheHero) {
    BossArena r;
    r.moby(kBoss).anim.target_sequence = 8;
    r.ctx.view_position = test::vec(50, 50, 50);
    // While the scene animation is requested the camera stays where it is.
    EXPECT_FALSE(arena_boss_camera_blend(r.ctx, kBoss, 8, 3.0f, 2.0f));
    EXPECT_EQ(r.get(bp::kBlend), 0.0f);
    const SceneRecordPair& held = std::get<SceneRecordPair>(r.game().scene_requests.back().body);
    uint32_t held_x = 0;
    std::memcpy(&held_x, held.records[0].data() + 4, 4);
    EXPECT_EQ(Ps2Float{held_x}.to_host(), 50.0f);
    // Then it swings: the blend rises to 1; done once the boss stands.
    r.moby(kBoss).anim.target_sequence = 1;
    int ticks = 0;
    while (!arena_boss_camera_blend(r.ctx, kBoss, 8, 3.0f, 2.0f) && ticks < 2000) ++ticks;
    EXPECT_GT(ticks, 20);
    EXPECT_LT(ticks, 2000);
    EXPECT_GE(r.get(bp::kBlend), 1.0f);
    // At the end it stands 7 behind the hero (facing +x), 4 above.
    const SceneRecordPair& end = std::get<SceneRecordPair>(r.game().scene_requests.back().body);
    std::array<uint32_t, 4> w{};
    std::memcpy(w.data(), end.records[0].data(), 16);
    EXPECT_EQ(w[0], 1u);
    EXPECT_NEAR(Ps2Float{w[1]}.to_host(), 103.0f, 1e-3f);
    EXPECT_NEAR(Ps2Float{w[2]}.to_host(), 100.0f, 1e-3f);
    EXPECT_NEAR(Ps2Float{w[3]}.to_host(), 12.0f, 1e-3f);
    // Blended but not standing: not done.
    r.moby(kBoss).anim.target_sequence = 3;
    EXPECT_FALSE(arena_boss_camera_blend(r.ctx, kBoss, 8, 3.0f, 2.0f));
}

TEST(ArenaBossMoves, TheWaveDropsTheDormantCrawlersWhoLandOnTheirOwn) {
    BossArena r;
    constexpr uint64_t kDormantA = 3, kAwake = 4, kSmall = 5, kDormantB = 6;
    // Crawlers placed dormant, through their start-up (the small block one set by hand).
    for (uint64_t c : {kDormantA, kAwake, kSmall, kDormantB}) {
        r.place(c, 104.0f + float(c), 104, 8);
        MobyRecord& m = r.moby(c);
        m.class_id = kCrawlerClass;
        m.state = crawler_state::kStartUp;
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
        m.pvars.assign(c == kSmall ? 359 : kCrawlerBlock, 0);  // 359: short of the leap record's end
        if (c == kSmall) m.state = crawler_state::kDormant;
        if (c == kSmall) continue;
        for (uint64_t at : {0x1ec, 0x1f4, 0x1f8, 0x204}) pvar_write_u32(r.ctx.table, c, at, 0xffffffffu);
        pvar_write_u16(r.ctx.table, c, crawler_pvar::kDormant, 1);
        ririz_crawler_update(r.ctx, c);
        ASSERT_EQ(int(m.state), int(crawler_state::kDormant));
        m.rotation = test::vec(0.3f, 0.2f, 0.1f);
    }
    r.moby(kAwake).state = crawler_state::kIdle;
    r.group(3, {kDormantA, kAwake, kSmall, kDormantB});
    r.i(bp::kCrawlerGroup, 3);
    arena_boss_release_crawlers(r.ctx, kBoss);
    for (uint64_t c : {kAwake, kSmall}) {
        EXPECT_NE(int(r.moby(c).state), int(crawler_state::kFalling));
        EXPECT_EQ(r.moby(c).position.z.to_host(), 8.0f);
    }
    for (uint64_t c : {kDormantA, kDormantB}) {
        const MobyRecord& m = r.moby(c);
        EXPECT_EQ(int(m.state), int(crawler_state::kFalling));
        EXPECT_GE(m.position.z.to_host(), 23.0f);
        EXPECT_LT(m.position.z.to_host(), 28.0f);
        EXPECT_EQ(m.flags & 0x1041, 0x1000);
        EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
        EXPECT_EQ(pvar_read_word(r.ctx.table, c, crawler_pvar::kLeapGravity).to_host(), 0.0055555557f);
    }
    // The leap's vertical speed goes into its motion, turned downward.
    EXPECT_EQ(pvar_read_word(r.ctx.table, kDormantA, crawler_pvar::kRig + 8).to_host(), -0.033333335f);
    // A group index past a signed byte names no group: nothing, no draw.
    BossArena wide;
    wide.group(44, {kDormantA});
    wide.moby(kDormantA).state = crawler_state::kDormant;
    wide.moby(kDormantA).pvars.assign(kCrawlerBlock, 0);
    wide.i(bp::kCrawlerGroup, 300);
    const uint32_t seed = wide.ctx.seed;
    arena_boss_release_crawlers(wide.ctx, kBoss);
    EXPECT_EQ(wide.ctx.seed, seed);
    EXPECT_EQ(int(wide.moby(kDormantA).state), int(crawler_state::kDormant));
    // The dropped crawlers fall in their own update and land on the floor.
    std::array<bool, 2> landed{};
    for (int k = 0; k < 400; ++k) {
        for (size_t j = 0; j < 2; ++j) {
            const uint64_t c = j == 0 ? kDormantA : kDormantB;
            ririz_crawler_update(r.ctx, c);
            moby_anim_advance(r.ctx, c);
            landed[j] = landed[j] || r.moby(c).state == crawler_state::kLanding;
        }
    }
    for (size_t j = 0; j < 2; ++j) {
        EXPECT_TRUE(landed[j]) << j;
        EXPECT_NEAR(r.moby(j == 0 ? kDormantA : kDormantB).position.z.to_host(), 8.0f, 0.05f);
    }
}

TEST(ArenaBossMoves, TheSwitchGroupAndTheTargetLink) {
    BossArena r;
    r.moby(3).class_id = kArenaSwitchClass;
    r.moby(3).pvars.assign(44, 0);
    r.moby(4).class_id = kArenaSwitchClass;
    r.moby(4).pvars.assign(43, 0);
    r.moby(5).class_id = 300;
    r.moby(5).pvars.assign(64, 0);
    for (uint64_t m : {3, 4, 5}) r.moby(m).state = 1;
    r.group(2, {3, 4, 5});
    r.i(bp::kSwitchGroup, 2);
    arena_boss_switch_group(r.ctx, kBoss, 1.0f);
    EXPECT_EQ(r.moby(3).state, 2);
    EXPECT_EQ(pvar_read_word(r.ctx.table, 3, 0x28).to_host(), 1.0f);
    EXPECT_EQ(r.moby(4).state, 1) << "a block of 43 bytes is too short";
    EXPECT_EQ(r.moby(5).state, 1) << "another class";
    struct Case {
        int32_t link;
        std::optional<uint64_t> row;
    };
    const Case cases[] = {{0, std::nullopt}, {1, 0}, {5, 4}, {int32_t(r.ctx.table.size()), r.ctx.table.size() - 1},
                          {int32_t(r.ctx.table.size()) + 1, std::nullopt}, {-3, std::nullopt}};
    for (const Case& c : cases) {
        r.i(bp::kTarget, c.link);
        EXPECT_EQ(arena_boss_target_row(r.ctx.table, kBoss), c.row) << c.link;
    }
    push_camera_trigger(r.ctx, 7);
    EXPECT_EQ(r.game().scene_requests.back().code, scene_kind::kCameraTrigger);
    EXPECT_EQ(r.game().scene_requests.back().extra, 7u);
}

// ---- A run ---------------------------------------------------------------------

// The boss strafes round the arena after a target that walks about it, a
// scene (cut, blend, end) every 300 ticks, a step toward the hero now and
// then.
struct BossMovesRun : BossArena {
    BossMovesRun() { i(bp::kTarget, int32_t(ctx.hero_slot + 1)); }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.011f * float(t);
        hero_at(110 + 9 * std::cos(a), 110 + 9 * std::sin(a * 1.3f));
        if (t % 300 == 100) {
            arena_boss_camera_cut(ctx, kBoss);
            moby(kBoss).anim.target_sequence = 6;
        }
        if (t % 300 == 140) moby(kBoss).anim.target_sequence = 1;
        if (t % 300 >= 100 && t % 300 < 200) {
            if (arena_boss_camera_blend(ctx, kBoss, 6, 0.5f, 0.5f) || t % 300 == 199) arena_boss_scene_end(ctx, kBoss);
        } else if (t % 97 < 20) {
            arena_boss_move_toward(ctx.table, game(), kBoss, h(ctx.hero.position.x), h(ctx.hero.position.y), 0.06666667f);
        } else {
            arena_boss_circle_step(ctx, kBoss);
        }
    }
    static float h(Ps2Float v) { return v.to_host(); }
};

void boss_moves_digest(Digest& d, const std::unique_ptr<BossMovesRun>& f) {
    const MobyRecord& m = f->ctx.table[kBoss];
    d.add(m.position, m.rotation, m.pvars, m.anim.target_sequence, f->ctx.view_position);
    d.add(uint64_t{f->game().scene_requests.size()}, uint64_t{f->game().path_table[size_t(kBossArena)].size()});
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kBossMovesGoldens[] = {
    {"ArenaBossMoves", 900, 0x15823cbdccb0073a,
     {0x22483416d0acef1f, 0x9a24cee6c2ebc62d, 0xb35f6da1e0062ab4, 0xc2c720af3ce703d9, 0xe81a27ba6c09af55,
      0x2dfa84240bac8f47, 0xa7401dd70e20131a, 0x8d349edf51ac4d3c, 0x330e83eb8637229f, 0x962a5ad1a5a0e6bd,
      0x0e37df354e3aae23, 0x965390c56e772512, 0x208ab46be6c10464, 0x1327d6602073de3f, 0x00d24cfeddcefcf4,
      0x4009e9e0b41d4e82}},
};

auto boss_moves_build = [] { return std::make_unique<BossMovesRun>(); };
auto boss_moves_tick = [](std::unique_ptr<BossMovesRun>& f, uint64_t t) { f->tick(t); };

TEST(ArenaBossMovesHeadless, AStrafingRunWithScenesIsPinned) {
    const auto digests = test::run_headless(boss_moves_build, boss_moves_tick, boss_moves_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(boss_moves_build, boss_moves_tick, boss_moves_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kBossMovesGoldens, "ArenaBossMoves", digests));
    EXPECT_GT(test::distinct_digests(digests), 850u);
    // It stays inside the arena's wall the whole way.
    BossMovesRun run;
    for (uint64_t t = 0; t < 900; ++t) {
        run.tick(t);
        ASSERT_GE(run.x(), 99.0f) << t;
        ASSERT_LE(run.x(), 121.0f) << t;
        ASSERT_GE(run.y(), 99.0f) << t;
        ASSERT_LE(run.y(), 121.0f) << t;
    }
}

}  // namespace
}  // namespace qz::game
