// The ravazi transports: the path step against a plainly written model (its
// unusable paths, waypoint clamp, arrival and travel sound), the lean and
// the float that a rider's motion record carries, the station transport's
// call, outbound flight, boarding prompt, carry and departure (and the
// station without an outbound path, the one without a departure path, the
// despawn at set-up and the busy report), the ferry's dormant wait, waking,
// boarding messages, re-arming and travel, and a headless cycle of each,
// pinned.
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace tf = transport_field;
namespace sts = station_transport_state;
namespace fs = ferry_state;
namespace th = creature_host;

// Row numbers in the arena's moby table. One rig holds both transports, so a test can tick the
// station transport and the ferry side by side.
constexpr uint64_t kStationRow = 2, kFerryRow = 3;
// Station 0: outbound path 2, carry path 3, departure path 4, call cuboid 1
// (around (90, 90, 8)). Station 1: carry path 5 only, no call cuboid.
// The ferry: end 0 path 6 from A (100, 140) to B (130, 140), end 1 path 7
// back, wake cuboid 0 (around (140, 140, 8)).
constexpr int32_t kOut0 = 2, kCarry0 = 3, kDepart0 = 4, kCarry1 = 5, kEnd0 = 6, kEnd1 = 7, kEmpty = 8;

struct TransportRig : test::UnitArena {
    uint64_t frame = 0;
    TransportRig() : UnitArena(6) {
        // The set-up test records {3, 30} as destroyed, which is this level with the spawn id
        // given to the station transport below.
        game().current_level = 3;
        // The path constants are indexes into this table. The arena brings two paths of its own,
        // so the first push becomes 2 (kOut0) and the seventh, which has no points, becomes 8
        // (kEmpty). A push added or moved in between would shift the later numbers, and kEmpty + 1
        // would no longer be just past the end.
        auto& paths = game().path_table;
        paths.push_back({th::point(100, 100, 10), th::point(110, 100, 10), th::point(120, 100, 10)});
        paths.push_back({th::point(120, 100, 10), th::point(120, 112, 10)});
        paths.push_back({th::point(120, 112, 10), th::point(150, 112, 10)});
        paths.push_back({th::point(90, 120, 9), th::point(90, 130, 9)});
        paths.push_back({th::point(100, 140, 9), th::point(115, 140, 9), th::point(130, 140, 9)});
        paths.push_back({th::point(130, 140, 9), th::point(115, 140, 9), th::point(100, 140, 9)});
        paths.push_back({});
        MobyRecord& s = moby(kStationRow);
        s.class_id = kStationTransportClass;
        s.state = 0;
        s.spawn_id = 30;
        s.pvars.assign(tf::kStationBlock, 0);
        // The block starts as zeros, but 0 is a usable path index, so an unset entry has to be -1.
        // Each of the four fields is a run of five 4-byte entries, one for each station: station
        // 3's carry path lies at kCarry + 12.
        for (uint64_t k = 0; k < 5; ++k)
            for (uint64_t base : {tf::kCallCuboid, tf::kOutbound, tf::kCarry, tf::kDeparture}) set_i(kStationRow, base + 4 * k, -1);
        set_i(kStationRow, tf::kCallCuboid, test::kUnitCuboidB);
        set_i(kStationRow, tf::kOutbound, kOut0);
        set_i(kStationRow, tf::kCarry, kCarry0);
        set_i(kStationRow, tf::kDeparture, kDepart0);
        // Station 1 gets a carry path and nothing else, which lets the tests reach a station with
        // neither an outbound nor a departure path.
        set_i(kStationRow, tf::kCarry + 4, kCarry1);
        pvar_write_u32(ctx.table, kStationRow, tf::kCallEnable, 1);
        MobyRecord& f = moby(kFerryRow);
        f.class_id = kFerryClass;
        f.state = 0;
        f.pvars.assign(tf::kFerryBlock, 0);
        set_i(kFerryRow, tf::kEndPath0, kEnd0);
        set_i(kFerryRow, tf::kEndPath1, kEnd1);
        // Different choices at the two ends make the offered text tell which end was read: 1 gives
        // text 3022 and 4 gives 3021.
        set_i(kFerryRow, tf::kChoiceEnd0, 1);
        set_i(kFerryRow, tf::kChoiceEnd1, 4);
        set_i(kFerryRow, tf::kWakeCuboid, test::kUnitCuboidA);
        // The rows start with kept_in_grid at 0, so a 1 seen after a call or a waking can only
        // have come from these templates.
        level.level.classes->templates[kStationTransportClass] = MobySpawnTemplate{.kept_in_grid = 1};
        level.level.classes->templates[kFerryClass] = MobySpawnTemplate{.kept_in_grid = 1};
        // Far from both cuboids and from the paths, so nothing is called or woken until a test
        // moves the hero.
        hero_at(60, 60);
    }
    // Signed values go through the unsigned writer bit for bit, so -1 is stored as 0xffffffff and
    // reads back as -1 through i().
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, std::bit_cast<uint32_t>(v)); }
    int32_t i(uint64_t r, uint64_t at) { return th::pvar_i32(ctx.table, r, at); }
    float f(uint64_t r, uint64_t at) { return th::pvar_f32(ctx.table, r, at); }
    th::Vec4 pos(uint64_t r) { return th::vec(moby(r).position); }
    void station() {
        // Both transports draw on the same counter, so a test that ticks one after the other gives
        // each update its own frame number.
        ctx.frame = frame++;
        ravazi_transport_update(ctx, kStationRow);
    }
    void ferry() {
        ctx.frame = frame++;
        ravazi_transport_ferry_update(ctx, kFerryRow);
    }
    // The hero stands on row r (after landing), carried at its point.
    void aboard(uint64_t r) {
        // The position is read at the time of the call. A moving transport leaves the hero behind,
        // so tests call this again before each tick of a ride.
        const th::Vec4 p = pos(r);
        hero_at(p[0], p[1], p[2] + 1);
        ctx.hero.ground_hit_kind = 1;
        ctx.hero.ground_hit_moby = r;
        ctx.hero.ground_hold = 0;
    }
    void ashore(float x, float y) {
        // Clearing the hit kind is what takes the hero off the transport; ground_hit_moby keeps
        // its old row, so it must not be read without the kind.
        ctx.hero.ground_hit_kind = 0;
        hero_at(x, y);
    }
    void accept() {
        // An accepted prompt needs both the button bit and the message box held in the transports'
        // name. Tests that need only one of the two set the fields by hand.
        game().pad_bits = 0x10;
        game().message_box_owner = uint32_t{kTransportMessageSlot};
    }
    void release() {
        game().pad_bits = 0;
        game().message_box_owner = 0;
    }
    // Runs the station transport until its state is s (at most n ticks).
    bool station_until(uint8_t s, int n = 2000) {
        // The state is checked before the tick, so a transport already in state s is not updated
        // at all. The limit turns a transport that never gets there into a failed check instead of
        // an endless loop.
        for (int k = 0; k < n && moby(kStationRow).state != s; ++k) station();
        return moby(kStationRow).state == s;
    }
    bool ferry_until(uint8_t s, int n = 2000) {
        for (int k = 0; k < n && moby(kFerryRow).state != s; ++k) ferry();
        return moby(kFerryRow).state == s;
    }
};

