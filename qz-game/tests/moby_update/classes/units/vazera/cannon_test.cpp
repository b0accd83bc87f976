// The level-2 cannon and its shell: the report front (heard on the next
// tick within 100 units, about 120 ticks after the shot at 300, held while
// the hero is in the cut-scene state, a new cannon's one report), its two
// volumes; the idle countdown and its console product; the aim test's fold;
// the turn that fires only at rest; the shot (sounds, blast, shell record);
// the recoil colour; the shell's flight, smoke draws against a plain model
// and life; a headless run of two cannons, pinned.
#include "qz-game/src/moby_update/classes/units/vazera/cannon.hpp"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/type44.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The rig's events() counts only this row's sounds, so a second cannon in the table doesn't
// disturb the counts.
constexpr uint64_t kCannon = 1;
constexpr uint64_t kStatics = 3;

// The cannon's class: one joint 0.5 ahead and 0.25 up in every frame
// (joint list 1; list 0 is empty, the origin), sequences 0 of four frames
// and 1 of fourteen (so that the recoil's colour reaches its end), half a
// frame a tick.
formats::MobyBindPose cannon_class() {
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    // An identity matrix as the skeleton, so the joint's place comes from the frame translations
    // alone.
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    for (int s = 0; s < 2; ++s) {
        formats::test::SequenceSpec seq;
        // With half a frame a tick, fourteen frames carry the recoil past frame 10, where the
        // colour blend is complete. Four frames would end it at less than half of the fade.
        for (int16_t k = 0; k < (s == 0 ? 4 : 14); ++k) {
            formats::test::FrameSpec fr;
            fr.step = 0.5f;
            fr.word4 = uint16_t(16 * k);
            fr.quats = {{0, 0, 0, 0x7fff}};
            fr.translations = {{512, 0, 256, 0}};
            seq.frames.push_back(fr);
        }
        spec.sequences.push_back(seq);
    }
    // The class goes through the encoder and then the real parsers, so the cannon's code meets it
    // in its loaded form and not as a structure filled in by hand.
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

// Holds a small level and drives the routines tick by tick. Each tick builds a fresh context from
// the rig's fields, runs one routine and stores the advanced random seed back, so tests change the
// public fields between ticks and can foresee a draw by copying level.seed just before one.
struct CannonRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(kStatics, 12);
    // Its voices, and the volumes it was given as second values; no voice
    // query finds a voice playing.
    test::RecordingSound sound;
    bool with_sound = true;
    bool with_particles = true;
    Ps2Vec hero_at{f(0.0f), f(0.0f), f(0.0f), f(1.0f)};  // the context's hero point
    // Goes up with each context made, also those a test makes only to read joints or frames, so it
    // is not a count of updates.
    uint64_t frame = 1;
    CannonRig() {
        sound.silent_queries = true;
        level.classes->data[kVazeraCannonClass] = cannon_class();
        level.game.class_joints[kVazeraCannonClass] = {{}, {0}};
        MobySpawnTemplate shell;
        shell.scale = f(1.0f);
        // The spawn takes the shell from this template. The test of a shot without a shell class
        // clears it to make the spawn give up.
        level.classes->templates[kVazeraCannonShellClass] = shell;
        place(kCannon, {0.0f, 0.0f, 0.0f});
    }
    void place(uint64_t row, std::array<float, 3> at) {
        MobyRecord& m = level.table.records[row];
        m.class_id = kVazeraCannonClass;
        m.state = 0;
        m.scale = f(1024.0f);
        m.position = {f(at[0]), f(at[1]), f(at[2]), f(1.0f)};
        m.matrix = {};
        // Sets the diagonal of the 4 by 4 matrix, which gives a cannon without rotation.
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        // A zeroed block is a new cannon: countdown 0, target 0, and a report front of 0, which is
        // live and will sound once. Tests that want no report write -1 at offset 16 first.
        m.pvars.assign(kVazeraCannonBlock, 0);
        m.flags = 0x0400;
    }
    MobyRecord& moby(uint64_t row = kCannon) { return level.table.records[row]; }
    float word(uint64_t offset, uint64_t row = kCannon) { return pvar_read_word(level.table, row, offset).to_host(); }
    void set_word(uint64_t offset, float v, uint64_t row = kCannon) { pvar_write_f32(level.table, row, offset, f(v)); }
    ServicesContext context() {
        // The report is measured to the context's hero point, not to the
        // hero record (kept far away here).
        level.hero.position = {f(-900.0f), f(-900.0f), f(0.0f), f(1.0f)};
        // The context must be made anew for each tick, because it takes its own copy of the seed
        // and of the settings below.
        ServicesContext ctx = level.context(frame++);
        ctx.view_position = hero_at;
        ctx.sound = with_sound ? &sound : nullptr;
        if (!with_particles) ctx.particles = nullptr;
        return ctx;
    }
    void update(uint64_t row = kCannon) {
        // The routine runs first and the animation advances after it, on the same context. The
        // routine thus sees the frame left by the previous tick, which is why the recoil test can
        // read the frame just before an update.
        ServicesContext ctx = context();
        vazera_cannon_update(ctx, row);
        moby_anim_advance(ctx, row);
        // The draws were made on the context's seed. Without this copy each tick would repeat the
        // same random numbers.
        level.seed = ctx.seed;
    }
    void shell_update(uint64_t row) {
        // As for the cannon but without the animation step, so only the shell's own routine
        // changes the row.
        ServicesContext ctx = context();
        vazera_cannon_shell_update(ctx, row);
        level.seed = ctx.seed;
    }
    // The rows of live shells.
    std::vector<uint64_t> shells() {
        // Returns row numbers by value, so a caller can update each shell, and even remove it,
        // while walking the list.
        std::vector<uint64_t> out;
        for (uint64_t r = 0; r < level.table.size(); ++r)
            if (moby(r).class_id == kVazeraCannonShellClass && moby(r).state < 128) out.push_back(r);
        return out;
    }
    // The moby events of one sound.
    size_t events(int32_t sound) {
        // The event list isn't cleared between ticks, so this is a total since the rig was made.
        // "Still 1 after 200 ticks" therefore means that no further sound came.
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events)
            if (e.slot == kCannon && e.sound == sound) ++n;
        return n;
    }
    // A cannon resting in state 3 (no handler): only the report front moves.
    void quiet(float front) {
        moby().state = 3;
        set_word(16, front);
    }
};

