// The frame update (the position test, the unported freeze, the drains and
// the looping slots), the sound queue and the small services.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/frame_update.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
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

// The restart request (set by the comet strike when the hero catches the
// wrench) is read once per frame: only a 1 jumps the animation to frame 26,
// and every value is cleared.
TEST(HeroFrameUpdate, TheRestartRequestJumpsToTheCatchFrameOnlyForOne) {
    struct Case {
        uint8_t request;
        size_t jumps;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE(int{c.request});
        Frame fr;
        CallLog anim_log;
        RecordingHeroAnim anim = live_hero_anim(&anim_log);
        fr.rig.hero.anim_restart_request = c.request;
        hero_frame_update(fr.rig.hero, fr.rig.mobys.records[0], fr.rig.context(), anim, fr.rig.seed, fr.sound);
        EXPECT_EQ(fr.rig.hero.anim_restart_request, 0);
        EXPECT_EQ(anim_log.count("anim.jump"), c.jumps);
        if (c.jumps == 1) {
            EXPECT_EQ(anim_log.calls()[0], "anim.jump(26)");
        }
        anim_log.clear();
        hero_frame_update(fr.rig.hero, fr.rig.mobys.records[0], fr.rig.context(), anim, fr.rig.seed, fr.sound);
        EXPECT_EQ(anim_log.count("anim.jump"), 0u);
    }
}

// The pack and head-gear layers start with their record's 16-bit number in
// the sequence byte (its low byte). A number the class has no sequence for
// leaves the layer still; one it has plays.
TEST(HeroFrameUpdate, TheBackItemLayersStartWithTheRecordsNumber) {
    const auto class_lists = [](size_t sequences) {
        formats::MobyBindPose pose;
        pose.joint_count = 1;
        for (size_t k = 0; k < sequences; ++k) {
            formats::MobySequence seq;
            seq.header[16] = 4;
            pose.sequences.push_back(seq);
        }
        return pose;
    };
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.pack_anim_set = SharedBox<EquipmentAnimSet>::make(
        EquipmentAnimSet{{EquipmentAnimRecord{2, 607, class_lists(3)}}, class_lists(2)});
    hero.head_anim_set =
        SharedBox<EquipmentAnimSet>::make(EquipmentAnimSet{{EquipmentAnimRecord{6, 1289, class_lists(12)}}, {}});
    hero.head_request = 6;
    rig.step(pad_stick(0.0f, 0.0f));
    ASSERT_TRUE(hero.back_item);
    EXPECT_EQ(hero.back_item->part_a.anim.target_sequence, 607 & 0xFF);
    EXPECT_EQ(hero.back_item->part_a.anim.current_sequence, 607 & 0xFF);
    EXPECT_EQ(hero.back_item->back_item_variant, 2u);
    ASSERT_TRUE(hero.head_anim_layer);
    EXPECT_EQ(hero.head_anim_layer->layer.anim.current_sequence, 1289 & 0xFF);
    EXPECT_EQ(hero.head_anim_layer->layer.anim.speed, ps2::kOne);
    // The pack's sequence 95 is not among its class's three: the layer keeps
    // its phase tick after tick.
    for (int t = 0; t < 5; ++t) rig.step(pad_stick(0.0f, 0.0f));
    ASSERT_TRUE(hero.back_item);
    EXPECT_EQ(hero.back_item->part_a.anim.current_sequence, 607 & 0xFF);
    EXPECT_EQ(hero.back_item->part_a.anim.phase, Ps2Float{});
}

