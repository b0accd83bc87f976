// The gold bolt: arming (removed when collected before or of index -1), the
// float and its pick-up test, the quick collection, the pick-up scene with
// its camera and countdown, the record of a collection, the sparkle's draws
// and a headless run.
#include "qz-game/src/moby_update/classes/gold_bolt.hpp"

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_playback.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr float kHomeZ = test::kBoltFloor;

// A gold bolt of index `index` in slot 1 (of three level slots) at (20, 20,
// floor), not yet armed,
// on level 1 (the game state's own); the class's template has scale 0.75.
struct GoldLevel {
    test::BoltLevel b{3, 0, -30.0f, -30.0f};
    // The class template goes in before the bolt is placed, because the float copies its scale
    // from there on update; the scale test later clears the templates to see 0.
    explicit GoldLevel(int32_t index = 0) {
        MobySpawnTemplate t;
        t.scale = f(0.75f);
        b.level.classes->templates[kGoldBoltClass] = t;
        place(1, index, 20.0f, 20.0f);
    }
    // Writes a fresh state 0 record, so the slot's first update is the arming one. The heading
    // given here becomes the home heading, which later decides where the scene puts the hero and
    // the camera.
    void place(uint64_t slot, int32_t index, float x, float y, float heading = 0.5f) {
        MobyRecord& m = b.level.table.records[slot];
        m.class_id = kGoldBoltClass;
        m.state = 0;
        m.spawn_id = int16_t(20 + slot);
        m.position = {f(x), f(y), f(kHomeZ), f(0)};
        m.rotation = {f(0), f(0), f(heading), f(0)};
        // Deliberately shorter than the block the update works with: arming has to grow it, even
        // for a bolt it then removes. A test that skips arming must assign the full
        // gold_bolt_pvar::kBlock itself.
        m.pvars.assign(16, 0);
        // Negative indices go through the unsigned cast and keep their bits, so -1 is stored as
        // 0xFFFFFFFF and read back as -1. The same holds for the two camera words, where -1 names
        // no cuboid and the scene falls back to the orbit.
        pvar_write_u32(b.level.table, slot, gold_bolt_pvar::kIndex, uint32_t(index));
        pvar_write_u32(b.level.table, slot, gold_bolt_pvar::kCameraA, uint32_t(-1));
        pvar_write_u32(b.level.table, slot, gold_bolt_pvar::kCameraB, uint32_t(-1));
    }
    MobyRecord& m(uint64_t slot = 1) { return b.level.table.records[slot]; }
    GameState& game() { return b.level.game; }
    // Builds a new context for each update. Random draws made through it show up in b.level.seed
    // afterwards, which is how the tests count them.
    void update(uint64_t frame = 3, uint64_t slot = 1) {
        ServicesContext ctx = b.context(frame);
        gold_bolt_pickup_update(ctx, slot);
    }
    // Armed by hand at home, its bob phase 0: it floats 1.0 over home.
    void floating(uint64_t slot = 1, bool quick = true) {
        // The bolt must still be in state 0 here, as this update is what arms it. The rotation is
        // set afterwards because arming overwrites all four angles with random ones; w is the bob
        // phase, and sin(0) leaves the height at home + 1.0.
        update(3, slot);
        m(slot).rotation = {f(0), f(0), f(0.5f), f(0)};
        // Chooses the path taken on pick-up: 1 collects and removes the bolt in the same update, 0
        // starts the scene in state 2.
        pvar_write_u16(b.level.table, slot, gold_bolt_pvar::kQuick, quick ? 1 : 0);
    }
    bool removed(uint64_t slot = 1) { return m(slot).state == moby_state::kRemovedStatic; }
    float pf(uint64_t offset, uint64_t slot = 1) { return pvar_read_word(b.level.table, slot, offset).to_host(); }
};

