// The level-flow, scene and hero-snapshot requests of class code, and the
// drain that turns pending scene commands into scene requests.
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"

#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::game {
namespace {

// Inputs and expectations are both built through this conversion, so the comparisons below are
// made between Ps2Float values and not between host floats.
Ps2Float flow_f(float v) { return Ps2Float::from_host(v); }
using P3 = std::array<Ps2Float, 3>;

// The context, fake sound, call log and group table for one test. The context and the sound hold
// pointers into the rig, so a copied rig would still point at the members of the first one; each
// test builds its own in place.
struct FlowRig {
    test::CreatureLevel level{2};
    // Built from the level, so the level has to stay declared above it: members are initialized in
    // declaration order.
    ServicesContext ctx = level.ctx();
    test::CallLog log;
    test::RecordingSound sound;
    LevelGroupRecords groups;
    FlowRig() {
        // The sound is joined to the log here but not handed to the context. A test that expects
        // sound calls sets ctx.sound itself.
        sound.log = &log;
        ctx.level_groups = &groups;
    }
    GameState& game() { return level.game(); }
    // The cache is an optional pair of the frame and the snapshot. value() throws while nothing
    // has been refreshed, so a test that expects no snapshot must ask has_value() instead.
    const HeroSnapshot& snapshot() { return game().hero_snapshot_cache.value().second; }
    // The kinds in slot order, with 255 for a slot still free: one override written into a new
    // snapshot reads as {kind, 255, 255, 255}.
    std::vector<uint8_t> override_kinds() {
        std::vector<uint8_t> k;
        for (const HeroOverride& o : snapshot().overrides) k.push_back(o.kind);
        return k;
    }
    // An open help message whose voice is still speaking.
    void open_help() {
        // Entry 1 of the table is 12, and 30000 + 12 = 30012 is the talk value, so the voice
        // counts as this line's own. The remaining fields get values that differ from what closing
        // leaves (0, 5 and -1), so that a close that skips one of them shows.
        HelpState& h = game().help_state;
        h.open = 1;
        h.kind = 1;
        h.after_kind = 7;
        h.entry_index = 1;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{0xFFFF, 12});
        h.talk_value = 30012;
        h.talk_state = 2;
        h.reset_word = 40;
    }
};