// ---- The path step -----------------------------------------------------------------------

TEST(Transport, AnUnusablePathIsCompletedAtOnceAndNothingMoves) {
    // Four ways for a path to be unusable: a negative index, one far outside, a path without
    // points, and one past the last entry. Each has to report completion, since a caller waiting
    // for the end of such a path would otherwise wait forever.
    for (const int32_t s : {-1, 99, kEmpty, kEmpty + 1}) {  // the last: just past the table
        TransportRig r;
        r.place(kStationRow, 50, 50, 10);
        // The whole record is kept for the comparison, so a changed speed, waypoint or voice in
        // the block would show up as well as a changed position.
        const MobyRecord before = r.moby(kStationRow);
        EXPECT_TRUE(transport_follow_path(r.ctx, kStationRow, s)) << s;
        EXPECT_EQ(r.moby(kStationRow), before) << s;
        EXPECT_TRUE(r.game().moby_events.empty()) << s;
    }
}

TEST(Transport, PlacingAtAPathsStartTakesItsFirstPointAndHeading) {
    TransportRig r;
    // Index 0 must count as a real path, with only negative numbers meaning none; a test for
    // non-zero would leave the transport where it was.
    transport_place_at_start(r.ctx.table, r.game(), kStationRow, test::kUnitTerritory, true);
    EXPECT_EQ(r.pos(kStationRow)[0], 96.0f) << "path 0 is a path";
    EXPECT_EQ(r.pos(kStationRow)[3], 1.0f) << "the point's fourth lane";
    EXPECT_EQ(th::f(r.moby(kStationRow).rotation.z), 0.0f);
    // Gives the empty path a single point. There is no second point to face, so the heading comes
    // from a zero difference.
    r.game().path_table[kEmpty] = {th::point(20, 30, 5)};
    // A heading of 0.7 beforehand proves that the 0 found afterwards was written and not just left
    // over.
    r.moby(kStationRow).rotation.z = th::w(0.7f);
    transport_place_at_start(r.ctx.table, r.game(), kStationRow, kEmpty, true);
    EXPECT_EQ(r.pos(kStationRow)[1], 30.0f);
    EXPECT_EQ(th::f(r.moby(kStationRow).rotation.z), 0.0f) << "one point: facing itself, 0";
    r.moby(kStationRow).rotation.z = th::w(0.7f);
    transport_place_at_start(r.ctx.table, r.game(), kStationRow, kCarry0, false);
    EXPECT_EQ(r.pos(kStationRow)[0], 120.0f);
    EXPECT_EQ(th::f(r.moby(kStationRow).rotation.z), 0.7f) << "without heading: left";
}

// A waypoint exactly one unit away is a step like any other.
TEST(Transport, AWaypointOneUnitAwayIsSteppedToward) {
    TransportRig r;
    // The transport stands at x 109 and waypoint 1 at x 110, so the distance is exactly 1. That is
    // outside the arrival range of 0.6, and the step must still move it.
    r.place(kStationRow, 109, 100, 10);
    r.set_i(kStationRow, tf::kWaypoint, 1);
    th::set_pvar_f32(r.ctx.table, kStationRow, tf::kSpeed, 0.3f);
    transport_follow_path(r.ctx, kStationRow, kOut0);
    EXPECT_GT(r.pos(kStationRow)[0], 109.0f);
}