// Only -1 is special among the negative indices, so -2 arms. The flags hold four entries per
// level, so indices 4 and 5 have none to look up and arm even with all four set.
TEST(GoldBoltArming, RemovedWhenCollectedBeforeOrOfIndexMinusOne) {
    struct Row {
        const char* what;
        int32_t index;
        std::array<uint8_t, 4> collected;  // level 1's flags
        bool removed;
    } rows[] = {
        {"index -1", -1, {0, 0, 0, 0}, true},
        {"index 2 collected before", 2, {0, 0, 1, 0}, true},
        {"another index collected", 2, {1, 1, 0, 1}, false},
        {"index 4 is never collected before", 4, {1, 1, 1, 1}, false},
        {"index 5 is never collected before", 5, {1, 1, 1, 1}, false},
        {"index -2 arms", -2, {1, 1, 1, 1}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GoldLevel g(r.index);
        // The outer list is indexed by level: level 0 is left clear and level 1, the current one,
        // takes the row's flags. Reading the wrong level's entry would arm the bolt that is meant
        // to be removed.
        g.game().gold_bolt_flags = {{0, 0, 0, 0}, r.collected};
        g.update();
        EXPECT_EQ(g.removed(), r.removed);
        EXPECT_EQ(g.m().state, r.removed ? moby_state::kRemovedStatic : 1);
        EXPECT_EQ(g.m().pvars.size(), gold_bolt_pvar::kBlock) << "the block grows first";
    }
    GoldLevel none(2);
    none.game().gold_bolt_flags.clear();
    none.update();
    EXPECT_EQ(none.m().state, 1) << "no entry for the level: not collected";
}

TEST(GoldBoltArming, HomeSpinRatesAndTheFourAnglesInTheirOrder) {
    GoldLevel g(1);
    // A copy of the seed taken before the update. The test replays the draws on it, so expected
    // and actual angles come from the same starting point.
    uint32_t seed = g.b.level.seed;
    // Each declarator is evaluated in full before the next, so a to d are four successive draws.
    // Arming has to assign them to x, y, z and w in this order to match.
    const Ps2Float a = ps2_rand_angle(seed), b = ps2_rand_angle(seed), c = ps2_rand_angle(seed),
                   d = ps2_rand_angle(seed);
    g.update();
    EXPECT_EQ(g.m().rotation.x, a);
    EXPECT_EQ(g.m().rotation.y, b);
    EXPECT_EQ(g.m().rotation.z, c);
    EXPECT_EQ(g.m().rotation.w, d);
    EXPECT_EQ(g.b.level.seed, rand_steps(seed, 4)) << "and the pulse's four phases";
    // The home heading is still the placed 0.5 although rotation.z now holds a random angle, so
    // arming must save the heading before it draws.
    EXPECT_EQ(std::make_tuple(g.pf(gold_bolt_pvar::kHome), g.pf(gold_bolt_pvar::kHome + 4), g.pf(gold_bolt_pvar::kHome + 8), g.pf(gold_bolt_pvar::kHomeHeading)),
              std::make_tuple(20.0f, 20.0f, kHomeZ, 0.5f));
    // Radians per update, added to the rotation while the bolt floats: a third of a degree about
    // z, two thirds about y and two degrees about x.
    EXPECT_EQ(std::make_tuple(g.pf(gold_bolt_pvar::kSpinZ), g.pf(gold_bolt_pvar::kSpinY), g.pf(gold_bolt_pvar::kSpinX)),
              std::make_tuple(0.0058177644f, 0.011635529f, 0.03490659f));
    EXPECT_EQ(g.pf(gold_bolt_pvar::kPulse + 16), -1.0f) << "the pulse's first range";
    EXPECT_EQ(g.pf(gold_bolt_pvar::kPulse + 60), 2.5f) << "the pulse's second range";
}

TEST(GoldBoltFloat, ItBobsOverHomeSpinsAndTakesTheTemplatesScale) {
    GoldLevel g(0);
    g.floating(1, false);
    // x is put just under pi so that one step crosses it: 3.12 + 0.0349 = 3.1549, which wraps to
    // about -3.1283. y starts on the lower bound, which is inside the range and must not wrap. w =
    // 1.0 gives a bob offset that isn't zero.
    g.m().rotation = {f(3.12f), f(-3.1415927f), f(0.5f), f(1.0f)};
    g.update();
    // Compared bit for bit, so the additions keep this order; regrouping them could change the
    // rounding. sin(1.0) * 0.3 is about 0.2524, which puts the bolt 1.2524 over home. Using the
    // phase after its step of 0.0262 would give another height.
    const float z = (host::sin_f32(1.0f) * 0.3f + kHomeZ) + 1.0f;
    EXPECT_EQ(g.m().position.z.to_host(), z) << "with the old bob phase";
    EXPECT_EQ(g.m().rotation.x.to_host(), (3.12f + 0.03490659f) - 3.1415927f - 3.1415927f) << "wrapped";
    EXPECT_EQ(g.m().rotation.y.to_host(), -3.1415927f + 0.011635529f);
    EXPECT_EQ(g.m().rotation.z.to_host(), 0.5f + 0.0058177644f);
    EXPECT_EQ(g.m().rotation.w.to_host(), 1.0f + 0.026179941f);
    EXPECT_EQ(g.m().scale, f(0.75f));
    g.b.level.classes->templates.clear();
    g.update();
    EXPECT_EQ(g.m().scale, f(0.0f)) << "no template";
}

// Horizontal distance and height are tested apart, with strict limits of 3.0 and 2.0. The first
// row shows it: 2.9 across and 1.9 up is about 3.47 in a straight line, yet it collects. The hero
// also needs health above 0, and of the bodies tried 0 and 3 may collect while 1 and 2 may not.
TEST(GoldBoltFloat, ThePickUpTestOfDistanceHealthAndBody) {
    struct Row {
        const char* what;
        float dx, dz;  // the hero from the floating bolt (which is 1.0 over home)
        int32_t health;
        uint8_t body;
        bool collected;
    } rows[] = {
        {"2.9 away and 1.9 above", 2.9f, 1.9f, 4, 0, true},
        {"3.0 away", 3.0f, 0.0f, 4, 0, false},
        {"2.0 above", 0.0f, 2.0f, 4, 0, false},
        {"1.9 below", 0.0f, -1.9f, 4, 0, true},
        {"2.0 below", 0.0f, -2.0f, 4, 0, false},
        {"a dead hero", 0.0f, 0.0f, 0, 0, false},
        {"in body 1", 0.0f, 0.0f, 4, 1, false},
        {"in body 3", 0.0f, 0.0f, 4, 3, true},
        {"in body 2", 0.0f, 0.0f, 4, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GoldLevel g(2);
        g.floating();
        // The bolt hovers 1.0 over home at phase 0, so 1.0 + dz puts the hero dz above it.
        g.b.hero_at(20.0f + r.dx, 20.0f, 1.0f + r.dz);
        g.b.level.hero.health = r.health;
        g.b.level.hero.active_body = r.body;
        g.update();
        EXPECT_EQ(g.removed(), r.collected);
        EXPECT_EQ(g.game().gold_bolt_count, r.collected ? 1 : 0);
        EXPECT_EQ(g.game().flow_requests.size(), r.collected ? 1u : 0u) << "the kind-5 request";
        if (r.collected) {
            EXPECT_EQ(g.game().flow_requests.back().kind, 5u);
        }
    }
}

// The glow and the sparkles of the float sit at the bounding-sphere centre
// over 1024 (not at the bolt): with the hero standing on that very point the
// first glow is not pushed along the line to him, so it lands on it exactly.
TEST(GoldBoltFloat, TheGlowAndSparklesSitAtTheBoundsCentreOver1024) {
    // Divided by 1024 these give about (1.206, -0.964, 0.314), far from the bolt at (20, 20). An
    // effect placed at the bolt itself would therefore fail the comparison.
    const std::array<float, 3> bounds{1234.567f, -987.6543f, 321.98765f};
    const std::array<float, 3> centre{bounds[0] / 1024.0f, bounds[1] / 1024.0f, bounds[2] / 1024.0f};
    test::RecordingParticles* rp = nullptr;
    bool sparkled = false;
    // Whether a float update sparkles depends on a random draw, so seeds are tried until one does.
    // Each seed gets its own level, so nothing carries over from the previous try.
    for (uint32_t seed = 1; seed < 400 && !sparkled; ++seed) {
        GoldLevel g(0);
        g.floating(1, false);
        g.m().bounds = {f(bounds[0]), f(bounds[1]), f(bounds[2]), f(0.0f)};
        g.b.level.hero.position = {f(centre[0]), f(centre[1]), f(centre[2]), f(0.0f)};
        // Set after floating(), since arming uses up draws of its own; this way the seed drives
        // just the update under test.
        g.b.level.seed = seed;
        rp = &g.b.level.rig->particles;
        // Drops whatever arming may have recorded, so the counts below belong to a single update.
        rp->glows.clear();
        rp->type60.clear();
        g.update();
        ASSERT_EQ(rp->glows.size(), 4u);
        EXPECT_EQ(rp->glows[0].position.x, f(centre[0]));
        EXPECT_EQ(rp->glows[0].position.y, f(centre[1]));
        EXPECT_EQ(rp->glows[0].position.z, f(centre[2]));
        if (rp->type60.empty()) continue;
        sparkled = true;
        // One sparkle is four particles, one for each of its four directions.
        ASSERT_EQ(rp->type60.size(), 4u);
        for (const auto& s : rp->type60) {
            EXPECT_EQ(s.position.x, f(centre[0]));
            EXPECT_EQ(s.position.y, f(centre[1]));
            EXPECT_EQ(s.position.z, f(centre[2]));
        }
    }
    EXPECT_TRUE(sparkled) << "no seed gave a sparkle";
}

TEST(GoldBoltCollect, CountedOnceLoggedEachTime) {
    GoldLevel g(2);
    g.game().current_level = 3;
    g.game().gold_bolt_flags.clear();
    // The collection is called directly, without the arming update that would grow the block, so
    // it is made full size here. assign also wipes the index, which is why it is written again
    // next.
    g.b.level.table.records[1].pvars.assign(gold_bolt_pvar::kBlock, 0);
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kIndex, 2);
    gold_bolt_collect(g.b.level.table, g.game(), 1, 180);
    gold_bolt_collect(g.b.level.table, g.game(), 1, 180);
    ASSERT_EQ(g.game().gold_bolt_flags.size(), 4u) << "grown to the current level";
    EXPECT_EQ(g.game().gold_bolt_flags[3], (std::array<uint8_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(g.game().gold_bolt_count, 1);
    ASSERT_EQ(g.game().change_log.size(), 2u);
    EXPECT_EQ(g.game().change_log[1], (ProgressChange{ProgressKind::GoldBolt, 0, 0, 3, 2}));
    // The first value is a serial that goes up with each call: two collections give 2, although
    // the second changed neither flag nor count. The call with index 5 makes it 3 and the one with
    // -3 makes it 4.
    EXPECT_EQ(g.game().timed_text, (TimedText{2, kGoldBoltText, 180}));

    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kIndex, 5);
    gold_bolt_collect(g.b.level.table, g.game(), 1, 90);
    EXPECT_EQ(g.game().gold_bolt_count, 1) << "an index above 3 changes no flag";
    EXPECT_EQ(g.game().gold_bolt_flags[3], (std::array<uint8_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(g.game().change_log.back(), (ProgressChange{ProgressKind::GoldBolt, 0, 0, 3, 5}));

    // Unlike index 5, which is still logged, a negative index adds no log entry: the log stays at
    // three while the text is raised again.
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kIndex, uint32_t(-3));
    gold_bolt_collect(g.b.level.table, g.game(), 1, 90);
    EXPECT_EQ(g.game().change_log.size(), 3u) << "a negative index only raises the text";
    EXPECT_EQ(g.game().timed_text, (TimedText{4, kGoldBoltText, 90}));
}

// The scene requests of kind 1 (the records) in order: each record's three floats.
std::vector<std::array<float, 6>> camera_records(const GameState& g) {
    std::vector<std::array<float, 6>> out;
    for (const SceneRequest& r : g.scene_requests) {
        // Requests with another kind of body, such as the point request that starting the scene
        // also sends, are skipped. The result therefore counts record pairs, not requests.
        const auto* pair = std::get_if<SceneRecordPair>(&r.body);
        if (pair == nullptr) continue;
        std::array<float, 6> v{};
        // Record 0 fills v[0] to v[2] with the camera's position and record 1 fills v[3] to v[5]
        // with its angles, so index 5 is the heading. The floats lie at byte offsets 4, 8 and 12
        // of a record and are copied by memcpy because the records are raw bytes.
        for (size_t k = 0; k < 2; ++k)
            for (size_t i = 0; i < 3; ++i) std::memcpy(&v[3 * k + i], pair->records[k].data() + 4 + 4 * i, 4);
        out.push_back(v);
    }
    return out;
}

TEST(GoldBoltScene, StartingPlacesTheHeroInFrontAndLocksTheScene) {
    GoldLevel g(1);
    g.floating(1, false);
    g.game().pickup_option = 1;
    // One unit from the bolt and level with it, so well within reach; with kQuick at 0 the update
    // starts the scene instead of collecting.
    g.b.hero_at(21.0f, 20.0f, 1.0f);
    g.update(7);
    EXPECT_EQ(g.m().state, 2);
    const float theta = 0.5f;
    // The meeting point lies 2.5 from home along the home heading. The bolt is moved there and the
    // hero is posed at the same x.
    const float sx = 20.0f + 2.5f * host::cos_f32(theta), sy = 20.0f + 2.5f * host::sin_f32(theta);
    EXPECT_EQ(g.m().position.x.to_host(), sx);
    EXPECT_EQ(g.m().position.y.to_host(), sy);
    // 0.5 + pi is about 3.64, past pi, so it wraps to about -2.64. The two separate subtractions
    // of pi repeat the rounding of the wrap.
    EXPECT_EQ(g.m().rotation.z.to_host(), theta + 3.1415927f - 3.1415927f - 3.1415927f) << "facing back, wrapped";
    EXPECT_NE(g.m().flags & 0x8000, 0) << "the pick-up option marks it";
    EXPECT_EQ(g.game().scene_lock, 1);
    EXPECT_EQ(pvar_read_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown), 60u);
    ASSERT_EQ(g.game().flow_requests.size(), 1u);
    EXPECT_EQ(g.game().flow_requests[0].kind, 3) << "the hold of 10 frames";
    ServicesContext ctx = g.b.context(7);
    const HeroSnapshot s = hero_snapshot(ctx);
    EXPECT_EQ(s.pickup_hold, 1);
    EXPECT_EQ(s.posed, 1);
    EXPECT_EQ(s.pose_position[0].to_host(), sx);
    EXPECT_EQ(s.overrides[0].kind, 1) << "placed";
    EXPECT_EQ(s.overrides[0].word_arg, 114u);
    EXPECT_EQ(s.overrides[1].kind, 2);
    EXPECT_EQ(s.overrides[1].byte_arg, 130);
    const auto cams = camera_records(g.game());
    ASSERT_EQ(cams.size(), 1u);
    // The camera stands 4.0 to the side of home, shifted 1.25 forward, which is half of the hero's
    // 2.5. Its heading of theta - pi/2 points straight back across, so it looks at the midpoint
    // between home and hero.
    const float side = theta + 3.1415927f / 2.0f;
    EXPECT_EQ(cams[0][0], 20.0f + 4.0f * host::cos_f32(side) + 1.25f * host::cos_f32(theta));
    EXPECT_EQ(cams[0][2], kHomeZ + 1.0f);
    EXPECT_EQ(cams[0][5], theta - 3.1415927f / 2.0f);
    EXPECT_EQ(g.game().scene_requests.size(), 2u) << "the point request and the records";
}

TEST(GoldBoltScene, TheOrbitCameraSwingsFortyDegreesAboutTheHero) {
    for (const bool start : {true, false}) {
        SCOPED_TRACE(start ? "t = 0" : "t = 1");
        GoldLevel g(1);
        g.floating(1, false);
        g.m().state = 2;
        pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, 60);
        // The sequence stands in for the camera's progress t. Sequence 1 at frame 0 gives the
        // start of the swing, and sequence 0, which follows it, gives the end.
        g.m().anim.current_sequence = start ? 1 : 0;  // no class data: frame 0
        g.b.hero_at(10.0f, 12.0f, 0.0f);
        g.b.level.hero.rotation.z = f(1.0f);
        g.update();
        const auto cams = camera_records(g.game());
        ASSERT_EQ(cams.size(), 1u);
        // The swing is 40 degrees centred on the hero's heading of 1.0: it runs from 20 degrees
        // before it, about 0.651, to 20 degrees past it, about 1.349. The terms are kept in this
        // order for an exact float match.
        const float c = start ? -0.34906584f + 1.0f : 0.6981317f - 0.34906584f + 1.0f;
        EXPECT_EQ(cams[0][0], 10.0f + 5.0f * host::cos_f32(c));
        EXPECT_EQ(cams[0][1], 12.0f + 5.0f * host::sin_f32(c));
        EXPECT_EQ(cams[0][2], kHomeZ + 1.0f);
        EXPECT_EQ(cams[0][4], start ? -0.0f : -0.17f);
        // The camera looks back at the hero from the far side of the circle. This sum uses
        // 3.14159, not the 3.1415927 found elsewhere, and an exact comparison needs the shorter
        // constant kept.
        EXPECT_EQ(cams[0][5], gold_bolt_wrap(c + 3.14159f));
        EXPECT_EQ(g.m().position, g.b.level.hero.position) << "in the hero's hands";
    }
}

TEST(GoldBoltScene, TheCuboidCameraRunsFromAToB) {
    GoldLevel g(1);
    auto shapes = std::make_shared<formats::LevelShapes>();
    shapes->cuboids = {test::cuboid_at(0.0f, 0.0f, 0.0f), test::cuboid_at(10.0f, 20.0f, 30.0f)};
    const auto euler = [](formats::ShapeRecord& r, float x, float y, float z) {
        const float v[3] = {x, y, z};
        // The cuboid's three angles lie at byte 112 of its raw shape record; the scene camera
        // takes its heading from the third.
        std::memcpy(r.bytes.data() + 112, v, 12);
    };
    euler(shapes->cuboids[0], 0.0f, 0.0f, 3.0f);
    euler(shapes->cuboids[1], 0.0f, 0.0f, -3.0f);
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    g.game().shared_level_record = record;
    g.floating(1, false);
    g.m().state = 2;
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, 60);
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCameraA, 0);
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCameraB, 1);
    g.update();
    auto cams = camera_records(g.game());
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_EQ((std::array<float, 3>{cams[0][0], cams[0][1], cams[0][2]}), (std::array<float, 3>{10, 20, 30})) << "t = 1";
    // From 3.0 to -3.0 the plain difference is -6.0, which wraps to about 0.283. Adding that to
    // 3.0 gives 3.283, which wraps to about -3.0. Interpolating the raw difference would turn the
    // camera almost a full circle.
    EXPECT_EQ(cams[0][5], gold_bolt_wrap(3.0f + gold_bolt_wrap(-6.0f))) << "the short way round";

    // With two cuboids the valid indices are 0 and 1, so 2 is the first one out of range. One
    // missing end is enough to give up the whole cuboid path.
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCameraB, 2);
    g.game().scene_requests.clear();
    g.update();
    cams = camera_records(g.game());
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_NE(cams[0][2], 30.0f) << "a missing cuboid falls back to the orbit";
}

