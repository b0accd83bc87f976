// The level-3 moving platform: the start (end, direction, scale, delay), the
// glide leg's accelerate-then-brake profile and its pauses, the travel
// sound of classes 868 and 905 (928 is silent), the point-to-point run with
// its easing speed, braking and end pause, a missing path, the movement
// record riders read, the leg of no ticks, and a headless run, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/mover.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rmp = ravazi_mover_pvar;

constexpr uint64_t kMoverSlot = 1;
constexpr uint16_t kMoverLoudClass = 868;

// Builds one path; the fourth lane stays 0 unless a test writes it.
PathPoints mover_points(const std::vector<std::array<float, 3>>& at) {
    PathPoints p;
    for (const auto& a : at) p.push_back({f(a[0]), f(a[1]), f(a[2]), f(0.0f)});
    return p;
}

struct MoverRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    // The pause length also serves as the length T of a glide leg, so the default gives legs of 20
    // ticks and pauses of 20 ticks. The path is 10 long and lies along x, which makes x alone
    // enough to follow the platform.
    explicit MoverRig(uint16_t class_id = kMoverLoudClass, uint32_t pause = 20, bool with_sound = true)
        : level(test::MobyRunLevel::plain(3, 4)) {
        // Without providers a sound request is still recorded, but no voice comes back.
        level.with_providers = with_sound;
        level.game.path_table = {mover_points({{0, 0, 4}, {10, 0, 4}})};
        add(kMoverSlot, class_id, pause);
    }
    // The cleared block means path 0, start end 0, no delay and no loops, so a test writes only
    // what differs from that.
    void add(uint64_t slot, uint16_t class_id, uint32_t pause) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = class_id;
        m.state = 0;
        m.pvars.assign(rmp::kBlock, 0);
        pvar_write_u32(level.table, slot, rmp::kPauseFrames, pause);
        pvar_write_f32(level.table, slot, rmp::kScaleFactor, f(1.0f));
    }
    MobyRecord& m(uint64_t slot = kMoverSlot) { return level.table.records[slot]; }
    int32_t i32(uint64_t at, uint64_t slot = kMoverSlot) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, at));
    }
    float f32(uint64_t at, uint64_t slot = kMoverSlot) { return pvar_read_word(level.table, slot, at).to_host(); }
    void set(uint64_t at, uint32_t v, uint64_t slot = kMoverSlot) { pvar_write_u32(level.table, slot, at, v); }
    void set_f(uint64_t at, float v, uint64_t slot = kMoverSlot) { pvar_write_f32(level.table, slot, at, f(v)); }
    float x(uint64_t slot = kMoverSlot) { return m(slot).position.x.to_host(); }
    // Builds a new context for each call and moves the frame on with it. A run with several movers
    // therefore counts a frame for each mover, not for each tick.
    void tick(uint64_t slot = kMoverSlot) {
        ServicesContext ctx = level.context(frame++);
        ravazi_mover_update(ctx, slot);
    }
    // The byte is signed: read as unsigned, backward would be 255 instead of -1.
    int8_t direction() { return static_cast<int8_t>(m().pvars[rmp::kDirection]); }
    // The record as a rider reads it, through a copy that names offset 96.
    MobyTriggerRecord ride() {
        MobyRecord probe = m();
        probe.flags |= moby_flag::kTarget;
        const uint32_t at = static_cast<uint32_t>(rmp::kRide);
        for (uint32_t i = 0; i < 4; ++i) probe.pvars[8 + i] = static_cast<uint8_t>(at >> (8 * i));
        return moby_trigger_record(probe).value();
    }
};

// ---- Start and glide -----------------------------------------------------------------

