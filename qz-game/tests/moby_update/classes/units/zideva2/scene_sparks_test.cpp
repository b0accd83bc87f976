// The level-18 scene sparks: the set-up, the scenes they work in (3 or
// less, negative numbers too, only while the flow plays a scene), the actor
// (4 in scene 1, else 3, when the list is long enough), and the pair of
// sparks thrown from joint point 8 away from joint point 9 at 0.1.
#include "qz-game/src/moby_update/classes/units/zideva2/scene_sparks.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace vsstss = vuduza_scene_sparks_state;

// Row 1 of the level's moby table. The rig sets this row up and the tests read it back, so the two
// have to agree on it.
constexpr uint64_t kVsstUnit = 1;

// Actor i stands at x = 10 * i, which puts actor 3 at 30 and actor 4 at 40. The spacing keeps the
// actors apart, so that sparks thrown from the wrong one don't pass the exact position checks.
std::vector<SceneActor> vsst_actors(size_t n) {
    std::vector<SceneActor> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(test::scene_test_actor(99, std::nullopt, {10.0f * static_cast<float>(i), 5.0f, 2.0f}, 11, 9));
    return out;
}

// The unit starts in the working state, past its set-up, so one tick is enough to see sparks. A
// test of another state has to write it after the rig is built.
struct VsstRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 4);
    VsstRig() {
        MobyRecord& m = level.table.records[kVsstUnit];
        m.class_id = 1799;
        m.state = vsstss::kWorking;
    }
    void tick() {
        ServicesContext ctx = level.context(5);
        vuduza_scene_sparks_update(ctx, kVsstUnit);
    }
    const std::vector<test::RecordingParticles::Type23Spawn>& sparks() { return level.rig->particles.type23; }
};

TEST(VuduzaSceneSparks, SetUpTakesTheFullUpdateDistanceAndThrowsNothing) {
    VsstRig r;
    r.level.table.records[kVsstUnit].state = vsstss::kFresh;
    // Scene 3 with six actors gives sparks to a working unit, so the empty list below comes from
    // the set-up tick alone.
    r.level.play_scene(3, 0, vsst_actors(6));
    r.tick();
    EXPECT_EQ(r.level.table.records[kVsstUnit].state, vsstss::kWorking);
    EXPECT_EQ(r.level.table.records[kVsstUnit].activation_distance, 255);
    EXPECT_TRUE(r.sparks().empty());
}