TEST(GoldBoltScene, WithoutTheLevelsShapesTheCameraOrbits) {
    GoldLevel g(1);
    g.floating(1, false);
    g.m().state = 2;
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, 60);
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCameraA, 0);
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCameraB, 1);
    // Both camera indices are set, so it is the absent level record that forces the orbit here and
    // not a -1.
    g.game().shared_level_record = nullptr;
    g.b.hero_at(10.0f, 12.0f, 0.0f);
    g.update();
    const auto cams = camera_records(g.game());
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_EQ(cams[0][2], kHomeZ + 1.0f) << "the orbit's height over the hero";
}

TEST(GoldBoltScene, WhenSequenceOneHasPlayedThroughTheBoltVanishes) {
    for (const bool through : {false, true}) {
        SCOPED_TRACE(through ? "played through" : "still playing");
        GoldLevel g(1);
        g.floating(1, false);
        g.m().state = 2;
        // Raised by hand so that the update can be seen to clear it once the sequence has played
        // through.
        g.m().always_active = 1;
        pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, 60);
        g.b.level.classes->data[kGoldBoltClass] = test::encoded_class_data();
        g.m().anim.current_sequence = 1;
        g.m().anim.target_sequence = 1;
        // Bit 0x2 marks the sequence as played through; with 0x1 it is still running and the bolt
        // stays visible.
        g.m().anim.advance_flags = through ? 0x2 : 0x1;
        const uint32_t before = g.b.level.seed;
        ServicesContext ctx = g.b.context(3);
        // Without particles the sparkles draw nothing on screen but must still consume their
        // random numbers, which the seed comparison at the end relies on.
        ctx.particles = nullptr;
        // Played through, sequence 0 starts at its frame 0 without a blend.
        formats::MobyAnimState anim_model = g.m().anim;
        if (through) {
            const formats::MobyBindPose* pose = ctx.classes.class_data(kGoldBoltClass);
            ASSERT_NE(pose, nullptr);
            std::optional<formats::MobyFrame> snapshot;
            ASSERT_TRUE(formats::anim_play_sequence(anim_model, *pose, 0, 0, 0, &snapshot, false));
        }
        gold_bolt_pickup_update(ctx, 1);
        EXPECT_EQ(g.m().anim, anim_model) << "from frame 0, a hard cut";
        EXPECT_EQ(g.m().flags & 0x1, through ? 1 : 0);
        EXPECT_EQ(g.m().always_active, through ? 0 : 1);
        EXPECT_EQ(g.m().anim.target_sequence, through ? 0 : 1) << "sequence 0 starts once it has played through";
        // A step (a sparkle of 16 draws on a multiple of 40), a step (one on a
        // multiple of 10), then four sparkles once it has played through.
        uint32_t model = before;
        // Both draws happen on each update, hit or not, and a hit spends 16 more before the next
        // one is made, so the order matters. The update costs 2 draws at least and 34 at most,
        // plus 4 * 16 = 64 for the closing sparkles.
        if (rand_field15(rand_next(model)) % 40 == 0) model = rand_steps(model, 16);
        if (rand_field15(rand_next(model)) % 10 == 0) model = rand_steps(model, 16);
        if (through) model = rand_steps(model, 64);
        EXPECT_EQ(g.b.level.seed, model);
    }
}

