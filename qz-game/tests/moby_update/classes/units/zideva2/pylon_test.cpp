// The level-18 arena pylon: its set-up (the ground it settles on, the moby
// it may stand on, its three parts and their settings, spawns that fail),
// the discharge by countdown, hold, late scene and stomp, the opening and
// raising on one shared speed and the closing the other way round, the
// halves placed along their own axes, the scene-3 removal, its guards, and
// a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/pylon.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vpylt_p = vuduza_pylon_pvar;
namespace vpylt_s = vuduza_pylon_state;
namespace vpylt_h = creature_host;

constexpr uint64_t kVpyltPylon = 1, kVpyltProp = 2;
// Index of the pylon's update in the unit routine table, used where a test must go through the
// table instead of calling the update directly.
constexpr uint16_t kVpyltRow = 282;
constexpr float kVpyltFloor = 8.0f;

// Places an unset pylon at height 12, four units over the floor, with templates for itself, its
// base piece and its halves. The hero stands well away at (140, 140), so a stomp that works here
// does not depend on distance.
struct VpyltRig : test::UnitArena {
    VpyltRig() : UnitArena(3) {
        game().current_level = 18;
        MobySpawnTemplate pylon;
        pylon.scale = vpylt_h::w(1.5f);
        pylon.kept_in_grid = 1;
        level.level.classes->templates[kVuduzaPylonClass] = pylon;
        MobySpawnTemplate base;
        base.scale = vpylt_h::w(0.5f);
        level.level.classes->templates[kVuduzaPylonBaseClass] = base;
        MobySpawnTemplate half;
        half.scale = vpylt_h::w(0.25f);
        level.level.classes->templates[kVuduzaPylonHalfClass] = half;
        MobyRecord& p = moby(kVpyltPylon);
        p.class_id = kVuduzaPylonClass;
        p.state = vpylt_s::kSetup;
        p.kept_in_grid = 1;
        p.rotation = vpylt_h::point(0.0f, 0.0f, 0.5f);
        p.pvars.assign(vpylt_p::kBlock, 0);
        place(kVpyltPylon, 100, 100, 12);
        hero_at(140, 140, 8);
        ctx.hero.state = 0;
        ctx.hero.airborne_frames = 0;
    }
    // The frame number goes up before the update, so each update runs under a frame of its own.
    void tick() {
        ++ctx.frame;
        vuduza_pylon_update(ctx, kVpyltPylon);
    }
    MobyRecord& p() { return moby(kVpyltPylon); }
    float word(uint64_t at) { return vpylt_h::pvar_f32(ctx.table, kVpyltPylon, at); }
    void set_word(uint64_t at, float v) { vpylt_h::set_pvar_f32(ctx.table, kVpyltPylon, at, v); }
    int32_t i32(uint64_t at) { return vpylt_h::pvar_i32(ctx.table, kVpyltPylon, at); }
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kVpyltPylon, at, static_cast<uint32_t>(v)); }
    // Turns a link word into a row: links hold row + 1, so 3 gives row 2, and 0 or a negative
    // value gives none.
    std::optional<uint64_t> part(uint64_t link) {
        const int32_t v = i32(link);
        if (v < 1) return std::nullopt;
        return static_cast<uint64_t>(v - 1);
    }
    // Sets the three words the discharge depends on. A non-zero hold freezes the countdown, which
    // tests use to keep a charge for as long as they need it.
    void charge(float b, int32_t countdown, uint32_t hold) {
        set_word(vpylt_p::kCharge, b);
        set_i32(vpylt_p::kCountdown, countdown);
        pvar_write_u32(ctx.table, kVpyltPylon, vpylt_p::kHold, hold);
    }
    // Counts the events the pylon itself sent with sound 0 and kind 0. Events from other rows are
    // passed over.
    size_t events() {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == kVpyltPylon && e.sound == 0 && e.kind == 0 ? 1 : 0;
        return n;
    }
    // A pending scene counts for the pylon only while the flow mode is 2, so the cases vary the
    // two separately.
    void scene(uint32_t flow, int64_t number) {
        game().flow_mode = flow;
        game().pending_scene = PendingScene{{}, number, 0};
    }
};

