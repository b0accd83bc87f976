// The guided bomb's launcher: the launch pose (ahead of the hero, tilted
// with the model, or from the first-person camera, with the camera's
// presence words), the handler's gates (the wait, the bomb still out, the
// press, the board lock, the state and its kind, the standing word), the
// ammunition, what a launch keeps and asks for, and a pinned run of two
// flights through the handler table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/hero/gadgets/zadazeru.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game::test {
namespace {

constexpr uint16_t kZdLauncherClass = 216;
constexpr uint64_t kZdMissileRow = 2;

// Records each launch; answers from its script (then "none"), and for a
// launched answer puts a running bomb into the moby table and starts its
// view in the context's game state, as the bomb's class does.
struct RecordingLauncher final : ZadazeruLauncher {
    struct Call {
        float heading, pitch;
        ZadazeruPoint origin, point;
    };
    std::vector<Call> calls;
    std::vector<ZadazeruLaunchReport> answers;
    MobyArray* mobys = nullptr;
    ZadazeruLaunchReport launch(ServicesContext& ctx, float heading, float pitch, const ZadazeruPoint& origin,
                                const ZadazeruPoint& point) override {
        const size_t n = calls.size();
        calls.push_back({heading, pitch, origin, point});
        const ZadazeruLaunchReport r = n < answers.size() ? answers[n] : ZadazeruLaunchReport{};
        if (r.launched && mobys && r.moby < mobys->size()) {
            mobys->records[r.moby].class_id = kZadazeruMissileClass;
            mobys->records[r.moby].state = 1;
        }
        if (r.launched) {
            ZadazeruViewState& v = ctx.game.zadazeru_view;
            v.active = 1;
            v.stamp = ctx.frame;
            v.overlay = 1;
        }
        return r;
    }
};

// The hero at (10, 20, 30), yaw 0, standing (state 0), with the launcher
// drawn and ready (class 216: four sequences, resting in sequence 1), its
// model at (10.5, 20, 31); fire on circle; the bomb's launches answered
// with row 2.
struct ZdRig : ItemRig {
    ArenaRig arena{4};
    RecordingGameServices svc;  // its closures run on the arena's context
    RecordingLauncher launcher;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    GunItemHandlers guns{shots, sounds, nullptr, nullptr, nullptr, &launcher};
    ZdRig(const ZdRig&) = delete;
    ZdRig& operator=(const ZdRig&) = delete;
    ZdRig() {
        svc.run_rule = [this](const std::function<void(ServicesContext&)>& body) { body(arena.ctx); };
        launcher.mobys = &mobys;
        launcher.answers = {{true, kZdMissileRow}, {true, kZdMissileRow}, {true, kZdMissileRow}};
        ItemClassRecord cls;
        cls.class_id = kZdLauncherClass;
        cls.pose = item_class_pose(4, 8);
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(cls);
        model.classes = classes;
        model.slots[kZadazeruItem] = {0, kZdLauncherClass, 0};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.held_item_id = kZadazeruItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = kZdLauncherClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, rf(1), {}, {}}, Ps2Vec{{}, {}, rf(1), {}}};
        m.layer.anim.current_sequence = 1;
        m.layer.anim.target_sequence = 1;
        hero.held_item = m;
    }
    void run() {
        guns.run_handler(kZadazeruItem, hero, mobys, anim, tick(), svc, seed);
        pad.pressed = 0;
        ++frame;
    }
    void fire() {
        press(pad::kCircle);
        run();
    }
    ZadazeruState& zd() { return hero.equipment.zadazeru; }
    uint8_t sequence() const { return hero.held_item->layer.anim.target_sequence; }
};

// ---- The launch pose ------------------------------------------------------------

struct ZdPoseCase {
    const char* name;
    bool held = true;
    uint8_t pitch_byte = 0;
    Ps2Vec model_row{};
    float yaw = 0;
    uint32_t state = 0;
    uint8_t first_person = 0;
    bool camera = true, camera_row_c = true;
    Ps2Vec row_a{}, row_c{};
    ZadazeruPose want;
};