// Once sequence 1 has played through, the four closing bursts sit at the
// world position of joint 0, freshly computed, its x, y and z.
TEST(GoldBoltScene, TheClosingSparklesSitAtThePosedJoint) {
    GoldLevel g(1);
    g.floating(1, false);
    g.m().state = 2;
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, 60);
    g.b.level.classes->data[kGoldBoltClass] = test::encoded_class_data();
    g.m().anim.current_sequence = 1;
    g.m().anim.target_sequence = 1;
    g.m().anim.advance_flags = 0x2;
    g.b.hero_at(21.0f, 19.0f, 0.5f);
    test::RecordingParticles& rp = g.b.level.rig->particles;
    rp.type60.clear();
    // The same context serves the update and the joint query below, so the expected position comes
    // from the pose the update leaves behind.
    ServicesContext ctx = g.b.context(3);
    gold_bolt_pickup_update(ctx, 1);
    // At least and not exactly 16: the two random sparkles of the scene may come before the
    // closing bursts. The loop therefore checks the last 16 particles.
    ASSERT_GE(rp.type60.size(), 16u) << "four bursts of four";
    const HostVec4 joint = moby_joint_world(ctx, 1, 0);
    // Guards the test itself: if z and w were equal, code that passed w as the height would go
    // unnoticed.
    ASSERT_NE(joint[2], joint[3]) << "the joint's height is told from its w";
    for (size_t k = rp.type60.size() - 16; k < rp.type60.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rp.type60[k].position.x, f(joint[0]));
        EXPECT_EQ(rp.type60[k].position.y, f(joint[1]));
        EXPECT_EQ(rp.type60[k].position.z, f(joint[2]));
        EXPECT_EQ(rp.type60[k].ints[1], 60) << "lifetime";
    }
}