// Far from the path's end the speed stays at its top of 0.3: each step is
// the direction to the waypoint scaled to 0.3, the fourth lane the
// waypoint's.
TEST(Transport, TheStepMovesTowardTheClampedWaypointAsAPlainModelDoes) {
    struct Case {
        const char* what;
        int32_t waypoint;
        // Where the clamped waypoint lies, which the model below aims at.
        float tx, ty;
    };
    const Case cases[] = {{"below 0: point 0", -4, 100, 100}, {"point 1", 1, 110, 100}, {"past the end: the last", 9, 150, 112}};
    for (const Case& c : cases) {
        TransportRig r;
        // Each point has its own fourth lane and the last one lies off the line, so a wrong clamp
        // shows in the direction as well as in p[3].
        r.game().path_table[kOut0] = {th::point(100, 100, 10, 0.5f), th::point(110, 100, 10, 0.25f), th::point(150, 112, 10)};
        r.place(kStationRow, 50, 60, 14);
        r.set_i(kStationRow, tf::kWaypoint, c.waypoint);
        th::set_pvar_f32(r.ctx.table, kStationRow, tf::kSpeed, 0.3f);
        EXPECT_FALSE(transport_follow_path(r.ctx, kStationRow, kOut0)) << c.what;
        // The model for point 1: from (50, 60, 14) to (110, 100, 10) the difference is (60, 40,
        // -4) and its length about 72.22, so a step of 0.3 moves x by about 0.249, y by about
        // 0.166 and z by about -0.017.
        const float dx = c.tx - 50.0f, dy = c.ty - 60.0f, dz = 10.0f - 14.0f;
        const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
        const th::Vec4 p = r.pos(kStationRow);
        // The comparison is exact, so the order of operations matters: the difference is
        // multiplied by 0.3 before the division by the length. Another order can differ in the
        // last bit.
        EXPECT_EQ(p[0], 50.0f + dx * 0.3f / l) << c.what;
        EXPECT_EQ(p[1], 60.0f + dy * 0.3f / l) << c.what;
        EXPECT_EQ(p[2], 14.0f + dz * 0.3f / l) << c.what;
        EXPECT_EQ(r.f(kStationRow, tf::kSpeed), 0.3f) << c.what;
        EXPECT_EQ(r.i(kStationRow, tf::kWaypoint), c.waypoint) << c.what << ": not reached, left as it was";
        // Follows the clamp: waypoint -4 takes point 0's lane of 0.5, 1 takes 0.25, and 9 takes
        // the last point's, which was given none and is expected to be 0.
        const float want_w = c.waypoint < 0 ? 0.5f : (c.waypoint == 1 ? 0.25f : 0.0f);
        EXPECT_EQ(p[3], want_w) << c.what;
        EXPECT_GT(r.f(kStationRow, tf::kPitchRate), 0.0f) << c.what << ": going down, the nose dips (pitch up)";
    }
}

TEST(Transport, TheWaypointAdvancesWithin06AndThePathEndsAtItsLastPoint) {
    TransportRig r;
    // Half a unit past waypoint 1, so within 0.6 of it. The waypoint moves on to 2, but that is
    // still a point of the path, so the call returns false.
    r.place(kStationRow, 110.5f, 100, 10);
    r.set_i(kStationRow, tf::kWaypoint, 1);
    EXPECT_FALSE(transport_follow_path(r.ctx, kStationRow, kOut0));
    EXPECT_EQ(r.i(kStationRow, tf::kWaypoint), 2);
    // Half a unit short of the last point. Arriving there raises the waypoint to 3, the number of
    // points, and only then does the call report the end.
    r.place(kStationRow, 119.5f, 100, 10);
    EXPECT_TRUE(transport_follow_path(r.ctx, kStationRow, kOut0));
    EXPECT_EQ(r.i(kStationRow, tf::kWaypoint), 3);
    EXPECT_EQ(r.i(kStationRow, tf::kVoice), -1);
    // A whole flight from rest brakes onto the last point.
    TransportRig g;
    g.place(kStationRow, 100, 100, 10);
    // Point 0 is where the flight starts, so it heads for point 1 at once. Speed is left at the
    // block's 0, which makes this a start from rest.
    g.set_i(kStationRow, tf::kWaypoint, 1);
    int ticks = 0;
    float top = 0.0f;
    // The step itself is the loop condition: ticks counts the calls that did not finish, and the
    // cap keeps a ride that never arrives from hanging the test.
    while (!transport_follow_path(g.ctx, kStationRow, kOut0) && ticks < 1000) {
        top = std::max(top, g.f(kStationRow, tf::kSpeed));
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    EXPECT_LE(top, 0.3f);
    // The tolerance is the arrival range: the path ends as soon as the last point is within 0.6,
    // so the transport need not stand exactly on it.
    EXPECT_NEAR(g.pos(kStationRow)[0], 120.0f, 0.6f);
    EXPECT_LT(g.f(kStationRow, tf::kSpeed), 0.06f) << "slowed for the end";
}

TEST(Transport, TheTravelSoundIsKeptUnder816AndStoppedAtTheEnd) {
    for (const uint64_t row : {kStationRow, kFerryRow}) {
        TransportRig r;
        r.place(row, 100, 100, 10);
        // 0 is a valid voice number, so the zeroed block would claim that a sound is already
        // playing. -1 is the value for none.
        r.set_i(row, tf::kVoice, -1);
        r.set_i(row, tf::kWaypoint, 1);
        transport_follow_path(r.ctx, row, kOut0);
        ASSERT_EQ(r.game().moby_events.size(), 1u) << row;
        const MobyEvent& e = r.game().moby_events[0];
        EXPECT_EQ(e.slot, row);
        EXPECT_EQ(e.sound, 0);
        EXPECT_EQ(e.kind, 4u);
        EXPECT_EQ(e.class_id_again, kStationTransportClass) << "816 for the ferry too";
        const int32_t voice = r.i(row, tf::kVoice);
        ASSERT_GE(voice, 0);
        transport_follow_path(r.ctx, row, kOut0);
        EXPECT_EQ(r.game().moby_events.size(), 1u) << "still playing";
        // Ends the sound from outside, as if it had run out. The stored voice number is now stale,
        // and the step must look at the voice itself and ask again.
        r.run.sound.voices[static_cast<size_t>(voice)].active = false;
        transport_follow_path(r.ctx, row, kOut0);
        EXPECT_EQ(r.game().moby_events.size(), 2u) << "ended: asked again";
        const int32_t again = r.i(row, tf::kVoice);
        // A tenth of a unit from the last point with the waypoint on it, so the next step finishes
        // the path and has to stop the sound.
        r.place(row, 119.9f, 100, 10);
        r.set_i(row, tf::kWaypoint, 2);
        EXPECT_TRUE(transport_follow_path(r.ctx, row, kOut0));
        EXPECT_EQ(r.i(row, tf::kVoice), -1);
        // The slot may be inactive or belong to someone else by now; what must not remain is an
        // active voice still owned by this row.
        EXPECT_FALSE(r.run.sound.voices[static_cast<size_t>(again)].active && 
                     r.run.sound.voices[static_cast<size_t>(again)].owner == row);
    }
    // Without a sound side the voice stays -1: an event every tick.
    TransportRig q;
    // With no sound side there is no voice number to store, so each of the three steps finds -1
    // and asks again.
    q.ctx.sound = nullptr;
    q.place(kStationRow, 100, 100, 10);
    q.set_i(kStationRow, tf::kVoice, -1);
    q.set_i(kStationRow, tf::kWaypoint, 1);
    for (int k = 0; k < 3; ++k) transport_follow_path(q.ctx, kStationRow, kOut0);
    EXPECT_EQ(q.game().moby_events.size(), 3u);
}

TEST(Transport, TheFloatBobsAndWobblesAndTheRecordCarriesTheTicksMotion) {
    TransportRig r;
    r.place(kStationRow, 100, 100, 10);
    // The pose saved before the tick: one unit behind in x and level in z, so the motion record
    // should show 1 in x and only the bob in z.
    const Ps2Vec p0 = th::point(99, 100, 10), r0 = th::point(0, 0, 0.5f);
    transport_float_step(r.ctx, kStationRow, tf::kBobOffset, tf::kBobPhase, tf::kWobbleA, tf::kWobbleB, p0, r0);
    // The phase starts at 0 in the zeroed block, so after one step it equals the increment. The
    // bob is then 0.2 * sin(0.0349), about 0.00698, and z becomes about 10.00698.
    EXPECT_EQ(r.f(kStationRow, tf::kBobPhase), 0.034906585f);
    EXPECT_EQ(r.f(kStationRow, tf::kBobOffset), 0.2f * host::sin_f32(0.034906585f));
    EXPECT_EQ(r.pos(kStationRow)[2], 10.0f + 0.2f * host::sin_f32(0.034906585f));
    EXPECT_EQ(r.f(kStationRow, tf::kWobbleA), 0.020362176f);
    EXPECT_EQ(r.f(kStationRow, tf::kWobbleB), 0.029088823f);
    EXPECT_EQ(th::pvar_f32(r.ctx.table, kStationRow, tf::kRecord + 16), 1.0f) << "x moved by 1 since the saved pose";
    // Compared with the difference of the stored heights and not with kBobOffset: adding the small
    // bob to 10 rounds it, so subtracting 10 again does not have to give the same bits.
    EXPECT_EQ(th::pvar_f32(r.ctx.table, kStationRow, tf::kRecord + 24), r.pos(kStationRow)[2] - 10.0f);
}

// ---- The station transport ------------------------------------------------------------------

TEST(StationTransport, SetUpParksItAtStationZerosStartOrRemovesARecordedOne) {
    TransportRig r;
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kParked);
    EXPECT_EQ(r.pos(kStationRow)[0], 100.0f);
    EXPECT_EQ(th::f(r.moby(kStationRow).rotation.z), 0.0f) << "facing the second point along +x";
    EXPECT_EQ(r.moby(kStationRow).spawn_mark, 0);
    EXPECT_EQ(r.moby(kStationRow).activation_distance, 255);
    // The zeroed block would read as a request for station 0, and the transport would leave on the
    // next tick. Set-up has to write -1 here.
    EXPECT_EQ(r.i(kStationRow, tf::kRequested), -1);
    // Without an outbound path, station 0's carry path.
    TransportRig c;
    // Path 3 starts at (120, 100) and goes on to (120, 112), so the transport parks there facing
    // +y, a quarter turn.
    c.set_i(kStationRow, tf::kOutbound, -1);
    c.station();
    EXPECT_EQ(c.pos(kStationRow)[0], 120.0f);
    EXPECT_EQ(th::f(c.moby(kStationRow).rotation.z), host::atan2_f32(12.0f, 0.0f));
    TransportRig d;
    // Must be recorded before the first tick, because it is set-up that looks for it.
    d.game().destroyed_ids.insert({3, 30});
    d.station();
    EXPECT_TRUE(d.gone(kStationRow));
}

