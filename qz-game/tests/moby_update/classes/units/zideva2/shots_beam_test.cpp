// The level-18 boss's beam: its hold, its flight step by step, the burst on
// arrival (its counts of sparks, embers, debris, the flash, the shake), the
// shrinking after its flight frames, the core's facing point and request,
// the core hook's four squares against a plainly written rotation, and a
// headless run of held and fired beams.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shots.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/tesla_bolt.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vbeam_p = vuduza_beam_pvar;

// Row 14 leaves the row just before it free to be marked removed, so a spawn has a slot to take
// that isn't the beam's. The expected debris text starts with this number, and the pieces store it
// plus one, 15.
constexpr uint64_t kBeamRow = 14;
// The first two go into the upper half of a deferred call's value, with a small number below: 290
// << 16 | 9 is 0x01220009 for the core. The third picks the beam's routine in the routine table.
constexpr uint16_t kBeamCoreRecord = 290, kBeamStrandsRecord = 291, kBeamRecordRow = 292;
constexpr uint16_t kBeamTestDebrisClass = 112;

Ps2Float beam_test_word(float v) { return Ps2Float::from_host(v); }
// The fourth lane is set to 1 because whole vectors are compared with EXPECT_EQ, so a lane left at
// zero would fail a match whose x, y and z agree.
Ps2Vec beam_test_point(float x, float y, float z) {
    return {beam_test_word(x), beam_test_word(y), beam_test_word(z), beam_test_word(1.0f)};
}

// The beam's row as a spawn would have left it: the free slot before it
// used and given back, so that the burst's spawns take that one and the
// slots after the beam, never the beam's own.
void beam_test_take_row(MobyArray& t) { t.records[kBeamRow - 1].state = moby_state::kRemoved; }

// The recording fake of the beam's neighbours.
struct RecordingBeamNeighbours final : VuduzaBeamNeighbours {
    std::vector<std::pair<Ps2Vec, Ps2Vec>> bolts;
    // Lets the draw-counting test replay the game's real bolt from the very seed this frame had
    // reached when the step began.
    std::vector<uint32_t> bolt_seeds;  // the seed as each bolt step began
    std::vector<std::string> debris_calls;
    // Takes no draws and leaves the seed as it found it. That is why a frame run with the fake
    // shows the beam's own draws alone, and why a replay model can go from the bolt end's
    // direction straight to the burst.
    void bolt_step(ServicesContext& ctx, const Ps2Vec& start, const Ps2Vec& end) override {
        bolts.emplace_back(start, end);
        bolt_seeds.push_back(ctx.seed);
    }
    // Flattens a call to text so a whole call is compared at once. std::to_string prints a float
    // with six decimals, hence "14 10.000000 30 16,64,192,64". The position isn't in the text; the
    // test with live debris checks it on the spawned rows.
    void debris(ServicesContext&, uint64_t row, float value, const Ps2Vec&, int32_t frames,
                std::array<int32_t, 4> w) override {
        debris_calls.push_back(std::to_string(row) + " " + std::to_string(value) + " " + std::to_string(frames) + " " +
                               std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]) + "," +
                               std::to_string(w[3]));
    }
};

// One arena with one beam in it. The tick methods differ in whose neighbours they use and in
// whether they report draws: tick and tick_counted go through the recording fake, tick_live
// through the game's own update. A rig is built afresh for each case, so seeds, counts and
// deferred calls start equal.
struct VuduzaBeamRig {
    test::Zideva2Arena arena;
    RecordingBeamNeighbours fake;
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m() { return arena.m(kBeamRow); }
    GameState& game() { return arena.level.game; }
    // Zeroes a parameter block of exactly `block` bytes, so a field a test doesn't set reads as 0.
    // The size is written only when the block reaches byte 40, which lets the short-block cases
    // use the same method without writing past the end.
    void place(uint8_t state, size_t block, const Ps2Vec& at, float size = 1.0f) {
        beam_test_take_row(t());
        MobyRecord& s = m();
        s.class_id = kVuduzaBeamClass;
        s.state = state;
        s.pvars.assign(block, 0);
        s.position = at;
        if (block >= 40) set_f(vbeam_p::kSize, size);
    }
    void set(uint64_t at, uint32_t v) { pvar_write_u32(t(), kBeamRow, at, v); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kBeamRow, at, beam_test_word(v)); }
    float f32(uint64_t at) { return pvar_read_word(t(), kBeamRow, at).to_host(); }
    // Only fills in the target and the flight frames. The beam flies because place was given state
    // 1, so place must come first: it wipes the block this writes to.
    void fire_at(const Ps2Vec& target, int32_t flight) {
        pvar_write_vec4(t(), kBeamRow, vbeam_p::kTarget, target);
        set(vbeam_p::kFlight, static_cast<uint32_t>(flight));
    }
    // The context is made before the arena's frame number is advanced, and the other tick methods
    // keep the same order.
    void tick() {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        vuduza_shots_beam_frame(ctx, kBeamRow, fake);
    }
    // A frame of the game's own update; the draws it made.
    uint32_t tick_live() {
        // The draws are found from the seeds alone: lcg_steps counts how many generator steps lead
        // from the seed before the update to the one after it.
        ServicesContext ctx = arena.context();
        ++arena.frame;
        const uint32_t before = ctx.seed;
        vuduza_shots_beam_update(ctx, kBeamRow);
        return test::lcg_steps(before, ctx.seed);
    }
    uint32_t tick_counted() {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        const uint32_t before = ctx.seed;
        vuduza_shots_beam_frame(ctx, kBeamRow, fake);
        return test::lcg_steps(before, ctx.seed);
    }
    uint64_t count(uint8_t type) {
        // Looks the type up with find, so asking about a type that was not spawned gives 0 without
        // adding an entry to the map.
        const auto it = game().particle_types.counts.find(type);
        return it == game().particle_types.counts.end() ? 0 : it->second;
    }
    // Searches the first deferred list for the core's call with this row as its argument. The
    // strands' calls go to the second list, so a flight frame can be checked for both kinds
    // separately.
    bool core_asked() {
        const DeferredCall want = deferred_call_of(uint32_t{kBeamCoreRecord} << 16 | 9, kBeamRow);
        for (const DeferredCall& c : game().deferred.calls)
            if (c == want) return true;
        return false;
    }
};

// The countdown removes the beam on the frame its count arrives at zero or below, and the stored
// count stops at zero. A hold of 2 leaves 1 and lives on, 1 leaves 0 and goes, and -7 also leaves
// 0 instead of running on to -8.
TEST(VuduzaShotsBeam, HeldBeamCountsDownAndItsLastCoreIsStillAsked) {
    struct Case {
        int32_t hold;
        bool removed;
        uint32_t left;
    };
    for (const Case c : {Case{5, false, 4}, Case{2, false, 1}, Case{1, true, 0}, Case{0, true, 0}, Case{-7, true, 0}}) {
        VuduzaBeamRig r;
        r.place(0, vbeam_p::kBlock, beam_test_point(100, 100, 30));
        r.set(vbeam_p::kHold, static_cast<uint32_t>(c.hold));
        r.tick();
        EXPECT_EQ(moby_state::is_removed(r.m().state), c.removed) << c.hold;
        EXPECT_EQ(pvar_read_u32(r.t(), kBeamRow, vbeam_p::kHold), c.left) << c.hold;
        EXPECT_TRUE(r.core_asked()) << "the core is asked for on the frame it goes too: " << c.hold;
        EXPECT_TRUE(r.game().deferred.second.empty()) << "no bolt while held";
        EXPECT_TRUE(r.fake.bolts.empty());
        EXPECT_EQ(r.m().position, beam_test_point(100, 100, 30));
    }
}

