#include "qz-game/src/moby_update/manip/joint_manip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/moved_joint_class.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

constexpr uint64_t kOwner = 1, kTarget = 2, kOther = 3, kOffset = 200;

// The hero's moby, the owner (class 30), two targets (class 40) with a joint
// map in which joint 5 is skeleton joint 9 and joint 6 has none.
struct Rig {
    SyntheticLevel level = SyntheticLevelBuilder().static_moby(30).static_moby(40).static_moby(40).build();
    ServicesContext ctx = services_context_new(level.play->tick.mobys, level.play->tick.hero, level.play->tick.seed,
                                               *level.classes, level.play->game, 0);
    Rig() {
        level.play->game.class_map_c[40] = {255, 255, 255, 255, 255, 9, 255};
        for (MobyRecord& m : table().records) m.state = 1;
    }
    MobyArray& table() { return level.play->tick.mobys; }
    MobyRecord& owner() { return table().records[kOwner]; }
    MobyRecord& target() { return table().records[kTarget]; }
    uint32_t word(uint64_t at) {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{owner().pvars[kOffset + at + i]} << (8 * i);
        return v;
    }
    void put(uint64_t at, Ps2Float v) {
        if (owner().pvars.size() < kOffset + 128) owner().pvars.resize(kOffset + 128, 0);
        for (uint64_t i = 0; i < 4; ++i) owner().pvars[kOffset + at + i] = static_cast<uint8_t>(v.bits >> (8 * i));
    }
    uint64_t counter(const std::string& text) {
        const auto& c = level.play->game.named_counters;
        return c.contains(text) ? c.at(text) : 0;
    }
};

const uint32_t kKey = (kOwner << 16) | kOffset;

TEST(JointManip, InstallOnce) {
    Rig r;
    r.owner().pvars.assign(10, 0);
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(r.owner().pvars.size(), kOffset + 64);
    EXPECT_EQ(r.owner().pvars[kOffset], 5);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 1);
    EXPECT_EQ(r.owner().pvars[kOffset + 4], 9);
    EXPECT_EQ(r.word(28), 0x3f800000u);  // rotation w
    EXPECT_EQ(r.word(40), 0x3f800000u);  // the third scale
    ASSERT_EQ(r.target().manipulators.size(), 1u);
    EXPECT_EQ(r.target().manipulator_keys, std::vector<uint32_t>{kKey});
    EXPECT_EQ(r.target().manipulators[0].joint, 9);
    EXPECT_EQ(r.target().manipulators[0].scale, (std::array<Ps2Float, 3>{f(1), f(1), f(1)}));
    // A second install with the same owner and offset inserts nothing.
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulators.size(), 1u);
}

TEST(JointManip, KeysArePaddedBeforeAnInsert) {
    Rig r;
    r.target().manipulators.resize(3);
    r.target().manipulator_keys = {7};
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulator_keys, (std::vector<uint32_t>{kKey, 7, 0xffffffff, 0xffffffff}));
    EXPECT_EQ(r.target().manipulators.size(), 4u);
    // A longer key list is cut to the records first.
    Rig s;
    s.target().manipulators.resize(1);
    s.target().manipulator_keys = {7, 8, 9};
    joint_manip_install(s.ctx, kTarget, 5, kOwner, kOffset);
    EXPECT_EQ(s.target().manipulator_keys, (std::vector<uint32_t>{kKey, 7}));
}

TEST(JointManip, MissingJointList) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 6, kOwner, kOffset);
    EXPECT_EQ(r.owner().pvars[kOffset + 4], 255);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 1);
    EXPECT_TRUE(r.target().manipulators.empty());
    EXPECT_EQ(r.counter("manipulator: target joint list not loaded"), 1u);
    joint_manip_install(r.ctx, kOwner, 5, kOwner, 300);  // class 30 has no map at all
    EXPECT_EQ(r.counter("manipulator: target joint list not loaded"), 2u);
    // A joint id at the map's length is past it (ids 0 to 6 are mapped).
    EXPECT_EQ(manip_joint_lookup(r.ctx, kTarget, 5), (std::pair<bool, uint8_t>{true, 9}));
    EXPECT_EQ(manip_joint_lookup(r.ctx, kTarget, 7), (std::pair<bool, uint8_t>{false, 0}));
    joint_manip_install(r.ctx, kTarget, 7, kOther, kOffset);
    EXPECT_TRUE(r.target().manipulators.empty());
    EXPECT_EQ(r.counter("manipulator: target joint list not loaded"), 3u);
}

