/*
 * Checks how a title scene plays frame by frame: chunk and camera stepping, actor keys blended
 * between track samples, and ambient sounds opened and closed by frame windows. The helpers build
 * a small two-chunk scene and a list of sound definitions whose numbers reveal which key, sample
 * or entry was picked. The first tests drive the stepper and the sound routine on their own. Later
 * ones go through title_travel_frame, which advances the scene, fills the draw records and works
 * the sounds when audio is supplied. A closing run hashes the state after each of 1,400 frames and
 * compares it with pinned values.
 */
#include "qz-game/src/travel/title/title_scene.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Builds an actor whose track stores coordinates as raw float bits, with the fourth word of each
// sample zero. An empty list gives an actor without samples, which the blending test relies on.
formats::SceneActor title_actor(uint32_t class_id, std::vector<std::array<float, 3>> samples) {
    formats::SceneActor a;
    a.class_id = class_id;
    for (const auto& s : samples) a.track.push_back({f(s[0]).bits, f(s[1]).bits, f(s[2]).bits, 0});
    return a;
}

// Only x and the stored field of view vary between keys, so a camera's x tells which key it came
// from. The field of view goes in as raw bits.
formats::SceneCameraFrame title_key(float x, float fov) {
    formats::SceneCameraFrame k;
    k.x = f(x);
    k.y = f(2.0f);
    k.z = f(3.0f);
    k.rot_z = f(0.25f);
    k.value = f(fov).bits;
    return k;
}

// Two chunks ending at scene frame `end`: chunk 0 with 96 camera keys and
// five actors, chunk 1 with 40 keys and one actor of a short track.
SharedScene title_scene(int16_t end = 300) {
    auto scene = std::make_shared<formats::CutScene>();
    formats::SceneChunk c0, c1;
    // The x of a key equals its index, so a camera at x = 95 was read from the last key of chunk
    // 0. Chunk 1 starts at x = 100 to stay distinct.
    for (int k = 0; k < 96; ++k) c0.cameras.push_back(title_key(float(k), 1.5f));
    std::vector<std::array<float, 3>> long_track;
    // A sample covers two frames, so the 96 frames of chunk 0 reach sample 47, and its last odd
    // frame also needs sample 48: hence 49 samples. The three axes use different factors, so
    // swapped axes would show up.
    for (int k = 0; k < 49; ++k) long_track.push_back({float(k), float(2 * k), -float(k)});
    c0.actors = {title_actor(10, long_track), title_actor(20, {{1, 1, 1}}), title_actor(30, {}),
                 title_actor(40, long_track), title_actor(50, long_track)};
    for (int k = 0; k < 40; ++k) c1.cameras.push_back(title_key(100.0f + float(k), 0.9f));
    c1.actors = {title_actor(77, {{8, 8, 8}, {10, 12, 14}})};
    c0.end_tick = end;
    c1.end_tick = 999;  // only chunk 0's end frame counts
    scene->chunks = {c0, c1};
    return scene;
}

// One player is stepped through all the cases, so they are cumulative and their step counts must
// rise. Each case needs at least one new step, or its fr would stay default-built and carry no
// camera.
TEST(TitleSceneStep, ChunksAdvanceAtNinetySixTheLastKeepsCountingAndTheEndFrameLoops) {
    TitleScenePlayer p;
    p.scene = title_scene(300);
    struct Case {
        int32_t steps;  // from the start
        uint64_t chunk;
        int32_t frame, chunk_frame;
        bool camera;
    };
    // Step 96 enters chunk 1 at chunk frame 0. Its 40 keys cover chunk frames 0 to 39, so step 135
    // is the last with a camera and step 136 has none, while the counters go on.
    const Case cases[] = {
        {1, 0, 1, 1, true},     {95, 0, 95, 95, true},  {96, 1, 96, 0, true},    {135, 1, 135, 39, true},
        {136, 1, 136, 40, false}, {192, 1, 192, 96, false},  // the last chunk does not wrap at 96
        {299, 1, 299, 203, false}, {300, 0, 0, 0, true},       // the end frame restarts the scene
        {301, 0, 1, 1, true},
    };
    int32_t done = 0;
    for (const Case& c : cases) {
        TitleSceneFrame fr;
        while (done < c.steps) {
            fr = title_scene_step(p);
            ++done;
        }
        EXPECT_EQ(p.chunk_index, c.chunk) << c.steps;
        EXPECT_EQ(p.frame, c.frame) << c.steps;
        EXPECT_EQ(p.chunk_frame, c.chunk_frame) << c.steps;
        EXPECT_EQ(fr.camera.has_value(), c.camera) << c.steps;
        if (fr.camera) {
            // The keys hold 1.5 in chunk 0 and 0.9 in chunk 1, so a result of 0.63 in both cannot
            // have come from a key.
            EXPECT_EQ(fr.camera->fov_tangent, f(0.63f)) << "whatever the key holds, step " << c.steps;
            const float x = c.chunk == 0 ? float(c.chunk_frame) : 100.0f + float(c.chunk_frame);
            EXPECT_EQ(fr.camera->position[0], f(x)) << c.steps;
        }
    }
}

