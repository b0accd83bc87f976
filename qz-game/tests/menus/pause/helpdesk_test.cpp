// The Helpdesk page's widget: its start (a still model, none at all), the
// talk script's lines and voice ids, its wait for the engine's status 3,
// the talking sequences and their start flag, the rest, the third-line-only
// script, the pose request and the leave that drops it; a headless run.
#include "qz-game/src/menus/pause/helpdesk.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/menu.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/map_view_fakes.hpp"
#include "qz-game/tests/support/pause_menu_fixture.hpp"

namespace qz::game {
namespace {

using formats::MobyBindPose;
using formats::MobySequence;
using formats::Ps2Float;
using formats::Ps2Mat4;
namespace hs = helpdesk_state;

// Drives the helpdesk widget frame by frame and checks its state, talk step, timer, voice ids and
// pose. girl_sequence and girl_model build a small model by hand; GirlRig enters the widget with
// it, then makes the update and the animation's advance by turns and collects what the update asks
// for. The talking steps follow the animation, so a run without the advance would not get through
// them. One test runs the widget through the whole menu instead, and the headless run compares
// 1200 frames with pinned digests.
constexpr uint32_t kGirlWidget = 0x1D0000;

// The frames differ from one another, so a moved animation shows: frame 0 has zero offsets, frame
// 2 has 2000 in the quaternions' third value and 20 and 10 in the translations. The two
// quaternions go with the two joints of girl_model.
MobySequence girl_sequence(uint8_t frames, float step, uint8_t flags = 0) {
    MobySequence s;
    for (uint8_t k = 0; k < frames; ++k) {
        formats::test::FrameSpec f;
        f.step = step;
        f.quats.assign(2, {0, 0, int16_t(1000 * k), 32767});
        f.translations = {{int16_t(10 * k), 0, 0, 0}, {0, int16_t(5 * k), 0, 1}};
        s.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(f), 0));
    }
    // The count has to agree with the frames pushed above. In the flags the top bit matters to
    // helpdesk_enter: for a single still sequence 0x80 gives hold 1 and 0x7F gives hold 0.
    s.header[16] = frames;
    s.header[17] = flags;
    return s;
}

// Two joints; an idle sequence of two frames and three talking sequences of
// three, each frame 0.25 a tick.
std::shared_ptr<const MobyBindPose> girl_model() {
    MobyBindPose c;
    c.joint_count = 2;
    for (uint32_t j = 0; j < 2; ++j) {
        Ps2Mat4 id{};
        for (size_t k = 0; k < 4; ++k)
            id[k] = {Ps2Float::from_host(k == 0), Ps2Float::from_host(k == 1), Ps2Float::from_host(k == 2),
                     Ps2Float::from_host(k == 3)};
        c.bind.push_back(id);
        c.joint_records.push_back({Ps2Float::from_host(1), Ps2Float{}, Ps2Float{}});
        c.joint_words.push_back(0);
    }
    // The script picks sequences by index: 0 is the one it returns to between lines, the first
    // line plays 1 and the second plays 2.
    c.sequences = {girl_sequence(2, 0.25f), girl_sequence(3, 0.25f), girl_sequence(3, 0.25f), girl_sequence(3, 0.25f)};
    return std::make_shared<const MobyBindPose>(std::move(c));
}

