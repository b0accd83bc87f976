// Level 14's floor pad, drifting mine and tilt pad: the pad's first-tick
// memory (destroyed sets, its respawn group), its press only on the ground,
// its pulse and the exact path marks it clears; the mine's set-up on its
// loop, its drift, which hits blow it up and with which blast; the tilt pad's
// lean toward the hero (level near its centre, never past 10 degrees), its
// creak at most once a second and the turn it publishes; and a headless run
// of all three, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/small.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace st_pad = voruziz_pad_pvar;
namespace st_pads = voruziz_pad_state;
namespace st_mine = voruziz_mine_pvar;
namespace st_tilt = voruziz_tilt_pvar;
using test::f32_of;
using test::i32_of;

// These are moby row numbers, not spawn ids. The same values go into the hero's ground, ledge and
// collision fields and into a hit's source, so a test can name which unit is involved.
constexpr uint64_t kPadA = 1, kPadB = 2, kMine = 3, kTilt = 4, kOtherMine = 5;
// Used both as a pad's respawn group and as the index into the rig's group states, so the two have
// to agree for a group case to mean anything.
constexpr uint8_t kPadGroup = 3;
// The bound for phases held in [-pi, pi): tests accept -kSmallPi itself but not +kSmallPi.
constexpr float kSmallPi = 3.1415927f;

