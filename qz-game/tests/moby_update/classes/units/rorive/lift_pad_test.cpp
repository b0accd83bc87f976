// The level-5 lift pad: the start-up and the level's start at end B, the
// boarding test (standing, centre, just placed), the circle rewrite of its
// path against a plain model, the boarding fade and its camera, the ride
// with the hero (at most 0.1 of height a tick, the turn to the cuboid's
// heading, the camera of every tick) and without him (60 ticks at least),
// the arrival countdown and the ride back, leaving the pad, the summon's
// window, the travel loop restarting, the blink, the motion record of every
// tick, ends at one height, and a headless round trip, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/lift_pad.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace lpp = lift_pad_pvar;

// Drives the lift pad's update routine one tick at a time on a small level and checks what it
// leaves in its moby record, pvars, sound events, scene requests and the path it rewrites.
// LiftPadRig holds that level; its helpers place the hero and walk the pad through start-up,
// boarding and fade, so a test can begin from a known state. Order counts in them: the hero is
// placed first, then the tick reads him. Some tests write the state directly to skip a ride. The
// headless part replays a 600-tick script and compares its digests with pinned ones.
constexpr uint64_t kLiftPadSlot = 1;
constexpr uint16_t kLiftPadClass = 877;
// The ends are 6.0 apart, so at 0.1 a tick a ride needs 60 ticks even at full speed. The heading
// goes from -0.5 to 1.0 over the same trip, a turn of 1.5.
constexpr float kLiftPadEndA = 8.0f, kLiftPadEndB = 2.0f, kLiftPadEndHeading = 1.0f, kLiftPadStartHeading = -0.5f;
// Nine points make eight steps round the circle, about 0.785 radians each, with the last point
// back on the first.
constexpr size_t kLiftPadCirclePoints = 9;
// Index into the rig's path table. The two entries before it are left empty, so laying the circle
// on a wrong index would show.
constexpr uint32_t kLiftPadCirclePath = 2;

// One pad in slot 1 at (10, 20), set to end B's height, with its cuboid, its path and a hero who
// starts away from it. Tests change fields after construction and before the first tick when
// start-up has to see them.
struct LiftPadRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 4);
    uint64_t frame = 1;
    LiftPadRig() {
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        formats::ShapeRecord box = test::cuboid_at(0, 0, kLiftPadEndA);
        // The cuboid stands at end A and carries the heading the pad must have there; the pad
        // finds it through the index 0 written to kCuboid below.
        test::put_shape_float(box, 120, kLiftPadEndHeading);
        shapes->cuboids = {box};
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.current_level = 5;
        // The w of 7 is a marker: the circle rewrite must change x, y and z and leave w as it was.
        level.game.path_table = {PathPoints{}, PathPoints{}, PathPoints(kLiftPadCirclePoints, Ps2Vec{f(0), f(0), f(0), f(7)})};
        MobyRecord& m = pad();
        m.class_id = kLiftPadClass;
        m.state = 0;
        m.position = {f(10), f(20), f(kLiftPadEndB), f(1)};
        m.rotation = {f(0), f(0), f(kLiftPadStartHeading), f(0)};
        // With a length of 2, a camera offset that used the row as it stands would land at 10 -
        // 3.5 * 2 = 3.0. The expected 6.5 is reached only if the row is brought to unit length
        // first.
        m.matrix[0] = f(2.0f);  // row 0 along +x (not of unit length)
        // The block is sized and zeroed before the values go in; doing it later would wipe the
        // heights, the path and the cuboid index.
        m.pvars.assign(lpp::kBlock, 0);
        put_f(lpp::kHeightA, kLiftPadEndA);
        put_f(lpp::kHeightB, kLiftPadEndB);
        put(lpp::kPath, kLiftPadCirclePath);
        put(lpp::kCuboid, 0);
        away();
    }
    MobyRecord& pad() { return level.table.records[kLiftPadSlot]; }
    HeroRecord& hero() { return level.hero; }
    void put(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kLiftPadSlot, at, v); }
    void put_f(uint64_t at, float v) { pvar_write_f32(level.table, kLiftPadSlot, at, f(v)); }
    uint32_t get(uint64_t at) { return pvar_read_u32(level.table, kLiftPadSlot, at); }
    float get_f(uint64_t at) { return pvar_read_word(level.table, kLiftPadSlot, at).to_host(); }
    float z() { return pad().position.z.to_host(); }
    // The hero on the pad at (dx, dy) from its centre.
    void on_pad(float dx = 0.0f, float dy = 0.0f) {
        // Takes the pad's height at the moment of the call. The hero does not follow by himself,
        // so a test that moves the pad calls this again before each tick.
        hero().position = {f(10 + dx), f(20 + dy), pad().position.z, f(1)};
        hero().ground_hit_kind = 1;
        hero().ground_hit_moby = kLiftPadSlot;
        hero().ground_hold = 0;
    }
    void away() {
        // 50 from the pad along x, which is outside the summon window of 32, so an empty pad stays
        // where it is while the hero is here.
        hero().position = {f(60), f(20), f(kLiftPadEndB), f(1)};
        hero().ground_height = f(kLiftPadEndB);
        hero().ground_hit_kind = 0;
        hero().ground_hit_moby = 0;
    }
    void tick() {
        // The frame number goes up with each tick, so no two ticks of one rig share a frame.
        ServicesContext ctx = level.context(frame++);
        rorive_lift_pad_update(ctx, kLiftPadSlot);
    }
    // Through the start-up and the arrival at end B: waiting empty there.
    void wait_at_b() {
        // The first tick is the start-up and leaves state 3, the second finds the pad already at
        // end B and leaves state 5. The ASSERT below ends only this helper when it fails, not the
        // test that called it.
        tick();
        tick();
        ASSERT_EQ(pad().state, 5);
    }
    // Boarded at end B and through the fade: state 2 with the hero aboard.
    void ride_from_b() {
        wait_at_b();
        on_pad();
        // One tick boards and eight more finish the fade, so nine are enough; the cap of 20 keeps
        // a pad that never leaves the fade from hanging the test.
        for (int i = 0; i < 20 && pad().state != 2; ++i) tick();
        ASSERT_EQ(pad().state, 2);
    }
    // Counts over the whole list, which the rig never clears, so a test interested in one phase
    // takes the count before it and compares the difference.
    size_t requests(uint16_t code) {
        size_t n = 0;
        for (const SceneRequest& r : level.game.scene_requests) n += r.code == code ? 1 : 0;
        return n;
    }
    // Sound 1 is the boarding chime and sound 0 the travel loop. Events from other slots are left
    // out.
    size_t events(int32_t sound) {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.slot == kLiftPadSlot && e.sound == sound ? 1 : 0;
        return n;
    }
};

