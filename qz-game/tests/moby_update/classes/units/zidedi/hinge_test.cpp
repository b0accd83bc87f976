// The hinged part of level 13: turning out and back against the plain
// progress model, reversal mid-way, the controller's presence and release,
// the events at each movement's start and end, a duration of 0, the start
// state's rest rotation and scale, and a headless run of three parts, one
// of them driven by a group-cleared trigger.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/group_trigger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hinge.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zhgp = zidedi_hinge_pvar;
namespace zhgs = zidedi_hinge_state;

constexpr uint64_t kZhgPart = 1, kZhgController = 2;
constexpr float kZhgDeg = 0.017453292f;
constexpr uint8_t kZhgOut = 5, kZhgBack = 6;

// The part in row 1 (state 0, rotation 0) controlled by row 2 (a class-400
// moby in state 0); out state 5, back state 6; a turn of (30, -45, 90)
// degrees over one second; no events.
struct ZhgRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(5, 2);
    uint64_t frame = 1;
    explicit ZhgRig(test::ZidediHingeSetup setup = base()) {
        test::zidedi_hinge(level.table, kZhgPart, kZidediHingeClass, setup);
        m(kZhgController).class_id = 400;
        m(kZhgController).state = 0;
    }
    static test::ZidediHingeSetup base() {
        test::ZidediHingeSetup s;
        s.controller = int32_t(kZhgController);
        s.out_state = kZhgOut;
        s.back_state = kZhgBack;
        s.turn = {30.0f, -45.0f, 90.0f};
        return s;
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    MobyRecord& part() { return m(kZhgPart); }
    float progress() { return pvar_read_word(level.table, kZhgPart, zhgp::kProgress).to_host(); }
    void put_progress(float p) { pvar_write_f32(level.table, kZhgPart, zhgp::kProgress, f(p)); }
    int32_t controller_word() {
        return static_cast<int32_t>(pvar_read_u32(level.table, kZhgPart, zhgp::kController));
    }
    std::array<float, 3> rotation() {
        return {part().rotation.x.to_host(), part().rotation.y.to_host(), part().rotation.z.to_host()};
    }
    void control(uint8_t state) { m(kZhgController).state = state; }
    std::vector<int32_t> events() const {
        std::vector<int32_t> out;
        for (const MobyEvent& e : level.game.moby_events)
            if (e.slot == kZhgPart) out.push_back(e.sound);
        return out;
    }
    void tick(const LevelGroupTable* groups = nullptr) {
        ServicesContext ctx = level.context(frame++);
        if (groups != nullptr) ctx.level_groups = groups;
        zidedi_hinge_update(ctx, kZhgPart);
    }
    // Ticks until the part leaves `state`, at most `limit`; the count.
    int ticks_in(uint8_t state, int limit = 1000) {
        int n = 0;
        while (part().state == state && n < limit) {
            tick();
            ++n;
        }
        return n;
    }
};

// The plain model of a movement: the number of ticks that adding (or
// taking) 1 / (d x 60) to the progress takes to reach the end from p.
int zhg_model_ticks(float p, float d, bool out) {
    const float s = 1.0f / (d * 60.0f);
    int n = 0;
    while (out ? p < 1.0f : p > 0.0f) {
        p = out ? p + s : p - s;
        ++n;
    }
    return n;
}

void zhg_expect_rotation(ZhgRig& r, float p, const std::array<float, 3>& turn, const char* what) {
    const std::array<float, 3> got = r.rotation();
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], p * turn[k] * kZhgDeg, 2e-5f) << what << " axis " << k;
}

TEST(ZidediHinge, WithoutAControllerTurnsOutOnceAndStays) {
    test::ZidediHingeSetup setup = ZhgRig::base();
    setup.controller = -1;
    ZhgRig r(setup);
    r.tick();
    EXPECT_EQ(r.part().state, zhgs::kRest);
    r.tick();
    EXPECT_EQ(r.part().state, zhgs::kTurningOut);
    EXPECT_EQ(r.progress(), 0.0f);
    int n = 0;
    while (r.part().state == zhgs::kTurningOut && n < 100) {
        r.tick();
        ++n;
        if (r.part().state == zhgs::kTurningOut) {
            EXPECT_NEAR(r.progress(), static_cast<float>(n) / 60.0f, 1e-5f);
            zhg_expect_rotation(r, r.progress(), setup.turn, "turning out");
        }
    }
    // Sixty steps of 1/60 in single precision fall just short of 1: a
    // movement of one second ends on its 61st tick.
    EXPECT_EQ(n, 61);
    EXPECT_EQ(n, zhg_model_ticks(0.0f, 1.0f, true));
    for (int k = 0; k < 120; ++k) r.tick();
    EXPECT_EQ(r.part().state, zhgs::kTurned);
    EXPECT_EQ(r.progress(), 1.0f);
    EXPECT_EQ(r.rotation(), (std::array<float, 3>{30.0f * kZhgDeg, -45.0f * kZhgDeg, 90.0f * kZhgDeg}));
}