// Each request with the hero alive and without health: the level-flow list,
// the flow mode and word, the help message and the overrides.
TEST(LevelFlowRequests, EachKindFillsItsRecord) {
    // One request and the whole state expected after it. The health is an input, since kinds 0 and
    // 10 turn into an override of kind 3 when it is 0.
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture; each row has to
        // spell out its arguments inside its own lambda.
        void (*call)(ServicesContext&);
        int32_t health;
        std::vector<FlowRequest> flow;
        uint32_t flow_mode;
        bool help_closed;
        std::vector<uint8_t> overrides;  // empty: no snapshot refreshed
    };
    const auto no = std::vector<uint8_t>{};
    // The rows pair up around the edges of each argument. Kinds 8 and 10 take 0 but drop a
    // negative value, while kind 9 queues -2 as it is; kind 2 drops 255, and kind 3 stores
    // 0xFFFFFFFF as -1. Kinds 1 and 8 are queued even at health 0. The argument 0x123456789A needs
    // more than 32 bits, so a narrowed field would fail the first row.
    const Case cases[] = {
        {"kind 0", [](ServicesContext& c) { level_request_0(c, 0x123456789A, 9); }, 4, {{0, 9, 0x123456789A}}, 2, true,
         {0, 255, 255, 255}},
        {"kind 0 without health", [](ServicesContext& c) { level_request_0(c, 0x1234, 9); }, 0, {}, 0, false,
         {3, 255, 255, 255}},
        {"kind 1", [](ServicesContext& c) { level_request_1(c, 77); }, 0, {{1, 77, 0}}, 1, true, no},
        {"kind 2", [](ServicesContext& c) { level_request_2(c, 6); }, 4, {{2, 6, 0}}, 0, false, no},
        {"kind 2 for no group", [](ServicesContext& c) { level_request_2(c, 255); }, 4, {}, 0, false, no},
        {"kind 3", [](ServicesContext& c) { level_request_3(c, 0xFFFFFFFF); }, 4, {{3, -1, 0}}, 0, false, no},
        {"kind 5", [](ServicesContext& c) { level_request_5(c); }, 4, {{5, 0, 0}}, 0, false, no},
        {"kind 10", [](ServicesContext& c) { level_request_10(c, 31); }, 4, {{10, 31, 0}}, 0, true, no},
        {"kind 10 negative", [](ServicesContext& c) { level_request_10(c, -1); }, 4, {}, 0, false, no},
        {"kind 10 of 0", [](ServicesContext& c) { level_request_10(c, 0); }, 4, {{10, 0, 0}}, 0, true, no},
        {"kind 10 without health", [](ServicesContext& c) { level_request_10(c, 31); }, 0, {}, 0, false,
         {3, 255, 255, 255}},
        {"kind 7", [](ServicesContext& c) { level_request_7(c); }, 4, {{7, 0, 0}}, 7, false, no},
        {"kind 8", [](ServicesContext& c) { level_request_8(c, 11); }, 4, {{8, 11, 0}}, 1, true, no},
        {"kind 8 of 0", [](ServicesContext& c) { level_request_8(c, 0); }, 0, {{8, 0, 0}}, 1, true, no},
        {"kind 8 negative", [](ServicesContext& c) { level_request_8(c, -1); }, 4, {}, 0, false, no},
        {"kind 9", [](ServicesContext& c) { level_request_9(c, 33); }, 4, {{9, 33, 0}}, 3, false, no},
        {"kind 9 negative", [](ServicesContext& c) { level_request_9(c, -2); }, 4, {{9, -2, 0}}, 3, false, no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each row: the request list, the closed help message and the snapshot would
        // otherwise carry over into the next one.
        FlowRig rig;
        // Not 0, so that the clearing done along with flow mode 2 can be told from a word left
        // alone.
        rig.game().flow_word = 5;
        rig.ctx.hero.health = c.health;
        rig.open_help();
        c.call(rig.ctx);
        EXPECT_EQ(rig.game().flow_requests, c.flow);
        EXPECT_EQ(rig.game().flow_mode, c.flow_mode);
        const HelpState& h = rig.game().help_state;
        EXPECT_EQ(h.open, c.help_closed ? 0 : 1);
        // A closed message always ends at 5 here because open_help() sets up a matching voice. The
        // cases where the voice goes on although the message closes have their own test below.
        EXPECT_EQ(h.talk_state, c.help_closed ? 5u : 2u);
        EXPECT_EQ(h.after_kind, c.help_closed ? 0u : 7u);
        EXPECT_EQ(h.reset_word, c.help_closed ? -1 : 40);
        // The word is cleared only in the row that ends in mode 2, which is kind 0 with health; in
        // the other rows the 5 has to survive, even where the help message is closed.
        EXPECT_EQ(rig.game().flow_word, c.flow_mode == 2 ? 0u : 5u);
        // An empty list means that the request must not even create a snapshot, which is stricter
        // than finding four free slots.
        if (c.overrides.empty()) {
            EXPECT_FALSE(rig.game().hero_snapshot_cache.has_value());
        } else {
            EXPECT_EQ(rig.override_kinds(), c.overrides);
        }
    }
}

TEST(LevelFlowRequests, KindZeroWritesStateOverrideOneWithArgumentHundred) {
    FlowRig rig;
    level_request_0(rig.ctx, 1, 2);
    // The request writes into the first free slot, which is slot 0 in a new snapshot. The 100
    // can't come from the call, whose arguments are 1 and 2.
    const HeroOverride& o = rig.snapshot().overrides[0];
    EXPECT_EQ(o.byte_arg, 1);
    EXPECT_EQ(o.word_arg, 100u);
}