// Folds an angle into [-pi, pi). fmod keeps the sign of its argument, so a negative remainder is
// moved up by a full turn. Five steps of 0.7854 give 3.9270: adding pi makes 7.0686, the remainder
// is 0.7854, and taking pi off again gives -2.3562. The result is rounded to float, as an angle
// stored between steps would be.
float lift_pad_wrap(float a) {
    const double pi = std::numbers::pi;
    double x = std::fmod(double(a) + pi, 2 * pi);
    if (x < 0) x += 2 * pi;
    return float(x - pi);
}

// ---- Start-up and boarding ------------------------------------------------------------

TEST(RoriveLiftPad, StartUpDrawsTheBlinkAndArrivesAtOnceAtEndB) {
    LiftPadRig r;
    // A block of 8 bytes is too short for the pad's fields, so this start-up has to grow it before
    // it can store the blink, the voice and the heading.
    r.pad().pvars.resize(8);
    uint32_t seed = r.level.seed;
    // Draws from a local copy of the seed and advances it. The level's seed must end up equal to
    // this copy, which proves the start-up drew once and no more.
    const float blink = ps2_rand_angle(seed).to_host();
    r.tick();
    EXPECT_EQ(r.pad().pvars.size(), lpp::kBlock) << "the block grows to 144 bytes";
    EXPECT_EQ(r.pad().state, 3);
    EXPECT_EQ(r.get_f(lpp::kBlink), blink);
    EXPECT_EQ(r.level.seed, seed) << "one draw";
    EXPECT_EQ(static_cast<int32_t>(r.get(lpp::kVoice)), -1);
    EXPECT_EQ(r.get_f(lpp::kHeadingB), kLiftPadStartHeading);
    // With the level's values: progress 0, at end B at once.
    LiftPadRig p;
    // This rig keeps its full block, so the second tick works with real end heights.
    p.tick();
    p.tick();
    EXPECT_EQ(p.pad().state, 5) << "progress 0: at end B at once";
    EXPECT_EQ(p.z(), kLiftPadEndB);
    EXPECT_EQ(p.get(lpp::kCountdown), 120u);
}