TEST(GoldBoltScene, TheCountdownRunsOnSequenceZeroAndEndsTheScene) {
    GoldLevel g(3);
    g.floating(1, false);
    g.m().state = 2;
    g.game().scene_lock = 1;
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, 60);
    g.m().anim.current_sequence = 1;
    g.update();
    EXPECT_EQ(pvar_read_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown), 60u) << "not while sequence 1 plays";
    g.m().anim.current_sequence = 0;
    int updates = 0;
    // The limit of 100 keeps a bolt that is never removed from hanging the test; the count check
    // below then fails instead.
    while (!g.removed() && updates < 100) {
        g.update(uint64_t(10 + updates));
        ++updates;
    }
    // 59 updates take the countdown from 60 to 1, and the 60th finds 1 and ends the scene.
    EXPECT_EQ(updates, 60) << "removed on the 60th update";
    EXPECT_EQ(g.game().gold_bolt_count, 1);
    EXPECT_EQ(g.game().scene_lock, 0);
    ASSERT_FALSE(g.game().flow_requests.empty());
    EXPECT_EQ(g.game().flow_requests.back().kind, 5);
    EXPECT_EQ(g.game().scene_requests.back().code, scene_kind::kLevel);
    EXPECT_EQ(g.game().scene_requests.back().argument, g.game().current_level);
}