// The help voice is told to stop only while it is the open line's voice and
// not already stopping.
TEST(LevelFlowRequests, ClosingHelpStopsOnlyItsOwnSpeakingVoice) {
    struct Case {
        const char* what;
        uint32_t kind, talk_value, talk_state;
        uint64_t line;
        uint32_t state_after;
    };
    const Case cases[] = {
        {"its voice speaking", 1, 30012, 2, 1, 5},
        {"another voice", 1, 30013, 2, 1, 2},
        {"mode 2", 2, 30012, 2, 1, 2},
        {"already stopping (6)", 1, 30012, 6, 1, 6},
        {"already ended (7)", 1, 30012, 7, 1, 7},
        {"an empty line", 1, 29999, 2, 0, 2},
        {"no such line", 1, 30012, 2, 9, 2},
        {"no such line is no voice, not even 29998", 1, 29998, 2, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowRig rig;
        // Has to come before the assignments below, which replace single fields of the open
        // message with those of the case.
        rig.open_help();
        HelpState& h = rig.game().help_state;
        h.kind = c.kind;
        h.talk_value = c.talk_value;
        h.talk_state = c.talk_state;
        h.entry_index = c.line;
        // Kind 1 serves as the trigger because it closes the help message without needing health.
        level_request_1(rig.ctx, 0);
        EXPECT_EQ(h.talk_state, c.state_after);
        // The message itself closes in every case; only the order to the voice depends on the
        // match.
        EXPECT_EQ(h.open, 0);
        EXPECT_EQ(h.kind, 0u);
    }
}

TEST(LevelFlowRequests, PendingFindsAQueuedRequestBeforeTheGroupTable) {
    FlowRig rig;
    rig.game().current_level = 3;
    rig.groups.level = 3;
    // 255 marks group 4 as pending in the table. It counts only while the table's level equals the
    // current level, so both are set to 3 above.
    rig.groups.states[4] = 255;
    EXPECT_FALSE(level_request_pending(rig.ctx, 6));
    // Queues {2, 6, 0} in the flow list while the group table stays as it was, so the answer for 6
    // can only come from the queue.
    level_request_2(rig.ctx, 6);  // earlier in the same tick
    EXPECT_TRUE(level_request_pending(rig.ctx, 6));
    EXPECT_TRUE(level_request_pending(rig.ctx, 4));
    EXPECT_FALSE(level_request_pending(rig.ctx, 5));
    // 262 has 6 as its low byte. The group must be compared at full width, or this would find the
    // queued request for 6.
    EXPECT_FALSE(level_request_pending(rig.ctx, 256 + 6));
    // Another level's table entry does not count.
    rig.groups.level = 2;
    EXPECT_FALSE(level_request_pending(rig.ctx, 4));
}

TEST(SceneRequests, EachKindFillsItsRecord) {
    FlowRig rig;
    // Differs from the 8 passed to kind 5 below, so that the level and the argument can't be
    // swapped unnoticed in the record.
    rig.game().current_level = 7;
    const P3 a{flow_f(1), flow_f(2), flow_f(3)}, b{flow_f(4), flow_f(5), flow_f(6)};
    scene_request_0(rig.ctx, a, b, 3, 0xABCD, 9);
    scene_request_1(rig.ctx, {1, 2, 3}, {4, 5});
    scene_request_5(rig.ctx, 8);
    push_flag_event(rig.ctx, 0x100000005);
    // A negative flag event is dropped without a record, which is why five calls leave four
    // requests.
    push_flag_event(rig.ctx, -2);
    const auto& r = rig.game().scene_requests;
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].code, scene_kind::kPoints);
    // The record's order is not that of the call: sub-kind 3 and the last argument 9 come first,
    // then both points, then 0xABCD.
    EXPECT_EQ(std::get<ScenePoints>(r[0].body), (ScenePoints{3, 9, a, b, 0xABCD}));
    EXPECT_EQ(r[1].code, scene_kind::kRecords);
    EXPECT_EQ(std::get<SceneRecordPair>(r[1].body).records[0][2], 3);
    EXPECT_EQ(std::get<SceneRecordPair>(r[1].body).records[1][1], 5);
    // Kind 5 stores its argument 8 first and then the current level 7, which it reads from the
    // game state.
    EXPECT_EQ(r[2], (SceneRequest{scene_kind::kLevel, 8, 7, 0, {}}));
    // The flag number goes into the 64-bit field; 0x100000005 cut to 32 bits would read as 5.
    EXPECT_EQ(r[3], (SceneRequest{scene_kind::kFlagEvent, 0, 0, 0x100000005, {}}));
}