TEST(StationTransport, ACallComesFromTheCuboidOrTheRequestAndOnlyWhileEnabled) {
    struct Case {
        const char* what;
        bool in_cuboid;
        int32_t requested;
        // The value written to the call enable field; 0 makes the transport ignore the cuboid as
        // well as a request.
        uint32_t enable;
        int served;  // -1: stays parked
    };
    // Stations are numbered 0 to 4, so a request for 5 matches none. With two calls at once the
    // lower station wins whichever way its call came in.
    const Case cases[] = {{"the hero in station 0's cuboid", true, -1, 1, 0},
                          {"station 1 requested", false, 1, 1, 1},
                          {"both: the lower station first", true, 1, 1, 0},
                          {"calls disabled", true, 1, 0, -1},
                          {"station 5 requested: there is none", false, 5, 1, -1},
                          {"no call", false, -1, 1, -1}};
    for (const Case& c : cases) {
        TransportRig r;
        // Set-up has to run first: it resets the request to -1, so a request written before this
        // tick would be lost.
        r.station();
        if (c.in_cuboid) r.hero_at(90, 90);
        r.set_i(kStationRow, tf::kRequested, c.requested);
        pvar_write_u32(r.ctx.table, kStationRow, tf::kCallEnable, c.enable);
        r.station();
        if (c.served < 0) {
            EXPECT_EQ(r.moby(kStationRow).state, sts::kParked) << c.what;
            continue;
        }
        EXPECT_EQ(r.moby(kStationRow).state, sts::kOutbound) << c.what;
        // While it is under way, scene_state holds the number of the station being served.
        EXPECT_EQ(r.moby(kStationRow).scene_state, c.served) << c.what;
        EXPECT_EQ(r.moby(kStationRow).spawn_mark, 128) << c.what;
        EXPECT_EQ(r.moby(kStationRow).kept_in_grid, 1) << c.what << ": the template's";
        // The request is used up when it is served; left in place, it would call the transport
        // again after it next parks.
        EXPECT_EQ(r.i(kStationRow, tf::kRequested), -1) << c.what;
        // The transport has been put on point 0, so it heads for point 1.
        EXPECT_EQ(r.i(kStationRow, tf::kWaypoint), 1) << c.what;
        EXPECT_EQ(r.f(kStationRow, tf::kSpeed), 0.3f) << c.what;
        // Exact values: the call's own tick only places it at the start, x 100 for path 2 or x 90
        // for station 1's carry path, and the flight begins on the next one.
        EXPECT_EQ(r.pos(kStationRow)[0], c.served == 0 ? 100.0f : 90.0f) << c.what;
    }
}

