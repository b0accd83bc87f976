// The enter actions of the water, look, item-stance, held and cut-scene
// groups, the end of a body and the attack aim.
#include <gtest/gtest.h>

#include <cmath>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

std::vector<uint8_t> kinds(const HeroRecord& h) {
    std::vector<uint8_t> out;
    for (const CommandRecord& r : h.command_records) out.push_back(r.kind);
    return out;
}

TEST(HeroPushVelocity, TheCapIsOnTheLengthInThreeDimensions) {
    struct Case {
        const char* what;
        Ps2Vec v;
        float limit;
        bool capped;
    };
    const Case cases[] = {
        {"longer: cut to the limit", {f(3.0f), f(4.0f), f(12.0f), f(7.0f)}, 5.0f, true},
        {"exactly at the limit: kept", {f(3.0f), f(4.0f), f(0.0f), {}}, 5.0f, false},
        {"shorter: kept", {f(0.03f), f(-0.04f), f(0.0f), {}}, 0.12833333f, false},
        {"short across, long with its height", {f(0.1f), f(0.0f), f(0.1f), {}}, 0.12f, true},
        {"straight up", {f(0.0f), f(0.0f), f(0.2f), {}}, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ps2Vec v = c.v;
        hero_set_push_velocity(v, f(c.limit));
        if (!c.capped) {
            EXPECT_EQ(v, c.v);
            continue;
        }
        const float x = v.x.to_host(), y = v.y.to_host(), z = v.z.to_host();
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), c.limit, c.limit * 3e-7f);
        // The direction is kept.
        const float k = c.limit / std::sqrt(c.v.x.to_host() * c.v.x.to_host() + c.v.y.to_host() * c.v.y.to_host() +
                                            c.v.z.to_host() * c.v.z.to_host());
        EXPECT_NEAR(x, c.v.x.to_host() * k, 1e-6f);
        EXPECT_NEAR(y, c.v.y.to_host() * k, 1e-6f);
        EXPECT_NEAR(z, c.v.z.to_host() * k, 1e-6f);
    }
}

TEST(HeroWaterEnter, TreadWaterSplashesAndBreathes) {
    struct Case {
        const char* what;
        uint32_t from_kind;
        float dz;
        int32_t air;
        std::vector<uint8_t> records;
        uint16_t splash;
        uint16_t cooldown;
    };
    const Case cases[] = {
        {"from the surface swim: no splash, no breath", 18, 0.0f, 100, {}, 0, 0},
        {"from under water with little air", 17, 0.0f, 2499, {1, 0, 4, 4}, 10, 0},
        {"from under water with some air", 17, 0.0f, 7499, {1, 0, 4, 4}, 10, 0},
        {"from under water with plenty", 17, 0.0f, 7500, {1, 0}, 10, 0},
        {"falling in fast: capped at 40", 2, -0.2f, 10000, {1, 0}, 40, 75},
        {"falling in slowly", 2, -0.05f, 10000, {1, 0}, 15, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state_kind = c.from_kind;
        h.frame_displacement.z = f(c.dz);
        h.air_timer = c.air;
        h.water_level = f(10.3f);
        h.effective_velocity = {f(0.2f), {}, f(0.1f), {}};
        hero_set_state(h, rig.args(), 55, true);
        EXPECT_EQ(kinds(h), c.records);
        if (!c.records.empty()) {
            EXPECT_EQ(h.command_records[0].count, c.splash);
        }
        EXPECT_EQ(h.splash_cooldown, c.cooldown);
        if (c.air == 2499) {
            EXPECT_EQ(h.command_records[2].sound, 8);
        }
        if (c.air == 7499) {
            EXPECT_EQ(h.command_records[3].delay, 40);
        }
        EXPECT_EQ(h.state_kind, 18u);
        EXPECT_EQ(h.push_velocity.z, Ps2Float{});
        EXPECT_NEAR(formats::vec3_length(h.push_velocity).to_host(), 0.091666669f, 1e-6f);
        EXPECT_EQ(h.tread_water_level, f(10.3f));
        EXPECT_EQ(rig.anim.state.target_seq, 58);
    }
}

TEST(HeroWaterEnter, TheDiveSoundIsPlayedNowOrRecorded) {
    HeroRig rig;
    rig.hero.state_kind = 18;
    hero_set_state(rig.hero, rig.args(), 51, true);
    ASSERT_EQ(rig.hero.command_records.size(), 1u);
    EXPECT_EQ(rig.hero.command_records[0].kind, 2);  // no sound player in these arguments
    EXPECT_EQ(rig.hero.command_records[0].sound, 3);
    EXPECT_EQ(rig.hero.state_phase, 1u);
    EXPECT_EQ(rig.hero.dive_frames, 45);
    // With a player the sound plays at once and a kind-3 record says so.
    HeroRig played;
    played.hero.state_kind = 18;
    const HeroSoundPlayer player{&played.sound, &played.mobys.records[0]};
    HeroFrameArgs args = played.args();
    args.sound = &player;
    hero_set_state(played.hero, args, 53, true);
    EXPECT_EQ(played.hero.command_records[0].kind, 3);
    EXPECT_EQ(played.hero.dive_frames, 60);
    // The drowned hero is dead.
    HeroRig drowned;
    hero_set_state(drowned.hero, drowned.args(), 106, true);
    EXPECT_EQ(drowned.hero.health, 0);
    EXPECT_EQ(drowned.hero.state_kind, 20u);
    EXPECT_EQ(drowned.hero.attack_block, 1);
}

TEST(HeroLookEnter, TheMobyLookStanceDoesNotRestartTheIdleSequence) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 30, false);
    EXPECT_EQ(rig.anim.state.target_seq, 0);
    for (int t = 0; t < 3; ++t) rig.anim.anim_advance(f(1.0f));
    const HeroAnimState before = rig.anim.state;
    hero_set_state(h, rig.args(), 30, false);
    EXPECT_EQ(rig.anim.state, before);
    EXPECT_EQ(h.activity_code, 81u);
    // Entered from the running gait, the scripted walk keeps it.
    HeroRig walking;
    walking.hero.state_phase = 1;
    hero_set_state(walking.hero, walking.args(), 101, true);
    EXPECT_EQ(walking.anim.state.target_seq, 4);
    EXPECT_EQ(walking.anim.state.to_frame, 0);
}