TEST(RavaziMover, StartTakesItsEndDirectionAndScale) {
    struct Case {
        const char* what;
        uint32_t start_end;
        float x;
        int8_t direction;
        int32_t point;
    };
    // The direction belongs to the leg to come: at the last point it is already 1, and the first
    // glide tick then starts from the first point.
    const Case cases[] = {
        {"0: the last point, forward", 0, 10.0f, 1, 2},
        {"non-zero: the first point, backward", 7, 0.0f, -1, 0},
    };
    for (const Case& c : cases) {
        MoverRig r;
        r.level.game.path_table = {mover_points({{0, 0, 4}, {5, 1, 4}, {10, 0, 4}})};
        // Template scale 0.5 times the factor 3 gives the 1.5 expected below.
        r.level.classes->templates[kMoverLoudClass] = MobySpawnTemplate{.scale = f(0.5f)};
        r.set_f(rmp::kScaleFactor, 3.0f);
        r.set(rmp::kStartEnd, c.start_end);
        // With a delay of 2 the first tick places the platform but stays in state 0; the second
        // one goes on to the glide.
        r.set(rmp::kStartDelay, 2);
        // A leftover voice number that the start must replace by -1. Clearing it to 0 would not
        // do, since 0 is a valid voice.
        r.set(rmp::kVoice, 9);
        r.tick();
        EXPECT_EQ(r.x(), c.x) << c.what;
        EXPECT_EQ(r.direction(), c.direction) << c.what;
        EXPECT_EQ(r.i32(rmp::kPoint), c.point) << c.what;
        EXPECT_EQ(r.m().scale.to_host(), 1.5f) << c.what;
        EXPECT_EQ(r.i32(rmp::kVoice), -1) << c.what;
        EXPECT_EQ(r.m().state, 0) << c.what << ": the delay runs";
        r.tick();
        EXPECT_EQ(r.m().state, 1) << c.what << ": the delay reports its end";
        // By way of the middle point the length would be about 10.2.
        EXPECT_EQ(r.f32(rmp::kLength), 10.0f) << c.what << ": first to last, the middle point ignored";
        EXPECT_EQ(r.f32(rmp::kAcceleration), 0.1f) << c.what << ": 10 x 4 / (20 x 20)";
    }
    // This rig registers no template, so the factor 1.0 is multiplied by 0.
    MoverRig none;
    none.tick();
    EXPECT_EQ(none.m().scale.to_host(), 0.0f) << "no template: scale 0";
    EXPECT_EQ(none.m().state, 1) << "no delay: the glide is set up at once";
}

TEST(RavaziMover, GlideLegAcceleratesBrakesReachesTheEndAndPauses) {
    MoverRig r;
    r.tick();  // start, at the last point
    std::vector<float> s;
    for (int d = 1; d <= 20; ++d) {
        r.tick();
        s.push_back(r.x());
    }
    // With T = 20 and an acceleration of 0.1, tick d of the first half stands at 0.05 x d x d:
    // 0.05 at tick 1 and 5.0 at tick 10. Braking then runs the same curve backward from the far
    // end, for example 10 - 0.05 x 25 = 8.75 at tick 15.
    EXPECT_NEAR(s[0], 0.05f, 1e-6f) << "from the first point, forward";
    EXPECT_EQ(s[9], 5.0f) << "half the length at T/2";
    EXPECT_EQ(s[19], 10.0f) << "the far end at T";
    // s[d - 1] is the place at tick d and s[19 - d] the place at tick 20 - d, so each pair adds up
    // to the full length.
    for (int d = 1; d < 10; ++d) EXPECT_NEAR(s[d - 1] + s[19 - d], 10.0f, 1e-5f) << "the braking mirrors: " << d;
    // The moves must grow from tick to tick up to the middle: 0.05, 0.15, 0.25 and so on. For the
    // first one the place before it is the starting point, 0.
    for (int d = 1; d < 10; ++d) EXPECT_GT(s[d] - s[d - 1], s[d - 1] - (d > 1 ? s[d - 2] : 0.0f)) << d;
    // The tick that reaches the end also turns the direction round and loads the pause, so no tick
    // is spent between the leg and the pause.
    EXPECT_EQ(r.m().state, 2);
    EXPECT_EQ(r.direction(), -1);
    EXPECT_EQ(r.i32(rmp::kPause), 20);
    // The pause: 20 ticks standing, then the leg back.
    for (int i = 0; i < 19; ++i) r.tick();
    EXPECT_EQ(r.m().state, 2);
    // The twentieth pause tick only sets up the next leg; the platform has not moved yet and does
    // so one tick later.
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_EQ(r.i32(rmp::kLegTicks), 0);
    EXPECT_EQ(r.x(), 10.0f);
    r.tick();
    EXPECT_NEAR(r.x(), 9.95f, 1e-6f) << "backward: length - s";
    for (int i = 0; i < 19; ++i) r.tick();
    EXPECT_EQ(r.x(), 0.0f);
    EXPECT_EQ(r.direction(), 1);
}

// A pause length of 0 makes legs of no ticks: the acceleration is
// 10 x 4 / 0, and the profile would throw the platform to infinity. The leg
// now ends at once at the far end, and the pause of 0 ticks ends a tick later.
TEST(RavaziMover, LegOfNoTicksReachesTheEndAtOnce) {
    MoverRig r(kMoverLoudClass, 0);
    r.tick();
    std::vector<float> xs;
    for (int i = 0; i < 6; ++i) {
        // The ticks alternate between a leg and a pause. The first leg ends at 10, the pause holds
        // it there, the leg back ends at 0, and so on, which gives the pairs below.
        r.tick();
        xs.push_back(r.x());
        // The path has no extent along y, so an infinite profile would show up there as 0 times
        // infinity, which is not a number.
        EXPECT_TRUE(std::isfinite(r.m().position.y.to_host())) << i;
    }
    EXPECT_EQ(xs, (std::vector<float>{10.0f, 10.0f, 0.0f, 0.0f, 10.0f, 10.0f}));
}

