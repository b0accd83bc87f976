// The level-11 unfolding scene: the eighteen hidden parts it spawns, the
// wait for its linked moby, the fade ramp and the set-up on its fifteenth
// tick, the stage thresholds and the two sounds tick by tick, the camera
// glide, the finish and the fade back, the skip, the part poses against a
// plain model, and pinned runs to the end and of a skip.
#include "qz-game/src/moby_update/classes/units/dadurude/unfolding_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <variant>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace ufs = dadurude_unfolding_pvar;

constexpr uint64_t kUfsUnit = 1;
constexpr uint64_t kUfsLink = 2;
constexpr uint64_t kUfsHeroMoby = 3;
constexpr float kUfsHeading = 0.5f;

Ps2Float ufs_w(float v) { return Ps2Float::from_host(v); }

// The unit at (100, 200, 5) heading 0.5, its x row 2 long and its y row 3
// long along the heading; the linked class-1179 moby at (90, 190, 4);
// cuboid A at (10, 20, 30) looking at (1, 2, 3), cuboid B at (50, 60, 10)
// looking at (5, 6, 7).
struct UnfoldingRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    explicit UnfoldingRig(uint64_t free_slots = 30) : level(test::MobyRunLevel::plain(3, free_slots)) {
        level.game.current_level = 11;
        auto shapes = std::make_shared<formats::LevelShapes>();
        formats::ShapeRecord a = test::cuboid_at(10.0f, 20.0f, 30.0f), b = test::cuboid_at(50.0f, 60.0f, 10.0f);
        for (size_t k = 0; k < 3; ++k) {
            test::put_shape_float(a, 112 + 4 * k, 1.0f + static_cast<float>(k));
            test::put_shape_float(b, 112 + 4 * k, 5.0f + static_cast<float>(k));
        }
        shapes->cuboids = {a, b};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& u = m(kUfsUnit);
        u.class_id = kDadurudeUnfoldingClass;
        u.state = 0;
        u.always_active = 1;
        u.kept_in_grid = 1;
        u.scene_state = 4;
        u.position = {ufs_w(100), ufs_w(200), ufs_w(5), ufs_w(0.25f)};
        u.rotation = {ufs_w(0), ufs_w(0), ufs_w(kUfsHeading), ufs_w(0.75f)};
        turn(kUfsHeading);
        u.pvars.assign(ufs::kBlock, 0);
        put(ufs::kLink, kUfsLink);
        put(ufs::kCuboidA, 0);
        put(ufs::kCuboidB, 1);
        MobyRecord& l = m(kUfsLink);
        l.class_id = kDadurudeUnfoldingLinkClass;
        l.state = 1;
        l.position = {ufs_w(90), ufs_w(190), ufs_w(4), ufs_w(0)};
        MobyRecord& hm = m(kUfsHeroMoby);
        hm.render_word = 0xabcd;
        hm.colour = {9, 8, 7, 6};
        level.hero.position = {ufs_w(1), ufs_w(2), ufs_w(3), ufs_w(1)};
        level.hero.rotation = {ufs_w(0), ufs_w(0), ufs_w(-2.0f), ufs_w(0)};
        level.game.level_bytes.assign(128, 0);
        MobySpawnTemplate kept;
        kept.kept_in_grid = 1;
        level.classes->templates[1153] = kept;
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    // The unit's heading and its rows along it.
    void turn(float heading) {
        MobyRecord& u = m(kUfsUnit);
        u.rotation.z = ufs_w(heading);
        const float c = std::cos(heading), s = std::sin(heading);
        u.matrix = {ufs_w(2 * c), ufs_w(2 * s), ufs_w(0), ufs_w(0.5f), ufs_w(-3 * s), ufs_w(3 * c), ufs_w(0),
                    ufs_w(0.125f), ufs_w(0), ufs_w(0), ufs_w(1), ufs_w(0), ufs_w(0), ufs_w(0), ufs_w(0), ufs_w(1)};
    }
    void put(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kUfsUnit, at, v); }
    float fade() { return pvar_read_word(level.table, kUfsUnit, ufs::kFade).to_host(); }
    uint8_t state() { return m(kUfsUnit).state; }
    uint32_t value(uint32_t address) {
        const auto it = level.game.console_globals.find(address);
        return it == level.game.console_globals.end() ? 0 : it->second;
    }
    float value_f(uint32_t address) { return std::bit_cast<float>(value(address)); }
    float stage(uint32_t i) { return value_f(kUnfoldingStageAddress + 4 * i); }
    int32_t part(size_t set, uint32_t k) {
        return static_cast<int32_t>(value(kUnfoldingPartSets[set].address + 4 * k));
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.hero_found = true;
        ctx.hero_slot = kUfsHeroMoby;
        dadurude_unfolding_scene_update(ctx, kUfsUnit);
        view = ctx.view_position;
    }
    // Started and set off: the linked moby in state 2, then the fade to the set-up.
    void to_unfolding() {
        tick();
        m(kUfsLink).state = 2;
        tick();
        while (state() == 2) tick();
    }
    size_t sounds(int32_t sound) {
        size_t n = 0;
        for (const auto& e : level.game.moby_events)
            if (e.slot == kUfsUnit && e.sound == sound) ++n;
        return n;
    }
    Ps2Vec view{};
};