TEST(JointManip, RemoveClearsTheOwnerBlock) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    joint_manip_install(r.ctx, kTarget, 5, kOther, kOffset);
    joint_manip_remove(r.ctx, kTarget, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulator_keys, std::vector<uint32_t>{(kOther << 16) | kOffset});
    EXPECT_EQ(r.target().manipulators.size(), 1u);
    for (uint64_t i = 0; i < 64; ++i) EXPECT_EQ(r.owner().pvars[kOffset + i], 0);
    // A key that is not there: the target is untouched, the block still cleared.
    r.owner().pvars[kOffset + 3] = 7;
    joint_manip_remove(r.ctx, kTarget, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulators.size(), 1u);
    EXPECT_EQ(r.owner().pvars[kOffset + 3], 0);
}

TEST(JointManip, UpdateTurnsThenRests) {
    Rig r;
    r.put(96 + 8, f(0.5f));  // target angle z
    r.put(112, f(1.0f));
    joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    EXPECT_EQ(r.owner().pvars.size(), kOffset + 128);
    EXPECT_EQ(r.word(120), kTarget + 1);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 1);
    ASSERT_EQ(r.target().manipulators.size(), 1u);
    const float z = Ps2Float::from_bits(r.word(64 + 8)).to_host();
    EXPECT_GT(z, 0.0f);
    EXPECT_LE(z, 0.5f);
    // The record carries the rotation of the turned angle and the targets are reset.
    const JointManipulator& m = r.target().manipulators[0];
    EXPECT_NEAR(m.rotation[2].to_host(), std::sin(z / 2), 1e-6);
    EXPECT_NEAR(m.rotation[3].to_host(), std::cos(z / 2), 1e-6);
    EXPECT_EQ(r.word(96 + 8), 0u);
    EXPECT_EQ(r.word(112), 0x3f800000u);
    // Held at the target for a while, then let go: the angle relaxes, and at
    // rest the manipulator is removed.
    for (int i = 0; i < 40; ++i) {
        r.put(96 + 8, f(0.5f));
        joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    }
    int ticks = 0;
    while (!r.target().manipulators.empty() && ticks < 1000) {
        joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    EXPECT_EQ(r.owner().pvars[kOffset + 1], 0);
}

// One step turns each of the three angles toward its own target, as the
// console's turn does for each axis alone, and keeps each angle and speed in
// its own word.
TEST(JointManip, UpdateTurnsEachAxisOnItsOwn) {
    Rig r;
    const Ps2Float targets[3] = {f(0.3f), f(-0.7f), f(1.1f)};
    r.put(68, f(0.25f));  // the y angle already turned a little
    r.put(88, f(-0.125f));  // and the z angle already turning back
    std::array<Ps2Float, 3> angles = {Ps2Float{}, f(0.25f), Ps2Float{}};
    std::array<Ps2Float, 3> speeds = {Ps2Float{}, Ps2Float{}, f(-0.125f)};
    // Three steps: each reads back the angle and speed the one before stored;
    // the target scale of each step becomes the three scales.
    const Ps2Float scales[3] = {f(1.0f), f(1.5f), f(0.75f)};
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        for (uint64_t i = 0; i < 3; ++i) r.put(96 + 4 * i, targets[i]);
        r.put(112, scales[step]);
        joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
        for (uint64_t i = 0; i < 3; ++i) {
            formats::ps2_turn_toward(targets[i], f(0.2f), f(0.5f), formats::ps2::kZero, angles[i], speeds[i], 0);
            speeds[i] = formats::ps2_to_ieee(speeds[i]);
            EXPECT_EQ(r.word(64 + 4 * i), angles[i].bits) << "angle " << i;
            EXPECT_EQ(r.word(80 + 4 * i), speeds[i].bits) << "speed " << i;
            EXPECT_EQ(r.word(96 + 4 * i), 0u) << "target " << i << " reset";
        }
        EXPECT_EQ(r.word(112), 0x3f800000u) << "target scale reset";
        ASSERT_EQ(r.target().manipulators.size(), 1u);
        for (uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.word(32 + 4 * i), scales[step].bits) << "scale " << i;
            EXPECT_EQ(r.target().manipulators[0].scale[i], scales[step]) << "scale " << i;
        }
    }
}