// The pack layer follows its channel: an absent layer is made whatever the
// channel's state, a present one starts over only from an idle channel.
TEST(HeroFrameUpdate, APackLayerIsMadeWhenAbsentAndRestartsOnlyFromIdle) {
    formats::MobyBindPose pose;
    pose.joint_count = 1;
    for (int k = 0; k < 3; ++k) {
        formats::MobySequence seq;
        seq.header[16] = 4;
        pose.sequences.push_back(seq);
    }
    HeroRig rig;
    HeroRecord& hero = rig.hero;
    hero.pack_anim_set = SharedBox<EquipmentAnimSet>::make(EquipmentAnimSet{{EquipmentAnimRecord{2, 1, pose}}, pose});
    hero.pack_channel_state = 2;  // starting, and no layer yet
    hero.pack_item = 2;
    rig.step(pad_stick(0.0f, 0.0f));
    ASSERT_TRUE(hero.back_item) << "made though the channel was not idle";
    EXPECT_EQ(hero.back_item->back_item_variant, 2u);
    EXPECT_EQ(hero.back_item->part_a.anim.speed, ps2::kOne);
    // A mark in the layer's state: kept while the channel runs, gone when a
    // restart makes the layer anew.
    hero.back_item->part_a.anim.next_frame = 3;
    for (int t = 0; t < 3; ++t) {
        rig.step(pad_stick(0.0f, 0.0f));
        ASSERT_EQ(hero.pack_channel_state, 2u);
        ASSERT_TRUE(hero.back_item);
        EXPECT_EQ(hero.back_item->part_a.anim.next_frame, 3) << "tick " << t;
    }
    hero.pack_channel_state = 0;
    rig.step(pad_stick(0.0f, 0.0f));
    ASSERT_TRUE(hero.back_item);
    EXPECT_EQ(hero.back_item->part_a.anim.next_frame, 0) << "from idle it starts over";
    EXPECT_EQ(hero.back_item->part_a.anim.target_sequence, 1);
}

// The joint frame read back after the frame: the fifth joint group's pose
// under the first hold layer, its rows turned by the moby's rows and made
// unit, its point scaled by the moby's scale / 1024, turned and moved.
TEST(HeroFrameUpdate, TheJointFrameOfTheFifthGroupUnderTheFirstHoldLayer) {
    const auto v = [](float x, float y, float z, float w = 0.0f) { return Ps2Vec{f(x), f(y), f(z), f(w)}; };
    const auto make = [&](JointGroups groups) {
        HeroRecord hero;
        hero.joint_groups = SharedBox<JointGroups>::make(std::move(groups));
        hero.item_layers[0].serial = 11;
        hero.item_layers[1].serial = 22;
        hero.moby_snapshot.rows = {v(0, 1, 0), v(-1, 0, 0), v(0, 0, 1)};  // a quarter turn about z
        hero.moby_snapshot.position = v(10, 20, 30, 1);
        hero.moby_snapshot.scale = f(2048.0f);
        return hero;
    };
    RecordingHeroAnim anim = live_hero_anim();
    anim.layered_pose = {Ps2Mat4{v(2, 0, 0), v(0, 3, 0), v(0, 0, 0.5f), v(1, 2, 3, 1)}};
    HeroRecord hero = make({{}, {}, {}, {}, {7, 8}, {}});
    hero_anim_readback(hero, anim);
    EXPECT_EQ(hero.anim_state_copy, anim.anim_query());
    EXPECT_EQ(anim.layered_joints, (std::vector<uint8_t>{7, 8}));
    ASSERT_EQ(anim.layered_layers.size(), 1u);
    EXPECT_EQ(anim.layered_layers[0], hero.item_layers[0]);
    const std::array<std::array<float, 3>, 3> axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    for (size_t r = 0; r < 3; ++r)
        for (size_t i = 0; i < 3; ++i)  // unit within the console's square root
            EXPECT_NEAR(hero.joint_frame_axes[r][i].to_host(), axes[r][i], 1e-6) << r << " " << i;
    // (2, 4, 6) turned: (-4, 2, 6), then moved.
    EXPECT_EQ(hero.joint_frame_point, v(6, 22, 36, 1));

    // Fewer than six groups, or an empty fifth one: no frame asked for.
    for (JointGroups groups : {JointGroups{{}, {}, {}, {}, {7}}, JointGroups{{}, {}, {}, {}, {}, {1}}}) {
        RecordingHeroAnim quiet = live_hero_anim();
        quiet.layered_pose = anim.layered_pose;
        HeroRecord h = make(std::move(groups));
        const Ps2Vec point = h.joint_frame_point;
        hero_anim_readback(h, quiet);
        EXPECT_TRUE(quiet.layered_joints.empty());
        EXPECT_EQ(h.joint_frame_point, point);
    }
}