TEST(StationTransport, AStationWithoutAnOutboundPathWaitsAtTheNextTick) {
    TransportRig r;
    r.station();
    r.set_i(kStationRow, tf::kRequested, 1);
    r.station();
    ASSERT_EQ(r.moby(kStationRow).state, sts::kOutbound);
    EXPECT_EQ(r.pos(kStationRow)[1], 120.0f) << "at the carry path's start";
    // Station 1's outbound path is -1. The path step reports such a path as completed, so the
    // outbound state lasts a single tick.
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kAtStation);
    EXPECT_EQ(r.i(kStationRow, tf::kArrived), -1);
}

TEST(StationTransport, TheHeroBoardsOnAcceptingIsCarriedAndTheTransportLeavesOnceHeIsFar) {
    TransportRig r;
    r.station();
    r.hero_at(90, 90);
    r.station();
    // Takes the hero out of the call cuboid again; the call has been served, and the flight does
    // not need him there.
    r.ashore(60, 60);
    ASSERT_TRUE(r.station_until(sts::kAtStation));
    EXPECT_EQ(r.game().interaction_values.empty() ? 0 : 1, 0);
    // Standing on it: the prompt; a press while another owner holds the box
    // does nothing, nor does one off the transport.
    r.aboard(kStationRow);
    r.station();
    EXPECT_EQ(r.game().message_box_owner, uint32_t{kTransportMessageSlot});
    EXPECT_EQ(r.game().message_box_text_id, kStationBoardText);
    // Another owner now holds the message box, so the press that follows belongs to that box and
    // must not start the boarding.
    r.game().message_box_owner = 3;
    r.game().pad_bits = 0x10;
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kAtStation);
    r.ashore(60, 60);
    // The opposite case: the press and the box are right, but the hero does not stand on the
    // transport.
    r.accept();
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kAtStation);
    r.aboard(kStationRow);
    // The button bit is still set from accept() and owner 0 means a free box. One tick both raises
    // the prompt and takes the press.
    r.game().message_box_owner = 0;  // the press of the prompt's own tick
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kBoarding);
    // Boarding does not move the hero itself. It leaves an override that sends him walking to the
    // transport's position.
    const HeroSnapshot s = hero_snapshot(r.ctx);
    EXPECT_EQ(s.overrides[0].kind, kWalkToPointOverride);
    EXPECT_EQ(walk_to_point_of(s.overrides[0]).point[0], r.moby(kStationRow).position.x);
    r.release();
    // While the hero walks to the point, it waits.
    r.ctx.hero.state = 102;
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kBoarding);
    // Any state outside 101 to 103 means that the walk is over, so the carry starts on the next
    // tick.
    r.ctx.hero.state = 1;
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kCarrying);
    for (int k = 0; k < 20; ++k) {
        // Without this the transport would move out from under the hero, who would no longer count
        // as standing on it.
        r.aboard(kStationRow);
        r.station();
    }
    EXPECT_EQ(hero_snapshot(r.ctx).two_words, (std::array<uint16_t, 2>{4, 4})) << "the carry word";
    EXPECT_GT(r.pos(kStationRow)[1], 100.3f) << "along the carry path";
    // station_until() cannot be used here, because the hero has to be put back aboard before each
    // tick.
    for (int k = 0; k < 2000 && r.moby(kStationRow).state == sts::kCarrying; ++k) {
        r.aboard(kStationRow);
        r.station();
    }
    ASSERT_EQ(r.moby(kStationRow).state, sts::kDroppedOff);
    // The carry path ends at (120, 112), so the hero is about 9.4 away in the plane. That still
    // counts as near for a station with a departure path, although without one the limit is 5.
    r.ashore(125, 120);
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kDroppedOff) << "the hero is near";
    // Now 28 away along y, which is far enough for the departure.
    r.ashore(120, 140);
    r.station();
    EXPECT_EQ(r.moby(kStationRow).state, sts::kDeparting);
    ASSERT_TRUE(r.station_until(sts::kParked));
    EXPECT_NEAR(r.pos(kStationRow)[0], 150.0f, 0.6f);
    // Parking takes back what the call had set: the mark of 128 and the template's place in the
    // grid.
    EXPECT_EQ(r.moby(kStationRow).spawn_mark, 0);
    EXPECT_EQ(r.moby(kStationRow).kept_in_grid, 0);
}

TEST(StationTransport, WithoutADeparturePathItParksOnceTheHeroIsFiveAway) {
    TransportRig r;
    r.station();
    r.moby(kStationRow).state = sts::kDroppedOff;
    for (const uint8_t served : {uint8_t{4}, uint8_t{5}, uint8_t{9}}) {  // above 4: station 4, without departure
        // The previous round ended parked, so the state is put back before the next station number
        // is tried.
        r.moby(kStationRow).state = sts::kDroppedOff;
        r.moby(kStationRow).scene_state = served;
        // The offsets are taken from the transport's own position at that moment: 4.9, 5.0 and 5.1
        // enclose the limit, and the middle one shows that the comparison is strict.
        r.ashore(r.pos(kStationRow)[0] + 4.9f, r.pos(kStationRow)[1]);
        r.station();
        EXPECT_EQ(r.moby(kStationRow).state, sts::kDroppedOff) << int(served);
        r.ashore(r.pos(kStationRow)[0] + 5.0f, r.pos(kStationRow)[1]);
        r.station();
        EXPECT_EQ(r.moby(kStationRow).state, sts::kDroppedOff) << int(served) << ": 5.0 is not more than 5";
        r.ashore(r.pos(kStationRow)[0] + 5.1f, r.pos(kStationRow)[1]);
        r.station();
        EXPECT_EQ(r.moby(kStationRow).state, sts::kParked) << int(served);
    }
}

