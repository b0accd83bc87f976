// The frame update (the position test, the unported freeze, the drains and
// the looping slots), the sound queue and the small services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/frame_update.hpp"
#include "qz-game/src/hero/hero_states.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;
using ::testing::ElementsAre;


struct Frame {
    CallLog log;
    HeroRig rig;
    RecordingTickSound sound{log};
    HeroFrameResult run(const PadFrame& pad = PadFrame{}) {
        const PadReport report = pad_frame_to_ps2_report(pad);
        pad_update(rig.pad, std::span<const uint8_t>(report), false);
        return hero_frame_update(rig.hero, rig.mobys.records[0], rig.context(), rig.anim, rig.seed, sound);
    }
};

TEST(HeroFrameUpdate, ThePositionTestOnTheBitPatterns) {
    struct Case {
        const char* what;
        Ps2Float x;
        uint32_t kind;
    };
    const Case cases[] = {
        {"x = 2.0 passes", f(2.0f), 0},
        {"x = 1022.0 passes", f(1022.0f), 0},
        {"x = 1.9999999 fails", f(1.9999999f), 1},
        {"x = 1022.0001 fails", f(1022.0001f), 1},
        {"x = -0.0 fails", Ps2Float::from_bits(0x80000000u), 1},
        {"x = -5.0 fails", f(-5.0f), 1},
        {"an exponent-255 x fails", Ps2Float::from_bits(0x7F800001u), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frame fr;
        fr.rig.hero.position.x = c.x;
        const int32_t steps = fr.rig.hero.step_count;
        const HeroFrameResult r = fr.run();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(fr.rig.hero.step_count, steps + 1);
        EXPECT_EQ(fr.rig.hero.position_invalid, c.kind == 1 ? 1 : 0);
        if (c.kind == 1) {
            // Nothing else ran: no sound, no animation, the state untouched.
            EXPECT_TRUE(fr.log.calls().empty());
            EXPECT_EQ(fr.rig.anim.state.time, Ps2Float{});
        }
    }
    // The y coordinate is tested the same way.
    Frame fr;
    fr.rig.hero.position.y = f(1022.5f);
    EXPECT_EQ(fr.run().kind, 1u);
}

TEST(HeroFrameUpdate, AnUnportedStateFreezesTheHeroAndIsLoggedOnce) {
    Frame fr;
    fr.rig.hero.state = 12;
    const Ps2Vec at = fr.rig.hero.position;
    ::testing::internal::CaptureStderr();
    for (int t = 0; t < 3; ++t) {
        const HeroFrameResult r = fr.run(pad_stick(0.0f, -1.0f));
        EXPECT_EQ(r.kind, 2u);
        EXPECT_EQ(r.value, 12u);
    }
    fr.rig.hero.state = 140;
    EXPECT_EQ(fr.run().value, 140u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "qz_game::hero: state 12 is not ported; the hero is frozen\n"
              "qz_game::hero: state 140 is not ported; the hero is frozen\n");
    EXPECT_EQ(fr.rig.hero.unported_states, (std::vector<uint32_t>{12, 140}));
    EXPECT_EQ(fr.rig.hero.position, at);
    // A ported state resumes the hero at once.
    fr.rig.hero.state = 0;
    EXPECT_EQ(fr.run().kind, 0u);
}

TEST(HeroFrameUpdate, ALoopingSlotIsReleasedOnlyWhenTheKindChanges) {
    for (uint32_t next : {3u, 4u}) {
        SCOPED_TRACE(next);
        Frame fr;
        HeroRecord& h = fr.rig.hero;
        h.state = 2;
        h.state_kind = 1;
        h.loop_voices[3] = 9;
        h.loop_sound_slots[5] = {1, 0xABCD};
        h.loop_voices[5] = 11;
        h.held_voice = 21;
        // Walking with the stick released: the stop state (same kind) or,
        // with R1, the crouch (another kind).
        h.state_frames = 30;
        h.ground_speed = f(0.08f);
        h.frame_speed = f(0.08f);
        fr.run(next == 4 ? pad_stick(0.0f, 0.0f, pad::kR1) : PadFrame{});
        ASSERT_EQ(h.state, next);
        const auto calls = fr.log.calls();
        const bool stopped3 = std::find(calls.begin(), calls.end(), call("sound.stop", 9)) != calls.end();
        const bool stopped5 =
            std::find(calls.begin(), calls.end(), call("sound.stop_owned", uint64_t{0xABCD}, 11)) != calls.end();
        const bool held = std::find(calls.begin(), calls.end(), call("sound.stop", 21)) != calls.end();
        EXPECT_EQ(stopped3, next == 4);
        EXPECT_EQ(stopped5, next == 4);
        EXPECT_EQ(held, next == 4);
        EXPECT_EQ(h.loop_voices[3], next == 4 ? -1 : 9);
        EXPECT_EQ(h.held_voice, next == 4 ? -1 : 21);
    }
}

TEST(HeroFrameUpdate, DelayedSoundsAndCommandRecords) {
    HeroRecord h;
    CallLog log;
    RecordingTickSound sound{log};
    MobyRecord moby;
    uint32_t seed = 0;
    CommandRecord play;
    play.kind = 2;
    play.sound = 5;
    CommandRecord delayed;
    delayed.kind = 4;
    delayed.sound = 6;
    delayed.delay = 1;
    CommandRecord never;
    never.kind = 4;
    never.sound = 7;
    never.delay = 0;
    CommandRecord end;
    CommandRecord after = play;
    after.sound = 8;
    h.command_records = {play, delayed, never, end, after};
    hero_flush_class_sounds(h, moby, sound, seed);
    EXPECT_EQ(h.command_cursor, 5u);
    // Sound 5 at once; the delay-1 sound on the drain that follows the queuing (here, the same flush's end).
    EXPECT_THAT(log.calls(), ElementsAre(call("sound.play", 0, 5, 0), call("sound.play", 0, 6, 0)));
    // A delay of 0 is never played and keeps its slot.
    EXPECT_EQ(h.delayed_sound_slots[1].active, 1);
    EXPECT_EQ(h.delayed_sound_slots[1].sound, 7);
    // Eight busy slots drop a further delayed sound.
    HeroRecord full;
    for (auto& s : full.delayed_sound_slots) s = {1, 50, 0, 1};
    full.command_records = {delayed};
    hero_flush_class_sounds(full, moby, sound, seed);
    for (const auto& s : full.delayed_sound_slots) EXPECT_EQ(s.sound, 1);
}

TEST(HeroFrameUpdate, VoiceRequestsAndTheLookAngleReroll) {
    HeroRecord h;
    CallLog log;
    RecordingTickSound sound{log};
    sound.voice = 4;
    MobyRecord moby;
    uint32_t seed = 321;
    h.voice_requests = {{23, 1}, {9, 2}};
    h.reroll_look_angles = 1;
    hero_flush_voice_requests(h, moby, sound, seed);
    EXPECT_EQ(h.voice_23_handle, 4);
    EXPECT_TRUE(h.voice_requests.empty());
    EXPECT_EQ(h.reroll_look_angles, 0);
    uint32_t want = 321;
    const Ps2Float lo = f(0.05235988f), hi = f(0.072722055f);
    EXPECT_EQ(h.look_angle_a, ps2_rand_signed(want, lo, hi));
    EXPECT_EQ(h.look_angle_b, ps2_rand_signed(want, lo, hi));
    EXPECT_EQ(seed, want);
    for (Ps2Float a : {h.look_angle_a, h.look_angle_b}) {
        EXPECT_GE(formats::ps2_abs(a).to_host(), 0.0523f);
        EXPECT_LE(formats::ps2_abs(a).to_host(), 0.0728f);
    }
}

TEST(HeroFrameUpdate, TheZuvovuzazSoundsReachTheEngineAsBodySounds) {
    CallLog log;
    RecordingTickSound inner{log};
    ZuvovuzazSoundRecorder recorder(inner);
    MobyRecord moby;
    uint32_t seed = 0;
    EXPECT_EQ(recorder.sound_play_for_moby(moby, 12, 3, seed), -1);
    recorder.sound_stop_own(2);
    EXPECT_THAT(log.calls(), ElementsAre(call("sound.stop", 2)));
    HeroRecord h;
    h.position = {f(1), f(2), f(3), f(4)};
    hero_zuvovuzaz_sound_record(h, recorder.recorded);
    ASSERT_EQ(h.moby_commands.size(), 1u);
    EXPECT_EQ(h.moby_commands[0].kind, 3);
    ASSERT_NE(h.moby_commands[0].as<HeroMobyPlaceCommand>(), nullptr);
    EXPECT_EQ(h.moby_commands[0].as<HeroMobyPlaceCommand>()->position, h.position);
    EXPECT_EQ(h.body_sounds, (std::vector<BodySound>{{12, 3}}));
    // A frame without sounds posts no position.
    HeroRecord quiet;
    hero_zuvovuzaz_sound_record(quiet, {});
    EXPECT_TRUE(quiet.moby_commands.empty());
}

TEST(HeroFrameUpdate, TheHologramEvent) {
    HeroRecord h;
    h.zuvovuzaz_stage = 2;
    h.hologram_tint = 77;
    h.position = {f(1), f(2), Ps2Float::from_bits(0x7F812345u), f(4)};
    h.rotation = {f(0.1f), f(0.2f), f(0.3f), {}};
    hero_hologram_event(h);
    EXPECT_EQ(h.zuvovuzaz_stage, 255);
    EXPECT_EQ(h.hologram_tint, 0u);
    ASSERT_EQ(h.engine_events.size(), 1u);
    EXPECT_EQ(h.engine_events[0].kind, 2u);
    EXPECT_EQ(h.engine_events[0].values[2], Ps2Float::from_bits(0x7F7FFFFFu));
    EXPECT_EQ(h.engine_events[0].values[6], f(0.3f));
}

TEST(HeroFrameUpdate, TheFrameEmptiesItsListsAndCopiesTheAnimation) {
    Frame fr;
    HeroRecord& h = fr.rig.hero;
    h.engine_events.push_back({});
    h.effect_requests.push_back({});
    h.command_records.resize(3);
    fr.rig.mobys.records[0].manipulators.resize(2);
    EXPECT_EQ(fr.run().kind, 0u);
    EXPECT_TRUE(h.engine_events.empty());
    EXPECT_TRUE(h.effect_requests.empty());
    EXPECT_EQ(h.command_cursor, 3u);
    EXPECT_EQ(h.moby_snapshot.manipulators.size(), 2u);
    EXPECT_EQ(h.anim_state_copy, fr.rig.anim.anim_query());
    // The restart request jumps the animation to frame 26 at its next boundary, once.
    h.anim_restart_request = 1;
    fr.run();
    EXPECT_EQ(h.anim_restart_request, 0);
}

TEST(HeroSoundQueue, TheProducersConventionAndTheFlush) {
    HeroRecord h;
    hero_loop_sound_start(h, 3, 40);
    hero_loop_sound_start(h, 3, 40);  // a start for slot 3 already waits
    hero_loop_sound_start_at(h, 5, 66, {f(1), f(2), f(3)}, 19, 0x99);
    ASSERT_EQ(h.sound_commands.size(), 2u);
    CallLog log;
    RecordingTickSound sound{log};
    sound.voice = -1;
    MobyRecord moby;
    uint32_t seed = 0;
    HeroSoundCommand once;
    once.kind = sound_command::kPlayOnce;
    once.sound = 2;
    once.flags = 1;
    HeroSoundCommand ignored;
    ignored.kind = 6;
    h.sound_commands.push_back(once);
    h.sound_commands.push_back(ignored);
    h.sound_commands.push_back(once);
    hero_flush_sound_queue(h, moby, sound, seed);
    EXPECT_THAT(log.calls(), ElementsAre(call("sound.play", 0, 40, 4), call("sound.play_at", 0x99, 66, 19, 4),
                                         call("sound.play", 0, 2, 1), call("sound.play", 0, 2, 1)));
    // A start that got no voice leaves the slot free.
    EXPECT_EQ(h.loop_voices[3], -1);
    EXPECT_TRUE(h.sound_commands.empty());
    // A stop in the owner mode passes the stored owner token.
    h.loop_voices[5] = 12;
    h.loop_voices[2] = 7;
    hero_release_loop_slots(h);
    ASSERT_EQ(h.sound_commands.size(), 2u);
    EXPECT_EQ(h.sound_commands[0].kind, sound_command::kStopOwn);
    EXPECT_EQ(h.sound_commands[0].voice, 7);
    EXPECT_EQ(h.sound_commands[1].kind, sound_command::kStopOwnedBy);
    EXPECT_EQ(h.sound_commands[1].owner, 0x99u);
    EXPECT_EQ(h.loop_voices[5], -1);
}

TEST(HeroSmallServices, HitListTargetBlockAndPadHistory) {
    HeroRecord h;
    for (int i = 0; i < 4; ++i) hit_list_push(h, 10, HitListEntry{.marker = static_cast<uint64_t>(i)});
    ASSERT_EQ(h.hit_list.size(), 3u);
    EXPECT_EQ(h.hit_list[2].marker, 2u);
    hit_list_push(h, 11, HitListEntry{.marker = 9});
    ASSERT_EQ(h.hit_list.size(), 1u);
    EXPECT_EQ(h.hit_list_tick, 11);

    MobyRecord m;
    m.flags = 0x20;
    m.pvars = std::vector<uint8_t>(23, 0);
    m.pvars[0] = 4;
    EXPECT_FALSE(moby_target_block(m).first);  // 4 + 20 > 23
    m.pvars.resize(24);
    EXPECT_EQ(moby_target_block(m), (std::pair<bool, uint32_t>{true, 4}));
    m.pvars[0] = 0;
    EXPECT_FALSE(moby_target_block(m).first);
    m.pvars[0] = 4;
    m.flags = 0;
    EXPECT_FALSE(moby_target_block(m).first);

    PadState pad;
    pad.frames_seen = 2;
    pad.ring_pos = 0;
    pad.pressed_history[29] = 0;
    pad.pressed_history[28] = 0x40;
    pad.pressed_history[27] = 0x40;
    EXPECT_TRUE(pad_history_any(pad, 0x40, 7));   // two entries: slots 29 and 28
    EXPECT_FALSE(pad_history_any(pad, 0x40, 1));  // the newest only
    pad.frames_seen = 1;
    EXPECT_FALSE(pad_history_any(pad, 0x40, 7));
    EXPECT_FALSE(pad_history_any(pad, 0x40, 0));
}

TEST(HeroSmallServices, RayQueryAndTargetClasses) {
    const CollisionWorld world{hero_room_level()};
    const CollisionResult down = hero_ray_query(world, {f(101), f(102), f(12)}, {f(101), f(102), f(5)}, 2);
    EXPECT_EQ(down.kind, kHitLevel);
    EXPECT_EQ(down.point.z, f(10.0f));
    // An infinite end is queried as the largest finite coordinate: outside the world, no hit.
    const CollisionResult far =
        hero_ray_query(world, {f(101), f(102), f(12)}, {f(101), f(102), Ps2Float::from_bits(0xFF800000u)}, 2);
    EXPECT_EQ(far.kind, kHitNone);
    CallLog log;
    RecordingGameServices services{log};
    MobyArray table;
    table.records.resize(10);
    table.records[3].class_id = 501;
    table.records[5].class_id = 16;
    const std::vector<uint64_t> rows = {3, 999, 5};
    const auto classes = collect_target_classes(rows, table, services);
    EXPECT_EQ(classes, (std::vector<TargetClassEntry>{{501, 1, 501 & 0xFF}, {16, 0, 16}}));
    EXPECT_TRUE(collect_target_classes(std::vector<uint64_t>{20}, table, services).empty());
}

}  // namespace
}  // namespace qz::game::test