// With an end frame of 1 the first step already reaches the end and goes back to 0, so the camera
// and the actors are sampled at key 0 on every step. Without chunks there is no camera, and the
// frame still stays at 0.
TEST(TitleSceneStep, NoChunksOrAnEndAtOneLoopEveryFrame) {
    TitleScenePlayer none;
    none.scene = std::make_shared<formats::CutScene>();
    TitleScenePlayer one;
    one.scene = title_scene(1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(title_scene_step(none).camera.has_value());
        EXPECT_EQ(none.frame, 0);
        const TitleSceneFrame fr = title_scene_step(one);
        EXPECT_EQ(one.frame, 0);
        EXPECT_EQ(one.chunk_frame, 0);
        ASSERT_TRUE(fr.camera.has_value());
        EXPECT_EQ(fr.camera->position[0], f(0.0f));
        ASSERT_EQ(fr.actor_keys.size(), 5u);
        EXPECT_EQ(fr.actor_keys[0].key, 0);
    }
}

TEST(TitleSceneStep, ActorKeysBlendHalfWayOnOddFramesAndHoldTheLastSample) {
    struct Case {
        int32_t chunk_frame;  // before the step
        size_t actor;
        SceneActorKey want;
    };
    // The step adds one before sampling, so 9 samples chunk frame 10: 10 / 2 = 5 with blend 0.
    // Starting from 10 gives frame 11, which is sample 5 with blend 0.5, so x is 5.5, y is 11 and
    // z is -5.5.
    const Case cases[] = {
        // even: on sample 5 of the long track
        {9, 0, {0, 0, 10, f(0.0f), f(5.0f), f(10.0f), f(-5.0f), 5, 6}},
        // odd: half-way between samples 5 and 6
        {10, 0, {0, 0, 10, f(0.5f), f(5.5f), f(11.0f), f(-5.5f), 5, 6}},
        // a one-sample track holds its sample as the next key, and past it
        // sits at the origin, as an empty one does
        {0, 1, {1, 0, 20, f(0.5f), f(1.0f), f(1.0f), f(1.0f), 0, 1}},
        {10, 1, {1, 0, 20, f(0.5f), f(0.0f), f(0.0f), f(0.0f), 5, 6}},
        {10, 2, {2, 0, 30, f(0.5f), f(0.0f), f(0.0f), f(0.0f), 5, 6}},
        // sample 47 of 49 blends towards the last one, 48
        {94, 0, {0, 0, 10, f(0.5f), f(47.5f), f(95.0f), f(-47.5f), 47, 48}},
    };
    for (const Case& c : cases) {
        TitleScenePlayer p;
        p.scene = title_scene(300);
        p.chunk_frame = c.chunk_frame;
        p.frame = c.chunk_frame;
        const TitleSceneFrame fr = title_scene_step(p);
        ASSERT_EQ(fr.actor_keys.size(), 5u);
        EXPECT_EQ(fr.actor_keys[c.actor], c.want) << "chunk frame " << c.chunk_frame + 1 << " actor " << c.actor;
    }
    // chunk 1 far past its track: key bytes wrap, the position stays on the last sample
    TitleScenePlayer p;
    // The end frame is set well above 1001 so that the step does not loop back to chunk 0. Chunk
    // frame 520 becomes 521, giving k = 260 and blend 0.5; as bytes, 260 - 256 = 4 and 261 - 256 =
    // 5.
    p.scene = title_scene(3000);
    p.chunk_index = 1;
    p.frame = 1000;
    p.chunk_frame = 520;
    const TitleSceneFrame fr = title_scene_step(p);
    ASSERT_EQ(fr.actor_keys.size(), 1u);
    EXPECT_EQ(fr.actor_keys[0], (SceneActorKey{0, 1, 77, f(0.5f), f(0.0f), f(0.0f), f(0.0f), 4, 5}))
        << "k = 260 is past both samples: zeros, key bytes 260 and 261 wrapped";
}