// The pack channel's step without a layer: the Doviv-Oviv taken in the
// water and given back out of it, the return of "none" (38), a next pack
// that is already asked for, the glide's Rozu-Rore, and what a switch sets.
TEST(HeroPackChannel, SwitchesInAndOutOfTheWater) {
    struct Case {
        const char* what;
        uint32_t kind, state, item, base, request, next, return_item, hydro;
        bool switches;
        uint32_t want_request, want_base, want_return;
    };
    const Case cases[] = {
        {"into the water with the Doviv-Oviv: a switch to it, the base kept", 17, 51, 2, 0, 0, 0, 0, 1, true, 4, 0, 2},
        {"into the water without it", 17, 51, 2, 0, 0, 0, 0, 0, false, 0, 0, 0},
        {"already the Doviv-Oviv in the water", 18, 54, 4, 0, 4, 0, 0, 1, false, 4, 0, 0},
        {"its own base in the water", 17, 51, 2, 4, 0, 0, 0, 1, false, 0, 4, 0},
        {"out of the water: the pack given back", 0, 0, 4, 0, 4, 0, 2, 1, true, 2, 2, 0},
        {"out of the water: none given back", 0, 0, 4, 0, 4, 0, 38, 1, true, 0, 0, 0},
        {"out of the water, the return is the pack worn", 0, 0, 4, 0, 4, 0, 4, 1, false, 4, 0, 4},
        {"a next pack already asked for is dropped", 0, 0, 2, 0, 3, 3, 0, 0, false, 3, 0, 0},
        {"a next pack: asked for, and the base", 0, 0, 2, 0, 0, 3, 0, 0, true, 3, 3, 0},
        {"gliding on the Doviv-Oviv's base: the Rozu-Rore", 5, 8, 4, 4, 4, 0, 0, 0, true, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroRecord h;
        h.pack_channel_state = 2;
        h.pack_channel_frames = 7;
        h.state_kind = c.kind;
        h.state = c.state;
        h.pack_item = c.item;
        h.pack_base_request = c.base;
        h.pack_request = c.request;
        h.pack_next = c.next;
        h.pack_return_item = c.return_item;
        h.has_hydro_pack = static_cast<uint8_t>(c.hydro);
        uint32_t seed = 4321;
        hero_pack_channel_step(h, seed, false);
        EXPECT_EQ(h.pack_channel_state, c.switches ? 3u : 2u);
        EXPECT_EQ(h.pack_channel_frames, c.switches ? 3u : 8u);
        EXPECT_EQ(h.pack_request, c.want_request);
        EXPECT_EQ(h.pack_base_request, c.want_base);
        EXPECT_EQ(h.pack_return_item, c.want_return);
        if (c.switches) {
            EXPECT_EQ(h.pack_next, 0u);
            EXPECT_EQ(seed, rand_step(4321u));
            EXPECT_EQ(h.back_fidget_timer, rand_field15(rand_step(4321u)) % 41 + 50);
            EXPECT_EQ(h.thruster_pack_worn, c.item == 3 ? 1u : 0u);
        } else {
            EXPECT_EQ(seed, 4321u);
        }
    }
    // Running: the end counter counts; without a layer the channel stays.
    HeroRecord h;
    h.pack_channel_state = 3;
    h.pack_end_frames = 5;
    h.pack_item = 3;
    uint32_t seed = 1;
    hero_pack_channel_step(h, seed, false);
    EXPECT_EQ(h.pack_end_frames, 6);
    EXPECT_EQ(h.pack_channel_state, 3u);
    EXPECT_EQ(h.pack_item, 3u);
}

// The body switch's scale pulse: entry k of the table (index 1 to 42)
// scales the first two matrix rows on the frame the pulse reaches k; at 43
// it is over. Outside a body the hand model follows with the same factor.
TEST(HeroSwitchPulse, TheScalesFrameByFrame) {
    const float scales[43] = {0.0f, 1.0f, 1.2f, 1.35f, 1.5f, 1.35f, 1.2f, 1.0f, 0.9f,  0.8f,  0.7f,
                              0.6f, 0.5f, 0.4f, 0.3f,  0.2f, 0.1f,  0.01f, 0.01f, 0.01f, 0.1f, 0.2f,
                              0.3f, 0.4f, 0.5f, 0.6f,  0.7f, 0.8f,  0.9f, 1.0f,  1.2f,  1.35f, 1.4f,
                              1.45f, 1.4f, 1.35f, 1.3f, 1.25f, 1.2f, 1.15f, 1.1f, 1.05f, 1.0f};
    for (const uint8_t body : {uint8_t{0}, uint8_t{1}}) {
        HeroRecord h;
        h.active_body = body;
        h.switch_pulse_frame = 1;
        for (uint16_t frame = 2; frame <= 43; ++frame) {
            MobyRecord m;
            for (size_t k = 0; k < 12; ++k) m.matrix[k] = f(2.0f);
            hero_switch_pulse_step(h, m);
            if (frame == 43) {
                EXPECT_EQ(h.switch_pulse_frame, 0);
                EXPECT_EQ(m.matrix[0], f(2.0f));
                break;
            }
            EXPECT_EQ(h.switch_pulse_frame, frame);
            for (const size_t k : {0u, 1u, 2u, 4u, 5u, 6u}) EXPECT_EQ(m.matrix[k], f(2.0f * scales[frame])) << frame;
            for (const size_t k : {3u, 7u, 8u, 9u, 10u}) EXPECT_EQ(m.matrix[k], f(2.0f)) << frame;
            EXPECT_EQ(h.switch_pulse_follow, body == 0 ? 1u : 0u);
            if (body == 0) {
                EXPECT_EQ(h.switch_pulse_scale, f(scales[frame])) << frame;
            }
        }
    }
}

// The hero step's gravity mode: 1 in the Reradazozi's states and standing
// on a magnetic floor with it, else the requested mode.
TEST(HeroStep, TheGravityMode) {
    struct Case {
        uint32_t state;
        uint8_t magnet, reradazozi;
        int32_t airborne;
        int16_t request;
        uint8_t mode;
    };
    const Case cases[] = {
        {63, 0, 0, 0, 0, 1},  {112, 0, 0, 0, 0, 1}, {113, 0, 0, 0, 2, 1}, {0, 1, 1, 3, 0, 1}, {0, 1, 1, 4, 0, 0},
        {0, 1, 0, 0, 2, 2},   {0, 0, 1, 0, 0, 0},   {1, 1, 1, 0, 2, 2},   {2, 0, 0, 0, 3, 3},
    };
    for (const Case& c : cases) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.state = c.state;
        h.state_kind = HERO_STATES[c.state].kind;
        h.magnet_ground = c.magnet;
        h.has_reradazozi = c.reradazozi;
        h.airborne_frames = c.airborne;
        h.gravity_mode_request = c.request;
        hero_step(h, rig.context(), rig.anim, rig.seed);
        EXPECT_EQ(h.gravity_mode, c.mode) << c.state << " " << int{c.magnet} << " " << c.airborne;
    }
}

