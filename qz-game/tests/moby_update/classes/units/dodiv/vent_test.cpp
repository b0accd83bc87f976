// The dodiv vent: the on/off phase counter's steps, the first off phase of a
// puff point, a 40-point list emitting at its first 32, the drop's ground
// set-up written into the shared list, idle kinds and short blocks; and a
// headless run of the three kinds, pinned.
#include "qz-game/src/moby_update/classes/units/dodiv/vent.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dvv = dodiv_vent_pvar;
// Index into both unit_registry() and unit_routines(). The first test pins the name found at this
// index, so a reordered table shows up there before the ticking tests run some other routine.
constexpr uint64_t kVentRowV = 108;

// Three vents in slots 1 to 3, each with a zeroed block: kind 0, all phase counters and countdowns
// at 0. Most tests set up and tick slot 1 alone; VentRun uses all three.
struct VentRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 2);
    uint64_t frame = 1;
    VentRig() {
        level.game.current_level = 10;
        // The farthest vent, slot 3 at (3, 2, 1), is under 4 units from the hero, so the 32-unit
        // limit on flares stays out of play until a test moves the hero.
        level.hero.position = {f(0), f(0), f(0), f(1)};
        for (uint64_t s = 1; s <= 3; ++s) {
            MobyRecord& m = level.table.records[s];
            m.class_id = kDodivVentClass;
            m.state = 0;
            m.position = {f(float(s)), f(2), f(1), f(1)};
            m.pvars.assign(dvv::kBlock, 0);
            // A zero here would name path list 0. With -1 a vent has no list and works from its
            // own position as a single point.
            put(dvv::kPoints, -1, s);
        }
    }
    void put(uint64_t at, int32_t v, uint64_t s) { pvar_write_u32(level.table, s, at, uint32_t(v)); }
    // One 16-bit word per point, so point i lies at kPhase + 2 * i. The cast back to signed
    // matters: the sign tells on from off, and -5 is stored as 0xfffb.
    int16_t phase(uint64_t s, uint64_t i) { return int16_t(pvar_read_u16(level.table, s, dvv::kPhase + 2 * i)); }
    uint16_t countdown(uint64_t s, uint64_t i) { return pvar_read_u16(level.table, s, dvv::kCountdown + 2 * i); }
    // Goes through the routine table instead of calling the update directly, so the table entry is
    // exercised too. The first tick of a slot only does the set-up by kind and emits nothing;
    // tests that want particles tick at least twice.
    void tick(uint64_t s) {
        ServicesContext ctx = level.context(frame++);
        unit_routines()[kVentRowV](ctx, s);
    }
    // Nothing in tick() steps the particles, so records pile up and this works as a count of
    // emissions so far. It is signed to compare with plain int literals.
    int64_t live() const { return int64_t(level.rig->particles.type02.size()); }
};

// A grid five points wide at height 2: point 7 lies at (2, 1, 2). The w of 7 is a marker, as the
// drop's set-up stores a ground height there and a changed w shows which points it visited.
PathPoints vent_points(uint64_t n) {
    PathPoints p;
    for (uint64_t k = 0; k < n; ++k) p.push_back({f(float(k % 5)), f(float(k / 5)), f(2.0f), f(7.0f)});
    return p;
}