struct GirlRig {
    PauseMenu menu;
    MenuGameView game;
    PauseMenuOutput out;
    std::vector<uint32_t> voices;
    int talk_starts = 0;
    // The model and the entry value go in before helpdesk_enter, since enter picks the starting
    // state from the model: kStarting with one, kNoModel with a null pointer. The rectangle's four
    // words differ, so a swapped one shows in the pose request.
    explicit GirlRig(std::shared_ptr<const MobyBindPose> model = girl_model(), uint32_t entry = 0) {
        menu.helpdesk_model = std::move(model);
        menu.entry_value = entry;
        WidgetEntry w;
        w.payload[kPayloadRect] = 40;
        w.payload[kPayloadRect + 1] = 60;
        w.payload[kPayloadRect + 2] = 200;
        w.payload[kPayloadRect + 3] = 300;
        menu.widget_map[kGirlWidget] = w;
        helpdesk_enter(menu);
    }
    // One menu frame: the update, then the animation's advance as the
    // frame's step 9 makes it.
    void frame() {
        // Cleared first, so a voice request or start flag of the frame before is not counted
        // twice.
        out = {};
        helpdesk_update(menu, game, out);
        if (out.voice_request) voices.push_back(out.voice_id);
        talk_starts += out.talk_started;
        // Both checks are needed: anim_advance takes the model by reference, and an empty blend
        // means that the widget is not on the page.
        if (menu.helpdesk_model && menu.helpdesk.blend) formats::anim_advance(menu.helpdesk.anim, *menu.helpdesk_model);
    }
    void frames(int n) {
        for (int k = 0; k < n; ++k) frame();
    }
    const HelpdeskWidget& h() const { return menu.helpdesk; }
};

TEST(Helpdesk, EnterStartsHerStillOrMovingOrNotAtAll) {
    struct Case {
        const char* what;
        std::shared_ptr<const MobyBindPose> model;
        float speed;
        uint8_t hold;
        uint8_t state;
        bool has_model;
    };
    MobyBindPose still;
    still.sequences = {girl_sequence(1, 0.25f, 0x80)};
    MobyBindPose still_unheld;
    still_unheld.sequences = {girl_sequence(1, 0.25f, 0x7F)};
    MobyBindPose two_still;
    two_still.sequences = {girl_sequence(1, 0.25f, 0x80), girl_sequence(1, 0.25f, 0x80)};
    // The count is 1, as for the still models, but the slot holds no sequence to read a frame
    // count or flags from. The speed then stays 1.
    MobyBindPose missing;
    missing.sequences = {std::nullopt};
    const Case cases[] = {
        {"moving", girl_model(), 1.0f, 0, hs::kStarting, true},
        {"one still sequence, held", std::make_shared<const MobyBindPose>(still), 0.0f, 1, hs::kStarting, true},
        {"one still sequence", std::make_shared<const MobyBindPose>(still_unheld), 0.0f, 0, hs::kStarting, true},
        {"two still sequences", std::make_shared<const MobyBindPose>(two_still), 1.0f, 0, hs::kStarting, true},
        {"its one sequence missing", std::make_shared<const MobyBindPose>(missing), 1.0f, 0, hs::kStarting, true},
        {"no model", nullptr, 1.0f, 0, hs::kNoModel, false},
    };
    for (const Case& c : cases) {
        PauseMenu m;
        m.helpdesk_model = c.model;
        // These fields first get leftovers, as from a visit that ended in mid-talk. In a fresh
        // menu they could hold the expected values without enter doing anything.
        m.helpdesk.anim.phase = Ps2Float::from_host(0.75f);
        m.helpdesk.anim.current_sequence = m.helpdesk.anim.target_sequence = 2;
        m.helpdesk.anim.step = Ps2Float::from_host(0.5f);
        m.helpdesk.talk_step = 5;
        m.helpdesk.talk_timer = 77;
        // The blend is an optional inside an optional. The outer one is set while the widget is on
        // the page, the inner one holds a frame; enter leaves the outer set and the inner empty.
        m.helpdesk.blend.emplace(formats::MobyFrame{});
        helpdesk_enter(m);
        const HelpdeskWidget& h = m.helpdesk;
        EXPECT_EQ(h.anim.speed.to_host(), c.speed) << c.what;
        EXPECT_EQ(h.anim.hold, c.hold) << c.what;
        EXPECT_EQ(h.state, c.state) << c.what;
        EXPECT_EQ(h.has_model, c.has_model) << c.what;
        // Fatal on failure, because the next check reads through the outer optional.
        ASSERT_TRUE(h.blend.has_value()) << c.what;
        EXPECT_FALSE(h.blend->has_value()) << c.what << ": the old blend dropped";
        EXPECT_EQ(h.anim.phase.to_host(), 0.0f) << c.what;
        EXPECT_EQ(h.anim.step.to_host(), 1.0f) << c.what;
        EXPECT_EQ(h.anim.current_sequence, 0) << c.what;
        EXPECT_EQ(h.anim.target_sequence, 0) << c.what;
        EXPECT_EQ(h.talk_step, 0) << c.what;
        EXPECT_EQ(h.talk_timer, 0) << c.what;
    }
}

