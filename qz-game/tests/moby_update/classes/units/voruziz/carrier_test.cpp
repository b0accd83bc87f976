// Level 14's ships: the path set-up and placing (one point, no point, a bad
// index), the damped flight step against a plain model with its roll clamp
// and its axis-aligned no-turn case, the kill count and story flag 24, the
// engine flames' draws and particles, the carrier's start, refusals and
// reload removal, its wait for groups and a look at the drop target, the
// payload carried and let go after segment 55, the end of its path, its
// hits; the patrol ship's loop, hit and return; the payload's flight and
// blast at 0.40000004; and headless runs of a carrier from hiding to its
// end and of a patrol ship shot and back, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/carrier.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace cst_s = voruziz_ship_pvar;
namespace cst_p = voruziz_payload_pvar;
using test::f32_of;
using test::i32_of;

// Rows of the moby table. The carrier's payload word and the payload's target word hold these same
// numbers as links, and 0 there means no payload, so the rows start at 1. The start test of the
// payload writes the drop target's row as a bare 3, so renumbering has to reach that case table as
// well.
constexpr uint64_t kCstCarrier = 1, kCstPayload = 2, kCstDrop = 3, kCstPatrol = 4;
constexpr float kCstPi = 3.1415927f;

Ps2Float cst_w(float v) { return Ps2Float::from_host(v); }
Ps2Vec cst_point(float x, float y, float z) { return {cst_w(x), cst_w(y), cst_w(z), cst_w(1.0f)}; }
float cst_h(Ps2Float v) { return v.to_host(); }
// Looks the counter up with find rather than operator[], which would insert a zero entry by being
// read. The test for other levels asserts that the key is absent altogether, so a read must leave
// the map as it was.
int32_t cst_kills(GameState& g) {
    const auto it = g.kill_counters.find(kVoruzizShipKillCounter);
    return it == g.kill_counters.end() ? 0 : it->second;
}

// Shared base of the ship tests: one level with a hero at the origin, helpers that put each moby
// in a fixed row, and an update that runs one routine for one tick. Nothing advances by itself, so
// a moby whose update is not called stands still, which several tests use to tell who moved it.
struct VzShipRig {
    test::VoruzizLevel v{8, 24};
    uint32_t camera = 19;
    int32_t zone = -1;

    VzShipRig() {
        // The first cuboid added, so it has index 0. The headless show run adds a second one and
        // links it by the literal index 1, so another cuboid added here would shift that link.
        zone = v.add_cuboid(0, 0, 0, 3.0f);
        v.put_hero(0, 0, 0);
        // Zero contact frames stand for a hero on the ground; the wait tests set 3 for a hero in
        // the air, which keeps the carrier hidden.
        v.level.hero.contact_frames = 0;
    }
    MobyRecord& moby(uint64_t r) { return v.moby(r); }
    GameState& game() { return v.level.game; }
    void identity(uint64_t r) {
        MobyRecord& m = moby(r);
        m.matrix = {};
        // The diagonal of a 4 by 4 matrix stored flat. With it the ship's forward is +x, its side
        // +y and its up +z, so offsets given along the ship's axes can be read straight off world
        // coordinates in the expectations.
        for (size_t k : {0, 5, 10, 15}) m.matrix[k] = cst_w(1.0f);
    }
    // Resets the state to 0 and zeroes the whole pvar block, so a test that wants another state or
    // pvar has to set it after this call. Rotation, flags and damage slot are not touched and keep
    // what an earlier use of the row left there.
    void place(uint64_t r, uint16_t cls, const std::array<float, 3>& p, int16_t spawn_id, size_t block) {
        MobyRecord& m = moby(r);
        m.class_id = cls;
        m.state = 0;
        m.spawn_id = spawn_id;
        m.pvars.assign(block, 0);
        m.position = cst_point(p[0], p[1], p[2]);
        identity(r);
    }
    // A carrier on path n with the payload row (0: none), groups 1, 2, 3.
    void carrier(int32_t path, int32_t payload) {
        // Spawn id 51 matters beyond this row: together with level 14 it forms the key {14, 51} in
        // destroyed_ids, and by itself the entry in active_ids that the wait test looks for.
        place(kCstCarrier, kVoruzizCarrierClass, {0, 0, 0}, 51, cst_s::kBlock);
        test::put_i32(moby(kCstCarrier), cst_s::kPath, path);
        test::put_i32(moby(kCstCarrier), cst_s::kPayload, payload);
        test::put_i32(moby(kCstCarrier), cst_s::kEvent, 9);
        // The three group words lie 4 bytes apart and name groups 1, 2 and 3, the same ones
        // finish_groups completes. Changing one side alone would leave the carrier waiting.
        for (int32_t k = 0; k < 3; ++k) test::put_i32(moby(kCstCarrier), cst_s::kGroups + 4 * k, k + 1);
        test::put_i32(moby(kCstCarrier), cst_s::kViewZone, zone);
    }
    void payload(int32_t cuboid, int32_t drop) {
        place(kCstPayload, kVoruzizPayloadClass, {0, 0, 0}, 52, cst_p::kBlock);
        test::put_i32(moby(kCstPayload), cst_p::kCuboid, cuboid);
        test::put_i32(moby(kCstPayload), cst_p::kTarget, drop);
    }
    void drop_target(const std::array<float, 3>& p) {
        // Class 700 has no case in update, so the drop target never acts by itself; whatever
        // happens to it in these tests is done by the carrier or the payload.
        place(kCstDrop, 700, p, 53, 16);
        moby(kCstDrop).state = 1;
    }
    void patrol(int32_t path) {
        place(kCstPatrol, kVoruzizPatrolClass, {0, 0, 0}, 54, cst_s::kBlock);
        test::put_i32(moby(kCstPatrol), cst_s::kPath, path);
        // The patrol ship draws its flames only while this is set, so it is on by default here and
        // the visibility test turns it off again.
        moby(kCstPatrol).always_active = 1;
    }
    // Built anew for each call, so a test can change the camera member between two ticks and the
    // next update sees it. The default of 19 lets a shown carrier fly on, while 7 makes it leave
    // on its next tick.
    ServicesContext context() {
        ServicesContext ctx = v.context();
        ctx.camera_mode = camera;
        return ctx;
    }
    void update(uint64_t r) {
        ServicesContext ctx = context();
        switch (moby(r).class_id) {
            case kVoruzizCarrierClass: voruziz_carrier_update(ctx, r); break;
            case kVoruzizPatrolClass: voruziz_carrier_patrol_update(ctx, r); break;
            case kVoruzizPayloadClass: voruziz_carrier_payload_update(ctx, r); break;
            default: break;
        }
    }
    bool gone(uint64_t r) { return moby(r).state >= moby_state::kDormant; }
    // Completes the groups by the same request the level would use, one for each of the ids that
    // carrier() wrote, rather than by setting flags that the carrier reads.
    void finish_groups() {
        ServicesContext ctx = context();
        for (uint8_t g = 1; g <= 3; ++g) level_request_2(ctx, g);
    }
    // Fills damage record 5 from scratch and points the moby's damage slot at it. The carrier's
    // update puts the slot back to 255, whether or not the hit counted, so one call here serves
    // one update.
    void hit(uint64_t r, int32_t kind, uint64_t source_kind) {
        DamageTable& d = game().damage_table;
        d.records[5] = DamageRecord{};
        d.records[5].target = r;
        d.records[5].hit_kind = kind;
        d.records[5].source_kind = source_kind;
        moby(r).damage_slot = 5;
    }
    // A straight path of n points along x, 1 apart, at height z.
    int32_t line(int n, float z = 0.0f) {
        std::vector<std::array<float, 3>> p;
        // The y value alternates between 0 and 0.5, so each segment slants about 26.6 degrees to
        // one side or the other. A path truly parallel to x would fall into the flight step's
        // no-turn case and leave the steering untried.
        for (int k = 0; k < n; ++k) p.push_back({float(k), 0.5f * float(k % 2), z});
        return v.add_path(p);
    }
    size_t flag_events(uint16_t code) {
        size_t n = 0;
        for (const SceneRequest& r : game().scene_requests) n += r.code == code;
        return n;
    }
};

TEST(VoruzizCarrier, AreTheBuiltRoutinesOfTheirRows) {
    const std::pair<std::string_view, UnitRoutine> rows[] = {{"U507 921", &voruziz_carrier_update},
                                                             {"U506 908", &voruziz_carrier_patrol_update},
                                                             {"U508 922", &voruziz_carrier_payload_update}};
    for (const auto& [name, routine] : rows) {
        // The unit rows and the routine list are parallel tables, so the index of the name found
        // in one is used in the other. A row inserted in just one of them shows up here as a wrong
        // routine.
        const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [&](const auto& r) { return r.name == name; });
        ASSERT_NE(it, kUnitRows.end());
        EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], routine) << name;
    }
}

