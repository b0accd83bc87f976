/*
 * Feeds hand-made level-flow requests and cinematic requests to the code that serves them and
 * checks what comes out. Each flow test fills `play.game.flow_requests`, calls `scene_flow_intake`
 * once and looks at where a request can end up: the ring of scene starts, the outlet calls, the
 * returned text, or the game state (mission tables, the ship's moby). `RecordingOutlets` keeps the
 * outlet calls as text lines, so one vector comparison checks kind, arguments and order together.
 * The cinematic test at the end keeps its own served counter and runs each case twice to show that
 * a request becomes a message once.
 */
#include "qz-engine/src/scene_render/scene_requests.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-game/src/tick/play.hpp"

namespace qz::engine::scene_render {
namespace {

using game::FlowRequest;

// Every call of the outlets as a line, in order.
struct RecordingOutlets final : SceneRequestOutlets {
    std::vector<std::string> calls;
    void queue_save(int32_t level) override { calls.push_back(fmt::format("save {}", level)); }
    void store_ending_save() override { calls.emplace_back("ending"); }
    void title_world_event(uint8_t kind, int32_t value) override {
        calls.push_back(fmt::format("title {} {}", kind, value));
    }
    // The " then" part is written only when a continuation is set, so an expected line without it
    // also checks that the request carries none.
    void movie(const SceneMovieRequest& r) override {
        calls.push_back(fmt::format("movie {} id {} fade {}{}", r.file, r.movie, r.fade,
                                    r.continuation ? fmt::format(" then {}", *r.continuation) : ""));
    }
    void leave_level(int32_t value) override { calls.push_back(fmt::format("leave {}", value)); }
};

// Ship in slot 2 of a table of four mobys.
game::Play play_with_ship(uint16_t ship_flags, uint8_t grid) {
    game::Play play;
    // Four records make slot 2 valid and slot 9, used by the skip test, out of range. The table
    // must be sized before `mobys[2]` is written.
    play.tick.mobys.records.resize(4);
    play.game.ship.present = 1;
    play.game.ship.slot = 2;
    play.tick.mobys[2].flags = ship_flags;
    play.tick.mobys[2].kept_in_grid = grid;
    return play;
}

// A request is written as kind, value, argument. For kind 0 the third number is the scene and bit
// 0 of the second marks the arrival: {0, 3, 7} gives ring entry {7, 1}, while {0, 2, 4} gives {4,
// 0} because 2 has bit 0 clear.
TEST(SceneFlowIntake, EveryKindIsServedInOrderAndTheListIsEmptied) {
    struct Case {
        const char* name;
        std::vector<FlowRequest> list;
        bool switch_set;
        std::vector<SceneStartRequest> ring;  // after the one already waiting
        std::vector<std::string> calls;
        std::string out;
    };
    // Kind-1 movies are held back until the pass is over: listed first, the one with value 3 still
    // comes out after those of kinds 8 and 10. Its file is the value plus 2 in both cases here (3
    // gives 5, 0 gives 2). With the switch set only the arrival is dropped; scene 8 in the same
    // list still reaches the ring.
    const Case cases[] = {
        {"the PDA's all-zero request", {FlowRequest{}}, false, {{0, 0}}, {}, ""},
        {"scene and arrival marker", {{0, 3, 7}}, false, {{7, 1}}, {}, ""},
        {"an argument without bit 0 is no arrival", {{0, 2, 4}}, false, {{4, 0}}, {}, ""},
        {"the arrival dropped while QZ_SCENE is set",
         {{0, 1, 7}, {0, 0, 8}},
         true,
         {{8, 0}},
         {},
         "scene: DialogStreamStart(7) (the arrival) dropped: QZ_SCENE is set\n"},
        {"the automatic save names no level", {{5, 9, 4}}, false, {}, {"save -1"}, ""},
        {"a save to a level takes the value", {{12, 7, 1}}, false, {}, {"save 7"}, ""},
        {"a negative level is passed on", {{12, -3, 0}}, false, {}, {"save -3"}, ""},
        {"the ending buffer", {{6, 0, 0}}, false, {}, {"ending"}, ""},
        {"two automatic saves, two calls", {{5, 0, 0}, {5, 0, 0}}, false, {}, {"save -1", "save -1"}, ""},
        {"the slideshow and a menu mode", {{7, 5, 0}, {9, 3, 0}}, false, {}, {"title 0 0", "title 1 3"}, ""},
        {"movies of kinds 8 and 10 at once, kind 1 after the pass",
         {{1, 3, 0}, {8, 2, 0}, {10, 1, 0}},
         false,
         {},
         {"movie 42 id 2 fade 4", "movie 65 id 1 fade 4", "movie 5 id 3 fade 4"},
         ""},
        {"a kind-1 movie of a negative value is not pushed", {{1, -1, 0}, {1, 0, 0}}, false, {}, {"movie 2 id 0 fade 4"},
         ""},
        {"the level left", {{11, 4, 0}}, false, {}, {"leave 4"}, ""},
        {"a fade to black is taken and does nothing here", {{3, 16, 0}}, false, {}, {}, ""},
        {"a kind of 13 ends the pass",
         {{5, 0, 0}, {13, 0, 0}, {6, 0, 0}, {0, 0, 3}},
         false,
         {},
         {"save -1"},
         ""},
        {"in order, among the others",
         {{6, 0, 0}, {0, 0, 2}, {5, 0, 0}, {2, 4, 0}, {12, 11, 0}, {3, 16, 0}, {11, 2, 0}},
         false,
         {{2, 0}},
         {"ending", "save -1", "save 11", "leave 2"},
         "scene: SetMissionDone(4) on level 9\n"},
    };
    for (const Case& c : cases) {
        game::Play play;
        play.game.flow_requests = c.list;
        // An entry already waits in the ring, so a pass that cleared it or pushed at the front
        // would show up.
        std::deque<SceneStartRequest> ring{{99, 0}};
        RecordingOutlets outlets;
        SceneIntakeContext ctx;
        // The level appears in the mission line ("on level 9"). No mission tables are set in this
        // test, and the line is expected all the same.
        ctx.level = 9;
        ctx.scene_switch_set = c.switch_set;
        const std::string out = scene_flow_intake(play, ring, ctx, outlets);
        std::vector<SceneStartRequest> want{{99, 0}};
        want.insert(want.end(), c.ring.begin(), c.ring.end());
        EXPECT_EQ(std::vector<SceneStartRequest>(ring.begin(), ring.end()), want) << c.name;
        EXPECT_EQ(outlets.calls, c.calls) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        // Holds for the kind-13 case too: the requests behind the 13 are not served, yet they do
        // not stay for the next pass.
        EXPECT_TRUE(play.game.flow_requests.empty()) << c.name;
    }
}

// The value is cut to its low byte before use: 0x105 prints as 5 and marks entry 5. The tables
// have 16 entries, so 15 is the last index that is marked; 16 still gives its line but must write
// nothing.
TEST(SceneFlowIntake, MissionDoneMarksBothMissionTablesBelowSixteen) {
    struct Case {
        int32_t value;
        int want_index;  // -1: nothing set
        const char* line;
    };
    const Case cases[] = {
        {0, 0, "scene: SetMissionDone(0) on level 3\n"},
        {15, 15, "scene: SetMissionDone(15) on level 3\n"},
        {16, -1, "scene: SetMissionDone(16) on level 3\n"},
        {0x105, 5, "scene: SetMissionDone(5) on level 3\n"},  // the byte argument only
    };
    for (const Case& c : cases) {
        game::Play play;
        play.game.flow_requests = {{2, c.value, 0}};
        std::array<uint8_t, 16> missions{};
        std::array<uint8_t, 16> level_missions{};
        std::deque<SceneStartRequest> ring;
        DroppedSceneRequests outlets;
        SceneIntakeContext ctx;
        ctx.level = 3;
        ctx.missions = &missions;
        ctx.level_missions = &level_missions;
        EXPECT_EQ(scene_flow_intake(play, ring, ctx, outlets), c.line) << c.value;
        std::array<uint8_t, 16> want{};
        // The mark is the full byte 0xFF. Comparing whole arrays also proves that the other 15
        // entries stay zero.
        if (c.want_index >= 0) want[static_cast<size_t>(c.want_index)] = 0xFF;
        EXPECT_EQ(missions, want) << c.value;
        EXPECT_EQ(level_missions, want) << c.value;
    }
}

// Bit 0 of the value selects hiding (1, 3) or showing (0, 2). Hiding sets the two low flag bits
// and clears `kept_in_grid`; showing does the reverse. The other flags survive: 0x100 becomes
// 0x103, and 0x107 becomes 0x104. A ship with one of the two bits set does not count as hidden
// yet, so 0x1 goes to 0x3 with a line.
TEST(SceneFlowIntake, TheShipIsHiddenAndShownWithALineOnlyOnAChange) {
    struct Case {
        const char* name;
        uint16_t flags;
        uint8_t grid;
        int32_t argument;
        uint16_t want_flags;
        uint8_t want_grid;
        const char* line;
    };
    const Case cases[] = {
        {"shown, hide", 0x100, 1, 1, 0x103, 0, "scene: the ship hidden\n"},
        {"hidden, hide again: nothing", 0x103, 0, 3, 0x103, 0, ""},
        {"hidden, show", 0x107, 0, 2, 0x104, 1, "scene: the ship shown\n"},
        {"shown, show again: nothing", 0x10, 1, 0, 0x10, 1, ""},
        {"one bit of the pair set, hide", 0x1, 0, 1, 0x3, 0, "scene: the ship hidden\n"},
    };
    for (const Case& c : cases) {
        game::Play play = play_with_ship(c.flags, c.grid);
        play.game.flow_requests = {{4, c.argument, 0}};
        std::deque<SceneStartRequest> ring;
        DroppedSceneRequests outlets;
        EXPECT_EQ(scene_flow_intake(play, ring, {}, outlets), c.line) << c.name;
        EXPECT_EQ(play.tick.mobys[2].flags, c.want_flags) << c.name;
        EXPECT_EQ(play.tick.mobys[2].kept_in_grid, c.want_grid) << c.name;
    }
    // No ship, or its slot outside the table: the request is skipped.
    for (const bool present : {false, true}) {
        game::Play play = play_with_ship(0, 1);
        play.game.ship.present = present ? 1 : 0;
        // Slot 9 lies past the four records; indexing the table with it would read outside it.
        if (present) play.game.ship.slot = 9;
        play.game.flow_requests = {{4, 1, 0}};
        std::deque<SceneStartRequest> ring;
        DroppedSceneRequests outlets;
        EXPECT_EQ(scene_flow_intake(play, ring, {}, outlets), "") << present;
        EXPECT_EQ(play.tick.mobys[2].flags, 0) << present;
    }
}

}  // namespace
}  // namespace qz::engine::scene_render