TEST(ZadazeruPose, AheadOfTheHeroOrTheModelOrTheCamera) {
    const float q = 0.6f * std::cos(0.78539816f);  // 0.6 along a 45-degree slope
    const Ps2Vec ahead{rf(1), {}, {}, {}};
    const ZdPoseCase cases[] = {
        {"no model: from the hero's feet", false, 1, {}, 0, 0, 0, true, true, {}, {}, {0, -0.0f, {10.6f, 20, 30}}},
        {"model, byte clear: level, from the model", true, 0, {}, 1.5707964f, 0, 0, true, true, {}, {},
         {1.5707964f, -0.0f, {10.5f, 20.6f, 31}}},
        {"model, byte set: tilted with its second row", true, 1, {{}, rf(1), rf(1), {}}, 0, 0, 0, true, true, {}, {},
         {0, 0.78539816f, {10.5f + q, 20, 31 - q}}},
        {"model, byte set, zero row: level", true, 1, {}, 0, 0, 0, true, true, {}, {}, {0, 0, {11.1f, 20, 31}}},
        {"first person: 0.3 ahead, 0.35 below", true, 1, {}, 1.0f, 1, 1, true, true, {{}, rf(2), {}, {}},
         {{}, {}, rf(4), {}}, {1.5707964f, -0.0f, {1, 2.3f, 2.65f}}},
        {"first person looking up 45 degrees", true, 0, {}, 0, 1, 1, true, true, {rf(1), {}, rf(1), {}},
         {{}, {}, rf(1), {}}, {0, -0.78539816f, {1 + 0.3f * 0.70710677f, 2, 3 + 0.3f * 0.70710677f - 0.35f}}},
        {"first person, zero rows: at the camera", true, 0, {}, 0, 1, 1, true, true, {}, {}, {0, -0.0f, {1, 2, 3}}},
        {"first person looking up a slope of 2", true, 0, {}, 0, 1, 1, true, true, {{}, rf(1), rf(2), {}},
         {{}, {}, rf(1), {}}, {1.5707964f, -1.1071487f, {1, 2 + 0.3f / 2.236068f, 3 + 0.6f / 2.236068f - 0.35f}}},
        // A negative zero forward row is still no direction (not a half turn).
        {"first person, row -0: heading 0", true, 0, {}, 0, 1, 1, true, true, {rf(-0.0f), {}, {}, {}}, {},
         {0, -0.0f, {1, 2, 3}}},
        {"model, byte set, row -0: level", true, 1, {rf(-0.0f), rf(-0.0f), {}, {}}, 0, 0, 0, true, true, {}, {},
         {0, 0, {11.1f, 20, 31}}},
        {"first-person flag outside state 1", true, 0, {}, 0, 30, 1, true, true, ahead, ahead, {0, -0.0f, {11.1f, 20, 31}}},
        {"first person without a camera", true, 0, {}, 0, 1, 1, false, true, ahead, ahead, {0, -0.0f, {11.1f, 20, 31}}},
        {"first person without the third row", true, 0, {}, 0, 1, 1, true, false, ahead, ahead,
         {0, -0.0f, {11.1f, 20, 31}}},
    };
    for (const ZdPoseCase& c : cases) {
        ZdRig r;
        if (!c.held) r.hero.held_item.reset();
        r.hero.equipment.tesla_use.model_aim = c.pitch_byte;
        if (c.held) r.hero.held_item->held_item_rows[1] = c.model_row;
        r.hero.rotation.z = rf(c.yaw);
        r.hero.state = c.state;
        r.hero.equipment.aim.cinematic_aim = c.first_person;
        ItemTickInfo t = r.tick();
        t.env.camera_present = c.camera;
        t.env.camera_row_c_present = c.camera_row_c;
        t.env.camera_eye = {rf(1), rf(2), rf(3)};
        t.env.camera_rows = {c.row_a, {}, c.row_c};
        const ZadazeruPose p = zadazeru_launch_pose(r.hero, t);
        EXPECT_NEAR(p.heading, c.want.heading, 1e-6f) << c.name;
        EXPECT_NEAR(p.pitch, c.want.pitch, 1e-6f) << c.name;
        // A level launch leaves with a pitch of -0.0; the tilted ones with theirs.
        EXPECT_EQ(std::signbit(p.pitch), std::signbit(c.want.pitch)) << c.name;
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(p.point[k], c.want.point[k], 4e-6f) << c.name << " lane " << k;
    }
}

// ---- The handler --------------------------------------------------------------------