formats::SoundDef title_def(int16_t bank_sound, uint8_t follows_owner = 0) {
    formats::SoundDef d;
    d.near_distance = 10.0f;
    d.far_distance = 50.0f;
    d.volume_near = 1000;
    d.bank_sound = bank_sound;
    d.follows_owner = follows_owner;
    return d;
}

// Entry i gets bank sound 100 + i, so a slot's bank_sound identifies the entry that filled it.
// With the default seven, entries 2 to 6 used by the windows all exist.
std::vector<formats::SoundDef> title_entries(size_t n = 7) {
    std::vector<formats::SoundDef> e;
    for (size_t i = 0; i < n; ++i) e.push_back(title_def(static_cast<int16_t>(100 + i)));
    return e;
}

// Marks every started slot as playing, as the voice players would.
void title_slots_playing(AudioState& audio) {
    for (VoiceSlot& s : audio.voice_table.slots)
        if (s.state == 7) s.state = 2;
}

TEST(TitleAmbientSounds, WindowsStartTheirEntriesOnceAndStopThemWhenTheyClose) {
    TitleSceneState state;
    AudioState audio;
    const std::vector<formats::SoundDef> entries = title_entries();
    uint32_t seed = 1234;
    struct Case {
        uint64_t frame;
        std::array<int32_t, 5> slots;
        std::vector<int16_t> requests;  // request ids of slots 0..5 afterwards
        std::vector<uint8_t> states;    // their states
    };
    // Both ends of a window are inclusive: entry 3 still plays at 300 and is stopped at 301. Its
    // slot 3 then stays in state 4 and keeps its request id, so at frame 740 entry 6 goes to slot
    // 4 instead.
    const Case cases[] = {
        // windows 0, 1 and 2 start entries 4, 5 and 2 in slots 0, 1 and 2
        {0, {0, 1, 2, -1, -1}, {4, 5, 2, -1, -1}, {2, 2, 2, 0, 0}},
        {275, {0, 1, 2, -1, -1}, {4, 5, 2, -1, -1}, {2, 2, 2, 0, 0}},
        // window 4 plays entry 3 from frame 276 to 300
        {276, {0, 1, 2, -1, 3}, {4, 5, 2, 3, -1}, {2, 2, 2, 2, 0}},
        {300, {0, 1, 2, -1, 3}, {4, 5, 2, 3, -1}, {2, 2, 2, 2, 0}},
        {301, {0, 1, 2, -1, -1}, {4, 5, 2, 3, -1}, {2, 2, 2, 4, 0}},
        // window 3 plays entry 6 from frame 740 to 1240
        {739, {0, 1, 2, -1, -1}, {4, 5, 2, 3, -1}, {2, 2, 2, 4, 0}},
        {740, {0, 1, 2, 4, -1}, {4, 5, 2, 3, 6}, {2, 2, 2, 4, 2}},
        {1240, {0, 1, 2, 4, -1}, {4, 5, 2, 3, 6}, {2, 2, 2, 4, 2}},
        {1241, {0, 1, 2, -1, -1}, {4, 5, 2, 3, 6}, {2, 2, 2, 4, 4}},
    };
    // State and audio carry over from case to case; only the frame count is set by hand, so it
    // jumps between the window edges.
    for (const Case& c : cases) {
        state.frame_count = c.frame;
        title_ambient_sounds(state, audio, entries, {1.0f, 2.0f, 3.0f}, seed);
        // Has to follow each call: a slot left in state 7 would be started again in a new slot by
        // the next call, and the expected slot numbers would shift.
        title_slots_playing(audio);
        EXPECT_EQ(state.sound_slots, c.slots) << "frame " << c.frame;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(audio.voice_table.slots[i].request_id, c.requests[i]) << "frame " << c.frame << " slot " << i;
            EXPECT_EQ(audio.voice_table.slots[i].state, c.states[i]) << "frame " << c.frame << " slot " << i;
        }
    }
    EXPECT_EQ(audio.voice_table.slots[0].bank_sound, 104u) << "window 0 plays entry 4";
    EXPECT_EQ(audio.voice_table.slots[3].bank_sound, 103u) << "window 4 plays entry 3";
    // The expected volume is 1024, not the 1000 that title_def stores as volume_near.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(audio.voice_table.slots[i].volume, 1024) << "slot " << i;
}