TEST(StationTransport, ItReportsBusyInItsSlotOnlyOnAChange) {
    TransportRig r;
    // The report needs a value to write to and a slot assigned to the row; the other tests leave
    // these values empty.
    r.game().interaction_values.assign(4, 0);
    r.game().interaction_slots[kStationRow] = 0;
    r.talker(kStationRow, 0);  // gives the row slot 0 on this level
    r.station();
    EXPECT_TRUE(r.game().change_log.empty()) << "parked and already 0";
    // 0 is a real request, for station 0, so this starts a flight and makes the transport busy.
    r.set_i(kStationRow, tf::kRequested, 0);
    r.station();
    r.station();
    EXPECT_EQ(r.game().interaction_values[0], 1);
    // Two busy ticks have passed but there is one entry: the value is written and logged when it
    // differs from the stored one, not on each tick.
    ASSERT_EQ(r.game().change_log.size(), 1u);
    EXPECT_EQ(r.game().change_log[0], (ProgressChange{ProgressKind::Talked, 0, 1, 0, 0}));
    r.station();
    EXPECT_EQ(r.game().change_log.size(), 1u);
}

// ---- The ferry --------------------------------------------------------------------------------

TEST(Ferry, WithAnEndPathOfMinusOneOnlyTheBlockGrows) {
    TransportRig r;
    // Just long enough to hold both end paths, so the update can read them and has to grow the
    // block for the rest. The assignment also zeroes them, which is why they are written again
    // below.
    r.moby(kFerryRow).pvars.assign(tf::kEndPath1 + 4, 0);
    r.set_i(kFerryRow, tf::kEndPath0, kEnd0);
    r.set_i(kFerryRow, tf::kEndPath1, -1);
    r.ferry();
    EXPECT_EQ(r.moby(kFerryRow).pvars.size(), tf::kFerryBlock);
    // With one end missing there is nothing to travel between, so the ferry never leaves its start
    // state.
    EXPECT_EQ(r.moby(kFerryRow).state, fs::kStart);
}

TEST(Ferry, ADormantFerryKeepsItsFlagsUntilWokenAndThenComesToTheHerosEnd) {
    struct Case {
        const char* what;
        bool notice;
        float hx, hy;  // in the wake cuboid or not
        bool wakes;
        // The path it should run, kept in scene_state. End 0's path leads to B and end 1's to A,
        // so a hero nearer B needs 0.
        uint8_t end;
        // The x where the chosen path begins. The arrival is expected at the opposite end, so 100
        // here means a stop near 130.
        float x;
    };
    const Case cases[] = {{"the hero in the wake cuboid, nearer B", false, 140, 140, true, 0, 100},
                          {"the wake notice, the hero nearer A", true, 95, 140, true, 1, 130},
                          {"neither (east of the cuboid, on its line)", false, 145, 140, false, 0, 100}};
    for (const Case& c : cases) {
        TransportRig r;
        // The first tick only sets the ferry up at A. It then waits with kActive at 0, which is
        // the dormant form of the waiting state.
        r.ferry();
        ASSERT_EQ(r.moby(kFerryRow).state, fs::kWaiting) << c.what;
        EXPECT_EQ(r.moby(kFerryRow).activation_distance, 255);
        EXPECT_EQ(r.moby(kFerryRow).spawn_mark, 255);
        EXPECT_EQ(r.pos(kFerryRow)[0], 100.0f) << "at the start of end 0";
        r.ferry();
        EXPECT_EQ(r.moby(kFerryRow).flags & 0x41, 0x41) << c.what;
        r.ferry();
        EXPECT_EQ(r.moby(kFerryRow).flags & 0x41, 0x41) << c.what << ": every tick";
        r.hero_at(c.hx, c.hy);
        pvar_write_u32(r.ctx.table, kFerryRow, tf::kWakeNotice, c.notice ? 1 : 0);
        // One tick does the whole waking: it clears the flags, marks the ferry active, chooses the
        // end and starts the travel.
        r.ferry();
        if (!c.wakes) {
            EXPECT_EQ(r.moby(kFerryRow).state, fs::kWaiting) << c.what;
            EXPECT_EQ(r.moby(kFerryRow).kept_in_grid, 0) << c.what;
            continue;
        }
        EXPECT_EQ(r.moby(kFerryRow).flags & 0x41, 0) << c.what;
        EXPECT_EQ(r.moby(kFerryRow).state, fs::kTravelling) << c.what;
        EXPECT_EQ(r.moby(kFerryRow).scene_state, c.end) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kActive), 1u) << c.what;
        EXPECT_EQ(r.moby(kFerryRow).kept_in_grid, 1) << c.what;
        ASSERT_TRUE(r.ferry_until(fs::kWaiting)) << c.what;
        EXPECT_NEAR(r.pos(kFerryRow)[0], c.x == 100 ? 130.0f : 100.0f, 0.6f) << c.what << ": at the hero's end";
        EXPECT_EQ(r.i(kFerryRow, tf::kPause), 15) << c.what << ": 15 ticks, counted from the next";
    }
}