// An owner block cut short stops the record at its first missing byte, in
// the order of the reads: the rotation, the mode, the scales, the offsets.
TEST(JointManipDeathTest, AShortOwnerBlockStopsAtItsFirstMissingByte) {
    for (uint64_t size : {uint64_t{kOffset + 50}, uint64_t{kOffset + 34}, uint64_t{kOffset + 20}}) {
        Rig r;
        r.owner().pvars.assign(size, 0);
        const std::string message = "the len is " + std::to_string(size) + " but the index is " + std::to_string(size);
        EXPECT_DEATH(joint_manip_record(r.ctx, kOwner, kOffset), message) << size;
    }
}

// Removing grows the owner's block to hold the head it clears.
TEST(JointManip, RemoveGrowsAShortBlock) {
    Rig r;
    r.owner().pvars.clear();
    joint_manip_remove(r.ctx, kTarget, kOwner, 0);
    EXPECT_EQ(r.owner().pvars, std::vector<uint8_t>(64, 0));
}

TEST(JointManip, ZeroTargetsAndTinyAnglesRemove) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    r.owner().pvars.resize(kOffset + 128, 0);
    for (uint64_t i = 0; i < 4; ++i) r.owner().pvars[kOffset + 120 + i] = static_cast<uint8_t>((kTarget + 1) >> (8 * i));
    r.put(112, f(1.0f));
    r.put(64, f(0.004f));
    r.put(96 + 4, Ps2Float::from_bits(0x80000000));  // -0 counts as zero
    joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    EXPECT_TRUE(r.target().manipulators.empty());
    // An angle of 0.005 is not at rest.
    Rig s;
    s.owner().pvars.resize(kOffset + 128, 0);
    s.put(112, f(1.0f));
    s.put(64, f(0.005f));
    joint_manip_update(s.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
    EXPECT_EQ(s.target().manipulators.size(), 1u);
}

TEST(JointManip, TargetChangeReleasesTheOldTarget) {
    for (uint8_t state : {uint8_t{126}, uint8_t{127}}) {
        SCOPED_TRACE(state);
        Rig r;
        r.put(96, f(0.3f));
        r.put(112, f(1.0f));
        joint_manip_update(r.ctx, kTarget, kOwner, kOffset, 5, f(0.2f), f(0.5f));
        ASSERT_EQ(r.target().manipulators.size(), 1u);
        r.target().state = state;
        r.put(96, f(0.3f));
        joint_manip_update(r.ctx, kOther, kOwner, kOffset, 5, f(0.2f), f(0.5f));
        EXPECT_EQ(r.target().manipulators.size(), state <= 126 ? 0u : 1u);
        EXPECT_EQ(r.table().records[kOther].manipulators.size(), 1u);
        EXPECT_EQ(r.word(120), kOther + 1);
    }
}

TEST(JointManip, FindRefreshesTheEntry) {
    Rig r;
    joint_manip_install(r.ctx, kTarget, 5, kOwner, kOffset);
    r.put(48, f(2.5f));
    r.owner().pvars[kOffset + 3] = 4;
    joint_manip_find(r.ctx, kTarget, kOwner, kOffset);
    EXPECT_EQ(r.target().manipulators[0].offset[0], f(2.5f));
    EXPECT_EQ(r.target().manipulators[0].extra, 4);
    joint_manip_find(r.ctx, kOther, kOwner, kOffset);  // no key there: nothing
    EXPECT_TRUE(r.table().records[kOther].manipulators.empty());
}

TEST(JointManip, SceneActorRecords) {
    Rig r;
    scene_actor_manip_apply(r.ctx, kTarget, 5, kHeroHeadKey, f(1.5f));
    ASSERT_EQ(r.target().manipulators.size(), 1u);
    EXPECT_EQ(r.target().manipulator_keys[0], 0xffffffe0u);
    EXPECT_EQ(r.target().manipulators[0].scale, (std::array<Ps2Float, 3>{f(1.5f), f(1.5f), f(1.5f)}));
    EXPECT_EQ(r.target().manipulators[0].rotation, (std::array<Ps2Float, 4>{f(0), f(0), f(0), f(1)}));
    scene_actor_manip_apply(r.ctx, kTarget, 6, kBigHeadKey, f(2));
    EXPECT_EQ(r.counter("scene actor manipulator: the actor's joint list not loaded"), 1u);
    EXPECT_EQ(r.target().manipulators.size(), 1u);
}