// Each case starts from a new pad waiting at end B and changes one condition of boarding, so a
// failure points to that condition. The distance limit is open: 0.49 boards and 0.5 does not.
TEST(RoriveLiftPad, BoardsOnlyFromTheCentreStandingAndNotJustPlaced) {
    struct Case {
        const char* what;
        float dx, dy;
        uint64_t kind, moby;
        uint16_t hold;
        bool boards;
    };
    const Case cases[] = {
        {"on the centre", 0.0f, 0.0f, 1, kLiftPadSlot, 0, true},
        {"0.49 off the centre", 0.0f, 0.49f, 1, kLiftPadSlot, 0, true},
        {"0.5 off the centre", 0.5f, 0.0f, 1, kLiftPadSlot, 0, false},
        {"just placed", 0.0f, 0.0f, 1, kLiftPadSlot, 3, false},
        {"standing on another moby", 0.0f, 0.0f, 1, 2, 0, false},
        {"a standing flag of 2", 0.0f, 0.0f, 2, kLiftPadSlot, 0, false},
    };
    for (const Case& c : cases) {
        LiftPadRig r;
        r.wait_at_b();
        r.on_pad(c.dx, c.dy);
        // on_pad fills these three fields with boarding values, so the case's own values must be
        // written after it.
        r.hero().ground_hit_kind = c.kind;
        r.hero().ground_hit_moby = c.moby;
        r.hero().ground_hold = c.hold;
        // Counted before the tick so that only a chime from the boarding itself is measured.
        const size_t chimes = r.events(1);
        r.tick();
        EXPECT_EQ(r.pad().state, c.boards ? 1 : 5) << c.what;
        EXPECT_EQ(r.events(1), chimes + (c.boards ? 1 : 0)) << c.what;
        if (!c.boards) continue;
        // While boarding, scene_state holds the ride state that follows the fade: 2 climbs to end
        // A, 3 goes down to end B.
        EXPECT_EQ(r.pad().scene_state, 2) << c.what << ": from end B to end A";
        EXPECT_EQ(r.pad().colour, (std::array<uint8_t, 4>{0x20, 0x80, 0x20, 0x80})) << c.what << ": green";
        EXPECT_EQ(r.get_f(lpp::kFade), 0.0f) << c.what;
    }
    // Waiting empty at end A, the boarding heads for end B.
    LiftPadRig a;
    a.wait_at_b();
    // The state is written by hand and the pad is still at end B's height, which is enough here
    // because the check is about the direction chosen, not the ride.
    a.pad().state = 4;
    a.on_pad();
    a.tick();
    EXPECT_EQ(a.pad().state, 1);
    EXPECT_EQ(a.pad().scene_state, 3);
}