// ---- Paths ---------------------------------------------------------------------------------

TEST(VoruzizCarrierPath, MeasuresItsSegmentsKeepsTheLastAndFacesTheSecondPoint) {
    VzShipRig rig;
    // Chosen for whole lengths: the first step is (3, 4, 0), 5 long, the second (0, 0, 12), 12
    // long. The start heading comes from the first step alone, atan2(4, 3).
    const int32_t n = rig.v.add_path({{1, 2, 3}, {4, 6, 3}, {4, 6, 15}});
    // A value that no segment here has, so that a last point overwritten by a measured length, or
    // by zero, would be noticed.
    rig.game().path_table[n].back().w = cst_w(7.0f);
    rig.carrier(n, 0);
    // The segment and the four speeds start out non-zero so that their reset can be seen; place()
    // has already zeroed them, and without this the checks below would pass for a set-up that
    // forgot them.
    test::put_i32(rig.moby(kCstCarrier), cst_s::kSegment, 5);
    for (uint64_t k : {cst_s::kVelocity, cst_s::kRollSpeed, cst_s::kPitchSpeed, cst_s::kTurnSpeed})
        test::put_f32(rig.moby(kCstCarrier), k, 0.3f);
    voruziz_carrier_path_prepare(rig.game(), rig.v.level.table, kCstCarrier);
    const PathPoints& p = rig.game().path_table[n];
    EXPECT_FLOAT_EQ(cst_h(p[0].w), 5.0f);
    EXPECT_FLOAT_EQ(cst_h(p[1].w), 12.0f);
    EXPECT_FLOAT_EQ(cst_h(p[2].w), 7.0f) << "the last point keeps its length";
    const MobyRecord& m = rig.moby(kCstCarrier);
    EXPECT_EQ(m.position, p[0]);
    EXPECT_FLOAT_EQ(cst_h(m.rotation.z), std::atan2(4.0f, 3.0f));
    EXPECT_EQ(i32_of(m, cst_s::kSegment), 0);
    for (uint64_t k : {cst_s::kVelocity, cst_s::kRollSpeed, cst_s::kPitchSpeed, cst_s::kTurnSpeed})
        EXPECT_EQ(f32_of(m, k), 0.0f) << k;
}

TEST(VoruzizCarrierPath, ATwoPointPathIsMeasuredAndAOnePointPathKeepsItsLength) {
    VzShipRig rig;
    const int32_t two = rig.v.add_path({{0, 0, 0}, {6, 8, 0}});
    const int32_t one = rig.v.add_path({{1, 1, 1}});
    rig.game().path_table[one][0].w = cst_w(3.0f);
    // The same carrier row is set up twice. Lengths are written into the shared path table rather
    // than the ship, which is why both results can be read after the loop.
    for (const int32_t n : {two, one}) {
        rig.carrier(n, 0);
        voruziz_carrier_path_prepare(rig.game(), rig.v.level.table, kCstCarrier);
    }
    EXPECT_FLOAT_EQ(cst_h(rig.game().path_table[two][0].w), 10.0f);
    EXPECT_FLOAT_EQ(cst_h(rig.game().path_table[two][1].w), 0.0f);
    EXPECT_FLOAT_EQ(cst_h(rig.game().path_table[one][0].w), 3.0f);
}

TEST(VoruzizCarrierPath, ShortPathsAndABadIndex) {
    struct Case {
        std::vector<std::array<float, 3>> points;
        bool valid;
        std::array<float, 3> at;
        float heading;
    };
    const Case cases[] = {
        {{{3, 4, 2}}, true, {3, 4, 2}, std::atan2(-4.0f, -3.0f)},  // one point: the second taken as zero
        {{{0, 0, 5}}, true, {0, 0, 5}, 0.0f},                      // at the origin in x and y
        {{}, true, {0, 0, 0}, 0.0f},                               // empty: the origin
        {{{1, 1, 1}, {1, 1, 9}}, true, {1, 1, 1}, 0.0f},           // straight up
        {{{3, 4, 2}}, false, {7, 7, 7}, 0.5f},                     // no such path: nothing moves
    };
    // A fresh rig for each case, since preparing a path writes lengths into its points and the
    // path index must start again.
    for (const Case& c : cases) {
        VzShipRig rig;
        const int32_t n = rig.v.add_path(c.points);
        // The path just added is the last in the table, so n + 3 lies past its end and stands for
        // a bad index.
        rig.carrier(c.valid ? n : n + 3, 0);
        // Position and heading are set to values that no valid case expects. A ship left alone
        // thus stays at (7, 7, 7) with heading 0.5, and cannot be confused with one placed at the
        // origin for an empty path.
        rig.moby(kCstCarrier).position = cst_point(7, 7, 7);
        rig.moby(kCstCarrier).rotation.z = cst_w(0.5f);
        voruziz_carrier_path_prepare(rig.game(), rig.v.level.table, kCstCarrier);
        const MobyRecord& m = rig.moby(kCstCarrier);
        EXPECT_FLOAT_EQ(cst_h(m.position.x), c.at[0]) << c.points.size();
        EXPECT_FLOAT_EQ(cst_h(m.position.y), c.at[1]) << c.points.size();
        EXPECT_FLOAT_EQ(cst_h(m.position.z), c.at[2]) << c.points.size();
        EXPECT_FLOAT_EQ(cst_h(m.rotation.z), c.heading) << c.points.size();
    }
}

// ---- Steering ------------------------------------------------------------------------------

// The damped approach of one lane, plainly: v += 0.01 d - 0.2 v, at most |d|.
float cst_model_step(float d, float& v) {
    // A pull of a hundredth of the distance against a loss of a fifth of the speed. From rest with
    // d = 30 the first step is 0.3; the next has d = 29.7 and gives 0.3 + 0.297 - 0.06 = 0.537.
    // For a far target the speed tends toward d / 20.
    v = v + (d * 0.01f - 0.2f * v);
    // Without this limit a lane with speed left over could step past a target that is closer than
    // that speed.
    v = std::clamp(v, -std::fabs(d), std::fabs(d));
    return v;
}

TEST(VoruzizCarrierSteer, ApproachesItsTargetAsThePlainModelDoes) {
    VzShipRig rig;
    rig.carrier(rig.line(4), 0);
    const Ps2Vec target = cst_point(30, 20, 10);
    std::array<float, 3> pos{0, 0, 0}, vel{0, 0, 0};
    const std::array<float, 3> goal{30, 20, 10};
    for (int t = 0; t < 40; ++t) {
        ServicesContext ctx = rig.context();
        voruziz_carrier_steer(ctx, kCstCarrier, target);
        // Each axis runs independently of the ship's heading, so turning must not bend the flight.
        // The distance is taken before the step and the speed carries over in vel, as the ship
        // keeps it in its pvars.
        for (size_t i = 0; i < 3; ++i) pos[i] += cst_model_step(goal[i] - pos[i], vel[i]);
    }
    const MobyRecord& m = rig.moby(kCstCarrier);
    // The tolerances leave room for Ps2Float and host floats rounding differently over forty
    // accumulated steps.
    EXPECT_NEAR(cst_h(m.position.x), pos[0], 1e-3f);
    EXPECT_NEAR(cst_h(m.position.y), pos[1], 1e-3f);
    EXPECT_NEAR(cst_h(m.position.z), pos[2], 1e-3f);
    EXPECT_NEAR(f32_of(m, cst_s::kVelocity), vel[0], 1e-4f);
    EXPECT_GT(cst_h(m.rotation.z), 0.1f) << "turned toward the target";
    EXPECT_LT(cst_h(m.rotation.y), 0.0f) << "a target above pitches the nose by -w";
}

TEST(VoruzizCarrierSteer, AlongAnAxisItNeitherTurnsNorPitchesNorRolls) {
    // The last two targets lie 0.005 and 0.01 off their axis and still count as aligned. All four
    // have a height of 9 or -9, so the ship has a reason to pitch and must nevertheless leave all
    // three angles at exactly zero.
    const std::array<std::array<float, 3>, 4> targets = {{{40, 0, 9}, {0, -40, 9}, {-40, 0.005f, 9}, {0.01f, 40, -9}}};
    for (const auto& g : targets) {
        VzShipRig rig;
        rig.carrier(rig.line(4), 0);
        for (int t = 0; t < 5; ++t) {
            ServicesContext ctx = rig.context();
            voruziz_carrier_steer(ctx, kCstCarrier, cst_point(g[0], g[1], g[2]));
        }
        const MobyRecord& m = rig.moby(kCstCarrier);
        EXPECT_EQ(m.rotation.x, Ps2Float{}) << g[0] << " " << g[1];
        EXPECT_EQ(m.rotation.y, Ps2Float{}) << g[0] << " " << g[1];
        EXPECT_EQ(m.rotation.z, Ps2Float{}) << g[0] << " " << g[1];
        EXPECT_NE(m.position.z, Ps2Float{}) << "it still moves";
    }
}