TEST(VuduzaShotsBeam, RollAnglesTurnAndWrap) {
    VuduzaBeamRig r;
    r.place(0, vbeam_p::kBlock, beam_test_point(100, 100, 30));
    r.set(vbeam_p::kHold, 100);
    r.tick();
    EXPECT_FLOAT_EQ(r.f32(vbeam_p::kRollA), 3.14159265f / 15.0f);
    EXPECT_FLOAT_EQ(r.f32(vbeam_p::kRollB), -3.14159265f / 20.0f);
    r.set_f(vbeam_p::kRollA, 3.1f);
    r.set_f(vbeam_p::kRollB, -3.1f);
    r.tick();
    EXPECT_NEAR(r.f32(vbeam_p::kRollA), 3.1f + 3.14159265f / 15.0f - 2.0f * 3.14159265f, 1e-5f);
    EXPECT_NEAR(r.f32(vbeam_p::kRollB), -3.1f - 3.14159265f / 20.0f + 2.0f * 3.14159265f, 1e-5f);
}

// Two block lengths matter. Below 56 bytes the update does nothing; from 56 the roll angles turn;
// from 80 the core is asked for and its hook draws. The sizes 55, 56, 79 and 80 stand on either
// side of those borders.
TEST(VuduzaShotsBeam, ShortBlocksStopTheUpdateOrTheCore) {
    struct Case {
        size_t block;
        bool turned;
        bool core;
    };
    for (const Case c : {Case{0, false, false}, Case{55, false, false}, Case{56, true, false}, Case{79, true, false},
                         Case{80, true, true}, Case{120, true, true}}) {
        VuduzaBeamRig r;
        r.place(0, c.block, beam_test_point(100, 100, 30));
        // The hold is set where the block has room for it. Left at zero it would remove the beam
        // on this first frame and mix that ending into the length check.
        if (c.block >= 44) r.set(vbeam_p::kHold, 10);
        r.tick();
        // Roll A is read only if the block reaches byte 48. At 55 bytes the field can be read and
        // is still zero, which shows that the update stopped and not merely that the field is
        // absent.
        const bool turned = c.block >= 48 && r.f32(vbeam_p::kRollA) != 0.0f;
        EXPECT_EQ(turned, c.turned) << c.block;
        EXPECT_EQ(r.core_asked(), c.core) << c.block;
        EXPECT_EQ(vuduza_shots_beam_core_hook(r.t(), r.game(), kBeamRow).empty(), !c.core) << c.block;
    }
}

// One flight frame, 10 units from the target. The beam moves 1.1666667 along the line, 70 units a
// second at 60 frames, and uses up one flight frame. Bolt and strands are asked for on the same
// frame.
TEST(VuduzaShotsBeam, FlightStepsTowardTheTargetAndAsksForTheStrandsInOrder) {
    VuduzaBeamRig r;
    r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30), 1.5f);
    r.fire_at(beam_test_point(110, 100, 30), 50);
    // The owner is stored as its row plus one, so that 0 can mean no owner.
    r.set(vbeam_p::kOwner, test::kZideva2BossRow + 1);
    r.tick();
    EXPECT_FLOAT_EQ(r.m().position.x.to_host(), 100.0f + 1.1666667f);
    EXPECT_FLOAT_EQ(r.m().position.y.to_host(), 100.0f);
    EXPECT_EQ(pvar_read_u32(r.t(), kBeamRow, vbeam_p::kFlight), 49u);
    EXPECT_EQ(r.count(2), 3u) << "three flight sparks a frame";
    ASSERT_EQ(r.fake.bolts.size(), 1u);
    EXPECT_EQ(r.fake.bolts[0].first, beam_test_point(100, 100, 30)) << "the bolt starts where the beam was";
    // The end point's direction is random, so its distance is checked instead: 2 x 1.5 = 3 from
    // where the beam stood before its move. The same point must be in the beam's block and in the
    // bolt call, as the strands are drawn later from what the block holds.
    const Ps2Vec end = pvar_read_vec4(r.t(), kBeamRow, vbeam_p::kBoltEnd);
    EXPECT_EQ(r.fake.bolts[0].second, end);
    const float ex = end.x.to_host() - 100.0f, ey = end.y.to_host() - 100.0f, ez = end.z.to_host() - 30.0f;
    EXPECT_NEAR(std::sqrt(ex * ex + ey * ey + ez * ez), 3.0f, 1e-4f) << "the bolt end lies 2 x size away";
    ASSERT_EQ(r.game().deferred.second.size(), 2u);
    // The order in the second list is part of the check: the call ending in 12 comes before the
    // one ending in 9.
    EXPECT_EQ(r.game().deferred.second[0], deferred_call_of(uint32_t{kBeamStrandsRecord} << 16 | 12, kBeamRow));
    EXPECT_EQ(r.game().deferred.second[1], deferred_call_of(uint32_t{kBeamStrandsRecord} << 16 | 9, kBeamRow));
    EXPECT_TRUE(r.core_asked());
    EXPECT_FALSE(moby_state::is_removed(r.m().state));
}

// The gaps 0, 0.5 and 1.16 are all shorter than the step of 1.1666667. The burst then takes the
// place of the move, so the position stays, and it comes after the frame's three flight sparks and
// the strands' calls but before the core's, which is therefore absent.
TEST(VuduzaShotsBeam, ATargetWithinOneStepBurstsOnTheFirstFlightFrame) {
    for (const float gap : {0.0f, 0.5f, 1.16f}) {
        VuduzaBeamRig r;
        r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30));
        r.fire_at(beam_test_point(100.0f + gap, 100, 30), 50);
        const size_t mobys_before = r.t().size();
        r.tick();
        EXPECT_EQ(r.m().position, beam_test_point(100, 100, 30)) << "no move: " << gap;
        EXPECT_TRUE(moby_state::is_removed(r.m().state)) << gap;
        EXPECT_EQ(r.count(2), 103u) << "three flight sparks and a hundred burst sparks: " << gap;
        EXPECT_EQ(r.count(11), 50u) << gap;
        ASSERT_EQ(r.fake.debris_calls.size(), 3u);
        // Row, value, frames and four numbers. The three pieces differ in their value, and the
        // last has 32 in place of 64 at the end.
        EXPECT_EQ(r.fake.debris_calls[0], "14 10.000000 30 16,64,192,64");
        EXPECT_EQ(r.fake.debris_calls[1], "14 15.000000 30 16,64,192,64");
        EXPECT_EQ(r.fake.debris_calls[2], "14 25.000000 30 16,64,192,32");
        ASSERT_EQ(r.game().shake_requests.size(), 1u);
        EXPECT_FLOAT_EQ(r.game().shake_requests[0].strength.to_host(), 0.35f);
        EXPECT_EQ(r.game().shake_requests[0].duration, 45u);
        size_t flashes = 0;
        // Removed rows are passed over because a row keeps its class when it is given back, as the
        // slot freed before the beam shows.
        for (const MobyRecord& m : r.t().records)
            if (m.class_id == kVuduzaFlashClass && !moby_state::is_removed(m.state)) ++flashes;
        EXPECT_EQ(flashes, 1u) << gap;
        EXPECT_GE(r.t().size(), mobys_before);
        EXPECT_FALSE(r.core_asked()) << "nothing more after the burst: " << gap;
        EXPECT_EQ(r.game().deferred.second.size(), 2u) << "the strands were asked before the burst";
    }
}