TEST(ZidediHinge, TakesAsLongAsItsDurationSays) {
    for (const float d : {0.25f, 0.5f, 1.0f, 1.5f, 3.0f}) {
        test::ZidediHingeSetup setup = ZhgRig::base();
        setup.duration = d;
        ZhgRig r(setup);
        r.control(kZhgOut);
        r.tick(), r.tick();
        const int out = r.ticks_in(zhgs::kTurningOut);
        EXPECT_EQ(out, zhg_model_ticks(0.0f, d, true)) << d;
        EXPECT_NEAR(out, d * 60.0f, 1.0f) << d;
        r.control(kZhgBack);
        r.tick();
        EXPECT_EQ(r.part().state, zhgs::kTurningBack) << d;
        const int back = r.ticks_in(zhgs::kTurningBack);
        EXPECT_EQ(back, zhg_model_ticks(1.0f, d, false)) << d;
        EXPECT_EQ(r.part().state, zhgs::kRest) << d;
        EXPECT_EQ(r.rotation(), (std::array<float, 3>{})) << d;
    }
}

TEST(ZidediHinge, AReversalMidWayKeepsItsProgress) {
    ZhgRig r;
    r.control(kZhgOut);
    r.tick(), r.tick();
    for (int k = 0; k < 30; ++k) r.tick();
    ASSERT_EQ(r.part().state, zhgs::kTurningOut);
    const float half = r.progress();
    EXPECT_NEAR(half, 0.5f, 1e-5f);
    // Sent back: the tick that turns it does not move it.
    r.control(kZhgBack);
    const std::array<float, 3> before = r.rotation();
    r.tick();
    EXPECT_EQ(r.part().state, zhgs::kTurningBack);
    EXPECT_EQ(r.progress(), half);
    EXPECT_EQ(r.rotation(), before);
    // Half the duration back to rest.
    int n = 0;
    while (r.part().state == zhgs::kTurningBack && n < 100) {
        r.tick();
        ++n;
        if (r.part().state == zhgs::kTurningBack) zhg_expect_rotation(r, r.progress(), {30.0f, -45.0f, 90.0f}, "back");
    }
    EXPECT_EQ(n, zhg_model_ticks(half, 1.0f, false));
    EXPECT_NEAR(n, 30, 1);
    EXPECT_EQ(r.part().state, zhgs::kRest);
    EXPECT_EQ(r.progress(), 0.0f);
    // And out again from part of the way back: the progress goes on up.
    r.control(kZhgOut);
    r.tick();
    for (int k = 0; k < 20; ++k) r.tick();  // out to 1/3
    r.control(kZhgBack);
    r.tick();
    for (int k = 0; k < 10; ++k) r.tick();  // back to 1/6
    const float sixth = r.progress();
    EXPECT_NEAR(sixth, 1.0f / 6.0f, 1e-5f);
    r.control(kZhgOut);
    r.tick();
    EXPECT_EQ(r.part().state, zhgs::kTurningOut);
    EXPECT_EQ(r.progress(), sixth);
    EXPECT_EQ(r.ticks_in(zhgs::kTurningOut), zhg_model_ticks(sixth, 1.0f, true));
}