// The path laid on the circle, against the angles stepped and folded into
// [-pi, pi) in double precision.
TEST(RoriveLiftPad, CirclePathMatchesThePlainModel) {
    // One point is the edge case, since the angle step divides by the number of points less one.
    // With two points both lie at angle 0 after a full turn.
    for (size_t n : {size_t{1}, size_t{2}, size_t{5}, kLiftPadCirclePoints, size_t{40}}) {
        LiftPadRig r;
        r.level.game.path_table[kLiftPadCirclePath] = PathPoints(n, Ps2Vec{f(0), f(0), f(0), f(7)});
        // A height between the two ends shows that the path takes the pad's present height and not
        // an end's.
        r.pad().position.z = f(4.25f);
        ServicesContext ctx = r.level.context(1);
        lift_pad_circle_path(ctx, kLiftPadSlot);
        const PathPoints& path = r.level.game.path_table[kLiftPadCirclePath];
        ASSERT_EQ(path.size(), n);
        double a = 0.0;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(path[i].x.to_host(), 10.0 + 3.5 * std::cos(a), 2e-5) << n << " " << i;
            EXPECT_NEAR(path[i].y.to_host(), 20.0 + 3.5 * std::sin(a), 2e-5) << n << " " << i;
            EXPECT_EQ(path[i].z.to_host(), 4.25f) << n << " " << i;
            EXPECT_EQ(path[i].w.to_host(), 7.0f) << "w unchanged";
            // With nine points the step is 6.28318 / 8 = 0.785398, so point 2 is at a quarter
            // turn, (10, 23.5). The guard keeps a single point from dividing by zero.
            if (n > 1) a = lift_pad_wrap(float(a + 6.28318 / double(n - 1)));
        }
        // 6.28318 is about 5e-6 short of a full turn, which at radius 3.5 leaves a gap of about
        // 2e-5 between the ends, well inside the tolerance.
        if (n > 1) {
            EXPECT_NEAR(path.front().x.to_host(), path.back().x.to_host(), 1e-4) << n << ": the ends coincide";
            EXPECT_NEAR(path.front().y.to_host(), path.back().y.to_host(), 1e-4) << n;
        }
    }
    // In turn: no path at all, an empty path, one past the end of the table, and a number whose
    // low 16 bits are 2. The last would reach the real circle if the index were cut to 16 bits
    // before the range check.
    for (uint32_t index : {0xFFFFFFFFu, 0u, 3u, 0x10002u}) {
        LiftPadRig r;
        r.put(lpp::kPath, index);
        ServicesContext ctx = r.level.context(1);
        lift_pad_circle_path(ctx, kLiftPadSlot);
        EXPECT_EQ(r.level.game.path_table.size(), 3u) << index;
        EXPECT_TRUE(r.level.game.path_table[0].empty()) << index;
        EXPECT_EQ(r.level.game.path_table[kLiftPadCirclePath][0].x.to_host(), 0.0f) << index << ": no such path";
    }
    // Boarding lays the circle; a pad without a path boards all the same.
    LiftPadRig boards;
    boards.wait_at_b();
    boards.on_pad();
    boards.tick();
    // The first point lies at angle 0, so its x is 10 + 3.5.
    EXPECT_NEAR(boards.level.game.path_table[kLiftPadCirclePath][0].x.to_host(), 13.5f, 1e-5f);
    LiftPadRig none;
    none.put(lpp::kPath, 0xFFFFFFFFu);
    none.wait_at_b();
    none.on_pad();
    none.tick();
    EXPECT_EQ(none.pad().state, 1);
    EXPECT_EQ(none.level.game.path_table[kLiftPadCirclePath][0].x.to_host(), 0.0f);
}

TEST(RoriveLiftPad, BoardingFadeEndsWithTheCameraBehindAndAbove) {
    LiftPadRig r;
    r.wait_at_b();
    r.on_pad();
    r.tick();
    std::vector<float> fades;
    // The loop ends when the state leaves 1; the size limit stops it if the fade never completes.
    while (r.pad().state == 1 && fades.size() < 20) {
        r.tick();
        fades.push_back(r.level.game.fade_level.to_host());
        const HeroSnapshot& s = r.level.game.hero_snapshot_cache->second;
        EXPECT_EQ(s.two_words[0], 1) << "the attach request";
        EXPECT_EQ(s.two_words[1], kLiftPadCirclePath) << "the path's low 16 bits";
    }
    // Seven steps of 0.133 reach 0.931. The 0.069 left is less than a step, so the eighth tick
    // lands exactly on 1 and the ride starts in that same tick.
    ASSERT_EQ(fades.size(), 8u) << "0.133 a tick, onto 1 once within a step";
    EXPECT_NEAR(fades[0], 0.133f, 1e-6f);
    EXPECT_NEAR(fades[6], 0.931f, 1e-5f);
    EXPECT_EQ(fades[7], 1.0f);
    EXPECT_EQ(r.pad().state, 2);
    EXPECT_EQ(r.pad().scene_state, 1);
    ASSERT_EQ(r.requests(scene_kind::kPoints), 1u);
    const ScenePoints& p = std::get<ScenePoints>(r.level.game.scene_requests.back().body);
    EXPECT_EQ(p.sub_kind, 1);
    EXPECT_EQ(p.word, 0u);
    EXPECT_EQ(p.value, 0);
    EXPECT_EQ(p.point[0].to_host(), 6.5f) << "3.5 behind along row 0";
    EXPECT_EQ(p.point[1].to_host(), 20.0f);
    EXPECT_EQ(p.point[2].to_host(), kLiftPadEndB + 5.0f);
    EXPECT_EQ(p.second[0].to_host(), 0.0f);
    // A quarter of pi, so the camera is pitched by 45 degrees, with its heading taken from the
    // pad.
    EXPECT_EQ(p.second[1].to_host(), 0.7853982f);
    EXPECT_EQ(p.second[2].to_host(), kLiftPadStartHeading);
}

// ---- Riding ---------------------------------------------------------------------------