TEST(TitleAmbientSounds, AStartNotYetSentARefusalOrAMissingEntryIsTriedAgain) {
    uint32_t seed = 1;
    {
        // a slot still waiting for its start (state 7) is not left alone
        TitleSceneState state;
        AudioState audio;
        const auto entries = title_entries();
        title_ambient_sounds(state, audio, entries, {}, seed);
        // Slots 0 to 2 are still in state 7 here, so the three open windows start again and take
        // the next free slots, 3 to 5.
        title_ambient_sounds(state, audio, entries, {}, seed);
        EXPECT_EQ(state.sound_slots, (std::array<int32_t, 5>{3, 4, 5, -1, -1}));
    }
    {
        // five entries: windows 1 (entry 5) and 3 (entry 6) have none
        TitleSceneState state;
        AudioState audio;
        const auto entries = title_entries(5);
        // Frame 800 lies inside window 3 (740 to 1240), so its -1 comes from the missing entry 6
        // and not from a closed window. Window 2 gets slot 1 because window 1 took none.
        state.frame_count = 800;
        title_ambient_sounds(state, audio, entries, {}, seed);
        EXPECT_EQ(state.sound_slots, (std::array<int32_t, 5>{0, -1, 1, -1, -1}));
    }
    {
        // a definition that follows its owner is refused (no owner here); so is
        // every start once the 26 free slots are taken
        TitleSceneState state;
        AudioState audio;
        auto entries = title_entries();
        entries[4] = title_def(7, 1);
        // Leaves slot 25 as the only free one. Window 0 is refused for its definition without
        // using it up, window 1 takes it, and window 2 finds nothing left.
        for (size_t i = 0; i < 25; ++i) audio.voice_table.slots[i].state = 2;
        title_ambient_sounds(state, audio, entries, {}, seed);
        EXPECT_EQ(state.sound_slots, (std::array<int32_t, 5>{-1, 25, -1, -1, -1}));
        // Freeing one slot lets window 2 succeed on the retry. Window 1 must be marked as playing
        // first, or it would be started again and compete for slot 0.
        audio.voice_table.slots[0].state = 0;
        title_slots_playing(audio);
        title_ambient_sounds(state, audio, entries, {}, seed);
        EXPECT_EQ(state.sound_slots, (std::array<int32_t, 5>{-1, 25, 0, -1, -1}));
    }
    {
        // a slot whose voice another request took over is started again
        TitleSceneState state;
        AudioState audio;
        const auto entries = title_entries();
        title_ambient_sounds(state, audio, entries, {}, seed);
        title_slots_playing(audio);
        // Window 1 started entry 5, so a request id of 9 no longer matches. Slots 0 to 2 are all
        // busy, which puts the new start in slot 3.
        audio.voice_table.slots[1].request_id = 9;
        title_ambient_sounds(state, audio, entries, {}, seed);
        EXPECT_EQ(state.sound_slots, (std::array<int32_t, 5>{0, 3, 2, -1, -1}));
    }
}

// The input's first member is the movie hold and its second the page. No audio is given here, and
// the frame still runs.
TEST(TitleTravelFrame, AMovieHoldsTheSceneAndItRestartsAfterwards) {
    TitleSceneState state;
    state.player.scene = title_scene(300);
    std::optional<SceneCamera> camera;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(title_travel_frame(state, {false, 2}, camera).ran);
    EXPECT_EQ(state.player.frame, 50);
    ASSERT_TRUE(camera.has_value());
    const SceneCamera before = *camera;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(title_travel_frame(state, {true, 2}, camera).ran);
    EXPECT_EQ(state.held, 1);
    EXPECT_EQ(state.player.frame, 50) << "held: nothing moves";
    EXPECT_EQ(state.frame_count, 50u);
    EXPECT_EQ(*camera, before);
    // The first call after the hold both restarts the scene and steps it, so it ends on frame 1
    // rather than 0.
    EXPECT_TRUE(title_travel_frame(state, {false, 2}, camera).ran);
    EXPECT_EQ(state.held, 0);
    EXPECT_EQ(state.player.frame, 1) << "the scene starts again";
    EXPECT_EQ(camera->position[0], f(1.0f));
    EXPECT_EQ(state.frame_count, 51u) << "the frame count only grows";

    // Without a scene the call reports that it did not run, and the frame count stays at 0.
    TitleSceneState empty;
    EXPECT_FALSE(title_travel_frame(empty, {false, 0}, camera).ran);
    EXPECT_EQ(empty.frame_count, 0u);
}