namespace qz::game::test {
namespace {

TEST(HeroBodyAttachPose, OneRecordPerListedSpringWithAJoint) {
    HeroRecord h;
    // Body springs sit on joints 4, 5, 6, 2, 1, 0, 3.
    h.body_spring_bank[3].angle = {f(0.0f), f(0.0f), f(1.5707964f)};
    h.body_spring_bank[3].scale = f(1.25f);
    h.body_spring_bank[3].offset = {f(0.5f), f(-0.25f), f(2.0f)};
    h.body_spring_bank[5].code = (h.body_spring_bank[5].code & 0xFFFF0000u) | 0xFFFFu;
    struct Case {
        const char* what;
        std::vector<uint8_t> list;
        std::vector<uint8_t> joints;
    };
    const Case cases[] = {
        {"none listed", {}, {}},
        {"in the list's order", {3, 0}, {2, 4}},
        {"a number above 6 is skipped", {9, 6}, {3}},
        {"an unset joint is skipped", {5, 1}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.body_spring_active_list = c.list;
        const std::vector<JointManipulator> list = hero_body_attach_pose(h);
        std::vector<uint8_t> joints;
        for (const JointManipulator& m : list) joints.push_back(m.joint);
        EXPECT_EQ(joints, c.joints);
    }
    h.body_spring_active_list = {3};
    const JointManipulator m = hero_body_attach_pose(h).at(0);
    // A quarter turn about z: the turn by minus the angle, and its sign
    // flipped because the single-precision cosine of the angle is just below 0.
    EXPECT_EQ(m.rotation[0], f(0.0f));
    EXPECT_EQ(m.rotation[1], f(0.0f));
    EXPECT_NEAR(m.rotation[2].to_host(), 0.70710677f, 1e-6f);
    EXPECT_NEAR(m.rotation[3].to_host(), -0.70710677f, 1e-6f);
    EXPECT_EQ(m.scale, (std::array<Ps2Float, 3>{f(1.25f), f(1.25f), f(1.25f)}));
    EXPECT_EQ(m.offset, h.body_spring_bank[3].offset);
    EXPECT_EQ(m.mode, 0u);
    EXPECT_EQ(m.reserved, 0u);  // blend weight 0
}

// The body path steps all seven body springs, not only the active ones: a
// spring at rest that is given a target this frame moves and is listed,
// and one that has come to rest leaves the list.
TEST(HeroBodyFrame, EveryBodySpringStepsAndTheListFollowsItsFlags) {
    for (const bool joint_set : {false, true}) {
        SCOPED_TRACE(joint_set);
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.active_body = 2;
        h.zuvovuzaz_stage = 255;
        h.state = 90;
        h.state_kind = HERO_STATES[90].kind;
        h.body_spring_bank[4].angle_impulse = {f(0.3f), f(0.0f), f(0.0f)};
        h.body_spring_bank[1].active = 1;  // at rest: nothing moves it
        h.body_spring_active_list = {1};
        MobyRecord& moby = rig.mobys.records[0];
        moby.manipulators.resize(2);
        HeroTickContext ctx = rig.context();
        ctx.body_joint_set = joint_set ? 1 : 0;
        QuietTickSound sound;
        hero_body_frame_update(h, moby, ctx, rig.anim, rig.seed, sound, 0);
        EXPECT_EQ(h.body_spring_bank[4].active, 1);
        EXPECT_NE(h.body_spring_bank[4].angle[0], f(0.0f));
        EXPECT_EQ(h.body_spring_bank[1].active, 0);
        EXPECT_EQ(h.body_spring_active_list, (std::vector<uint8_t>{4}));
        if (joint_set) {
            ASSERT_EQ(moby.manipulators.size(), 1u);
            EXPECT_EQ(moby.manipulators[0].joint, 1);  // spring 4's joint
            EXPECT_EQ(moby.manipulator_keys.size(), 1u);
        } else {
            EXPECT_EQ(moby.manipulators.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace qz::game::test