TEST(VoruzizCarrierSteer, RollsAgainstTheHeadingErrorClampedTo50Degrees) {
    struct Case {
        float bearing;  // of the target, the ship heading 0
        float roll;     // after one step: 0.003 x the clamped target roll
    };
    // The target roll grows with the heading error and reaches 0.87266463, which is 50 degrees, at
    // an error of 0.025307275. An error of 0.02 gives 0.02 / 0.025307275 = 0.790 of it, about
    // 0.690, and 0.003 of that is a roll of -0.00207 after one step. Errors of 0.5 and 3 are both
    // clamped, to -0.00262.
    const Case cases[] = {
        {0.5f, -0.003f * 0.87266463f},
        {-1.5f, 0.003f * 0.87266463f},
        {0.02f, -0.003f * (0.02f / 0.025307275f) * 0.87266463f},
        {-0.01f, 0.003f * (0.01f / 0.025307275f) * 0.87266463f},
        {3.0f, -0.003f * 0.87266463f},
    };
    for (const Case& c : cases) {
        VzShipRig rig;
        rig.carrier(rig.line(4), 0);
        ServicesContext ctx = rig.context();
        // Far enough out that even the bearing of -0.01 puts the target about 1 to the side, well
        // beyond the 0.01 the axis test still treats as aligned.
        const float r = 100.0f;
        voruziz_carrier_steer(ctx, kCstCarrier, cst_point(r * std::cos(c.bearing), r * std::sin(c.bearing), 0));
        const MobyRecord& m = rig.moby(kCstCarrier);
        EXPECT_NEAR(cst_h(m.rotation.x), c.roll, 2e-6f) << c.bearing;
        // The ship starts with no roll and no roll speed, so after a single step the angle and the
        // speed are the same number.
        EXPECT_NEAR(f32_of(m, cst_s::kRollSpeed), c.roll, 2e-6f) << c.bearing;
        // A positive product means that heading and bearing have the same sign, which covers turns
        // to both sides with one check.
        EXPECT_GT(cst_h(m.rotation.z) * c.bearing, 0.0f) << "turns toward " << c.bearing;
    }
}

// ---- Destruction ---------------------------------------------------------------------------

TEST(VoruzizCarrierDestroyed, TheThirdOnLevel14SetsFlag24OnceAndLaterOnesOnlyCount) {
    VzShipRig rig;
    rig.carrier(rig.line(4), 0);
    // Messages are counted by a sequence number, so comparing with the number from before the
    // first kill shows that the message is sent once, at the third, and not again at the fourth
    // and fifth.
    const uint32_t seq0 = rig.game().message_seq;
    for (int k = 1; k <= 5; ++k) {
        ServicesContext ctx = rig.context();
        // The last argument is the state the ship goes into; the next test passes 2 and finds the
        // moby in state 2.
        voruziz_carrier_destroyed(ctx, kCstCarrier, 3);
        EXPECT_EQ(cst_kills(rig.game()), k);
        // The flag list may be shorter than 25 entries, so its size is tested before entry 24 is
        // read; a short list means the flag is not set.
        const bool told = rig.game().story_flags.size() > 24 && rig.game().story_flags[24] != 0;
        EXPECT_EQ(told, k >= 3) << k;
        EXPECT_EQ(rig.game().message_seq, seq0 + (k >= 3 ? 1u : 0u)) << k;
    }
    EXPECT_EQ(rig.game().message_id, kVoruzizShipKillMessage);
    EXPECT_EQ(rig.game().message_frames, 0xFFFFFFFFu);
    const auto& played = rig.v.level.rig->sound.sounds_played;
    EXPECT_EQ(std::count(played.begin(), played.end(), std::pair<uint32_t, uint32_t>{1, 0}), 1);
}

TEST(VoruzizCarrierDestroyed, OnOtherLevelsNothingIsCountedAndTheShipHidesSilently) {
    VzShipRig rig;
    rig.carrier(rig.line(4), 0);
    rig.game().current_level = 13;
    MobyRecord& m = rig.moby(kCstCarrier);
    // Set so that its clearing can be observed; the ship must leave the grid when it hides.
    m.kept_in_grid = 1;
    {
        ServicesContext ctx = rig.context();
        // Gives the ship a real playing voice, so that hiding has something to release. The index
        // is kept below because the ship's own copy is overwritten with -1.
        test::put_i32(m, cst_s::kVoice, push_moby_event(ctx, 0, 4, kCstCarrier));
    }
    const int32_t voice = i32_of(m, cst_s::kVoice);
    ASSERT_GE(voice, 0);
    // Three calls, as many as set the flag on level 14. The first releases the voice and stores
    // -1, so the single release counted below also shows that the later calls do not release it
    // again.
    for (int k = 0; k < 3; ++k) {
        ServicesContext ctx = rig.context();
        voruziz_carrier_destroyed(ctx, kCstCarrier, 2);
    }
    EXPECT_EQ(rig.game().kill_counters.count(kVoruzizShipKillCounter), 0u);
    EXPECT_TRUE(rig.game().story_flags.size() <= 24 || rig.game().story_flags[24] == 0);
    EXPECT_EQ(m.state, 2);
    EXPECT_EQ(m.flags & 0x41, 0x41);
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_EQ(i32_of(m, cst_s::kVoice), -1);
    const auto& released = rig.v.level.rig->sound.releases;
    EXPECT_EQ(std::count(released.begin(), released.end(),
                         std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kCstCarrier)}),
              1);
}

// ---- Flames -------------------------------------------------------------------------------

// The first seed from `from` on whose smoke draw ((bits 16..30 of the second
// step) mod 3) is zero or not, as asked.
uint32_t cst_seed_with_smoke(bool smoke, uint32_t from) {
    // Nine steps lead to the smoke decision: two glows at two steps each, three flames at one
    // each, then the eighth step for the smoke's shade and the ninth for the draw itself. If a jet
    // took more or fewer steps, this search would look at the wrong number. It runs until a seed
    // fits.
    for (uint32_t s = from;; ++s)
        if ((rand_field15(rand_steps(s, 2 + 2 + 3 + 2)) % 3u != 0) == smoke) return s;
}