// ---- The report -------------------------------------------------------------------

// Ticks until the front, grown from `front` by the step, passes d; the first
// tick counts as 1.
int ticks_to_report(float front, float d) {
    // Adds the step again and again instead of dividing, to get the same rounding as the cannon.
    // From 100 with d = 50 the first sum already passes, giving 1; from 0 with d = 10 the sixth
    // sum lies at about 10, so rounding decides between 6 and 7. The distance must be finite and
    // modest, or the loop would not end.
    for (int n = 1;; ++n) {
        front = front + 1.6666667f;
        if (front > d) return n;
    }
}

TEST(VazeraCannon, TheReportFrontReachesTheHero) {
    struct Case {
        const char* what;
        float front;
        float distance;
        int low, high;  // the tick the report is heard on
    };
    const Case cases[] = {
        {"a shot, hero 50 away: the next tick", kCannonReportStart, 50.0f, 1, 1},
        {"a shot, hero just within 100", kCannonReportStart, 99.9f, 1, 1},
        {"a shot, hero 300 away: about 120 ticks", kCannonReportStart, 300.0f, 119, 122},
        {"a new cannon, hero 10 away, unfired", 0.0f, 10.0f, 6, 7},
    };
    for (const Case& c : cases) {
        CannonRig r;
        r.quiet(c.front);
        // A 3-4-5 split puts the hero at the wanted distance with both axes in use, so a distance
        // that took only one axis would show.
        r.hero_at = {f(c.distance * 0.6f), f(c.distance * 0.8f), f(0.0f), f(1.0f)};
        // Worked out again from the rounded coordinates, because the nominal distance may differ
        // in its last bit, which matters when the front lands close to it.
        const float d = host::sqrt_f32((c.distance * 0.6f) * (c.distance * 0.6f) + (c.distance * 0.8f) * (c.distance * 0.8f));
        const int want = ticks_to_report(c.front, d);
        // Checks the model against hand-set bounds before it is trusted as the expected tick. For
        // 300 units that is (300 - 100) / 1.6666667, about 120 ticks.
        EXPECT_GE(want, c.low) << c.what;
        EXPECT_LE(want, c.high) << c.what;
        for (int n = 1; n <= want; ++n) {
            r.update();
            // Tested on each tick, so a report that comes early is caught as well as one that is
            // late or missing.
            EXPECT_EQ(r.events(cannon_sound::kReportNear), n == want ? 1u : 0u) << c.what << " tick " << n;
        }
        EXPECT_EQ(r.events(cannon_sound::kReportFar), 1u) << c.what;
        EXPECT_EQ(r.word(16), -1.0f) << c.what;
        for (const MobyEvent& e : r.level.game.moby_events) EXPECT_EQ(e.kind, 0x10u) << c.what;
        // Parked: no second report.
        for (int n = 0; n < 200; ++n) r.update();
        EXPECT_EQ(r.events(cannon_sound::kReportNear), 1u) << c.what;
        EXPECT_EQ(r.word(16), -1.0f) << c.what;
    }
}

TEST(VazeraCannon, TheReportWaitsWhileTheHeroIsHeld) {
    CannonRig r;
    r.quiet(kCannonReportStart);
    r.hero_at = {f(30.0f), f(0.0f), f(0.0f), f(1.0f)};
    r.level.hero.state = 114;
    // The front passes the hero on the first of these ticks, but it must not be parked at -1 while
    // the hero is held, or the report would be lost.
    for (int n = 0; n < 5; ++n) r.update();
    EXPECT_EQ(r.events(cannon_sound::kReportNear), 0u);
    float front = 100.0f;
    // Built by repeated addition, since the exact comparison below needs the same rounding; five
    // steps make about 108.33.
    for (int n = 0; n < 5; ++n) front = front + 1.6666667f;
    EXPECT_EQ(r.word(16), front) << "the front grows on";
    r.level.hero.state = 1;
    // One tick in another state is enough: the front has long passed 30 units, so the report
    // sounds at once.
    r.update();
    EXPECT_EQ(r.events(cannon_sound::kReportNear), 1u);
    EXPECT_EQ(r.events(cannon_sound::kReportFar), 1u);
    // Far past the front the held report no longer plays at the end of the hold.
    CannonRig far;
    far.quiet(kCannonReportStart);
    // One tick brings the front to about 101.67, far short of 500, so nothing may sound yet.
    far.hero_at = {f(500.0f), f(0.0f), f(0.0f), f(1.0f)};
    far.update();
    EXPECT_EQ(far.events(cannon_sound::kReportNear), 0u);
    // A front that lands on the distance exactly is not past it yet.
    CannonRig exact;
    exact.quiet(0.0f);
    exact.hero_at = {f(1.6666667f), f(0.0f), f(0.0f), f(1.0f)};
    exact.update();
    // The comparison is strict: a front equal to the distance keeps growing, and the report comes
    // one tick later.
    EXPECT_EQ(exact.word(16), 1.6666667f);
    EXPECT_EQ(exact.events(cannon_sound::kReportNear), 0u);
    exact.update();
    EXPECT_EQ(exact.events(cannon_sound::kReportNear), 1u);
    // A negative front does nothing.
    CannonRig none;
    // Any negative front counts as parked, not just -1. The hero stands on the cannon here, so a
    // front that had moved above 0 would be heard straight away.
    none.quiet(-0.5f);
    none.update();
    EXPECT_EQ(none.word(16), -0.5f);
    EXPECT_TRUE(none.level.game.moby_events.empty());
}