TEST(GoldBoltScene, OnlyZeroAndOneEndTheCountdown) {
    struct Case {
        int32_t countdown;
        bool ends;
        int32_t after;
    };
    // The end is tested on the values 0 and 1 and not as "at or below zero". A negative countdown
    // keeps falling, -1 to -2, and the bolt stays.
    for (const Case c : {Case{0, true, 0}, Case{1, true, 0}, Case{2, false, 1}, Case{-1, false, -2},
                         Case{-60, false, -61}}) {
        GoldLevel g(3);
        g.floating(1, false);
        g.m().state = 2;
        g.m().anim.current_sequence = 0;
        pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, static_cast<uint32_t>(c.countdown));
        g.update(10);
        EXPECT_EQ(g.removed(), c.ends) << c.countdown;
        if (!c.ends) {
            EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown)), c.after)
                << c.countdown;
        }
    }
}

TEST(GoldBoltScene, APressOfTheSecondButtonAsksForTheHold) {
    GoldLevel g(1);
    g.floating(1, false);
    g.m().state = 2;
    pvar_write_u32(g.b.level.table, 1, gold_bolt_pvar::kCountdown, 60);
    g.b.level.hero.input.pad.pressed = 0x2;
    g.update(9);
    ServicesContext ctx = g.b.context(9);
    const HeroSnapshot s = hero_snapshot(ctx);
    EXPECT_EQ(s.overrides[0].kind, 2);
    EXPECT_EQ(s.overrides[0].byte_arg, 0);
    // The argument word carries the bit pattern of the float 30.0, not the integer 30.
    EXPECT_EQ(s.overrides[0].word_arg, f(30.0f).bits);
    // Another button makes no request. The free first slot on frame 10 also shows that the hold
    // asked for on frame 9 doesn't linger in the snapshot.
    g.b.level.hero.input.pad.pressed = 0x1;
    g.update(10);
    EXPECT_EQ(hero_snapshot(g.b.context(10)).overrides[0].kind, hero_override::kFree);
}