TEST(ZadazeruFlow, APressLaunchesFromTheModelAndKeepsTheBomb) {
    ZdRig r;
    r.hero.equipment.ammo_limited[kZadazeruItem] = 1;
    r.hero.item_counts[kZadazeruItem] = 2;
    r.fire();
    ASSERT_EQ(r.launcher.calls.size(), 1u);
    const RecordingLauncher::Call& c = r.launcher.calls[0];
    EXPECT_EQ(c.heading, 0.0f);
    EXPECT_TRUE(std::signbit(c.pitch));
    EXPECT_EQ(c.origin, (ZadazeruPoint{10.5f, 20, 31}));
    EXPECT_EQ(c.point, (ZadazeruPoint{11.1f, 20, 31}));
    // The launch runs in the tick's services: its view is in their game state.
    EXPECT_EQ(r.svc.runs, 1u);
    EXPECT_EQ(r.arena.ctx.game.zadazeru_view.active, 1u);
    EXPECT_EQ(r.arena.ctx.game.zadazeru_view.overlay, 1);
    EXPECT_EQ(r.zd(), (ZadazeruState{1, kZdMissileRow, 60}));
    EXPECT_EQ(r.hero.state_request, 1u);
    EXPECT_EQ(r.hero.state_request_state, kZadazeruSteerState);
    // Sequence 3 from its first frame, with no blend.
    EXPECT_EQ(r.sequence(), 3);
    formats::MobyAnimState cut{};
    cut.current_sequence = 1;
    cut.target_sequence = 1;
    formats::anim_play(cut, r.model.class_record(kZdLauncherClass)->pose, 3, 0, 0, nullptr);
    EXPECT_EQ(r.hero.held_item->layer.anim.next_frame, 0);
    EXPECT_EQ(r.hero.held_item->layer.anim.step, cut.step);
    EXPECT_EQ(r.hero.item_counts[kZadazeruItem], 1);
    EXPECT_EQ(r.hero.equipment.shots[kZadazeruItem], 1);
    EXPECT_TRUE(r.hero.equipment.trigger_sounds.empty());
}

TEST(ZadazeruFlow, WithoutAModelTheLaunchStartsAtTheHero) {
    ZdRig r;
    ItemTickInfo t = r.tick();
    r.hero.held_item.reset();
    zadazeru_fire(r.hero, t, r.svc, *r.model.class_record(kZdLauncherClass), r.launcher);
    ASSERT_EQ(r.launcher.calls.size(), 1u);
    EXPECT_EQ(r.launcher.calls[0].origin, (ZadazeruPoint{10, 20, 30}));
    EXPECT_EQ(r.launcher.calls[0].point, (ZadazeruPoint{10.6f, 20, 30}));
}

TEST(ZadazeruFlow, NoBombReportedStillStartsTheWait) {
    ZdRig r;
    r.launcher.answers = {{false, 0}};
    r.zd().zadazeru_moby = 7;
    r.fire();
    EXPECT_EQ(r.launcher.calls.size(), 1u);
    EXPECT_EQ(r.zd(), (ZadazeruState{0, 0, 60}));
    EXPECT_EQ(r.hero.state_request, 0u);
    EXPECT_EQ(r.sequence(), 3);
}

TEST(ZadazeruFlow, AnEmptyLauncherOnlyQueuesItsSoundAndAnUnlimitedOneNeverCounts) {
    ZdRig r;
    r.hero.equipment.ammo_limited[kZadazeruItem] = 1;
    r.fire();
    EXPECT_TRUE(r.launcher.calls.empty());
    EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{0});
    EXPECT_EQ(r.zd(), ZadazeruState{});
    EXPECT_EQ(r.hero.item_counts[kZadazeruItem], 0);
    EXPECT_EQ(r.hero.equipment.shots[kZadazeruItem], 0);
    EXPECT_EQ(r.sequence(), 1);

    ZdRig u;
    u.fire();
    EXPECT_EQ(u.launcher.calls.size(), 1u);
    EXPECT_EQ(u.hero.item_counts[kZadazeruItem], 0);
    EXPECT_EQ(u.hero.equipment.shots[kZadazeruItem], 0);
}

TEST(ZadazeruFlow, TheWaitCountsDownAndOnlyItsLastTickLetsAPressThrough) {
    struct Case {
        int32_t wait;
        bool press;
        bool launches;
        int32_t after;
    };
    const Case cases[] = {
        {0, true, true, 60}, {1, true, true, 60},    {2, true, false, 1},  {60, true, false, 59},
        {2, false, false, 1}, {1, false, false, 0}, {-1, true, false, -1},
    };
    for (const Case& c : cases) {
        ZdRig r;
        r.zd().zadazeru_wait = c.wait;
        if (c.press) r.press(pad::kCircle);
        r.run();
        EXPECT_EQ(r.launcher.calls.size(), c.launches ? 1u : 0u) << c.wait << " " << c.press;
        EXPECT_EQ(r.zd().zadazeru_wait, c.after) << c.wait << " " << c.press;
    }
}