TEST(VazeraCannon, TheReportVolumesFollowTheDistance) {
    struct Case {
        float d;
        int32_t a, b;
    };
    // The first volume drops in a line from 1024 at 0 to nothing at 200 and is cut to a whole
    // number: at 199, 1024 - 199 * 5.12 = 5.12 gives 5. The second is full from 0 up and falls to
    // nothing at -100. Both are held between 0 and 1024, and a distance that is not a number gives
    // 0 for both.
    const Case cases[] = {
        {0.0f, 1024, 1024},  {50.0f, 768, 1024},   {100.0f, 512, 1024}, {199.0f, 5, 1024},
        {200.0f, 0, 1024},   {300.0f, 0, 1024},    {-50.0f, 1024, 512}, {-100.0f, 1024, 0},
        {-150.0f, 1024, 0},  {std::nanf(""), 0, 0}, {1.0e30f, 0, 1024},
    };
    for (const Case& c : cases) {
        const auto [a, b] = vazera_cannon_report_volumes(c.d);
        EXPECT_EQ(a, c.a) << c.d;
        EXPECT_EQ(b, c.b) << c.d;
    }
    // With a sound side: both voices get theirs.
    CannonRig r;
    r.quiet(kCannonReportStart);
    r.hero_at = {f(60.0f), f(80.0f), f(0.0f), f(1.0f)};
    r.update();
    // At a distance of exactly 100 the pair is 512 and 1024, so a swap of the two values would
    // show. The last check makes sure that they went to two different voices.
    ASSERT_EQ(r.sound.second_values.size(), 2u);
    EXPECT_EQ(r.sound.second_values[0].second, 512u);
    EXPECT_EQ(r.sound.second_values[1].second, 1024u);
    EXPECT_NE(r.sound.second_values[0].first, r.sound.second_values[1].first);
    // Without one no volume is set, and the requests are still recorded.
    CannonRig q;
    q.with_sound = false;
    q.quiet(kCannonReportStart);
    q.hero_at = {f(60.0f), f(80.0f), f(0.0f), f(1.0f)};
    q.update();
    EXPECT_TRUE(q.sound.second_values.empty());
    EXPECT_EQ(q.events(cannon_sound::kReportNear), 1u);
}

// ---- Idle, turn, shot --------------------------------------------------------------

TEST(VazeraCannon, TheIdleCountdownThenATurnToARandomHeading) {
    struct Case {
        uint16_t count;
        uint16_t left;
        bool turns;
    };
    // The count goes down first and the turn starts when it is 0, so 1 turns on this tick. A count
    // of 0 turns as well and stays 0; it must not wrap round to 65535.
    for (const Case& c : {Case{5, 4, false}, Case{2, 1, false}, Case{1, 0, true}, Case{0, 0, true}}) {
        CannonRig r;
        // Parks the report front, so the sounds recorded below come only from the turn.
        r.set_word(16, -1.0f);
        pvar_write_u16(r.level.table, kCannon, 8, c.count);
        uint32_t seed = r.level.seed;
        // Foretells the cannon's draw on a copy of the seed. It has to be taken before the update,
        // which moves the level's seed on.
        const Ps2Float heading = ps2_rand_float(seed, f(0.0f), f(3.1415901f));
        r.update();
        EXPECT_EQ(pvar_read_u16(r.level.table, kCannon, 8), c.left) << c.count;
        EXPECT_EQ(r.moby().state, c.turns ? 1 : 0) << c.count;
        EXPECT_EQ(r.events(cannon_sound::kTurnStart), c.turns ? 1u : 0u) << c.count;
        for (const MobyEvent& e : r.level.game.moby_events)
            if (e.sound == cannon_sound::kTurnStart) {
                EXPECT_EQ(e.kind, 0u) << "a plain sound";
            }
        if (c.turns) EXPECT_EQ(pvar_read_word(r.level.table, kCannon, 4), heading) << c.count;
        else EXPECT_EQ(r.level.seed, 1234u) << c.count;
    }
}