TEST(Helpdesk, WithoutHerModelSheStaysInStateThreeAndIsNeverPosed) {
    GirlRig r(nullptr);
    // With a model the first voice request comes on frame 3 and the first talking step on frame
    // 122, so 400 silent frames show that the script does not run.
    r.frames(400);
    EXPECT_EQ(r.h().state, hs::kNoModel);
    EXPECT_TRUE(r.voices.empty());
    EXPECT_EQ(helpdesk_draw(r.menu, kGirlWidget), 4);
    EXPECT_FALSE(r.menu.helpdesk_pose);

    // Her model gone after the start: state 3 from state 0 or 1, not from 2.
    for (const auto& [from, to] : {std::pair{hs::kStarting, hs::kNoModel}, std::pair{hs::kFirstFrame, hs::kNoModel},
                                   std::pair{hs::kRunning, hs::kRunning}}) {
        GirlRig g;
        // Set after the constructor's enter, which would put it back to kStarting. The single
        // frame below then meets the missing model in the state under test.
        g.menu.helpdesk.state = from;
        g.menu.helpdesk_model = nullptr;
        g.frame();
        EXPECT_EQ(g.h().state, to) << int(from);
    }
    // Outside the page (no blend record) nothing changes.
    GirlRig out_of_page(nullptr);
    // Enter had chosen kNoModel for the null model. On the page, a frame from kStarting would lead
    // there again, so the unchanged state shows that the empty blend is what stops the update.
    out_of_page.menu.helpdesk.state = hs::kStarting;
    out_of_page.menu.helpdesk.blend.reset();
    out_of_page.frame();
    EXPECT_EQ(out_of_page.h().state, hs::kStarting);
    GirlRig left;
    left.menu.helpdesk.blend.reset();
    left.frames(10);
    EXPECT_EQ(left.h().state, hs::kStarting);
    EXPECT_TRUE(left.voices.empty());
}

// The voice ids of a run long enough for two rounds of the script, the
// engine answering 3 at once; the third line only with the game's flag.
TEST(Helpdesk, TheLinesVoiceIdsByEntryValueAndTheThirdLineFlag) {
    struct Case {
        const char* what;
        uint32_t entry;
        uint32_t flag;
        std::vector<uint32_t> voices;
    };
    // The first id follows the entry value: 0 and 1 share 60000, 2 gives 60001 and 3 gives 60002.
    // The second line adds 6 and the third adds 12, so entry 3 with the flag asks for 60002 + 12 =
    // 60014. The flag counts as raised for 1 and for 7 alike.
    const Case cases[] = {
        {"entry 0", 0, 0, {60000, 60006, 60000, 60006, 60000, 60006}},
        {"entry 1", 1, 0, {60000, 60006, 60000, 60006, 60000, 60006}},
        {"entry 2", 2, 0, {60001, 60007, 60001, 60007}},
        {"entry 3", 3, 0, {60002, 60008, 60002, 60008, 60002, 60008}},
        {"entry 0, third line", 0, 1, {60012, 60012, 60012}},
        {"entry 3, third line", 3, 7, {60014, 60014, 60014}},
    };
    for (const Case& c : cases) {
        GirlRig r(girl_model(), c.entry);
        r.game.helpdesk_third_line = c.flag;
        r.menu.engine_status = kHelpdeskVoiceDone;
        // Long enough for the ids listed: a round of two lines takes 120 + 120 + 240 frames
        // besides its two talking sequences.
        r.frames(3000);
        ASSERT_GE(r.voices.size(), c.voices.size()) << c.what;
        // The run goes on past the listed ids, so the surplus is cut off before comparing. The
        // size check above is fatal because resize would fill a shorter list up with zeros.
        r.voices.resize(c.voices.size());
        EXPECT_EQ(r.voices, c.voices) << c.what;
    }
}