TEST(RoriveLiftPad, RideWithTheHeroClimbsAtMostATenthAndTurnsToTheCuboid) {
    LiftPadRig r;
    r.ride_from_b();
    // Taken after boarding, so the difference at the end counts the ride's own camera requests.
    const size_t before = r.requests(scene_kind::kRecords);
    int ticks = 0;
    float last = r.z();
    while (r.pad().state == 2 && ticks < 400) {
        // Puts the hero back at the pad's height of the last tick; otherwise he would stay at end
        // B while the pad climbs away.
        r.on_pad();
        r.tick();
        ++ticks;
        const float progress = r.get_f(lpp::kProgress);
        EXPECT_LE(r.z() - last, 0.1f + 1e-5f) << ticks;
        // Height and heading both follow one progress value from 0 to 1. At 0.5 the height is 6 *
        // 0.5 + 2 = 5 and the heading -0.5 + 1.5 * 0.5 = 0.25.
        EXPECT_NEAR(r.z(), (kLiftPadEndA - kLiftPadEndB) * progress + kLiftPadEndB, 1e-5f);
        EXPECT_NEAR(r.pad().rotation.z.to_host(), kLiftPadStartHeading + (kLiftPadEndHeading - kLiftPadStartHeading) * progress, 1e-5f);
        last = r.z();
    }
    EXPECT_EQ(r.pad().state, 6) << "arrived at end A with the hero";
    // The full 6.0 at 0.1 a tick would take 60 ticks, so more than 60 means the pad is slower than
    // that for part of the ride.
    EXPECT_GT(ticks, 60);
    EXPECT_LT(ticks, 130);
    EXPECT_NEAR(r.z(), kLiftPadEndA, 0.06f);
    EXPECT_EQ(r.requests(scene_kind::kRecords) - before, size_t(ticks)) << "the ride camera every tick";
    const SceneRecordPair& cam = std::get<SceneRecordPair>(r.level.game.scene_requests.back().body);
    // Copies out the 32-bit word k of one of the two camera records. The comparisons below are on
    // bits, so they allow no rounding.
    const auto cam_word = [&cam](size_t record, size_t k) {
        uint32_t w = 0;
        std::memcpy(&w, cam.records[record].data() + 4 * k, 4);
        return w;
    };
    EXPECT_EQ(cam_word(0, 0), 1u) << "position valid";
    EXPECT_EQ(cam_word(0, 1), f(6.5f).bits) << "3.5 behind along row 0";
    EXPECT_EQ(cam_word(0, 2), f(20.0f).bits);
    EXPECT_EQ(cam_word(1, 0), 1u) << "angles valid";
    EXPECT_EQ(cam_word(1, 1), f(0.0f).bits);
    EXPECT_EQ(cam_word(1, 2), f(0.7853982f).bits);
    EXPECT_EQ(r.get(lpp::kCountdown), 120u);
    EXPECT_LE(std::fabs(r.get_f(lpp::kSpeed)), 0.00125f);
    EXPECT_EQ(static_cast<int32_t>(r.get(lpp::kVoice)), -1) << "the loop stopped";
    for (const auto& v : r.level.rig->sound.voices) EXPECT_FALSE(v.active && v.owner == kLiftPadSlot && v.sound == 0);
    EXPECT_EQ(r.level.game.fade_level.to_host(), 0.0f) << "faded back in";
}

TEST(RoriveLiftPad, EmptyTripTakesAtLeastSixtyTicks) {
    LiftPadRig r;
    r.wait_at_b();
    // Starts the climb without a hero. Progress is 0 at end B, so the whole trip has to be
    // travelled, and it ends in state 4, waiting empty, where a ride with the hero ends in 6.
    r.pad().state = 2;
    int ticks = 0;
    while (r.pad().state == 2 && ticks < 400) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(r.pad().state, 4);
    EXPECT_GE(ticks, 60);
    EXPECT_EQ(r.requests(scene_kind::kRecords), 0u) << "no camera without the hero";
}

// Ends at one height: the ridden rates would be infinite; the pad is at the
// other end at once, its height finite.
TEST(RoriveLiftPad, EndsAtOneHeightArriveAtOnce) {
    LiftPadRig r;
    // End A is lowered to end B's height before the start-up, which makes the height difference
    // that the ridden rates divide by zero.
    r.put_f(lpp::kHeightA, kLiftPadEndB);
    r.ride_from_b();
    r.on_pad();
    r.tick();
    EXPECT_EQ(r.pad().state, 6);
    EXPECT_EQ(r.z(), kLiftPadEndB);
    EXPECT_EQ(r.get_f(lpp::kProgress), 1.0f);
    EXPECT_EQ(r.get_f(lpp::kSpeed), 0.0f);
    // The turn is completed too, although the height has nowhere to go.
    EXPECT_EQ(r.pad().rotation.z.to_host(), kLiftPadEndHeading);
}