// The big head goes to the first listed actor with a moby of a listed class,
// only in scene state 2 with the switch on, once per scene.
TEST(JointManip, SceneBigHeadGates) {
    struct Case {
        const char* what;
        uint32_t scene_state;
        uint8_t switch_on;
        bool given_before;
        bool scene;
        std::optional<uint64_t> receiver;  // the slot that gets it
    };
    const Case cases[] = {
        {"the first listed actor of a listed class", 2, 1, false, true, kTarget},
        {"scene state 6", 6, 1, false, true, std::nullopt},
        {"scene state 3", 3, 1, false, true, std::nullopt},
        {"the switch off", 2, 0, false, true, std::nullopt},
        {"the switch byte 2", 2, 2, false, true, kTarget},
        {"given earlier in the scene", 2, 1, true, true, std::nullopt},
        {"no scene loaded", 2, 1, false, false, std::nullopt},
    };
    const std::array<uint16_t, 1> classes = {40};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        GameState& g = r.level.play->game;
        g.scene_state = c.scene_state;
        g.option_bytes[0] = c.switch_on;
        g.option_bytes[1] = 1;
        if (c.given_before) g.big_head_actor = kOwner;
        if (c.scene) {
            PendingScene scene;
            scene.actors.resize(5);
            scene.actors[1].moby = kOwner;  // class 30, not listed
            scene.actors[3].moby = kTarget;
            scene.actors[4].moby = kOther;
            g.pending_scene = scene;
        }
        scene_big_head_manip(r.ctx, classes, 5, f(2.5f));
        EXPECT_EQ(r.target().manipulators.size(), c.receiver ? 1u : 0u);
        EXPECT_TRUE(r.table().records[kOther].manipulators.empty()) << "only the first";
        if (c.receiver) {
            EXPECT_EQ(g.big_head_actor, c.receiver);
            EXPECT_EQ(r.target().manipulator_keys, std::vector<uint32_t>{kBigHeadKey});
            EXPECT_EQ(r.target().manipulators[0].joint, 9);
            EXPECT_EQ(r.target().manipulators[0].scale[1], f(2.5f));
        } else {
            EXPECT_EQ(g.big_head_actor, c.given_before ? std::optional<uint64_t>(kOwner) : std::nullopt);
        }
    }
    // A receiver whose class lacks the joint is still taken, and counted.
    Rig r;
    GameState& g = r.level.play->game;
    g.scene_state = 2;
    g.option_bytes[0] = 1;
    PendingScene scene;
    scene.actors.resize(1);
    scene.actors[0].moby = kTarget;
    g.pending_scene = scene;
    scene_big_head_manip(r.ctx, classes, 6, f(2.5f));
    EXPECT_EQ(g.big_head_actor, std::optional<uint64_t>(kTarget));
    EXPECT_TRUE(r.target().manipulators.empty());
    EXPECT_EQ(r.counter("scene big head: the actor's joint list 0 not loaded"), 1u);
}

TEST(JointManip, RotationOfOneAxis) {
    const auto q = manip_rotation(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(q[2], std::sin(0.5f), 1e-6);
    EXPECT_NEAR(q[3], std::cos(0.5f), 1e-6);
    EXPECT_EQ(q[0], 0.0f);
    const auto p = manip_rotation(0.4f, 0.0f, 0.0f);
    EXPECT_NEAR(p[0], std::sin(0.2f), 1e-6);
}

// Three angles at once against the quaternion of the x, y and z half
// angles written out in double precision.
TEST(JointManip, RotationOfThreeAxesAgainstAModel) {
    const float angles[][3] = {{0.4f, -0.9f, 1.3f}, {2.0f, 0.1f, -2.5f}, {-1.0f, 1.0f, 0.5f}};
    for (const auto& a : angles) {
        const double hx = a[0] / 2.0, hy = a[1] / 2.0, hz = a[2] / 2.0;
        const double sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy), sz = std::sin(hz),
                     cz = std::cos(hz);
        double q[4] = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                       cx * cy * cz + sx * sy * sz};
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const auto got = manip_rotation(a[0], a[1], a[2]);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], q[i] / n, 2e-6) << a[0] << " " << a[1] << " " << a[2] << " " << i;
    }
}