// The yaw and position rings take one entry a step, wrapping at 32; their
// counts stop at 32.
TEST(HeroStep, TheHistoryRings) {
    HeroRig rig;
    HeroRecord& h = rig.hero;
    for (int32_t k = 1; k <= 40; ++k) {
        h.rotation.z = f(0.01f * static_cast<float>(k));
        ASSERT_TRUE(hero_step(h, rig.context(), rig.anim, rig.seed));
        EXPECT_EQ(h.yaw_history_index, k % 32);
        EXPECT_EQ(h.position_history_index, k % 32);
        EXPECT_EQ(h.yaw_history_count, std::min(k, 32));
        EXPECT_EQ(h.position_history_count, std::min(k, 32));
        EXPECT_EQ(h.yaw_history[static_cast<size_t>((k - 1) % 32)], h.rotation.z);
    }
}

// The body's glow scale moves toward 1.8 with Zinko's light boost, else
// toward 1.0, by at most 0.05 a frame.
TEST(HeroBodyFrame, TheGlowScaleMovesTowardItsTarget) {
    struct Case {
        uint8_t body, boost;
        float from, to;
    };
    for (const Case& c : {Case{1, 1, 1.0f, 1.05f}, Case{1, 1, 1.78f, 1.8f}, Case{2, 0, 1.2f, 1.15f},
                          Case{1, 0, 1.02f, 1.0f}, Case{3, 1, 1.0f, 1.0f}}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.active_body = c.body;
        h.zuvovuzaz_stage = 255;
        h.state = c.body == 2 ? 90 : c.body == 3 ? 83 : 67;
        h.state_kind = HERO_STATES[h.state].kind;
        h.zinko_light_boost = c.boost;
        h.body_glow_scale = f(c.from);
        RecordingTickSound sound = quiet_tick_sound();
        hero_body_frame_update(h, rig.mobys.records[0], rig.context(), rig.anim, rig.seed, sound, 0);
        EXPECT_FLOAT_EQ(h.body_glow_scale.to_host(), c.to) << int{c.body} << " " << c.from;
    }
}