TEST(TitleTravelFrame, DrawRecordsTrailsAndWhoMixes) {
    AudioState audio;
    const auto entries = title_entries();
    struct Case {
        uint32_t page;
        bool with_audio;
        bool mix;
        std::array<uint8_t, 5> trails;
    };
    // Mixing is expected on pages 0 and 4, and only with audio supplied. The one trail belongs to
    // the last actor, on page 3.
    const Case cases[] = {
        {0, true, true, {0, 0, 0, 0, 0}},  {4, true, true, {0, 0, 0, 0, 0}},
        {3, true, false, {0, 0, 0, 0, 1}}, {0, false, false, {0, 0, 0, 0, 0}},
        {1, true, false, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The scene state is new for each case but the audio is shared, and its slots are not
        // marked as playing. The four cases with audio start three sounds each, 12 of the 26
        // slots, so every start still finds room.
        TitleSceneState state;
        state.player.scene = title_scene(300);
        state.player.chunk_frame = 10;
        std::optional<SceneCamera> camera;
        TitleTravelInput in{false, c.page};
        if (c.with_audio) {
            in.audio = &audio;
            in.entries = &entries;
        }
        const TitleTravelOutcome out = title_travel_frame(state, in, camera);
        EXPECT_EQ(out.mix, c.mix) << "page " << c.page;
        ASSERT_EQ(state.draws.size(), 5u);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(state.draws[i].trail, c.trails[i]) << "page " << c.page << " " << i;
        // Chunk frame 10 steps to 11, so actor 3 on the long track lies half-way between samples 5
        // and 6.
        const SpaceActorDraw& d = state.draws[3];
        EXPECT_EQ(d.actor, 3u);
        EXPECT_EQ(d.class_id, 40u);
        EXPECT_EQ(d.blend, f(0.5f));
        EXPECT_EQ(d.position, (std::array<Ps2Float, 3>{f(5.5f), f(11.0f), f(-5.5f)}));
        EXPECT_EQ(d.key_a, 5);
        EXPECT_EQ(d.key_b, 6);
        EXPECT_EQ(d.slot_state, 0u);
        EXPECT_EQ(d.heading, f(0.0f));
        // Window 0 is open from the first frame, so its slot is set exactly when audio was
        // supplied. The slot number depends on the earlier cases, so only its sign is checked.
        EXPECT_EQ(state.sound_slots[0] >= 0, c.with_audio) << "page " << c.page;
    }
}

// 1,400 frames of the two-chunk scene (end frame 300): a movie holds it on
// frames 500 to 519, the page is 0 until frame 699 and 3 afterwards; the
// voices play every sound they are given.
std::vector<uint64_t> title_run_digests() {
    TitleSceneState state;
    state.player.scene = title_scene(300);
    AudioState audio;
    const auto entries = title_entries();
    std::optional<SceneCamera> camera;
    std::vector<uint64_t> digests;
    for (uint32_t frame = 0; frame < 1400; ++frame) {
        const bool hold = frame >= 500 && frame < 520;
        // The 20 held frames do not advance state.frame_count, so it falls behind the loop
        // counter: after loop frame 740 it is 741 - 20 = 721. The sound windows follow the count,
        // not the loop.
        title_travel_frame(state, {hold, frame < 700 ? 0u : 3u, &audio, &entries}, camera);
        title_slots_playing(audio);
        Digest d;
        // Adding whether a camera exists keeps a frame without one distinct, since its values are
        // hashed only when present.
        d.add(state, audio.voice_seed, camera.has_value());
        for (const VoiceSlot& s : audio.voice_table.slots) d.add(s.request_id, s.state, s.bank_sound, s.position);
        if (camera) d.add(*camera);
        digests.push_back(d.finish());
    }
    return digests;
}

TEST(TitleSceneRun, FourteenHundredFramesTheSameEveryRunAndPinned) {
    const std::vector<uint64_t> first = title_run_digests();
    // Two runs in the same process must agree before the pins are compared, so a run that is not
    // repeatable is reported as such and not as a changed value.
    ASSERT_EQ(first, title_run_digests());
    Digest all;
    all.add(first);
    // Frames 519 and 520 are the last held frame and the first after the hold. The digest over all
    // frames catches a difference on frames not listed here; the pinned ones help to narrow down
    // where it began.
    const struct {
        uint32_t frame;
        uint64_t digest;
    } pinned[] = {{0, 8208905296656356420u},    {276, 8542047552585113891u},
                   {301, 10344563598273061909u},  {519, 9581759392395329131u},
                   {520, 18220579920250926531u}, {740, 17720093091143796567u},
                   {1399, 4539117815425689143u}};
    for (const auto& p : pinned) EXPECT_EQ(first[p.frame], p.digest) << "frame " << p.frame;
    EXPECT_EQ(all.finish(), 1239496146246326677u);
}

}  // namespace
}  // namespace qz::game