// The scene actors' manipulators: the hero's moby in slot 0 (class 0, its
// joint 24 skeleton joint 7) and four actors in slots 1 to 4.
struct SceneActorManipRig {
    MobyRunLevel level = MobyRunLevel::plain(4, 0);
    SceneActorManipRig() {
        std::vector<uint8_t> hero_map(25, 255);
        hero_map[24] = 7;
        level.game.class_map_c[0] = hero_map;
        for (uint16_t c : {uint16_t{10}, uint16_t{419}, uint16_t{1365}}) level.game.class_map_c[c] = {255, 4, 5};
        for (uint64_t slot = 1; slot < 5; ++slot) {
            MobyRecord& m = level.table.records[slot];
            m.state = 1;
            m.scale = f(1024.0f);
            m.position = {f(5), f(6), f(7), f(1)};
            m.matrix = {f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(0)};
        }
        level.hero.head_scale = f(1.5f);
        level.hero.second_head_scale = f(1.75f);
    }
    MobyRecord& moby(uint64_t slot) { return level.table.records[slot]; }
};

// The hero's head record goes in once, until the flag is cleared again.
TEST(SceneActorManips, HeroHeadOncePerFlag) {
    SceneActorManipRig r;
    ServicesContext ctx = r.level.context(0);
    const std::vector<std::optional<uint64_t>> none;
    scene_actor_manips_apply(ctx, 0, none);
    ASSERT_EQ(r.moby(0).manipulators.size(), 1u);
    EXPECT_EQ(r.moby(0).manipulator_keys, std::vector<uint32_t>{kHeroHeadKey});
    EXPECT_EQ(r.moby(0).manipulators[0].joint, 7);
    EXPECT_EQ(r.moby(0).manipulators[0].scale, (std::array<Ps2Float, 3>{f(1.5f), f(1.5f), f(1.5f)}));
    EXPECT_EQ(r.level.game.space_scene.manips_done, 1);
    scene_actor_manips_apply(ctx, 0, none);
    EXPECT_EQ(r.moby(0).manipulators.size(), 1u) << "applied once";
    r.level.game.space_scene.manips_done = 0;
    scene_actor_manips_apply(ctx, 0, none);
    EXPECT_EQ(r.moby(0).manipulators.size(), 2u);
    // A hero whose class lacks the joint list gets none but is counted, and
    // the flag is still set.
    SceneActorManipRig s;
    s.level.game.class_map_c.erase(0);
    ServicesContext sctx = s.level.context(0);
    scene_actor_manips_apply(sctx, 0, none);
    EXPECT_TRUE(s.moby(0).manipulators.empty());
    EXPECT_EQ(s.level.game.named_counters["scene actor manipulator: the actor's joint list not loaded"], 1u);
    EXPECT_EQ(s.level.game.space_scene.manips_done, 1);
}

// The head scale is the hero's, at most 1.33 in scene state 6 only; the
// listed actors on level 2 get it too.
TEST(SceneActorManips, HeadScaleLimitedInSceneState6) {
    struct Case {
        uint32_t scene_state;
        float head, expected;
    };
    const Case cases[] = {{6, 2.0f, 1.33f}, {5, 2.0f, 2.0f}, {2, 1.4f, 1.4f}, {6, 1.2f, 1.2f}, {6, 1.33f, 1.33f},
                          {6, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene_state << " " << c.head);
        SceneActorManipRig r;
        r.level.game.scene_state = c.scene_state;
        r.level.game.current_level = 2;
        r.level.hero.head_scale = f(c.head);
        r.moby(1).class_id = 1290;  // no template: 1.0 times the scale
        ServicesContext ctx = r.level.context(0);
        const std::vector<std::optional<uint64_t>> actors{1};
        scene_actor_manips_apply(ctx, 0, actors);
        ASSERT_EQ(r.moby(0).manipulators.size(), 1u);
        EXPECT_EQ(r.moby(0).manipulators[0].scale[0], f(c.expected));
        EXPECT_EQ(r.moby(1).scale, f(c.expected));
    }
}