// Exactly one step away is not within one step: the beam flies onto the
// target and bursts there on the next frame.
TEST(VuduzaShotsBeam, ATargetExactlyOneStepAwayIsReachedThenBurstsNextFrame) {
    // Starting from x = 0 makes the gap and the step the same float, with no rounding from a sum
    // such as 100 + 1.1666667. This lets the position below be compared exactly. The second tick
    // then begins with a gap of 0 and bursts.
    VuduzaBeamRig r;
    r.place(1, vbeam_p::kBlock, beam_test_point(0, 100, 30));
    r.fire_at(beam_test_point(1.1666667f, 100, 30), 50);
    r.tick();
    EXPECT_FALSE(moby_state::is_removed(r.m().state));
    EXPECT_EQ(r.m().position.x.to_host(), 1.1666667f);
    r.tick();
    EXPECT_TRUE(moby_state::is_removed(r.m().state));
    EXPECT_EQ(r.fake.debris_calls.size(), 3u);
}

// Once the flight frames are used up the size moves 0.2 a frame toward zero from either side and
// stops there instead of crossing: 0.5, 0.3, 0.1, then 0 and removal. A size that is 0 to begin
// with is removed on the same frame.
TEST(VuduzaShotsBeam, AfterItsFlightFramesTheSizeShrinksToZeroEitherWay) {
    struct Case {
        float size;
        std::vector<float> sizes;  // after each frame; the last one removes it
    };
    const Case cases[] = {
        {0.5f, {0.3f, 0.1f, 0.0f}},
        {-0.5f, {-0.3f, -0.1f, 0.0f}},
        {0.2f, {0.0f}},
        {-0.2f, {0.0f}},
        {0.0f, {0.0f}},
    };
    for (const Case& c : cases) {
        VuduzaBeamRig r;
        r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30), c.size);
        // A single flight frame means the first tick already shrinks the beam. The target is 100
        // away, while three steps cover only 3.5, so no burst can end the beam before its size
        // does.
        r.fire_at(beam_test_point(200, 100, 30), 1);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            ASSERT_FALSE(moby_state::is_removed(r.m().state)) << c.size << " frame " << i;
            r.tick();
            EXPECT_NEAR(r.f32(vbeam_p::kSize), c.sizes[i], 1e-6f) << c.size << " frame " << i;
            EXPECT_EQ(pvar_read_u32(r.t(), kBeamRow, vbeam_p::kFlight), 0u);
        }
        EXPECT_TRUE(moby_state::is_removed(r.m().state)) << c.size;
    }
}

// Infinite lanes of the view position are stored as the largest finite float with the same sign,
// and a finite lane such as 7.5 passes unchanged. Without the clamp the hook would work out its
// angles from infinities.
TEST(VuduzaShotsBeam, TheCoreFacesTheViewPositionWithEndlessLanesClamped) {
    const float inf = std::numeric_limits<float>::infinity(), big = std::numeric_limits<float>::max();
    VuduzaBeamRig r;
    r.place(0, vbeam_p::kBlock, beam_test_point(100, 100, 30));
    r.set(vbeam_p::kHold, 10);
    // Filled with a nonzero word beforehand, so the zero read afterwards shows that the update
    // writes this word and doesn't just leave it as the block was made.
    r.set(vbeam_p::kFacingPad, 0xdeadbeef);
    // The context is built here and not by tick, because the view position has to be replaced
    // between making the context and running the frame.
    ServicesContext ctx = r.arena.context();
    ctx.view_position = {beam_test_word(inf), beam_test_word(-inf), beam_test_word(7.5f), beam_test_word(1.0f)};
    vuduza_shots_beam_frame(ctx, kBeamRow, r.fake);
    EXPECT_EQ(r.f32(vbeam_p::kFacing), big);
    EXPECT_EQ(r.f32(vbeam_p::kFacing + 4), -big);
    EXPECT_EQ(r.f32(vbeam_p::kFacing + 8), 7.5f);
    EXPECT_EQ(pvar_read_u32(r.t(), kBeamRow, vbeam_p::kFacingPad), 0u);
}

// The draws of the beam's frames: none while held; on a flight frame the
// three sparks (a direction and nine floats each, and one more as each is
// spawned in this arena) and the bolt end's direction, then the bolt's step;
// a burst adds a hundred sparks of five draws (and the spawn's one), fifty
// embers of ten, and the three debris pieces' rotations.
// The draws of the game's bolt step alone, from `seed` in a fresh arena.
uint32_t beam_bolt_draws(uint32_t seed, const Ps2Vec& from, const Ps2Vec& to) {
    // A fresh rig gives the bolt step the same starting bolt record as the live rig it is compared
    // with. Only the seed is carried over, so the count belongs to that one step from that one
    // point in the sequence.
    VuduzaBeamRig r;
    r.place(1, vbeam_p::kBlock, from);
    ServicesContext ctx = r.arena.context();
    ctx.seed = seed;
    VuduzaBeamLiveNeighbours live;
    live.bolt_step(ctx, from, to);
    return test::lcg_steps(seed, ctx.seed);
}

// Splits a live frame's draws into parts that are known separately. The beam's own come to 3 x 13
// + 3 = 42 in flight, and 42 + 600 + 500 = 1142 with a burst. The bolt's count comes from a
// replay, and the debris adds three draws for each of three pieces.
TEST(VuduzaShotsBeam, DrawsOfTheHeldFlyingAndBurstingFrames) {
    struct Case {
        const char* what;
        uint8_t state;
        float gap;          // to the target
        uint32_t own;       // the frame's draws without the bolt step and the debris
        uint32_t debris;    // the debris pieces' draws
    };
    const Case cases[] = {
        {"held", 0, 0.0f, 0, 0},
        {"flying", 1, 40.0f, 3 * 13 + 3, 0},
        {"bursting", 1, 0.5f, 3 * 13 + 3 + 100 * 6 + 50 * 10, 9},
    };
    for (const Case& c : cases) {
        VuduzaBeamRig faked, live;
        // Both rigs are set up alike so that their frames start from the same seed. The bolt seed
        // noted by the faked one is then also the seed at which the live one begins its bolt.
        for (VuduzaBeamRig* r : {&faked, &live}) {
            r->place(c.state, vbeam_p::kBlock, beam_test_point(100, 100, 30));
            r->set(vbeam_p::kHold, 10);
            r->fire_at(beam_test_point(100.0f + c.gap, 100, 30), 50);
        }
        EXPECT_EQ(faked.tick_counted(), c.own) << c.what;
        // A held frame makes no bolt call, so the recorded list may be empty and must be tested
        // before its first entry is read.
        const uint32_t bolt = faked.fake.bolt_seeds.empty() ? 0
                                                            : beam_bolt_draws(faked.fake.bolt_seeds[0],
                                                                              faked.fake.bolts[0].first,
                                                                              faked.fake.bolts[0].second);
        if (c.state == 1) {
            // If the bolt step did nothing, it would do nothing in the replay as well and the sum
            // below would still agree. This floor catches that case.
            EXPECT_GE(bolt, 94u) << c.what;
        }
        EXPECT_EQ(live.tick_live(), c.own + bolt + c.debris) << c.what;
    }
}