// The boots channel starts only when idle: item, state 2, a fresh count.
TEST(HeroFrameUpdate, TheBootsChannelStartsWhenIdle) {
    for (const uint32_t channel : {0u, 2u}) {
        HeroRig rig;
        HeroRecord& h = rig.hero;
        h.boots_channel_state = channel;
        h.boots_channel_frames = 9;
        h.boots_item = channel == 0 ? 0 : 29;
        h.boots_request = 28;
        rig.step(pad_stick(0.0f, 0.0f));
        EXPECT_EQ(h.boots_item, channel == 0 ? 28u : 29u) << channel;
        EXPECT_EQ(h.boots_channel_state, 2u) << channel;
        if (channel == 0) {
            EXPECT_EQ(h.boots_channel_frames, 1u) << "0 at the start, then the slots' step counts the worn tick";
        }
    }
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

// A start of either kind waiting for a slot keeps any second start of that
// slot out of the queue, whatever its kind; other slots are free. The
// release stops every slot, the first and the last among them.
TEST(HeroSoundQueue, AWaitingStartOfEitherKindHoldsItsSlot) {
    struct Case {
        bool first_at, second_at;
        uint64_t second_slot;
        size_t queued;
    };
    for (const Case& c : {Case{false, false, 4, 1}, Case{false, true, 4, 1}, Case{true, false, 4, 1},
                          Case{true, true, 4, 1}, Case{true, true, 5, 2}, Case{false, true, 3, 2}}) {
        HeroRecord h;
        const auto start = [&](bool at, uint64_t slot) {
            if (at)
                hero_loop_sound_start_at(h, slot, 66, {f(1), f(2), f(3)}, 19, 0x99);
            else
                hero_loop_sound_start(h, slot, 40);
        };
        start(c.first_at, 4);
        start(c.second_at, c.second_slot);
        EXPECT_EQ(h.sound_commands.size(), c.queued) << c.first_at << " " << c.second_at << " " << c.second_slot;
    }
    HeroRecord h;
    for (size_t slot = 0; slot < h.loop_voices.size(); ++slot) h.loop_voices[slot] = static_cast<int32_t>(10 + slot);
    hero_release_loop_slots(h);
    ASSERT_EQ(h.sound_commands.size(), h.loop_voices.size());
    EXPECT_EQ(h.sound_commands.front().voice, 10);
    EXPECT_EQ(h.sound_commands.back().voice, static_cast<int32_t>(10 + h.loop_voices.size() - 1));
    for (const int32_t v : h.loop_voices) EXPECT_EQ(v, -1);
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
    // The offset word is little-endian with its fourth byte on top: 2^24
    // fits a block of 2^24 + 20 bytes.
    m.flags = 0x20;
    m.pvars.assign((size_t{1} << 24) + 20, 0);
    m.pvars[3] = 1;
    EXPECT_EQ(moby_target_block(m), (std::pair<bool, uint32_t>{true, 0x01000000u}));
    m.pvars.pop_back();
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
    services.class_rule = odd_classes_known;
    MobyArray table;
    table.records.resize(10);
    table.records[3].class_id = 501;
    table.records[5].class_id = 16;
    const std::vector<uint64_t> rows = {3, 999, 5};
    const auto classes = collect_target_classes(rows, table, services);
    EXPECT_EQ(classes, (std::vector<TargetClassEntry>{{501, 1, 501 & 0xFF}, {16, 0, 16}}));
    EXPECT_TRUE(collect_target_classes(std::vector<uint64_t>{20}, table, services).empty());
    EXPECT_TRUE(collect_target_classes(std::vector<uint64_t>{10}, table, services).empty()) << "just past the table";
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
        RecordingTickSound sound = quiet_tick_sound();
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