// The listed actors of classes 1289, 1290 and 433 take their template's
// scale times the head scale on levels 2, 9, 11 and 13 only; others keep
// theirs, and absent entries are passed over.
TEST(SceneActorManips, ActorsScaledOnTheirLevelsOnly) {
    const std::array<uint16_t, 4> classes = {1289, 1290, 433, 40};
    for (uint32_t level : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 29u, 31u, 45u}) {
        SCOPED_TRACE(level);
        SceneActorManipRig r;
        r.level.game.current_level = level;
        MobySpawnTemplate half;
        half.scale = f(0.5f);
        r.level.classes->templates[1289] = half;
        for (uint64_t i = 0; i < classes.size(); ++i) {
            r.moby(i + 1).class_id = classes[i];
            r.moby(i + 1).scale = f(3.0f);
        }
        ServicesContext ctx = r.level.context(0);
        const std::vector<std::optional<uint64_t>> actors{1, std::nullopt, 2, 3, 4};
        scene_actor_manips_apply(ctx, 0, actors);
        const bool scaled = level == 2 || level == 9 || level == 11 || level == 13;
        EXPECT_EQ(r.moby(1).scale, scaled ? f(0.75f) : f(3.0f));
        EXPECT_EQ(r.moby(2).scale, scaled ? f(1.5f) : f(3.0f));
        EXPECT_EQ(r.moby(3).scale, scaled ? f(1.5f) : f(3.0f));
        EXPECT_EQ(r.moby(4).scale, f(3.0f)) << "class 40 is not listed";
        EXPECT_EQ(r.moby(0).manipulators.size(), 1u) << "the hero's head on every level";
    }
}

// The pulse's colour against the swing written out in doubles: channel =
// base + trunc(k sin(-pi + 2 pi (frame mod p) / p)), p = s(100).
TEST(SceneActorManips, PulseColourSwingsWithTheFrame) {
    struct Case {
        float frame_factor;
        int32_t p;
        uint64_t frame;
    };
    const Case cases[] = {{1.0f, 100, 0},  {1.0f, 100, 10}, {1.0f, 100, 37}, {1.0f, 100, 50},
                          {1.0f, 100, 80}, {1.0f, 100, 137}, {0.5f, 50, 10}, {0.03f, 3, 1},
                          {0.03f, 3, 4},   {0.03f, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame_factor << " frame " << c.frame);
        SceneActorManipRig r;
        r.level.game.frame_time_factor = f(c.frame_factor);
        ASSERT_EQ(formats::ps2_scale_frames(r.level.game.frame_time_factor, 100), c.p);
        r.moby(1).class_id = 10;
        ServicesContext ctx = r.level.context(c.frame);
        scene_actor_pulse(ctx, 1, nullptr);
        const double e = std::sin(-std::numbers::pi + 2.0 * std::numbers::pi *
                                                          static_cast<double>(c.frame % static_cast<uint64_t>(c.p)) /
                                                          c.p);
        const auto channel = [&](uint32_t base, double k) {
            const double v = k * e;
            if (std::abs(v) >= 0.5) {
                EXPECT_GT(std::abs(v - std::round(v)), 1e-3) << "a case too near a step";
            }
            return static_cast<uint32_t>(static_cast<int32_t>(base) + static_cast<int32_t>(std::trunc(v)));
        };
        const uint32_t expected = channel(68, 24) | channel(0xa2, 52) << 8 | channel(0x4c, 24) << 16 | 0x80000000u;
        EXPECT_EQ(r.moby(1).colour_override, expected);
        EXPECT_NE(r.moby(1).flags & moby_flag::kColourOverride, 0);
    }
}

