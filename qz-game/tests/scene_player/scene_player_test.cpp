/*
 * Drives scene_player_step one frame at a time over small scenes built by the test writer, and
 * checks both the returned SceneFrame and the state left in the ScenePlayer. Scenes are shared as
 * const handles, while each player is a plain value that carries all progress from step to step.
 * Tests of the whole sequence start from new_player and pass through fade-in and black first; the
 * others start from playing_player, directly in the playing phase. The last test hashes every
 * frame of a long run and compares a few hashes with stored values.
 */
#include "qz-game/src/scene_player/scene_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/travel/fades.hpp"
#include "qz-game/tests/support/console_model.hpp"

namespace qz::game {
namespace {

using formats::CutScene;
using formats::SceneRegion;
using formats::testing::SceneChunkSpec;
using formats::testing::scene_chunk_of;
using formats::testing::scene_track_actor;
using SceneHandle = std::shared_ptr<const CutScene>;

// Builds a scene through the real loader, so the specs must pass its checks. A helper that returns
// a value can't use the ASSERT macros, so a failed load is recorded as a test failure and a null
// handle goes back to the caller.
SceneHandle load_scene(const std::vector<SceneChunkSpec>& chunks, uint64_t number, SceneRegion region) {
    auto scene = formats::load_scene_lump(formats::testing::scene_lump_of(chunks), number, region);
    if (!scene.ok()) {
        ADD_FAILURE() << scene.error().message();
        return nullptr;
    }
    return std::make_shared<const CutScene>(std::move(*scene));
}

// Scene 4, two NTSC chunks, 180 frames: cuts at chunk frames 5 and 41 of the
// first chunk and 11 of the second; actors of classes 0, 10, 533 and 1289,
// then 10 and 533; a subtitle in every language slot over frames 20 .. 40 and
// one in two languages over frames 100 .. 130.
SceneHandle two_chunk_scene(size_t first_chunk_keys = 49) {
    SceneChunkSpec c0 = scene_chunk_of(180, 0, SceneRegion::Ntsc, {5, 41});
    // The default of 49 keys is the least that plays the whole chunk: its last frame, 95, lies
    // between keys 47 and 48. ShortDataEndsTheSceneOnThatFrame passes fewer to make the track run
    // out.
    for (uint32_t cls : {0u, 10u, 533u, 1289u}) c0.actors.push_back(scene_track_actor(cls, first_chunk_keys));
    c0.subtitles = {{20, 40, {std::string("en"), std::string("slot1"), std::string("slot2"), std::string("slot3"),
                              std::string("slot4")}}};
    SceneChunkSpec c1 = scene_chunk_of(180, 1, SceneRegion::Ntsc, {11});
    // 43 keys are just enough here: the last played frame, 179, is chunk frame 179 - 96 = 83,
    // halfway between keys 41 and 42.
    for (uint32_t cls : {10u, 533u}) c1.actors.push_back(scene_track_actor(cls, 43));
    // Subtitle ranges count scene frames, not chunk frames. This one is stored in the second
    // chunk, which begins at scene frame 96, and still starts at 100. Only two slots are given, so
    // the higher languages meet a subtitle without a text of their own.
    c1.subtitles = {{100, 130, {std::string("Hello"), std::string("Bonjour")}}};
    return load_scene({c0, c1}, 4, SceneRegion::Ntsc);
}

// One chunk of `end` frames without actors.
SceneHandle short_scene(int16_t end, SceneRegion region = SceneRegion::Ntsc) {
    // Without actors no track can run short, so the scene lasts until its end frame. The number 9
    // comes back in the speech command that PhasesAndFrameKinds checks.
    return load_scene({scene_chunk_of(end, 0, region)}, 9, region);
}

// Leaves the phase at its default, so the first step is the first fade-in frame and scene frame 1
// comes only with the twelfth step.
ScenePlayer new_player(SceneHandle scene) {
    ScenePlayer p;
    p.scene = std::move(scene);
    p.fade_in_cover = ps2::kOne;
    p.subtitles_on = 1;
    return p;
}

// A player already in its playing phase with the fade-in cover gone.
ScenePlayer playing_player(SceneHandle scene) {
    // With the opening phases left out, step n shows scene frame n, which the tests use to aim at
    // a frame. The zero cover matters as well, because a free skip is refused while the cover is
    // up.
    ScenePlayer p = new_player(std::move(scene));
    p.phase = kScenePlaying;
    p.fade_in_cover = ps2::kZero;
    return p;
}

// Keeps the order of the commands, so comparing the result with a list also catches an extra,
// missing or repeated command.
std::vector<uint32_t> audio_kinds(const SceneFrame& f) {
    std::vector<uint32_t> out;
    for (const auto& c : f.audio) out.push_back(c.kind);
    return out;
}

// Plays a 30-frame scene well past its end. Step 10 is the last black frame, so step 10 + n shows
// scene frame n, and the end at frame 30 falls on step 40. Twelve fade-out steps follow, then the
// report on step 53.
TEST(ScenePlayer, PhasesAndFrameKinds) {
    ScenePlayer p = new_player(short_scene(30));
    p.language = 3;
    std::vector<SceneFrame> frames;
    for (int i = 0; i < 60; ++i) frames.push_back(scene_player_step(p, 0));

    struct Range {
        size_t first, last;
        uint32_t kind;
        int32_t phase_after;
        uint32_t fade_count;  // 0: the cover below
        float cover;
        uint8_t new_camera;
    };
    // The ranges are inclusive and leave no gap over the 60 steps. The black phase takes two rows
    // because its last step, 10, already reports a new camera.
    const Range ranges[] = {
        {0, 5, kSceneFrameFadeIn, kSceneBlack, 6, 0.0f, 0},
        {6, 9, kSceneFrameBlack, kSceneBlack, 0, 1.0f, 0},
        {10, 10, kSceneFrameBlack, kScenePlaying, 0, 1.0f, 1},
        {11, 39, kSceneFramePlaying, kScenePlaying, 0, 0.0f, 1},
        {40, 40, kSceneFrameEnding, kSceneFadeOut, 0, 0.0f, 0},
        {41, 52, kSceneFrameFadeOut, kSceneEndReport, 12, 0.0f, 0},
        {53, 59, kSceneFrameFinished, kSceneFinished, 0, 1.0f, 0},
    };
    for (const Range& r : ranges) {
        for (size_t i = r.first; i <= r.last; ++i) {
            const SceneFrame& f = frames[i];
            // Step 10 continues the black phase that began at step 6, so its row adds 4: the phase
            // frame runs 0 to 3 over steps 6 to 9 and is 4 on step 10.
            const uint32_t local = uint32_t(i - r.first) + (r.first == 10 ? 4u : 0u);
            EXPECT_EQ(f.kind, r.kind) << i;
            EXPECT_EQ(f.new_camera, r.new_camera) << i;
            if (r.fade_count != 0) {
                // During a fade the cover isn't constant, so it is compared with fade_factor for
                // the same length and phase frame: 6 frames in, 12 frames out.
                EXPECT_EQ(f.phase_frame, local) << i;
                EXPECT_EQ(f.cover, fade_factor(r.fade_count, local).cover) << i;
            } else if (r.kind != kSceneFramePlaying) {
                // Playing frames are left out because the fade-in cover is still falling over the
                // first of them; InstantCoverStartsBlackAndFadeInCoverFallsBy034 checks those
                // values.
                EXPECT_EQ(f.cover, r.cover) << i;
            }
            if (r.kind == kSceneFrameBlack) {
                EXPECT_EQ(f.phase_frame, local) << i;
            }
            // The report is given once. Steps 54 to 59 are finished frames too, but carry neither
            // a report nor a sound command.
            EXPECT_EQ(f.end_report.has_value(), i == 53) << i;
            const std::vector<uint32_t> kinds = audio_kinds(f);
            const std::vector<uint32_t> want = i == 7    ? std::vector<uint32_t>{kSceneAudioSpeech}
                                               : i == 40 ? std::vector<uint32_t>{kSceneAudioStopSpeech}
                                               : i == 53 ? std::vector<uint32_t>{kSceneAudioEnd}
                                                         : std::vector<uint32_t>{};
            EXPECT_EQ(kinds, want) << i;
        }
    }
    // The speech starts on the second black step, ahead of the picture. Counting step 10 as scene
    // frame 0, step 7 is frame -3, the value expected here.
    EXPECT_EQ(frames[7].audio[0], (SceneAudioCommand{kSceneAudioSpeech, -3, 3, 9, 3}));
    EXPECT_EQ(frames[53].audio[0], (SceneAudioCommand{kSceneAudioEnd, 30, 0, 0, 0}));
    EXPECT_EQ(*frames[53].end_report, (SceneEndReport{0.63f, 30, 0}));
    EXPECT_EQ(frames[39].frame, 29);
    EXPECT_EQ(frames[40].frame, 30);
    EXPECT_EQ(frames[40].camera, frames[39].camera);  // the last picture stays
    EXPECT_EQ(frames[40].fade_in_cover, ps2::kZero);
    EXPECT_EQ(frames[52].cover, 1.0f);
    EXPECT_EQ(frames[53].fade_in_cover, ps2::kZero);
    EXPECT_EQ(p.phase, kSceneFinished);
    EXPECT_EQ(p.cover, 1.0f);  // the fade out's last cover
}

TEST(ScenePlayer, InstantCoverStartsBlackAndFadeInCoverFallsBy034) {
    ScenePlayer p = new_player(short_scene(30));
    p.instant_cover = 1;
    // With the instant cover set, all six fade-in steps are fully black instead of following the
    // fade curve. The five steps after them use up the black phase, so the next one is the first
    // playing frame.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(scene_player_step(p, 0).cover, 1.0f) << i;
    for (int i = 0; i < 5; ++i) (void)scene_player_step(p, 0);

    namespace cm = test::console_model;
    const Ps2Float step = Ps2Float::from_host(0.34f);
    // The expected values come from the console model's subtraction, since the cover is compared
    // bit for bit and host rounding could differ in the last bit. The host floats below are only
    // compared within a tolerance. The sequence is 1 - 0.34 = 0.66, then 0.32, then -0.02, which
    // becomes 0.
    const Ps2Float first = cm::sub(ps2::kOne, step), second = cm::sub(first, step);
    const SceneFrame f1 = scene_player_step(p, 0), f2 = scene_player_step(p, 0), f3 = scene_player_step(p, 0);
    EXPECT_EQ(f1.fade_in_cover, first);
    EXPECT_NEAR(f1.cover, 0.66f, 1e-6f);
    EXPECT_EQ(f2.fade_in_cover, second);
    EXPECT_NEAR(f2.cover, 0.32f, 1e-6f);
    EXPECT_EQ(f3.fade_in_cover.bits, 0u);  // the negative result is clamped
    EXPECT_EQ(f3.cover, 0.0f);

    // A cover word with the exponent 255 is reported saturated.
    ScenePlayer big = playing_player(short_scene(30));
    big.fade_in_cover = Ps2Float::from_bits(0x7fffffffu);
    const SceneFrame f = scene_player_step(big, 0);
    EXPECT_EQ(f.fade_in_cover.bits, 0x7f7fffffu);
    EXPECT_EQ(f.cover, Ps2Float::from_bits(0x7f7fffffu).to_host());
    // Saturation touches only the reported copy; the player's own word keeps its bits.
    EXPECT_EQ(big.fade_in_cover.bits, 0x7fffffffu);
}

// Start ends the scene early when the four shoulder buttons are held, or when skipping is free: a
// nonzero word, either flag, or a count of 0 or less. The free cases also show a lower limit at
// scene frame 18 and the need for the fade-in cover to be gone.
TEST(ScenePlayer, SkipRule) {
    const uint32_t chord = kScenePadL2 | kScenePadR2 | kScenePadL1 | kScenePadR1;
    struct Case {
        const char* name;
        uint32_t skip_word;
        int32_t skip_count;
        uint8_t flag_a, flag_b;
        int32_t press_at;  // the scene frame whose step sees the press
        uint32_t held, pressed;
        float fade_in;
        int32_t ends_at;  // the frame of the ending frame
        uint8_t skipped;
    };
    // The cover cases start at 7.0 and lose 0.34 a step: 0.88 is left on frame 18, 0.2 on frame
    // 20, and frame 21 clamps it to 0. A press on frame 21 already works, so the rule sees the
    // cover after that step's subtraction. The mask 0xFFFFF7FF sets every bit but 0x800 and must
    // not skip. On frame 180 the normal end wins over the press, so skipped stays 0.
    const Case cases[] = {
        {"start alone without free skip", 0, 1, 0, 0, 18, 0, kScenePadStart, 0.0f, 180, 0},
        {"chord and start", 0, 1, 0, 0, 18, chord, kScenePadStart, 0.0f, 18, 1},
        {"chord without R1", 0, 1, 0, 0, 18, chord & ~kScenePadR1, kScenePadStart, 0.0f, 180, 0},
        {"chord without L2", 0, 1, 0, 0, 18, chord & ~kScenePadL2, kScenePadStart, 0.0f, 180, 0},
        {"start held, not pressed", 0, 1, 0, 0, 18, chord | kScenePadStart, 0, 0.0f, 180, 0},
        {"free by word, frame 17", 7, 1, 0, 0, 17, 0, kScenePadStart, 0.0f, 180, 0},
        {"free by word, frame 18", 7, 1, 0, 0, 18, 0, kScenePadStart, 0.0f, 18, 1},
        {"free by first flag", 0, 1, 1, 0, 50, 0, kScenePadStart, 0.0f, 50, 1},
        {"free by second flag", 0, 1, 0, 1, 50, 0, kScenePadStart, 0.0f, 50, 1},
        {"free by count 0", 0, 0, 0, 0, 50, 0, kScenePadStart, 0.0f, 50, 1},
        {"free by negative count", 0, -3, 0, 0, 50, 0, kScenePadStart, 0.0f, 50, 1},
        {"free, cover still up", 7, 1, 0, 0, 18, 0, kScenePadStart, 7.0f, 180, 0},
        {"free, cover just gone", 7, 1, 0, 0, 21, 0, kScenePadStart, 7.0f, 21, 1},
        {"free, other buttons", 7, 1, 0, 0, 30, 0, 0xFFFFF7FFu, 0.0f, 180, 0},
        {"skip on the end frame", 7, 1, 0, 0, 180, 0, kScenePadStart, 0.0f, 180, 0},
    };
    const SceneHandle scene = two_chunk_scene();
    for (const Case& c : cases) {
        ScenePlayer p = playing_player(scene);
        p.skip_word = c.skip_word;
        p.skip_count = c.skip_count;
        p.skip_flag_a = c.flag_a;
        p.skip_flag_b = c.flag_b;
        p.fade_in_cover = Ps2Float::from_host(c.fade_in);
        int32_t ended = -1;
        for (int32_t frame = 1; frame <= 200 && ended < 0; ++frame) {
            // The held buttons stay down on every step while the press lasts for one, so the chord
            // alone, or Start merely held, must never end the scene.
            const uint64_t pad = frame == c.press_at ? scene_pad(c.held, c.pressed) : scene_pad(c.held, 0);
            const SceneFrame f = scene_player_step(p, pad);
            // A skip takes effect in the step that sees the press, so the ending frame carries
            // that same frame number. If no ending came within 200 steps, -1 would remain and fail
            // the comparison.
            if (f.kind == kSceneFrameEnding) ended = f.frame;
        }
        EXPECT_EQ(ended, c.ends_at) << c.name;
        EXPECT_EQ(p.skipped, c.skipped) << c.name;
    }
}

// The key is half the chunk frame, rounded down, and odd frames blend halfway to the next key.
// Frame 95 gives key 47 with weight 0.5. On a cut the weight is 1 instead, so actors jump to the
// next key with the camera: frame 5 shows key 3 whole, not 2.5.
TEST(ScenePlayer, ActorKeysSitOnKeysAndBlendOnOddFrames) {
    ScenePlayer p = playing_player(two_chunk_scene());
    // The empty entry at index 0 makes the index equal to the scene frame, as the first step
    // already shows frame 1.
    std::vector<SceneFrame> frames{SceneFrame{}};  // index = frame
    for (int i = 0; i < 179; ++i) frames.push_back(scene_player_step(p, 0));
    struct Case {
        int32_t frame;
        uint64_t chunk;
        uint8_t key;
        float weight;
        size_t actors;
    };
    const Case cases[] = {
        {1, 0, 0, 0.5f, 4},  {2, 0, 1, 0.0f, 4},  {5, 0, 2, 1.0f, 4},  {41, 0, 20, 1.0f, 4}, {42, 0, 21, 0.0f, 4},
        {95, 0, 47, 0.5f, 4}, {96, 1, 0, 0.0f, 2}, {97, 1, 0, 0.5f, 2}, {107, 1, 5, 1.0f, 2}, {179, 1, 41, 0.5f, 2},
    };
    const uint32_t classes0[] = {0, 10, 533, 1289}, classes1[] = {10, 533};
    for (const Case& c : cases) {
        const SceneFrame& f = frames[size_t(c.frame)];
        ASSERT_EQ(f.kind, kSceneFramePlaying) << c.frame;
        ASSERT_EQ(f.actor_keys.size(), c.actors) << c.frame;
        for (size_t j = 0; j < c.actors; ++j) {
            const SceneActorKey& k = f.actor_keys[j];
            // The writer's tracks put key k at (k, 2k, -k), so the blended position follows from
            // key plus weight. For frame 95 that is 47.5, giving 47.5, 95 and -47.5.
            const float at_key = float(c.key) + c.weight;
            EXPECT_EQ(k, (SceneActorKey{j, c.chunk, c.chunk == 0 ? classes0[j] : classes1[j],
                                        Ps2Float::from_host(c.weight), Ps2Float::from_host(at_key),
                                        Ps2Float::from_host(2.0f * at_key), Ps2Float::from_host(-at_key), c.key,
                                        uint8_t(c.key + 1)}))
                << c.frame << " actor " << j;
        }
        // The camera is the key of this chunk frame.
        const uint32_t chunk_frame = uint32_t(c.frame) - (c.chunk == 0 ? 0u : 96u);
        EXPECT_EQ(f.camera, scene_camera_eval(p.scene->chunks[c.chunk].cameras[chunk_frame])) << c.frame;
        EXPECT_EQ(f.camera.cut, c.weight == 1.0f ? 1 : 0) << c.frame;
    }
    // The last step showed scene frame 179, which is 83 frames into the second chunk.
    EXPECT_EQ(p.chunk_index, 1u);
    EXPECT_EQ(p.chunk_frame, 83u);
}

// An NTSC chunk holds 96 frames. Here step 80 must move to the second chunk and show its first
// camera in the same step, with no frame lost or repeated at the border.
TEST(ScenePlayer, PalChunksHoldEightyFrames) {
    const SceneHandle scene =
        load_scene({scene_chunk_of(100, 0, SceneRegion::Pal), scene_chunk_of(100, 1, SceneRegion::Pal)}, 2,
                   SceneRegion::Pal);
    ScenePlayer p = playing_player(scene);
    for (int i = 0; i < 79; ++i) (void)scene_player_step(p, 0);
    EXPECT_EQ(p.chunk_index, 0u);
    EXPECT_EQ(p.chunk_frame, 79u);
    const SceneFrame f = scene_player_step(p, 0);
    EXPECT_EQ(f.frame, 80);
    EXPECT_EQ(p.chunk_index, 1u);
    EXPECT_EQ(p.chunk_frame, 0u);
    EXPECT_EQ(f.camera, scene_camera_eval(scene->chunks[1].cameras[0]));
}

TEST(ScenePlayer, SubtitleOfTheFrameInTheLanguagesSlot) {
    const SceneHandle scene = two_chunk_scene();
    struct Case {
        uint64_t language;
        int32_t frame;
        uint8_t on;
        const char* text;  // nullptr: none
        uint32_t range;
    };
    // Languages 2, 3 and 5 read the slot one below their number, while 0, 1, 6 and 99 fall back to
    // the first slot. Both ends of a range are included: frames 20 and 40 show the text, 19 and 41
    // don't. The range word holds the first frame in the low half and the last in the high half.
    // Language 3 at frame 110 reads a slot the subtitle was not given, and a subtitle with its
    // range is still reported.
    const Case cases[] = {
        {0, 20, 1, "en", 20 | 40u << 16},    {1, 30, 1, "en", 20 | 40u << 16},  {2, 30, 1, "slot1", 20 | 40u << 16},
        {3, 40, 1, "slot2", 20 | 40u << 16}, {5, 40, 1, "slot4", 20 | 40u << 16}, {6, 30, 1, "en", 20 | 40u << 16},
        {99, 30, 1, "en", 20 | 40u << 16},   {0, 19, 1, nullptr, 0},             {0, 41, 1, nullptr, 0},
        {0, 30, 0, nullptr, 0},              {2, 110, 1, "Bonjour", 100 | 130u << 16},
        {3, 110, 1, "", 100 | 130u << 16},   {0, 131, 1, nullptr, 0},
    };
    for (const Case& c : cases) {
        ScenePlayer p = playing_player(scene);
        p.language = c.language;
        p.subtitles_on = c.on;
        SceneFrame f;
        for (int32_t i = 0; i < c.frame; ++i) f = scene_player_step(p, 0);
        ASSERT_EQ(f.frame, c.frame);
        if (c.text == nullptr) {
            EXPECT_FALSE(f.subtitle.has_value()) << c.language << " " << c.frame;
            // The player's own copy must be cleared too, or an old line would stay after its last
            // frame.
            EXPECT_FALSE(p.subtitle.has_value());
            continue;
        }
        ASSERT_TRUE(f.subtitle.has_value()) << c.language << " " << c.frame;
        const std::string text(f.subtitle->text.begin(), f.subtitle->text.end());
        EXPECT_EQ(text, c.text) << c.language << " " << c.frame;
        EXPECT_EQ(f.subtitle->range, c.range);
        EXPECT_EQ(p.subtitle, f.subtitle);
    }
}

TEST(ScenePlayer, SubtitleStaysOnTheEndingFrameAndLeavesWithTheEndReport) {
    ScenePlayer p = playing_player(two_chunk_scene());
    p.skip_word = 1;
    SceneFrame f;
    for (int32_t i = 0; i < 25; ++i) f = scene_player_step(p, 0);
    // This is scene frame 26, inside the range 20 to 40 and past the limit for a free skip, so the
    // scene ends with a line on screen. The line then has to last through the twelve fade-out
    // steps.
    f = scene_player_step(p, scene_pad(0, kScenePadStart));
    EXPECT_EQ(f.kind, kSceneFrameEnding);
    ASSERT_TRUE(f.subtitle.has_value());
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(scene_player_step(p, 0).subtitle.has_value());
    f = scene_player_step(p, 0);
    EXPECT_EQ(f.kind, kSceneFrameFinished);
    EXPECT_FALSE(f.subtitle.has_value());
    EXPECT_EQ(f.end_report->skipped, 1);
}

// A chunk short of camera keys, or an actor short of position keys, ends the
// scene on that frame with one warning, as its end frame would.
TEST(ScenePlayer, ShortDataEndsTheSceneOnThatFrame) {
    struct Case {
        const char* name;
        size_t first_chunk_keys;
        size_t cameras_kept;  // of the second chunk; 0: all
        int32_t ends_at;
        const char* names;
    };
    // A frame needs the key after its own even when it sits exactly on a key. With 20 keys, 0 to
    // 19, frame 37 blends 18 and 19, but frame 38 asks for key 20 and ends the scene. With 21 keys
    // the same happens at frame 40. A camera table cut to 30 entries lacks chunk frame 30, which
    // is scene frame 96 + 30 = 126.
    const Case cases[] = {
        {"actor track", 20, 0, 38, "scene 4: chunk 0 actor 0 has no position key 20 for chunk frame 38"},
        {"one key more", 21, 0, 40, "scene 4: chunk 0 actor 0 has no position key 21 for chunk frame 40"},
        {"camera table", 49, 30, 126, "scene 4: chunk 1 has no camera key for chunk frame 30 (scene frame 126)"},
    };
    for (const Case& c : cases) {
        SceneHandle scene = two_chunk_scene(c.first_chunk_keys);
        if (c.cameras_kept != 0) {
            // The handle points to a const scene, so the camera table is shortened in a copy.
            auto edited = std::make_shared<CutScene>(*scene);
            edited->chunks[1].cameras.resize(c.cameras_kept);
            scene = edited;
        }
        ScenePlayer p = playing_player(scene);
        SceneFrame last_played, f;
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 200; ++i) {
            f = scene_player_step(p, 0);
            if (f.kind != kSceneFramePlaying) break;
            last_played = f;
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.kind, kSceneFrameEnding) << c.name;
        EXPECT_EQ(f.frame, c.ends_at) << c.name;
        EXPECT_EQ(f.cover, 0.0f);
        EXPECT_EQ(audio_kinds(f), std::vector<uint32_t>{kSceneAudioStopSpeech});
        // The ending frame must repeat the last complete picture: neither the camera nor the
        // actors may show part of the frame that failed.
        EXPECT_EQ(f.camera, last_played.camera) << c.name;
        EXPECT_EQ(f.actor_keys, last_played.actor_keys) << c.name;
        EXPECT_NE(err.find(c.names), std::string::npos) << err;
        // One newline means one warning, so the fault isn't reported again for the other actors
        // that are just as short.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(p.phase, kSceneFadeOut);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(scene_player_step(p, 0).kind, kSceneFrameFadeOut);
        const SceneFrame report = scene_player_step(p, 0);
        // Ending for lack of data doesn't count as a skip by the player.
        EXPECT_EQ(report.end_report->skipped, 0) << c.name;
    }
}

TEST(ScenePlayer, SceneWithoutChunksStops) {
    ScenePlayer p = playing_player(std::make_shared<const CutScene>());
    // Each death check runs its statement in a child process, so the abort doesn't end the test
    // program.
    EXPECT_DEATH((void)scene_player_step(p, 0), "index out of bounds");
    ScenePlayer unloaded;
    unloaded.phase = kSceneBlack;
    // Phase frame 1 of the black phase is the step on which PhasesAndFrameKinds expects the speech
    // command, so this step needs a scene.
    unloaded.phase_frame = 1;
    EXPECT_DEATH((void)scene_player_step(unloaded, 0), "no scene loaded");
}

// ---- the pinned run --------------------------------------------------------

// 300 frames of the two-chunk scene: Start alone during the fade-in cover and
// later (no free skip), then the four shoulders with Start at scene frame 170.
std::vector<uint64_t> scene_player_run_digests(int32_t& ended_at, uint8_t& skipped) {
    // Eleven opening steps come first, so step i shows scene frame i - 10: Start at i = 60 falls
    // on frame 50, and the full chord at i = 180 on frame 170.
    ScenePlayer p = new_player(two_chunk_scene());
    p.language = 2;
    const uint32_t chord = kScenePadL2 | kScenePadR2 | kScenePadL1 | kScenePadR1;
    std::vector<uint64_t> out;
    for (int i = 0; i < 300; ++i) {
        uint64_t pad = 0;
        if (i == 13 || i == 60) pad = scene_pad(0, kScenePadStart);
        if (i == 180) pad = scene_pad(chord, kScenePadStart);
        if (i > 170 && i < 180) pad = scene_pad(chord, 0);
        const SceneFrame f = scene_player_step(p, pad);
        if (f.kind == kSceneFrameEnding) ended_at = f.frame;
        // A fresh digest for each frame covers that frame and the player after it, so a mismatch
        // isn't carried on by the digest itself.
        Digest d;
        d.add(f, p);
        out.push_back(d.finish());
    }
    skipped = p.skipped;
    return out;
}

TEST(ScenePlayer, PinnedRunOfThreeHundredFrames) {
    int32_t ended_at = 0;
    uint8_t skipped = 0;
    // Two runs from new players must agree first; otherwise a difference from the stored values
    // could come from state outside the player.
    const std::vector<uint64_t> a = scene_player_run_digests(ended_at, skipped), b = scene_player_run_digests(ended_at, skipped);
    ASSERT_EQ(a, b);
    EXPECT_EQ(ended_at, 170);
    EXPECT_EQ(skipped, 1);
    // The last two values are equal because the scene ended at step 180 and its report came at
    // step 193; after that neither the frame nor the player changes. Any change to what the digest
    // covers alters these numbers, and a failure prints the value found.
    const std::pair<size_t, uint64_t> pinned[] = {
        {0, 0x773e12b23e90a8c4u},   {60, 0xcb03dd3e183f40afu},  {120, 0xfa75f7e5cdd6b5e4u},
        {180, 0xd974a5b468996c2cu}, {240, 0x5824573f662b21d6u}, {299, 0x5824573f662b21d6u},
    };
    for (auto [i, want] : pinned) EXPECT_EQ(a[i], want) << i << std::hex << " 0x" << a[i];
}

}  // namespace
}  // namespace qz::game