TEST(VazeraCannon, TheAimFoldsTheDifference) {
    struct Case {
        float heading, target;
        bool on;
    };
    // The difference is folded across the full circle before it is compared with one degree,
    // 0.0174533. For 0.005 and 6.28 it is 6.275, which folds to about 0.008 and is on target; for
    // 3.0 and -3.0 it folds to about 0.28 and is not. The pair 0.017 and 0.0175 brackets the
    // limit.
    const Case cases[] = {
        {0.005f, 6.2800f, true}, {6.2800f, 0.005f, true},  {0.0f, 0.017f, true},   {0.0f, 0.0175f, false},
        {1.0f, 1.01f, true},     {3.14f, -3.14f, true},    {3.0f, -3.0f, false},   {-3.1f, 3.1f, false},
        {0.0f, 3.1415901f, false}, {2.0f, 2.0f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(vazera_cannon_on_target(c.heading, c.target), c.on) << c.heading << " " << c.target;
}

// The turn: fires on the first tick that finds it within a degree and at
// rest, and not while it still moves; the loop sound starts once.
TEST(VazeraCannon, TheTurnFiresOnlyAtRest) {
    CannonRig r;
    r.set_word(16, -1.0f);
    r.moby().state = 1;
    r.set_word(4, 0.6f);
    bool near_moving = false;
    int ticks = 0;
    // A plain model of the turn: the shared seek with the unit's figures.
    float angle = 0.0f, rate = 0.0f;
    // The cap ends the loop if the cannon never comes to rest; the state check after it then
    // reports that.
    while (r.moby().state == 1 && ticks < 2000) {
        r.update();
        ++ticks;
        // Advances angle and rate through references, in step with the cannon, so both are
        // compared exactly on every tick. A changed constant shows at the first tick on which the
        // two part.
        angle_seek_accel(0.6f, 2.4240686e-5f, 2.4240686e-5f, 0.0029088822f, angle, rate);
        ASSERT_EQ(r.moby().rotation.z.to_host(), angle) << "tick " << ticks;
        const float speed = r.word(0);
        ASSERT_EQ(speed, rate) << "tick " << ticks;
        // Notes that the aim was met while the barrel still moved. Without such a tick the run
        // would not show that rest is needed as well.
        if (r.moby().state == 1 && vazera_cannon_on_target(r.moby().rotation.z.to_host(), 0.6f) && speed != 0.0f)
            near_moving = true;
    }
    ASSERT_EQ(r.moby().state, 2) << "fired";
    EXPECT_TRUE(near_moving) << "within a degree but moving did not fire";
    EXPECT_EQ(r.word(0), 0.0f);
    EXPECT_GT(ticks, 100);
    EXPECT_EQ(r.events(cannon_sound::kTurnLoop), 1u);
    EXPECT_EQ(r.events(cannon_sound::kFire), 1u);
    for (const MobyEvent& e : r.level.game.moby_events) {
        if (e.slot != kCannon) continue;
        EXPECT_EQ(e.kind, e.sound == cannon_sound::kTurnLoop ? 4u : 0u) << e.sound;
    }
    ASSERT_EQ(r.sound.releases.size(), 1u) << "the loop stops at the shot";
    // 0xFFFF in the halfword at 12 means that no loop voice is held. The shot must put it back, so
    // that the next turn can start the loop again.
    EXPECT_EQ(pvar_read_u16(r.level.table, kCannon, 12), 0xFFFFu);
    // Without a sound side the loop starts only from -1, then on every tick.
    for (uint16_t voice : {uint16_t{0}, uint16_t{0xFFFF}}) {
        CannonRig q;
        q.with_sound = false;
        q.set_word(16, -1.0f);
        q.moby().state = 1;
        q.set_word(4, 0.6f);
        pvar_write_u16(q.level.table, kCannon, 12, voice);
        for (int n = 0; n < 3; ++n) q.update();
        // Without a sound side no voice number is ever stored. A halfword of 0xFFFF therefore asks
        // for the loop on each of the three ticks, while 0 counts as a voice already held and asks
        // for none.
        EXPECT_EQ(q.events(cannon_sound::kTurnLoop), voice == 0 ? 0u : 3u) << voice;
    }
}

// Muzzle and breech at one point (a moby scaled to nothing): the shell
// leaves with no speed, its fourth lane still the difference of the w lanes.
TEST(VazeraCannon, AMuzzleOnTheBreechGivesTheShellNoSpeed) {
    CannonRig r;
    r.set_word(16, -1.0f);
    r.moby().state = 1;
    r.moby().rotation.z = f(0.25f);
    // The target equals the heading and the zeroed block gives a turn speed of 0, so the very
    // first update fires.
    r.set_word(4, 0.25f);
    r.moby().scale = f(0.0f);
    ServicesContext probe = r.context();
    const HostVec4 m = moby_joint_world(probe, kCannon, 1), b = moby_joint_world(probe, kCannon, 0);
    // Fatal, because the case only means something if both points really fall together.
    ASSERT_EQ(m[0], b[0]);
    ASSERT_EQ(m[1], b[1]);
    ASSERT_EQ(m[2], b[2]);
    r.update();
    const std::vector<uint64_t> shells = r.shells();
    ASSERT_EQ(shells.size(), 1u);
    // With a length of 0 the direction can't be divided by it, so the three speeds must be plain
    // zeros. The fourth lane is a simple difference and is not affected.
    EXPECT_EQ(pvar_read_vec4(r.level.table, shells[0], 0), (Ps2Vec{f(0.0f), f(0.0f), f(0.0f), f(m[3] - b[3])}));
}

TEST(VazeraCannon, TheShotThrowsAShellFromTheMuzzle) {
    CannonRig r;
    r.set_word(16, -1.0f);
    r.moby().state = 1;
    r.moby().rotation.z = f(0.25f);
    r.set_word(4, 0.25f);
    ServicesContext probe = r.context();
    // Read before the update, because the shot starts another sequence and the points should be
    // those the cannon itself saw. List 1 gives the muzzle and list 0 the breech.
    const HostVec4 m = moby_joint_world(probe, kCannon, 1), b = moby_joint_world(probe, kCannon, 0);
    r.update();
    ASSERT_EQ(r.moby().state, 2);
    // The tick that fires sets the front to its start and doesn't move it; growth begins with the
    // next tick.
    EXPECT_EQ(r.word(16), kCannonReportStart);
    EXPECT_EQ(r.moby().anim.current_sequence, 1);
    const std::vector<uint64_t> shells = r.shells();
    ASSERT_EQ(shells.size(), 1u);
    const MobyRecord& s = r.moby(shells[0]);
    // The plain model of the direction.
    const float dx = m[0] - b[0], dy = m[1] - b[1], dz = m[2] - b[2];
    const float l = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    ASSERT_GT(l, 0.1f) << "the class puts the muzzle ahead of the breech";
    // The direction is brought to length 1 and multiplied by 1.6666667, the same step by which the
    // report front grows. The fourth lane is neither normalised nor scaled.
    const Ps2Vec dir{f(dx / l * 1.6666667f), f(dy / l * 1.6666667f), f(dz / l * 1.6666667f), f(m[3] - b[3])};
    EXPECT_EQ(pvar_read_vec4(r.level.table, shells[0], 0), dir);
    // Offset 16 holds a whole number in the shell's block, its remaining life, but a float in the
    // cannon's, the report front. The two blocks must not be mixed up.
    EXPECT_EQ(int32_t(pvar_read_u32(r.level.table, shells[0], 16)), 60);
    EXPECT_EQ(s.position, (Ps2Vec{f(m[0]), f(m[1]), f(m[2]), f(m[3])}));
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.activation_distance, 255);
    EXPECT_EQ(s.always_active, 1);
    EXPECT_EQ(s.spawn_mark, 255);
    EXPECT_EQ(s.colour[0], 208);
    EXPECT_EQ(s.colour[1], 96);
    EXPECT_EQ(s.colour[2], 16);
    EXPECT_EQ(s.flags, 0x0400);
    const float hx = dir.x.to_host(), hy = dir.y.to_host(), hz = dir.z.to_host();
    // The heading comes from the two level lanes of the speed, and the pitch from the upward lane
    // against their length.
    EXPECT_EQ(s.rotation.z.to_host(), host::atan2_f32(hy, hx));
    const float pitch = host::atan2_f32(hz, host::sqrt_f32(hx * hx + hy * hy));
    EXPECT_EQ(s.rotation.x.to_host(), pitch);
    // Its first update turns the pitch into the complement.
    r.shell_update(shells[0]);
    // At the spawn the angle is the pitch itself; from the first flight tick on it is a quarter
    // turn minus the pitch, so a level shell goes from 0 to 1.5707964.
    EXPECT_EQ(r.moby(shells[0]).rotation.x.to_host(), 1.5707964f - pitch);
}

// The shot plays the recoil sequence from whichever other one is running.
TEST(VazeraCannon, TheShotPlaysTheRecoilFromAnotherSequence) {
    // The class holds only sequences 0 and 1, so 2 stands for a number without data. The recoil
    // must start from it all the same.
    for (const uint16_t running : {uint16_t{0}, uint16_t{2}}) {
        CannonRig r;
        r.set_word(16, -1.0f);
        r.moby().state = 1;
        r.moby().rotation.z = f(0.25f);
        r.set_word(4, 0.25f);
        r.moby().anim.current_sequence = running;
        r.update();
        ASSERT_EQ(r.moby().state, 2) << running;
        EXPECT_EQ(r.moby().anim.current_sequence, 1) << running;
    }
}

TEST(VazeraCannon, AShotWithoutAShellClassStillRecoils) {
    CannonRig r;
    r.level.classes->templates.clear();
    // Takes the spare rows away and the line below sets the free count to match, so the spawn has
    // neither a template nor a slot.
    r.level.table.records.resize(kStatics + 1);  // no free slot
    r.level.table.free_count = 0;
    r.set_word(16, -1.0f);
    r.moby().state = 1;
    r.set_word(4, 0.0f);
    ServicesContext ctx = r.context();
    EXPECT_EQ(vazera_cannon_spawn_shell(ctx, kCannon, r.moby().position, {}).first, false);
    // The failed spawn must not hold up the shot: the cannon still goes to state 2.
    r.update();
    EXPECT_EQ(r.moby().state, 2);
    EXPECT_TRUE(r.shells().empty());
}

// The recoil colour from red to green over ten frames, then back to idle
// with a countdown of the console product of a draw and the frame factor.
TEST(VazeraCannon, TheRecoilFadesAndRestsAgain) {
    CannonRig r;
    r.set_word(16, -1.0f);
    r.moby().state = 2;
    r.level.game.frame_time_factor = f(1.5f);
    ServicesContext start = r.context();
    moby_play_anim(start, kCannon, 1, 0, 1);
    int ticks = 0;
    bool faded = false;
    while (r.moby().state == 2 && ticks < 200) {
        // Frame, end flag and seed are all read before the update, since they are what the cannon
        // will see; afterwards the animation has moved on.
        ServicesContext probe = r.context();
        const float frame = moby_anim_frame(probe, kCannon);
        const float t = std::min(1.0f, frame / 10.0f);
        // Blends and then cuts to a whole byte. At frame 5, t is 0.5 and the lanes are 127 (from
        // 127.5), 75, 25 and 128, packed lowest byte first as 0x80194B7F.
        const auto lane = [&](float a, float b) { return uint32_t(uint8_t(int32_t((1.0f - t) * a + t * b))); };
        const uint32_t want = lane(255, 0) | lane(0, 150) << 8 | lane(0, 50) << 16 | lane(128, 128) << 24;
        const bool ends = (r.moby().anim.advance_flags & 2u) != 0;
        uint32_t seed = r.level.seed;
        // A draw between 60 and 180 is multiplied by 1.5, so a draw of 100 becomes a wait of 150.
        // The console's own multiplication is used because its last bit can differ from the
        // host's, and the result is cut to a halfword.
        const Ps2Float idle = formats::ps2_mul(ps2_rand_float(seed, f(60.0f), f(180.0f)), f(1.5f));
        r.update();
        ++ticks;
        EXPECT_EQ(r.moby().colour_override, want) << "tick " << ticks;
        EXPECT_NE(r.moby().flags & 0x10, 0);
        if (t > 0.0f && t < 1.0f) faded = true;
        // On the tick that finds the end flag the colour is still written, and then the cannon
        // goes back to state 0 and sequence 0.
        if (ends) {
            EXPECT_EQ(r.moby().state, 0);
            EXPECT_EQ(pvar_read_u16(r.level.table, kCannon, 8), uint16_t(formats::ps2_float_to_int(idle)));
            EXPECT_EQ(r.moby().anim.current_sequence, 0);
        }
    }
    EXPECT_EQ(r.moby().state, 0);
    EXPECT_TRUE(faded);
    // Without class data the frame is 0: full red.
    CannonRig red;
    // Without class data there is no frame to read. It counts as 0, which leaves 255 in the red
    // lane and 128 in the top one.
    red.level.classes->data.clear();
    red.moby().state = 2;
    red.set_word(16, -1.0f);
    red.update();
    EXPECT_EQ(red.moby().colour_override, 0x800000FFu);
}

TEST(VazeraCannon, AShortBlockDoesNothing) {
    // The last word read lies at offset 16, so 20 bytes are needed and 19 is the longest block
    // that must be refused. The same holds for the shell, whose life sits at that offset.
    for (size_t size : {size_t{0}, size_t{19}}) {
        CannonRig r;
        r.moby().pvars.assign(size, 0);
        // A full copy of the table, so that the state and the block can be compared after both
        // routines have run on the row.
        const MobyArray before = r.level.table;
        r.update();
        r.shell_update(kCannon);
        EXPECT_EQ(r.level.table.records[kCannon].state, before.records[kCannon].state) << size;
        EXPECT_EQ(r.level.table.records[kCannon].pvars, before.records[kCannon].pvars) << size;
        EXPECT_TRUE(r.level.game.moby_events.empty()) << size;
    }
}

// ---- The shell -----------------------------------------------------------------

struct ShellRig : CannonRig {
    uint64_t shell = 0;
    // Makes the shell by calling the spawn directly, without a shot, so the test picks its speed.
    // The seed is stored back, so draws foretold later start where the spawn left off.
    explicit ShellRig(Ps2Vec velocity) {
        ServicesContext ctx = context();
        const auto [made, row] = vazera_cannon_spawn_shell(ctx, kCannon, {f(5.0f), f(6.0f), f(7.0f), f(1.0f)}, velocity);
        EXPECT_TRUE(made);
        shell = row;
        level.seed = ctx.seed;
    }
};

TEST(VazeraCannonShell, FliesWithAFallingVerticalSpeed) {
    struct Case {
        float vz, next;
    };
    // The upward speed shrinks towards 0 by 0.004166667 a tick and stops there without changing
    // sign: 0.004 and -0.004166667 both become 0, and 0.01 becomes about 0.00583.
    const Case cases[] = {
        {0.004f, 0.0f}, {-0.004166667f, 0.0f}, {0.01f, 0.01f - 0.004166667f}, {-0.01f, -0.01f + 0.004166667f},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ShellRig r({f(1.0f), f(-0.5f), f(c.vz), f(3.0f)});
        r.shell_update(r.shell);
        const MobyRecord& s = r.moby(r.shell);
        // The shell moves by the speed it had before the decay, and the pitch below uses that old
        // value too. The position's fourth lane stays 1 although the speed's is 3.
        EXPECT_EQ(s.position, (Ps2Vec{f(5.0f + 1.0f), f(6.0f + -0.5f), f(7.0f + c.vz), f(1.0f)})) << c.vz;
        EXPECT_EQ(pvar_read_vec4(r.level.table, r.shell, 0), (Ps2Vec{f(1.0f), f(-0.5f), f(c.next), f(3.0f)})) << c.vz;
        EXPECT_EQ(s.rotation.x.to_host(),
                  1.5707964f - host::atan2_f32(c.vz, host::sqrt_f32(1.0f * 1.0f + -0.5f * -0.5f)))
            << c.vz;
    }
    // A shell at rest: the angle of (0, 0) is 0.
    ShellRig r({f(0.0f), f(0.0f), f(0.0f), f(0.0f)});
    EXPECT_EQ(r.moby(r.shell).rotation.x.to_host(), 0.0f);
    r.shell_update(r.shell);
    EXPECT_EQ(r.moby(r.shell).rotation.x.to_host(), 1.5707964f);
}

// The three smoke puffs against a plain model of the draws: life then
// size, the second puff's scatter before them, the unused direction before
// the third, one step for each made puff's spin byte.
TEST(VazeraCannonShell, ThreeSmokePuffsFollowTheirDraws) {
    // Run with and without a particle system, because the draws must be spent either way.
    // Otherwise the shared random sequence would depend on whether smoke is shown.
    for (bool particles : {true, false}) {
        ShellRig r({f(1.2f), f(0.4f), f(-0.3f), f(0.0f)});
        r.with_particles = particles;
        r.level.game.frame_time_factor = f(2.0f);
        // Effect textures 23 (the smoke's), 24 and 44 (the type's own) in
        // slots of their own.
        formats::FxTextureSlots slots;
        slots.base = 100;
        slots.addresses.assign(50, 0);
        // Counted from the base 100, address 103 is entry 3 of the slot list, which holds 7. The
        // other two textures lead to 2 and 3, so a puff given the wrong texture would carry
        // another slot byte.
        slots.addresses[23] = 103;
        slots.addresses[24] = 101;
        slots.addresses[44] = 102;
        slots.slots = {1, 2, 3, 7, 9};
        r.level.particles->texture_table = slots;
        uint32_t seed = r.level.seed;
        struct Puff {
            int32_t frames;
            float size;
            uint8_t spin;
        };
        std::vector<Puff> want;
        const auto draw_puff = [&](Puff& p) {
            // The life is cut to a whole number before the frame factor is applied, and it is
            // drawn before the size; swapping the two draws would change both values.
            const int32_t life = int32_t(ps2_rand_float(seed, f(20.0f), f(60.0f)).to_host());
            p.frames = formats::ps2_scale_frames(f(2.0f), life);
            p.size = ps2_rand_float(seed, f(300000.0f), f(500000.0f)).to_host();
        };
        Puff a{}, b{}, c{};
        draw_puff(a);
        a.spin = uint8_t(rand_field15(rand_next(seed)) % 255u);
        // Drawn before the second puff's life and size; it moves the place where that puff starts.
        Ps2Vec o{};
        ps2_rand_direction(seed, f(0.5f), f(1.5f), o);
        draw_puff(b);
        b.spin = uint8_t(rand_field15(rand_next(seed)) % 255u);
        Ps2Vec unused{};
        // The result goes nowhere, but the draw moves the seed on, and the third puff's spin byte
        // and each later draw depend on that.
        ps2_rand_direction(seed, f(0.5f), f(1.5f), unused);
        // The third puff draws neither life nor size: its 6 frames and its size are fixed, and
        // only the spin byte takes a random step.
        c.frames = formats::ps2_scale_frames(f(2.0f), 6);
        c.size = 250000.0f;
        c.spin = uint8_t(rand_field15(rand_next(seed)) % 255u);
        const uint32_t live = r.level.particles->live_count;
        r.shell_update(r.shell);
        // Equal seeds show that the number of steps matches in both runs, also where no particle
        // was made to look at.
        EXPECT_EQ(r.level.seed, seed) << particles;
        if (!particles) continue;
        ASSERT_EQ(r.level.particles->live_count, live + 3);
        // The three newest particles, in the order they were made.
        std::vector<const Particle*> made;
        for (const Particle& p : r.level.particles->particles)
            if (p.u8(0) == 44) made.push_back(&p);
        ASSERT_EQ(made.size(), 3u);
        // Read after the update, so the smoke starts at the place the shell has just moved to. The
        // second puff lies a further half tick of speed ahead, plus its scatter.
        const Ps2Vec& at = r.moby(r.shell).position;
        const float px = at.x.to_host(), py = at.y.to_host(), pz = at.z.to_host();
        const std::array<std::array<float, 3>, 3> where = {{{px, py, pz},
                                                            {px + 0.5f * 1.2f + o.x.to_host(), py + 0.5f * 0.4f + o.y.to_host(),
                                                             pz + 0.5f * -0.3f + o.z.to_host()},
                                                            {px, py, pz}}};
        const Puff puffs[] = {a, b, c};
        // Each record against the type's own spawn of the cannon's request.
        ParticleSystem reference;
        reference.time_scale = r.level.particles->time_scale;
        for (size_t k = 0; k < 3; ++k) {
            Type44Params q;
            q.size = f(puffs[k].size);
            q.growth = f(k == 2 ? 5000.0f : 10000.0f);
            q.drag = f(1.0f);
            q.drift = f(k == 2 ? -0.0004f : -0.0002f);
            q.fourth = f(0.0f);
            q.position = {f(where[k][0]), f(where[k][1]), f(where[k][2])};
            q.velocity = {f(-0.1f * 1.2f), f(-0.1f * 0.4f), f(-0.1f * -0.3f)};
            q.frames = int16_t(puffs[k].frames);
            q.colour = 0x704020u;
            q.spin = 3;
            q.alpha = k == 2 ? 80 : 48;
            const auto [ok, slot] = particle_type44_spawn(reference, q, puffs[k].spin);
            ASSERT_TRUE(ok);
            Particle& want = reference.particles[slot];
            // The reference has no texture table, so the slot byte is put in by hand along with
            // the next byte, before the whole records are compared.
            want.set_u8(2, 7);
            want.set_u8(3, 132);
            EXPECT_EQ(made[k]->bytes, want.bytes) << k;
        }
        // Reads the main fields again at their fixed offsets. The reference shares the spawn code
        // with the shell, so a mistake in that code would not show in the comparison above.
        for (size_t k = 0; k < 3; ++k) {
            const Particle& p = *made[k];
            EXPECT_EQ(p.f32(12).to_host(), puffs[k].size) << k;
            EXPECT_EQ(p.i16(60), puffs[k].frames) << k;
            EXPECT_EQ(p.u8(8), puffs[k].spin) << k;
            EXPECT_EQ(p.u8(3), 132) << k;
            EXPECT_EQ(p.u8(4), 0x20) << k;
            EXPECT_EQ(p.u8(5), 0x40) << k;
            EXPECT_EQ(p.u8(6), 0x70) << k;
            EXPECT_EQ(p.u8(7), k == 2 ? 80 : 48) << k;
            for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p.f32(16 + 4 * uint32_t(i)).to_host(), where[k][i]) << k << i;
            EXPECT_EQ(p.f32(32).to_host(), -0.1f * 1.2f) << k;
            EXPECT_EQ(p.f32(44).to_host(), k == 2 ? -0.0004f : -0.0002f) << k;
        }
    }
}

