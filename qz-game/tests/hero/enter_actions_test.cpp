// The enter actions of the water, look, item-stance, held and cut-scene
// groups, the end of a body and the attack aim.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// Checks what the hero record holds right after a state change, the end of a body, an aim or a
// velocity cap. The table tests build a fresh record for each row, fill in the way in (state,
// kind, phase, health, air), make one call and compare the fields. Side effects are read back as
// data: sounds and splashes from command_records, moby changes from moby_commands, sequence starts
// from the call log or the animation state. The helper here reduces the command records to their
// kinds in queue order, so one comparison checks both their number and their order.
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
    // The first row has length sqrt(9 + 16 + 144) = 13, so each component is scaled by 5/13 and x
    // becomes about 1.154. The fourth row is 0.1 across but 0.141 long, so a cap on the horizontal
    // length alone would wrongly leave it uncut at limit 0.12.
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
        // Below or at the limit the vector must come back exactly equal; a needless rescale could
        // change its last bits.
        if (!c.capped) {
            EXPECT_EQ(v, c.v);
            continue;
        }
        const float x = v.x.to_host(), y = v.y.to_host(), z = v.z.to_host();
        // The tolerance scales with the limit, because float rounding does: 1.5e-6 for a limit of
        // 5, about 3e-8 for 0.1.
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), c.limit, c.limit * 3e-7f);
        // The direction is kept.
        const float k = c.limit / std::sqrt(c.v.x.to_host() * c.v.x.to_host() + c.v.y.to_host() * c.v.y.to_host() +
                                            c.v.z.to_host() * c.v.z.to_host());
        EXPECT_NEAR(x, c.v.x.to_host() * k, 1e-6f);
        EXPECT_NEAR(y, c.v.y.to_host() * k, 1e-6f);
        EXPECT_NEAR(z, c.v.z.to_host() * k, 1e-6f);
    }
}

