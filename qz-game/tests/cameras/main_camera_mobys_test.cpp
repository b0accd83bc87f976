// The main camera and the mobys: the focus on a listed moby near the hero,
// the arm steered around the listed classes and the ignore list of the
// others, the camera striking a moby that blocks the view, and the world
// probes meeting the mobys of a filter.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/camera_probes.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/tests/support/camera_probe_fakes.hpp"
#include "qz-game/tests/support/camera_rig.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game {
namespace {

Ps2Float mcm_f(float v) { return Ps2Float::from_host(v); }
Ps2Vec mcm_v(float x, float y, float z) { return {mcm_f(x), mcm_f(y), mcm_f(z), ps2::kZero}; }

// A moby query object of fixed answers that records what it is asked.
class McmQuery final : public CameraMobyQuery {
public:
    struct Ask {
        Ps2Vec point;
        Ps2Float radius;
        uint32_t flags;
    };
    std::vector<uint64_t> near;
    std::map<uint64_t, CameraMobyInfo> entries;
    std::optional<std::map<uint16_t, uint8_t>> absent;
    mutable std::vector<Ask> asks;

    std::vector<uint64_t> mobys_near(const Ps2Vec& point, Ps2Float radius, uint32_t flags) const override {
        asks.push_back({point, radius, flags});
        return near;
    }
    CameraMobyInfo moby(uint64_t id) const override {
        const auto it = entries.find(id);
        return it == entries.end() ? CameraMobyInfo{} : it->second;
    }
    const std::map<uint16_t, uint8_t>* absent_classes() const override { return absent ? &*absent : nullptr; }
    const MobyCollisionContext* collision() const override { return nullptr; }
};

struct McmRig : test_support::CameraHeroRig {
    FollowCamera make() { return follow_camera_new(context(), CameraSettings{}); }
};

float mcm_heading(const Ps2Vec& v) { return std::atan2(v.y.to_host(), v.x.to_host()); }

// The moby-focus state is 1 while a moby of the focus list is within 15 of
// the hero (flags 1), else 0 whatever the selection left; no query object,
// no focus.
TEST(MainCameraMobys, FocusOnAListedMobyNearTheHero) {
    struct Case {
        const char* what;
        bool query;
        std::vector<uint64_t> near;
        uint32_t before;
        uint32_t want;
    };
    const Case cases[] = {
        {"a listed moby near", true, {3, 5}, 0, 1},
        {"only other mobys near", true, {3, 4}, 0, 0},
        {"nothing near, after the selection's 2", true, {}, 2, 0},
        {"no query object", false, {5}, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        McmRig rig;
        rig.hero.position = {mcm_f(2), mcm_f(3), Ps2Float::from_bits(0xFF800000u), ps2::kOne};
        FollowCamera c = rig.make();
        c.focus_mobys = {9, 5};
        c.moby_focus_state = k.before;
        McmQuery query;
        query.near = k.near;
        CameraContext context = rig.context();
        if (k.query) context.mobys = &query;
        main_camera_step(c, context);
        EXPECT_EQ(c.moby_focus_state, k.want);
        if (!k.query) continue;
        ASSERT_FALSE(query.asks.empty());
        // The hero's position, its lane of all-ones exponent saturated.
        EXPECT_EQ(query.asks[0].point.x, mcm_f(2));
        EXPECT_EQ(query.asks[0].point.y, mcm_f(3));
        EXPECT_EQ(query.asks[0].point.z.bits, 0xFF7FFFFFu);
        EXPECT_EQ(query.asks[0].radius, mcm_f(15.0f));
        EXPECT_EQ(query.asks[0].flags, 1u);
    }
}

// A solid moby of a listed class close to the arm's line turns the arm one
// degree about the up axis, away from it; a solid moby of any other
// class joins the ignore list that the sweep and the view probe take (not
// the final push-out); mobys that are not solid, or whose class the query
// object marks absent (except on the giant's class-15 camera), count for
// nothing.
TEST(MainCameraMobys, SteeringAroundTheListedClassesAndTheIgnoreList) {
    struct Case {
        const char* what;
        uint16_t class_id;
        uint8_t flags;
        float side;  // the moby's offset to the left of the arm
        std::optional<uint8_t> absent_entry;
        bool giant_rail;
        int turn;  // +1: counter-clockwise seen from above
        bool ignored;
    };
    const Case cases[] = {
        {"listed, on the left of the arm", 114, 1, 0.5f, {}, false, -1, false},
        {"listed, on the right of the arm", 851, 1, -0.5f, {}, false, 1, false},
        {"listed, beyond 25 degrees of the arm", 114, 1, 2.0f, {}, false, 0, false},
        {"an unlisted class is seen through", 7, 1, 0.5f, {}, false, 0, true},
        {"not solid", 114, 0, 0.5f, {}, false, 0, false},
        {"no such moby", 114, 2, 0.5f, {}, false, 0, false},
        {"absent by the class table", 114, 1, 0.5f, 1, false, 0, false},
        {"a zero entry is not absent", 114, 1, 0.5f, 0, false, -1, false},
        {"the giant's rail camera sees absent classes", 114, 1, 0.5f, 1, true, -1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        McmRig rig;
        if (k.giant_rail) rig.hero.active_body = 2;
        FollowCamera start = rig.make();
        if (k.giant_rail) start.level_camera_class = 15;
        // The same tick without mobys: where the arm and the eye base are.
        FollowCamera plain = start;
        test_support::RecordingCameraProbes plain_probes;
        main_camera_step(plain, rig.context(1, &plain_probes));
        const Ps2Vec arm = plain.main.arm, base = plain.main.eye_base;
        const float heading = mcm_heading(arm);
        // The moby three units out along the arm, offset across it.
        const float ux = std::cos(heading), uy = std::sin(heading);
        const Ps2Vec at = mcm_v(base.x.to_host() + 3 * ux - k.side * uy, base.y.to_host() + 3 * uy + k.side * ux,
                                base.z.to_host());
        McmQuery query;
        query.near = {42};
        query.entries[42] = {at, k.class_id, k.flags};
        if (k.absent_entry) query.absent = std::map<uint16_t, uint8_t>{{k.class_id, *k.absent_entry}};
        test_support::RecordingCameraProbes probes;  // every probe misses
        CameraContext context = rig.context(1, &probes);
        context.mobys = &query;
        FollowCamera c = start;
        main_camera_step(c, context);
        EXPECT_NEAR(std::remainder(mcm_heading(c.main.arm) - heading, 6.28318531f), k.turn * 0.017453292f, 1e-4f);
        // The arm's query: about the middle of the eye base and the last
        // output, radius half the arm's reach plus 1.5.
        ASSERT_EQ(query.asks.size(), 2u);
        const Ps2Vec mid = query.asks[1].point;
        EXPECT_NEAR(mid.x.to_host(), (base.x.to_host() + start.view.eye[0].to_host()) / 2, 1e-3f);
        EXPECT_NEAR(mid.z.to_host(), (base.z.to_host() + start.view.eye[2].to_host()) / 2, 1e-3f);
        const float reach = start.main.distance.to_host() - start.main.distance_cut.to_host();
        EXPECT_NEAR(query.asks[1].radius.to_host(), (reach + 1.5f) / 2, 1e-4f);
        EXPECT_EQ(query.asks[1].flags, 1u);
        // The sweep and the view probe take the filter; the push-out does not.
        EXPECT_GT(probes.count(true, true), 0u);
        EXPECT_EQ(probes.count(false, true), 1u);
        EXPECT_EQ(probes.count(true, false), 1u) << "the push-out";
        EXPECT_EQ(probes.count(true, true) + 1, plain_probes.count(true, false));
        EXPECT_EQ(plain_probes.count(true, true) + plain_probes.count(false, true), 0u);
        const std::vector<uint64_t> want = k.ignored ? std::vector<uint64_t>{42} : std::vector<uint64_t>{};
        for (const test_support::CameraProbeCall& seen : probes.calls) {
            if (seen.mobys) {
                EXPECT_EQ(seen.ignored, want);
            }
        }
    }
}

// A moby of classes 500 to 540 in the way of the view is struck: the hit
// request names it, with the unit horizontal direction from the last output
// to it and the fourth value 5627.9248; any hit counts a blocked tick.
TEST(MainCameraMobys, TheViewBlockedByAMobyStrikesClasses500To540) {
    struct Case {
        const char* what;
        bool is_moby;
        uint16_t class_id;
        bool struck;
    };
    const Case cases[] = {
        {"class 499", true, 499, false}, {"class 500", true, 500, true}, {"class 540", true, 540, true},
        {"class 541", true, 541, false}, {"a level hit", false, 520, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        McmRig rig;
        FollowCamera c = rig.make();
        const Ps2Vec eye{c.view.eye[0], c.view.eye[1], c.view.eye[2], ps2::kZero};
        McmQuery query;
        query.entries[17] = {mcm_v(eye.x.to_host() + 3, eye.y.to_host() + 4, eye.z.to_host() + 5), k.class_id, 1};
        // Nothing is hit but the view segment with the mobys.
        test_support::RecordingCameraProbes probes;
        probes.on_segment_mobys = [&k](const Ps2Vec&, const Ps2Vec&, uint32_t) {
            return CameraProbeHit{true, mcm_v(1, 0, 1), mcm_v(1, 0, 1), 17, k.is_moby};
        };
        CameraContext context = rig.context(1, &probes);
        context.mobys = &query;
        main_camera_step(c, context);
        EXPECT_EQ(c.main.blocked_ticks, 1);
        EXPECT_EQ(c.hit_flag, k.struck ? 1u : 0u);
        if (!k.struck) continue;
        EXPECT_EQ(c.hit_row, 17u);
        EXPECT_NEAR(c.hit_vector.x.to_host(), 0.6f, 1e-5f);
        EXPECT_NEAR(c.hit_vector.y.to_host(), 0.8f, 1e-5f);
        EXPECT_EQ(c.hit_vector.z, ps2::kZero);
        EXPECT_EQ(c.hit_vector.w, mcm_f(5627.9248f));
    }
}

// The world probes over a level without faces and one ball moby of radius 1
// at (100, 100, 10): with a filter they meet it unless it is ignored; without
// one they never do. The query object's answers come from the moby views.
TEST(WorldCameraProbes, MeetTheMobysOfAFilter) {
    test::FakeMobySource source;
    source.views.push_back(test::moby_view(7, mcm_v(100, 100, 10), 2.0f, 1.0f, 1));
    source.poses.emplace_back();
    ClassCollisionMap classes;
    test::ClassCollisionSpec ball;
    ball.primitives = {test::fixed_sphere({0, 0, 0}, 1024)};
    classes[7] = test::read_class_collision(ball);
    const std::vector<std::vector<uint16_t>> grid = test::grid_of(source.views);
    PoseCache cache;
    const MobyCollisionContext mobys{source, grid, &classes, cache};
    const CollisionCameraMobyQuery query(mobys);
    const WorldCameraProbes probes(default_collision_world());

    EXPECT_EQ(query.mobys_near(mcm_v(100, 100, 11.5f), mcm_f(0.75f), 1), (std::vector<uint64_t>{0}));
    EXPECT_EQ(query.moby(0), (CameraMobyInfo{mcm_v(100, 100, 10), 7, 1}));
    EXPECT_EQ(query.moby(1).flags, kViewBeyondArray);

    const std::vector<uint64_t> none, that_one{0};
    const CameraMobyFilter open{&query, none}, ignoring{&query, that_one};
    const CameraProbeHit s = probes.sphere_mobys(mcm_v(100, 100, 11.5f), mcm_f(0.75f), 0, open);
    EXPECT_TRUE(s.hit);
    EXPECT_TRUE(s.is_moby);
    EXPECT_EQ(s.moby, 0u);
    // Pushed out to touch the ball: 1.75 above its centre.
    EXPECT_NEAR(s.point2.z.to_host(), 11.75f, 1e-3f);
    EXPECT_NEAR(s.point2.x.to_host(), 100.0f, 1e-3f);
    const CameraProbeHit g = probes.segment_mobys(mcm_v(95, 100, 10), mcm_v(105, 100, 10), 0, open);
    EXPECT_TRUE(g.hit);
    EXPECT_TRUE(g.is_moby);
    EXPECT_NEAR(g.point.x.to_host(), 99.0f, 1e-3f);
    EXPECT_EQ(g.point2, g.point);
    EXPECT_FALSE(probes.sphere_mobys(mcm_v(100, 100, 11.5f), mcm_f(0.75f), 0, ignoring).hit);
    EXPECT_FALSE(probes.segment_mobys(mcm_v(95, 100, 10), mcm_v(105, 100, 10), 0, ignoring).hit);
    EXPECT_FALSE(probes.sphere(mcm_v(100, 100, 11.5f), mcm_f(0.75f), 0).hit);
    EXPECT_FALSE(probes.segment(mcm_v(95, 100, 10), mcm_v(105, 100, 10), 0).hit);
    // The wrappers: no query object in the filter is the level alone.
    EXPECT_TRUE(camera_probe_sphere(&probes, mcm_v(100, 100, 11.5f), mcm_f(0.75f), 0, open).hit);
    EXPECT_FALSE(camera_probe_sphere(&probes, mcm_v(100, 100, 11.5f), mcm_f(0.75f), 0, CameraMobyFilter{}).hit);
    EXPECT_TRUE(camera_probe_segment(&probes, mcm_v(95, 100, 10), mcm_v(105, 100, 10), 0, open).hit);
    EXPECT_FALSE(camera_probe_segment(&probes, mcm_v(95, 100, 10), mcm_v(105, 100, 10), 0, CameraMobyFilter{}).hit);
}

}  // namespace
}  // namespace qz::game