TEST(GoldBoltSparkle, SixteenDrawsWithOrWithoutParticles) {
    for (const bool particles : {true, false}) {
        GoldLevel g(0);
        ServicesContext ctx = g.b.context(3);
        // The random stream has to advance alike with and without particles, or every later draw
        // in the level would differ between the two.
        if (!particles) ctx.particles = nullptr;
        const uint32_t before = ctx.seed;
        gold_bolt_sparkle(ctx, {1.0f, 2.0f, 3.0f});
        EXPECT_EQ(ctx.seed, rand_steps(before, 16)) << "four directions of three draws, each and a step";
    }
}

TEST(GoldBoltWrap, IntoMinusPiToPi) {
    const float pi = 3.1415927f;
    struct Row {
        float in, out;
    } rows[] = {{pi, pi - pi - pi}, {-pi, -pi}, {pi - 0.001f, pi - 0.001f}, {-3.5f, -3.5f + pi + pi},
                {7.0f, 7.0f - pi - pi}, {0.0f, 0.0f}};
    for (const Row& r : rows) EXPECT_EQ(gold_bolt_wrap(r.in), r.out) << r.in;
    // NaN needs its own check because it compares unequal to itself, so a table row would fail
    // even when the result is right.
    EXPECT_TRUE(std::isnan(gold_bolt_wrap(std::numeric_limits<float>::quiet_NaN())));
}