TEST(RoriveLiftPad, TravelLoopRestartsWhenItsVoiceEnds) {
    LiftPadRig r;
    r.wait_at_b();
    const size_t first = r.events(0);
    r.pad().state = 2;
    r.tick();
    EXPECT_EQ(r.events(0), first + 1);
    EXPECT_EQ(r.level.game.moby_events.back().kind, 4u) << "played with parameter 4";
    r.tick();
    EXPECT_EQ(r.events(0), first + 1) << "still playing";
    // Ends the pad's voices from outside, as if the sound had run out; the next tick must notice
    // and play it again.
    for (auto& v : r.level.rig->sound.voices)
        if (v.owner == kLiftPadSlot) v.active = false;
    r.tick();
    EXPECT_EQ(r.events(0), first + 2) << "ended: played again";
    // Without a provider the loop starts only while the voice is -1.
    LiftPadRig q;
    // With no sound provider the stored voice stays -1, so both ticks ask for the loop.
    q.level.with_providers = false;
    q.wait_at_b();
    const size_t q0 = q.events(0);
    q.pad().state = 2;
    q.tick();
    q.tick();
    EXPECT_EQ(q.events(0), q0 + 2) << "the answer -1 keeps asking";
}

// ---- At the far end -------------------------------------------------------------------

TEST(RoriveLiftPad, ArrivedCountdownRestsWhileCentredAndRidesBackAfterReturning) {
    LiftPadRig r;
    // Equal heights turn the ride into a single tick, a short way to the arrived state that
    // several rigs below use as well.
    r.put_f(lpp::kHeightA, kLiftPadEndB);
    r.ride_from_b();
    r.on_pad();
    r.tick();
    ASSERT_EQ(r.pad().state, 6);
    // The countdown starts at 120 and needs 90 ticks to come down to 30; the other 110 show that
    // it stays there while the hero is centred.
    for (int i = 0; i < 200; ++i) r.tick();
    EXPECT_EQ(r.get(lpp::kCountdown), 30u) << "centred: rests at 30 frames";
    EXPECT_EQ(r.pad().state, 6);
    // He still stands on the pad but 1.0 off the centre, outside the 0.5 limit, so the countdown
    // may go on from 30 to 0.
    r.on_pad(1.0f, 0.0f);
    for (int i = 0; i < 29; ++i) r.tick();
    EXPECT_EQ(r.get(lpp::kCountdown), 1u);
    r.tick();
    EXPECT_EQ(r.get(lpp::kCountdown), 0u);
    for (int i = 0; i < 10; ++i) r.tick();
    EXPECT_EQ(r.get(lpp::kCountdown), 0u) << "not below 0";
    EXPECT_EQ(r.pad().state, 6) << "off the centre: no ride";
    r.on_pad();
    r.tick();
    EXPECT_EQ(r.pad().state, 3) << "back on the centre at 0: rides back";
    EXPECT_EQ(r.pad().scene_state, 1) << "no boarding fade";
    // At end B the ride back goes to end A.
    LiftPadRig b;
    b.put_f(lpp::kHeightA, kLiftPadEndB);
    b.ride_from_b();
    b.on_pad();
    b.tick();
    // State 7 is the same wait with the hero aboard, but at end B. It is set by hand together with
    // a finished countdown, so one tick decides the ride.
    b.pad().state = 7;
    b.put(lpp::kCountdown, 0);
    b.tick();
    EXPECT_EQ(b.pad().state, 2);
    // Leaving the pad: the follow camera back, waiting empty.
    LiftPadRig l;
    l.put_f(lpp::kHeightA, kLiftPadEndB);
    l.ride_from_b();
    l.on_pad();
    l.tick();
    l.away();
    l.tick();
    EXPECT_EQ(l.pad().state, 4);
    ASSERT_EQ(l.requests(scene_kind::kLevel), 1u);
    // The argument is the level number the rig set as current.
    EXPECT_EQ(l.level.game.scene_requests.back().argument, 5u);
    // Stepping onto another moby leaves it too.
    LiftPadRig o;
    o.put_f(lpp::kHeightA, kLiftPadEndB);
    o.ride_from_b();
    o.on_pad();
    o.tick();
    // The standing flag stays set and only the moby differs, so the pad must compare the slot as
    // well as the flag.
    o.hero().ground_hit_moby = 2;
    o.tick();
    EXPECT_EQ(o.pad().state, 4);
}