// Kind 3 carries its two vectors as bytes, each vector's words y, x, z.
TEST(SceneRequests, KindThreeWritesEachVectorYThenXThenZ) {
    FlowRig rig;
    scene_request_3(rig.ctx, {flow_f(1), flow_f(2), flow_f(3)}, {flow_f(4), flow_f(5), flow_f(6)});
    ASSERT_EQ(rig.game().scene_requests.size(), 1u);
    const SceneRequest& r = rig.game().scene_requests[0];
    EXPECT_EQ(r.code, scene_kind::kVectorPair);
    const ScenePayload& body = std::get<ScenePayload>(r.body);
    std::array<uint32_t, 6> words{};
    // The payload is raw bytes, so the words are copied out rather than read through a cast
    // pointer, which could break alignment and aliasing rules.
    std::memcpy(words.data(), body.bytes.data(), sizeof(words));
    // From (1, 2, 3) and (4, 5, 6) the words come out as 2, 1, 3, 5, 4, 6: x and y change places
    // within each vector and z stays last.
    EXPECT_EQ(words, (std::array<uint32_t, 6>{flow_f(2).bits, flow_f(1).bits, flow_f(3).bits, flow_f(5).bits,
                                              flow_f(4).bits, flow_f(6).bits}));
}

// Kind 10 reaches the follow camera as its command: the flag byte as the
// option (1: the distance also becomes the base), the two values at 4 and 8.
TEST(SceneRequests, KindTenReachesTheFollowCameraWithItsFlagAsTheOption) {
    FlowRig rig;
    scene_request_10(rig.ctx, flow_f(7.0f), flow_f(0.002f), 1);
    scene_request_10(rig.ctx, flow_f(-3.5f), flow_f(0.25f), 0);
    // Draining turns the queued scene requests into camera commands in the order they were made,
    // and leaves the queue empty, as the last check confirms.
    const std::vector<CameraCommand> commands = hero_requests_drain(rig.game());
    ASSERT_EQ(commands.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].kind, 10);
        EXPECT_EQ(commands[i].option, i == 0 ? 1 : 0);
    }
    EXPECT_EQ(commands[0].f32_at(4), flow_f(7.0f));
    EXPECT_EQ(commands[0].f32_at(8), flow_f(0.002f));
    EXPECT_EQ(commands[1].f32_at(4), flow_f(-3.5f));
    EXPECT_EQ(commands[1].f32_at(8), flow_f(0.25f));
    EXPECT_TRUE(rig.game().scene_requests.empty());
}

// Kind 15 carries the flag in the command's 64-bit word at 8 and the row in
// the one at 16 (a release leaves the row 0); kind 21 its word at 4.
TEST(SceneRequests, KindsFifteenAndTwentyOneCarryTheirWordsWhereTheCameraReadsThem) {
    struct Case {
        uint64_t flag, row;
    };
    // The third row number has a bit above the low 32; a row carried as a 32-bit word would arrive
    // as 2.
    const Case cases[] = {{1, 37}, {0, 0}, {1, 0x1'0000'0002ull}};
    FlowRig rig;
    for (const Case& c : cases) scene_request_15(rig.ctx, c.flag, c.row);
    // Without a row argument the row is 0, so this must give the same command as the explicit {0,
    // 0} case.
    scene_request_15(rig.ctx, 0);
    scene_request_21(rig.ctx, 0);
    scene_request_21(rig.ctx, 0xDEADBEEFu);
    const std::vector<CameraCommand> commands = hero_requests_drain(rig.game());
    ASSERT_EQ(commands.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].kind, 15);
        EXPECT_EQ(commands[i].u64_at(8), cases[i].flag);
        EXPECT_EQ(commands[i].u64_at(16), cases[i].row);
        // Offset 4 belongs to kind 21. Kind 15 has to leave it 0, just as kind 21 leaves the word
        // at 8 clear.
        EXPECT_EQ(commands[i].u32_at(4), 0u);
    }
    EXPECT_EQ(commands[3].kind, 15);
    EXPECT_EQ(commands[3].u64_at(8), 0u);
    EXPECT_EQ(commands[3].u64_at(16), 0u);
    for (size_t i = 4; i < 6; ++i) {
        EXPECT_EQ(commands[i].kind, 21);
        EXPECT_EQ(commands[i].option, 0);
        EXPECT_EQ(commands[i].u64_at(8), 0u);
    }
    EXPECT_EQ(commands[4].u32_at(4), 0u);
    EXPECT_EQ(commands[5].u32_at(4), 0xDEADBEEFu);
}