// The enter actions of the water, look, item-stance, bolt-crank, held and
// cut-scene groups: the kind, the activity, the stowed item, the effect code
// and the sequence each starts (blend, sequence, start frame).
TEST(HeroEnterActions, WhatEachStateWritesAndStarts) {
    struct Case {
        const char* what;
        // The way in matters as much as the target state: 53 blends over 15 when it follows 51 but
        // 11 otherwise, and 52 takes -2 after 53 but 35 after 51. For 101 the phase left by the
        // earlier state picks both the sequence and its start frame.
        uint32_t state, prev_state, prev_kind, previous_phase;
        // Only the second row for 103 depends on this: at health 1 it starts sequence 84 with
        // blend 18, at health 3 sequence 0 with blend -1.
        int32_t health;
        uint32_t kind;
        int32_t activity;  // -1: the enter action leaves it
        uint8_t stowed;
        uint16_t fx;
        float blend;
        int sequence, frame;  // sequence -1: nothing started
    };
    const Case cases[] = {
        {"51 stroke", 51, 2, 1, 0, 3, 17, 11, 1, 104, 12.0f, 59, 0},
        {"53 thrust after the stroke", 53, 51, 17, 0, 3, 17, 11, 1, 104, 15.0f, 61, 0},
        {"53 thrust", 53, 2, 1, 0, 3, 17, 11, 1, 104, 11.0f, 61, 0},
        {"52 drift after the thrust", 52, 53, 17, 0, 3, 17, 11, 1, 104, -2.0f, 60, 0},
        {"52 drift", 52, 51, 17, 0, 3, 17, 11, 1, 104, 35.0f, 60, 0},
        {"54 surface swim", 54, 2, 1, 0, 3, 18, 0, 1, 104, 17.0f, 101, 0},
        {"55 tread", 55, 54, 18, 0, 3, 18, 0, 1, 104, 22.0f, 58, 0},
        {"106 drowned", 106, 52, 17, 0, 3, 20, 0, 1, 0, 10.0f, 95, 0},
        {"1 look stance", 1, 0, 0, 0, 3, 0, 4, 0, 0, 18.0f, 0, 0},
        {"30 look stance for a moby", 30, 2, 1, 0, 3, 0, 81, 0, 0, 5.0f, 0, 0},
        {"65 fidget end", 65, 64, 255, 0, 3, 255, -1, 0, 0, 9.0f, 0, 0},
        {"101 walk to a point, phase 0", 101, 0, 0, 0, 3, 1, 0, 0, 0, 8.0f, 3, 8},
        {"101 walk to a point, phase 2", 101, 0, 0, 2, 3, 1, 0, 0, 0, 8.0f, 5, 11},
        {"101 walk to a point, phase 3", 101, 0, 0, 3, 3, 1, 0, 0, 0, 8.0f, 6, 16},
        {"102 stop", 102, 101, 1, 0, 3, 1, 0, 0, 0, 9.0f, 6, 4},
        {"103 turn", 103, 101, 1, 0, 3, 0, 0, 0, 104, -1.0f, 0, 0},
        {"103 turn at one health", 103, 101, 1, 0, 1, 0, 0, 0, 104, 18.0f, 84, 0},
        {"56 pose in", 56, 0, 0, 0, 3, 19, 0, 0, 0, 8.0f, 70, 0},
        {"58 pose out", 58, 57, 19, 0, 3, 19, 0, 0, 0, 8.0f, 72, 0},
        {"59 bolt crank", 59, 0, 0, 0, 3, 9, -1, 1, 0, 8.0f, 68, 2},
        {"29 steering", 29, 0, 0, 0, 3, 9, 0, 0, 0, 10.0f, 0, 0},
        {"31 held with control", 31, 0, 0, 0, 3, 9, 0, 0, 0, 10.0f, 0, 0},
        {"50 mounted", 50, 0, 0, 0, 3, 9, 0, 1, 0, -1.0f, 0, 0},
        {"99 cut-scene", 99, 0, 0, 0, 3, 24, -1, 0, 0, -1.0f, 0, 0},
        {"120 held by the boss", 120, 0, 0, 0, 3, 9, 0, 1, 0, -1.0f, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroTickContext ctx;
        CallLog log;
        RecordingHeroAnim anim = live_hero_anim(&log);
        // No row expects sequence 33, so no enter action finds its own sequence already set as the
        // target. That matters for state 30, which does not start sequence 0 again when it is
        // already the target.
        anim.state.target_seq = anim.state.active_seq = 33;
        uint32_t seed = 5;
        HeroRecord h;
        // The way in is written both as the current state and as the previous one, so the result
        // is the same whichever pair an enter action reads.
        h.state = c.prev_state;
        h.state_kind = c.prev_kind;
        h.state_phase = c.previous_phase;
        h.health = c.health;
        h.prev_state = c.prev_state;
        h.prev_state_kind = c.prev_kind;
        // A marker that no row writes: a row with activity -1 passes only if 99 is still there
        // afterwards.
        h.activity_code = 99;
        HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
        hero_set_state(h, args, c.state, true);
        EXPECT_EQ(h.state, c.state);
        EXPECT_EQ(h.state_kind, c.kind);
        EXPECT_EQ(h.activity_code, c.activity < 0 ? 99u : static_cast<uint32_t>(c.activity));
        EXPECT_EQ(h.item_stowed, c.stowed);
        EXPECT_EQ(h.state_fx_code, c.fx);
        std::string started;
        // Each match overwrites the one before, so the last start of the call is the one compared.
        for (const std::string& call_line : log.calls())
            if (call_line.rfind("anim.start", 0) == 0) started = call_line;
        // The expected log line is built with the same helper, so blend, sequence and start frame
        // are checked in one comparison. An empty string stands for no start at all.
        EXPECT_EQ(started, c.sequence < 0 ? std::string()
                                          : call("anim.start", f(c.blend), static_cast<uint8_t>(c.sequence), c.frame));
    }
}

// Leaving idle with an item hold pose on release: the pose layer blends out
// toward the held item's layer sequence (the second layer too in layer
// mode 2); any other change leaves the layers alone.
TEST(HeroLeaveIdlePose, TheHoldLayersBlendOutWhenIdleIsLeft) {
    struct Case {
        const char* what;
        uint8_t body, active, release;
        // States and item are passed as plain values: previous 0 with a next other than 0 is what
        // counts as leaving idle, so the row going from 0 to 0 changes nothing. Tag 2 means an
        // item is in hand.
        uint32_t previous, next, tag, item;
        // -1 alone means there is no layer sequence, and the layers stay as they are. Any other
        // negative value still blends out, with its target frame read as 0, as the -4 row shows.
        int32_t layer_seq;
        uint8_t mode;
        bool first, second;
    };
    const Case cases[] = {
        {"idle to a walk", 0, 1, 1, 0, 2, 2, 3, 5, 0, true, false},
        {"idle to a walk, layer mode 2", 0, 1, 1, 0, 2, 2, 3, 5, 2, true, true},
        {"a negative layer sequence reads as 0", 0, 1, 1, 0, 2, 2, 3, -4, 0, true, false},
        {"no layer sequence", 0, 1, 1, 0, 2, 2, 3, -1, 0, false, false},
        {"from a walk", 0, 1, 1, 2, 3, 2, 3, 5, 0, false, false},
        {"into idle", 0, 1, 1, 0, 0, 2, 3, 5, 0, false, false},
        {"in a body", 1, 1, 1, 0, 2, 2, 3, 5, 0, false, false},
        {"no pose showing", 0, 0, 1, 0, 2, 2, 3, 5, 0, false, false},
        {"the pose not on release", 0, 1, 0, 0, 2, 2, 3, 5, 0, false, false},
        {"not an item in hand: entry 0", 0, 1, 1, 0, 2, 1, 3, 5, 0, true, false},
        {"item 1 is entry 1", 0, 1, 1, 0, 2, 2, 1, 5, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroTickContext ctx;
        RecordingHeroAnim anim = live_hero_anim();
        anim.state.target_seq = 21;
        uint32_t seed = 5;
        HeroRecord h;
        h.active_body = c.body;
        h.item_pose_active = c.active;
        h.item_pose_release = c.release;
        h.held_item_tag = c.tag;
        h.held_item_id = c.item;
        h.held_item_layer_mode = c.mode;
        // Six entries cover the indices in use: 0 when the tag is not 2, otherwise the item id,
        // here 1 or 3.
        h.item_pose_table.resize(6);
        // Only the entry that should be read receives the row's value, so a lookup at another
        // index would find a default entry instead.
        h.item_pose_table[c.tag == 2 ? c.item : 0].layer_seq = c.layer_seq;
        // Both layers start at state 2, so a 0 afterwards can only have been written by the call.
        h.item_layers[0].state = 2;
        h.item_layers[1].state = 2;
        h.item_layer_release = 7;
        h.item_layer_serial = 40;
        HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
        hero_leave_idle_pose(h, args, c.previous, c.next);
        EXPECT_EQ(h.item_layers[0].state, c.first ? 0 : 2);
        EXPECT_EQ(h.item_layers[1].state, c.second ? 0 : 2);
        if (c.first) {
            EXPECT_EQ(h.item_layers[0].joint_list, 12);
            EXPECT_EQ(h.item_layers[0].to_frame, c.layer_seq < 0 ? 0 : c.layer_seq);
            EXPECT_EQ(h.item_layers[0].to_seq, 21);
            // This is 1/15, a blend that takes fifteen steps of one frame.
            EXPECT_EQ(h.item_layers[0].rate, f(0.06666667f));
            EXPECT_EQ(h.item_layer_release, 0);
            // The serial goes up once for each layer that is blended out: from 40 to 41 for the
            // first alone, to 42 when layer mode 2 adds the second.
            EXPECT_EQ(h.item_layer_serial, c.second ? 42 : 41);
        }
        if (c.second) {
            EXPECT_EQ(h.item_layers[1].joint_list, 13);
        }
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
    // The air rows sit on the edges: 2499 still gives the low-air breath, 7499 the milder one and
    // 7500 none. The first row has only 100 air yet no breath, since the hero comes from kind 18
    // and not from under water. A fall of 0.05 a frame gives a splash of 15, while one four times
    // as fast stops at 40. Only the falls start the cooldown.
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
        // The velocity has a vertical part of 0.1 on purpose, so the checks below can tell whether
        // it is dropped before or after the cap.
        h.effective_velocity = {f(0.2f), {}, f(0.1f), {}};
        hero_set_state(h, rig.args(), 55, true);
        EXPECT_EQ(kinds(h), c.records);
        // Record 0 is the splash; the surface-swim row queues nothing, so there is no element to
        // index.
        if (!c.records.empty()) {
            EXPECT_EQ(h.command_records[0].count, c.splash);
        }
        EXPECT_EQ(h.splash_cooldown, c.cooldown);
        // The two breaths: sound and delay of each.
        if (c.air == 2499 || c.air == 7499) {
            const int sound = c.air == 2499 ? 8 : 7;
            EXPECT_EQ(h.command_records[2].sound, sound);
            EXPECT_EQ(h.command_records[3].sound, sound);
            // The two breaths are spaced differently: 30 and 30 with little air, 27 and 40 with
            // some.
            EXPECT_EQ(h.command_records[2].delay, c.air == 2499 ? 30 : 27);
            EXPECT_EQ(h.command_records[3].delay, c.air == 2499 ? 30 : 40);
        }
        EXPECT_EQ(h.state_kind, 18u);
        EXPECT_EQ(h.push_velocity.z, Ps2Float{});
        // Height is removed first, then the length is cut: 0.2 across becomes 0.0917. Capping the
        // full vector (length 0.2236) before clearing z would leave only about 0.082 here.
        EXPECT_NEAR(formats::vec3_length(h.push_velocity).to_host(), 0.091666669f, 1e-6f);
        EXPECT_EQ(h.tread_water_level, f(10.3f));
        EXPECT_EQ(rig.anim.state.target_seq, 58);
    }
}

TEST(HeroWaterEnter, TheDiveSoundIsPlayedNowOrRecorded) {
    HeroRig rig;
    rig.hero.state_kind = 18;
    hero_set_state(rig.hero, rig.args(), 51, true);
    // An assertion that stops the test, because the next lines index the first record.
    ASSERT_EQ(rig.hero.command_records.size(), 1u);
    EXPECT_EQ(rig.hero.command_records[0].kind, 2);  // no sound player in these arguments
    EXPECT_EQ(rig.hero.command_records[0].sound, 3);
    EXPECT_EQ(rig.hero.state_phase, 1u);
    EXPECT_EQ(rig.hero.dive_frames, 45);
    // With a player the sound plays at once and a kind-3 record says so.
    HeroRig played;
    played.hero.state_kind = 18;
    // The player holds pointers into the rig and the arguments point at the player, so both must
    // stay alive until hero_set_state returns.
    const HeroSoundPlayer player{&played.sound, &played.mobys.records[0]};
    HeroFrameArgs args = played.args();
    args.sound = &player;
    hero_set_state(played.hero, args, 53, true);
    EXPECT_EQ(played.hero.command_records[0].kind, 3);
    EXPECT_EQ(played.hero.dive_frames, 60);
    // The drowned hero is dead.
    HeroRig drowned;
    hero_set_state(drowned.hero, drowned.args(), 106, true);
    // Entering 106 itself sets the health to zero.
    EXPECT_EQ(drowned.hero.health, 0);
    EXPECT_EQ(drowned.hero.state_kind, 20u);
    EXPECT_EQ(drowned.hero.attack_block, 1);
}

TEST(HeroLookEnter, TheMobyLookStanceDoesNotRestartTheIdleSequence) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    hero_set_state(h, rig.args(), 30, false);
    EXPECT_EQ(rig.anim.state.target_seq, 0);
    // Three steps move the animation on from its start, so a restart by the second call would show
    // up as a difference from the saved state.
    for (int t = 0; t < 3; ++t) rig.anim.anim_advance(f(1.0f));
    const HeroAnimState before = rig.anim.state;
    hero_set_state(h, rig.args(), 30, false);
    EXPECT_EQ(rig.anim.state, before);
    EXPECT_EQ(h.activity_code, 81u);
    // Entered from the running gait, the scripted walk keeps it.
    HeroRig walking;
    // Phase 1 completes the set for state 101: phases 0, 2 and 3 start sequences 3, 5 and 6, and
    // this one ends on sequence 4 at frame 0.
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
    // The flags vary independently: 50 and 59 freeze the motion, 50, 59 and 120 stow the item, and
    // all but 31 and 59 block attacks. A change to one flag should not be assumed to carry the
    // others with it.
    const Case cases[] = {{29, 9, 0, 0, 1}, {31, 9, 0, 0, 0}, {50, 9, 1, 1, 1}, {99, 24, 0, 0, 1},
                          {100, 24, 0, 0, 1}, {114, 9, 0, 0, 1}, {120, 9, 0, 1, 1}, {59, 9, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        HeroRig rig;
        // A non-zero velocity and an active pose are set beforehand, so that clearing them is
        // visible in the states that do so.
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
        // The pose is checked for these two states only; the other rows say nothing about it.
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
    // The body's health and the hero's saved health differ, so the order of the swap shows: health
    // (2) must go to zinko_health before the saved 3 overwrites it, or both would end as 3.
    h.saved_hero_health = 3;
    // Three different ids let the command check below tell which moby was addressed: 41 is the
    // body.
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
    // The order of the queue is part of the check, not only its content; the flags command for the
    // body has to be the second entry.
    EXPECT_EQ(commands, (std::vector<uint8_t>{4, 0, 4, 3, 2}));
    // The body moby's 0x6 flags are cleared, none are set.
    EXPECT_EQ(h.moby_commands[1], HeroMobyCommand(MobyFlagsCommand{41, 0, 6}));
    // -1 marks the loop voice slot as free.
    EXPECT_EQ(h.loop_voices[1], -1);
    EXPECT_EQ(h.state, 0u);
    // Ending from the scene body with reason 2 requests no state.
    HeroRig scene;
    // State 100 is kept here, whereas the first part, with reason 0, ends in state 0.
    scene.hero.active_body = 2;
    scene.hero.state = 100;
    hero_end_body(scene.hero, scene.args(), 2);
    EXPECT_EQ(scene.hero.state, 100u);
}

TEST(HeroAttackAim, TheStickReaimsALockIsKept) {
    HeroRig rig;
    // The headings expected below, 0 and a quarter turn, place the hero at x 100.5, y 102: target
    // 5 lies 4.5 away along +x, target 6 lies 4 away along +y. Each is thus straight ahead for one
    // of the two directions tried.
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
    // The hero now faces target 6, so a fresh choice by facing would take it. That 5 remains shows
    // that the lock wins over the facing.
    h.rotation.z = f(1.5707964f);
    hero_attack_aim(h, rig.context(), f(11.0f), f(0.87266463f), f(-1.0f));
    EXPECT_EQ(h.aim_target_moby, 5u);
    // With the stick held toward +y, the best target is taken again.
    h.aim_heading_valid = 0;
    // The facing is unchanged since the last call, so the stick alone makes the aim move from 5 to
    // 6.
    h.stick_magnitude = f(1.0f);
    h.stick = {f(-1.0f), f(0.0f)};
    hero_attack_aim(h, rig.context(), f(11.0f), f(0.87266463f), f(-1.0f));
    EXPECT_EQ(h.aim_target_moby, 6u);
    EXPECT_NEAR(h.aim_heading.to_host(), 1.5707964f, 1e-4f);
    // A heading already chosen stays.
    const Ps2Float kept = h.aim_heading;
    // The valid flag is not cleared before this call, unlike before the two earlier ones, so the
    // aim returns with its heading untouched. Code that wants a new aim has to clear the flag
    // first.
    hero_attack_aim(h, rig.context(), f(11.0f), f(0.87266463f), f(-1.0f));
    EXPECT_EQ(h.aim_heading, kept);
}

}  // namespace
}  // namespace qz::game::test