TEST(Ferry, TheBoardingMessageOfEachEndAndChoice) {
    struct Case {
        int32_t choice;
        int32_t text;
    };
    for (const Case c : {Case{1, 3022}, Case{2, 3023}, Case{3, 3019}, Case{4, 3021}, Case{5, -1}, Case{0, -1}}) {
        TransportRig r;
        r.ferry();
        r.moby(kFerryRow).state = fs::kWaiting;
        // Marks the ferry as already woken; a dormant one would look for the cuboid or the notice
        // and not offer boarding.
        pvar_write_u32(r.ctx.table, kFerryRow, tf::kActive, 1);
        pvar_write_u32(r.ctx.table, kFerryRow, tf::kArmed, 1);
        r.set_i(kFerryRow, tf::kChoiceEnd0, c.choice);
        r.aboard(kFerryRow);
        r.ferry();
        EXPECT_EQ(r.game().prompt_shown, 1) << c.choice;
        // Choices 0 and 5 have no text of their own. The prompt still counts as shown and can be
        // accepted, so only the text check is left out.
        if (c.text > 0) {
            EXPECT_EQ(r.game().message_box_text_id, c.text) << c.choice;
        }
        EXPECT_EQ(r.moby(kFerryRow).state, fs::kWaiting) << c.choice;
        r.accept();
        r.ferry();
        EXPECT_EQ(r.moby(kFerryRow).state, fs::kBoarding) << c.choice;
        // scene_state names the path last run. Boarding flips it from 0 to 1, so the ride goes
        // back along the other path.
        EXPECT_EQ(r.moby(kFerryRow).scene_state, 1) << c.choice;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kArmed), 0u) << c.choice;
        EXPECT_EQ(hero_snapshot(r.ctx).overrides[0].kind, kWalkToPointOverride) << c.choice;
    }
}

TEST(Ferry, AtEndOneTheOtherChoiceIsOffered) {
    TransportRig r;
    r.ferry();
    r.moby(kFerryRow).scene_state = 1;
    pvar_write_u32(r.ctx.table, kFerryRow, tf::kActive, 1);
    pvar_write_u32(r.ctx.table, kFerryRow, tf::kArmed, 1);
    r.aboard(kFerryRow);
    r.ferry();
    EXPECT_EQ(r.game().message_box_text_id, 3021) << "choice 4 of end 1";
    r.accept();
    r.ferry();
    EXPECT_EQ(r.moby(kFerryRow).scene_state, 0);
}

TEST(Ferry, BoardingReArmsOnlyOnceTheHeroIsTwoAwayAfterThePause) {
    TransportRig r;
    r.ferry();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kArmed), 1u) << "the hero far off from the start";
    pvar_write_u32(r.ctx.table, kFerryRow, tf::kArmed, 0);
    pvar_write_u32(r.ctx.table, kFerryRow, tf::kActive, 1);
    // With a pause of 3, the first tick aboard and the second ashore leave the ferry unarmed, and
    // the third arms it.
    r.set_i(kFerryRow, tf::kPause, 3);
    r.aboard(kFerryRow);
    r.ferry();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kArmed), 0u) << "the hero aboard";
    // 2.5 from the ferry, beyond the limit of two, so from here on only the pause holds the arming
    // back.
    r.ashore(r.pos(kFerryRow)[0] + 2.5f, 140);
    r.ferry();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kArmed), 0u) << "the pause runs";
    r.ferry();
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kArmed), 1u);
    // Near again without standing on it: a hero at the other end calls it over.
    r.hero_at(132, 140);
    r.ferry();
    EXPECT_EQ(r.moby(kFerryRow).state, fs::kTravelling);
    EXPECT_EQ(r.moby(kFerryRow).scene_state, 1) << "the end flipped";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kFerryRow, tf::kArmed), 1u) << "disarmed, then re-armed: the hero is far";
}

// Both boarding states wait while the hero walks to the point (states 101
// to 103) and go on in any other state.
TEST(Transport, BoardingWaitsForTheWalkToThePoint) {
    struct Case {
        uint32_t hero_state;
        bool waits;
    };
    for (const Case c : {Case{100, false}, Case{101, true}, Case{102, true}, Case{103, true}, Case{104, false}}) {
        TransportRig r;
        r.station();
        // Both transports read the same hero state, so one rig can check them together. The hero
        // stands on neither, which shows that leaving the boarding state depends on his walk
        // alone.
        r.ferry();
        r.moby(kStationRow).state = sts::kBoarding;
        r.moby(kFerryRow).state = fs::kBoarding;
        r.ctx.hero.state = c.hero_state;
        r.station();
        r.ferry();
        EXPECT_EQ(r.moby(kStationRow).state, c.waits ? sts::kBoarding : sts::kCarrying) << c.hero_state;
        EXPECT_EQ(r.moby(kFerryRow).state, c.waits ? fs::kBoarding : fs::kTravelling) << c.hero_state;
    }
}

TEST(Ferry, TravelGoesOnFromTheRememberedSpeed) {
    TransportRig r;
    r.ferry();
    r.moby(kFerryRow).state = fs::kTravelling;
    pvar_write_u32(r.ctx.table, kFerryRow, tf::kActive, 1);
    // Waypoint 1 is the middle of the path, far enough from the end that braking does not touch
    // the speed.
    r.set_i(kFerryRow, tf::kWaypoint, 1);
    th::set_pvar_f32(r.ctx.table, kFerryRow, tf::kSpeed, 0.1f);
    r.ferry();
    // One tick adds about 0.00125, giving 0.10125. A ride that began again from rest or jumped to
    // the top speed would not match.
    EXPECT_EQ(r.f(kFerryRow, tf::kSpeed), 0.1f + 0.0012500002f);
}

TEST(Transport, TheRowsLeaveTheStandIn) {
    // Names and routines are parallel tables joined by index. An unknown name gives nullptr, so a
    // renamed row fails the checks below.
    auto routine_of = [](std::string_view name) -> UnitRoutine {
        for (size_t k = 0; k < kUnitCount; ++k)
            if (kUnitRows[k].name == name) return unit_routines()[k];
        return nullptr;
    };
    EXPECT_EQ(routine_of("L03 816"), &ravazi_transport_update);
    EXPECT_EQ(routine_of("L03 1012"), &ravazi_transport_ferry_update);
}

// ---- Headless cycles ----------------------------------------------------------------------------