// The engine's answer is there from the start, so the timer and the sequences alone set the pace.
// The steps go 0 and 1 for the first line and its talking, 2 and 3 for the second, then 6 for the
// rest and back to 0.
TEST(Helpdesk, TheScriptStepByStep) {
    GirlRig r;
    r.menu.engine_status = kHelpdeskVoiceDone;
    r.frame();
    EXPECT_EQ(r.h().state, hs::kFirstFrame);
    r.frame();
    EXPECT_EQ(r.h().state, hs::kRunning);
    EXPECT_TRUE(r.voices.empty()) << "the script starts on the frame after";
    r.frame();
    ASSERT_EQ(r.voices, std::vector<uint32_t>{60000});
    EXPECT_EQ(r.h().talk_timer, 1);
    // The frame that asked for the voice already counts as 1, so 118 more give 119. With the two
    // starting frames, the step changes on frame 122.
    r.frames(118);
    EXPECT_EQ(r.h().talk_timer, 119);
    EXPECT_EQ(r.h().talk_step, 0);
    r.frame();
    EXPECT_EQ(r.h().talk_step, 1) << "the 120th frame goes on";
    EXPECT_EQ(r.h().talk_timer, 0);
    EXPECT_EQ(r.h().anim.target_sequence, 1) << "line 1's talking sequence";
    EXPECT_EQ(r.voices.size(), 1u);
    // The sequence starts after its blend; the flag is raised once.
    int frames = 0;
    // The limit of 200 makes a script stuck in step 1 fail the checks below instead of looping
    // without end.
    while (r.h().talk_step == 1 && frames < 200) {
        r.frame();
        ++frames;
        // Holds for the later frames of the sequence too: the timer goes to 1 as the talking
        // starts and stays there until the step ends.
        if (r.talk_starts == 1 && r.h().talk_step == 1) {
            EXPECT_EQ(r.h().anim.current_sequence, 1);
            EXPECT_EQ(r.h().talk_timer, 1);
        }
    }
    EXPECT_EQ(r.talk_starts, 1);
    EXPECT_EQ(r.h().talk_step, 2);
    EXPECT_EQ(r.h().anim.target_sequence, 0) << "back to the idle sequence";
    EXPECT_EQ(r.h().talk_timer, 0);
    r.frame();
    EXPECT_EQ(r.voices, (std::vector<uint32_t>{60000, 60006}));
    // The request frame counts as 1 here as well, so 119 more make up the second line's 120.
    r.frames(119);
    EXPECT_EQ(r.h().talk_step, 3);
    EXPECT_EQ(r.h().anim.target_sequence, 2);
    while (r.h().talk_step == 3) r.frame();
    EXPECT_EQ(r.h().talk_step, 6) << "after the second line's sequence, the rest";
    EXPECT_EQ(r.talk_starts, 2);
    // The rest counts up from 0 on entry: 239 frames leave it at 239, and the 240th returns to
    // step 0.
    r.frames(239);
    EXPECT_EQ(r.h().talk_step, 6);
    EXPECT_EQ(r.h().talk_timer, 239);
    r.frame();
    EXPECT_EQ(r.h().talk_step, 0);
    EXPECT_EQ(r.h().talk_timer, 0);
}