TEST(RoriveLiftPad, SummonWindowOfDistanceAndHeight) {
    struct Case {
        const char* what;
        float distance, ground;
        bool comes;
    };
    // The near limit lies between 4.9 and 6, the far limit is 32 and is itself outside. The hero's
    // ground must be less than 2 from the height of the end the pad would go to: 6.1 calls it,
    // 10.0 does not.
    const Case cases[] = {
        {"6 away at end A's height", 6.0f, kLiftPadEndA, true},
        {"4.9 away: too near", 4.9f, kLiftPadEndA, false},
        {"31.9 away", 31.9f, kLiftPadEndA, true},
        {"32 away: too far", 32.0f, kLiftPadEndA, false},
        {"1.9 off end A", 6.0f, kLiftPadEndA - 1.9f, true},
        {"2 off end A", 6.0f, kLiftPadEndA + 2.0f, false},
        {"at end B's own height", 6.0f, kLiftPadEndB, false},
    };
    for (const Case& c : cases) {
        LiftPadRig r;
        r.wait_at_b();
        // A value the pad does not otherwise use here, so finding 0 afterwards shows that the
        // summon wrote it.
        r.pad().scene_state = 7;
        r.hero().position = {f(10), f(20 + c.distance), f(c.ground), f(1)};
        r.hero().ground_height = f(c.ground);
        r.tick();
        EXPECT_EQ(r.pad().state, c.comes ? 2 : 5) << c.what;
        if (c.comes) {
            EXPECT_EQ(r.pad().scene_state, 0) << c.what;
        }
    }
    // Empty at end A, it comes down to a hero at end B's height.
    LiftPadRig a;
    a.wait_at_b();
    a.pad().state = 4;
    a.hero().position = {f(10), f(30), f(kLiftPadEndB), f(1)};
    a.hero().ground_height = f(kLiftPadEndB);
    a.tick();
    EXPECT_EQ(a.pad().state, 3);
}

TEST(RoriveLiftPad, BlinkFollowsTheSineAndGlowsOnlyNearItsTop) {
    LiftPadRig r;
    int bright = 0;
    for (int i = 0; i < 60; ++i) {
        // Calls the blink alone, so the sixty steps do not depend on the pad's state.
        lift_pad_blink(r.level.table, kLiftPadSlot);
        const float a = r.get_f(lpp::kBlink);
        // At a sine of 0.9 this is (3.6 - 3) * 128 = 76.8, cut to 76. A sine of 1 gives 128, and
        // 0.8125 gives 32, the floor below which the colour does not fall.
        const double e = std::trunc((std::sin(double(a)) * 4.0 - 3.0) * 128.0);
        const uint8_t g = uint8_t(std::clamp(e, 32.0, 128.0));
        EXPECT_NEAR(r.pad().colour[0], g, 1) << i;
        EXPECT_EQ(r.pad().colour[1], r.pad().colour[0]);
        EXPECT_EQ(r.pad().colour[3], 0x80);
        bright += r.pad().colour[0] > 32 ? 1 : 0;
        EXPECT_GE(a, -std::numbers::pi_v<float>);
        EXPECT_LT(a, std::numbers::pi_v<float>);
    }
    EXPECT_GT(bright, 0);
    // The sine is above 0.8125 for about a fifth of a turn, or some 12 of 60 evenly spread
    // samples.
    EXPECT_LT(bright, 14) << "sin above 0.8125 only";
}

TEST(RoriveLiftPad, MotionRecordEveryTick) {
    LiftPadRig r;
    r.ride_from_b();
    r.on_pad();
    // Read before the tick, since the record holds the change made within that tick. It is two
    // vectors of 16 bytes, the turn first and then the movement, and byte 8 of each is its z part.
    const float z0 = r.z(), h0 = r.pad().rotation.z.to_host();
    r.tick();
    EXPECT_EQ(r.get_f(lpp::kRide + 16 + 8), r.z() - z0) << "the height change";
    EXPECT_EQ(r.get_f(lpp::kRide + 8), r.pad().rotation.z.to_host() - h0) << "the turn";
    EXPECT_GT(r.get_f(lpp::kRide + 16 + 8), 0.0f);
    // Waiting still: a zero record.
    LiftPadRig w;
    w.wait_at_b();
    w.tick();
    EXPECT_EQ(w.get_f(lpp::kRide + 16 + 8), 0.0f);
}