TEST(VoruzizCarrierThrusters, DrawTheirStepsInOrderAndSpawnGlowsFlamesAndSmoke) {
    struct Case {
        bool pair, smoke_flag, smoke_drawn;
        size_t spawns;
        int steps;
    };
    // One jet is two glows and three flames, 5 spawns for 7 steps. Asking for smoke costs 2 steps
    // even when the draw refuses it, and a drawn puff costs 3 more and adds one spawn. A pair with
    // smoke is therefore 2 x 5 + 1 = 11 spawns and 2 x 7 + 2 + 3 = 19 steps.
    const Case cases[] = {
        {true, true, true, 11, 19},   // two jets and a smoke puff
        {true, true, false, 10, 16},  // the smoke draw says no
        {true, false, false, 10, 14}, // no smoke at all
        {false, true, true, 6, 12},
        {false, false, false, 5, 7},
    };
    for (const Case& c : cases) {
        VzShipRig rig;
        rig.carrier(rig.line(4), 0);
        rig.moby(kCstCarrier).position = cst_point(10, 20, 30);
        // The smoke is drawn after the first jet, pair or not.
        const uint32_t start = c.smoke_flag ? cst_seed_with_smoke(c.smoke_drawn, 77) : 77;
        rig.v.level.seed = start;
        ServicesContext ctx = rig.context();
        // In order: the offset along the ship, the offset up, whether there are two jets, their
        // offset to the side, whether smoke may be drawn, whether the alternate smoke may be
        // chosen, and the tint. With the identity matrix the jets lie at x = 10 - 5.75 = 4.25 and
        // z = 30 + 0.3.
        voruziz_carrier_thrusters(ctx, kCstCarrier, {-5.75f, 0.3f, c.pair, 0.5f, c.smoke_flag, false, 0});
        const auto& spawns = rig.v.level.rig->particles.type23;
        ASSERT_EQ(spawns.size(), c.spawns) << c.pair << c.smoke_flag << c.smoke_drawn;
        // Compares the final seed as well as the particles, because a draw too many or too few may
        // leave these spawns unchanged and yet shift every later random event in the level.
        EXPECT_EQ(rig.v.level.seed, rand_steps(start, c.steps)) << c.pair << c.smoke_flag << c.smoke_drawn;
        // The first glow: its direction from the first two steps.
        const uint32_t s1 = rand_step(start), s2 = rand_step(s1);
        // The low four bits of the first step's field give 0 to 15, and one bit of the second step
        // gives the sign, so the direction lies between -15 and 15.
        const int32_t d = int32_t((s1 >> 16) & 15u);
        EXPECT_EQ(spawns[0].a, rand_bit16(s2) ? -d : d);
        EXPECT_EQ(spawns[0].b, 0x7F204080u);
        // A pair puts its first jet half a unit to the side, at 20.5; a single jet sits on the
        // ship's middle line and ignores the side offset.
        const float wy = c.pair ? 20.5f : 20.0f;
        EXPECT_FLOAT_EQ(cst_h(spawns[0].p.x), 4.25f);
        EXPECT_FLOAT_EQ(cst_h(spawns[0].p.y), wy);
        EXPECT_FLOAT_EQ(cst_h(spawns[0].p.z), 30.3f);
        EXPECT_EQ(spawns[0].words, (Type23Words{cst_w(0.2f), cst_w(1.0f), cst_w(0.9f), cst_w(200000.0f)}));
        // The flames, 0.25 ahead of the glows.
        const std::array<int32_t, 3> dirs = {16, -16, 16};
        const std::array<float, 3> sizes = {100000.0f, 80000.0f, 60000.0f};
        // Spawns 0 and 1 are the glows, so the three flames of the first jet are at 2, 3 and 4,
        // whatever the case.
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(spawns[2 + k].a, dirs[k]);
            EXPECT_EQ(spawns[2 + k].b, 0x7FFFFFFFu);
            EXPECT_EQ(spawns[2 + k].words, (Type23Words{cst_w(0.05f), cst_w(1.0f), cst_w(1.0f), cst_w(sizes[k])}));
            EXPECT_FLOAT_EQ(cst_h(spawns[2 + k].p.x), 4.5f);
            EXPECT_FLOAT_EQ(cst_h(spawns[2 + k].p.y), wy);
            EXPECT_FLOAT_EQ(cst_h(spawns[2 + k].p.z), 30.3f);
        }
        if (c.smoke_drawn) {
            const auto& s = spawns[5];
            EXPECT_FLOAT_EQ(cst_h(s.p.x), 3.75f) << "half a unit behind the jets' base";
            EXPECT_FLOAT_EQ(cst_h(s.p.y), 20.0f);
            EXPECT_EQ(s.words, (Type23Words{cst_w(0.05f), cst_w(1.0f), cst_w(1.0f), cst_w(300000.0f)}));
            // The eighth step picks a grey level from 0 to 64, and the multiplication adds it to
            // each of the three low bytes alike. At the top value 64 each becomes 0x40 + 0x40 =
            // 0x80, so no byte carries into its neighbour.
            const uint32_t k = rand_field15(rand_steps(start, 8)) % 65u;
            EXPECT_EQ(s.b, 0x7F404040u + k * 0x010101u);
        }
        if (c.pair) {
            // The smoke is spawned between the two jets, so a drawn puff moves the second jet's
            // first glow from index 5 to 6.
            const auto& other = spawns[c.smoke_drawn ? 6 : 5];
            EXPECT_FLOAT_EQ(cst_h(other.p.y), 19.5f) << "the second jet on the other side";
        }
    }
}

TEST(VoruzizCarrierThrusters, FollowTheShipsAxes) {
    // Heading 90 degrees: forward is +y, the side -x, up +z.
    VzShipRig rig;
    rig.carrier(rig.line(4), 0);
    MobyRecord& m = rig.moby(kCstCarrier);
    m.position = cst_point(10, 20, 30);
    // The first row of the matrix is the ship's forward, the second its side and the third its up.
    // The heading angle stays at 0, so the expected places can come from the matrix alone.
    m.matrix = {};
    m.matrix[1] = cst_w(1.0f);
    m.matrix[4] = cst_w(-1.0f);
    m.matrix[10] = cst_w(1.0f);
    m.matrix[15] = cst_w(1.0f);
    ServicesContext ctx = rig.context();
    // Two units back along +y gives 20 - 2 = 18, one up gives 31, and half a unit along the side,
    // which is -x here, gives 9.5 for the first jet and 10.5 for the second. Flames sit 0.25
    // further forward, at 18.25.
    voruziz_carrier_thrusters(ctx, kCstCarrier, {-2.0f, 1.0f, true, 0.5f, false, false, 0});
    const auto& spawns = rig.v.level.rig->particles.type23;
    ASSERT_EQ(spawns.size(), 10u);
    const std::array<std::array<float, 3>, 4> at = {{{9.5f, 18, 31}, {9.5f, 18.25f, 31}, {10.5f, 18, 31}, {10.5f, 18.25f, 31}}};
    // The first glow and the first flame of each jet; without smoke the second jet starts at 5.
    const std::array<size_t, 4> first = {0, 2, 5, 7};
    for (size_t k = 0; k < 4; ++k) {
        const Ps2Vec& p = spawns[first[k]].p;
        EXPECT_FLOAT_EQ(cst_h(p.x), at[k][0]) << k;
        EXPECT_FLOAT_EQ(cst_h(p.y), at[k][1]) << k;
        EXPECT_FLOAT_EQ(cst_h(p.z), at[k][2]) << k;
    }
}

TEST(VoruzizCarrierThrusters, SetTheirParticlesLivesFadesShadesAndTint) {
    for (const bool alternate : {true, false}) {
        VzShipRig rig;
        rig.patrol(rig.line(4));
        // The first seed that draws smoke; the loop after it moves on to later ones until the
        // twelfth step also has the wanted bit. Twelve is the 7 steps of a single jet plus the
        // fifth step of the smoke.
        uint32_t start = cst_seed_with_smoke(true, 500);
        while (rand_bit16(rand_steps(start, 12)) != alternate) start = cst_seed_with_smoke(true, start + 1);
        rig.v.level.seed = start;
        ServicesContext ctx = rig.context();
        // The lives and fades checked below are those at a frame time factor of 2, so they change
        // if this value does.
        ctx.game.frame_time_factor = cst_w(2.0f);
        voruziz_carrier_thrusters(ctx, kCstPatrol, {-3.75f, 1.05f, false, 0.35f, true, true, 0x54});
        const ParticleSystem& ps = *rig.v.level.particles;
        // The checks take the live particles to stand in spawn order: two glows, three flames,
        // then the smoke.
        std::vector<const Particle*> live;
        for (const Particle& p : ps.particles)
            if (!p.is_free() && p.type() == 23) live.push_back(&p);
        ASSERT_EQ(live.size(), 6u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(live[k]->frames_u16(), 24) << "glow " << k;
            EXPECT_EQ(live[k]->puff_fade_frames(), 24);
            EXPECT_EQ(live[k]->puff_phase(), 2);
            EXPECT_EQ(live[k]->puff_peak_alpha(), 127);
            EXPECT_EQ(live[k]->depth_window(), 0x54);
        }
        // Skips the four steps of the two glows. Each flame then takes one step for its angle, so
        // the loop moves the seed on once for each flame.
        uint32_t seed = rand_steps(start, 4);
        for (int k = 0; k < 3; ++k) {
            const Particle& p = *live[2 + k];
            // The flames live 4, 8 and 16 frames, in the order of their shrinking sizes.
            EXPECT_EQ(p.frames_u16(), 4 << k) << "flame " << k;
            seed = rand_step(seed);
            EXPECT_EQ(p.angle(), rand_field15(seed) % 255u) << "flame " << k;
            EXPECT_EQ(p.depth_window(), 0x54);
        }
        const Particle& smoke = *live[5];
        EXPECT_EQ(smoke.frames_u16(), 120);
        EXPECT_EQ(smoke.puff_peak_alpha(), 64);
        EXPECT_EQ(smoke.depth_window(), 0) << "the smoke takes no tint";
        EXPECT_EQ(smoke.blend(), alternate ? 68 : 0) << "the alternate smoke by the fifth step's bit 16";
    }
}

// ---- The carrier ---------------------------------------------------------------------------

TEST(VoruzizCarrierStart, WithoutPayloadItFliesAtOnceWithOneItWaitsHidden) {
    for (const int32_t payload : {0, int32_t(kCstPayload), -1}) {
        VzShipRig rig;
        rig.payload(0, kCstDrop);
        // Puts the payload past its own start without running it, so any hiding seen below was
        // done by the carrier.
        rig.moby(kCstPayload).state = 1;
        rig.carrier(rig.line(4), payload);
        rig.update(kCstCarrier);
        const MobyRecord& m = rig.moby(kCstCarrier);
        EXPECT_EQ(m.state, payload == 0 ? 2 : 1) << payload;
        EXPECT_EQ(m.activation_distance, payload == 0 ? 128 : 255) << payload;
        EXPECT_EQ(m.spawn_mark, 128);
        EXPECT_EQ(i32_of(m, cst_s::kCountdown), 500);
        EXPECT_EQ(m.flags & 0x41, payload == 0 ? 0 : 0x41) << payload;
        // With -1 the carrier hides itself but has no payload row to hide, so the payload in row 2
        // must stay visible.
        EXPECT_EQ(rig.moby(kCstPayload).flags & 0x41, payload == int32_t(kCstPayload) ? 0x41 : 0) << payload;
        const bool engine = !rig.v.level.rig->particles.type23.empty();
        EXPECT_EQ(engine, payload == 0) << "flames from the first flying tick";
    }
}