// The point goes to the context's hero point; the hero record's own position
// is left to the hero code.
TEST(SceneRequests, KindZeroMovesTheHeroPointUnlessItsSubKindIsThree) {
    struct Case {
        uint8_t sub_kind;
        bool moves;
    };
    for (const Case c : {Case{0, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(int(c.sub_kind));
        FlowRig rig;
        // The w of 0 matters: a moved point gets w = 1, so an untouched point differs from a moved
        // one in all four components.
        rig.ctx.view_position = {flow_f(9), flow_f(9), flow_f(9), flow_f(0)};
        // Taken before the request, since the rig's hero position is whatever the level gave it.
        const Ps2Vec hero_before = rig.ctx.hero.position;
        // Components with a zero exponent become zeros of their sign.
        const P3 p{Ps2Float{0x80000001u}, flow_f(-2.5f), Ps2Float{0x00400000u}};
        scene_request_0(rig.ctx, p, p, c.sub_kind, 0, 0);
        // 0x80000001 keeps only its sign and becomes 0x80000000, 0x00400000 becomes plain 0, and
        // -2.5 passes unchanged. Sub-kind 3 leaves all four old components.
        const Ps2Vec expected = c.moves ? Ps2Vec{Ps2Float{0x80000000u}, flow_f(-2.5f), Ps2Float{0u}, flow_f(1)}
                                        : Ps2Vec{flow_f(9), flow_f(9), flow_f(9), flow_f(0)};
        EXPECT_EQ(rig.ctx.view_position, expected);
        EXPECT_EQ(rig.ctx.hero.position, hero_before);
    }
}

TEST(HeroSnapshotRequests, SlotZeroTakesTheFirstFreeSlot) {
    FlowRig rig;
    hero_snapshot_set_slot0(rig.ctx, 44, 3);
    // The same frame's snapshot is used again, so the first override stays in slot 0 and this one
    // lands in slot 1.
    hero_snapshot_set_slot0(rig.ctx, 45, 4);
    const auto& o = rig.snapshot().overrides;
    EXPECT_EQ(o[0].kind, 0);
    EXPECT_EQ(o[0].byte_arg, 3);
    EXPECT_EQ(o[0].word_arg, 44u);
    EXPECT_EQ(o[1].word_arg, 45u);
    EXPECT_EQ(o[2].kind, 255);
    // The snapshot is stored together with the frame it was made for.
    EXPECT_EQ(rig.game().hero_snapshot_cache->first, rig.ctx.frame);
}

// Four placements fill the four slots; a fifth still moves the position
// but writes no override.
TEST(HeroSnapshotRequests, PlacementsFillTheSlotsThenOnlyMoveThePosition) {
    FlowRig rig;
    // Not 0, so that the frame number can be recognized in hero_pose.value below.
    rig.ctx.frame = 12;
    for (int k = 0; k < 5; ++k) {
        const P3 p{flow_f(float(k)), flow_f(2), flow_f(3)};
        // Each pass changes x, the heading and the word argument, so the checks can tell which
        // placement wrote what. The final false asks for no scene request.
        hero_snapshot_place(rig.ctx, p, Ps2Vec{flow_f(7), flow_f(8), flow_f(0.25f * float(k)), flow_f(9)}, uint32_t(100 + k), false);
    }
    const HeroSnapshot& s = rig.snapshot();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s.overrides[k].kind, flow_override::kPlacement);
        EXPECT_EQ(s.overrides[k].word_arg, uint32_t(100 + k));
    }
    // These are the values of the fifth call, k = 4: x is 4 and the heading is 0.25 * 4 = 1. The
    // slots above still hold 100 to 103, so its word argument 104 was written nowhere.
    EXPECT_EQ(s.pose_position, (P3{flow_f(4), flow_f(2), flow_f(3)}));
    EXPECT_EQ(s.pose_heading, (std::array<Ps2Float, 2>{flow_f(1), flow_f(1)}));
    EXPECT_EQ(s.posed, 1u);
    EXPECT_EQ(s.pose_mark, 1u);
    EXPECT_EQ(rig.game().hero_pose.value, 12u);
    EXPECT_EQ(rig.game().hero_pose.set, 1);
    EXPECT_TRUE(rig.game().scene_requests.empty());
}