TEST(RoriveLiftPad, TheRegistryRowRunsThePad) {
    // The other tests call the routine directly, so this one alone ties it to its registry row.
    EXPECT_EQ(test::only_row_routine("U204 877"), &rorive_lift_pad_update);
}

// ---- Headless -------------------------------------------------------------------------

// The hero boards at end B, rides to end A, waits centred, steps off the
// centre and back, rides back to B and walks away; the empty pad is then
// summoned to end A from 10 away at A's height. 600 ticks.
struct LiftPadRun {
    LiftPadRig rig;
    void tick(uint64_t t) {
        LiftPadRig& r = rig;
        // Off the centre from 250 to 284, which is 35 ticks and more than the 30 the countdown
        // still needs. When he steps back at 285 it stands at 0 and the ride back begins at once.
        if (t < 10) r.away();
        else if (t < 300) r.on_pad(t >= 250 && t < 285 ? 0.8f : 0.0f, 0.0f);
        else if (t < 440) r.on_pad();
        if (t >= 440) {
            r.away();
            // Replaces the position that away() has just set but keeps its cleared standing
            // fields, so the pad sees a hero on the ground and within the summon's reach.
            r.hero().position = {f(10), f(30), f(kLiftPadEndA), f(1)};
            r.hero().ground_height = f(kLiftPadEndA);
        }
        // Falls within the ride back, so the restart of the travel loop is part of the pinned run.
        if (t == 330) {
            for (auto& v : r.level.rig->sound.voices)
                if (v.owner == kLiftPadSlot) v.active = false;
        }
        r.tick();
    }
};

void lift_pad_digest(Digest& d, const std::unique_ptr<LiftPadRun>& r) {
    // Covers the pad's record with its pvars, the path points and the seed, but of the events and
    // scene requests only how many there are. The pinned digests hold for just this set of fields,
    // so changing it means pinning them again.
    const MobyRecord& m = r->rig.pad();
    d.add(m.state, m.scene_state, m.position, m.rotation, m.colour, m.pvars);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()),
          static_cast<uint64_t>(r->rig.level.game.scene_requests.size()), r->rig.level.game.fade_level,
          r->rig.level.seed);
    for (const Ps2Vec& p : r->rig.level.game.path_table[kLiftPadCirclePath]) d.add(p);
}

const test::GoldenDigests kLiftPadGoldens[] = {
    {"RoriveLiftPad", 600, 0xa409f4b8cee871e4,
     {0x2629a138fdeea343, 0xeedb099ebb05e416, 0xfcbfd3675e1c1a72, 0xbd4e045f34ae1680, 0xe592b9cf55ffdb14,
      0x666ca50c0606925d, 0x293d7a87953bc902, 0xb23a2a55dd696d52, 0xc3ae298d27f8fa0f, 0xa665812cfe809ada,
      0xb9d336c3ae636d7d}},
};

TEST(RoriveLiftPadHeadless, RoundTripRunsRepeatablyAndAsPinned) {
    // Each run builds a new level, so nothing carries over from the first to the second and equal
    // digests mean the run is repeatable.
    const auto build = [] { return std::make_unique<LiftPadRun>(); };
    const auto tick = [](std::unique_ptr<LiftPadRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, lift_pad_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, lift_pad_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kLiftPadGoldens, "RoriveLiftPad", digests));
    // Guards against a run that is repeatable only because the pad stands still.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The trip there and back and the summon all happened.
    LiftPadRun run;
    std::vector<uint8_t> states;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // Notes a state only when it differs from the last, which turns 600 ticks into the list of
        // changes.
        if (states.empty() || states.back() != run.rig.pad().state) states.push_back(run.rig.pad().state);
    }
    // In order: started, empty at B, boarding, climbing, at A with the hero, riding back, at B
    // with him, empty after he walks off, climbing to the summon, empty at A. State 0 is missing
    // because the state is noted after the tick.
    EXPECT_EQ(states, (std::vector<uint8_t>{3, 5, 1, 2, 6, 3, 7, 5, 2, 4}));
}

}  // namespace
}  // namespace qz::game