TEST(VoruzizCarrierStart, RefusesABadPathOrNegativeGroups) {
    // Case 0 names path 9, while the level has one path. Cases 1 to 3 make one of the three group
    // words negative in turn, so that a check covering just the first group would be caught.
    for (int bad = 0; bad < 4; ++bad) {
        VzShipRig rig;
        rig.carrier(rig.line(4), 0);
        if (bad == 0) test::put_i32(rig.moby(kCstCarrier), cst_s::kPath, 9);
        else test::put_i32(rig.moby(kCstCarrier), cst_s::kGroups + 4 * (bad - 1), -1);
        rig.update(kCstCarrier);
        EXPECT_TRUE(rig.gone(kCstCarrier)) << bad;
    }
    // An empty path is not a bad index: the carrier accepts it and flies from the origin. The
    // patrol ship differs and refuses such a path.
    VzShipRig empty;
    empty.carrier(empty.v.add_path({}), 0);
    empty.update(kCstCarrier);
    EXPECT_EQ(empty.moby(kCstCarrier).state, 2) << "an empty path places it at the origin";
}

TEST(VoruzizCarrierStart, AfterAReloadItRemovesTheDropTargetThePayloadAndItself) {
    VzShipRig rig;
    rig.drop_target({5, 0, 0});
    rig.payload(0, kCstDrop);
    rig.moby(kCstPayload).state = 1;
    rig.carrier(rig.line(4), kCstPayload);
    // The mark a carrier leaves when it shows itself, here placed before its first update as if
    // the level had been loaded again. The carrier has no link to the drop target, so it must
    // reach it through the payload's target word before the payload is gone.
    rig.game().destroyed_ids.insert({14, 51});
    rig.update(kCstCarrier);
    EXPECT_TRUE(rig.gone(kCstCarrier));
    EXPECT_TRUE(rig.gone(kCstPayload));
    EXPECT_TRUE(rig.gone(kCstDrop));
}

// A hidden carrier, its payload and drop target at (10, 0, -4); the hero in
// the zone at the origin looking straight at it.
struct VzShipWaitRig : VzShipRig {
    VzShipWaitRig() {
        // The look test aims at a point 4 above the drop target, which for z = -4 is (10, 0, 0),
        // level with the origin. Yaw 0 and pitch 0 therefore look straight at it, and the angle
        // cases can be read as plain errors.
        drop_target({10, 0, -4});
        payload(0, kCstDrop);
        carrier(line(70), kCstPayload);
        // Both mobys go through their first update here, so a test begins with the payload waiting
        // in state 1 and the carrier hidden in state 1.
        update(kCstPayload);
        update(kCstCarrier);
        v.level.view_position = cst_point(0, 0, 0);
    }
    // Pitch goes into the hero's input, where it stays. Yaw belongs to the context, which is
    // rebuilt for each tick, so it is kept here and handed over in step().
    void look(float yaw, float pitch) {
        v.level.hero.input.camera_vector[1] = cst_w(pitch);
        yaw_ = yaw;
    }
    void step() {
        ServicesContext ctx = context();
        ctx.camera_yaw = cst_w(yaw_);
        // The eye sits at 0.5, above the floor at 0.25 that the blocked-view test lays, while the
        // drop target is below it.
        ctx.view_position = cst_point(0, 0, 0.5f);
        voruziz_carrier_update(ctx, kCstCarrier);
    }
    float yaw_ = 0.0f;
};

TEST(VoruzizCarrierStart, AfterAReloadADropTargetAlreadyGoneIsLeftAlone) {
    VzShipRig rig;
    rig.drop_target({5, 0, 0});
    rig.payload(0, kCstDrop);
    rig.moby(kCstPayload).state = 1;
    rig.carrier(rig.line(4), kCstPayload);
    {
        ServicesContext ctx = rig.context();
        // The drop target is removed beforehand, and the whole record is compared afterwards, so a
        // second removal that changed any of its fields would be seen.
        despawn_moby(ctx, kCstDrop);
    }
    const MobyRecord before = rig.moby(kCstDrop);
    rig.game().destroyed_ids.insert({14, 51});
    rig.update(kCstCarrier);
    EXPECT_TRUE(rig.gone(kCstPayload));
    EXPECT_EQ(rig.moby(kCstDrop), before);
}

TEST(VoruzizCarrierWait, ShowsWhenTheGroupsAreDoneAndTheHeroLooksAtTheDrop) {
    VzShipWaitRig rig;
    ASSERT_EQ(rig.moby(kCstCarrier).state, 1);
    // The view is already right here, so the groups are the one condition still missing, and the
    // next step can show the carrier on that alone.
    rig.step();
    EXPECT_EQ(rig.moby(kCstCarrier).state, 1) << "the groups are not done";
    rig.finish_groups();
    rig.step();
    ASSERT_EQ(rig.moby(kCstCarrier).state, 2);
    EXPECT_EQ(rig.moby(kCstCarrier).flags & 0x41, 0);
    EXPECT_EQ(rig.moby(kCstPayload).flags & 0x41, 0);
    EXPECT_EQ(rig.moby(kCstDrop).spawn_mark, 255);
    EXPECT_EQ(rig.moby(kCstDrop).activation_distance, 255);
    // The id is recorded when the carrier appears, not when it leaves or is shot. A reload at any
    // time after this tick therefore finds it and removes the carrier, payload and drop target at
    // the start.
    EXPECT_TRUE(rig.game().destroyed_ids.count({14, 51}));
    EXPECT_TRUE(rig.game().active_ids.count(51));
    EXPECT_EQ(rig.flag_events(scene_kind::kFlagEvent), 1u);
}

TEST(VoruzizCarrierWait, StaysHiddenWhenTheViewOrTheHeroIsWrong) {
    struct Case {
        const char* what;
        float yaw, pitch;
        int16_t contact;
        bool standing, outside;
        bool shows;
    };
    // Each refused case breaks one condition and leaves the others met. The limits lie between 27
    // and 28 degrees of yaw and between 19 and 20 degrees of pitch. A yaw of a full turn must
    // count as zero, so the difference has to be wrapped before it is compared.
    const Case cases[] = {
        {"straight", 0.0f, 0.0f, 0, false, false, true},
        {"27 degrees of yaw", 0.4712389f, 0.0f, 0, false, false, true},
        {"28 degrees of yaw", 0.4886922f, 0.0f, 0, false, false, false},
        {"20 degrees of pitch", 0.0f, 0.34906584f, 0, false, false, false},
        {"29 degrees of yaw", -0.5061455f, 0.0f, 0, false, false, false},
        {"19 degrees of pitch", 0.0f, -0.33161256f, 0, false, false, true},
        {"21 degrees of pitch", 0.0f, 0.36651915f, 0, false, false, false},
        {"yaw a turn away", 2.0f * kCstPi, 0.0f, 0, false, false, true},
        {"in the air", 0.0f, 0.0f, 3, false, false, false},
        {"standing on a moby", 0.0f, 0.0f, 0, true, false, false},
        {"outside the zone", 0.0f, 0.0f, 0, false, true, false},
    };
    for (const Case& c : cases) {
        VzShipWaitRig rig;
        rig.finish_groups();
        rig.look(c.yaw, c.pitch);
        rig.v.level.hero.contact_frames = c.contact;
        if (c.standing) rig.v.stand_on(kCstDrop);
        if (c.outside) rig.v.put_hero(0, 5, 0);
        rig.step();
        EXPECT_EQ(rig.moby(kCstCarrier).state == 2, c.shows) << c.what;
    }
}

TEST(VoruzizCarrierWait, TheViewPitchAddsToTheDropsElevation) {
    // The drop 4 above its point lies 45 degrees up: a view pitch of -45
    // degrees looks at it, +45 degrees looks 90 degrees away.
    for (const float pitch : {-0.7853982f, 0.7853982f, -0.4f, -1.2f}) {
        VzShipWaitRig rig;
        // The point looked at is now 10 up and 10 away, 45 degrees or 0.785 above level. The view
        // pitch is added to it: -0.785 leaves 0, while -0.4 leaves 0.385 or 22 degrees and -1.2
        // leaves -0.415 or -24 degrees, both over the limit.
        rig.moby(kCstDrop).position = cst_point(10, 0, 6);
        rig.finish_groups();
        rig.look(0.0f, pitch);
        rig.step();
        EXPECT_EQ(rig.moby(kCstCarrier).state == 2, pitch < -0.7f && pitch > -1.0f) << pitch;
    }
}