// The fourth lane defaults to 1, so a placed position compares equal to small_point with the same
// three coordinates.
Ps2Vec small_point(float x, float y, float z, float w = 1.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// A small level with two floor pads, two mines and a tilt pad in fixed rows. Updates change pvars,
// paths, the seed and the event list, so tests build a new rig for each case instead of resetting
// one.
struct SmallRig {
    test::VoruzizLevel v;
    int32_t marks = 0, loop = 0;

    SmallRig() {
        // The w lanes of this path are the marks the pads clear. mark_path fills them at the end
        // of the constructor.
        marks = v.add_path({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        // The third corner sits one unit higher, so two of the four legs are sqrt(36 + 1) =
        // sqrt(37) long instead of 6. A length measured in x and y alone would show up in the
        // start test.
        loop = v.add_path({{20, 20, 2}, {26, 20, 2}, {26, 26, 3}, {20, 26, 2}});
        place(kPadA, kVoruzizPadClass, {10, 10, 1}, 21, st_pad::kBlock);
        place(kPadB, kVoruzizPadClass, {14, 10, 1}, 22, st_pad::kBlock);
        // Pvars are written after place(), which zeroes the whole block; the other way round these
        // values would be lost.
        test::put_i32(moby(kPadA), st_pad::kPath, marks);
        test::put_i32(moby(kPadA), st_pad::kMark, 3);
        test::put_i32(moby(kPadB), st_pad::kPath, marks);
        // No point of the path carries mark 5, so pressing pad B leaves the marks alone and path
        // changes can be put down to pad A.
        test::put_i32(moby(kPadB), st_pad::kMark, 5);
        // Pad B alone has the group switch on. Pad A shares the path but keeps the switch at zero
        // unless a test sets it.
        test::put_i32(moby(kPadB), st_pad::kByGroup, 1);
        moby(kPadB).respawn_group = kPadGroup;
        place(kMine, kVoruzizMineClass, {0, 0, 0}, 23, 100);
        test::put_i32(moby(kMine), st_mine::kPath, loop);
        place(kTilt, kVoruzizTiltPadClass, {40, 40, 1}, 24, 64);
        // A nonzero heading lets the start test see the turn that is published when the first tick
        // clears it.
        moby(kTilt).rotation = {Ps2Float{}, Ps2Float{}, Ps2Float::from_host(0.25f), Ps2Float{}};
        // Elements 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so the pad starts as an
        // identity frame with its up axis at (0, 0, 1).
        for (size_t k : {0, 5, 10, 15}) moby(kTilt).matrix[k] = Ps2Float::from_host(1.0f);
        place(kOtherMine, kVoruzizMineClass, {23, 20, 2}, 25, 100);
        // Path -1 keeps this mine in its idle state, so it can serve as the source of a hit
        // without drifting about.
        test::put_i32(moby(kOtherMine), st_mine::kPath, -1);
        // The hero starts far from all five units and on the ground, so a test has to bring him in
        // explicitly before anything reacts.
        v.put_hero(60, 60, 0);
        v.level.hero.airborne_frames = 0;
        // 3.0001 sits just beside pad A's mark of 3, so a comparison with a tolerance would
        // wrongly clear the second point. Points 0 and 3 both carry 3, so a press must clear more
        // than the first match.
        mark_path({3.0f, 3.0001f, 4.0f, 3.0f});
    }
    // Resets a row to state 0 with a zeroed block of the given size, so the next update runs the
    // unit's first-tick set-up.
    void place(uint64_t row, uint16_t class_id, const std::array<float, 3>& at, int16_t spawn_id, size_t block) {
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.state = 0;
        m.spawn_id = spawn_id;
        m.pvars.assign(block, 0);
        m.position = small_point(at[0], at[1], at[2]);
    }
    // Writes through a reference into the game's own path table, so the pads see the new marks on
    // their next update.
    void mark_path(const std::array<float, 4>& w) {
        PathPoints& p = game().path_table[static_cast<size_t>(marks)];
        for (size_t i = 0; i < 4; ++i) p[i].w = Ps2Float::from_host(w[i]);
    }
    std::array<float, 4> path_marks() {
        std::array<float, 4> w{};
        const PathPoints& p = game().path_table[static_cast<size_t>(marks)];
        for (size_t i = 0; i < 4; ++i) w[i] = p[i].w.to_host();
        return w;
    }
    MobyRecord& moby(uint64_t row) { return v.moby(row); }
    GameState& game() { return v.level.game; }
    // Runs one tick of one unit by calling the routine for its class directly. The context is
    // built anew for each call, and a row of another class is left untouched.
    void update(uint64_t row) {
        ServicesContext ctx = v.context();
        const uint16_t c = moby(row).class_id;
        if (c == kVoruzizPadClass) voruziz_small_pad_update(ctx, row);
        if (c == kVoruzizMineClass) voruziz_small_update(ctx, row);
        if (c == kVoruzizTiltPadClass) voruziz_small_tilt_update(ctx, row);
    }
    // Compares with >= so that dormant and any state numbered above it count as gone.
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kDormant; }
    // Packs byte 0 lowest and byte 3 highest, so colour bytes 20, 20, 20, 80 in hex read as
    // 0x80202020. Each byte is widened before its shift.
    uint32_t colour(uint64_t row) {
        const auto& c = moby(row).colour;
        return uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16 | uint32_t{c[3]} << 24;
    }
    // Counts the matching events now in the list, not those of the last tick, so a test that wants
    // a single tick's events compares the count before and after. An event with a nonzero sound is
    // not counted.
    size_t events(uint64_t row, int32_t option) {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == row && e.kind == static_cast<uint32_t>(option) && e.sound == 0 ? 1 : 0;
        return n;
    }
};

TEST(VoruzizSmallUnits, AreTheBuiltRoutinesOfTheirRows) {
    // The name picks the registry row and the pointer is the routine expected at the same index.
    const std::pair<std::string_view, UnitRoutine> rows[] = {{"U519 1416", &voruziz_small_pad_update},
                                                             {"U499 643", &voruziz_small_update},
                                                             {"U495 309", &voruziz_small_tilt_update}};
    for (const auto& [name, routine] : rows) {
        // unit_routines() is read with the position found in kUnitRows, so the two tables must
        // stay in the same order. The assert comes first because an index made from end() would
        // lie outside the table.
        const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [&](const auto& r) { return r.name == name; });
        ASSERT_NE(it, kUnitRows.end());
        EXPECT_EQ(unit_routines()[static_cast<size_t>(it - kUnitRows.begin())], routine) << name;
    }
}

// ---- The floor pad ---------------------------------------------------------------------

TEST(VoruzizPadStart, RemembersAPressFromTheDestroyedSetsAndItsGroup) {
    // One way a pad may or may not find itself already pressed on its first tick. The fields are
    // set up independently, so a case can show that one of them is not enough alone.
    struct Case {
        const char* name;
        int pending;      // -1: absent, else the map's value for the pad's spawn id
        bool level_set;   // (level 14, spawn id) in the level's set
        bool other_level; // the pair recorded for level 13 instead
        uint32_t by_group;
        uint8_t group_state;
        bool flow_request;
        bool pressed;
    };
    // A nonzero pending value presses the pad by itself, while a zero needs the pair (14, spawn
    // id) as well. Group state 255 counts only with the switch on: by_group 0 with 255 waits, 1
    // with 255 is pressed, 1 with 7 waits.
    const Case cases[] = {
        {"fresh", -1, false, false, 0, 0, false, false},
        {"pending nonzero", 1, false, false, 0, 0, false, true},
        {"pending zero, in the level set", 0, true, false, 0, 0, false, true},
        {"pending zero alone", 0, false, false, 0, 0, false, false},
        {"in another level's set", -1, false, true, 0, 0, false, false},
        {"group done, switch off", -1, false, false, 0, 255, false, false},
        {"group done, switch on", -1, false, false, 1, 255, false, true},
        {"group open, switch on", -1, false, false, 1, 7, false, false},
        {"group's request queued", -1, false, false, 1, 0, true, true},
    };
    for (const Case& c : cases) {
        SmallRig rig;
        GameState& g = rig.game();
        const int16_t id = rig.moby(kPadA).spawn_id;
        // At -1 no key is added, which differs from storing 0: a stored 0 together with the level
        // set means pressed.
        if (c.pending >= 0) g.pending_respawn_ids[id] = static_cast<uint8_t>(c.pending);
        if (c.level_set) g.destroyed_ids.insert({14, id});
        if (c.other_level) g.destroyed_ids.insert({13, id});
        test::put_i32(rig.moby(kPadA), st_pad::kByGroup, static_cast<int32_t>(c.by_group));
        // The group is assigned in all cases, including those with the switch off, so by_group
        // alone decides whether it is consulted.
        rig.moby(kPadA).respawn_group = kPadGroup;
        rig.v.groups.states[kPadGroup] = c.group_state;
        // The request is queued while the group's state is still 0, so the pad has to notice the
        // queued request and not just the stored state.
        if (c.flow_request) {
            ServicesContext ctx = rig.v.context();
            level_request_2(ctx, kPadGroup);
        }
        // Taken before the update so the seed can be compared with exactly one step. Pressed and
        // waiting pads must draw alike, or later random results would depend on what was
        // remembered.
        const uint32_t seed = rig.v.level.seed;
        rig.update(kPadA);
        const MobyRecord& m = rig.moby(kPadA);
        EXPECT_EQ(m.state, c.pressed ? st_pads::kPressed : st_pads::kWaiting) << c.name;
        // A remembered press gives scene state 2, while a press made during play gives 1. The
        // headless run relies on this to tell pads A and B apart.
        EXPECT_EQ(m.scene_state, c.pressed ? 2 : 0) << c.name;
        EXPECT_EQ(rig.colour(kPadA) == kVoruzizPadGreen, c.pressed) << c.name;
        // A remembered press clears the path marks too: point 0 carries pad A's mark 3 and drops
        // to 0.
        EXPECT_EQ(rig.path_marks()[0], c.pressed ? 0.0f : 3.0f) << c.name;
        // The pad was placed at z = 1 and its first tick lowers it by 0.35, whether or not it is
        // pressed.
        EXPECT_FLOAT_EQ(m.position.z.to_host(), 0.65f) << c.name;
        EXPECT_EQ(rig.v.level.seed, rand_step(seed)) << c.name << ": one draw for the phase";
        const float phase = f32_of(m, st_pad::kPhase);
        EXPECT_TRUE(phase >= -kSmallPi && phase < kSmallPi) << c.name;
        EXPECT_EQ(m.pvars.size(), st_pad::kBlock);
    }
}

TEST(VoruzizPadPress, TakesTheHeroStandingOnItOnTheGroundOnly) {
    struct Case {
        const char* name;
        uint64_t ground_kind, ground_moby;
        int16_t airborne;
        bool pressed;
    };
    // The last case names pad A as the ground moby but gives kind 0, so the row number must not be
    // believed unless the kind says there is a moby underfoot.
    const Case cases[] = {
        {"on it", 1, kPadA, 0, true},
        {"in the air above it", 1, kPadA, 3, false},
        {"on the other pad", 1, kPadB, 0, false},
        {"no ground", 0, kPadA, 0, false},
    };
    for (const Case& c : cases) {
        SmallRig rig;
        // The first tick is spent on set-up. The hero is put on the pad only afterwards, so the
        // press is judged from the waiting state and not from memory.
        rig.update(kPadA);
        ASSERT_EQ(rig.moby(kPadA).state, st_pads::kWaiting);
        rig.v.level.hero.ground_hit_kind = c.ground_kind;
        rig.v.level.hero.ground_hit_moby = c.ground_moby;
        rig.v.level.hero.airborne_frames = c.airborne;
        rig.update(kPadA);
        const MobyRecord& m = rig.moby(kPadA);
        GameState& g = rig.game();
        EXPECT_EQ(m.state, c.pressed ? st_pads::kPressed : st_pads::kWaiting) << c.name;
        EXPECT_EQ(m.scene_state, c.pressed ? 1 : 0) << c.name;
        // This is the same (14, spawn id) pair that the start test feeds in, so a press writes
        // part of what a later first tick reads back.
        EXPECT_EQ(g.destroyed_ids.count({14, m.spawn_id}), c.pressed ? 1u : 0u) << c.name;
        EXPECT_EQ(g.active_ids.count(m.spawn_id), c.pressed ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.events(kPadA, 0), c.pressed ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.colour(kPadA) == kVoruzizPadGreen, c.pressed) << c.name;
        // Both points marked 3 go to 0, while 3.0001 and 4 keep their exact values.
        EXPECT_EQ(rig.path_marks(), (c.pressed ? std::array<float, 4>{0.0f, 3.0001f, 4.0f, 0.0f}
                                               : std::array<float, 4>{3.0f, 3.0001f, 4.0f, 3.0f}))
            << c.name;
        // Pressed is final: the next tick changes nothing.
        const MobyRecord before = m;
        rig.update(kPadA);
        // A waiting pad is left out because its pulse moves the phase each tick, so its record
        // does change.
        if (c.pressed) {
            EXPECT_EQ(rig.moby(kPadA), before) << c.name;
        }
    }
}

TEST(VoruzizPadPress, ClearsOnlyTheMarksOfAValidPath) {
    struct Case {
        int32_t path;
        int32_t mark;
        std::array<float, 4> left;
    };
    // Path 0 is the marks path; -1 and 7 fall outside the table. Mark 4 clears just the third
    // point, and -3 matches nothing, so the sign of a mark counts.
    const Case cases[] = {
        {0, 3, {0.0f, 3.0001f, 4.0f, 0.0f}},
        {0, 4, {3.0f, 3.0001f, 0.0f, 3.0f}},
        {0, -3, {3.0f, 3.0001f, 4.0f, 3.0f}},
        {-1, 3, {3.0f, 3.0001f, 4.0f, 3.0f}},
        {7, 3, {3.0f, 3.0001f, 4.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        SmallRig rig;
        test::put_i32(rig.moby(kPadA), st_pad::kPath, c.path);
        test::put_i32(rig.moby(kPadA), st_pad::kMark, c.mark);
        rig.update(kPadA);
        rig.v.stand_on(kPadA);
        rig.update(kPadA);
        // A missing path costs only the clearing of marks; the press itself still goes through.
        EXPECT_EQ(rig.moby(kPadA).state, st_pads::kPressed);
        EXPECT_EQ(rig.path_marks(), c.left) << c.path << " " << c.mark;
    }
}

// The grey pulse: b = (sin(phase) x 4 - 3) x 128 held to 32..128, the phase
// one thirtieth of pi further each tick and brought back into [-pi, pi).
TEST(VoruzizPadPulse, FollowsThePhaseAndWrapsIt) {
    // 3.1 and 3.14 cross the seam on their first tick: 3.1 + 0.1047 = 3.2047, which becomes about
    // -3.0785. A full turn takes 60 ticks, so 70 ticks make all of the starts wrap.
    for (const float start : {-3.0f, -1.0f, 0.3f, 1.2f, 3.1f, 3.14f}) {
        SmallRig rig;
        rig.update(kPadA);
        // The first tick draws a random phase, so the chosen start has to be written after it.
        test::put_f32(rig.moby(kPadA), st_pad::kPhase, start);
        // The model runs in double precision beside the pad's float phase; the 2e-5 tolerance
        // covers the rounding that builds up over the ticks.
        double model = start;
        for (int k = 0; k < 70; ++k) {
            rig.update(kPadA);
            model += std::numbers::pi / 30;
            if (model >= std::numbers::pi) model -= 2 * std::numbers::pi;
            const float phase = f32_of(rig.moby(kPadA), st_pad::kPhase);
            ASSERT_NEAR(phase, model, 2e-5) << start << " tick " << k;
            ASSERT_TRUE(phase >= -kSmallPi && phase < kSmallPi);
            // Uses the phase after this tick's step. At sin = 1 the value is 128, at 0.9 it is
            // 76.8 cut to 76, and at 0.8 it is 25 and held at 32, so the pad stays dim for most of
            // the cycle.
            const double b = std::clamp(std::trunc((std::sin(double(phase)) * 4 - 3) * 128), 32.0, 128.0);
            const uint32_t c = rig.colour(kPadA);
            ASSERT_NEAR(double(c & 0xFF), b, 1.0) << start << " tick " << k;
            // Multiplying by 0x010101 copies the low byte into the three colour lanes, so this
            // demands an equal grey with the top byte fixed at 0x80.
            ASSERT_EQ(c, (c & 0xFF) * 0x010101u | 0x80000000u);
        }
    }
}

// ---- The drifting mine -----------------------------------------------------------------

TEST(VoruzizMineStart, MeasuresItsLoopAndDrawsItsSpins) {
    SmallRig rig;
    const uint32_t seed = rig.v.level.seed;
    rig.update(kMine);
    const MobyRecord& m = rig.moby(kMine);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(rig.v.level.seed, rand_steps(seed, 5)) << "the coin, three spins, the glow phase";
    const PathPoints& p = rig.game().path_table[static_cast<size_t>(rig.loop)];
    // Each point's w becomes the distance to the next point, and the last one measures back to the
    // first.
    const std::array<float, 4> lengths = {6.0f, std::sqrt(37.0f), std::sqrt(37.0f), 6.0f};
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p[i].w.to_host(), lengths[i]) << i;
    EXPECT_EQ(m.position, p[0]);
    const float dir = f32_of(m, st_mine::kDirection);
    // The coin is the first of the five draws, so it can be worked out from one step of the saved
    // seed. Drawing the spins first would break this line even with the same total.
    EXPECT_EQ(dir, rand_bit16(rand_step(seed)) ? 1.0f : -1.0f);
    // Radians per tick for the three axes: 3 to 6 degrees, 2 to 4 and 1 to 2, each upper bound
    // being twice its lower one.
    const std::array<std::array<float, 2>, 3> spins = {{{0.05235988f, 0.10471976f},
                                                        {0.034906585f, 0.06981317f},
                                                        {0.017453292f, 0.034906585f}}};
    for (uint64_t i = 0; i < 3; ++i) {
        const float s = f32_of(m, st_mine::kSpin + 4 * i);
        EXPECT_GE(s, spins[i][0]);
        EXPECT_LT(s, spins[i][1]);
    }
    for (uint64_t k : {st_mine::kVelocity, st_mine::kVelocity + 4, st_mine::kVelocity + 8}) EXPECT_EQ(f32_of(m, k), 0.0f);
    EXPECT_LE(std::fabs(f32_of(m, st_mine::kGlow)), kSmallPi);
    EXPECT_EQ(m.pvars.size(), st_mine::kBlock);
}

TEST(VoruzizMineStart, StaysIdleWithoutAUsablePath) {
    // A negative index, an existing but empty path, and an index past the end of the table.
    for (const int32_t path : {-1, 2, 40}) {
        SmallRig rig;
        rig.game().path_table.push_back({});  // path 2: empty
        test::put_i32(rig.moby(kMine), st_mine::kPath, path);
        const uint32_t seed = rig.v.level.seed;
        for (int k = 0; k < 5; ++k) rig.update(kMine);
        EXPECT_EQ(rig.moby(kMine).state, 0) << path;
        // An idle mine must not draw at all, or its mere presence would shift the random numbers
        // of other units.
        EXPECT_EQ(rig.v.level.seed, seed) << path;
        EXPECT_EQ(rig.moby(kMine).position, small_point(0, 0, 0)) << path;
    }
}

TEST(VoruzizMineDrift, FollowsItsLoopAroundAndSpins) {
    SmallRig rig;
    rig.update(kMine);
    const std::array<std::array<float, 2>, 4> corners = {{{20, 20}, {26, 20}, {26, 26}, {20, 26}}};
    // Starts huge so that the first distance measured replaces it; afterwards it holds the closest
    // approach to each corner.
    std::array<float, 4> nearest = {1e9f, 1e9f, 1e9f, 1e9f};
    float worst = 0;
    for (int k = 0; k < 600; ++k) {
        rig.update(kMine);
        const MobyRecord& m = rig.moby(kMine);
        const float x = m.position.x.to_host(), y = m.position.y.to_host();
        // Never far outside the square 20..26.
        worst = std::max({worst, 20.0f - x, x - 26.0f, 20.0f - y, y - 26.0f});
        for (size_t i = 0; i < 4; ++i)
            nearest[i] = std::min(nearest[i], std::hypot(x - corners[i][0], y - corners[i][1]));
        // The spin is added every tick, so without wrapping the angle would leave this range long
        // before 600 ticks are over.
        ASSERT_TRUE(std::fabs(m.rotation.x.to_host()) <= kSmallPi);
        ASSERT_GE(m.colour[0], 159);
        ASSERT_EQ(m.colour[3], 255);
        ASSERT_EQ(m.colour[1], m.colour[2]);
    }
    EXPECT_LT(worst, 1.0f);
    // 0.1 a tick goes round the 24.2-long loop more than twice: past every corner.
    for (size_t i = 0; i < 4; ++i) EXPECT_LT(nearest[i], 1.5f) << i;
    EXPECT_EQ(rig.moby(kMine).state, 1);
}

// What set the mine off decides the blast: a touch also hits mobys nearby, while a shot removes
// the mine without that.
TEST(VoruzizMineHits, ExplodesWhenTouchedOrShotButNotByAnotherMine) {
    struct Case {
        const char* name;
        bool touched;
        int hit_from;  // -1: no hit; else the row whose hit it is
        uint64_t source_kind;
        bool blown;
        bool blast;  // mobys within 3.0 are hit
    };
    // The second mine's hit is ignored because of who sent it, so a chain of mines does not set
    // itself off. The last case has source kind 0, so its row number names no moby, and the mine
    // still blows up.
    const Case cases[] = {
        {"nothing", false, -1, 1, false, false},
        {"touched", true, -1, 1, true, true},
        {"shot by the hero", false, 0, 1, true, false},
        {"hit by another mine", false, int(kOtherMine), 1, false, false},
        {"a hit of no moby", false, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SmallRig rig;
        // The first tick moves the mine out of state 0; hits and touches are tried on a mine that
        // is already drifting.
        rig.update(kMine);
        if (c.touched) {
            rig.v.level.hero.collision_hit_kind = 1;
            rig.v.level.hero.collision_hit_moby = kMine;
        }
        if (c.hit_from >= 0) {
            // Submitted before the tick, so the mine finds the entry in its damage slot when it
            // updates.
            HitTemplate h;
            h.source_kind = c.source_kind;
            h.source = static_cast<uint64_t>(c.hit_from);
            h.hit_kind = 0x10000;
            h.strength = Ps2Float::from_host(1.0f);
            h.direction_present = 1;
            damage_submit(rig.v.level.table, rig.game().damage_table, kMine, h);
        }
        rig.update(kMine);
        EXPECT_EQ(rig.gone(kMine), c.blown) << c.name;
        EXPECT_EQ(rig.events(kMine, 0), c.blown ? 1u : 0u) << c.name;
        // The rig records the sphere queries made of it. The blast is recognised by its radius of
        // 3.0 and by the mine leaving itself out; other queries in the list do not matter.
        const auto& asked = rig.v.level.rig->neighbours.sphere_asked;
        const bool blast = std::any_of(asked.begin(), asked.end(), [](const auto& q) {
            return q.ignore_index == kMine && q.radius.to_host() == 3.0f;
        });
        EXPECT_EQ(blast, c.blast) << c.name;
    }
}

TEST(VoruzizMineHits, AnEntryWithoutALiveBitIsDroppedAndHarmsNothing) {
    SmallRig rig;
    rig.update(kMine);
    HitTemplate h;
    h.source_kind = 1;
    h.source = 0;
    h.hit_kind = 0x40000;
    h.strength = Ps2Float::from_host(1.0f);
    damage_submit(rig.v.level.table, rig.game().damage_table, kMine, h);
    // Makes sure the hit really took a slot. Without this the final check for 255, the empty
    // value, would pass even if nothing had been submitted.
    ASSERT_NE(rig.moby(kMine).damage_slot, 255);
    rig.update(kMine);
    EXPECT_FALSE(rig.gone(kMine));
    EXPECT_EQ(rig.moby(kMine).damage_slot, 255);
}

// ---- The tilt pad ----------------------------------------------------------------------

float tilt_degrees(const MobyRecord& m) {
    // Element 10 is the z lane of the up axis, which is the cosine of the tilt for a unit axis.
    // The clamp matters because rounding can give slightly more than 1, where acos returns NaN.
    const double z = std::clamp(double(m.matrix[10].to_host()), -1.0, 1.0);
    return float(std::acos(z) * 180.0 / std::numbers::pi);
}

TEST(VoruzizTiltPadStart, RisesLevelAndClearsItsTurn) {
    SmallRig rig;
    // A flag set beforehand shows that the start adds 0x0100 to the flags instead of replacing
    // them: 0x0004 becomes 0x0104.
    rig.moby(kTilt).flags = 0x0004;
    rig.update(kTilt);
    const MobyRecord& m = rig.moby(kTilt);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.flags, 0x0104);
    EXPECT_FLOAT_EQ(m.position.z.to_host(), 1.35f);
    EXPECT_EQ(m.rotation, Ps2Vec{});
    EXPECT_EQ(i32_of(m, st_tilt::kStarted), 1);
    EXPECT_EQ(m.pvars.size(), st_tilt::kBlock);
    // The turn from the heading it had (0.25) to none, published at 32.
    EXPECT_NEAR(f32_of(m, st_tilt::kMotion + 8), -0.25f, 1e-6f);
    // The heading no longer changes on the second tick, so all eight floats of the published
    // motion must return to zero instead of repeating the first turn.
    rig.update(kTilt);
    for (uint64_t k = 0; k < 32; k += 4) EXPECT_EQ(f32_of(rig.moby(kTilt), st_tilt::kMotion + k), 0.0f) << k;
}

// Whatever the level block held, the first tick starts from a still spring:
// with the hero on it at once, it leans exactly as from a block of zeros.
TEST(VoruzizTiltPadStart, StartsFromAStillSpringWhateverItsBlockHeld) {
    for (const bool hero_on : {false, true}) {
        SmallRig rig, clean;
        // Every word now reads 0x41414141, including kStarted, so the first tick cannot take a
        // nonzero kStarted as a sign that set-up is done.
        rig.moby(kTilt).pvars.assign(st_tilt::kBlock, 0x41);
        for (SmallRig* r : {&rig, &clean}) {
            const Ps2Vec p = r->moby(kTilt).position;
            // The position is read before the first tick, so the 0.35 the pad is about to rise is
            // added here to put the hero level with it afterwards.
            r->v.put_hero(p.x.to_host() + 1.5f, p.y.to_host(), p.z.to_host() + 0.35f);
            if (hero_on) r->v.stand_on(kTilt);
            r->update(kTilt);
        }
        const MobyRecord& m = rig.moby(kTilt);
        EXPECT_EQ(m.matrix, clean.moby(kTilt).matrix) << hero_on;
        // Compares the words as integers, so even a difference in the sign of a zero between the
        // two blocks would be seen.
        for (uint64_t k = st_tilt::kSpring; k < st_tilt::kSpare + 4; k += 4)
            EXPECT_EQ(i32_of(m, k), i32_of(clean.moby(kTilt), k)) << hero_on << " " << k;
        EXPECT_EQ(i32_of(m, st_tilt::kStarted), 1);
        EXPECT_EQ(f32_of(m, st_tilt::kSpare), 0.0f);
    }
}

// The creak wants the up axis more than 0.1 away from its target in a lane.
TEST(VoruzizTiltPadCreak, WantsMoreThanATenthInALane) {
    struct Case {
        std::array<float, 3> up;
        bool creaks;
    };
    // The hero is away, so the target is level, (0, 0, 1). A lane off by exactly 0.1 stays silent
    // and 0.10001 creaks. The z lane counts as well: 1.2 is 0.2 away and creaks, 0.95 is only 0.05
    // away.
    const Case cases[] = {{{0.1f, 0, 1}, false},      {{0.10001f, 0, 1}, true}, {{0, 0.1f, 1}, false},
                          {{0, -0.10001f, 1}, true},  {{0, 0, 1.2f}, true},     {{0, 0, 0.95f}, false}};
    for (const Case& c : cases) {
        SmallRig rig;
        rig.update(kTilt);
        // Elements 8 to 10 are the up axis. They are written after the start tick, so the next
        // update compares these very values.
        for (size_t i = 0; i < 3; ++i) rig.moby(kTilt).matrix[8 + i] = Ps2Float::from_host(c.up[i]);
        rig.update(kTilt);
        EXPECT_EQ(rig.events(kTilt, 8), c.creaks ? 1u : 0u) << c.up[0] << " " << c.up[1] << " " << c.up[2];
    }
}

// The three axes get w = 0; the fourth row (the translation) is left alone.
TEST(VoruzizTiltPadLean, RebuildsTheAxesOnlyAndZeroesTheirFourthLanes) {
    SmallRig rig;
    // Nonzero values are planted in the fourth lanes, and distinct ones in the translation, so
    // that clearing the first and keeping the second both become visible.
    for (size_t k : {3, 7, 11}) rig.moby(kTilt).matrix[k] = Ps2Float::from_host(0.5f);
    for (size_t k : {12, 13, 14}) rig.moby(kTilt).matrix[k] = Ps2Float::from_host(float(k));
    for (int t = 0; t < 3; ++t) rig.update(kTilt);
    const MobyRecord& m = rig.moby(kTilt);
    for (size_t k : {3, 7, 11}) EXPECT_EQ(m.matrix[k].to_host(), 0.0f) << k;
    for (size_t k : {12, 13, 14}) EXPECT_EQ(m.matrix[k].to_host(), float(k)) << k;
    EXPECT_EQ(m.matrix[15].to_host(), 1.0f);
}

// Where the hero stands, relative to the pad, and the tilt it settles at:
// toward him by the angle of his point 2.0 below his feet, at most 10 degrees.
TEST(VoruzizTiltPadLean, SettlesTowardTheHeroAtMostTenDegrees) {
    struct Case {
        const char* name;
        std::array<float, 3> offset;
        bool stands;
        float degrees;
    };
    // The expected angle is atan(sideways distance / (height + 2)): 0.2 aside at height 5 gives
    // atan(0.2 / 7), about 1.6 degrees. At 1.5 aside and height 0 it would be about 37 and is held
    // to 10. At the centre the formula gives over 2 degrees, yet the pad must stay level.
    const Case cases[] = {
        {"at the centre", {0.05f, -0.09f, 0.5f}, true, 0.0f},
        {"a little aside", {0.2f, 0.0f, 5.0f}, true, float(std::atan(0.2 / 7.0) * 180 / std::numbers::pi)},
        {"just off the centre", {0.0f, 0.15f, 5.0f}, true, float(std::atan(0.15 / 7.0) * 180 / std::numbers::pi)},
        {"off the centre in x only", {-0.12f, 0.05f, 5.0f}, true,
         float(std::atan(std::hypot(0.12, 0.05) / 7.0) * 180 / std::numbers::pi)},
        {"near the edge", {1.5f, 0.0f, 0.0f}, true, 10.0f},
        {"diagonal", {-1.0f, 1.0f, 0.0f}, true, 10.0f},
        {"beside it, not on it", {1.5f, 0.0f, 0.0f}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SmallRig rig;
        rig.update(kTilt);
        // Read after the start tick, since the pad has risen by then and the offsets are meant
        // from its final height.
        const Ps2Vec p = rig.moby(kTilt).position;
        rig.v.put_hero(p.x.to_host() + c.offset[0], p.y.to_host() + c.offset[1], p.z.to_host() + c.offset[2]);
        if (c.stands) rig.v.stand_on(kTilt);
        float most = 0;
        for (int k = 0; k < 600; ++k) {
            rig.update(kTilt);
            // The largest tilt on the way is kept too, because a spring may swing past its resting
            // place and the limit of 10 degrees holds during the swing as well.
            most = std::max(most, tilt_degrees(rig.moby(kTilt)));
        }
        const MobyRecord& m = rig.moby(kTilt);
        EXPECT_NEAR(tilt_degrees(m), c.degrees, 0.05f) << c.name;
        EXPECT_LE(most, 10.0005f) << c.name;
        EXPECT_EQ(m.scene_state, c.stands ? 1 : 0) << c.name;
        // The level cases are skipped, as they have no direction to compare. The smallest leaning
        // case is just above 1 degree.
        if (c.degrees > 1.0f) {
            // Leaning toward him: the up axis points his way in x and y.
            const float ux = m.matrix[8].to_host(), uy = m.matrix[9].to_host();
            EXPECT_GT(ux * c.offset[0] + uy * c.offset[1], 0.0f) << c.name;
            // The cross product in x and y vanishes when the lean is in line with the hero's
            // offset; the dot product above rules out leaning directly away from him.
            EXPECT_NEAR(uy * c.offset[0] - ux * c.offset[1], 0.0f, 1e-5f) << c.name;
        }
        // The axes stay a right-handed orthonormal frame.
        const auto row = [&](int r) {
            return std::array<float, 3>{m.matrix[4 * r].to_host(), m.matrix[4 * r + 1].to_host(),
                                        m.matrix[4 * r + 2].to_host()};
        };
        const auto a = row(0), b = row(1), u = row(2);
        EXPECT_NEAR(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], 0.0f, 1e-5f) << c.name;
        EXPECT_NEAR(b[0] * u[0] + b[1] * u[1] + b[2] * u[2], 0.0f, 1e-5f) << c.name;
        // The first axis must equal the second crossed with the third, checked here in its x lane;
        // a mirrored frame would give the opposite sign.
        EXPECT_NEAR(b[1] * u[2] - b[2] * u[1], a[0], 1e-5f) << c.name;
    }
}

TEST(VoruzizTiltPadLean, HangingOnItsLedgeCountsAsStandingOnIt) {
    // The walking case is the control: the ledge fields still name the pad, but the hero is not in
    // the ledge state, so they must not count.
    for (const uint32_t kind : {hero_kind::kLedge, hero_kind::kWalk}) {
        SmallRig rig;
        rig.update(kTilt);
        const Ps2Vec p = rig.moby(kTilt).position;
        rig.v.put_hero(p.x.to_host() + 1.5f, p.y.to_host(), p.z.to_host() - 1.0f);
        rig.v.level.hero.ledge_hit_kind = 1;
        rig.v.level.hero.ledge_hit_moby = kTilt;
        rig.v.level.hero.state_kind = kind;
        for (int k = 0; k < 300; ++k) rig.update(kTilt);
        EXPECT_EQ(tilt_degrees(rig.moby(kTilt)) > 5.0f, kind == hero_kind::kLedge) << kind;
    }
}

TEST(VoruzizTiltPadCreak, SoundsAtMostOncePerSixtyScaledTicks) {
    struct Case {
        float frame_scale;
        int gap;
    };
    // The gap in updates is 60 times the frame scale, so at 0.5 the wait may end after 30 updates.
    for (const Case c : {Case{1.0f, 60}, Case{0.5f, 30}}) {
        SmallRig rig;
        rig.game().frame_time_factor = Ps2Float::from_host(c.frame_scale);
        rig.update(kTilt);
        const Ps2Vec p = rig.moby(kTilt).position;
        std::vector<int> creaks;
        for (int k = 0; k < 400; ++k) {
            // On and off the edge every 20 ticks: far from its target each time.
            if (k % 40 == 0) {
                rig.v.put_hero(p.x.to_host() + 1.5f, p.y.to_host(), p.z.to_host());
                rig.v.stand_on(kTilt);
            } else if (k % 40 == 20) {
                rig.v.step_off();
            }
            // The event count only tells of a new creak by its growth across the update, so it is
            // taken just before.
            const size_t before = rig.events(kTilt, 8);
            rig.update(kTilt);
            if (rig.events(kTilt, 8) > before) creaks.push_back(k);
        }
        // With fewer than two creaks the gap loop below would check nothing and still pass.
        ASSERT_GE(creaks.size(), 2u) << c.frame_scale;
        for (size_t i = 1; i < creaks.size(); ++i) EXPECT_GE(creaks[i] - creaks[i - 1], c.gap) << c.frame_scale;
        EXPECT_EQ(creaks.front(), 0) << "the first step onto it creaks at once";
    }
}

TEST(VoruzizTiltPadCreak, StaysQuietWhileItHardlyMoves) {
    SmallRig rig;
    rig.update(kTilt);
    const Ps2Vec p = rig.moby(kTilt).position;
    // This is the lean of about 1.6 degrees. The up axis moves by roughly 0.03 in x, well under
    // the 0.1 that a creak needs.
    rig.v.put_hero(p.x.to_host() + 0.2f, p.y.to_host(), p.z.to_host() + 5.0f);
    rig.v.stand_on(kTilt);
    for (int k = 0; k < 300; ++k) rig.update(kTilt);
    EXPECT_EQ(rig.events(kTilt, 8), 0u);
}

// ---- Headless ----------------------------------------------------------------------------

// Two st_pads (one by its finished group), the drifting mine touched at tick
// 420, a second mine without a path, and the tilt pad stepped on and off.
struct SmallRun {
    // Group 3 is marked finished before the first tick, because pad B consults it during its
    // set-up. Pad A has its switch off and has to wait for the hero.
    SmallRig rig;
    SmallRun() { rig.v.groups.states[kPadGroup] = 255; }
    // Changes to the hero come before the updates, so they take effect in the same tick.
    void tick(uint64_t t) {
        HeroRecord& hero = rig.v.level.hero;
        if (t == 30) {
            rig.v.put_hero(10, 10, 1);
            rig.v.stand_on(kPadA);
        }
        if (t == 60) {
            rig.v.put_hero(41.2f, 39.4f, 1.4f);
            rig.v.stand_on(kTilt);
        }
        // Leaves 400 ticks for the pad to swing back, which the check for less than 0.5 degrees at
        // the end needs.
        if (t == 200) rig.v.step_off();
        if (t == 420) {
            hero.collision_hit_kind = 1;
            hero.collision_hit_moby = kMine;
        }
        // The touch lasts a single tick, which is enough to blow the mine up.
        if (t == 421) hero.collision_hit_kind = 0;
        // The fixed row order is part of the pinned result, since the units draw from one shared
        // seed. Rows that are gone are not updated again.
        for (uint64_t row : {kPadA, kPadB, kMine, kTilt, kOtherMine})
            if (!rig.gone(row)) rig.update(row);
    }
};

void small_digest(Digest& d, const std::unique_ptr<SmallRun>& r) { test::digest_fields(d, r->rig.v.level); }

// Digests of the level's fields after the 600-tick run, looked up by name. A change in the number
// or order of random draws, or in the update order, can move them even when the other tests still
// pass.
const test::GoldenDigests kSmallGoldens[] = {
    {"VoruzizSmall", 600, 0xe102ab2d22c0595a,
     {0x31fe37865608046b, 0xea01c6ca6563f3e0, 0x9dddbf3ff142eb56, 0x420f986b34894841, 0xba06a0b71e4a8d2e,
      0xc7b5ea1a6397a11a, 0x1c18fa1afe86d2d5, 0x29f0d3005b12450b, 0x9c6cbfde3a25c607, 0x51aab0d11e7fd159,
      0xda3060837a19c800}},
};

TEST(VoruzizSmallHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SmallRun>(); };
    const auto tick = [](std::unique_ptr<SmallRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, small_digest, 600);
    // A second run from a new rig has to give the same digests, which separates a result that
    // varies between runs from one that has merely changed from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, small_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSmallGoldens, "VoruzizSmall", digests));
    // run_headless hands back digests, not the run itself, so the same ticks are played once more
    // to look at the units' final states.
    auto run = build();
    for (uint64_t t = 0; t < 600; ++t) tick(run, t);
    EXPECT_EQ(run->rig.moby(kPadA).state, st_pads::kPressed);
    // Pad A was pressed by the hero at tick 30 and so ends with scene state 1; pad B was pressed
    // from its group on the first tick and has 2.
    EXPECT_EQ(run->rig.moby(kPadA).scene_state, 1);
    EXPECT_EQ(run->rig.moby(kPadB).state, st_pads::kPressed);
    EXPECT_EQ(run->rig.moby(kPadB).scene_state, 2);
    EXPECT_TRUE(run->rig.gone(kMine));
    EXPECT_EQ(run->rig.moby(kOtherMine).state, 0);
    EXPECT_LT(tilt_degrees(run->rig.moby(kTilt)), 0.5f);
}

}  // namespace
}  // namespace qz::game