TEST(RavaziMover, GlideOfOnePointStaysPut) {
    MoverRig r;
    r.level.game.path_table = {mover_points({{3, 2, 1}})};
    // One tick for the start, 20 for the leg and 4 of the pause, so state 2 is expected at the
    // end. Length 0 gives acceleration 0 and the platform does not move.
    for (int i = 0; i < 25; ++i) r.tick();
    EXPECT_EQ(r.x(), 3.0f);
    EXPECT_EQ(r.m().position.y.to_host(), 2.0f);
    EXPECT_EQ(r.m().state, 2) << "the leg still runs its T ticks";
}

// ---- Sound -------------------------------------------------------------------------

TEST(RavaziMover, TravelSoundOf868And905RestartsWhenItStops928IsSilent) {
    for (uint16_t c : {uint16_t{868}, uint16_t{905}}) {
        MoverRig r(c);
        // The first tick is the start and asks for no sound; the second is the first gliding one
        // and makes the request.
        r.tick();
        r.tick();
        ASSERT_EQ(r.level.game.moby_events.size(), 1u) << c;
        const MobyEvent& e = r.level.game.moby_events[0];
        EXPECT_EQ(e.slot, kMoverSlot);
        EXPECT_EQ(e.sound, 0);
        EXPECT_EQ(e.kind, 4u);
        // The request names one shared sound class for both 868 and 905, not the mover's own
        // class.
        EXPECT_EQ(e.class_id_again, kRavaziMoverSoundClass) << c;
        const int32_t voice = r.i32(rmp::kVoice);
        ASSERT_GE(voice, 0);
        for (int i = 0; i < 5; ++i) r.tick();
        EXPECT_EQ(r.level.game.moby_events.size(), 1u) << c << ": playing, no restart";
        // Ends the voice from outside, as if the sound had run out; the mover has to notice it at
        // its next tick.
        r.level.rig->sound.voices[static_cast<size_t>(voice)].active = false;
        r.tick();
        EXPECT_EQ(r.level.game.moby_events.size(), 2u) << c << ": ended, started again";
        // The leg's end stops the voice and forgets it.
        for (int i = 0; i < 13; ++i) r.tick();
        // The gliding ticks so far are 1 + 5 + 1 + 13 = 20, so this is exactly the end of the leg.
        EXPECT_EQ(r.m().state, 2);
        EXPECT_EQ(r.i32(rmp::kVoice), -1);
        for (const auto& v : r.level.rig->sound.voices) EXPECT_FALSE(v.active && v.owner == kMoverSlot) << c;
    }
    MoverRig silent(kRavaziMoverSilentClass);
    for (int i = 0; i < 30; ++i) silent.tick();
    EXPECT_TRUE(silent.level.game.moby_events.empty());
    // Without a provider the voice stays -1: a request every gliding tick.
    MoverRig bare(kMoverLoudClass, 20, false);
    // One start tick and five gliding ones, hence five requests.
    for (int i = 0; i < 6; ++i) bare.tick();
    EXPECT_EQ(bare.level.game.moby_events.size(), 5u);
}

// ---- The point-to-point run -----------------------------------------------------------

struct MoverRunCase {
    MoverRig rig;
    // Enters the run in state 3 without the start, so the constructor has to write what the run
    // needs: position on point 0, direction and speeds. The path has four points, so points 1 and
    // 2 are passed on the way to the end at 3.
    explicit MoverRunCase(uint32_t pause, uint32_t loops = 0) : rig(kMoverLoudClass, pause) {
        rig.level.game.path_table = {mover_points({{0, 0, 4}, {4, 0, 4}, {4, 4, 4}, {0, 4, 8}})};
        rig.m().position = rig.level.game.path_table[0][0];
        rig.m().state = 3;
        rig.m().pvars[rmp::kDirection] = 1;
        rig.set_f(rmp::kCruise, 30.0f);   // 0.5 a tick
        rig.set_f(rmp::kBraking, 1.0f);  // eases by at most 900 x 0.000277 / 2 = 0.125
        rig.set(rmp::kLoops, loops);
    }
};