TEST(VuduzaPylon, SettlesOnTheFloorAndSpawnsItsThreeParts) {
    VpyltRig r;
    // Which rows were live before the set-up. A part found on a row that was already live would
    // mean a link to a foreign moby.
    const auto before = r.live();
    r.tick();
    EXPECT_EQ(r.p().state, vpylt_s::kRunning);
    // On the set-up tick the pylon rests at the floor height itself. The centre offset of -2.8 is
    // stored now but added to the height from the running ticks on.
    EXPECT_EQ(vpylt_h::f(r.p().position.z), kVpyltFloor) << "dropped from 12 onto the floor";
    EXPECT_EQ(r.word(vpylt_p::kBaseHeight), kVpyltFloor);
    EXPECT_EQ(r.word(vpylt_p::kCentre), -2.8f);
    EXPECT_EQ(r.word(vpylt_p::kBase + 8), kVpyltFloor);
    EXPECT_EQ(r.i32(vpylt_p::kOnMoby), 0) << "the level's floor, no moby";
    EXPECT_EQ(r.p().kept_in_grid, 1) << "the template's grid byte back";
    // The scales come out at twice the templates': 1.5 gives 3.0 for the pylon, 0.5 gives 1.0 for
    // the base piece and 0.25 gives 0.5 for the halves.
    EXPECT_EQ(vpylt_h::f(r.p().scale), 3.0f);
    struct Part {
        uint64_t link;
        uint16_t class_id;
        uint16_t mode;
        float scale;
        float heading;
    };
    // The turn gives about 3.64159, which is past pi, so a full turn comes off and leaves about
    // -2.6416. It is subtracted as two halves because the result is compared exactly and float
    // rounding depends on the steps.
    const float turned = (0.5f + 3.14159f - 3.1415927f) - 3.1415927f;
    const Part parts[] = {
        {vpylt_p::kBasePiece, kVuduzaPylonBaseClass, 86, 1.0f, 0.5f},
        {vpylt_p::kHalfA, kVuduzaPylonHalfClass, 86, 0.5f, 0.5f},
        {vpylt_p::kHalfB, kVuduzaPylonHalfClass, 64, 0.5f, turned},
    };
    std::vector<uint64_t> rows;
    for (const Part& c : parts) {
        const std::optional<uint64_t> s = r.part(c.link);
        ASSERT_TRUE(s) << c.link;
        ASSERT_FALSE(before.at(*s)) << "a new moby";
        rows.push_back(*s);
        const MobyRecord& m = r.moby(*s);
        EXPECT_EQ(m.class_id, c.class_id) << c.link;
        EXPECT_EQ(m.spawn_mark, c.mode) << c.link;
        EXPECT_EQ(m.activation_distance, 64) << c.link;
        EXPECT_EQ(m.always_active, 1) << c.link;
        EXPECT_EQ(vpylt_h::f(m.scale), c.scale) << c.link;
        EXPECT_EQ(vpylt_h::f(m.rotation.z), c.heading) << c.link;
    }
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0], rows[1]);
    EXPECT_NE(rows[1], rows[2]);
    EXPECT_EQ(vpylt_h::f(r.moby(rows[0]).position.z), kVpyltFloor) << "the base piece at the base point";
    EXPECT_EQ(vpylt_h::f(r.moby(rows[0]).position.x), 100.0f);
}