// Runs the burst with the game's own debris call, which the recording fake otherwise replaces, and
// checks what the spawned rows hold.
TEST(VuduzaShotsBeam, TheGamesBurstLeavesThreeDebrisPiecesOfTheExplosionsClass) {
    VuduzaBeamRig r;
    MobySpawnTemplate shell;
    // The scale shows up in the result: the values 10, 15 and 25 are stored multiplied by 0.5, as
    // 5, 7.5 and 12.5. A scale of 1 would hide a missing multiplication.
    shell.scale = beam_test_word(0.5f);
    r.arena.level.classes->templates[kBeamTestDebrisClass] = shell;
    r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30));
    r.fire_at(beam_test_point(100.5f, 100, 30), 50);
    r.tick_live();
    ASSERT_TRUE(moby_state::is_removed(r.m().state));
    struct Piece {
        float value;
        uint8_t last;
    };
    const Piece pieces[] = {{10.0f, 64}, {15.0f, 64}, {25.0f, 32}};
    std::vector<uint64_t> rows;
    // Collects rows in table order and compares them with the calls in the order they were made,
    // so the check relies on later pieces taking later rows.
    for (uint64_t s = 0; s < r.t().size(); ++s)
        if (r.t()[s].class_id == kBeamTestDebrisClass && !moby_state::is_removed(r.t()[s].state)) rows.push_back(s);
    ASSERT_EQ(rows.size(), 3u);
    const float unit = 0.5f;  // the class's scale
    for (size_t i = 0; i < 3; ++i) {
        const MobyRecord& d = r.t()[rows[i]];
        EXPECT_EQ(d.position, beam_test_point(100, 100, 30));
        // The fourth of the call's numbers is not kept in the colour, whose last byte is 0; it
        // goes to the record's alpha, 64 for the first two pieces and 32 for the last.
        EXPECT_EQ(d.colour, (std::array<uint8_t, 4>{16, 64, 192, 0})) << i;
        EXPECT_EQ(d.alpha, pieces[i].last) << i;
        EXPECT_FLOAT_EQ(pvar_read_word(r.t(), rows[i], 24).to_host(), pieces[i].value * unit) << i;
        EXPECT_EQ(pvar_read_u32(r.t(), rows[i], 16), kBeamRow + 1) << "the beam's pieces";
        EXPECT_EQ(pvar_read_u32(r.t(), rows[i], 20), 30u) << "30 frames";
        EXPECT_EQ(pvar_read_vec4(r.t(), rows[i], 0), Ps2Vec{}) << "no velocity";
    }
    size_t flashes = 0;
    for (const MobyRecord& m : r.t().records)
        if (m.class_id == kVuduzaFlashClass && !moby_state::is_removed(m.state)) ++flashes;
    EXPECT_EQ(flashes, 1u);
}

TEST(VuduzaShotsBeam, TheGamesFlightLaysTheSharedBoltFromTheBeamToItsEnd) {
    VuduzaBeamRig r;
    r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30), 1.5f);
    r.fire_at(beam_test_point(110, 100, 30), 50);
    // Begins from a fresh bolt record, so that the path, the phase and the cleared dirty mark
    // checked below come from this one frame.
    r.game().bolt_record = tesla_bolt_fresh();
    r.tick_live();
    const BoltRecord& b = r.game().bolt_record;
    EXPECT_EQ(b.beam.start, (V3f{100, 100, 30})) << "from where the beam was";
    EXPECT_EQ(b.beam.dirty, 0) << "laid";
    EXPECT_NE(b.beam.main_path, BoltRecord{}.beam.main_path);
    EXPECT_NEAR(b.beam.phase[0], 0.34906584f, 1e-6f);
    EXPECT_GT(r.count(53), 0u) << "the bolt's sparks";
}

// Flying, the beam burns what is at it and under it on its owner's behalf:
// two sphere queries of radius 2 (at the beam, then on the ground below:
// height 0 with no ground), each hit of strength 5; none without a live
// owner.
TEST(VuduzaShotsBeam, FlightBurnsAtTheBeamAndBelowOnItsOwnersBehalf) {
    struct Case {
        const char* what;
        uint32_t owner;
        uint8_t owner_state;
        bool hits;
    };
    // States 252 and 253 mark the border: an owner in 252 still burns, one in 253 counts as
    // removed. Row 200 has no record behind it and must lead to no query instead of a read past
    // the table.
    const Case cases[] = {
        {"the boss", test::kZideva2BossRow + 1, 12, true},
        {"an owner in state 252", test::kZideva2BossRow + 1, 252, true},
        {"a removed owner", test::kZideva2BossRow + 1, 253, false},
        {"no owner", 0, 12, false},
        {"an owner past the table", 200, 12, false},
    };
    for (const Case& c : cases) {
        VuduzaBeamRig r;
        r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30));
        r.fire_at(beam_test_point(110, 100, 30), 50);
        r.set(vbeam_p::kOwner, c.owner);
        r.arena.m(test::kZideva2BossRow).state = c.owner_state;
        auto& query = r.arena.level.rig->neighbours;
        // Both queries get the same drone as their answer. It needs the flag set below to be open
        // to damage, and the flag is added with |= to keep those the arena gave it.
        query.sphere_answer = {test::kZideva2FirstDrone};
        r.arena.m(test::kZideva2FirstDrone).flags |= 0x4000;  // takes hits
        r.tick();
        ASSERT_EQ(query.sphere_asked.size(), c.hits ? 2u : 0u) << c.what;
        if (!c.hits) continue;
        // The burn comes after the move, so the queries are centred on the new x, 101.1666667,
        // although the bolt of the same frame starts from the old one.
        const float x = 100.0f + 1.1666667f;
        for (size_t q = 0; q < 2; ++q) {
            EXPECT_EQ(query.sphere_asked[q].radius.to_host(), 2.0f) << c.what;
            EXPECT_NEAR(query.sphere_asked[q].centre.x.to_host(), x, 1e-5f) << "where the beam went";
            EXPECT_EQ(query.sphere_asked[q].ignore_index, test::kZideva2BossRow) << "on the owner's behalf";
        }
        EXPECT_EQ(query.sphere_asked[0].centre.z.to_host(), 30.0f);
        EXPECT_EQ(query.sphere_asked[1].centre.z.to_host(), 0.0f) << "no ground: height 0";
        const MobyRecord& drone = r.arena.m(test::kZideva2FirstDrone);
        // 255 stands for no damage record. The slot must be ruled out first, since it is used as
        // an index on the next line.
        ASSERT_NE(drone.damage_slot, 255) << c.what;
        const DamageRecord& d = r.game().damage_table.records.at(drone.damage_slot);
        EXPECT_EQ(d.source, test::kZideva2BossRow);
        EXPECT_EQ(d.strength.to_host(), 5.0f);
        EXPECT_EQ(d.hit_kind, 0x00010001);
        EXPECT_EQ(d.byte_a, 0);
        EXPECT_EQ(d.byte_b, 1);
    }
}