TEST(RavaziMover, RunEasesTowardCruiseAndSlowsWithinTheBrakingDistance) {
    MoverRunCase c(0);
    MoverRig& r = c.rig;
    // Gives the fourth lane a difference of 2 to cover while x has 4, to show that it is not eased
    // along with the rest.
    r.level.game.path_table[0][1].w = f(3.0f);
    r.m().position.w = f(1.0f);
    r.tick();
    EXPECT_EQ(r.m().position.w.to_host(), 3.0f) << "the fourth lane steps to the next point's at once";
    EXPECT_EQ(r.f32(rmp::kStep + 12), 2.0f);
    EXPECT_NEAR(r.f32(rmp::kSpeed), 0.125f, 1e-6f) << "eased by the most step";
    EXPECT_NEAR(r.x(), 0.125f, 1e-6f);
    EXPECT_NEAR(r.f32(rmp::kStep), 0.125f, 1e-6f) << "the step is kept";
    // Three more ticks make four: 4 x 0.125 is the cruise speed of 0.5, and the platform has
    // covered 1.25 of the 4 units to point 1.
    r.tick();
    r.tick();
    r.tick();
    EXPECT_NEAR(r.f32(rmp::kSpeed), 0.5f, 1e-6f) << "cruise reached and held";
    // Within 1.0 of the end (point 3) the target is 1/120 a tick: the speed
    // falls by 0.125 a tick. Point 1 is reached first.
    for (int i = 0; i < 40 && r.i32(rmp::kPoint) == 0; ++i) r.tick();
    // kPoint names the point reached last, so it goes from 0 to 1 on arrival.
    EXPECT_EQ(r.i32(rmp::kPoint), 1);
    EXPECT_EQ(r.m().state, 3) << "point 1 is not the end: on";
}

TEST(RavaziMover, RunPausesAtTheEndOnlyWithAPauseLength) {
    struct Case {
        const char* what;
        uint32_t pause, loops;
        bool stops;
    };
    const Case cases[] = {
        {"pause 0: through the end", 0, 0, false},
        {"pause 30: end pause", 30, 0, true},
        {"pause 30, looping: a pause at the first point reached", 30, 1, true},
    };
    for (const Case& k : cases) {
        MoverRunCase c(k.pause, k.loops);
        MoverRig& r = c.rig;
        bool paused = false;
        int32_t at = -1;
        // The 600 ticks have two uses: they bound the search for a pause, and in the case without
        // one they are the span in which none may occur.
        for (int i = 0; i < 600 && !paused; ++i) {
            r.tick();
            if (r.m().state == 4) {
                paused = true;
                at = r.i32(rmp::kPoint);
            }
        }
        EXPECT_EQ(paused, k.stops) << k.what;
        if (!k.stops) continue;
        // The looping mover stops at point 1, the other one passes points 1 and 2 and stops at the
        // end, point 3.
        EXPECT_EQ(at, k.loops != 0 ? 1 : 3) << k.what;
        EXPECT_EQ(r.i32(rmp::kPause), 30) << k.what;
        for (int i = 0; i < 30; ++i) r.tick();
        EXPECT_EQ(r.m().state, 3) << k.what << ": the pause ends";
    }
}

// ---- Path and carry ------------------------------------------------------------------

TEST(RavaziMover, WithoutAPathItStandsAndCounts) {
    struct Case {
        const char* what;
        int32_t path;
        uint8_t state;
        uint64_t counted;
    };
    // Path 0 is the rig's own and index 1 gets an empty entry, so index 2 is the first one past
    // the table. The three unusable paths are treated alike and counted once a tick, in whichever
    // of the states 0, 1 or 4 the mover is.
    const Case cases[] = {
        {"-1", -1, 0, 3},
        {"past the table", 2, 1, 3},
        {"an empty entry", 1, 4, 3},
        {"state 5: not counted", 7, 5, 0},
    };
    for (const Case& c : cases) {
        MoverRig r;
        r.level.game.path_table.push_back({});
        r.set(rmp::kPath, static_cast<uint32_t>(c.path));
        r.m().state = c.state;
        r.m().position = {f(1.0f), f(2.0f), f(3.0f), f(0.0f)};
        for (int i = 0; i < 3; ++i) r.tick();
        EXPECT_EQ(r.x(), 1.0f) << c.what;
        EXPECT_EQ(r.m().state, c.state) << c.what;
        // A counter that was not raised has no entry, which reads as 0.
        const auto it = r.level.game.named_counters.find(kRavaziMoverNoPathNote);
        EXPECT_EQ(it == r.level.game.named_counters.end() ? 0u : it->second, c.counted) << c.what;
        EXPECT_EQ(r.ride().displacement[0].to_host(), 0.0f) << c.what;
    }
    MoverRig shortblock;
    // One byte short of a full block. With the full block this rig would have gone to state 1 in
    // its first tick, so staying in state 0 shows that the size check comes before the rest.
    shortblock.m().pvars.resize(rmp::kBlock - 1);
    shortblock.tick();
    EXPECT_EQ(shortblock.m().state, 0) << "a block under 280 bytes: nothing";
    EXPECT_TRUE(shortblock.level.game.named_counters.empty());
}