TEST(DodivVent, RowAndPhaseCounterSteps) {
    EXPECT_EQ(unit_registry()[kVentRowV].name, std::string_view("U349 1544"));
    struct Case {
        const char* what;
        int16_t before;
        bool on;
        int lo, hi;  // the counter after, its bounds
        bool draws;
    };
    // A positive counter is the on ticks left, a negative one the off ticks left. Going from -1 to
    // 0 ends the off phase, so the same call draws a new on time and returns true. Going from 1 to
    // 0 ends the on phase and returns false with a drawn negative count. Only these turns, and a
    // fresh 0, may use the random seed.
    const Case cases[] = {
        {"off, counting up", -5, false, -4, -4, false},
        {"off, last tick: on for a..b", -1, true, 20, 30, true},
        {"on, counting down", 5, true, 4, 4, false},
        {"on, 2: still on", 2, true, 1, 1, false},
        {"on, 1: off for 100..300", 1, false, -300, -100, true},
        {"0 (a fresh point): off for 100..300", 0, false, -300, -100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VentRig rig;
        pvar_write_u16(rig.level.table, 1, dvv::kPhase, uint16_t(c.before));
        uint32_t seed = 99, before = 99;
        // The caller passes only the on range, 20 to 30 here; the 100 to 300 off range comes from
        // the function itself. The seed is a local one, so comparing it with its old value tells
        // whether a draw was made.
        EXPECT_EQ(dodiv_vent_phase_timer(rig.level.table, seed, 1, dvv::kPhase, f(20.0f), f(30.0f)), c.on);
        EXPECT_GE(rig.phase(1, 0), c.lo);
        EXPECT_LE(rig.phase(1, 0), c.hi);
        EXPECT_EQ(seed != before, c.draws);
    }
}

TEST(DodivVent, APuffPointStaysDarkForItsFirstOffPhase) {
    VentRig rig;
    rig.put(dvv::kKind, 0, 1);
    rig.tick(1);
    ASSERT_EQ(rig.level.table.records[1].state, 1);
    // A copy, taken after the set-up tick and before the next one. Predicting from it leaves the
    // level's own seed where the vent will find it.
    uint32_t seed = rig.level.seed;
    const int32_t off = formats::ps2_float_to_int(ps2_rand_float(seed, f(100.0f), f(300.0f)));
    int first = -1;
    // With off = 150, tick 1 stores -150, tick 2 stores -149, and tick 151 reaches 0 and emits.
    // The longest off phase ends at tick 301, so 400 ticks leave room and the loop still ends if
    // nothing is emitted.
    for (int t = 1; t <= 400 && first < 0; ++t) {
        rig.tick(1);
        if (rig.live() > 0) first = t;
    }
    // Tick 1 turns the fresh point off for `off` ticks; it counts up to 0 and lights.
    EXPECT_EQ(first, off + 1);
    EXPECT_GE(first, 101);
}

// The drop's fall time o = int(sqrt(2 g / 0.002777778) x 0.22 x e), with e
// its first draw; it is the second time value and sinks vector B.
TEST(DodivVent, TheDropFallsForTheTimeItsGroundHeightGives) {
    // With e = 1, a ground value of 1 gives sqrt(720) x 0.22 = 5.9, so o = 5, and 12.5 gives
    // sqrt(9000) x 0.22 = 20.9, so o = 20. A value of 0 gives o = 0 and no sinking.
    for (const float ground : {0.0f, 1.0f, 12.5f}) {
        SCOPED_TRACE(ground);
        VentRig rig;
        rig.put(dvv::kKind, 1, 1);
        rig.tick(1);
        // Has to follow the first tick, since the set-up of a drop without a list writes its own
        // ground value into this word.
        pvar_write_f32(rig.level.table, 1, dvv::kGround, f(ground));
        // A counter of 5 steps to 4 without a draw, so the point is on at once and the first draw
        // of the coming tick is e.
        pvar_write_u16(rig.level.table, 1, dvv::kPhase, 5);
        uint32_t seed = rig.level.seed;
        // The same e scales both the fall time and time_a, so it is drawn once, before the
        // direction. Swapping the two draws would change both results.
        const Ps2Float e = ps2_rand_float(seed, f(0.5f), f(1.5f));
        Ps2Vec d{};
        ps2_rand_direction(seed, ps2::kZero, f(0.016666668f), d);
        rig.tick(1);
        ASSERT_EQ(rig.live(), 1);
        const Type02Params& r = rig.level.rig->particles.type02[0];
        const Ps2Float g = f(ground);
        const int32_t o = formats::ps2_float_to_int(ps2_sqrt((g + g) / f(0.002777778f)) * f(0.22f) * e);
        EXPECT_EQ(r.time_b, o);
        // Bits are compared, so the expected value uses the PS2 float helpers in the same order of
        // operations. Host arithmetic could differ in the last bit.
        EXPECT_EQ(r.end_velocity[2].bits, (d.z - ps2_int_to_float(o) * f(0.002777778f)).bits) << "sunk by o steps";
        EXPECT_EQ(r.time_a, formats::ps2_float_to_int(f(30.0f) * e));
        EXPECT_EQ(r.options, 24);
        EXPECT_EQ(r.velocity[2].bits, 0u);
        // A second check in host doubles, independent of the PS2 helpers used for o. The tolerance
        // of 1 covers the cut to an integer.
        EXPECT_NEAR(double(o), std::sqrt(2.0 * ground / 0.002777778) * 0.22 * double(e.to_host()), 1.0)
            << "the fall of a body from that height, scaled";
    }
}

TEST(DodivVent, StatesByKindAndTheDropsGroundSetUp) {
    struct Case {
        const char* what;
        int32_t kind;
        int32_t list;
        uint64_t block;
        uint8_t state;
    };
    // Kinds 0, 1 and 2 lead to states 1, 2 and 3; other kinds stay in state 0. A list index
    // outside the table still lets the drop change state, but no ground is written anywhere.
    const Case cases[] = {
        {"puff", 0, -1, 140, 1},
        {"drop at its own position", 1, -1, 140, 2},
        {"drop over a list", 1, 0, 140, 2},
        {"drop over a list outside the table", 1, 5, 140, 2},
        {"flare", 2, -1, 140, 3},
        {"kind 3 stays idle", 3, -1, 140, 0},
        {"kind -1 stays idle", -1, -1, 140, 0},
        {"a 139-byte block does nothing", 0, -1, 139, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VentRig rig;
        rig.level.game.path_table.push_back(vent_points(40));
        rig.put(dvv::kKind, c.kind, 1);
        rig.put(dvv::kPoints, c.list, 1);
        // A marker value, so a ground word that was set to 0 can be told from one that was never
        // touched.
        pvar_write_u32(rig.level.table, 1, dvv::kGround, 0x12345678u);
        // Done after the words are written: cutting the block to 139 bytes keeps them and drops
        // only the last byte, so the length alone stops the vent.
        rig.level.table.records[1].pvars.resize(c.block);
        rig.tick(1);
        EXPECT_EQ(rig.level.table.records[1].state, c.state);
        const PathPoints& pts = rig.level.game.path_table[0];
        // The ground goes either into the w of the list's points or into the vent's own block,
        // never both. Over a list of 40, points 0 to 31 become 0 and points 32 to 39 keep their 7.
        const bool ground_written = c.kind == 1 && c.list == 0 && c.block == 140;
        for (uint64_t k = 0; k < 40; ++k)
            EXPECT_EQ(pts[k].w.to_host(), ground_written && k < 32 ? 0.0f : 7.0f) << k << ": no ground below";
        if (c.block == 140) {
            EXPECT_EQ(pvar_read_u32(rig.level.table, 1, dvv::kGround),
                      c.kind == 1 && c.list == -1 ? 0u : 0x12345678u);
        }
    }
}

TEST(DodivVent, AFortyPointListFlaresAtItsFirst32Only) {
    VentRig rig;
    rig.level.game.path_table.push_back(vent_points(40));
    rig.put(dvv::kKind, 2, 1);
    rig.put(dvv::kPoints, 0, 1);
    // Set-up, then emission. The phase counters are still 0 here, so a flare does not sit through
    // a first off phase as a puff does; its zero countdowns make every point due at once.
    rig.tick(1);
    rig.tick(1);
    EXPECT_EQ(rig.live(), 32);
    for (const Type02Params& r : rig.level.rig->particles.type02) {
        EXPECT_EQ(r.velocity[2].to_host(), 0.050000004f);
        EXPECT_EQ(r.options, -1);
        EXPECT_EQ(r.time_a, r.time_b);
        // 120 times a factor between 0.9 and 1.1 gives 108 to 132.
        EXPECT_GE(r.time_a, 108);
        EXPECT_LE(r.time_a, 132);
        EXPECT_GE(r.start_size.to_host(), 2.5f);
        EXPECT_LE(r.end_size.to_host(), 6.0f);
        EXPECT_EQ((r.end_colour >> 16) & 0xff, 0u) << "colour B has no third channel";
    }
    // Emitting reloads each point's countdown, which holds the next flare back for 50 to 60 ticks.
    for (uint64_t i = 0; i < 32; ++i) {
        EXPECT_GE(rig.countdown(1, i), 50) << i;
        EXPECT_LE(rig.countdown(1, i), 60) << i;
    }
    // Far from the hero (over 32) a flare makes nothing.
    VentRig far;
    // The vent stands at y = 2 and the hero moves only along y, so the distances are exactly 32.5
    // and then 31.5. The flare comes on the first near tick, which shows that the far tick did not
    // reload the countdown.
    far.put(dvv::kKind, 2, 1);
    far.level.hero.position = {f(1), f(2 + 32.5f), f(1), f(1)};
    far.tick(1);
    far.tick(1);
    EXPECT_EQ(far.live(), 0);
    far.level.hero.position = {f(1), f(2 + 31.5f), f(1), f(1)};
    far.tick(1);
    EXPECT_EQ(far.live(), 1);
}

// The puff's and the flare's records from their draws in the listed order:
// direction, sizes, the time factor k, the two colour blends c1 and c2.
uint32_t vent_model_colour(Ps2Float c, std::array<float, 6> from_to, bool blue) {
    // Blends from x at c = 0 to y at c = 1, then cuts to an integer: 128 to 255 at c = 0.5 is
    // 191.5, stored as 191.
    const auto ch = [&](float x, float y) {
        return uint32_t(std::clamp(formats::ps2_float_to_int((ps2::kOne - c) * f(x) + c * f(y)), 0, 255));
    };
    // The third channel is not a blend of two ends but 16 x c, and just for colour A. The channels
    // are packed from the low byte up: the puff's colour A at c = 0 is 128, 255, 0, 64, or
    // 0x4000ff80.
    const uint32_t b = blue ? uint32_t(formats::ps2_float_to_int(f(16.0f) * c)) : 0;
    return ch(from_to[0], from_to[1]) | ch(from_to[2], from_to[3]) << 8 | b << 16 | ch(from_to[4], from_to[5]) << 24;
}

TEST(DodivVent, PuffAndFlareRecordsFollowTheirDraws) {
    struct Case {
        const char* what;
        int32_t kind;
        float dir_len, s1a, s1b, s2a, s2b, rise, time_a, time_b;
        // Three from/to pairs, for the first, second and fourth channels in the order
        // vent_model_colour() reads them.
        std::array<float, 6> colour_a, colour_b;
    };
    const Case cases[] = {
        {"puff", 0, 0.0055500004f, 0.5f, 1.0f, 1.0f, 1.5f, 0.008333334f, 30.0f, 60.0f,
         {128, 255, 255, 255, 64, 64}, {128, 255, 255, 128, 32, 32}},
        {"flare", 2, 0.008333334f, 2.5f, 3.5f, 5.0f, 6.0f, 0.050000004f, 120.0f, 120.0f,
         {255, 255, 128, 255, 64, 64}, {255, 255, 192, 128, 32, 32}},
    };
    for (const Case& c : cases)
    for (const uint32_t start : {1234u, 7u, 99u, 31337u, 0xabcdefu, 4242u}) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(start);
        VentRig rig;
        rig.put(dvv::kKind, c.kind, 1);
        rig.tick(1);
        // Set after the set-up tick, so the draws below start from the listed value whatever the
        // set-up did with the seed.
        rig.level.seed = start;
        // Only the puff needs this to be on at once; the counter steps to 4 without a draw, so the
        // direction is still the first one.
        pvar_write_u16(rig.level.table, 1, dvv::kPhase, 5);
        uint32_t seed = rig.level.seed;
        Ps2Vec d{};
        // These draws mirror the vent's own order. An added, dropped or swapped draw shifts the
        // values after it, and the bit comparisons below then no longer match.
        ps2_rand_direction(seed, ps2::kZero, f(c.dir_len), d);
        const Ps2Float s1 = ps2_rand_float(seed, f(c.s1a), f(c.s1b));
        const Ps2Float s2 = ps2_rand_float(seed, f(c.s2a), f(c.s2b));
        const Ps2Float k = ps2_rand_float(seed, f(0.9f), f(1.1f));
        const Ps2Float c1 = ps2_rand_float(seed, ps2::kZero, ps2::kOne);
        const Ps2Float c2 = ps2_rand_float(seed, ps2::kZero, ps2::kOne);
        rig.tick(1);
        ASSERT_EQ(rig.live(), 1);
        const Type02Params& r = rig.level.rig->particles.type02[0];
        EXPECT_EQ(r.position, rig.level.table.records[1].position);
        EXPECT_EQ(r.velocity[2].bits, f(c.rise).bits);
        EXPECT_EQ(r.start_size.bits, s1.bits);
        EXPECT_EQ(r.end_size.bits, s2.bits);
        EXPECT_EQ(r.end_velocity[0].bits, d.x.bits);
        EXPECT_EQ(r.end_velocity[1].bits, d.y.bits);
        // The puff's second vector gets its own rise on top of the drawn direction, while the
        // flare adds zero. The zero is kept because the bits are compared, and in float arithmetic
        // -0 + 0 gives +0.
        EXPECT_EQ(r.end_velocity[2].bits, (c.kind == 0 ? f(0.0055500004f) + d.z : d.z + ps2::kZero).bits);
        EXPECT_EQ(r.start_colour, vent_model_colour(c1, c.colour_a, true));
        EXPECT_EQ(r.end_colour, vent_model_colour(c2, c.colour_b, false));
        // One factor k scales both times, so they keep their ratio: at k = 0.9 a puff has 27 and
        // 54, a flare 108 twice.
        EXPECT_EQ(r.time_a, formats::ps2_float_to_int(f(c.time_a) * k));
        EXPECT_EQ(r.time_b, formats::ps2_float_to_int(f(c.time_b) * k));
        EXPECT_EQ(r.time_c, r.time_b);
        EXPECT_EQ(r.options, -1);
    }
}

// Out of view (far distance 32) a puff or flare goes on one time in three.
TEST(DodivVent, OutOfViewFlaresGoOnOneTimeInThree) {
    struct Case {
        const char* what;
        float camera_y, forward_y;
        bool all;
    };
    // The vent is at y = 2, so a camera at y = -8 is 10 away along y and one at -38 is 40 away.
    // The last case keeps the near camera and turns it round.
    const Case cases[] = {
        {"seen from 10", -8.0f, 1.0f, true},
        {"40 away, past the far distance", -38.0f, 1.0f, false},
        {"looking away", -8.0f, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VentRig rig;
        rig.put(dvv::kKind, 2, 1);
        rig.tick(1);
        // The side vector flips together with the forward one, so the turned camera is a rotated
        // view and not a mirrored one.
        const ViewRecord view = view_frustum_record({1, c.camera_y, 7}, {0, c.forward_y, 0}, {-c.forward_y, 0, 0},
                                                    {0, 0, 1}, 0.5f, 0.5f);
        for (int t = 0; t < 30; ++t) {
            // Without this the first flare would set the countdown to 50 or more and the other 29
            // tries would make nothing.
            pvar_write_u16(rig.level.table, 1, dvv::kCountdown, 0);
            // The context is built here and the update called directly, because VentRig::tick()
            // makes its own context and has no way to give it a view.
            ServicesContext ctx = rig.level.context(rig.frame++);
            ctx.view = &view;
            dodiv_vent_emitter_update(ctx, 1);
        }
        if (c.all) {
            EXPECT_EQ(rig.live(), 30);
        } else {
            // One in three of 30 tries is about 10; the bounds of 3 to 19 leave room for the
            // spread of the draws while ruling out both none and all.
            EXPECT_GT(rig.live(), 2);
            EXPECT_LT(rig.live(), 20);
        }
    }
}

// Slot 1 puffs from its own position, slot 2 drops over the six points of list 0, and slot 3
// flares along list 1, whose 40 points exceed the 32 a vent uses.
struct VentRun {
    VentRig rig;
    VentRun() {
        rig.level.game.path_table.push_back(vent_points(6));
        rig.level.game.path_table.push_back(vent_points(40));
        rig.put(dvv::kKind, 0, 1);
        rig.put(dvv::kKind, 1, 2);
        rig.put(dvv::kPoints, 0, 2);
        rig.put(dvv::kKind, 2, 3);
        rig.put(dvv::kPoints, 1, 3);
    }
    void tick(uint64_t t) {
        // Halfway through, the hero leaves for x = 100, over 32 units from every flare point, so
        // the pinned run covers the far case as well.
        if (t == 300) rig.level.hero.position = {f(100), f(0), f(0), f(1)};
        // The slots draw from one level seed, so their order is part of the pinned result.
        for (uint64_t s = 1; s <= 3; ++s) rig.tick(s);
    }
};

void vent_digest(Digest& d, const std::unique_ptr<VentRun>& r) {
    const auto& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.pvars);
    // The path lists belong in the digest because the drop writes ground heights into them.
    for (const PathPoints& p : l.game.path_table) d.add(p);
    // The seed catches an extra or missing draw even on a tick where nothing else has changed.
    d.add(l.seed, static_cast<uint64_t>(l.rig->particles.type02.size()));
    if (!l.rig->particles.type02.empty()) d.add(l.rig->particles.type02.back().start_colour, l.rig->particles.type02.back().time_b);
}

// Pinned for exactly 600 ticks of VentRun. A change to the draws, the block contents, the slot
// order or the digest's fields moves these values.
const test::GoldenDigests kVentGoldens[] = {
    {"DodivVents", 600, 0x7fee22851ab04c64,
     {0x4834bc615e2bb83d, 0xaf6d59ef6f2fccaf, 0xf01354e1fbf299bd, 0xd31765baf6232a28, 0x3719e87c7a9d834a,
      0x540dc811568af201, 0x390b61e876af7cea, 0xf087baf987683163, 0xce19f3c6a8a17002, 0x02ca2a83bfe85a74,
      0xfa37f0a7fe277595}},
};

TEST(DodivVentHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VentRun>(); };
    const auto tick = [](std::unique_ptr<VentRun>& r, uint64_t t) { r->tick(t); };
    // Two fresh runs are compared first, which separates a run that does not repeat itself from
    // one that repeats but no longer matches the pinned values.
    const auto digests = test::run_headless(build, tick, vent_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vent_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVentGoldens, "DodivVents", digests));
    // Guards against a run that repeats perfectly because it has stopped changing.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    VentRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    EXPECT_GT(run.rig.live(), 100) << "all three kinds emitted";
}

}  // namespace
}  // namespace qz::game