TEST(ZidediHinge, ItsStatesAnswerTheController) {
    struct Case {
        const char* what;
        uint8_t state;
        std::function<void(ZhgRig&)> set;  // the controller
        uint8_t next;
        int moved;  // +1 progress up, -1 down, 0 kept, 2 set to 1
    };
    const auto none = [](ZhgRig& r) { pvar_write_u32(r.level.table, kZhgPart, zhgp::kController, ~0u); };
    const Case cases[] = {
        {"at rest, out", zhgs::kRest, [](ZhgRig& r) { r.control(kZhgOut); }, zhgs::kTurningOut, 0},
        {"at rest, back", zhgs::kRest, [](ZhgRig& r) { r.control(kZhgBack); }, zhgs::kRest, 0},
        {"at rest, another state", zhgs::kRest, [](ZhgRig& r) { r.control(7); }, zhgs::kRest, 0},
        {"at rest, none", zhgs::kRest, none, zhgs::kTurningOut, 0},
        {"at rest, a row past the table", zhgs::kRest,
         [](ZhgRig& r) { pvar_write_u32(r.level.table, kZhgPart, zhgp::kController, 40); }, zhgs::kTurningOut, 0},
        {"at rest, the row just past the table", zhgs::kRest,
         [](ZhgRig& r) {
             pvar_write_u32(r.level.table, kZhgPart, zhgp::kController, static_cast<uint32_t>(r.level.table.size()));
         },
         zhgs::kTurningOut, 0},
        {"at rest, row 0 in another state", zhgs::kRest,
         [](ZhgRig& r) {
             pvar_write_u32(r.level.table, kZhgPart, zhgp::kController, 0);
             r.m(0).state = 7;
         },
         zhgs::kRest, 0},
        {"at rest, the controller removed (253)", zhgs::kRest,
         [](ZhgRig& r) { r.control(moby_state::kRemovedStatic); }, zhgs::kTurningOut, 0},
        {"at rest, the controller reused (254)", zhgs::kRest, [](ZhgRig& r) { r.control(moby_state::kRemoved); },
         zhgs::kTurningOut, 0},
        {"at rest, the controller dormant (128)", zhgs::kRest, [](ZhgRig& r) { r.control(128); }, zhgs::kRest, 0},
        {"turning out, out", zhgs::kTurningOut, [](ZhgRig& r) { r.control(kZhgOut); }, zhgs::kTurningOut, 1},
        {"turning out, another state", zhgs::kTurningOut, [](ZhgRig& r) { r.control(0); }, zhgs::kTurningOut, 1},
        {"turning out, back", zhgs::kTurningOut, [](ZhgRig& r) { r.control(kZhgBack); }, zhgs::kTurningBack, 0},
        {"turning out, none", zhgs::kTurningOut, none, zhgs::kTurningOut, 1},
        {"turned, back", zhgs::kTurned, [](ZhgRig& r) { r.control(kZhgBack); }, zhgs::kTurningBack, 2},
        {"turned, out", zhgs::kTurned, [](ZhgRig& r) { r.control(kZhgOut); }, zhgs::kTurned, 0},
        {"turning back, back", zhgs::kTurningBack, [](ZhgRig& r) { r.control(kZhgBack); }, zhgs::kTurningBack, -1},
        {"turning back, another state", zhgs::kTurningBack, [](ZhgRig& r) { r.control(7); }, zhgs::kTurningBack, -1},
        {"turning back, out", zhgs::kTurningBack, [](ZhgRig& r) { r.control(kZhgOut); }, zhgs::kTurningOut, 0},
        {"turning back, none", zhgs::kTurningBack, none, zhgs::kTurningOut, 0},
        {"state 5", 5, [](ZhgRig& r) { r.control(kZhgOut); }, 5, 0},
        {"state 200", 200, [](ZhgRig& r) { r.control(kZhgBack); }, 200, 0},
    };
    for (const Case& c : cases) {
        ZhgRig r;
        r.part().state = c.state;
        r.put_progress(0.5f);
        c.set(r);
        r.tick();
        EXPECT_EQ(r.part().state, c.next) << c.what;
        const float p = r.progress();
        if (c.next == zhgs::kTurningOut && c.state == zhgs::kRest) {
            EXPECT_EQ(p, 0.0f) << c.what;  // a movement out starts from rest
        } else if (c.moved == 2) {
            EXPECT_EQ(p, 1.0f) << c.what;
        } else if (c.moved > 0) {
            EXPECT_GT(p, 0.5f) << c.what;
        } else if (c.moved < 0) {
            EXPECT_LT(p, 0.5f) << c.what;
        } else {
            EXPECT_EQ(p, 0.5f) << c.what;
        }
    }
    // With no controller a back state of 0 is not met (state 0 counts only
    // for a controller that is there).
    test::ZidediHingeSetup setup = ZhgRig::base();
    setup.controller = -1;
    setup.back_state = 0;
    ZhgRig alone(setup);
    alone.part().state = zhgs::kTurned;
    alone.tick();
    EXPECT_EQ(alone.part().state, zhgs::kTurned);
    // A controller in state 0 with an out state of 0 turns it out.
    setup = ZhgRig::base();
    setup.out_state = 0;
    ZhgRig zero(setup);
    zero.part().state = zhgs::kRest;
    zero.tick();
    EXPECT_EQ(zero.part().state, zhgs::kTurningOut);
}