TEST(RavaziMover, RecordCarriesTheTicksMoveAndTurn) {
    MoverRig r;
    r.tick();
    // The record measures the whole change of position within a tick, the jump of the start
    // included.
    EXPECT_EQ(r.ride().displacement[0].to_host(), 10.0f) << "the start's jump from 0 to the last point";
    r.tick();
    const float from = r.x();
    // Turned between two ticks. The record compares the rotation at the beginning and end of the
    // update, so a turn made outside it does not reach the rider.
    r.m().rotation.z = f(0.25f);
    r.tick();
    const MobyTriggerRecord ride = r.ride();
    EXPECT_EQ(ride.displacement[0].to_host(), r.x() - from);
    EXPECT_EQ(ride.displacement[1].to_host(), 0.0f);
    EXPECT_EQ(ride.rotation_delta[2].to_host(), 0.0f) << "turned before the tick: no turn in it";
}

TEST(RavaziMover, TheRegistryRowRunsTheMover) {
    // Comparing the function pointer is enough here; the behaviour is covered by the tests above.
    EXPECT_EQ(test::only_row_routine("U126"), &ravazi_mover_update);
}

// ---- Headless ----------------------------------------------------------------------

// A gliding 868 (sound), a 928 starting at the first point after a delay,
// and an 868 on the point-to-point run with end pauses, 600 ticks; at tick
// 300 the gliding mover's voice is ended from outside.
struct MoverRun {
    MoverRig rig;
    MoverRun() {
        rig.level.game.path_table.push_back(mover_points({{0, 0, 4}, {6, 2, 4}, {6, 8, 6}, {1, 9, 6}}));
        rig.add(2, kRavaziMoverSilentClass, 45);
        rig.set(rmp::kStartEnd, 1, 2);
        // The delay of 37 and the leg length of 45 keep the second mover out of step with the
        // first.
        rig.set(rmp::kStartDelay, 37, 2);
        rig.add(3, kMoverLoudClass, 25);
        rig.set(rmp::kPath, 1, 3);
        // Set up by hand as in MoverRunCase: state, position and direction have to agree, because
        // the start does not run. A cruise of 12 is 0.2 a tick.
        rig.m(3).state = 3;
        rig.m(3).position = rig.level.game.path_table[1][0];
        rig.m(3).pvars[rmp::kDirection] = 1;
        rig.set_f(rmp::kCruise, 12.0f, 3);
        rig.set_f(rmp::kBraking, 1.5f, 3);
    }
    void tick(uint64_t t) {
        // The voice is ended before the movers are updated, so the first mover meets the ended
        // voice in this same tick.
        if (t == 300) {
            for (auto& v : rig.level.rig->sound.voices)
                if (v.owner == kMoverSlot) v.active = false;
        }
        // The order of the slots is fixed, since the movers share one frame counter, sound voices
        // and event list.
        for (uint64_t s = 1; s <= 3; ++s) rig.tick(s);
    }
};

void mover_digest(Digest& d, const std::unique_ptr<MoverRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.scale, m.pvars);
    // The number of events brings sound requests into the digest, which the records alone would
    // not show in full.
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

// The blocks are part of the digest, so even a changed counter or stored speed that leaves the
// positions alone alters these values.
const test::GoldenDigests kMoverGoldens[] = {
    {"RavaziMovers", 600, 0x6811756db124fc41,
     {0x7d192f9ecc61953f, 0xa9c6197fb39029c4, 0xc30db9417de8dd03, 0x48425dc3ab2152aa, 0xae62375ee80a2552,
      0x83363810d226d49d, 0xa2b4eba294ae3f4c, 0xe22ff7948807c4ee, 0x92feeb843316abfa, 0xfdf9ad3b730f7dc4,
      0xe5f67cc905f669f8}},
};

TEST(RavaziMoverHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<MoverRun>(); };
    const auto tick = [](std::unique_ptr<MoverRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, mover_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, mover_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kMoverGoldens, "RavaziMovers", digests));
    // The movers stand still during pauses but their counters run on, so well over half of the 600
    // ticks have to differ.
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