TEST(ZadazeruFlow, ABombStillOutHoldsTheNextLaunch) {
    struct Case {
        const char* name;
        uint64_t row;
        uint16_t class_id;
        uint8_t state;
        bool gone;
    };
    const Case cases[] = {
        {"running", kZdMissileRow, 172, 1, false},
        {"state 127", kZdMissileRow, 172, 127, false},
        {"state 128", kZdMissileRow, 172, 128, true},
        {"removed", kZdMissileRow, 172, moby_state::kRemoved, true},
        {"another class", kZdMissileRow, 171, 1, true},
        {"past the table", 4, 172, 1, true},
    };
    for (const Case& c : cases) {
        ZdRig r;
        r.mobys.records[kZdMissileRow].class_id = c.class_id;
        r.mobys.records[kZdMissileRow].state = c.state;
        r.zd() = {1, c.row, 0};
        r.launcher.answers = {{true, 3}};
        r.fire();
        EXPECT_EQ(r.launcher.calls.size(), c.gone ? 1u : 0u) << c.name;
        EXPECT_EQ(r.zd().zadazeru_out, 1u) << c.name;
        EXPECT_EQ(r.zd().zadazeru_moby, c.gone ? 3u : c.row) << c.name;
    }
    // Gone without a press: the record is dropped all the same.
    ZdRig r;
    r.zd() = {1, 3, 0};
    r.run();
    EXPECT_EQ(r.zd(), (ZadazeruState{0, 3, 0}));
}