TEST(VazeraCannonShell, LivesWhileActiveThenRunsDown) {
    ShellRig r({f(0.1f), f(0.0f), f(0.0f), f(0.0f)});
    // 100 ticks are more than the whole life of 60, so the life word really stands still while the
    // active mark is set.
    for (int n = 0; n < 100; ++n) r.shell_update(r.shell);
    EXPECT_EQ(r.moby(r.shell).state, 1) << "held while active";
    EXPECT_EQ(int32_t(pvar_read_u32(r.level.table, r.shell, 16)), 60);
    r.moby(r.shell).always_active = 0;
    int ticks = 0;
    while (r.moby(r.shell).state == 1 && ticks < 100) {
        r.shell_update(r.shell);
        ++ticks;
    }
    EXPECT_EQ(ticks, 60);
    EXPECT_GE(r.moby(r.shell).state, moby_state::kRemovedStatic);
    struct Case {
        int32_t life;
        bool gone;
    };
    // The life is lowered first and the shell goes once it is 0 or less, so 1 ends on this tick
    // and 2 does not. Lives of 0 and -5 end at once, which needs a signed comparison.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{-5, true}, Case{2, false}}) {
        ShellRig q({f(0.1f), f(0.0f), f(0.0f), f(0.0f)});
        q.moby(q.shell).always_active = 0;
        pvar_write_u32(q.level.table, q.shell, 16, uint32_t(c.life));
        q.shell_update(q.shell);
        EXPECT_EQ(q.moby(q.shell).state >= moby_state::kRemovedStatic, c.gone) << c.life;
    }
    // State 0 removes it; other states rest.
    ShellRig z({f(0.1f), f(0.0f), f(0.0f), f(0.0f)});
    z.moby(z.shell).state = 0;
    z.shell_update(z.shell);
    EXPECT_GE(z.moby(z.shell).state, moby_state::kRemovedStatic);
    ShellRig w({f(0.1f), f(0.0f), f(0.0f), f(0.0f)});
    w.moby(w.shell).state = 5;
    // Kept to show that state 5 skips the flight: the speed of 0.1 would otherwise have moved the
    // shell.
    const Ps2Vec before = w.moby(w.shell).position;
    w.shell_update(w.shell);
    EXPECT_EQ(w.moby(w.shell).position, before);
}