namespace qz::engine::scene_render {
namespace {

// A cinematic request is served once, as the game's timed message: the
// message serial moves on by one whatever the counter's step, the line
// takes the latest code and duration; an unmoved counter leaves the line as
// the game left it.
TEST(CinematicRequests, EachNewCounterBecomesOneTimedMessage) {
    struct Case {
        const char* name;
        uint32_t served;
        game::CinematicRequest request;
        bool shown;
    };
    // The check is for a different counter, not a larger one: after 0xFFFFFFFF a counter of 0 is
    // still new. Going from 3 to 5 gives one message, so the serial moves from 41 to 42 and not to
    // 43.
    const Case cases[] = {
        {"nothing asked yet", 0, {0, 0, 0}, false},
        {"the first request", 0, {1, 1009, 1180}, true},
        {"two raised in one tick", 3, {5, 17001, 590}, true},
        {"already served", 5, {5, 17001, 590}, false},
        {"a counter that wrapped", 0xFFFFFFFFu, {0, 6, 1180}, true},
    };
    for (const Case& c : cases) {
        game::GameState g = game::game_state_new();
        // Values that no case asks for, so an untouched message line can be told from a rewritten
        // one.
        g.message_seq = 41;
        g.message_id = 9002;
        g.message_frames = 180;
        g.cinematic_request = c.request;
        uint32_t served = c.served;
        EXPECT_EQ(serve_cinematic_request(g, served), c.shown) << c.name;
        // The served counter takes the request's own value instead of moving by one; otherwise the
        // jump from 3 to 5 would show the same request again on the next run.
        EXPECT_EQ(served, c.request.counter) << c.name;
        EXPECT_EQ(g.message_seq, c.shown ? 42 : 41) << c.name;
        EXPECT_EQ(g.message_id, c.shown ? c.request.code : 9002) << c.name;
        EXPECT_EQ(g.message_frames, c.shown ? uint32_t(c.request.duration) : 180u) << c.name;
        EXPECT_EQ(g.cinematic_request, c.request) << "the request stays for the game: " << c.name;
        // Served: the next run shows nothing more.
        EXPECT_FALSE(serve_cinematic_request(g, served)) << c.name;
        EXPECT_EQ(g.message_seq, c.shown ? 42 : 41) << c.name;
    }
}

}  // namespace
}  // namespace qz::engine::scene_render