TEST(VoruzizCarrierWait, AFloorBetweenViewAndDropKeepsItHidden) {
    VzShipWaitRig rig;
    test::LevelBuilder b;
    // Groups, hero and angles are all in order here, so the floor across the line of sight is what
    // keeps the carrier waiting.
    b.floor(-20, 20, -20, 20, 0.25);
    rig.v.level.world->level = b.build();
    rig.finish_groups();
    rig.step();
    EXPECT_EQ(rig.moby(kCstCarrier).state, 1);
}

TEST(VoruzizCarrierWait, APayloadOfMinusOneNeverShows) {
    VzShipWaitRig rig;
    // Written after the carrier's start, when it is already hidden. With the groups done and the
    // view right, the payload word alone holds it back.
    test::put_i32(rig.moby(kCstCarrier), cst_s::kPayload, -1);
    rig.finish_groups();
    for (int k = 0; k < 5; ++k) rig.step();
    EXPECT_EQ(rig.moby(kCstCarrier).state, 1);
}

// A shown carrier flying a 70-point path.
struct VzShipFlightRig : VzShipWaitRig {
    // The base constructor has already run both starts, so a single step is enough to take the
    // carrier from waiting to flying.
    VzShipFlightRig() {
        finish_groups();
        step();
    }
};

TEST(VoruzizCarrierFlight, LetsThePayloadGoOnTheFirstTickPastSegment55) {
    VzShipFlightRig rig;
    ASSERT_EQ(rig.moby(kCstCarrier).state, 2);
    int ticks = 0;
    // The tick limit turns a carrier that never gets there into a failed check instead of an
    // endless loop; the other loops of this kind have one for the same reason.
    while (i32_of(rig.moby(kCstCarrier), cst_s::kSegment) <= 55 && ticks < 2000) {
        rig.step();
        ++ticks;
        const MobyRecord& c = rig.moby(kCstCarrier);
        const MobyRecord& p = rig.moby(kCstPayload);
        EXPECT_FLOAT_EQ(cst_h(p.position.x), cst_h(c.position.x) + 0.21f);
        EXPECT_FLOAT_EQ(cst_h(p.position.z), cst_h(c.position.z) - 1.24f);
        EXPECT_EQ(p.rotation, c.rotation);
        // On the last pass the carrier has already moved beyond segment 55 and let go within the
        // same update, so state 1 is no longer demanded there.
        if (i32_of(c, cst_s::kSegment) <= 55) {
            ASSERT_EQ(p.state, 1) << ticks;
        }
    }
    EXPECT_EQ(rig.moby(kCstPayload).state, 2) << "let go on the same tick";
    EXPECT_EQ(i32_of(rig.moby(kCstCarrier), cst_s::kPhase), 2);
    // The step below updates the carrier alone, not the payload's own flight, so any movement of
    // the payload would have come from the carrier still holding it.
    const Ps2Vec held = rig.moby(kCstPayload).position;
    rig.step();
    EXPECT_EQ(rig.moby(kCstPayload).position, held) << "no longer carried";
}

TEST(VoruzizCarrierFlight, LeavesAtTheEndOfItsPathOrWhenTheCameraChanges) {
    for (const bool camera_change : {false, true}) {
        VzShipFlightRig rig;
        if (camera_change) rig.camera = 7;
        // Read before the flight, since the release is looked up below by this voice together with
        // the carrier's row.
        const int32_t voice = i32_of(rig.moby(kCstCarrier), cst_s::kVoice);
        int ticks = 0;
        while (!rig.gone(kCstCarrier) && ticks < 3000) {
            rig.step();
            ++ticks;
        }
        EXPECT_TRUE(rig.gone(kCstCarrier)) << camera_change;
        // A change of camera ends the flight on the very next tick, wherever the ship is on its
        // path; both ways of leaving queue the same single event and release the engine's voice.
        if (camera_change) {
            EXPECT_EQ(ticks, 1);
        }
        EXPECT_EQ(rig.flag_events(kVoruzizFlagEvent25), 1u) << camera_change;
        const auto& released = rig.v.level.rig->sound.releases;
        EXPECT_EQ(std::count(released.begin(), released.end(),
                             std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kCstCarrier)}),
                  1)
            << camera_change;
    }
}

TEST(VoruzizCarrierFlight, ItsEngineLoopStartsAgainOnceItsVoiceEnds) {
    VzShipFlightRig rig;
    const int32_t first = i32_of(rig.moby(kCstCarrier), cst_s::kVoice);
    ASSERT_GE(first, 0);
    const size_t events = rig.game().moby_events.size();
    rig.step();
    EXPECT_EQ(i32_of(rig.moby(kCstCarrier), cst_s::kVoice), first) << "kept while it plays";
    EXPECT_EQ(rig.game().moby_events.size(), events);
    rig.v.level.rig->sound.voices[size_t(first)].active = false;
    rig.v.level.rig->sound.voices[0].active = true;  // the old voice's slot taken by another sound
    // The slot is busy again but belongs to row 99. If the carrier's voice was 0, the active flag
    // alone would look as though its engine still played, so the owner has to be compared too.
    rig.v.level.rig->sound.voices[0].owner = 99;
    rig.step();
    EXPECT_EQ(rig.game().moby_events.size(), events + 1) << "started again";
    EXPECT_GE(i32_of(rig.moby(kCstCarrier), cst_s::kVoice), 0);
}

TEST(VoruzizCarrierFlight, WithoutPayloadItStaysAtTheEndOfItsPath) {
    VzShipRig rig;
    rig.carrier(rig.line(5), 0);
    // Far more ticks than the path needs. The 5 points end at x = 4, and a carrier without payload
    // settles there in state 2, whereas one that had a payload leaves and queues the event.
    for (int k = 0; k < 2000; ++k) rig.update(kCstCarrier);
    EXPECT_EQ(rig.moby(kCstCarrier).state, 2);
    EXPECT_NEAR(cst_h(rig.moby(kCstCarrier).position.x), 4.0f, 0.05f);
    EXPECT_EQ(rig.flag_events(kVoruzizFlagEvent25), 0u);
}

TEST(VoruzizCarrierHits, OnlyABurstingHitNotOfKind2DestroysALoopingCarrier) {
    struct Case {
        int32_t payload;
        int32_t kind;
        uint64_t source_kind;
        bool destroyed;
    };
    // Three things must hold together: the payload word is -1, the kind has bit 0x800000, and the
    // source kind is not 2. The second case shows that another bit beside it does no harm, and the
    // last that an ordinary carrier cannot be shot down.
    const Case cases[] = {
        {-1, 0x800000, 1, true}, {-1, 0x800001, 0, true}, {-1, 0x400000, 1, false},
        {-1, 0x800000, 2, false}, {0, 0x800000, 1, false},
    };
    for (const Case& c : cases) {
        VzShipRig rig;
        rig.carrier(rig.line(8), c.payload);
        // The state is set by hand, which skips the carrier's start, so the path and the countdown
        // that the start would have prepared are set here.
        voruziz_carrier_path_prepare(rig.game(), rig.v.level.table, kCstCarrier);
        rig.moby(kCstCarrier).state = 2;
        test::put_i32(rig.moby(kCstCarrier), cst_s::kCountdown, 500);
        rig.hit(kCstCarrier, c.kind, c.source_kind);
        rig.update(kCstCarrier);
        EXPECT_EQ(rig.moby(kCstCarrier).state == 3, c.destroyed) << c.kind << " " << c.source_kind;
        // Holds for all five cases: a hit that does not count is taken off the ship as well, and
        // cannot act on a later tick.
        EXPECT_EQ(rig.moby(kCstCarrier).damage_slot, 255);
    }
}

TEST(VoruzizCarrierHits, ALoopingCarrierComesBackAtItsPathStart500ScaledTicksLater) {
    for (const float scale : {1.0f, 0.5f}) {
        VzShipRig rig;
        rig.game().frame_time_factor = cst_w(scale);
        // Such a carrier waits hidden for ever: it is put in flight here.
        rig.carrier(rig.v.add_path({{2, 3, 4}, {12, 3, 4}, {12, 13, 4}}), -1);
        voruziz_carrier_path_prepare(rig.game(), rig.v.level.table, kCstCarrier);
        rig.moby(kCstCarrier).state = 2;
        rig.hit(kCstCarrier, 0x800000, 1);
        // At scale 0.5 the wait is 250 ticks, so the countdown given here is already scaled; on
        // the return the ship must write the scaled value again for the next time.
        test::put_i32(rig.moby(kCstCarrier), cst_s::kCountdown, int32_t(500 * scale));
        rig.update(kCstCarrier);
        ASSERT_EQ(rig.moby(kCstCarrier).state, 3);
        int ticks = 0;
        while (rig.moby(kCstCarrier).state == 3 && ticks < 2000) {
            EXPECT_EQ(rig.moby(kCstCarrier).flags & 0x41, 0x41);
            rig.update(kCstCarrier);
            ++ticks;
        }
        // The update that took the hit already counted down once, so the loop itself sees 499
        // ticks at full scale and 249 at half scale.
        EXPECT_EQ(ticks + 1, int(500 * scale)) << "the hit's tick counts: " << scale;
        const MobyRecord& m = rig.moby(kCstCarrier);
        EXPECT_EQ(m.flags & 0x41, 0);
        EXPECT_EQ(m.position, rig.game().path_table[0].front());
        EXPECT_EQ(i32_of(m, cst_s::kCountdown), int32_t(500 * scale));
    }
}