TEST(VazeraCannon, TheRegistryRowsRunTheCannonAndTheShell) {
    for (size_t i = 0; i < kUnitCount; ++i) {
        if (kUnitRows[i].name == "U105 733") {
            EXPECT_EQ(unit_routines()[i], &vazera_cannon_update) << i;
        }
        if (kUnitRows[i].name == "U105 1208") {
            EXPECT_EQ(unit_routines()[i], &vazera_cannon_shell_update) << i;
        }
    }
    // The loop above checks only rows whose names it finds, so a renamed row would pass unseen.
    // These two lines make sure that both names exist, and at which rows.
    EXPECT_EQ(kUnitRows[215].name, "U105 733");
    EXPECT_EQ(kUnitRows[216].name, "U105 1208");
}

// Random blocks, states, headings and hero places, 16 ticks of the cannon
// and of every shell it throws: nothing may stop the program.
TEST(VazeraCannon, FuzzedBlocksAndStatesRunWithoutAStop) {
    // A fixed seed gives the same 300 rounds on each run, so a round that stops can be run again.
    std::mt19937 gen(60);
    for (int round = 0; round < 300; ++round) {
        CannonRig r;
        // The steps of 3 and 5 mix the settings: each 15th round has neither sound nor particles,
        // and most rounds have both.
        r.with_sound = (round % 3) != 0;
        r.with_particles = (round % 5) != 0;
        std::vector<uint8_t>& block = r.moby().pvars;
        // Lengths from 0 to 39 fall on both sides of the 20 bytes the cannon needs, so both its
        // early return and its full path are run.
        block.resize(gen() % 40);
        for (uint8_t& b : block) b = uint8_t(gen());
        r.moby().state = uint8_t(gen() % 4);
        // Any bit pattern may come up here, also those the host reads as infinite or as not a
        // number.
        r.moby().rotation.z = Ps2Float::from_bits(uint32_t(gen()));
        r.moby().anim.advance_flags = uint8_t(gen());
        r.hero_at = {Ps2Float::from_bits(uint32_t(gen())), f(float(gen() % 400)), f(0.0f), f(1.0f)};
        r.level.hero.state = gen() % 2 ? 114u : 1u;
        for (int t = 0; t < 16; ++t) {
            r.update();
            for (uint64_t s : r.shells()) r.shell_update(s);
        }
    }
}