// The heading of the second half, 3.14159 on from the pylon's, is wrapped
// once into [-pi, pi).
TEST(VuduzaPylon, TheTurnedHalfsHeadingWrapsOnce) {
    const float pi = 3.1415927f;
    // The heading that the turn takes exactly onto pi.
    float onto = pi - 3.14159f;
    for (int k = 0; k < 64 && onto + 3.14159f != pi; ++k) onto = std::nextafter(onto, onto + 3.14159f < pi ? 1.0f : -1.0f);
    ASSERT_EQ(onto + 3.14159f, pi);
    struct Case {
        const char* what;
        float heading;
        float turned;
    };
    // Pi itself must wrap to -pi, because the range is open at the top. -3.0 turns to 0.14159 and
    // needs no wrap, and -6.5 turns to -3.35841 and comes up by a full turn to about 2.9248.
    const Case cases[] = {
        {"past pi", 0.5f, ((0.5f + 3.14159f) - pi) - pi},
        {"inside", -3.0f, -3.0f + 3.14159f},
        {"onto pi", onto, (pi - pi) - pi},
        {"below -pi", -6.5f, ((-6.5f + 3.14159f) + pi) + pi},
    };
    for (const Case& c : cases) {
        VpyltRig r;
        r.p().rotation.z = vpylt_h::w(c.heading);
        r.tick();
        EXPECT_EQ(vpylt_h::f(r.moby(*r.part(vpylt_p::kHalfB)).rotation.z), c.turned) << c.what;
        // The first half takes the pylon's heading as it is, so even -6.5 stays outside the range;
        // the wrap belongs to the turned half.
        EXPECT_EQ(vpylt_h::f(r.moby(*r.part(vpylt_p::kHalfA)).rotation.z), c.heading) << c.what;
    }
}

// The ground probe starts half a unit over the raised pylon (12 + 1): a
// deck below that start carries it and marks it as standing on a moby; one
// above it is missed and the floor carries it.
TEST(VuduzaPylon, KnowsWhenItStandsOnAMoby) {
    // The probe starts at 12 + 1 + 0.5 = 13.5. A deck at 13.45 is therefore found and lifts the
    // pylon from 12, while one at 13.55 is missed and the pylon drops to 8.
    struct Case {
        const char* what;
        float deck;
        float z;
        int32_t on_moby;
        uint64_t row = kVpyltProp;
    };
    const Case cases[] = {
        {"a deck under it", 10.0f, 10.0f, 1},
        {"a deck just under the probe's start", 13.45f, 13.45f, 1},
        {"a deck just over the probe's start", 13.55f, kVpyltFloor, 0},
        {"the first row's deck: no moby is skipped", 10.0f, 10.0f, 1, 0},
    };
    for (const Case& c : cases) {
        VpyltRig r;
        // The mesh is a flat square centred on the pylon's column, so its height alone decides
        // whether the probe meets it.
        r.mesh_moby(c.row, 77, 100, 100, c.deck,
                    {{-2048, -2048, 0}, {-2048, 2048, 0}, {2048, -2048, 0}, {2048, 2048, 0}});
        r.tick();
        EXPECT_EQ(r.i32(vpylt_p::kOnMoby), c.on_moby) << c.what;
        EXPECT_NEAR(vpylt_h::f(r.p().position.z), c.z, 1e-4f) << c.what;
        // The settled height may differ from the deck by rounding, but the stored base height must
        // be the very value the pylon was placed at.
        EXPECT_EQ(r.word(vpylt_p::kBaseHeight), vpylt_h::f(r.p().position.z)) << c.what;
    }
}

TEST(VuduzaPylon, SpawnsThatFailLeaveTheirLinksEmpty) {
    VpyltRig r;
    // A non-zero state marks a row as taken, so filling the dynamic rows leaves the spawns no
    // slot. The pylon must still go on to its running state, with its three links at 0.
    for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s) r.moby(s).state = 1;
    r.tick();
    EXPECT_EQ(r.p().state, vpylt_s::kRunning);
    for (uint64_t link : {vpylt_p::kBasePiece, vpylt_p::kHalfA, vpylt_p::kHalfB}) EXPECT_EQ(r.i32(link), 0) << link;
    // The hold keeps the countdown of 5 from clearing the charge during the 40 ticks that follow.
    r.charge(1.5f, 5, 1);
    for (int k = 0; k < 40; ++k) r.tick();
    EXPECT_GT(r.word(vpylt_p::kOpening), 0.0f) << "it opens with no halves to move";
}