TEST(HeroSnapshotRequests, APlacementClearsTheMotionBlockAndTellsTheSoundSide) {
    // The logged text holds each value with its bits. The stored value has a fourth component of
    // 0, while the applied point has three.
    const std::string kStore = "sound.store_value(1.5(0x3fc00000), 2.0(0x40000000), 3.0(0x40400000), 0.0(0x00000000))";
    const std::string kApply = "sound.apply_sound_point(1.5(0x3fc00000), 2.0(0x40000000), 3.0(0x40400000))";
    struct Case {
        bool scene;
        bool with_sound;
        std::vector<std::string> calls;
        size_t scene_requests;
    };
    // The scene flag adds both the stored value and the scene request, and the value must be
    // stored before the point is applied. Without a sound the request is still queued, so it must
    // not depend on the sound being there.
    const Case cases[] = {
        {true, true, {kStore, kApply}, 1},
        {false, true, {kApply}, 0},
        {true, false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene << c.with_sound);
        FlowRig rig;
        if (c.with_sound) rig.ctx.sound = &rig.sound;
        // Filled with non-zero values first, since vectors that were zero from the start would
        // prove nothing about the clearing.
        hero_snapshot_refresh(rig.ctx).copied_vectors[0] = {flow_f(1), flow_f(2), flow_f(3), flow_f(4)};
        hero_snapshot_place(rig.ctx, {flow_f(1.5f), flow_f(2), flow_f(3)}, Ps2Vec{}, 0, c.scene);
        EXPECT_EQ(rig.snapshot().copied_vectors, (std::array<Ps2Vec, 2>{}));
        EXPECT_EQ(rig.log.calls(), c.calls);
        ASSERT_EQ(rig.game().scene_requests.size(), c.scene_requests);
        if (c.scene_requests != 0) {
            EXPECT_EQ(rig.game().scene_requests[0].code, scene_kind::kPlacement);
        }
    }
}

TEST(HeroSnapshotRequests, PlacementAtAMatrix) {
    FlowRig rig;
    auto shapes = std::make_shared<formats::LevelShapes>();
    formats::ShapeRecord r{};
    // Writes the float's bits lowest byte first, whatever the byte order of the host.
    const auto put = [&r](size_t at, float v) {
        const uint32_t b = flow_f(v).bits;
        for (size_t i = 0; i < 4; ++i) r.bytes[at + i] = static_cast<uint8_t>(b >> (8 * i));
    };
    // Bytes 48, 52 and 56 are read back as the position and byte 120 as the heading. They have to
    // be set before the record is copied into the list below.
    put(48, 10.0f), put(52, 20.0f), put(56, 30.0f), put(120, 0.75f);
    shapes->cuboids = {r};
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    rig.game().shared_level_record = record;
    // With one cuboid only index 0 exists, so -1 and 1 are the nearest bad indices on each side.
    // They come before the good call, because its snapshot would hide one made by mistake.
    hero_snapshot_place_at_joint(rig.ctx, -1, 5, true);
    hero_snapshot_place_at_joint(rig.ctx, 1, 5, true);
    EXPECT_FALSE(rig.game().hero_snapshot_cache.has_value());
    EXPECT_TRUE(rig.game().scene_requests.empty());
    hero_snapshot_place_at_joint(rig.ctx, 0, 5, true);
    EXPECT_EQ(rig.snapshot().pose_position, (P3{flow_f(10), flow_f(20), flow_f(30)}));
    EXPECT_EQ(rig.snapshot().pose_heading[1], flow_f(0.75f));
    EXPECT_EQ(rig.snapshot().overrides[0].word_arg, 5u);
    EXPECT_EQ(rig.game().scene_requests.size(), 1u);
}