// ---- The patrol ship -----------------------------------------------------------------------

TEST(VoruzizPatrol, NeedsAPathWithPoints) {
    // Case 0 is a path that exists but has no points, case 1 an index past the last path. The
    // patrol ship refuses both.
    for (int k = 0; k < 2; ++k) {
        VzShipRig rig;
        const int32_t n = rig.v.add_path({});
        rig.patrol(k == 0 ? n : n + 1);
        rig.update(kCstPatrol);
        EXPECT_TRUE(rig.gone(kCstPatrol)) << k;
    }
}

TEST(VoruzizPatrol, ShotItExplodesHidesAndReturnsToItsFirstPoint) {
    VzShipRig rig;
    const int32_t n = rig.v.add_path({{0, 0, 10}, {20, 1, 10}, {20, 21, 12}, {0, 20, 10}});
    rig.patrol(n);
    rig.update(kCstPatrol);
    ASSERT_EQ(rig.moby(kCstPatrol).state, 1);
    EXPECT_EQ(rig.moby(kCstPatrol).spawn_mark, 255);
    for (int k = 0; k < 100; ++k) rig.update(kCstPatrol);
    EXPECT_GT(cst_h(rig.moby(kCstPatrol).position.x), 1.0f);
    rig.hit(kCstPatrol, 0x800000, 1);
    // Counted just before the shot is handled, because the engine flames are drawn in the same
    // update and must already be missing on that tick.
    const size_t before = rig.v.level.rig->particles.type23.size();
    rig.update(kCstPatrol);
    ASSERT_EQ(rig.moby(kCstPatrol).state, 2);
    EXPECT_EQ(rig.moby(kCstPatrol).flags & 0x41, 0x41);
    EXPECT_EQ(cst_kills(rig.game()), 1);
    EXPECT_EQ(rig.v.level.rig->particles.type23.size(), before) << "no flames once shot";
    int ticks = 0;
    while (rig.moby(kCstPatrol).state == 2 && ticks < 1000) {
        // A second hit in the middle of the wait: it must neither add a kill nor restart the
        // countdown, which is why the total below is still 500.
        if (ticks == 50) rig.hit(kCstPatrol, 0x800000, 1);
        rig.update(kCstPatrol);
        ++ticks;
    }
    EXPECT_EQ(ticks + 1, 500) << "the hit's tick counts, a second hit while down changes nothing";
    EXPECT_EQ(cst_kills(rig.game()), 1);
    EXPECT_EQ(rig.moby(kCstPatrol).flags & 0x41, 0);
    EXPECT_EQ(rig.moby(kCstPatrol).position, rig.game().path_table[n].front());
    // The ship faces from its first point (0, 0) toward the second, (20, 1), as after a fresh
    // start, and not the way it was flying when shot.
    EXPECT_FLOAT_EQ(cst_h(rig.moby(kCstPatrol).rotation.z), std::atan2(1.0f, 20.0f));
}

TEST(VoruzizPatrol, ItsFlamesShowOnlyWhileVisibleTintedByItsDrawDistance) {
    for (const uint8_t visible : {0, 1}) {
        VzShipRig rig;
        rig.patrol(rig.line(6, 5));
        rig.moby(kCstPatrol).always_active = visible;
        rig.update(kCstPatrol);
        const ParticleSystem& ps = *rig.v.level.particles;
        size_t n = 0;
        for (const Particle& p : ps.particles)
            if (!p.is_free() && p.type() == 23) {
                ++n;
                // From a distance of 255: halved it is 127 or 0x7F, the mask keeps 0x70, and the 4
                // makes it 0x74.
                EXPECT_EQ(p.depth_window(), ((255 >> 1) & 0xF0) | 4);
            }
        // Two jets of five particles each, all from the first update.
        EXPECT_EQ(n, visible ? 10u : 0u);
        EXPECT_GE(i32_of(rig.moby(kCstPatrol), cst_s::kVoice), 0) << "the engine plays either way";
    }
}

// ---- The payload ---------------------------------------------------------------------------

TEST(VoruzizPayload, StartsRaisedAndWaitsOrRefusesWithoutItsLinks) {
    // Cuboid and drop target in each pair. Start refuses a negative number but does not look the
    // others up: the last case is accepted although cuboid 5 does not exist and row 0 is no drop
    // target.
    const std::array<std::array<int32_t, 2>, 4> cases = {{{0, 3}, {-1, 3}, {0, -1}, {5, 0}}};
    for (const auto& c : cases) {
        VzShipRig rig;
        rig.payload(c[0], c[1]);
        rig.moby(kCstPayload).position = cst_point(1, 2, 3);
        rig.update(kCstPayload);
        const bool ok = c[0] >= 0 && c[1] >= 0;
        EXPECT_EQ(rig.gone(kCstPayload), !ok) << c[0] << " " << c[1];
        if (!ok) continue;
        EXPECT_EQ(rig.moby(kCstPayload).state, 1);
        // The start lifts the payload by 1.5, from 3 to 4.5.
        EXPECT_FLOAT_EQ(cst_h(rig.moby(kCstPayload).position.z), 4.5f);
        EXPECT_EQ(i32_of(rig.moby(kCstPayload), cst_p::kCountdown), 30);
        EXPECT_EQ(i32_of(rig.moby(kCstPayload), cst_p::kVoice), -1);
        for (int k = 0; k < 10; ++k) rig.update(kCstPayload);
        EXPECT_EQ(rig.moby(kCstPayload).position, cst_point(1, 2, 4.5f)) << "waits for its carrier";
    }
}

TEST(VoruzizPayload, FliesAlongItsNoseAndExplodesCloserThan040000004) {
    struct Case {
        float distance;
        bool explodes;
    };
    // The limit is strict and equals the distance flown in one tick. At 0.4 the payload explodes;
    // at 0.40000004, the next float up, it flies on and lands on the target. Flying straight, a
    // payload still outside the limit cannot jump over the target, since one step leaves it at the
    // centre, inside the limit or short of it.
    const Case cases[] = {{0.4f, true}, {0.40000004f, false}, {0.0f, true}, {0.5f, false}, {10.0f, false}};
    static_assert(0.4f < 0.40000004f);
    for (const Case& c : cases) {
        VzShipRig rig;
        rig.drop_target({0, 0, 0});
        rig.payload(rig.zone, kCstDrop);  // the cuboid at the origin
        // Set after payload(), which puts the state back to 0. State 2 is what the carrier gives
        // the payload when it lets go, so the flight is tested here without a carrier.
        rig.moby(kCstPayload).state = 2;
        rig.moby(kCstPayload).position = cst_point(-c.distance, 0, 0);
        rig.update(kCstPayload);
        EXPECT_EQ(rig.gone(kCstPayload), c.explodes) << c.distance;
        EXPECT_EQ(rig.gone(kCstDrop), c.explodes) << c.distance;
        if (c.explodes) {
            // The blast moves the payload onto the target's exact place before removing it, and
            // takes the drop target with it.
            EXPECT_EQ(rig.moby(kCstPayload).position, cst_point(0, 0, 0));
            continue;
        }
        EXPECT_FLOAT_EQ(cst_h(rig.moby(kCstPayload).position.x), -c.distance + 0.40000004f);
        // The payload rolls about its nose by 0.034906585, or 2 degrees, on each tick of flight.
        EXPECT_FLOAT_EQ(cst_h(rig.moby(kCstPayload).rotation.x), 0.034906585f);
        EXPECT_GE(i32_of(rig.moby(kCstPayload), cst_p::kVoice), 0);
    }
}