TEST(VuduzaSceneSparks, WorksInScenesUpToThreeFromTheirActor) {
    struct Case {
        const char* what;
        int64_t scene;
        size_t actors;
        int actor;  // -1: no sparks
    };
    // Scene 1 needs index 4, so five actors are just enough and four are not; the other scenes
    // need index 3, so four will do. The last two cases show that only the low 32 bits count: 2^32
    // + 2 reads as 2 and throws, though the whole number is far above 3, while 2^32 + 5 reads as 5
    // and doesn't.
    const Case cases[] = {
        {"scene 0", 0, 6, 3},
        {"scene 1: actor 4", 1, 6, 4},
        {"scene 1, five actors", 1, 5, 4},
        {"scene 1, four actors", 1, 4, -1},
        {"scene 2", 2, 4, 3},
        {"scene 3, three actors", 3, 3, -1},
        {"scene 3", 3, 8, 3},
        {"scene 4", 4, 8, -1},
        {"scene -1", -1, 8, 3},
        {"scene -7", -7, 4, 3},
        {"a number past 32 bits that reads 2", (int64_t{1} << 32) + 2, 8, 3},
        {"a number past 32 bits that reads 5", (int64_t{1} << 32) + 5, 8, -1},
    };
    for (const Case& c : cases) {
        VsstRig r;
        const std::vector<SceneActor> actors = vsst_actors(c.actors);
        r.level.play_scene(c.scene, 0, actors);
        r.tick();
        // The continue also keeps -1 from being cast to size_t and used as an index below.
        if (c.actor < 0) {
            EXPECT_TRUE(r.sparks().empty()) << c.what;
            continue;
        }
        // A fatal check, because entries 0 and 4 are read further down.
        ASSERT_EQ(r.sparks().size(), 5u) << c.what << ": two drops and three sparks";
        const SceneActor& a = actors[static_cast<size_t>(c.actor)];
        const std::array<float, 4> p = scene_joint_position(a, 8), q = scene_joint_position(a, 9);
        // Joint 8 minus joint 9, so the direction points from 9 towards 8 and onwards, away from
        // 9.
        const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
        ASSERT_GT(len, 0.0) << c.what;
        for (const auto& s : r.sparks()) {
            // The start is the joint's own position and must match to the bit. The direction is
            // worked out here in double, so it gets a tolerance.
            EXPECT_EQ(s.p.x.to_host(), p[0]) << c.what;
            EXPECT_EQ(s.p.y.to_host(), p[1]) << c.what;
            EXPECT_EQ(s.p.z.to_host(), p[2]) << c.what;
            EXPECT_NEAR(s.q.x.to_host(), 0.1 * dx / len, 1e-6) << c.what;
            EXPECT_NEAR(s.q.y.to_host(), 0.1 * dy / len, 1e-6) << c.what;
            EXPECT_NEAR(s.q.z.to_host(), 0.1 * dz / len, 1e-6) << c.what;
            // The fourth component is the plain difference, neither divided by the length nor
            // scaled by 0.1.
            EXPECT_EQ(s.q.w.to_host(), p[3] - q[3]) << c.what;
        }
        EXPECT_EQ(r.sparks()[0].words.size.to_host(), 600000.0f);
        EXPECT_EQ(r.sparks()[4].words.size.to_host(), 0.0f);
    }
}

TEST(VuduzaSceneSparks, NothingUnlessTheFlowPlaysAScene) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool scene;
        uint8_t state;
    };
    // Each case spoils one condition and keeps the others good.
    const Case cases[] = {
        {"flow 1", 1, true, vsstss::kWorking},
        {"flow 2, no scene", 2, false, vsstss::kWorking},
        {"state 2", 2, true, 2},
    };
    for (const Case& c : cases) {
        VsstRig r;
        r.level.game.flow_mode = c.flow_mode;
        // The scene is written directly, not through play_scene, so that the flow mode and the
        // scene can be varied apart from each other.
        if (c.scene) r.level.game.pending_scene = PendingScene{vsst_actors(8), 3, 0};
        r.level.table.records[kVsstUnit].state = c.state;
        r.tick();
        EXPECT_TRUE(r.sparks().empty()) << c.what;
        EXPECT_EQ(r.level.table.records[kVsstUnit].state, c.state) << c.what;
    }
}

TEST(VuduzaSceneSparks, ActorsWithoutJointListsThrowStillSparks) {
    VsstRig r;
    std::vector<SceneActor> actors;
    // Five actors cover index 3, which scene 2 uses. With no joint list both joint points fall on
    // the actor's own position, so their difference is zero in all four components.
    for (int i = 0; i < 5; ++i) actors.push_back(test::scene_test_actor(99, std::nullopt, {1.0f, 2.0f, 3.0f}));
    r.level.play_scene(2, 0, actors);
    r.tick();
    ASSERT_EQ(r.sparks().size(), 5u);
    for (const auto& s : r.sparks()) {
        EXPECT_EQ(s.p.x.to_host(), 1.0f);
        EXPECT_EQ(s.p.w.to_host(), 1.0f);
        EXPECT_EQ(s.q.x.to_host(), 0.0f) << "a zero-length direction gives no NaN";
        EXPECT_EQ(s.q.z.to_host(), 0.0f);
        EXPECT_EQ(s.q.w.to_host(), 0.0f);
    }
}

}  // namespace
}  // namespace qz::game