TEST(HeroHeldEnter, HeldAndCutsceneStates) {
    struct Case {
        uint32_t state;
        uint32_t kind;
        uint8_t frozen, stowed, blocked;
    };
    const Case cases[] = {{29, 9, 0, 0, 1}, {31, 9, 0, 0, 0}, {50, 9, 1, 1, 1}, {99, 24, 0, 0, 1},
                          {100, 24, 0, 0, 1}, {114, 9, 0, 0, 1}, {120, 9, 0, 1, 1}, {59, 9, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        HeroRig rig;
        rig.hero.velocity = {f(1), f(1), f(1), {}};
        rig.hero.item_pose_active = 1;
        hero_set_state(rig.hero, rig.args(), c.state, true);
        EXPECT_EQ(rig.hero.state_kind, c.kind);
        EXPECT_EQ(rig.hero.motion_frozen, c.frozen);
        EXPECT_EQ(rig.hero.item_stowed, c.stowed);
        EXPECT_EQ(rig.hero.attack_block, c.blocked);
        if (c.state == 120) {
            EXPECT_EQ(rig.hero.velocity, Ps2Vec{});
        }
        if (c.state == 99 || c.state == 114) {
            EXPECT_EQ(rig.hero.item_pose_active, 0);
        }
    }
}

TEST(HeroEndBody, ZinkosHealthIsKeptAndTheHerosRestored) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    h.active_body = 1;
    h.health = 2;
    h.saved_hero_health = 3;
    h.zinko_gear_moby = 40;
    h.body_moby = 41;
    h.spawned_body_moby = 42;
    h.loop_voices[1] = 5;
    h.body_spring_active_list = {2, 1};
    hero_end_body(h, rig.args(), 0);
    EXPECT_EQ(h.zinko_health, 2);
    EXPECT_EQ(h.health, 3);
    EXPECT_EQ(h.active_body, 0);
    EXPECT_FALSE(h.body_moby || h.zinko_gear_moby || h.spawned_body_moby);
    EXPECT_TRUE(h.body_spring_active_list.empty());
    std::vector<uint8_t> commands;
    for (const HeroMobyCommand& c : h.moby_commands) commands.push_back(c.kind);
    EXPECT_EQ(commands, (std::vector<uint8_t>{4, 0, 4, 3, 2}));
    // The body moby's 0x6 flags are cleared, none are set.
    EXPECT_EQ(h.moby_commands[1], HeroMobyCommand(MobyFlagsCommand{41, 0, 6}));
    EXPECT_EQ(h.loop_voices[1], -1);
    EXPECT_EQ(h.state, 0u);
    // Ending from the scene body with reason 2 requests no state.
    HeroRig scene;
    scene.hero.active_body = 2;
    scene.hero.state = 100;
    hero_end_body(scene.hero, scene.args(), 2);
    EXPECT_EQ(scene.hero.state, 100u);
}

TEST(HeroAttackAim, TheStickReaimsALockIsKept) {
    HeroRig rig;
    rig.tick.targets = {TargetRecord{.row = 5, .position = {f(105), f(102), f(10)}, .word = 1, .collected = 1},
                        TargetRecord{.row = 6, .position = {f(100.5f), f(106), f(10)}, .word = 1, .collected = 1}};
    HeroRecord& h = rig.hero;
    // Without the stick, the facing (+x) chooses the target ahead.
    hero_attack_aim(h, rig.context(), f(11.0f), f(0.87266463f), f(-1.0f));
    EXPECT_EQ(h.aim_target_kind, 1u);
    EXPECT_EQ(h.aim_target_moby, 5u);
    EXPECT_NEAR(h.aim_heading.to_host(), 0.0f, 1e-4f);
    // A locked target is not replaced without the stick.
    h.aim_heading_valid = 0;
    h.rotation.z = f(1.5707964f);
    hero_attack_aim(h, rig.context(), f(11.0f), f(0.87266463f), f(-1.0f));
    EXPECT_EQ(h.aim_target_moby, 5u);
    // With the stick held toward +y, the best target is taken again.
    h.aim_heading_valid = 0;
    h.stick_magnitude = f(1.0f);
    h.stick = {f(-1.0f), f(0.0f)};
    hero_attack_aim(h, rig.context(), f(11.0f), f(0.87266463f), f(-1.0f));
    EXPECT_EQ(h.aim_target_moby, 6u);
    EXPECT_NEAR(h.aim_heading.to_host(), 1.5707964f, 1e-4f);
    // A heading already chosen stays.
    const Ps2Float kept = h.aim_heading;
    hero_attack_aim(h, rig.context(), f(11.0f), f(0.87266463f), f(-1.0f));
    EXPECT_EQ(h.aim_heading, kept);
}

}  // namespace
}  // namespace qz::game::test
