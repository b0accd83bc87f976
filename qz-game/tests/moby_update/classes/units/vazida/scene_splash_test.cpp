// The level-16 scene splash: its first tick, when it sprays (flow mode 2, a
// scene 0 with four actors or more, state 1) and when not, and its two
// splashes from the fourth actor's joints against a plain model (the points
// scaled by the actor's scale, the direction 0.075 long from the second
// joint to the first, zero for coinciding joints, a joint past the lists).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/nest.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// Drives the scene splash routine on row 1 of a plain test level and judges it by its particles
// and the random seed it leaves. A rig sets the conditions under which it sprays, and the tests
// then break them one at a time or swap the fourth actor's joint lists. For the splash itself a
// second rig calls the shared splash effect directly with points and directions worked out here.
// Both rigs take context(7), so equal seeds at the end mean that both drew equally from the
// generator.
constexpr uint64_t kVssSplash = 1;

formats::Ps2Float vss_w(float v) { return formats::Ps2Float::from_host(v); }

// A one-joint class whose pose turns, stretches and moves its joint.
std::shared_ptr<const formats::MobyBindPose> vss_class() {
    // The skeleton is the identity, so the joint's offset from the actor comes from the frame
    // alone. A parse failure returns null, which the splash test asserts against before it uses
    // the actor.
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    formats::test::FrameSpec frame;
    frame.quats = {{0x2000, 0x1000, -0x0800, 0x7000}};
    frame.scales = {{8192, 6144, 4096, 0, 0x80}};
    frame.translations = {{40, -20, 60, 0}};
    formats::test::SequenceSpec sequence;
    // Both frames are the same, so the pose does not depend on where between them it is sampled.
    sequence.frames = {frame, frame};
    spec.sequences = {sequence};
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    if (!cls.ok()) return nullptr;
    auto sequences = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!sequences.ok()) return nullptr;
    return std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(*cls, std::move(*sequences)));
}

// The fourth actor at (10, 20, 5), scale 2048, its joint lists 5 and 6
// naming the posed joint and 4 and 7 empty (the actor's position), or the
// lists given.
SceneActor vss_actor(std::vector<std::vector<uint8_t>> lists = {{}, {}, {}, {}, {}, {0}, {0}, {}}) {
    SceneActor a;
    a.class_id = 900;
    a.position = {10, 20, 5};
    a.scale = 2048.0f;
    a.class_data = vss_class();
    // With the default lists the pair 6 and 4 runs from the actor's position to the posed joint,
    // and the pair 7 and 5 runs the opposite way. A swapped pair or a reversed subtraction
    // therefore shows.
    a.joint_lists = std::make_shared<const std::vector<std::vector<uint8_t>>>(std::move(lists));
    return a;
}

struct VssRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    explicit VssRig(size_t actors = 4, SceneActor fourth = vss_actor()) {
        level.game.current_level = 16;
        level.game.flow_mode = 2;
        std::vector<SceneActor> list(actors);
        // Below four actors there is no index 3 to fill, so the fourth actor is dropped and the
        // scene stays short.
        if (actors >= 4) list[3] = std::move(fourth);
        level.game.pending_scene = PendingScene{std::move(list), 0, 10};
        MobyRecord& m = level.table.records[kVssSplash];
        m.class_id = kVazidaSceneSplashClass;
        // State 1 skips the setup tick, so the first tick() already sprays.
        m.state = 1;
    }
    MobyRecord& splash() { return level.table.records[kVssSplash]; }
    uint32_t tick() {
        ServicesContext ctx = level.context(7);
        vazida_scene_splash_update(ctx, kVssSplash);
        // The seed is the context's own, so it has to be handed back for the tests to compare the
        // draws.
        return ctx.seed;
    }
};

// The model: the two splashes with the points and directions worked out
// plainly.
using VssSpawns = std::vector<test::RecordingParticles::Type23Spawn>;

VssSpawns vss_model(const SceneActor& actor, uint32_t& seed_after) {
    VssRig model;
    ServicesContext ctx = model.level.context(7);
    // The order matters as well as the pairs: both splashes draw from one context, so the second
    // starts from the seed the first leaves.
    for (const auto& [first, second] : {std::array<uint32_t, 2>{6, 4}, std::array<uint32_t, 2>{7, 5}}) {
        const std::array<float, 4> a = scene_joint_position(actor, first);
        const std::array<float, 4> b = scene_joint_position(actor, second);
        std::array<float, 3> d = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const float l = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A difference of (3, 0, 4) has length 5 and is scaled by 0.015 to (0.045, 0, 0.06).
        // Coinciding joints have length 0, and the test on l keeps the division from giving NaN.
        // The fourth component is passed on below as a plain difference, unscaled.
        for (float& v : d) v = l > 0.0f ? v * (0.075f / l) : 0.0f;
        creature_splash_fx(ctx, vss_w(20000.0f), vss_w(1000.0f), {vss_w(a[0]), vss_w(a[1]), vss_w(a[2]), vss_w(a[3])},
                           {vss_w(10), vss_w(20), vss_w(5), vss_w(1)},
                           {vss_w(d[0]), vss_w(d[1]), vss_w(d[2]), vss_w(a[3] - b[3])});
    }
    seed_after = ctx.seed;
    return model.level.rig->particles.type23;
}