// The burst's particle records against a plain model that replays the
// draws in their order: each spark's elevation, angle, speed and two
// factors (and the recording spawn's own draw), each ember's speed,
// elevation, two angles, two radii, two colour picks and two lives.
TEST(VuduzaShotsBeam, BurstSparksAndEmbersFollowTheirDraws) {
    VuduzaBeamRig r;
    r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30));
    r.fire_at(beam_test_point(100.5f, 100, 30), 50);
    test::RecordingParticles& fake = r.arena.level.rig->particles;
    // Clearing both lists puts the frame's own spawns at known places: flight sparks at 0 to 2 and
    // burst sparks from 3, which is why the loop reads entry 3 + i.
    fake.type02.clear();
    fake.type11.clear();
    r.tick();
    ASSERT_EQ(fake.type02.size(), 103u);
    ASSERT_EQ(fake.type11.size(), 50u);
    // Replay from the seed the last flight spark's spawn left: the three
    // flight sparks and the bolt end came first.
    VuduzaBeamRig m;
    // An untouched rig supplies the same starting seed. The 42 draws of the flight part are
    // skipped, and the faked bolt takes none, so the model stands exactly at the first burst
    // spark.
    uint32_t seed = m.arena.level.seed;
    for (int i = 0; i < 3 * 13 + 3; ++i) rand_next(seed);
    // Each helper advances the one captured seed, so the order of the calls is the order of the
    // draws. Below they stand as separate initialisers in a declaration, which C++ evaluates left
    // to right; as arguments of one call their order would not be fixed.
    const auto fl = [&](float a, float b) { return ps2_rand_float(seed, beam_test_word(a), beam_test_word(b)).to_host(); };
    const auto angle = [&] { return ps2_rand_angle(seed).to_host(); };
    const auto pick = [&](uint32_t n) { return rand_field15(rand_next(seed)) % n; };
    for (size_t i = 0; i < 100; ++i) {
        // Speeds are drawn per second and divided by 60 to give a frame's movement: 10 to 30
        // becomes about 0.167 to 0.5. The elevation stays within some 20 degrees of level, so the
        // sparks spread mostly sideways.
        const float el = fl(-0.34906584f, 0.34906584f), az = angle(), v = fl(10.0f, 30.0f) / 60.0f;
        const float g1 = fl(0.8f, 1.2f), g2 = fl(0.8f, 1.2f);
        rand_next(seed);  // the recording spawn's draw
        const Type02Params& got = fake.type02[3 + i];
        const float vx = std::cos(az) * v * std::cos(el), vy = std::sin(az) * v * std::cos(el), vz = std::sin(el) * v;
        EXPECT_EQ(got.position, beam_test_point(100, 100, 30));
        EXPECT_NEAR(got.velocity[0].to_host(), vx, 1e-5f) << i;
        EXPECT_NEAR(got.velocity[1].to_host(), vy, 1e-5f) << i;
        EXPECT_NEAR(got.velocity[2].to_host(), vz, 1e-5f) << i;
        // The end velocity is 2 percent of the start velocity, and z also gets an upward share of
        // g1 x 2 / 60. With g1 = 1 that adds about 0.033 a frame.
        EXPECT_NEAR(got.end_velocity[0].to_host(), 0.02f * vx, 1e-6f) << i;
        EXPECT_NEAR(got.end_velocity[2].to_host(), g1 * 2.0f / 60.0f + 0.02f * vz, 1e-6f) << i;
        EXPECT_EQ(got.start_size.to_host(), 0.25f);
        EXPECT_EQ(got.start_colour, 0x60c08010u);
        EXPECT_EQ(got.end_colour, 0x50c08010u);
        // One factor scales both times, so they stay in the ratio 1 to 8 before the fraction is
        // cut off. With g2 = 1 they are 30 and 240.
        EXPECT_EQ(got.time_a, static_cast<int32_t>(30.0f * g2)) << i;
        EXPECT_EQ(got.time_c, static_cast<int32_t>(240.0f * g2)) << i;
    }
    // Repeated entries are weights, not slips: a pick of 0 or 1 gives the same first colour, so it
    // comes up about twice as often as 0x4fff7f00. Merging them would also change the divisor, and
    // with it each pick.
    const uint32_t first[6] = {0x4fff8f00u, 0x4fff8f00u, 0x4fff7f00u, 0x4fff6f00u, 0x2fffffffu, 0x2fffffffu};
    const uint32_t second[6] = {0x2f7f5f00u, 0x2f7f4f00u, 0x2f7f3f00u, 0x2f4f4f4fu, 0x2fc0c0c0u, 0x3fc0c0c0u};
    for (size_t i = 0; i < 50; ++i) {
        // The embers rise steeply, between 60 and 80 degrees. The first angle aims the velocity
        // and the second places the start; x and y use different radii, so the start point need
        // not lie on the ray of that angle.
        const float v = fl(20.0f, 50.0f) / 60.0f, el = fl(1.0471976f, 1.3962634f);
        const float az1 = angle(), az2 = angle(), r1 = fl(0.0f, 10.0f), r2 = fl(0.0f, 10.0f);
        const uint32_t c1 = first[pick(6)], c2 = second[pick(6)];
        // A pick among 31 gives 0 to 30, so a life runs from 30 to 60 with both ends possible. The
        // two lives are drawn separately and either may be the longer.
        const int32_t life1 = static_cast<int32_t>(pick(31)) + 30, life2 = static_cast<int32_t>(pick(31)) + 30;
        const test::RecordingParticles::Type11Spawn& got = fake.type11[i];
        EXPECT_EQ(got.a.to_host(), 1200000.0f);
        EXPECT_NEAR(got.b.to_host(), v, 1e-6f) << i;
        EXPECT_NEAR(got.position.x.to_host(), 100.0f + std::cos(az2) * r1, 1e-4f) << i;
        EXPECT_NEAR(got.position.y.to_host(), 100.0f + std::sin(az2) * r2, 1e-4f) << i;
        EXPECT_EQ(got.position.z.to_host(), 30.0f);
        EXPECT_NEAR(got.vector.x.to_host(), std::cos(az1) * v * std::cos(el), 1e-5f) << i;
        EXPECT_NEAR(got.vector.y.to_host(), std::sin(az1) * v * std::cos(el), 1e-5f) << i;
        EXPECT_NEAR(got.vector.z.to_host(), std::sin(el) * v, 1e-5f) << i;
        EXPECT_EQ(got.ints, (std::array<int32_t, 6>{static_cast<int32_t>(c1), static_cast<int32_t>(c2), life1, life2,
                                                     0, 0}))
            << i;
    }
}