// A joint lifted more than 2 above the moby leaves a mark and queues a moby
// call on the hero: joint list 6, drop 0.07 and size 0.25 for class 419,
// list 1, drop 0.007 and size 0.047 for the others.
TEST(SceneActorManips, PulseMarksALiftedJoint) {
    struct Case {
        uint16_t class_id;
        uint32_t lifted_list;  // the list that holds the moved joint
        float scale;           // of the moby: the joint is 60 class units up
        bool hero;
        bool mark;
    };
    const Case cases[] = {
        {10, 1, 51.2f, true, true},     {10, 1, 25.6f, true, false},  {10, 6, 51.2f, true, false},
        {419, 6, 51.2f, true, true},    {419, 1, 51.2f, true, false}, {419, 6, 25.6f, true, false},
        {1365, 1, 51.2f, false, true},  {10, 1, 36.0f, true, true},   {10, 1, 34.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.class_id << " list " << c.lifted_list << " scale " << c.scale);
        SceneActorManipRig r;
        MobyRecord& m = r.moby(1);
        m.class_id = c.class_id;
        m.scale = f(c.scale);
        std::vector<std::vector<uint8_t>> lists(7);
        lists[c.lifted_list] = {0};
        r.level.game.class_joints[c.class_id] = lists;
        const formats::MobyBindPose cls = moved_joint_class();
        if (!c.hero) r.moby(0).hero_candidate = 0;
        ServicesContext ctx = r.level.context(0);
        const bool lifted_class = c.class_id == 419;
        const Ps2Mat4 joint = moby_class_joint_pose(ctx, 1, lifted_class ? 6 : 1, &cls);
        const float lift = joint[3].z.to_host() - m.position.z.to_host();
        ASSERT_GT(std::abs(std::abs(lift - (lifted_class ? 0.07f : 0.007f)) - 2.0f), 0.01f) << "near the threshold";
        scene_actor_pulse(ctx, 1, &cls);
        if (!c.mark) {
            EXPECT_TRUE(r.level.game.actor_marks.empty());
            EXPECT_TRUE(r.level.game.deferred.calls.empty());
            continue;
        }
        ASSERT_EQ(r.level.game.actor_marks.size(), 1u);
        const ActorMark& mark = r.level.game.actor_marks[0];
        EXPECT_EQ(mark.kind, 0u);
        EXPECT_EQ(mark.point, (std::array<Ps2Float, 3>{joint[3].x, joint[3].y,
                                                       formats::ps2_sub(joint[3].z, f(lifted_class ? 0.07f : 0.007f))}));
        EXPECT_EQ(mark.size, f(lifted_class ? 0.25f : 0.047f));
        EXPECT_EQ(mark.second_size, f(0.15f));
        EXPECT_EQ(mark.colour, 0x200000c0u);
        if (c.hero) {
            EXPECT_EQ(r.level.game.deferred.calls,
                      std::vector<DeferredCall>{deferred_call_of(deferred_kind::kMobyCall, 0)});
        } else {
            EXPECT_TRUE(r.level.game.deferred.calls.empty()) << "no hero, no call";
        }
    }
}

// While the head switch is on, each head kind's record goes in once: class
// 419 on joint 1 with key -30, class 1365 on joint 2 with -29, every other
// class on joint 2 with -31, all at the hero's second head scale.
TEST(SceneActorManips, PulseHeadOncePerKind) {
    SceneActorManipRig r;
    r.level.game.option_bytes[0] = 1;
    r.moby(1).class_id = 10;
    r.moby(2).class_id = 419;
    r.moby(3).class_id = 1365;
    r.moby(4).class_id = 10;
    ServicesContext ctx = r.level.context(0);
    for (uint64_t slot = 1; slot < 5; ++slot) scene_actor_pulse(ctx, slot, nullptr);
    struct Expect {
        uint64_t slot;
        uint8_t joint;
        uint32_t key;
    };
    for (const Expect& e : {Expect{1, 5, 0xffffffe1u}, Expect{2, 4, 0xffffffe2u}, Expect{3, 5, 0xffffffe3u}}) {
        SCOPED_TRACE(e.slot);
        ASSERT_EQ(r.moby(e.slot).manipulators.size(), 1u);
        EXPECT_EQ(r.moby(e.slot).manipulators[0].joint, e.joint);
        EXPECT_EQ(r.moby(e.slot).manipulator_keys, std::vector<uint32_t>{e.key});
        EXPECT_EQ(r.moby(e.slot).manipulators[0].scale[2], f(1.75f));
    }
    EXPECT_TRUE(r.moby(4).manipulators.empty()) << "kind 0 was given to slot 1";
    EXPECT_EQ(r.level.game.actor_head_flags, (std::array<uint8_t, 4>{0, 1, 1, 1}));
    // With the switch off nothing is put on and no flag is set.
    SceneActorManipRig s;
    s.moby(1).class_id = 419;
    ServicesContext sctx = s.level.context(0);
    scene_actor_pulse(sctx, 1, nullptr);
    EXPECT_TRUE(s.moby(1).manipulators.empty());
    EXPECT_EQ(s.level.game.actor_head_flags, (std::array<uint8_t, 4>{}));
}

}  // namespace
}  // namespace qz::game::test