TEST(VuduzaPylon, DoesNothingWithAShortBlockOrPastItsStates) {
    struct Case {
        const char* what;
        size_t block;
        uint8_t state;
    };
    // Each case breaks one condition and keeps the other good: a short block in the set-up state,
    // then a full block in a state beyond running.
    const Case cases[] = {{"59 bytes", 59, vpylt_s::kSetup}, {"state 2", vpylt_p::kBlock, 2}};
    for (const Case& c : cases) {
        VpyltRig r;
        r.p().pvars.assign(c.block, 0);
        r.p().state = c.state;
        const auto before = r.live();
        r.tick();
        EXPECT_EQ(r.p().state, c.state) << c.what;
        EXPECT_EQ(vpylt_h::f(r.p().position.z), 12.0f) << c.what;
        // The rig never gives the pylon's record a scale, so a default value here shows that the
        // template's was not applied before the guard.
        EXPECT_EQ(r.p().scale, Ps2Float{}) << c.what << ": not even the template value";
        EXPECT_EQ(r.live(), before) << c.what;
    }
}

// The discharge: the countdown unless held, a late scene, and the stomp
// wherever the hero is; each sends an event and clears the charge.
TEST(VuduzaPylon, DischargesByCountdownLateSceneOrStomp) {
    // The last three fields are what must hold after the ticks: the events sent, whether a charge
    // is left, and the countdown word, which a discharge by scene or stomp leaves where it was.
    struct Case {
        const char* what;
        float charge;
        int32_t countdown;
        uint32_t hold;
        uint32_t flow;
        int64_t scene;  // -1: none
        uint32_t hero_state;
        int16_t airborne;
        int ticks;
        size_t events;
        bool charged;
        int32_t countdown_after;
    };
    // A countdown of 5 reads 1 after four ticks and fires on the fifth. It stands still at 0,
    // under a hold, or without a charge; -3 fires at once and ends at 0. Two causes in one tick
    // send two events, so the first must not hide the charge from the second check. The charge is
    // tested against zero, not for being positive, which is why -0.5 discharges.
    const Case cases[] = {
        {"countdown 5, four ticks", 1.5f, 5, 0, 0, -1, 0, 0, 4, 0, true, 1},
        {"countdown 5, the fifth tick", 1.5f, 5, 0, 0, -1, 0, 0, 5, 1, false, 0},
        {"countdown 5 held", 1.5f, 5, 1, 0, -1, 0, 0, 30, 0, true, 5},
        {"countdown 0 stays", 1.5f, 0, 0, 0, -1, 0, 0, 30, 0, true, 0},
        {"a negative countdown fires", 1.5f, -3, 0, 0, -1, 0, 0, 1, 1, false, 0},
        {"scene 4 while held", 1.5f, 5, 1, 2, 4, 0, 0, 1, 1, false, 5},
        {"scene 9 while held", 1.5f, 5, 1, 2, 9, 0, 0, 1, 1, false, 5},
        {"scene 3", 1.5f, 5, 1, 2, 3, 0, 0, 1, 0, true, 5},
        {"scene 4 not in the scene flow", 1.5f, 5, 1, 1, 4, 0, 0, 1, 0, true, 5},
        {"stomp while held", 1.5f, 5, 1, 0, -1, 34, 0, 1, 1, false, 5},
        {"stomp in the air", 1.5f, 5, 1, 0, -1, 34, 1, 1, 0, true, 5},
        {"another state", 1.5f, 5, 1, 0, -1, 33, 0, 1, 0, true, 5},
        {"stomp, uncharged", 0.0f, 5, 0, 0, -1, 34, 0, 1, 0, false, 5},
        {"countdown and stomp", 1.5f, 1, 0, 0, -1, 34, 0, 1, 2, false, 0},
        {"scene and stomp", 1.5f, 5, 1, 2, 4, 34, 0, 1, 2, false, 5},
        {"a charge below zero counts", -0.5f, 1, 0, 0, -1, 0, 0, 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        VpyltRig r;
        // The first tick does the set-up. Events are cleared after it so that the count covers the
        // discharge alone.
        r.tick();
        r.game().moby_events.clear();
        r.charge(c.charge, c.countdown, c.hold);
        // Cases with -1 leave both the flow mode and the pending scene untouched.
        if (c.scene >= 0) r.scene(c.flow, c.scene);
        r.ctx.hero.state = c.hero_state;
        r.ctx.hero.airborne_frames = c.airborne;
        for (int k = 0; k < c.ticks; ++k) r.tick();
        EXPECT_EQ(r.events(), c.events) << c.what;
        EXPECT_EQ(r.word(vpylt_p::kCharge) != 0.0f, c.charged) << c.what;
        EXPECT_EQ(r.i32(vpylt_p::kCountdown), c.countdown_after) << c.what;
        // Scene 3 is among the cases and must not remove this pylon, because it stands on the
        // level's floor.
        EXPECT_FALSE(r.gone(kVpyltPylon)) << c.what;
    }
}

// A charge of 1.5 opens the halves first (up to 1/15 a tick) and then
// raises the centre from -2.8 to -1.0 (up to 2/15 a tick); a discharge
// lowers the centre first and then closes the halves. The halves slide
// along their own first axis by the opening and sink by a fifth of it
// along their up axis.
TEST(VuduzaPylon, OpensThenRisesAndLowersThenCloses) {
    VpyltRig r;
    r.tick();
    r.charge(1.5f, 5, 1);
    // Heading 0.5: the first half's side axis is (-sin, cos, 0), the second
    // half's (turned half round) the opposite; both sink along +z.
    const float sx = -std::sin(0.5f), sy = std::cos(0.5f);
    float a = 0.0f, d = -2.8f;
    bool rising = false;
    int k = 0;
    // The end is tested by exact equality, so the update has to land on 1.5 and -1.0 and not
    // merely come near. The limit of 400 turns a miss into a failed check below instead of an
    // endless loop.
    for (; k < 400 && !(a == 1.5f && d == -1.0f); ++k) {
        r.tick();
        const float na = r.word(vpylt_p::kOpening), nd = r.word(vpylt_p::kCentre);
        if (!rising) {
            EXPECT_EQ(nd, -2.8f) << k << ": the centre waits for the halves";
            EXPECT_GE(na, a) << k;
            EXPECT_LE(na - a, 0.06666667f + 1e-6f) << k;
        } else {
            EXPECT_EQ(na, 1.5f) << k;
            EXPECT_GE(nd, d) << k;
            EXPECT_LE(nd - d, 0.13333334f + 1e-6f) << k;
        }
        // Set after the checks, so on the tick in which the opening first reaches 1.5 the centre
        // must still be at -2.8; it may start on the next.
        if (na == 1.5f) rising = true;
        a = na;
        d = nd;
        // The pylon itself rides on the centre: its height goes from 8 - 2.8 = 5.2 up to 8 - 1 =
        // 7.
        EXPECT_EQ(vpylt_h::f(r.p().position.z), kVpyltFloor + d) << k;
        const MobyRecord& ha = r.moby(*r.part(vpylt_p::kHalfA));
        const MobyRecord& hb = r.moby(*r.part(vpylt_p::kHalfB));
        EXPECT_NEAR(vpylt_h::f(ha.position.x), 100.0f - a * sx, 1e-4f) << k;
        EXPECT_NEAR(vpylt_h::f(ha.position.y), 100.0f - a * sy, 1e-4f) << k;
        EXPECT_NEAR(vpylt_h::f(ha.position.z), kVpyltFloor - 0.2f * a, 1e-4f) << k;
        EXPECT_NEAR(vpylt_h::f(hb.position.x), 100.0f + a * sx, 1e-4f) << k << ": the other way";
        EXPECT_NEAR(vpylt_h::f(hb.position.y), 100.0f + a * sy, 1e-4f) << k;
        EXPECT_NEAR(vpylt_h::f(hb.position.z), kVpyltFloor - 0.2f * a, 1e-4f) << k;
    }
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(d, -1.0f);
    // At full speed the halves need at least 23 ticks and the centre 14 more, 37 in all, so ending
    // within 30 would mean the speed limits were ignored.
    EXPECT_GT(k, 30) << "1.5 at no more than 1/15 a tick, 1.8 at 2/15";
    // One stomp tick is enough, because the discharge clears the charge. The hero's state is put
    // back so that the closing runs without further input.
    r.ctx.hero.state = 34;
    r.tick();
    r.ctx.hero.state = 0;
    bool closing = false;
    // The words are read before each tick here, so the first pass sees the state right after the
    // stomp, when the halves must still be fully open.
    for (k = 0; k < 400 && !(a == 0.0f && d == -2.8f); ++k) {
        const float na = r.word(vpylt_p::kOpening), nd = r.word(vpylt_p::kCentre);
        if (!closing) {
            EXPECT_EQ(na, 1.5f) << k << ": the halves wait for the centre";
        }
        if (nd == -2.8f) closing = true;
        a = na;
        d = nd;
        r.tick();
    }
    // The loop ticks once more after it has read the closed values, so these checks also show that
    // the pylon stays at rest.
    EXPECT_EQ(r.word(vpylt_p::kOpening), 0.0f);
    EXPECT_EQ(r.word(vpylt_p::kCentre), -2.8f);
    EXPECT_TRUE(closing);
}

TEST(VuduzaPylon, SceneThreeTakesAPylonOnAMobyAwayWithItsParts) {
    struct Case {
        const char* what;
        uint32_t on_moby;
        uint32_t flow;
        int64_t scene;
        bool removed;
    };
    const Case cases[] = {
        {"on a moby, scene 3", 1, 2, 3, true},
        {"on the level, scene 3", 0, 2, 3, false},
        {"on a moby, scene 3 outside the scene flow", 1, 1, 3, false},
        {"on a moby, scene 4", 1, 2, 4, false},
    };
    for (const Case& c : cases) {
        VpyltRig r;
        r.tick();
        // The word is written directly in place of building a deck, so the cases differ in just
        // this flag, the flow mode and the scene.
        pvar_write_u32(r.ctx.table, kVpyltPylon, vpylt_p::kOnMoby, c.on_moby);
        // The rows are noted before the tick that may remove them, so their fate can be checked
        // without relying on the links afterwards.
        const std::vector<uint64_t> parts{*r.part(vpylt_p::kHalfA), *r.part(vpylt_p::kHalfB),
                                          *r.part(vpylt_p::kBasePiece)};
        r.scene(c.flow, c.scene);
        r.charge(1.5f, 5, 1);
        r.tick();
        EXPECT_EQ(r.gone(kVpyltPylon), c.removed) << c.what;
        for (uint64_t s : parts) EXPECT_EQ(r.gone(s), c.removed) << c.what << " part " << s;
        if (c.removed) {
            // Removal ends the update for that tick, leaving the charge as it was set.
            EXPECT_EQ(r.word(vpylt_p::kCharge), 1.5f) << c.what << ": nothing else that tick";
            EXPECT_EQ(r.events(), 0u) << c.what;
        }
    }
}

// Links name rows 0 up to the table's last; 0 and those past it name none.
TEST(VuduzaPylon, LinksReachFromTheFirstRowToTheLast) {
    VpyltRig r;
    r.tick();
    const uint64_t last = r.ctx.table.size() - 1;
    // Both end rows are made live with a foreign class first, so finding them gone afterwards
    // shows that this tick's removal followed the links.
    for (uint64_t s : {uint64_t{0}, last}) {
        r.moby(s).class_id = 99;
        r.moby(s).state = 1;
    }
    // The three links cover the edges: 1 names row 0, 0 names nothing, and last + 1 names the
    // table's last row.
    r.set_i32(vpylt_p::kHalfA, 1);
    r.set_i32(vpylt_p::kHalfB, 0);
    r.set_i32(vpylt_p::kBasePiece, static_cast<int32_t>(last) + 1);
    pvar_write_u32(r.ctx.table, kVpyltPylon, vpylt_p::kOnMoby, 1);
    r.scene(2, 3);
    r.tick();
    EXPECT_TRUE(r.gone(0)) << "link 1: row 0";
    EXPECT_TRUE(r.gone(last)) << "the table's last row";
    EXPECT_TRUE(r.gone(kVpyltPylon));
}

// The link size() + 1 names row size(), the first one past the table. The charged tick takes the
// path that places the halves, and the scene tick the one that removes the parts; both must pass
// over the bad links, and the pylon itself must still go.
TEST(VuduzaPylon, ALinkPastTheTableIsSkipped) {
    VpyltRig r;
    r.tick();
    r.set_i32(vpylt_p::kHalfA, static_cast<int32_t>(r.ctx.table.size()) + 1);
    r.set_i32(vpylt_p::kBasePiece, static_cast<int32_t>(r.ctx.table.size()) + 5);
    pvar_write_u32(r.ctx.table, kVpyltPylon, vpylt_p::kOnMoby, 1);
    r.charge(1.5f, 5, 1);
    r.tick();
    r.scene(2, 3);
    r.tick();
    EXPECT_TRUE(r.gone(kVpyltPylon));
}

// The set-up state moving on to running shows that this table entry reaches the pylon's update.
TEST(VuduzaPylon, TheRegistryRowRunsTheUpdate) {
    VpyltRig r;
    unit_routines()[kVpyltRow](r.ctx, kVpyltPylon);
    EXPECT_EQ(r.p().state, vpylt_s::kRunning);
}

// ---- Headless ----------------------------------------------------------------------

struct VpyltRun {
    VpyltRig r;
    void tick(uint64_t t) {
        const uint64_t phase = t % 240;
        if (phase == 10) r.charge(1.5f, static_cast<int32_t>(40 + t % 7), t % 480 < 240 ? 0u : 1u);
        r.ctx.hero.state = phase == 200 ? 34u : 0u;
        r.ctx.hero.airborne_frames = t % 3 == 0 ? 1 : 0;
        if (t == 700) r.scene(2, 4);
        // Clearing the pending scene ends the late-scene discharge even though the flow mode stays
        // at 2, so the held charge at t = 730 is not lost to it.
        if (t == 720) r.game().pending_scene.reset();
        r.ctx.frame = t + 1;
        unit_routines()[kVpyltRow](r.ctx, kVpyltPylon);
    }
};

// Folds in the rows from 1 on, the events and the random seed. The seed makes a change in the
// number of random draws show up even when no row differs.
void vpylt_digest(Digest& d, const std::unique_ptr<VpyltRun>& run) {
    const MobyArray& t = run->r.ctx.table;
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        d.add(m.state, m.class_id, m.position, m.rotation, m.scale, m.spawn_mark, m.kept_in_grid, m.pvars);
    }
    for (const MobyEvent& e : run->r.game().moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    d.add(run->r.ctx.seed);
}

// These digests cover positions, pvars and events bit for bit, so any change in the update's
// arithmetic or order of writes is expected to move them.
const test::GoldenDigests kVpyltGoldens[] = {
    {"VuduzaPylon", 900, 0xe70bfb5ab2af5011,
     {0xca813da168f6c981, 0xf613919553980dd1, 0xaf47ee84ef4654ac, 0xc8a3d57b3c0f23f0, 0xc8a3d57b3c0f23f0,
      0x7ed706e8eb91f28c, 0x88bafda1a1d25058, 0x3203508c155008ca, 0x339ca75c9ca774b0, 0xaccbd9bd2eafcfe1,
      0xbcd1e1871c1dee53, 0xf2a0816d77972eef, 0x671c49510970f9ea, 0x18e5e2b3e1f0a264, 0x25708775a3b559c2,
      0x0aadeee295ebdc0c}},
};

// Two runs from fresh rigs must agree before the pins mean anything. The count of distinct digests
// guards against a script in which the pylon mostly stands still.
TEST(VuduzaPylonHeadless, ChargesAndDischargesRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VpyltRun>(); };
    const auto tick = [](std::unique_ptr<VpyltRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vpylt_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vpylt_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVpyltGoldens, "VuduzaPylon", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