// ---- Headless ----------------------------------------------------------------

// Two cannons 300 and 80 units from the hero, who steps into the cut-scene
// state for a while; their shells fly until they are no longer active.
struct CannonField : CannonRig {
    static constexpr uint64_t kSecond = 2;
    CannonField() {
        place(kSecond, {240.0f, 180.0f, 0.0f});
        moby(kSecond).rotation.z = f(2.0f);
        // The first cannon at the origin is 300 units away. The second, at 240 and 180, is about
        // 190 away, from the root of 60 * 60 + 180 * 180.
        hero_at = {f(300.0f), f(0.0f), f(0.0f), f(1.0f)};
        level.seed = 0x5EED1u;
    }
    void tick(uint64_t t) {
        // The hero can't hear during ticks 400 to 519; a report whose front passes him then waits
        // until tick 520.
        level.hero.state = t >= 400 && t < 520 ? kCannonDeafHeroState : 1;
        // The order is part of the pinned result: both cannons and then the shells draw from one
        // seed, so another order would give them other numbers. A shell thrown in this tick also
        // flies in it.
        for (uint64_t c : {kCannon, kSecond}) update(c);
        for (uint64_t s : shells()) {
            // Out of view after 90 ticks of flight.
            if (t % 90 == 0) moby(s).always_active = 0;
            shell_update(s);
        }
    }
};