// The flight sparks against the same kind of model: a direction of length
// 0.1 to 0.2, then nine floats, then the recording spawn's draw.
TEST(VuduzaShotsBeam, FlightSparksFollowTheirDraws) {
    VuduzaBeamRig r;
    r.place(1, vbeam_p::kBlock, beam_test_point(100, 100, 30));
    // The target lies straight along y, so the spark's random distance along the way appears in y
    // alone and x can be compared exactly with 100.
    r.fire_at(beam_test_point(100, 110, 30), 50);
    test::RecordingParticles& fake = r.arena.level.rig->particles;
    fake.type02.clear();
    r.tick();
    ASSERT_EQ(fake.type02.size(), 3u);
    VuduzaBeamRig m;
    uint32_t seed = m.arena.level.seed;
    const auto fl = [&](float a, float b) { return ps2_rand_float(seed, beam_test_word(a), beam_test_word(b)).to_host(); };
    for (size_t i = 0; i < 3; ++i) {
        Ps2Vec k{};
        // The direction takes three draws. With the nine floats and the spawn's own draw that
        // makes the 13 per spark used in the draw counts.
        ps2_rand_direction(seed, beam_test_word(0.1f), beam_test_word(0.2f), k);
        const float mz = fl(0.0333f, 0.0667f), n = fl(1.0f, 5.0f), a = fl(20.0f, 30.0f), b = fl(30.0f, 45.0f);
        const float s1 = fl(0.333f, 0.5f), s2 = fl(0.2f, 0.333f), t = fl(0.0f, 1.0f), c = fl(0.0f, 1.0f),
                    e = fl(0.0f, 1.0f);
        rand_next(seed);
        const Type02Params& got = fake.type02[i];
        EXPECT_NEAR(got.position.y.to_host(), 100.0f + t, 1e-5f) << "along the way to the target: " << i;
        EXPECT_EQ(got.position.x.to_host(), 100.0f);
        EXPECT_EQ(got.velocity, (std::array<Ps2Float, 3>{k.x, k.y, k.z}));
        EXPECT_NEAR(got.end_velocity[0].to_host(), 0.1f * k.x.to_host(), 1e-7f) << i;
        EXPECT_NEAR(got.end_velocity[1].to_host(), 0.1f * k.y.to_host(), 1e-7f) << i;
        // The end velocity is a tenth of the start velocity, and z is further lowered by the drawn
        // amount, so the sparks come to sink.
        EXPECT_NEAR(got.end_velocity[2].to_host(), 0.1f * k.z.to_host() - mz, 1e-6f) << i;
        EXPECT_NEAR(got.start_size.to_host(), s1, 1e-7f);
        EXPECT_NEAR(got.end_size.to_host(), s2, 1e-7f);
        // Truncated to a whole number before packing. For c = 0.25 it is 72, and the packed start
        // colour is 0x80807048, with red in the lowest byte.
        const uint32_t red = static_cast<uint32_t>(96.0f * (1.0f - c));
        EXPECT_EQ(got.start_colour, red | 112u << 8 | 128u << 16 | 128u << 24) << i;
        // One draw moves both channels together. For e = 0.5 they are 24 and 56, which packs to
        // 0x80803818.
        const uint32_t r2 = static_cast<uint32_t>(32.0f - 16.0f * e), g2 = static_cast<uint32_t>(80.0f - 48.0f * e);
        EXPECT_EQ(got.end_colour, r2 | g2 << 8 | 128u << 16 | 128u << 24) << i;
        EXPECT_EQ(got.time_a, static_cast<int32_t>(n));
        EXPECT_EQ(got.time_b, static_cast<int32_t>(a));
        EXPECT_EQ(got.time_c, static_cast<int32_t>(b));
        EXPECT_EQ(got.options, 53);
    }
}

// ---- Core hook -------------------------------------------------------------------------------

// The plain model: the square's two half-axes are (0, s, 0) and (0, 0, s)
// rolled about x, pitched about y (turned over) and yawed about z, as
// matrix products.
std::array<double, 3> beam_model_turn(double yaw, double pitch, double roll, std::array<double, 3> v) {
    using M = std::array<std::array<double, 3>, 3>;
    // Roll about x spins the square in its own plane, because the unturned square stands across
    // the x axis. That is why it has to be applied before pitch and yaw move the axis away.
    const M rx{{{1, 0, 0}, {0, std::cos(roll), -std::sin(roll)}, {0, std::sin(roll), std::cos(roll)}}};
    // With the pitch negated, a positive pitch tips the x axis upward: (1, 0, 0) becomes (cos p,
    // 0, sin p). The square's axis therefore follows a facing point that lies above the beam.
    const M ry{{{std::cos(-pitch), 0, std::sin(-pitch)}, {0, 1, 0}, {-std::sin(-pitch), 0, std::cos(-pitch)}}};
    const M rz{{{std::cos(yaw), -std::sin(yaw), 0}, {std::sin(yaw), std::cos(yaw), 0}, {0, 0, 1}}};
    for (const M* m : {&rx, &ry, &rz}) {
        // The result is gathered in a separate array, since all three rows need the vector as it
        // was before this matrix.
        std::array<double, 3> o{};
        for (int i = 0; i < 3; ++i) o[i] = (*m)[i][0] * v[0] + (*m)[i][1] * v[1] + (*m)[i][2] * v[2];
        v = o;
    }
    return v;
}

// The first layer's alpha is 112 times the size, cut to a whole number and kept to its low byte.
// Size 2.5 gives 280, which wraps to 24, and -1 gives -112, which wraps to 144. The colours
// checked in the second and third layers stay the same at each size.
TEST(VuduzaShotsBeamCore, FourLayersTheirSlotsAndTheFirstLayersAlpha) {
    struct Case {
        float size;
        uint32_t alpha;
    };
    for (const Case c : {Case{1.0f, 112}, Case{2.0f, 224}, Case{0.5f, 56}, Case{2.5f, 24}, Case{0.0f, 0},
                         Case{-1.0f, 144}}) {
        VuduzaBeamRig r;
        r.place(0, vbeam_p::kBlock, beam_test_point(100, 100, 30), c.size);
        // No frame is run here, so the facing point that an update would store is written by hand
        // before the hook reads it.
        r.set_f(vbeam_p::kFacing, 110.0f);
        r.set_f(vbeam_p::kFacing + 4, 100.0f);
        r.set_f(vbeam_p::kFacing + 8, 30.0f);
        const std::vector<FxPrimBatch> out = vuduza_shots_beam_core_hook(r.t(), r.game(), kBeamRow);
        ASSERT_EQ(out.size(), 4u);
        const uint64_t slots[] = {8, 11, 20, 20};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i].texture, slots[i]);
            EXPECT_EQ(out[i].flag_a, 1);
            EXPECT_EQ(out[i].flag_b, 0);
            ASSERT_EQ(out[i].prims.size(), 1u);
        }
        EXPECT_EQ(out[0].prims[0].colours[0] >> 24, c.alpha) << c.size;
        EXPECT_EQ(out[0].prims[0].colours[0] & 0xffffffu, 0x402000u);
        EXPECT_EQ(out[1].prims[0].colours[3], 0x70606010u);
        EXPECT_EQ(out[2].prims[0].colours[1], 0x70804010u);
    }
}