// The hero calls the station transport at tick 10, steps on when it waits,
// accepts at once, rides it to the carry path's end and walks off.
struct StationRun : TransportRig {
    // done keeps the hero from boarding a second time should the transport wait at a station
    // again.
    bool riding = false, done = false;
    void tick(uint64_t t) {
        // The state left by the previous tick decides what the hero does, and the transport is
        // updated last, so it sees the new input in this tick.
        const uint8_t s = moby(kStationRow).state;
        if (t == 10) hero_at(90, 90);
        // Leaves the cuboid after ten ticks; staying would call the transport again once it has
        // parked.
        if (t == 20) hero_at(60, 60);
        if (s == sts::kAtStation && !done) riding = true;
        if (riding) aboard(kStationRow);
        if (s == sts::kAtStation && riding) accept();
        if (s == sts::kBoarding) release();
        if (s == sts::kDroppedOff && riding) {
            // aboard() has already run in this tick, so ashore() must come after it. It puts the
            // hero 28 from the drop-off point, and the departure can start.
            riding = false;
            done = true;
            ashore(120, 140);
        }
        station();
    }
};

// The ferry: the hero walks into the wake cuboid at tick 20, boards when it
// has come over, crosses, walks off and calls it back from the other end.
struct FerryRun : TransportRig {
    // Counts only the crossing with the hero aboard. When he calls the ferry back later it comes
    // empty, so the final count is 1.
    int crossings = 0;
    bool riding = false;
    void tick(uint64_t t) {
        const uint8_t s = moby(kFerryRow).state;
        if (t == 20) hero_at(140, 140);
        // Being active rules out the dormant wait, and being armed means that the pause after the
        // arrival is over. Accepting earlier would have no effect.
        if (s == fs::kWaiting && pvar_read_u32(ctx.table, kFerryRow, tf::kActive) == 1 &&
            pvar_read_u32(ctx.table, kFerryRow, tf::kArmed) != 0 && !riding && crossings == 0) {
            riding = true;
            accept();
        }
        if (s == fs::kBoarding) release();
        if (riding) aboard(kFerryRow);
        // The ferry waits again with the flipped end, so the crossing is complete.
        if (riding && s == fs::kWaiting && moby(kFerryRow).scene_state == 1 && t > 60) {
            riding = false;
            ++crossings;
            ashore(90, 150);
        }
        // The ferry lies at A by now and the hero appears near B, which calls it over.
        if (t == 700) hero_at(140, 142);
        ferry();
    }
};

// Each name has to match the one given to transport_pinned. An intended change of movement, of the
// hero's script or of the digested fields needs new values here.
const test::GoldenDigests kTransportGoldens[] = {
    {"StationRun", 600, 0x8eee7ae4a47cd945,
     {0x72691c3ac20c8006, 0x807ebb6f91c24833, 0x7b9df688595f3473, 0x4ec6bc5e813eab47, 0x6cf9a059d7163939,
      0x03663c314d5d6631, 0x39fdac0293ba6c5b, 0xc10308862f4a1540, 0x6f30bf62f7b14f1c, 0xb1c7357d70ecac67,
      0x956cf9a86de9836f}},
    {"FerryRun", 900, 0xcf2f3e7945846598,
     {0xe249410394aa96ec, 0x5dd733efd64888e8, 0xe8f417c92cd6bc38, 0x15f926f885f18970, 0x1f75661a22db6c1a,
      0x63e9c9ec0c9ef21d, 0x4661697f5f9405f3, 0xa5265d7665c556f2, 0xfd45a983b9c4888a, 0xe8df839c742a87d9,
      0xcece425a10cbd03c, 0x96446ba54bf7cc3e, 0xb4f7c90dddabee21, 0x0010f290903cb5be, 0x6355827c0169d971,
      0x5fce04b1bd91474e}},
};

template <class Run>
void transport_pinned(const char* name, uint64_t ticks, uint64_t row) {
    auto build = [] { return std::make_unique<Run>(); };
    auto tick = [](std::unique_ptr<Run>& v, uint64_t t) { v->tick(t); };
    // Covers the transport's own row and what it does to the outside: the number of sound events,
    // the words given to the hero and the text shown. The hero's own position is not part of it.
    auto digest = [row](Digest& d, const std::unique_ptr<Run>& v) {
        const MobyRecord& m = v->ctx.table[row];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scene_state, m.kept_in_grid, m.spawn_mark);
        d.add(v->game().moby_events.size(), hero_snapshot(v->ctx).two_words, v->game().message_box_text_id);
    };
    // Each run builds a new rig. Two runs that differ point to state carried over or left unset,
    // apart from any change against the pinned values.
    const auto digests = test::run_headless(build, tick, digest, ticks);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, ticks)));
    EXPECT_TRUE(test::matches_golden(kTransportGoldens, name, digests));
    // A transport that stands still would also repeat itself perfectly. More than half of the
    // ticks, 300 of 600 for the station, must therefore give a digest of their own.
    EXPECT_GT(test::distinct_digests(digests), ticks / 2) << test::distinct_digests(digests);
}

TEST(TransportHeadless, AStationCallAndRideRunsRepeatablyAndAsPinned) {
    StationRun probe;
    std::set<uint8_t> seen;
    for (uint64_t t = 0; t < 600; ++t) {
        probe.tick(t);
        seen.insert(probe.moby(kStationRow).state);
    }
    // Digests do not show which states were passed, so this separate run collects them. 0 is left
    // out because the first tick has already left it.
    for (uint8_t s = 1; s <= 7; ++s) EXPECT_TRUE(seen.contains(s)) << int(s);
    transport_pinned<StationRun>("StationRun", 600, kStationRow);
}

TEST(TransportHeadless, AFerryRoundTripRunsRepeatablyAndAsPinned) {
    FerryRun probe;
    std::set<uint8_t> seen;
    for (uint64_t t = 0; t < 900; ++t) {
        probe.tick(t);
        seen.insert(probe.moby(kFerryRow).state);
    }
    for (uint8_t s = 1; s <= 3; ++s) EXPECT_TRUE(seen.contains(s)) << int(s);
    EXPECT_EQ(probe.crossings, 1);
    transport_pinned<FerryRun>("FerryRun", 900, kFerryRow);
}

}  // namespace
}  // namespace qz::game