TEST(ZidediHinge, PushesItsEventsAtEachMovementsStartAndEnd) {
    struct Case {
        int32_t a, b;
        std::vector<int32_t> out, back;  // the events of a movement out, then of one back
    };
    const Case cases[] = {
        {7, 9, {7, 7}, {7, 9}},
        // Turning out ends with A only when B is configured, turning back
        // with B only when A is.
        {7, -1, {7}, {7, -1}},
        {-1, 9, {-1}, {}},
        {-1, -1, {}, {}},
        {0, 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        test::ZidediHingeSetup setup = ZhgRig::base();
        setup.event_a = c.a;
        setup.event_b = c.b;
        ZhgRig r(setup);
        r.control(kZhgOut);
        r.tick();
        EXPECT_TRUE(r.events().empty()) << c.a << " " << c.b;
        r.tick();
        r.ticks_in(zhgs::kTurningOut);
        EXPECT_EQ(r.events(), c.out) << c.a << " " << c.b;
        r.level.game.moby_events.clear();
        for (int k = 0; k < 5; ++k) r.tick();
        EXPECT_TRUE(r.events().empty()) << c.a << " " << c.b;
        r.control(kZhgBack);
        r.tick();
        r.ticks_in(zhgs::kTurningBack);
        EXPECT_EQ(r.events(), c.back) << c.a << " " << c.b;
    }
    // A reversal mid-way pushes A each way; every event has value 0.
    test::ZidediHingeSetup setup = ZhgRig::base();
    setup.event_a = 3;
    setup.event_b = 4;
    ZhgRig r(setup);
    r.control(kZhgOut);
    for (int k = 0; k < 12; ++k) r.tick();
    r.control(kZhgBack);
    for (int k = 0; k < 3; ++k) r.tick();
    r.control(kZhgOut);
    r.tick();
    EXPECT_EQ(r.events(), (std::vector<int32_t>{3, 3, 3}));
    for (const MobyEvent& e : r.level.game.moby_events) EXPECT_EQ(e.kind, 0u);
}

TEST(ZidediHinge, ADurationOfZeroCompletesAMovementInOneTick) {
    struct Case {
        std::array<float, 3> turn;
    };
    // A turn of 0 about an axis makes that axis's step not a number for a
    // tick; the end of the movement puts the exact rotation back.
    const Case cases[] = {{{30.0f, -45.0f, 90.0f}}, {{0.0f, 0.0f, 45.0f}}, {{0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases) {
        test::ZidediHingeSetup setup = ZhgRig::base();
        setup.duration = 0.0f;
        setup.turn = c.turn;
        ZhgRig r(setup);
        r.control(kZhgOut);
        r.tick(), r.tick();
        r.tick();
        EXPECT_EQ(r.part().state, zhgs::kTurned);
        EXPECT_EQ(r.progress(), 1.0f);
        EXPECT_EQ(r.rotation(), (std::array<float, 3>{c.turn[0] * kZhgDeg, c.turn[1] * kZhgDeg, c.turn[2] * kZhgDeg}));
        r.control(kZhgBack);
        r.tick();
        r.tick();
        EXPECT_EQ(r.part().state, zhgs::kRest);
        EXPECT_EQ(r.progress(), 0.0f);
        EXPECT_EQ(r.rotation(), (std::array<float, 3>{}));
    }
}

TEST(ZidediHinge, WrapsItsRotationIntoAHalfTurnEachWay) {
    test::ZidediHingeSetup setup = ZhgRig::base();
    setup.turn = {0.0f, 0.0f, 270.0f};
    setup.duration = 0.5f;
    ZhgRig r(setup);
    r.part().rotation.z = f(3.0f);  // the rest heading, taken at the start
    r.control(kZhgOut);
    r.tick(), r.tick();
    for (int n = 0; r.part().state == zhgs::kTurningOut && n < 100; ++n) {
        r.tick();
        const float z = r.rotation()[2];
        EXPECT_GE(z, -3.1415927f);
        EXPECT_LT(z, 3.1415927f);
    }
    EXPECT_FLOAT_EQ(r.rotation()[2], 3.0f + 270.0f * kZhgDeg - 2.0f * 3.1415927f);
    EXPECT_EQ(pvar_read_word(r.level.table, kZhgPart, zhgp::kRest + 8).to_host(), 3.0f);
    r.control(kZhgBack);
    r.tick();
    r.ticks_in(zhgs::kTurningBack);
    EXPECT_EQ(r.rotation()[2], 3.0f);
}

TEST(ZidediHinge, StartsFromItsRotationAndScale) {
    struct Case {
        const char* what;
        float factor;
        std::optional<float> template_scale;
        bool start_out;
        float scale;  // after the start; the moby starts at scale 7
        uint8_t state;
    };
    const Case cases[] = {
        {"no factor", 0.0f, 0.5f, false, 7.0f, zhgs::kRest},
        {"a negative factor", -2.0f, 0.5f, false, 7.0f, zhgs::kRest},
        {"a factor 2 of the template's 0.5", 2.0f, 0.5f, false, 1.0f, zhgs::kRest},
        {"a factor without a template", 2.0f, std::nullopt, false, 0.0f, zhgs::kRest},
        {"turned out at once", 0.0f, 0.5f, true, 7.0f, zhgs::kTurningOut},
    };
    for (const Case& c : cases) {
        ZhgRig r;
        r.part().rotation = {f(0.1f), f(-0.2f), f(1.3f), f(0.0f)};
        r.part().scale = f(7.0f);
        r.put_progress(0.75f);
        pvar_write_f32(r.level.table, kZhgPart, zhgp::kScale, f(c.factor));
        pvar_write_u32(r.level.table, kZhgPart, zhgp::kStartOut, c.start_out ? 5u : 0u);
        if (c.template_scale) {
            MobySpawnTemplate t;
            t.scale = f(*c.template_scale);
            r.level.classes->templates[kZidediHingeClass] = t;
        }
        r.tick();
        EXPECT_EQ(r.part().state, c.state) << c.what;
        EXPECT_EQ(r.part().scale.to_host(), c.scale) << c.what;
        EXPECT_EQ(r.progress(), 0.0f) << c.what;
        for (uint64_t k = 0; k < 3; ++k)
            EXPECT_EQ(pvar_read_word(r.level.table, kZhgPart, zhgp::kRest + 4 * k).to_host(),
                      (std::array<float, 3>{0.1f, -0.2f, 1.3f})[k])
                << c.what;
    }
}

TEST(ZidediHinge, LetsGoOfItsControllerOnceItsGroupIsReleased) {
    struct Case {
        const char* what;
        uint8_t group;
        uint8_t table_state;
        bool flow_request;
        bool released;
    };
    const Case cases[] = {
        {"no group", 255, 255, true, false},
        {"its group in the table", 3, 255, false, true},
        {"its group not done", 3, 0, false, false},
        {"a request for its group", 3, 0, true, true},
        {"group 15 in the table", 15, 255, false, true},
    };
    for (const Case& c : cases) {
        ZhgRig r;
        r.part().respawn_group = c.group;
        r.part().state = zhgs::kTurned;
        r.control(kZhgBack);
        r.level.game.current_level = 13;
        LevelGroupRecords groups;
        groups.level = 13;
        groups.states.at(c.group % 16) = c.table_state;
        if (c.flow_request) r.level.game.flow_requests.push_back(FlowRequest{2, c.group, 0});
        r.tick(&groups);
        EXPECT_EQ(r.controller_word(), c.released ? -1 : int32_t(kZhgController)) << c.what;
        // Released, the part no longer hears its controller's back state.
        EXPECT_EQ(r.part().state, c.released ? zhgs::kTurned : zhgs::kTurningBack) << c.what;
    }
}

TEST(ZidediHinge, DoesNothingWithAShortBlock) {
    ZhgRig r;
    r.part().pvars.resize(63);
    r.part().rotation.z = f(1.0f);
    const std::vector<uint8_t> block = r.part().pvars;
    r.tick();
    EXPECT_EQ(r.part().state, zhgs::kStart);
    EXPECT_EQ(r.part().pvars, block);
    EXPECT_EQ(r.part().rotation.z.to_host(), 1.0f);
}

TEST(ZidediHinge, TheRegistryRowRunsThePart) {
    EXPECT_EQ(test::only_row_routine("U411 127"), &zidedi_hinge_update);
}

// ---- Headless ----------------------------------------------------------------------

// Three parts: row 1 controlled by row 2, whose state runs 5 (out) for 90
// ticks, 6 (back) for 45, 0 for 15 and again, events 3 and 4; row 3 with
// no controller, a turn of (0, 90, 0) over half a second; row 4 controlled
// by a group-cleared trigger in row 5 (out on its state 9, back on 1), over
// group 0 (rows 6 and 7), cleared over ticks 100..200 and 260..330, the
// trigger's state set back to 1 before each of its ticks. 360 ticks.
struct ZhgRun {
    ZhgRig rig;
    ZhgRun() {
        MobyArray& t = rig.level.table;
        test::ZidediHingeSetup a = ZhgRig::base();
        a.event_a = 3;
        a.event_b = 4;
        test::zidedi_hinge(t, kZhgPart, 128, a);
        test::ZidediHingeSetup b;
        b.turn = {0.0f, 90.0f, 0.0f};
        b.duration = 0.5f;
        test::zidedi_hinge(t, 3, 159, b);
        test::ZidediHingeSetup c;
        c.controller = 5;
        c.out_state = 9;
        c.back_state = 1;
        c.turn = {-60.0f, 0.0f, 180.0f};
        c.duration = 1.5f;
        c.event_a = 11;
        test::zidedi_hinge(t, 4, 169, c);
        test::zidedi_group_trigger(t, 5, {0}, 9, -1, -1);
        for (const uint64_t row : {uint64_t{6}, uint64_t{7}}) {
            rig.m(row).class_id = 300;
            rig.m(row).state = 1;
        }
        rig.level.game.groups.groups = {std::vector<uint16_t>{6, 7}};
    }
    void tick(uint64_t t) {
        const uint64_t phase = t % 165;
        rig.control(phase < 90 ? kZhgOut : phase < 135 ? kZhgBack : 0);
        const bool cleared = (t >= 100 && t < 200) || (t >= 260 && t < 330);
        rig.m(6).state = cleared ? 128 : 1;
        rig.m(7).state = cleared && t % 2 == 0 ? 200 : (cleared ? 130 : 1);
        rig.m(5).state = 1;
        ServicesContext ctx = rig.level.context(rig.frame++);
        zidedi_group_trigger_update(ctx, 5);
        for (const uint64_t row : {kZhgPart, uint64_t{3}, uint64_t{4}}) zidedi_hinge_update(ctx, row);
    }
};

void zhg_digest(Digest& d, const std::unique_ptr<ZhgRun>& r) {
    const GameState& g = r->rig.level.game;
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.class_id, m.state, m.scene_state, m.rotation, m.scale, m.pvars);
    for (const MobyEvent& e : g.moby_events) d.add(e.slot, e.frame, e.sound, e.kind, e.class_id);
    d.add(g.moby_events.size(), g.flow_requests.size(), r->rig.level.seed);
}

const test::GoldenDigests kZhgGoldens[] = {
    {"ZidediHinge", 360, 0x28bf8b37cd550594,
     {0x50382ffd511ad947, 0x72aeb7172db25e9b, 0x2d9818b9eaf6ab84, 0x6db78546d41bfea0, 0xbed7f3da6381c278,
      0x917f9c08d0ca8462, 0x9eeaabc2d376c5e5}},
};

TEST(ZidediHingeHeadless, ThreePartsRunAsPinned) {
    const auto build = [] { return std::make_unique<ZhgRun>(); };
    const auto tick = [](std::unique_ptr<ZhgRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zhg_digest, 360);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zhg_digest, 360)));
    EXPECT_TRUE(test::matches_golden(kZhgGoldens, "ZidediHinge", digests));
    // The part without a controller is turned from tick 32 on; the one on
    // the trigger turns out only while the group is cleared and back while
    // it is not.
    ZhgRun run;
    std::vector<uint8_t> third;
    for (uint64_t t = 0; t < 360; ++t) {
        run.tick(t);
        third.push_back(run.rig.m(4).state);
        if (t >= 32) {
            EXPECT_EQ(run.rig.m(3).state, zhgs::kTurned) << t;
        }
    }
    EXPECT_EQ(third.at(99), zhgs::kRest);
    EXPECT_EQ(third.at(150), zhgs::kTurningOut);
    EXPECT_EQ(third.at(199), zhgs::kTurned);
    EXPECT_EQ(third.at(259), zhgs::kTurningBack);
    EXPECT_EQ(third.at(300), zhgs::kTurningOut);
}

}  // namespace
}  // namespace qz::game