// ---- Headless run ----------------------------------------------------------------

// Three gold bolts (slots 1 to 3): index 0 collected at once at (20, 20), index 1 through
// its scene at (32, 32), index -1 gone at once; the hero walks to and fro
// along the diagonal every 400 ticks, through each bolt's reach.
GoldLevel gold_run_level() {
    GoldLevel g(0);
    g.place(2, 1, 32.0f, 32.0f, -2.0f);
    g.place(3, -1, 40.0f, 20.0f);
    // Just slot 1 collects at once. Slot 2 keeps the 0 that place() left and goes through the
    // scene.
    pvar_write_u16(g.b.level.table, 1, gold_bolt_pvar::kQuick, 1);
    return g;
}

void gold_run_tick(GoldLevel& g, uint64_t t) {
    // A triangle wave: 40 at t = 0, 10 at t = 200, back towards 40, by 0.15 a tick. The signed
    // cast matters, as t % 400 - 200 would wrap in unsigned arithmetic. At t = 40 the hero is at
    // 34, about 2.83 from the bolt at (32, 32), which first brings it within reach.
    const float s = 10.0f + 30.0f * std::abs(float(int64_t(t % 400) - 200)) / 200.0f;
    g.b.hero_at(s, s, 1.0f);
    // Nothing consumes the requests in this run, so they are dropped each tick instead of piling
    // up.
    g.game().flow_requests.clear();
    g.game().scene_requests.clear();
    // The slots share one random seed, so their order is part of the result and changing it would
    // change the digests. A bolt whose state has reached kDormant is no longer updated.
    for (uint64_t slot = 1; slot < 4; ++slot)
        if (g.m(slot).state < moby_state::kDormant) g.update(t + 1, slot);
}

// Adds the progress the bolts leave in the game state to the general level fields, so a wrong
// count, flag, lock or text shows in the digest as well as a wrong movement.
void gold_run_digest(Digest& d, const GoldLevel& g) {
    test::digest_fields(d, g.b.level);
    const GameState& s = g.b.level.game;
    d.add(s.timed_text.serial, s.timed_text.text_id, s.timed_text.frames, s.scene_lock, s.gold_bolt_count);
    for (const auto& f : s.gold_bolt_flags) d.add(f);
}

// The name is the key the test looks up, and 1200 is the number of ticks it runs. A different
// order of random draws or a different rounding is enough to alter these values.
const test::GoldenDigests kGoldBoltGoldens[] = {
    {"GoldBoltRun.Walk", 1200, 0x1e5dc8ee04257faf,
     {0xb9085b589ea04dc0, 0xe7f2d0dd847a576d, 0x4d48ef2a16eb6f85, 0x9aab390b17e8e25b, 0x41b3f8089ecf682c,
      0xc5f9d516924d3ec5, 0x8a5d32971c958206, 0x9591f7957786a14e, 0xa70119740d8fcd6c, 0x0fd1b8d395fd46b8,
      0xb76972767c4b1b42, 0x0fd1b8d395fd46b8, 0xa70119740d8fcd6c, 0x9591f7957786a14e, 0x8a5d32971c958206,
      0xc5f9d516924d3ec5, 0x41b3f8089ecf682c, 0x9aab390b17e8e25b, 0x6b174d9b22400cbb, 0xb0a49b0cbf805fb5,
      0x4845b78510523428}},
};

// Comparing two runs built from scratch shows that the result depends on nothing left over from
// the first. The pinned values then catch a change that both runs would share.
TEST(GoldBoltRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(gold_run_level, gold_run_tick, gold_run_digest, 1200);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(gold_run_level, gold_run_tick, gold_run_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kGoldBoltGoldens, "GoldBoltRun.Walk", first));
    // The run is repeated by hand because the digests don't give access to the final level. Over
    // three round trips the two bolts with real indices count once each, and the one of index -1
    // adds nothing.
    GoldLevel end = gold_run_level();
    for (uint64_t t = 0; t < 1200; ++t) gold_run_tick(end, t);
    EXPECT_EQ(end.game().gold_bolt_count, 2) << "both bolts collected, once each";
    EXPECT_TRUE(end.removed(1) && end.removed(2) && end.removed(3));
}

}  // namespace
}  // namespace qz::game