TEST(VoruzizPayload, TurnsAFortiethOfTheWayTowardItsTargetEachTick) {
    VzShipRig rig;
    const int32_t cub = rig.v.add_cuboid(0, 30, 10);
    rig.payload(cub, kCstDrop);
    rig.drop_target({0, 30, 10});
    rig.moby(kCstPayload).state = 2;
    // Just below half a turn, so that one tick of spin crosses it: 3.13 + 0.0349 = 3.1649 is more
    // than pi and must come out as -3.1183. The heading moves by a fortieth of a quarter turn,
    // about 0.0393.
    rig.moby(kCstPayload).rotation.x = cst_w(3.13f);
    rig.update(kCstPayload);
    const MobyRecord& m = rig.moby(kCstPayload);
    EXPECT_FLOAT_EQ(cst_h(m.rotation.z), std::atan2(30.0f, 0.0f) * 0.025f);
    EXPECT_FLOAT_EQ(cst_h(m.rotation.y), -std::atan2(10.0f, 30.0f) * 0.025f);
    EXPECT_NEAR(cst_h(m.rotation.x), 3.13f + 0.034906585f - 2.0f * kCstPi, 1e-6f) << "wrapped";
}

TEST(VoruzizPayload, WithoutItsCuboidItFliesToTheOrigin) {
    VzShipRig rig;
    // Cuboid 7 does not exist, and the origin is used instead. The drop target stands far away at
    // (9, 9, 9), which shows that the payload steers by its cuboid and not by the moby it will
    // remove.
    rig.payload(7, kCstDrop);
    rig.drop_target({9, 9, 9});
    rig.moby(kCstPayload).state = 2;
    // About 0.173 from the origin, inside the blast limit, so a single update is enough.
    rig.moby(kCstPayload).position = cst_point(0.1f, 0.1f, 0.1f);
    rig.update(kCstPayload);
    EXPECT_TRUE(rig.gone(kCstPayload));
    EXPECT_EQ(rig.moby(kCstPayload).position, cst_point(0, 0, 0));
}

TEST(VoruzizFlagEvent25, QueuesTheWordAndNothingForANegativeOne) {
    VzShipRig rig;
    ServicesContext ctx = rig.context();
    push_flag_event_25(ctx, -1);
    EXPECT_TRUE(rig.game().scene_requests.empty());
    push_flag_event_25(ctx, 42);
    ASSERT_EQ(rig.game().scene_requests.size(), 1u);
    EXPECT_EQ(rig.game().scene_requests[0].code, 25);
    EXPECT_EQ(rig.game().scene_requests[0].extra, 42u);
}

// ---- Headless ------------------------------------------------------------------------------

void cst_digest_ships(Digest& d, const test::VoruzizLevel& v) {
    test::digest_fields(d, v.level);
    // Adds the requests in queue order, so one that is missing, repeated or queued at another time
    // changes the digest.
    for (const SceneRequest& r : v.level.game.scene_requests) {
        d.add(r.code);
        d.add(r.extra);
    }
}

// The carrier waits hidden; the groups finish at tick 10, it shows, flies,
// lets its payload go, which falls on its cuboid, and leaves at its path's end.
struct VzShipShowRun {
    std::unique_ptr<VzShipWaitRig> own = std::make_unique<VzShipWaitRig>();
    VzShipShowRun() {
        // Level with the payload while it is carried, which hangs 1.24 below a path at height 0,
        // and well beyond the path's last point at x = 69, so the payload flies on ahead after its
        // release.
        own->v.add_cuboid(100, 0.25f, -1.24f);
        test::put_i32(own->moby(kCstPayload), cst_p::kCuboid, 1);
    }
    void tick(uint64_t t) {
        // Done before the updates of the tick, so the carrier can show itself on tick 10 itself,
        // as the test below demands.
        if (t == 10) own->finish_groups();
        // The carrier goes first, so a payload it lets go already flies in the same tick. Swapping
        // the two would delay that flight by a tick and change the pinned digests.
        for (uint64_t r : {kCstCarrier, kCstPayload}) {
            if (own->gone(r)) continue;
            if (r == kCstCarrier) own->step();
            else own->update(r);
            ServicesContext ctx = own->context();
            // Asked again because the update just made may have removed the moby, which must then
            // not be put back into the grid.
            if (!own->gone(r)) moby_refresh_grid(ctx.game, ctx.table, ctx.classes, r);
        }
    }
};

void cst_show_digest(Digest& d, const std::unique_ptr<VzShipShowRun>& r) { cst_digest_ships(d, r->own->v); }

// A patrol ship loops; shot at tick 100, back 500 ticks later.
struct VzPatrolRun {
    VzShipRig rig;
    VzPatrolRun() { rig.patrol(rig.v.add_path({{0, 0, 10}, {20, 1, 10}, {20, 21, 12}, {0, 20, 10}})); }
    void tick(uint64_t t) {
        // Placed before the update, so tick 100 already counts toward the 500. The ship is back on
        // tick 599 and flies another 120 ticks before the run ends.
        if (t == 100) rig.hit(kCstPatrol, 0x800000, 1);
        rig.update(kCstPatrol);
        ServicesContext ctx = rig.context();
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, kCstPatrol);
    }
};

void cst_patrol_digest(Digest& d, const std::unique_ptr<VzPatrolRun>& r) { cst_digest_ships(d, r->rig.v); }

// Found by name, so each string has to match the one in its test, and the tick count beside it the
// length of that run. A change in the random steps, the order of the updates or the requests
// queued can alter these values even where the tests above still pass.
const test::GoldenDigests kVzShipGoldens[] = {
    {"VoruzizCarrierShow", 900, 0x4de7231586515480,
     {0xc00e309a5f4a83f4, 0x3f6194025dd8c090, 0x29859ce7ee5a0d88, 0x3caa8214ff626108, 0x59f12e0f35e03744,
      0xef1f32fd87ceae0c, 0x421c4b8768f919ce, 0x2f9abcdf2d9491d2, 0x59dc7c4e39b78a2d, 0x59dc7c4e39b78a2d,
      0x59dc7c4e39b78a2d, 0x59dc7c4e39b78a2d, 0x59dc7c4e39b78a2d, 0x59dc7c4e39b78a2d, 0x59dc7c4e39b78a2d,
      0x59dc7c4e39b78a2d}},
    {"VoruzizPatrolShot", 720, 0xed9aced42cc8b9f3,
     {0xcb8d4fdf7b04f8ee, 0xbfbbf64379d14ee9, 0x75d6b3625cbd75d8, 0xfdea68b1a27c4831, 0xf6ecf8ecc25646a4,
      0x125197e921e37132, 0x559761fb121663a7, 0x41e821056e08a7c3, 0x3cae3bbb7e586450, 0x023fac87965f7cfb,
      0xc3321d4ddae5e4c1, 0xb5d6302f8b07faf3, 0xff37941fa6f83506}},
};

TEST(VoruzizCarrierHeadless, ShowReleaseAndLeaveRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VzShipShowRun>(); };
    const auto tick = [](std::unique_ptr<VzShipShowRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, cst_show_digest, 900);
    // Runs the whole scene a second time from a new build; a difference means that something
    // outlives a run or depends on more than the level's own state, which the pinned values alone
    // would not tell apart from a changed behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, cst_show_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVzShipGoldens, "VoruzizCarrierShow", digests));
    auto run = build();
    // Zero means not seen yet. That works because none of these events happens on tick 0: the
    // carrier waits for its groups until tick 10, and the rest follows from there.
    uint64_t shown = 0, released = 0, blast = 0, left = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        run->tick(t);
        if (!shown && run->own->moby(kCstCarrier).state == 2) shown = t;
        if (!released && run->own->moby(kCstPayload).state == 2) released = t;
        if (!blast && run->own->gone(kCstDrop)) blast = t;
        if (!left && run->own->gone(kCstCarrier)) left = t;
    }
    EXPECT_EQ(shown, 10u) << "as the groups finish";
    EXPECT_GT(released, shown);
    EXPECT_GT(blast, released);
    // The payload's blast and the carrier's departure are each compared with the release, not with
    // each other, as the two fly separately from then on.
    EXPECT_GT(left, released);
    EXPECT_EQ(run->own->flag_events(kVoruzizFlagEvent25), 1u);
    EXPECT_TRUE(run->own->gone(kCstCarrier));
    EXPECT_TRUE(run->own->gone(kCstPayload));
    EXPECT_TRUE(run->own->gone(kCstDrop));
}

TEST(VoruzizCarrierHeadless, PatrolShotAndBackRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VzPatrolRun>(); };
    const auto tick = [](std::unique_ptr<VzPatrolRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, cst_patrol_digest, 720);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, cst_patrol_digest, 720)));
    EXPECT_TRUE(test::matches_golden(kVzShipGoldens, "VoruzizPatrolShot", digests));
    auto run = build();
    for (uint64_t t = 0; t < 720; ++t) run->tick(t);
    // Seven hundred and twenty ticks reach past the return, so the ship must be flying again, with
    // the one shot counted once.
    EXPECT_EQ(run->rig.moby(kCstPatrol).state, 1);
    EXPECT_EQ(cst_kills(run->rig.game()), 1);
}

}  // namespace
}  // namespace qz::game