auto cannon_build = [] { return std::make_unique<CannonField>(); };
auto cannon_tick = [](std::unique_ptr<CannonField>& f, uint64_t t) { f->tick(t); };
auto cannon_digest = [](Digest& d, const std::unique_ptr<CannonField>& f) {
    // Adding, dropping or moving a field here changes each pinned value below, even if the cannons
    // behave as before. The volumes are the whole history so far, so one wrong value stays visible
    // in later digests.
    d.add(f->level.seed);
    for (const MobyRecord& m : f->level.table.records) d.add(m.state, m.position, m.rotation, m.pvars, m.colour_override);
    d.add(f->level.game.moby_events.size());
    for (const auto& [voice, volume] : f->sound.second_values) d.add(voice, volume);
    d.add(f->level.particles->live_count);
};

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kCannonGoldens[] = {
    {"Cannons", 1800, 0xbbe8ca1001cefd03,
     {0x4f27c5b9de4082e7, 0x392393064294b036, 0xe4a8b3d9b6f1b792, 0xf9248234f13be68e, 0x7b43ed7fe5ea1f69,
      0x1330d4cc8be9e3d7, 0x23370512758ed556, 0x62249de1aa80c7e6, 0x57e23f1b5b4e0d3a, 0xdecfa92a9ed37694,
      0xa6a5f969bb3010a9, 0x7263ca04beb5372b, 0xe5a528419e4e7495, 0x7cbea2e68119226a, 0x3f44ae62b7f008fb,
      0x794fb640bcbf622c, 0xc4561ece4b1e3492, 0x1987273e1bd72222, 0xe66507f7601717ed, 0xc1fd42fcaefbb01d,
      0x64553f35f17b3441, 0x7a07f705a431b90e, 0xc369390cf293bce4, 0x3212a3e5e3ed5db0, 0x2a4c0f03f7cea7d5,
      0x85b043f901ee0a6d, 0x8f4a840ba824792f, 0xe0287b76322369db, 0x9985bd89e06dc99e, 0x179fa7607883c238,
      0x93778f7da22b55d5}},
};

TEST(VazeraCannonHeadless, TwoCannonsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(cannon_build, cannon_tick, cannon_digest, 1800);
    // Two runs are compared with each other first, so a run that differs from itself can be told
    // apart from one that is steady but no longer matches the pinned row.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(cannon_build, cannon_tick, cannon_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kCannonGoldens, "Cannons", digests));
    // Runs once more by hand, because the digests don't tell whether anything happened. The counts
    // show that the first cannon fired and was heard at least twice in 1800 ticks.
    CannonField f;
    for (uint64_t t = 0; t < 1800; ++t) f.tick(t);
    EXPECT_GE(f.events(cannon_sound::kFire), 2u);
    EXPECT_GE(f.events(cannon_sound::kReportNear), 2u);
}

}  // namespace
}  // namespace qz::game