// ---- The scene-command drain ----------------------------------------------------

SceneCommand flow_scene_command(uint8_t kind, uint8_t value, float y) {
    // Kind, value and y vary and the rest is fixed, so that a command can be built again for
    // comparison with the history.
    SceneCommand c;
    c.kind = kind;
    c.value = value;
    c.point = {flow_f(1), flow_f(y), flow_f(3)};
    c.second = {flow_f(4), flow_f(5), flow_f(6)};
    return c;
}

TEST(SceneCommandDrain, OddAndEvenCommandsGiveTheirTwoRequests) {
    GameState g;
    g.current_level = 11;
    // Already queued before the drain, and so expected ahead of what the commands add.
    g.scene_requests.push_back({scene_kind::kFlagEvent, 0, 0, 3, {}});
    g.scene_queue = {flow_scene_command(1, 6, 2.0f), flow_scene_command(4, 6, 2.5f)};
    const std::vector<SceneRequest> out = scene_commands_drain(g);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].code, scene_kind::kFlagEvent);
    // The odd command gives a level request, with the current level 11, and then a command
    // request. The even one gives its command request first and its points second.
    EXPECT_EQ(out[1], (SceneRequest{scene_kind::kLevel, 0, 11, 0, {}}));
    // The odd command packs y into the low word and z into the high one: 2.0 and 3.0 make
    // 0x4040000040000000. Its value 6 is not carried; the field is 0.
    EXPECT_EQ(out[2], (SceneRequest{scene_kind::kCommand, 1, 0, uint64_t{flow_f(2).bits} | uint64_t{flow_f(3).bits} << 32, {}}));
    EXPECT_EQ(out[3], (SceneRequest{scene_kind::kCommand, 0, 6, 0, {}}));
    EXPECT_EQ(out[4].code, scene_kind::kPoints);
    EXPECT_EQ(std::get<ScenePoints>(out[4].body), (ScenePoints{0, 0, {flow_f(1), flow_f(2.5f), flow_f(3)}, {flow_f(4), flow_f(5), flow_f(6)}, 0}));
    EXPECT_TRUE(g.scene_requests.empty());
    EXPECT_TRUE(g.scene_queue.empty());
    // Each handled command is kept in the history, in queue order.
    EXPECT_EQ(g.scene_history, (std::deque<SceneCommand>{flow_scene_command(1, 6, 2.0f), flow_scene_command(4, 6, 2.5f)}));
}

TEST(SceneCommandDrain, AKindTwoCommandEndsTheWalkAndIsDropped) {
    GameState g;
    // The kind 2 command stands in the middle, so that one command is handled before it and one is
    // left behind it.
    g.scene_queue = {flow_scene_command(3, 0, 1), flow_scene_command(2, 0, 2), flow_scene_command(4, 0, 3)};
    EXPECT_EQ(scene_commands_drain(g).size(), 2u);
    // The command behind the kind 2 one is thrown away as well: it reaches neither the requests
    // nor the history, and the second drain below finds nothing.
    EXPECT_TRUE(g.scene_queue.empty());
    EXPECT_EQ(g.scene_history, (std::deque<SceneCommand>{flow_scene_command(3, 0, 1)}));
    EXPECT_TRUE(scene_commands_drain(g).empty());
}

TEST(SceneCommandDrain, TheHistoryKeepsTheLastSixtyFour) {
    GameState g;
    for (int k = 0; k < 70; ++k) g.scene_queue.push_back(flow_scene_command(4, static_cast<uint8_t>(k), 0));
    // Two requests for each of the 70 commands: the history limit doesn't restrict how many are
    // handled in one drain.
    EXPECT_EQ(scene_commands_drain(g).size(), 140u);
    ASSERT_EQ(g.scene_history.size(), kSceneHistoryLimit);
    // The oldest 70 - 64 = 6 entries, values 0 to 5, have been pushed out at the front.
    EXPECT_EQ(g.scene_history.front().value, 6);
    EXPECT_EQ(g.scene_history.back().value, 69);
}

}  // namespace
}  // namespace qz::game