TEST(ZadazeruFlow, TheHeroMustStandFree) {
    struct Case {
        const char* name;
        uint32_t state, kind;
        uint8_t board_lock = 0;
        uint32_t standing = 1;
        bool launches;
    };
    const Case cases[] = {
        {"idle", 0, 0, 0, 1, true},
        {"kind 1", 2, 1, 0, 1, true},
        {"kind 8", 40, 8, 0, 1, true},
        {"kind 12", 1, 12, 0, 1, true},
        {"kind 2", 10, 2, 0, 1, false},
        {"kind 9", 29, 9, 0, 1, false},
        {"kind 13", 5, 13, 0, 1, false},
        {"kind 40", 5, 40, 0, 1, false},
        {"walk to point", 101, 0, 0, 1, false},
        {"scripted hold", 114, 0, 0, 1, false},
        {"board lock", 0, 0, 1, 1, false},
        {"not standing", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        ZdRig r;
        r.hero.state = c.state;
        r.hero.state_kind = c.kind;
        r.hero.equipment.aim.board_lock = c.board_lock;
        r.hero.standing_word = c.standing;
        r.fire();
        EXPECT_EQ(r.launcher.calls.size(), c.launches ? 1u : 0u) << c.name;
    }
    // A held button is not a press.
    ZdRig r;
    r.pad.buttons = pad::kCircle;
    r.run();
    EXPECT_TRUE(r.launcher.calls.empty());
}

TEST(ZadazeruFlow, WithoutTheModelOrItsClassNothingMoves) {
    for (const bool model : {false, true}) {
        ZdRig r;
        if (model)
            r.hero.held_item->held_item_class = 999;
        else
            r.hero.held_item.reset();
        r.zd() = {1, 3, 5};
        const HeroRecord before = hero_record_copy(r.hero);
        r.fire();
        EXPECT_TRUE(r.launcher.calls.empty());
        EXPECT_TRUE(r.hero == before) << model;
    }
}

TEST(ZadazeruFlow, AFinishedSequenceGoesBackToItsRest) {
    ZdRig r;
    r.fire();
    ASSERT_EQ(r.sequence(), 3);
    r.run();
    EXPECT_EQ(r.sequence(), 3);  // not finished yet
    // A frame boundary alone is not the end of the sequence.
    r.hero.held_item->layer.anim.advance_flags = 1;
    r.run();
    EXPECT_EQ(r.sequence(), 3);
    r.hero.held_item->layer.anim.advance_flags = 2;
    r.run();
    EXPECT_EQ(r.sequence(), 1);
    EXPECT_EQ(r.hero.held_item->layer.anim.advance_flags & 2, 0);
    // Already resting: a finished pass does not start it again.
    r.hero.held_item->layer.anim.advance_flags = 2;
    r.hero.held_item->layer.anim.next_frame = 5;
    r.run();
    EXPECT_EQ(r.hero.held_item->layer.anim.next_frame, 5);
}

TEST(ZadazeruFlow, ALaunchWhileTheFireSequencePlaysLetsItRunOn) {
    ZdRig r;
    formats::MobyAnimState& a = r.hero.held_item->layer.anim;
    a.current_sequence = 3;
    a.target_sequence = 3;
    a.next_frame = 5;
    a.phase = rf(0.5f);
    r.fire();
    ASSERT_EQ(r.launcher.calls.size(), 1u);
    EXPECT_EQ(a.target_sequence, 3);
    EXPECT_EQ(a.next_frame, 5);
    EXPECT_EQ(a.phase, rf(0.5f));
}

// ---- A pinned run ---------------------------------------------------------------------

// Drawn and ready with two bombs of ammunition; pressed every 7th tick. The
// first bomb flies until tick 40 (its class removes it), the second from the
// first press after the wait until tick 150; the presses after it find the
// launcher empty. The hero's state follows the steering request while a bomb
// flies, as the hero core would.
const GoldenDigests kZadazeruRunGoldens[] = {
    {"ZadazeruRun.TwoFlights", 200, 0x95ee272127d0d39b,
     {0x091946e1ac8b2c36, 0xf2623d7e40f1f3d2, 0x3564a32f33cebd10, 0xc2f7a11d87027ae6, 0x6511f7121494dd2b}},
};

TEST(ZadazeruRun, TwoFlightsAreRepeatableAndPinned) {
    const auto build = [] {
        auto r = std::make_unique<ZdRig>();
        r->hero.equipment.ammo_limited[kZadazeruItem] = 1;
        r->hero.item_counts[kZadazeruItem] = 2;
        return r;
    };
    const auto tick = [](std::unique_ptr<ZdRig>& r, uint64_t t) {
        // The bomb's class ends the flight and its view.
        if (t == 40 || t == 150) {
            r->mobys.records[kZdMissileRow].state = moby_state::kRemoved;
            r->arena.ctx.game.zadazeru_view.active = 0;
            r->arena.ctx.game.zadazeru_view.overlay = 0;
        }
        r->arena.ctx.frame = t;
        if (r->hero.state_request == 1) {
            r->hero.state = r->hero.state_request_state;
            r->hero.state_kind = 9;
            r->hero.state_request = 0;
        }
        if (r->zd().zadazeru_out == 0 && r->hero.state == kZadazeruSteerState) {
            r->hero.state = 0;
            r->hero.state_kind = 0;
        }
        if (t % 7 == 0) r->press(pad::kCircle);
        if (t % 9 == 8) r->hero.held_item->layer.anim.advance_flags = 2;
        r->run();
    };
    const auto digest = [](Digest& d, const std::unique_ptr<ZdRig>& r) {
        digest_fields(d, r->hero.equipment);
        const ZadazeruViewState& v = r->arena.ctx.game.zadazeru_view;
        d.add(r->hero.state, r->hero.item_counts[kZadazeruItem], r->sequence(), r->launcher.calls.size(), v.active,
              v.stamp, v.overlay);
        for (const RecordingLauncher::Call& c : r->launcher.calls) d.add(c.heading, c.pitch, c.origin, c.point);
    };
    EXPECT_TRUE(runs_repeatably(build, tick, digest, 200));
    EXPECT_TRUE(matches_golden(kZadazeruRunGoldens, "ZadazeruRun.TwoFlights", run_headless(build, tick, digest, 200)));
    auto r = build();
    std::vector<uint64_t> launched;
    for (uint64_t t = 0; t < 200; ++t) {
        const size_t n = r->launcher.calls.size();
        tick(r, t);
        if (r->launcher.calls.size() != n) launched.push_back(t);
    }
    // Tick 0, then the first press once the wait is over (tick 63: the bomb
    // went at 40); the seven presses from 154 on find no ammunition.
    EXPECT_EQ(launched, (std::vector<uint64_t>{0, 63}));
    EXPECT_EQ(r->hero.item_counts[kZadazeruItem], 0);
    EXPECT_EQ(r->hero.equipment.trigger_sounds.size(), 7u);
    EXPECT_EQ(r->hero.state, 0u);
}

}  // namespace
}  // namespace qz::game::test