// A line needs both its 120 frames and the status 3. Without the status the timer stops at 120,
// and the voice is not asked for again during the wait.
TEST(Helpdesk, ALineWaitsForTheEngineStatusThree) {
    for (const uint16_t status : {0, 2, 4}) {
        GirlRig r;
        r.menu.engine_status = status;
        r.frames(600);
        EXPECT_EQ(r.h().talk_step, 0) << status;
        EXPECT_EQ(r.h().talk_timer, 120) << status << ": held at 120";
        EXPECT_EQ(r.voices.size(), 1u) << status;
        // The status is looked at in the waiting frame itself, so one frame is enough and the 120
        // are not counted anew.
        r.menu.engine_status = kHelpdeskVoiceDone;
        r.frame();
        EXPECT_EQ(r.h().talk_step, 1) << status;
    }
}

TEST(Helpdesk, ThePoseRequestCopiesTheWidgetsRectangleAndTheAnimation) {
    GirlRig r;
    r.menu.engine_status = kHelpdeskVoiceDone;
    // 122 frames reach the first talking step and 8 more go into it, so the animation compared
    // below is in use rather than freshly entered.
    r.frames(130);
    ASSERT_EQ(r.h().talk_step, 1);
    EXPECT_EQ(helpdesk_draw(r.menu, kGirlWidget), 4);
    ASSERT_TRUE(r.menu.helpdesk_pose);
    EXPECT_EQ(r.menu.helpdesk_pose->rect, (std::array<int32_t, 4>{40, 60, 200, 300}));
    EXPECT_EQ(r.menu.helpdesk_pose->anim, r.h().anim);
    // The snapshot is the inner optional, with or without a frame in it, so the outer one has to
    // be set before a pose can be written.
    EXPECT_EQ(r.menu.helpdesk_pose->snapshot, *r.h().blend);
    // A widget not in the map gives a zero rectangle.
    EXPECT_EQ(helpdesk_draw(r.menu, kGirlWidget + 4), 4);
    EXPECT_EQ(r.menu.helpdesk_pose->rect, (std::array<int32_t, 4>{}));
    // Outside the page, nothing is written.
    r.menu.helpdesk_pose.reset();
    r.menu.helpdesk.blend.reset();
    EXPECT_EQ(helpdesk_draw(r.menu, kGirlWidget), 4);
    EXPECT_FALSE(r.menu.helpdesk_pose);
}

// On the main page of a built menu: her widget enters with the page, talks
// through the menu's frame (which advances her animation) and is left (her
// blend dropped) when the menu moves to another page; each draw pass starts
// without her pose.
TEST(Helpdesk, OnAPageOfTheMenuFrame) {
    using testing::PauseGraph;
    PauseMenu menu = *pause_menu_new(testing::pause_fixture_image());
    WidgetEntry e;
    e.kind = 1;
    e.address = kGirlWidget;
    // The menu finds the widget's routines through these addresses when the page is entered, left,
    // updated and drawn, where GirlRig calls the functions directly.
    e.on_enter = kHelpdeskEnter, e.on_leave = 0x299268, e.on_update = kHelpdeskUpdate, e.on_draw = kHelpdeskDraw;
    e.payload[kPayloadRect] = 7;
    e.payload[kPayloadRect + 3] = 9;
    menu.widget_map[kGirlWidget] = e;
    menu.page_map.at(PauseGraph::kMainPage).slots[7] = kGirlWidget;
    menu.helpdesk_model = girl_model();
    menu.engine_status = kHelpdeskVoiceDone;
    // Starts outside the page, so the blend that the update needs has to come from the page's own
    // enter routine.
    menu.helpdesk.blend.reset();
    MenuGameView game;
    SavesPageWithoutGame saves;
    NoMenuCheatCodes cheats;
    test::RecordingMapView map_view;
    PauseMenuNeighbours neighbours{saves, cheats, map_view};
    pause_menu_open(menu, 0, game);
    std::vector<uint32_t> voices;
    bool advanced = false;
    for (int f = 0; f < 140; ++f) {
        const PauseMenuOutput out = pause_menu_update(menu, MenuPadInput{}, game, 0, neighbours);
        if (out.voice_request) voices.push_back(out.voice_id);
        // Collected over the run, because the phase can be back at 0 in a later frame and the last
        // frame alone might show no movement.
        advanced |= menu.helpdesk.anim.phase.to_host() != 0.0f;
    }
    EXPECT_EQ(voices, (std::vector<uint32_t>{60000}));
    EXPECT_EQ(menu.helpdesk.state, helpdesk_state::kRunning);
    EXPECT_TRUE(advanced) << "the frame advances her animation";
    // Each draw pass starts without a pose.
    menu.helpdesk_pose = HelpdeskPose{};
    MenuDrawList drawn;
    pause_menu_draw(menu, game, MenuEngineFrame{}, {}, neighbours, drawn);
    EXPECT_FALSE(menu.helpdesk_pose) << "no slot rectangles without the panel frames: not drawn";

    // A page change is a request that the next update carries out. That single call also runs the
    // leave routine, which anim_released reports.
    menu.pending_page = PauseGraph::kLinkedPage;
    const PauseMenuOutput left = pause_menu_update(menu, MenuPadInput{}, game, 0, neighbours);
    EXPECT_EQ(left.anim_released, 1);
    EXPECT_FALSE(menu.helpdesk.blend);
}