// The cases include straight up and straight down, where no yaw is defined, and a facing point
// equal to the beam's position, where there is no direction at all. The hook must still give the
// squares the plain model gives for zero angles.
TEST(VuduzaShotsBeamCore, SquaresStandAcrossTheLineToTheFacingPoint) {
    struct Case {
        std::array<float, 3> facing;  // from the beam at (100, 100, 30)
        float roll_a;
    };
    const Case cases[] = {
        {{10, 0, 0}, 0.0f},  {{0, 10, 0}, 0.0f},   {{-3, -4, 0}, 0.5f}, {{0, 0, 10}, 1.0f},
        {{0, 0, -4}, -2.0f}, {{3, 4, 12}, 3.0f},   {{0, 0, 0}, 0.7f},
    };
    for (const Case& c : cases) {
        VuduzaBeamRig r;
        r.place(0, vbeam_p::kBlock, beam_test_point(100, 100, 30), 1.25f);
        r.set_f(vbeam_p::kFacing, 100.0f + c.facing[0]);
        r.set_f(vbeam_p::kFacing + 4, 100.0f + c.facing[1]);
        r.set_f(vbeam_p::kFacing + 8, 30.0f + c.facing[2]);
        r.set_f(vbeam_p::kRollA, c.roll_a);
        r.set_f(vbeam_p::kRollB, -0.5f * c.roll_a);
        const std::vector<FxPrimBatch> out = vuduza_shots_beam_core_hook(r.t(), r.game(), kBeamRow);
        ASSERT_EQ(out.size(), 4u);
        const double dx = c.facing[0], dy = c.facing[1], dz = c.facing[2];
        // A facing point directly above or below leaves yaw at 0, and pitch then comes out as a
        // quarter turn up or down. For (3, 4, 12) the flat distance is 5 and the pitch atan2(12,
        // 5), about 1.176.
        const double yaw = dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
        const double flat = std::sqrt(dx * dx + dy * dy);
        const double pitch = dz == 0 && flat == 0 ? 0.0 : std::atan2(dz, flat);
        // Multiplied by the size 1.25 these give half-axes of 2.5, 1.25, 3.75 and 3.75. The first
        // two layers don't roll; the last two share a size but follow the two roll angles, which
        // have opposite signs here.
        const double scales[] = {2.0, 1.0, 3.0, 3.0};
        const double rolls[] = {0.0, 0.0, c.roll_a, -0.5 * double(c.roll_a)};
        for (size_t layer = 0; layer < 4; ++layer) {
            const double s = 1.25 * scales[layer];
            const auto b = beam_model_turn(yaw, pitch, rolls[layer], {0, s, 0});
            const auto a = beam_model_turn(yaw, pitch, rolls[layer], {0, 0, s});
            // Signs of the two half-axes for each vertex, in the order the hook lists its corners.
            // For a facing point along x, vertex 0 of the first layer is (100, 102.5, 27.5).
            const double signs[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
            const std::array<double, 3> centre{100, 100, 30};
            for (size_t v = 0; v < 4; ++v)
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR(out[layer].prims[0].corners[v][k], centre[k] + signs[v][0] * b[k] + signs[v][1] * a[k],
                                2e-5)
                        << "facing " << dx << "," << dy << "," << dz << " layer " << layer << " vertex " << v;
            // Skipped when the facing point is the beam's own position: with no line to stand
            // across, the products would be zero whatever the axes were.
            if (flat + std::abs(dz) > 0) {
                // Both half-axes stand across the line to the facing point.
                EXPECT_NEAR((b[0] * dx + b[1] * dy + b[2] * dz), 0.0, 1e-9);
                EXPECT_NEAR((a[0] * dx + a[1] * dy + a[2] * dz), 0.0, 1e-9);
            }
        }
        // Tied to the vertex order above: the first coordinate is 1 where the z-born half-axis is
        // subtracted, and the second is 0 where the y-born one is added.
        const std::array<std::array<float, 2>, 4> uv{{{1, 0}, {1, 1}, {0, 0}, {0, 1}}};
        EXPECT_EQ(out[2].prims[0].uv, uv);
    }
}

TEST(VuduzaShotsBeamCore, NothingForARowOutOfTheTableOrAnotherClass) {
    VuduzaBeamRig r;
    r.place(0, vbeam_p::kBlock, beam_test_point(100, 100, 30));
    EXPECT_TRUE(vuduza_shots_beam_core_hook(r.t(), r.game(), r.t().size()).empty());
    // The largest row number shows that the range check doesn't overflow: a test written as row +
    // 1 <= size would wrap to 0 and let it through.
    EXPECT_TRUE(vuduza_shots_beam_core_hook(r.t(), r.game(), ~uint64_t{0}).empty());
    r.m().class_id = kVuduzaRingClass;
    EXPECT_TRUE(vuduza_shots_beam_core_hook(r.t(), r.game(), kBeamRow).empty());
    // The class is put back before the call through the hook table; otherwise an empty answer
    // could come from the class check just tested.
    r.m().class_id = kVuduzaBeamClass;
    EXPECT_EQ(unit_fx_hooks_b(r.t(), r.game(), kBeamCoreRecord, kBeamRow).size(), 4u) << "through the hook table";
}

// ---- Headless --------------------------------------------------------------------------------

// 600 ticks: every 75 ticks a beam is placed at the boss's base, held for a
// varying count of frames (some run out), then fired at the hero's spot or
// at a point beside it; the routine comes from the routine table. Each tick
// starts as a moby run does, with the drain of the last tick's calls (the
// strands' refresh), and ends with the strands drawn for the calls queued.
struct VuduzaBeamRun {
    test::Zideva2Arena arena;
    // Copies taken at the end of a tick, for the digest and for drawing, because the next tick
    // starts by draining the lists themselves.
    std::vector<DeferredCall> queued, second;
    std::vector<FxPrimBatch> strands;
    VuduzaBeamRun() {
        arena.level.rig->routines.unit_hooks = &default_unit_hooks();
        beam_test_take_row(arena.level.table);
    }
    void tick(uint64_t t) {
        MobyArray& tab = arena.level.table;
        // The hero circles (100, 115) at radius 6, once in about 209 ticks. As that doesn't fit
        // evenly into 75, each beam meets a different hero position.
        const float a = static_cast<float>(t) * 0.03f;
        arena.hero_at(100.0f + 6.0f * std::cos(a), 115.0f + 6.0f * std::sin(a), 20.0f);
        ServicesContext ctx = arena.context();
        ctx.hero.view_axis = {beam_test_word(std::sin(a)), beam_test_word(std::cos(a)), beam_test_word(0.5f)};
        ++arena.frame;
        deferred_calls_drain(ctx);
        MobyRecord& beam = tab.records[kBeamRow];
        const uint64_t phase = t % 75;
        // The row is reset in full, whatever the last beam left behind. The tick numbers used here
        // give holds of 11 and 26 in turn. Nineteen updates pass before phase 20, so the first
        // kind has already run out while the second still has 7 left.
        if (phase == 1) {
            beam.class_id = kVuduzaBeamClass;
            beam.state = 0;
            beam.pvars.assign(vbeam_p::kBlock, 0);
            beam.position = beam_test_point(110, 100, 30);
            pvar_write_f32(tab, kBeamRow, vbeam_p::kSize, beam_test_word(0.5f + static_cast<float>(t % 4) * 0.25f));
            pvar_write_u32(tab, kBeamRow, vbeam_p::kHold, static_cast<uint32_t>(10 + t % 30));
            pvar_write_u32(tab, kBeamRow, vbeam_p::kOwner, test::kZideva2BossRow + 1);
        }
        // The state check leaves out a beam whose hold ran out, as changing its state would bring
        // a removed row back to life.
        if (phase == 20 && beam.class_id == kVuduzaBeamClass && beam.state == 0) {
            beam.state = 1;
            // Whole-number division switches the side between firings: 95 / 150 is 0 and aims at y
            // 115, 245 / 150 is 1 and aims at y 155. With 40 flight frames a beam covers about 47
            // units, enough for the near target but not for the far one, more than 55 away.
            const float side = (t / 150) % 2 == 0 ? 0.0f : 40.0f;
            pvar_write_vec4(tab, kBeamRow, vbeam_p::kTarget, {ctx.hero.position.x, beam_test_word(115.0f + side),
                                                          beam_test_word(20.0f), beam_test_word(1.0f)});
            pvar_write_u32(tab, kBeamRow, vbeam_p::kFlight, static_cast<uint32_t>(20 + t % 25));
        }
        const auto routines = unit_routines();
        // The table's size is read again on each turn, so rows added by a burst during the walk
        // are visited too. Records are reached through the table by index, not through a kept
        // reference that a growing table could leave dangling.
        for (uint64_t s = 0; s < tab.size(); ++s) {
            if (tab[s].state >= 128) continue;
            // Beams and flashes are the two classes updated here. Debris rows stay as they were
            // spawned, which the count of debris in state 0 relies on.
            if (tab[s].class_id == kVuduzaBeamClass) routines[kBeamRecordRow](ctx, s);
            if (tab[s].class_id == kVuduzaFlashClass) routines[293](ctx, s);
        }
        queued = arena.level.game.deferred.calls;
        second = arena.level.game.deferred.second;
        strands.clear();
        for (const DeferredCall& c : second)
            if (c.kind == deferred_kind::kBatches)
                for (FxPrimBatch& b : unit_fx_hooks_b(tab, arena.level.game, c.value, c.argument))
                    strands.push_back(std::move(b));
    }
};

// Folds a tick's outcome into one number: the table rows with their blocks, both call lists,
// shakes, particle counts, flashes, the bolt and the drawn strands. The order of the additions is
// part of the result, so moving one changes the pinned values.
void vuduza_beam_digest(Digest& d, const std::unique_ptr<VuduzaBeamRun>& r) {
    const test::MobyRunLevel& l = r->arena.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.pvars);
    for (const DeferredCall& c : r->queued) d.add(c.kind, c.byte, c.value, c.argument);
    for (const DeferredCall& c : r->second) d.add(c.kind, c.byte, c.value, c.argument);
    for (const ShakeRequest& s : l.game.shake_requests) d.add(s.strength, s.duration, s.flag);
    for (const auto& [type, n] : l.game.particle_types.counts) d.add(type, n);
    for (const FlashSprite& f : l.game.flash_sprites) d.add(f.frame, f.position, f.size, f.colour);
    const BoltRecord& b = l.game.bolt_record;
    d.add(b.beam.start, b.beam.main_path, b.beam.glow_path, b.beam.branches, b.beam.branch_alpha, b.beam.colour,
          b.beam.dirty, b.scroll, b.life, b.reference_point, b.reference_vector, b.end_jitter);
    for (const FxPrimBatch& batch : r->strands) {
        d.add(batch.texture, batch.prims.size());
        for (const FxPrim& q : batch.prims) d.add(q.corners, q.colours, q.uv);
    }
    // The seed catches a draw too many or too few even on a tick where nothing else has changed
    // yet.
    d.add(l.seed);
}