// The spawns' words, points, spins and colours, one by one.
void vss_same(const VssSpawns& got, const VssSpawns& want, const char* what) {
    // The fatal assert leaves this helper at once, which keeps the loop from reading past the
    // shorter list. The calling test itself goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_TRUE(got[k].words == want[k].words) << what << " " << k;
        EXPECT_EQ(got[k].p, want[k].p) << what << " " << k;
        EXPECT_EQ(got[k].q, want[k].q) << what << " " << k;
        EXPECT_EQ(got[k].a, want[k].a) << what << " " << k;
        EXPECT_EQ(got[k].b, want[k].b) << what << " " << k;
    }
}

TEST(VazidaSceneSplash, TheFirstTickKeepsItAlwaysUpdatedAndSpraysNothing) {
    VssRig r;
    // The rig starts in state 1, so the setup tick has to be asked for.
    r.splash().state = 0;
    r.splash().activation_distance = 40;
    const ParticleSystem before = *r.level.particles;
    r.tick();
    EXPECT_EQ(r.splash().state, 1);
    EXPECT_EQ(r.splash().activation_distance, 255);
    EXPECT_TRUE(*r.level.particles == before);
}

TEST(VazidaSceneSplash, SpraysOnlyInSceneZeroOfFourActorsInFlowModeTwo) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool scene;
        int64_t number;
        size_t actors;
        uint8_t state;
        bool sprays;
    };
    // The first two rows spray; the others each change one condition of the first row, so a
    // failure names the condition that is not honoured.
    const Case cases[] = {
        {"as it should", 2, true, 0, 4, 1, true},
        {"five actors", 2, true, 0, 5, 1, true},
        {"three actors", 2, true, 0, 3, 1, false},
        {"scene 1", 2, true, 1, 4, 1, false},
        {"no scene", 2, false, 0, 4, 1, false},
        {"flow mode 1", 1, true, 0, 4, 1, false},
        {"flow mode 3", 3, true, 0, 4, 1, false},
        {"state 2", 2, true, 0, 4, 2, false},
    };
    for (const Case& c : cases) {
        VssRig r(c.actors);
        r.level.game.flow_mode = c.flow_mode;
        // The scene number can be set only while a scene is there, hence the else.
        if (!c.scene) r.level.game.pending_scene.reset();
        else r.level.game.pending_scene->scene = c.number;
        r.splash().state = c.state;
        const ParticleSystem before = *r.level.particles;
        r.tick();
        // Spraying is read as a change in the particle system, whatever was added; the counts and
        // values are left to the next test.
        EXPECT_EQ(!(*r.level.particles == before), c.sprays) << c.what;
        EXPECT_EQ(r.splash().state, c.state) << c.what;
    }
}

TEST(VazidaSceneSplash, TwoSplashesFromTheFourthActorsJointsAsTheModelHasThem) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> lists;
    };
    // In the last row there are seven lists, 0 to 6, so index 7 is the first one past the end.
    const Case cases[] = {
        {"each pair apart, the other way round", {{}, {}, {}, {}, {}, {0}, {0}, {}}},
        {"the first pair apart only", {{}, {}, {}, {}, {0}, {}, {}, {0}}},
        {"coinciding joints", {{}, {}, {}, {}, {0}, {0}, {0}, {0}}},
        {"joint 7 past the lists, joint 5 empty", {{}, {}, {}, {}, {}, {}, {0}}},
    };
    for (const Case& c : cases) {
        const SceneActor actor = vss_actor(c.lists);
        ASSERT_NE(actor.class_data, nullptr);
        VssRig r(4, actor);
        const uint32_t after = r.tick();
        uint32_t model_after = 0;
        const VssSpawns model = vss_model(actor, model_after);
        EXPECT_EQ(after, model_after) << c.what;
        // Two empty lists would also compare equal, so the model's own count is checked too.
        EXPECT_EQ(model.size(), 10u) << c.what << ": two drops and three sparks, twice";
        vss_same(r.level.rig->particles.type23, model, c.what);
    }
    // The fixture's joints lie apart: the pairs' order and directions show.
    const SceneActor actor = vss_actor();
    EXPECT_NE(scene_joint_position(actor, 6), scene_joint_position(actor, 7));
}

TEST(VazidaSceneSplash, TheRegistryRowRunsIt) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U567 1812") continue;
        EXPECT_EQ(unit_routines()[k], &vazida_scene_splash_update);
        EXPECT_EQ(k, 151u);
        ++found;
    }
    // Without this count the loop would pass even if no row had the name.
    EXPECT_EQ(found, 1);
}

}  // namespace
}  // namespace qz::game