void girl_digest(Digest& d, const std::unique_ptr<GirlRig>& r) {
    const HelpdeskWidget& h = r->h();
    // The inner blend is asked for after the outer one is known to be set, as the outer may be
    // empty.
    d.add(h.state, h.has_model, h.talk_step, h.talk_timer, h.anim.phase, h.anim.speed, h.anim.step,
          h.anim.current_sequence, h.anim.current_frame, h.anim.target_sequence, h.anim.next_frame,
          h.anim.advance_flags, h.blend.has_value(), h.blend && h.blend->has_value());
    d.add(r->out.voice_request, r->out.voice_id, r->out.talk_started);
}

// The name is the key that the headless test looks up, and 1200 is the length of its run. A value
// added to girl_digest, or a change to build or tick, calls for new numbers.
const test::GoldenDigests kGirlGoldens[] = {
    {"Helpdesk", 1200, 0x0b8fd175453c2747,
     {0x90fdbc4cb600400c, 0xae426075c6cef73b, 0xd9d1e0c11f49a824, 0x2e46d50f5286fcbe, 0x7c1d106546b5c2c8,
      0xfb7a97c29c0f8190, 0x7c2c185e14bd149a, 0x0eee4a73072abec5, 0xd56ab776d854d93a, 0x6d71a2b215dbb699,
      0xe9901f763d148a17, 0x46a96b02618f1f69, 0x79aa2dc8be68fa18, 0x9e36430c05502699, 0x1e1c200a1310fa15,
      0x8fe6baed5a0ac5fe, 0x6b0fcbf2872d58e3, 0x76a5008a11ec7817, 0x12500894e38b6e24, 0x73990564c61e5552,
      0x951622c54cc8084b}},
};

// Headless: entry value 2; the engine answers 3 except in frames 300..499;
// the third-line flag is raised at frame 800.
TEST(HelpdeskHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<GirlRig>(girl_model(), 2); };
    const auto tick = [](std::unique_ptr<GirlRig>& r, uint64_t k) {
        // Set before the frame runs, so frame 300 is the first to see status 0 and frame 500 the
        // first to see 3 again. A line that reaches its 120th frame in between has to wait.
        r->menu.engine_status = k >= 300 && k < 500 ? 0 : kHelpdeskVoiceDone;
        if (k == 800) r->game.helpdesk_third_line = 1;
        r->frame();
    };
    const auto digests = test::run_headless(build, tick, girl_digest, 1200);
    // Comparing two runs first tells a run that is not repeatable from one whose behaviour has
    // changed, which the pinned values catch. The last check wants 300 different digests among
    // 1200, so a widget that stood still would not pass.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, girl_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kGirlGoldens, "Helpdesk", digests));
    EXPECT_GE(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