TEST(DadurudeUnfoldingScene, IsTheRowOfItsRecord) {
    EXPECT_EQ(kUnitRows[144].name, "U384 1156");
    EXPECT_EQ(unit_routines()[144], &dadurude_unfolding_scene_update);
}

TEST(DadurudeUnfoldingScene, StartSpawnsEighteenHiddenParts) {
    UnfoldingRig r;
    for (uint32_t i = 0; i < 7; ++i) r.level.game.console_globals[kUnfoldingStageAddress + 4 * i] = 0x3f000000u;
    r.level.game.console_globals[kUnfoldingSpeedAddress] = 0x3c000000u;
    r.tick();
    EXPECT_EQ(r.state(), 1);
    const MobyRecord& u = r.m(kUfsUnit);
    EXPECT_EQ(u.always_active, 0);
    EXPECT_EQ(u.kept_in_grid, 0);
    EXPECT_EQ(u.flags & 1, 1);
    EXPECT_EQ(u.scene_state, 0);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(r.stage(i), 0.0f) << i;
    EXPECT_EQ(r.value(kUnfoldingGlideAddress), 0u);
    EXPECT_EQ(r.value(kUnfoldingSpeedAddress), 0x3c000000u) << "the speeds are left as they were";
    std::vector<int32_t> rows;
    for (size_t set = 0; set < 4; ++set) {
        const UnfoldingPartSet& ps = kUnfoldingPartSets[set];
        for (uint32_t k = 0; k < ps.count; ++k) {
            SCOPED_TRACE(testing::Message() << ps.class_id << " " << k);
            const int32_t row = r.part(set, k);
            ASSERT_GE(row, 4);
            rows.push_back(row);
            const MobyRecord& p = r.m(static_cast<uint64_t>(row));
            EXPECT_EQ(p.class_id, ps.class_id);
            EXPECT_EQ(p.spawn_mark, 64);
            EXPECT_EQ(p.render_word, 0xabcdu);
            EXPECT_EQ(p.colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
            EXPECT_EQ(p.always_active, 0);
            EXPECT_EQ(p.kept_in_grid, 0);
            EXPECT_EQ(p.flags & 0x21, ps.class_id == 1155 ? 0x21 : 0x01);
            if (ps.class_id == 1155) {
                ASSERT_GE(p.pvars.size(), 96u);
                EXPECT_EQ(pvar_read_u32(r.level.table, static_cast<uint64_t>(row), 8), 32u);
                EXPECT_EQ(p.pvars[92] & 1, 1);
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::unique(rows.begin(), rows.end()), rows.end());
    EXPECT_EQ(rows.size(), 18u);
    EXPECT_EQ(r.m(static_cast<uint64_t>(r.part(3, 0))).rotation, u.rotation) << "the unit's turn";

    // Ten free slots: the last eight parts are -1 and left out of the pose.
    UnfoldingRig few(10);
    few.tick();
    int missing = 0;
    for (size_t set = 0; set < 4; ++set)
        for (uint32_t k = 0; k < kUnfoldingPartSets[set].count; ++k) missing += few.part(set, k) == -1 ? 1 : 0;
    EXPECT_EQ(missing, 8);
    few.to_unfolding();
    for (int t = 0; t < 50; ++t) few.tick();
    EXPECT_EQ(few.state(), 3);

    // Without the hero found, or with his slot past the table, the parts
    // keep the spawn's lighting.
    UnfoldingRig lone;
    ServicesContext ctx = lone.level.context(1);
    dadurude_unfolding_scene_update(ctx, kUfsUnit);
    EXPECT_EQ(lone.m(static_cast<uint64_t>(lone.part(0, 0))).render_word, 0u);
    UnfoldingRig past;
    ServicesContext pctx = past.level.context(1);
    pctx.hero_found = true;
    pctx.hero_slot = past.level.table.size();
    dadurude_unfolding_scene_update(pctx, kUfsUnit);
    EXPECT_EQ(past.m(static_cast<uint64_t>(past.part(0, 0))).render_word, 0u);
}

TEST(DadurudeUnfoldingScene, WaitsForItsLinkedMobyInStateTwo) {
    struct Case {
        const char* what;
        int32_t link;
        uint16_t class_id;
        uint8_t link_state;
        uint8_t state;
    };
    const Case cases[] = {
        {"1179 in state 2", kUfsLink, 1179, 2, 2},   {"1179 in state 1", kUfsLink, 1179, 1, 1},
        {"1179 in state 3", kUfsLink, 1179, 3, 1},   {"another class", kUfsLink, 1180, 2, 1},
        {"no link", -1, 1179, 2, 1},                 {"past the table", 5000, 1179, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnfoldingRig r;
        r.tick();
        r.put(ufs::kLink, static_cast<uint32_t>(c.link));
        r.m(kUfsLink).class_id = c.class_id;
        r.m(kUfsLink).state = c.link_state;
        r.tick();
        EXPECT_EQ(r.state(), c.state);
        EXPECT_EQ(r.fade(), 0.0f) << "the waiting tick does not fade";
    }
}

// From 0 the ramp toward 1 takes fifteen ticks, fourteen steps of 1/15 and a
// snap; the set-up runs on the fifteenth.
TEST(DadurudeUnfoldingScene, FadeOutSetsUpOnItsFifteenthTick) {
    UnfoldingRig r;
    r.tick();
    r.m(kUfsLink).state = 2;
    r.tick();
    ASSERT_EQ(r.state(), 2);
    float model = 0.0f;
    for (int t = 1; t <= 14; ++t) {
        r.tick();
        model += 0.06666667f;
        EXPECT_EQ(r.fade(), model) << t;
        EXPECT_EQ(r.level.game.fade_level.to_host(), model) << t;
        EXPECT_EQ(r.state(), 2) << t;
    }
    EXPECT_EQ(r.fade(), 0.93333334f);
    EXPECT_TRUE(r.level.game.scene_requests.empty());
    EXPECT_TRUE(r.level.game.moby_events.empty());
    r.tick();
    EXPECT_EQ(r.fade(), 1.0f);
    EXPECT_EQ(r.level.game.fade_level.to_host(), 1.0f);
    EXPECT_EQ(r.state(), 3);

    // The hero beside the linked moby, facing the unit.
    const auto& cache = r.level.game.hero_snapshot_cache;
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->second.pose_position[0].to_host(), 90.0f);
    EXPECT_EQ(cache->second.pose_position[1].to_host(), 190.0f);
    EXPECT_NEAR(cache->second.pose_heading[0].to_host(), std::atan2(10.0, 10.0), 1e-6);
    EXPECT_EQ(cache->second.overrides[0].word_arg, kUnfoldingHeroHold);
    // The fixed view: A's place looking at B's target, the viewpoint A's.
    const SceneRequest* view = nullptr;
    for (const SceneRequest& q : r.level.game.scene_requests)
        if (q.code == scene_kind::kPoints) view = &q;
    ASSERT_NE(view, nullptr);
    const ScenePoints& sp = std::get<ScenePoints>(view->body);
    EXPECT_EQ(sp.sub_kind, 1);
    EXPECT_EQ(sp.value, 0);
    EXPECT_EQ(sp.word, 0u);
    EXPECT_EQ((std::array<float, 3>{sp.point[0].to_host(), sp.point[1].to_host(), sp.point[2].to_host()}),
              (std::array<float, 3>{10, 20, 30}));
    EXPECT_EQ((std::array<float, 3>{sp.second[0].to_host(), sp.second[1].to_host(), sp.second[2].to_host()}),
              (std::array<float, 3>{5, 6, 7}));
    EXPECT_EQ(r.view.x.to_host(), 10.0f);
    EXPECT_EQ(r.view.z.to_host(), 30.0f);
    EXPECT_EQ(r.view.w.to_host(), 1.0f);
    // The parts shown, grid-kept as their class says; the unit's sound 0.
    for (size_t set = 0; set < 4; ++set)
        for (uint32_t k = 0; k < kUnfoldingPartSets[set].count; ++k) {
            const MobyRecord& p = r.m(static_cast<uint64_t>(r.part(set, k)));
            EXPECT_EQ(p.flags & 1, 0);
            EXPECT_EQ(p.always_active, 1);
            EXPECT_EQ(p.kept_in_grid, set == 1 ? 1 : 0) << set;
        }
    ASSERT_EQ(r.level.game.moby_events.size(), 1u);
    EXPECT_EQ(r.level.game.moby_events[0].sound, 0);
    EXPECT_EQ(r.level.game.moby_events[0].slot, kUfsUnit);
}

// The hero stands on the ground found straight down from 5.5 above the
// linked moby (at height 4): a floor above that start is not found.
TEST(DadurudeUnfoldingScene, HeroStandsOnTheGroundBelowTheLinkedMoby) {
    struct Case {
        double floor;
        float ground;
    };
    const Case cases[] = {{4.0, 4.0f}, {8.0, 8.0f}, {9.453125, 9.453125f}, {9.546875, 0.0f}, {12.0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.floor);
        UnfoldingRig r;
        r.level.world->level = test::LevelBuilder().floor(20, 25, 45, 50, c.floor, 3).build();
        r.to_unfolding();
        const auto& cache = r.level.game.hero_snapshot_cache;
        ASSERT_TRUE(cache.has_value());
        EXPECT_NEAR(cache->second.pose_position[2].to_host(), c.ground, 1e-4);
    }
}

TEST(DadurudeUnfoldingScene, MissingLinkAndCuboidsSkipTheirParts) {
    UnfoldingRig r;
    r.tick();
    r.m(kUfsLink).state = 2;
    r.tick();
    r.put(ufs::kLink, 0xffffffffu);
    r.put(ufs::kCuboidB, 9);
    while (r.state() == 2) r.tick();
    EXPECT_FALSE(r.level.game.hero_snapshot_cache.has_value());
    EXPECT_TRUE(r.level.game.scene_requests.empty());
    for (int t = 0; t < 30; ++t) r.tick();
    EXPECT_TRUE(r.level.game.scene_requests.empty()) << "no glide without both views";
}

// The stages tick by tick: each starts on the tick its threshold is passed,
// class sound 1 on the starts of stages 1 and 2, the fade-out on the tick
// stage 5 reaches 1, then the finish and the fade back in.
TEST(DadurudeUnfoldingScene, StagesStartOnTheirThresholds) {
    UnfoldingRig r;
    r.to_unfolding();
    r.level.game.moby_events.clear();
    std::vector<std::array<float, 6>> s;
    std::vector<float> fades;
    std::vector<size_t> sound_ticks;
    while (r.state() == 3 && s.size() < 20000) {
        const size_t before = r.sounds(1);
        r.tick();
        std::array<float, 6> row{};
        for (uint32_t i = 0; i < 6; ++i) row[i] = r.stage(i);
        s.push_back(row);
        fades.push_back(r.fade());
        if (r.sounds(1) != before) sound_ticks.push_back(s.size() - 1);
    }
    ASSERT_EQ(r.state(), 4);
    const auto first = [&](auto pred) {
        for (size_t t = 0; t < s.size(); ++t)
            if (pred(t)) return t;
        return s.size();
    };
    const size_t start1 = first([&](size_t t) { return s[t][1] != 0.0f; });
    const size_t start2 = first([&](size_t t) { return s[t][2] != 0.0f; });
    const size_t start3 = first([&](size_t t) { return s[t][3] != 0.0f; });
    const size_t start4 = first([&](size_t t) { return s[t][4] != 0.0f; });
    const size_t start5 = first([&](size_t t) { return s[t][5] != 0.0f; });
    const size_t end5 = first([&](size_t t) { return s[t][5] >= 1.0f; });
    // The fade: in from the set-up's 1 first, out again from the end of stage 5.
    const size_t faded_in = first([&](size_t t) { return fades[t] == 0.0f; });
    const size_t fade_start = first([&](size_t t) { return t > 0 && fades[t] > fades[t - 1]; });
    EXPECT_EQ(faded_in, 15u) << "from 1, fourteen steps leave 0.06666671, just above a step: 16 ticks";
    ASSERT_LT(end5, s.size());
    ASSERT_GT(start1, 0u);
    EXPECT_TRUE(s[start1][0] > 0.9f && s[start1 - 1][0] <= 0.9f);
    EXPECT_TRUE(s[start2][1] > 0.5f && s[start2 - 1][1] <= 0.5f);
    EXPECT_TRUE(s[start3][1] >= 1.0f && s[start3 - 1][1] < 1.0f);
    EXPECT_TRUE(s[start4][2] >= 1.0f && s[start4 - 1][2] < 1.0f);
    EXPECT_TRUE(s[start5][4] > 0.9f && s[start5 - 1][4] <= 0.9f);
    EXPECT_LT(start1, start2);
    EXPECT_EQ(sound_ticks, (std::vector<size_t>{start1, start2}));
    EXPECT_EQ(fade_start, end5);
    EXPECT_EQ(s.size(), end5 + 15) << "fifteen ticks of fade after the last stage";
    for (size_t t = 0; t + 1 < s.size(); ++t)
        for (uint32_t i = 0; i < 6; ++i) EXPECT_LE(s[t][i], s[t + 1][i]) << t << " " << i;
    // Where the braking seeks put them (stage 0 at 1/3600 a tick up to 1/60).
    EXPECT_EQ((std::vector<size_t>{start1, start2, start3, start4, start5, end5}),
              (std::vector<size_t>{92, 133, 173, 214, 279, 350}));

    // The finish: every stage 1, the level's scene ended, the hero released
    // where he is, flag 86 set and logged.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(r.stage(i), 1.0f);
    const std::vector<SceneRequest>& q = r.level.game.scene_requests;
    ASSERT_GE(q.size(), 3u);
    const SceneRequest& level_end = q[q.size() - 2];
    EXPECT_EQ(level_end.code, scene_kind::kLevel);
    EXPECT_EQ(level_end.word, 3u);
    EXPECT_EQ(level_end.argument, 11u);
    EXPECT_EQ(q.back().code, scene_kind::kPlacement) << "the hero placed after the level's request";
    const auto& cache = r.level.game.hero_snapshot_cache;
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(cache->second.pose_position[0].to_host(), 1.0f);
    EXPECT_EQ(cache->second.pose_heading[0].to_host(), -2.0f);
    EXPECT_EQ(cache->second.overrides.back().word_arg, 0u);
    EXPECT_EQ(r.level.game.level_bytes[86], 1);
    ASSERT_FALSE(r.level.game.change_log.empty());
    EXPECT_EQ(r.level.game.change_log.back(), (ProgressChange{ProgressKind::Flag, 1, 0, 86, 0}));

    // The fade back in: sixteen ticks to 0 (as at the start of the unfolding),
    // then done for good.
    int back = 0;
    while (r.state() == 4 && back < 100) {
        r.tick();
        ++back;
    }
    EXPECT_EQ(back, 16);
    EXPECT_EQ(r.state(), 5);
    EXPECT_EQ(r.level.game.fade_level.to_host(), 0.0f);
    const MobyArray done = r.level.table;
    for (int t = 0; t < 5; ++t) r.tick();
    EXPECT_EQ(r.level.table, done);
}

// The glide: a camera request a tick between the two views by the glide value.
TEST(DadurudeUnfoldingScene, CameraGlidesBetweenTheViews) {
    UnfoldingRig r;
    r.to_unfolding();
    for (int t = 0; t < 250; ++t) {
        r.level.game.scene_requests.clear();
        r.tick();
        const float w = r.value_f(kUnfoldingGlideAddress);
        ASSERT_EQ(r.level.game.scene_requests.size(), 1u) << t;
        const auto& rec = std::get<SceneRecordPair>(r.level.game.scene_requests[0].body).records;
        uint32_t words[2][4];
        std::memcpy(words[0], rec[0].data(), 16);
        std::memcpy(words[1], rec[1].data(), 16);
        EXPECT_EQ(words[0][0], 1u);
        EXPECT_EQ(words[1][0], 1u);
        const float eye[3] = {10.0f + 40.0f * w, 20.0f + 40.0f * w, 30.0f + -20.0f * w};
        const float target[3] = {1.0f + 4.0f * w, 2.0f + 4.0f * w, 3.0f + 4.0f * w};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(std::bit_cast<float>(words[0][k + 1]), eye[k]) << t;
            EXPECT_EQ(std::bit_cast<float>(words[1][k + 1]), target[k]) << t;
        }
    }
    // By 1/18000 a tick from rest to its top speed of 1/300 in 60 ticks, the
    // rest at the top speed.
    EXPECT_NEAR(r.value_f(kUnfoldingGlideSpeedAddress), 1.0f / 300.0f, 1e-7);
    EXPECT_NEAR(r.value_f(kUnfoldingGlideAddress), 30.0f / 300.0f + 190.0f / 300.0f, 2e-3);
}

// A skip needs flag 86 set and a pressed button; it fades out at once and
// finishes in the final pose. Pressed while the scene still fades in, the
// fade is already up: it finishes on that tick.
TEST(DadurudeUnfoldingScene, SkipFadesOutAtOnceAndFinishes) {
    struct Case {
        const char* what;
        size_t flag_bytes;
        uint8_t flag;
        uint32_t buttons;
        int wait;   // unfolding ticks before the press
        int ticks;  // ticks to the finish; 0: no skip
    };
    const Case cases[] = {
        {"seen and pressed", 128, 1, 0x40, 30, 15},
        {"seen at the list's end", 87, 1, 1, 30, 15},
        {"pressed while fading in", 128, 1, 0x40, 0, 1},
        {"pressed a third faded in", 128, 1, 0x40, 5, 5},
        {"seen, no button", 128, 1, 0, 30, 0},
        {"pressed, not seen", 128, 0, 0x40, 30, 0},
        {"a short list", 86, 1, 0x40, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnfoldingRig r;
        r.to_unfolding();
        for (int t = 0; t < c.wait; ++t) r.tick();
        r.level.game.level_bytes.assign(c.flag_bytes, 0);
        if (c.flag_bytes > 86) r.level.game.level_bytes[86] = c.flag;
        r.level.hero.button_word = c.buttons;
        r.level.game.change_log.clear();
        int ticks = 0;
        while (r.state() == 3 && ticks < 40) {
            r.tick();
            ++ticks;
        }
        if (c.ticks == 0) {
            EXPECT_EQ(r.state(), 3);
            EXPECT_EQ(r.m(kUfsUnit).scene_state, 0);
            EXPECT_EQ(r.fade(), 0.0f);
            continue;
        }
        EXPECT_EQ(r.m(kUfsUnit).scene_state, 1);
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(r.state(), 4);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(r.stage(i), 1.0f);
        // The final pose: the ring's first part tilted up to pitch -30 degrees.
        const MobyRecord& p = r.m(static_cast<uint64_t>(r.part(0, 0)));
        EXPECT_NEAR(p.rotation.x.to_host(), -30.0 * 3.14159265 / 180.0, 1e-6);
        ASSERT_EQ(r.level.game.change_log.size(), 1u);
    }
    // Finishing with a list shorter than 87 bytes writes no flag but logs it.
    UnfoldingRig r;
    r.to_unfolding();
    r.level.game.level_bytes.assign(40, 0);
    r.level.game.change_log.clear();
    r.m(kUfsUnit).scene_state = 1;  // a skip asked for already
    for (int t = 0; t < 15; ++t) r.tick();
    EXPECT_EQ(r.state(), 4);
    EXPECT_EQ(r.level.game.level_bytes.size(), 40u);
    ASSERT_EQ(r.level.game.change_log.size(), 1u);
    EXPECT_EQ(r.level.game.change_log[0].index, 86u);
}

TEST(DadurudeUnfoldingScene, ShortBlockAndLaterStatesDoNothing) {
    for (const auto& [block, state] : {std::pair<size_t, uint8_t>{15, 0}, {16, 5}, {16, 6}, {16, 200}}) {
        UnfoldingRig r;
        r.m(kUfsUnit).pvars.resize(block);
        r.m(kUfsUnit).state = state;
        const MobyArray before = r.level.table;
        const size_t values = r.level.game.console_globals.size();
        r.tick();
        EXPECT_EQ(r.level.table, before) << block << " " << int(state);
        EXPECT_EQ(r.level.game.console_globals.size(), values);
    }
}

// ---- The pose against a plain model ---------------------------------------------

using UfsV = std::array<double, 3>;

double ufs_wrap(double x) {
    const double pi = 3.14159265358979, turn = 2 * pi;
    if (x >= pi) return x - turn;
    if (x < -pi) return x + turn;
    return x;
}
// Row 2 and row 1 of Rx(x) Ry(y) Rz(z), the rows the console's Euler matrix has.
UfsV ufs_row2(double x, double y, double z) {
    return {std::cos(x) * std::sin(y) * std::cos(z) + std::sin(x) * std::sin(z),
            std::cos(x) * std::sin(y) * std::sin(z) - std::sin(x) * std::cos(z), std::cos(x) * std::cos(y)};
}
UfsV ufs_row1(double x, double y, double z) {
    return {std::sin(x) * std::sin(y) * std::cos(z) - std::cos(x) * std::sin(z),
            std::sin(x) * std::sin(y) * std::sin(z) + std::cos(x) * std::cos(z), std::sin(x) * std::cos(y)};
}

TEST(DadurudeUnfoldingScene, PartsStandWhereThePlainModelPutsThem) {
    const double pi = 3.14159265358979, d2r = pi / 180.0;
    const std::array<float, 6> stage_sets[] = {
        {0, 0, 0, 0, 0, 0}, {0.5f, 0.25f, 0.75f, 0.1f, 0.9f, 0.4f}, {1, 1, 1, 1, 1, 1}};
    // Headings whose quarter turns cross pi either way are wrapped by one turn.
    for (const float heading : {kUfsHeading, 2.9f, -2.9f}) {
        for (const auto& st : stage_sets) {
            SCOPED_TRACE(testing::Message() << "heading " << heading << " stage 0 at " << st[0]);
            UnfoldingRig r;
            r.turn(heading);
            r.tick();
            for (uint32_t i = 0; i < 6; ++i)
                r.level.game.console_globals[kUnfoldingStageAddress + 4 * i] = std::bit_cast<uint32_t>(st[i]);
            ServicesContext ctx = r.level.context(5);
            voruziz_rail_bot_pose_parts(ctx, kUfsUnit);
            const double hU = heading, a = (1.0 - st[0]) * 90.0;
            const UfsV dir{std::cos(hU), std::sin(hU), 0};
            const UfsV side{-std::sin(hU), std::cos(hU), 0};
            const UfsV c{100 + 14 * dir[0], 200 + 14 * dir[1], 5 - 14.0};
            const auto expect_at = [&](const MobyRecord& p, const UfsV& want, const char* what, uint32_t k) {
                EXPECT_NEAR(p.position.x.to_host(), want[0], 2e-4) << what << k;
                EXPECT_NEAR(p.position.y.to_host(), want[1], 2e-4) << what << k;
                EXPECT_NEAR(p.position.z.to_host(), want[2], 2e-4) << what << k;
            };
            for (uint32_t k = 0; k < 6; ++k) {
                const MobyRecord& p = r.m(static_cast<uint64_t>(r.part(0, k)));
                const double g = k <= 2 ? -1 : 1;
                const double yaw = ufs_wrap(g * pi / 2 + hU), pitch = (k % 3) * pi / 6 - (30 + a) * d2r;
                const UfsV z2 = ufs_row2(pitch, pi / 6, yaw);
                expect_at(p,
                          {c[0] + 22 * z2[0] - 6 * g * side[0], c[1] + 22 * z2[1] - 6 * g * side[1],
                           c[2] + 22 * z2[2]},
                          "ring ", k);
                EXPECT_NEAR(p.rotation.x.to_host(), pitch, 1e-5) << k;
                EXPECT_NEAR(p.rotation.y.to_host(), pi / 6, 1e-6) << k;
                EXPECT_NEAR(p.rotation.z.to_host(), yaw, 1e-5) << k;
                EXPECT_EQ(p.rotation.w.to_host(), 0.75f);
                EXPECT_NEAR(p.position.w.to_host(), 0.25 + 0.5 + 0.125, 1e-6) << "the lanes' w: C's, z2's 0, R1's";
            }
            for (uint32_t j = 0; j < 4; ++j) {
                const MobyRecord& p = r.m(static_cast<uint64_t>(r.part(1, j)));
                const double cs = j % 2 == 1 ? -1 : 1, b = j >= 2 ? 1 : -1;
                const double yaw = ufs_wrap(b * pi / 2 + hU), p0 = (j % 2) * pi / 6 - (a + 15) * d2r;
                const UfsV z2 = ufs_row2(p0, pi / 6, yaw);
                const double t = ufs_wrap(cs * pi / 12 - 1.3962634);
                const double u = ufs_wrap((cs == -1 ? st[1] : st[2]) * t + 1.3962634);
                const double pitch = ufs_wrap(p0 + u);
                expect_at(p,
                          {c[0] + 22 * z2[0] - 6 * b * side[0], c[1] + 22 * z2[1] - 6 * b * side[1],
                           c[2] + 22 * z2[2]},
                          "arm ", j);
                EXPECT_NEAR(p.rotation.x.to_host(), pitch, 1e-5) << j;
                EXPECT_NEAR(p.rotation.z.to_host(), yaw, 1e-5) << j;
                // The part on the arm: 0.89 back along the arm's y row, 5.32 along its z row.
                const MobyRecord& q = r.m(static_cast<uint64_t>(r.part(2, j)));
                const UfsV y1 = ufs_row1(pitch, pi / 6, yaw), z1 = ufs_row2(pitch, pi / 6, yaw);
                const UfsV arm{p.position.x.to_host(), p.position.y.to_host(), p.position.z.to_host()};
                expect_at(q, {arm[0] - 0.89 * y1[0] - 5.32 * z1[0], arm[1] - 0.89 * y1[1] - 5.32 * z1[1],
                              arm[2] - 0.89 * y1[2] - 5.32 * z1[2]}, "on arm ", j);
                const double spin = ufs_wrap((j % 2 == 1 ? st[3] : st[4]) * 4.1887903 + pi / 6);
                EXPECT_NEAR(q.rotation.y.to_host(), spin, 1e-5) << j;
                EXPECT_EQ(q.rotation.x, p.rotation.x);
                EXPECT_EQ(q.rotation.z, p.rotation.z);
            }
            for (uint32_t n = 0; n < 4; ++n) {
                const MobyRecord& p = r.m(static_cast<uint64_t>(r.part(3, n)));
                double m = std::min((n % 2) * 7.5 + 3.75 + (1 - st[5]) * 13.25, 20.0);
                if (n <= 1) m = -m;
                expect_at(p, {100 + (m + 14) * dir[0], 200 + (m + 14) * dir[1], 5 - 0.2}, "slide ", n);
                EXPECT_EQ(p.rotation, r.m(kUfsUnit).rotation);
                EXPECT_EQ(p.position.w.to_host(), 0.75f) << "P.w + R0.w";
            }
        }
    }
}

// A unit whose rows are zero: the centre straight below it, no side offset,
// the sliding parts at its place.
TEST(DadurudeUnfoldingScene, ZeroRowsPoseWithoutOffsets) {
    UnfoldingRig r;
    r.tick();
    r.m(kUfsUnit).matrix = {};
    ServicesContext ctx = r.level.context(5);
    voruziz_rail_bot_pose_parts(ctx, kUfsUnit);
    for (uint32_t n = 0; n < 4; ++n) {
        const MobyRecord& p = r.m(static_cast<uint64_t>(r.part(3, n)));
        EXPECT_EQ(p.position.x.to_host(), 100.0f);
        EXPECT_EQ(p.position.y.to_host(), 200.0f);
        EXPECT_EQ(p.position.z.to_host(), 4.8f);
    }
    const MobyRecord& ring = r.m(static_cast<uint64_t>(r.part(0, 0)));
    const double pi = 3.14159265358979;
    const UfsV z2 = ufs_row2(-120 * pi / 180, pi / 6, ufs_wrap(-pi / 2 + kUfsHeading));
    EXPECT_NEAR(ring.position.x.to_host(), 100 + 22 * z2[0], 2e-4);
    EXPECT_NEAR(ring.position.z.to_host(), 5 - 14 + 22 * z2[2], 2e-4);
    for (size_t set = 0; set < 4; ++set)
        for (uint32_t k = 0; k < kUnfoldingPartSets[set].count; ++k) {
            const Ps2Vec& p = r.m(static_cast<uint64_t>(r.part(set, k))).position;
            EXPECT_FALSE(std::isnan(p.x.to_host()) || std::isnan(p.y.to_host()) || std::isnan(p.z.to_host()))
                << set << " " << k;
        }
}

// A part row missing from the console values reads as row 0: that moby is posed.
TEST(DadurudeUnfoldingScene, AnAbsentPartRowIsRowZero) {
    UnfoldingRig r;
    r.tick();
    const Ps2Vec before = r.m(0).position;
    const uint64_t ring = static_cast<uint64_t>(r.part(0, 0));
    r.level.game.console_globals.erase(kUnfoldingPartSets[0].address);
    ServicesContext ctx = r.level.context(5);
    voruziz_rail_bot_pose_parts(ctx, kUfsUnit);
    EXPECT_NE(r.m(0).position, before);
    EXPECT_EQ(r.m(0).position, r.m(ring).position) << "where ring part 0 stands";
    EXPECT_EQ(r.m(0).rotation, r.m(ring).rotation);
}

// A NaN last stage: the smaller of it and 20 is 20, the sliding parts all the
// way out (34 along the x row, toward the back for the first two).
TEST(DadurudeUnfoldingScene, NanLastStageSlidesThePartsOut) {
    UnfoldingRig r;
    r.tick();
    r.level.game.console_globals[kUnfoldingStageAddress + 20] = 0x7fc00000u;
    ServicesContext ctx = r.level.context(5);
    voruziz_rail_bot_pose_parts(ctx, kUfsUnit);
    for (uint32_t n = 0; n < 4; ++n) {
        const MobyRecord& p = r.m(static_cast<uint64_t>(r.part(3, n)));
        const double along = n <= 1 ? -6.0 : 34.0;
        EXPECT_NEAR(p.position.x.to_host(), 100 + along * std::cos(kUfsHeading), 1e-4) << n;
        EXPECT_NEAR(p.position.y.to_host(), 200 + along * std::sin(kUfsHeading), 1e-4) << n;
    }
}

// ---- Headless --------------------------------------------------------------------

// The whole scene: start, the linked moby's state 2 on tick 30, the fade,
// the unfolding to the end, the fade back; and the same scene skipped on
// tick 200 of the unfolding by a player who has seen it.
struct UnfoldingRun {
    UnfoldingRig rig;
    bool skip = false;
    explicit UnfoldingRun(bool skip_it) : skip(skip_it) {
        if (skip) rig.level.game.level_bytes[86] = 1;
    }
    void tick(uint64_t t) {
        if (t == 30) rig.m(kUfsLink).state = 2;
        rig.level.hero.button_word = skip && t >= 245 ? 0x10 : 0;
        rig.tick();
    }
};

void unfolding_digest(Digest& d, const std::unique_ptr<UnfoldingRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.position, m.rotation, m.flags, m.always_active, m.kept_in_grid, m.scene_state, m.pvars);
    for (const auto& [address, value] : r->rig.level.game.console_globals) d.add(address, value);
    d.add(r->rig.level.game);
}

const test::GoldenDigests kUnfoldingGoldens[] = {
    {"DadurudeUnfolding", 480, 0xccf3c9264507b996,
     {0xe13edc220d5c9c05, 0x393c0e0765b7c238, 0x2321a06836a62191, 0x5e5e1b4fedddc1d3, 0xca9c5a0379d1cc35,
      0xc6aba98d9891a731, 0xc8d69d1128289b3f, 0xc28048be7b9eecb2, 0x0523f35a8da9a7df}},
    {"DadurudeUnfoldingSkip", 300, 0x6b168c0eba893313,
     {0xed56a9f3eaad16e6, 0xc8fd5fb50c38bc0e, 0x397cc616f6c40f78, 0xc89bb40df5c0635a, 0x38a5fb5ac656f6c7,
      0xc5567472be1d773c}},
};

TEST(DadurudeUnfoldingSceneHeadless, TheWholeSceneAndASkipRunAsPinned) {
    using Run = std::tuple<const char*, uint64_t, bool>;
    for (const auto& [name, length, skip] :
         {Run{"DadurudeUnfolding", 480, false}, Run{"DadurudeUnfoldingSkip", 300, true}}) {
        SCOPED_TRACE(name);
        const auto build = [skip] { return std::make_unique<UnfoldingRun>(skip); };
        const auto tick = [](std::unique_ptr<UnfoldingRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, unfolding_digest, length);
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, unfolding_digest, length)));
        EXPECT_TRUE(test::matches_golden(kUnfoldingGoldens, name, digests));
        UnfoldingRun end(skip);
        for (uint64_t t = 0; t < length; ++t) end.tick(t);
        EXPECT_EQ(end.rig.state(), 5);
    }
}

}  // namespace
}  // namespace qz::game