// Found by name, so the string must equal the one given to matches_golden. The values depend on
// the run's script and on what the digest adds; a wanted change to either means pinning them anew.
const test::GoldenDigests kVuduzaBeamGoldens[] = {
    {"VuduzaBeam", 600, 0xa1d0067696406e49,
     {0xdb44035471995a77, 0x67b03edea9dc756b, 0x9b39dd0520988458, 0xf47ce4cadf162f50, 0x2856476516959808,
      0x2e3b3f8093945527, 0xe0b447ef2bcc323b, 0x67e3ad5d0d2ac89a, 0x85f5fa3fb891597e, 0x1d33c0d372ac65af,
      0x319618297b57ce6d}},
};

TEST(VuduzaShotsBeamHeadless, HeldAndFiredBeamsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaBeamRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaBeamRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_beam_digest, 600);
    // The second run is built from nothing, so a difference means that something outlives a run or
    // that a result depends on more than its inputs.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_beam_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVuduzaBeamGoldens, "VuduzaBeam", digests));
    // Guards against a run that repeats itself faithfully because it does nothing: a stuck beam
    // would still pass the comparison of two runs.
    EXPECT_GT(test::distinct_digests(digests), 400u);
    // Both endings happen: bursts (embers) and beams that shrink away short of their target.
    VuduzaBeamRun run;
    uint64_t shrunk = 0, drawn = 0, debris = 0;
    for (uint64_t t = 1; t <= 600; ++t) {
        // State and size are read before the tick, since the tick may remove the beam or place a
        // new one. A smaller size counts as shrinking only if the beam was already flying, so a
        // new, smaller beam isn't taken for one.
        const bool flying = run.arena.level.table.records[kBeamRow].state == 1;
        const float size = pvar_read_word(run.arena.level.table, kBeamRow, vbeam_p::kSize).to_host();
        run.tick(t);
        if (flying && pvar_read_word(run.arena.level.table, kBeamRow, vbeam_p::kSize).to_host() < size) ++shrunk;
        if (run.strands.size() == 3) ++drawn;
        // Adds up the pieces present on each tick, so one piece standing for ten ticks counts ten
        // times. It shows that debris appeared, not how many pieces were made.
        for (const MobyRecord& m : run.arena.level.table.records)
            if (m.class_id == kBeamTestDebrisClass && m.state == 0) ++debris;
    }
    EXPECT_GT(run.arena.level.game.particle_types.counts[11], 0u);
    EXPECT_GT(shrunk, 0u);
    EXPECT_GT(drawn, 50u) << "the strands drawn on flight frames";
    EXPECT_GT(debris, 0u) << "the bursts' debris";
    EXPECT_EQ(run.arena.level.game.bolt_record.life, 20u) << "refreshed by the drained frame hooks";
}

}  // namespace
}  // namespace qz::game
