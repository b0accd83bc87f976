// The floating mine: the ground height, arming (placed, carried, a carrier
// word naming no moby), the spin draws, the pulse, the hover on level 16
// only, the carried mine's removal off a grind, what sets it off and what
// its blast reaches, the hidden placed mine's return out of view, the short
// block, and a headless run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vmn_h = creature_host;
namespace vmn_p = vazida_mine_pvar;
namespace vmn_s = vazida_mine_state;

// Row 1 is the mine under test unless a test names another row. Carrier words hold a row plus one,
// so row 2 is named by the word 3.
constexpr uint64_t kVmnMine = 1;
constexpr uint64_t kVmnOther = 2;
constexpr float kVmnPi = 3.1415927f;
// This is pi/60 radians, the amount the glow phase gains in one tick, so a full cycle takes 120
// ticks.
constexpr float kVmnStep = 0.05235988f;

// The hero starts out grinding because on level 16 a spawned mine is removed while he is not; a
// test that wants that removal changes state_kind itself. The seed is fixed so that random draws
// can be predicted.
struct MineRig : test::VazidaLevel {
    // The view from (100, 80, 9) looking along +y at a mine at (100, 110).
    ViewRecord toward = view_frustum_record({100, 80, 9}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
    // The side vector flips together with the forward one, so both records keep the same
    // handedness and differ only by a half turn about z.
    ViewRecord away = view_frustum_record({100, 80, 9}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
    MineRig() {
        ctx.seed = 0x2468u;
        ctx.hero.state_kind = hero_kind::kGrind;
    }
    float f(uint64_t at, uint64_t row = kVmnMine) { return vmn_h::pvar_f32(ctx.table, row, at); }
    void set(uint64_t at, float v, uint64_t row = kVmnMine) { vmn_h::set_pvar_f32(ctx.table, row, at, v); }
    float z(uint64_t row = kVmnMine) { return moby(row).position.z.to_host(); }
    // The frame counter moves before the update, and only the given row runs. Ticking two rows in
    // turn would therefore advance the frame twice.
    void tick(uint64_t row = kVmnMine) {
        ++ctx.frame;
        vazida_mine_update(ctx, row);
    }
    // Nothing in the rig clears these two fields, so the touch stays in force for later ticks
    // until the test resets them.
    void touch(uint64_t row = kVmnMine) {
        ctx.hero.collision_hit_kind = 1;
        ctx.hero.collision_hit_moby = row;
    }
    // The hit goes in through damage_submit rather than by poking the row, so the mine finds it
    // through its damage slot. The default hit_kind counts as live; the value 0x40000 used further
    // down does not.
    void strike(uint64_t row, uint64_t source_kind, uint64_t source, int32_t hit_kind = 0x10000) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = source;
        h.hit_kind = hit_kind;
        h.strength = vmn_h::w(1.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // An armed placed mine at rest over the floor (z 8.7).
    void armed(uint64_t row = kVmnMine, float x = 100, float y = 110) {
        // Setting the state by hand skips the arming tick, so no random numbers are drawn. The
        // rest height equals z, which gives the hover a gap of zero, and being non-negative it is
        // not measured again.
        mine(row, x, y, 8.7f);
        moby(row).state = vmn_s::kArmed;
        set(vmn_p::kRest, 8.7f, row);
    }
};

// ---- The ground and the pulse ----------------------------------------------------------

TEST(VazidaMine, TheGroundHeightIsTheFloorUnderTheMinePlusSevenTenths) {
    struct Case {
        const char* what;
        float x, z;
        float height;
    };
    // The floor lies at 8.0, and the probe starts at z + 0.5. From 7.55 it starts at 8.05 and
    // finds the floor, giving 8.0 + 0.7 = 8.7. From 7.45 it starts at 7.95, misses, and the ground
    // counts as 0, which leaves 0.7.
    const Case cases[] = {
        {"above the floor", 100, 12, 8.7f},
        {"just above it", 100, 7.6f, 8.7f},  // the probe starts 0.5 higher
        {"below the floor", 100, 7.4f, 0.7f},
        {"0.45 below it", 100, 7.55f, 8.7f},
        {"0.55 below it", 100, 7.45f, 0.7f},
        {"over no ground", 60, 12, 0.7f},
        {"on the ramp", 168, 14, 10.0f + 0.7f},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.mine(kVmnMine, c.x, 110, c.z);
        EXPECT_NEAR(vazida_mine_ground_height(r.ctx, kVmnMine), c.height, 0.02f) << c.what;
    }
}

TEST(VazidaMine, TheGlowFollowsTheSineOfItsPhase) {
    struct Case {
        const char* what;
        float phase;  // before the tick
        float after;
        std::array<uint8_t, 4> colour;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The phase advances before the colour is made, so the first three cases start one step short
    // of the angle they check. A NaN phase stays NaN, yet the colour comes out as it does for a
    // sine of 0.
    const Case cases[] = {
        {"phase 0", -kVmnStep, 0.0f, {207, 48, 48, 255}},
        {"a quarter turn", kVmnPi / 2 - kVmnStep, kVmnPi / 2, {255, 80, 80, 255}},
        {"minus a quarter", -kVmnPi / 2 - kVmnStep, -kVmnPi / 2, {159, 16, 16, 255}},
        {"wrapped past pi", kVmnPi - 0.01f, (kVmnPi - 0.01f + kVmnStep + -kVmnPi) + -kVmnPi, {0, 0, 0, 255}},
        {"below minus pi", -kVmnPi - 0.2f, (-kVmnPi - 0.2f + kVmnStep + kVmnPi) + kVmnPi, {0, 0, 0, 255}},
        {"not a number", nan, nan, {207, 48, 48, 255}},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.armed();
        r.set(vmn_p::kGlow, c.phase);
        r.tick();
        const float after = r.f(vmn_p::kGlow);
        // NaN compares unequal to itself, so this case needs its own check.
        if (std::isnan(c.after)) {
            EXPECT_TRUE(std::isnan(after)) << c.what;
        } else {
            EXPECT_FLOAT_EQ(after, c.after) << c.what;
        }
        const float s = std::sin(after);
        std::array<uint8_t, 4> want = c.colour;
        // Red runs from 159 to 255, so a 0 in the table can mark a colour to be computed here. The
        // cast truncates toward zero before the base is added: a phase of about -3.099 has a sine
        // near -0.042, so red is 207 - 2 = 205 and green is 48 - 1 = 47.
        if (c.colour[0] == 0) {
            want = {static_cast<uint8_t>(static_cast<int>(48.0f * s) + 207),
                    static_cast<uint8_t>(static_cast<int>(32.0f * s) + 48),
                    static_cast<uint8_t>(static_cast<int>(32.0f * s) + 48), 255};
        }
        EXPECT_EQ(r.moby(kVmnMine).colour, want) << c.what;
    }
}

TEST(VazidaMine, TheSpinTurnsEachAxisByItsRateWithinPlusMinusPi) {
    MineRig r;
    r.armed();
    // The three rates are consecutive floats, x, y and z, four bytes apart from kSpin.
    r.set(vmn_p::kSpin, 0.1f);
    r.set(vmn_p::kSpin + 4, -0.2f);
    r.set(vmn_p::kSpin + 8, 0.05f);
    MobyRecord& m = r.moby(kVmnMine);
    m.rotation.x = vmn_h::w(3.1f);
    m.rotation.y = vmn_h::w(-3.0f);
    m.rotation.z = vmn_h::w(1.0f);
    r.tick();
    // The sum 3.2 passes pi and comes back by two steps of pi, to about -3.083. The y axis mirrors
    // this from -3.2 to about 3.083, and z stays in range and is not wrapped.
    EXPECT_FLOAT_EQ(m.rotation.x.to_host(), ((3.1f + 0.1f) + -kVmnPi) + -kVmnPi);
    EXPECT_FLOAT_EQ(m.rotation.y.to_host(), ((-3.0f + -0.2f) + kVmnPi) + kVmnPi);
    EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 1.05f);
}

// ---- Arming ----------------------------------------------------------------------------

TEST(VazidaMine, APlacedMineSitsOnTheGroundAndDrawsItsThreeSpinRates) {
    MineRig r;
    r.mine(kVmnMine, 100, 110, 12);
    // The expected rates come from a local copy of the seed, leaving the level's own seed for the
    // mine to draw from. The order x, y, z matters, since each draw moves the seed. In degrees per
    // tick the ranges are 0.6 to 1.2, 0.4 to 0.8 and 0.2 to 0.4.
    uint32_t seed = r.ctx.seed;
    const float sx = ps2_rand_float(seed, vmn_h::w(0.010471975f), vmn_h::w(0.02094395f)).to_host();
    const float sy = ps2_rand_float(seed, vmn_h::w(0.006981317f), vmn_h::w(0.013962634f)).to_host();
    const float sz = ps2_rand_float(seed, vmn_h::w(0.0034906585f), vmn_h::w(0.006981317f)).to_host();
    const uint32_t before = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.moby(kVmnMine).state, vmn_s::kArmed);
    // Exactly three steps: an extra draw here would shift the random numbers of whatever draws
    // next.
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 3u);
    EXPECT_EQ(r.f(vmn_p::kSpin), sx);
    EXPECT_EQ(r.f(vmn_p::kSpin + 4), sy);
    EXPECT_EQ(r.f(vmn_p::kSpin + 8), sz);
    EXPECT_NEAR(r.z(), 8.7f, 0.02f);
    // Arming puts the mine on the ground but leaves the rest height at its negative mark, so the
    // next tick, the first one in the armed state, does the measuring.
    EXPECT_EQ(r.f(vmn_p::kRest), -1.0f) << "measured once armed";
    EXPECT_EQ(r.moby(kVmnMine).rotation.x.to_host(), sx) << "and it spins the same tick";
    EXPECT_NE(r.moby(kVmnMine).colour[3], 0);
}

TEST(VazidaMine, ACarriedMineWaitsForItsCarrierToStopBeingUpdated) {
    MineRig r;
    r.mine(kVmnOther, 120, 110, 14);
    r.moby(kVmnOther).class_id = 932;
    r.moby(kVmnOther).state = 3;
    // The carrier word is the carrier's row plus one, which leaves 0 free to mean no carrier.
    r.mine(kVmnMine, 100, 110, 14, static_cast<int32_t>(kVmnOther) + 1);
    const uint32_t before = r.ctx.seed;
    for (int k = 0; k < 500; ++k) r.tick();
    EXPECT_EQ(r.moby(kVmnMine).state, vmn_s::kIdle) << "however long";
    EXPECT_EQ(r.ctx.seed, before) << "no draws";
    EXPECT_EQ(r.z(), 14.0f) << "carried where it is";
    // A state of 128 or more marks a row that is no longer updated. The pair 127 and 128 pins that
    // boundary: the mine still waits at the first and arms at the second.
    for (const uint8_t s : {uint8_t{127}, uint8_t{128}}) {
        r.moby(kVmnOther).state = s;
        r.tick();
        EXPECT_EQ(r.moby(kVmnMine).state, s >= 128 ? vmn_s::kArmed : vmn_s::kIdle) << int(s);
    }
    // Unlike a placed mine, a carried one arms without drawing spin rates, so the seed is
    // untouched even after the change of state.
    EXPECT_EQ(r.ctx.seed, before) << "the drone gives it its spin";
}

TEST(VazidaMine, ACarrierWordNamingNoMobyMakesAPlacedMine) {
    const int32_t size = static_cast<int32_t>(MineRig().ctx.table.size());
    // The words that name a row run from 1, which is row 0, to size, which is the last row. The
    // smallest int32 is included because taking one from it does not fit in 32 bits.
    for (const int32_t word : {0, 1, -7, std::numeric_limits<int32_t>::min(), size, size + 1, 100000}) {
        MineRig r;
        r.mine(kVmnMine, 100, 110, 12, word);
        const uint32_t before = r.ctx.seed;
        r.tick();
        const bool placed = word <= 0 || word > size;
        EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), placed ? 3u : 0u) << word << " of " << size;
        // For a word that does name a row only the absence of draws is checked, because whether
        // the mine arms depends on the state of that row.
        if (placed) {
            EXPECT_EQ(r.moby(kVmnMine).state, vmn_s::kArmed) << word;
        }
    }
}

// ---- The hover -------------------------------------------------------------------------

TEST(VazidaMine, OnLevel16AnArmedMineSettlesAtItsRestHeight) {
    MineRig r;
    r.armed();
    // The mine starts 2.3 above its rest height, and the negative rest makes the first tick
    // measure the ground and take its first step at once.
    r.moby(kVmnMine).position.z = vmn_h::w(11.0f);
    r.set(vmn_p::kRest, -1.0f);
    r.tick();
    EXPECT_NEAR(r.f(vmn_p::kRest), 8.7f, 0.02f) << "measured on the first armed tick";
    const float rest = r.f(vmn_p::kRest);
    // v += 0.03 gap - 0.3 v, at most |gap|; z += v.
    float v = 0.0f, z = 11.0f;
    // With no speed yet the damping term is zero: the gap 8.7 - 11.0 = -2.3 gives v = -0.069 and z
    // = 10.931. The next tick has a gap of -2.231 and gives v = -0.069 - 0.0669 + 0.0207, about
    // -0.115.
    v = 0.03f * (rest - z);
    z += v;
    EXPECT_NEAR(r.f(vmn_p::kLift), v, 1e-6f);
    EXPECT_NEAR(r.z(), z, 1e-5f);
    for (int k = 0; k < 40; ++k) {
        r.tick();
        const float gap = rest - z;
        v = v + 0.03f * gap - 0.3f * v;
        // The speed is limited to the size of the gap with its sign kept, so a step toward the
        // rest height can reach it but not pass it. The speed is updated and limited before z
        // moves, and this model must keep that order to match.
        if (std::fabs(v) > std::fabs(gap)) v = std::copysign(std::fabs(gap), v);
        z += v;
    }
    EXPECT_NEAR(r.z(), z, 1e-4f) << "the damped step";
    for (int k = 0; k < 600; ++k) r.tick();
    EXPECT_NEAR(r.z(), rest, 1e-3f);
    EXPECT_EQ(r.f(vmn_p::kRest), rest) << "measured once";
}

TEST(VazidaMine, OnlyANegativeRestHeightIsMeasured) {
    struct Case {
        float rest;
        bool measured;
    };
    // The test is by value, not by sign bit: -0.0 counts as not negative and is kept. With a rest
    // of 0 the first step is 0.03 * (0 - 8.7) = -0.261, so even a height below the floor is
    // followed as given.
    for (const Case c : {Case{-1.0f, true}, Case{-0.001f, true}, Case{-0.0f, false}, Case{0.0f, false},
                         Case{0.5f, false}, Case{20.0f, false}}) {
        MineRig r;
        r.armed();
        r.set(vmn_p::kRest, c.rest);
        r.tick();
        if (c.measured) {
            EXPECT_NEAR(r.f(vmn_p::kRest), 8.7f, 0.02f) << c.rest;
        } else {
            EXPECT_EQ(r.f(vmn_p::kRest), c.rest) << c.rest;
            EXPECT_NEAR(r.f(vmn_p::kLift), 0.03f * (c.rest - 8.7f), 1e-5f) << c.rest << ": toward it";
        }
    }
}

TEST(VazidaMine, HeightsPastTheIeeeRangeAreStoredAsTheLargestFiniteFloat) {
    // The console's largest magnitude (exponent 255) in the rest height and
    // the speed: the step and the new height both land past the IEEE range.
    MineRig r;
    r.armed();
    // As a host float these bits are a NaN, so they are written and read back as raw words instead
    // of through set() and f().
    pvar_write_u32(r.ctx.table, kVmnMine, vmn_p::kRest, 0x7FFFFFFFu);
    pvar_write_u32(r.ctx.table, kVmnMine, vmn_p::kLift, 0x7FFFFFFFu);
    r.moby(kVmnMine).position.z = vmn_h::w(3.0e38f);
    r.tick();
    // The gap is about 6.8e38 - 3.0e38 = 3.8e38 and limits the speed, which is still above the
    // largest finite float, about 3.4e38. Both results are therefore stored as 0x7F7FFFFF rather
    // than as infinity.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kVmnMine, vmn_p::kLift), 0x7F7FFFFFu);
    EXPECT_EQ(r.moby(kVmnMine).position.z.bits, 0x7F7FFFFFu);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kVmnMine, vmn_p::kRest), 0x7FFFFFFFu) << "not negative: kept";
}

TEST(VazidaMine, OffLevel16ItNeitherHoversNorLeaves) {
    MineRig r;
    r.game().current_level = 15;
    // A row at or past first_dynamic counts as spawned. With the hero walking, this mine would be
    // removed on level 16, so its survival here comes from the level number alone.
    const uint64_t spawned = r.ctx.table.first_dynamic + 1;
    r.mine(spawned, 104, 110, 11.0f, 0);
    r.moby(spawned).state = vmn_s::kArmed;
    r.set(vmn_p::kRest, -1.0f, spawned);
    r.ctx.hero.state_kind = hero_kind::kWalk;
    r.tick(spawned);
    EXPECT_FALSE(r.gone(spawned));
    EXPECT_EQ(r.z(spawned), 11.0f);
    EXPECT_EQ(r.f(vmn_p::kRest, spawned), -1.0f);
    EXPECT_NE(r.moby(spawned).colour[3], 0) << "it still glows";
    r.touch(spawned);
    r.tick(spawned);
    EXPECT_TRUE(r.gone(spawned)) << "it still explodes";
}

TEST(VazidaMine, ACarriedMineOnLevel16GoesWhileTheHeroIsNotGrinding) {
    struct Case {
        uint32_t kind;
        bool spawned;
        bool gone, event;  // the touch explodes it unless it went first
    };
    // The order inside one tick is hover, removal, then the blast test. A walking hero removes the
    // spawned mine before its touch is looked at, so no event is raised; a grinding hero leaves it
    // to explode, which also removes it. The placed mine is not subject to the removal and
    // explodes as usual.
    const Case cases[] = {{hero_kind::kGrind, true, true, true},
                          {hero_kind::kWalk, true, true, false},
                          {hero_kind::kJump, true, true, false},
                          {hero_kind::kWalk, false, false, true}};
    for (const Case& c : cases) {
        MineRig r;
        // These are the two rows on either side of the boundary: the first spawned one and the
        // last placed one.
        const uint64_t row = c.spawned ? r.ctx.table.first_dynamic : r.ctx.table.first_dynamic - 1;
        r.armed(row);
        r.moby(row).position.z = vmn_h::w(9.5f);
        r.ctx.hero.state_kind = c.kind;
        r.touch(row);
        const size_t events = r.game().moby_events.size();
        r.tick(row);
        EXPECT_EQ(r.gone(row), c.gone) << c.kind << " " << c.spawned;
        EXPECT_EQ(r.game().moby_events.size() > events, c.event) << c.kind << " " << c.spawned;
        // With a rest of 8.7 the step is 0.03 * -0.8 = -0.024, so z becomes 9.476. That holds even
        // for a mine removed in the same tick, since the hover comes first.
        EXPECT_LT(r.z(row), 9.5f) << "after the hover step";
    }
}

// ---- What sets it off ------------------------------------------------------------------

TEST(VazidaMine, HitsAndTouchesSetItOffAndOnlyATouchGivesTheBlastReach) {
    enum class Hit { None, Kind0, Kind2, From643, FromOther, FromNowhere, Dead };
    struct Case {
        const char* what;
        Hit hit;
        bool touched;
        bool off;
    };
    // A kind-0 hit sets the mine off whatever its source, and a kind-1 hit does so unless the
    // source row is of class 643. A source past the end of the table has no class to compare and
    // counts as any other shot. A touch works on its own and is not masked by a hit that is
    // ignored.
    const Case cases[] = {
        {"nothing", Hit::None, false, false},
        {"a touch", Hit::None, true, true},
        {"a kind-0 hit", Hit::Kind0, false, true},
        {"a kind-0 hit and a touch", Hit::Kind0, true, true},
        {"a kind-2 hit", Hit::Kind2, false, false},
        {"a shot from class 643", Hit::From643, false, false},
        {"a shot from class 643 and a touch", Hit::From643, true, true},
        {"a shot from another class", Hit::FromOther, false, true},
        {"a shot from past the table", Hit::FromNowhere, false, true},
        {"a hit without a live bit", Hit::Dead, false, false},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.armed();
        r.moby(5).class_id = 643;
        r.stand(5, 100.8f, 110, 8.7f);  // close to the mine
        r.moby(7).class_id = 644;
        r.stand(7, 100, 113.5f, 8.7f);  // 3.5 away: beyond the blast
        r.moby(7).state = 1;
        r.moby(5).state = 1;
        r.moby(6).class_id = 100;
        r.moby(6).state = 1;
        switch (c.hit) {
            case Hit::None: break;
            case Hit::Kind0: r.strike(kVmnMine, 0, 0); break;
            case Hit::Kind2: r.strike(kVmnMine, 2, 6); break;
            case Hit::From643: r.strike(kVmnMine, 1, 5); break;
            case Hit::FromOther: r.strike(kVmnMine, 1, 6); break;
            // The table's size is the first row number that does not exist, so the mine must check
            // the range before it reads the source's class.
            case Hit::FromNowhere: r.strike(kVmnMine, 1, r.ctx.table.size()); break;
            case Hit::Dead: r.strike(kVmnMine, 0, 0, 0x40000); break;
        }
        if (c.touched) r.touch();
        // Clearing the slot of the near moby means that an entry found after the tick can only
        // come from this tick's blast.
        r.moby(5).damage_slot = 255;
        const size_t events = r.game().moby_events.size();
        r.tick();
        EXPECT_EQ(r.moby(kVmnMine).state == vmn_s::kHidden, c.off) << c.what;
        EXPECT_EQ(r.game().moby_events.size() > events, c.off) << c.what;
        const bool reached = damage_current_entry(r.ctx.table, r.game().damage_table, 5).has_value();
        // A shot still hides the mine and raises its event, but leaves no damage on a moby 0.8
        // away; the same blast set off by a touch does.
        EXPECT_EQ(reached, c.off && c.touched) << c.what << ": the blast's reach";
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, 7).has_value()) << c.what;
        if (reached) {
            const auto e = damage_current_entry(r.ctx.table, r.game().damage_table, 5);
            EXPECT_EQ(r.game().damage_table.records[*e].strength.to_host(), 1.0f) << c.what << ": the hit value";
        }
        // A hit that does not count is still consumed, so it does not hold the slot against a
        // later one.
        if (c.hit == Hit::Dead) {
            EXPECT_EQ(r.moby(kVmnMine).damage_slot, 255) << "cleared";
        }
    }
}

TEST(VazidaMine, APlacedMineHidesAndASpawnedOneIsRemoved) {
    MineRig r;
    r.armed();
    MobyRecord& m = r.moby(kVmnMine);
    // Hiding adds the bits 0x41 and must leave the others alone: 0x1000 becomes 0x1041. The return
    // clears the same two bits.
    m.flags = 0x1000;
    m.kept_in_grid = 1;
    m.activation_distance = 40;
    r.touch();
    r.tick();
    EXPECT_EQ(m.state, vmn_s::kHidden);
    EXPECT_EQ(m.flags, 0x1041);
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.damage_slot, 255);
    ASSERT_FALSE(r.game().moby_events.empty());
    EXPECT_EQ(r.game().moby_events.back().slot, kVmnMine);
    EXPECT_EQ(r.game().moby_events.back().sound, 0);
    EXPECT_FALSE(r.gone(kVmnMine));

    // A spawned mine has no place to come back to, so its row is freed instead of hidden.
    const uint64_t spawned = r.ctx.table.first_dynamic + 2;
    r.armed(spawned, 120, 120);
    r.touch(spawned);
    r.tick(spawned);
    EXPECT_TRUE(r.gone(spawned));
}

TEST(VazidaMine, TheBlastRaisesItsShellsAndFlash) {
    // Shells of 3.0, the two far ones only for a hero beyond 9.0, and a
    // flash of 5.0 (the shells' class scaled 1).
    struct Case {
        float hero_gap;
        std::vector<float> sizes;
    };
    const Case cases[] = {{5.0f, {3.0f, 5.0f}}, {8.5f, {3.0f, 5.0f}}, {9.5f, {3.0f, 3.0f, 3.0f, 5.0f}}};
    // Each distance runs with a touch and with a shot, because the cause decides the blast's
    // damage but not its shells, flash or shake.
    for (const Case& c : cases) for (const bool touched : {false, true}) {
        MineRig r;
        MobySpawnTemplate shell;
        shell.scale = vmn_h::w(1.0f);
        // The blast's shells are spawned from this class template; its scale of 1 keeps the sizes
        // read below at their plain values.
        r.level.level.classes->templates[kBlastShellClass] = shell;
        r.armed();
        r.hero_at(100.0f + c.hero_gap, 110, 8.7f);
        if (touched) {
            r.touch();
        } else {
            r.strike(kVmnMine, 0, 0);
        }
        // Rows in use before the tick are noted so that only shells raised by this blast are
        // counted.
        const std::vector<bool> before = r.live();
        r.tick();
        std::vector<float> sizes;
        for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
            if (!before[s] && !r.gone(s) && r.moby(s).class_id == kBlastShellClass) sizes.push_back(r.f(24, s));
        // The rows the shells land in are not part of the rule, so the sizes are compared in
        // ascending order, which puts the flash of 5.0 last.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, c.sizes) << c.hero_gap << " " << touched;
        EXPECT_EQ(r.game().shake_requests.size(), 1u) << "and it shakes the view";
    }
}

// ---- The return ------------------------------------------------------------------------

TEST(VazidaMine, AHiddenMineReturnsOnlyOnceOutOfView) {
    struct Case {
        const char* what;
        int view;  // 0 none, 1 toward the mine, 2 away from it
        bool template_grid;
        bool back;
    };
    // Without a view the mine cannot be shown to be out of sight, so it stays hidden. On its
    // return it goes straight to the armed state and takes kept_in_grid from the class template,
    // or 0 when there is none.
    const Case cases[] = {
        {"no view", 0, true, false},
        {"in view", 1, true, false},
        {"turned away", 2, true, true},
        {"turned away, no template", 2, false, true},
    };
    for (const Case& c : cases) {
        MineRig r;
        r.armed();
        MobyRecord& m = r.moby(kVmnMine);
        m.state = vmn_s::kHidden;
        m.flags = 0x1041;
        if (c.template_grid) {
            MobySpawnTemplate tpl;
            tpl.kept_in_grid = 1;
            r.level.level.classes->templates[kVazidaMineClass] = tpl;
        }
        r.ctx.view = c.view == 0 ? nullptr : c.view == 1 ? &r.toward : &r.away;
        r.tick();
        EXPECT_EQ(m.state, c.back ? vmn_s::kArmed : vmn_s::kHidden) << c.what;
        EXPECT_EQ(m.flags, c.back ? 0x1000 : 0x1041) << c.what;
        EXPECT_EQ(m.kept_in_grid, c.back && c.template_grid ? 1 : 0) << c.what;
        EXPECT_NE(m.colour[3], 0) << c.what << ": it glows either way";
    }
}

TEST(VazidaMine, TheViewTestReachesSixtyFourUnitsAndTheMinesThree) {
    // Out of view once its sphere of 3 lies wholly beyond 64 along the view.
    for (const float gap : {60.0f, 66.5f, 67.5f, 70.0f}) {
        MineRig r;
        r.armed(kVmnMine, 100, 80 + gap);
        r.moby(kVmnMine).state = vmn_s::kHidden;
        r.ctx.view = &r.toward;
        r.tick();
        EXPECT_EQ(r.moby(kVmnMine).state, gap > 64.0f + 3.0f ? vmn_s::kArmed : vmn_s::kHidden) << gap;
    }
}

TEST(VazidaMine, ABlockIsGrownAndOtherStatesDoNothing) {
    MineRig r;
    r.mine(kVmnMine, 100, 110, 12);
    // The block is grown before the state is looked at, so a row with only 3 bytes is extended
    // even in a state that does nothing else. The unchanged colour, with its alpha of 0, shows
    // that the glow did not run.
    r.moby(kVmnMine).pvars.resize(3);
    r.moby(kVmnMine).state = 5;
    r.tick();
    EXPECT_EQ(r.moby(kVmnMine).pvars.size(), vmn_p::kBlock);
    EXPECT_EQ(r.z(), 12.0f);
    EXPECT_EQ(r.moby(kVmnMine).colour, (std::array<uint8_t, 4>{64, 64, 64, 0}));
}

TEST(VazidaMine, TheRegistryRowRunsIt) {
    // The other tests call the routine directly, so this is the check that the registry row leads
    // to it.
    EXPECT_EQ(test::only_row_routine("U509 933"), &vazida_mine_update);
}

// ---- Headless --------------------------------------------------------------------------

// Three placed mines and one carried by a stand-in drone, 900 frames: the
// drone stops at tick 120 (its mine arms and, the hero grinding, hovers);
// the hero touches mine 1 at tick 200 (it hides, then returns at tick 400
// when the viewer turns away); mine 2 is shot at tick 300; the hero stops
// grinding at tick 600 and the carried mine goes.
struct MineRun {
    MineRig rig;
    uint64_t carried = 0;
    MineRun() {
        rig.mine(1, 100, 110, 12);
        rig.mine(2, 106, 112, 9);
        rig.mine(3, 168, 110, 14);
        carried = rig.ctx.table.first_dynamic + 3;
        // Row 4 is built as a mine and then given the drone's class and a state below 128. Its own
        // update is not run; it only supplies the state that the carried mine watches.
        rig.mine(4, 120, 120, 14);
        rig.moby(4).class_id = 932;
        rig.moby(4).state = 2;
        // The word 5 names row 4, the drone.
        rig.mine(carried, 120, 120, 13.0f, 5);
        rig.ctx.view = &rig.toward;
        MobySpawnTemplate shell;
        shell.scale = vmn_h::w(1.0f);
        rig.level.level.classes->templates[kBlastShellClass] = shell;  // the blasts' shells show their size
    }
    void tick(uint64_t t) {
        // A touch lasts for one tick here. Left in place, it would set mine 1 off again as soon as
        // it returned at tick 400.
        rig.ctx.hero.collision_hit_kind = 0;
        if (t == 120) rig.moby(4).state = 128;
        if (t == 200) rig.touch(1);
        if (t == 300) rig.strike(2, 0, 0);
        if (t == 400) rig.ctx.view = &rig.away;
        if (t == 600) rig.ctx.hero.state_kind = hero_kind::kWalk;
        // The mines share one seed, so their order is part of the result: running them in another
        // order would hand each a different spin.
        for (const uint64_t s : {uint64_t{1}, uint64_t{2}, uint64_t{3}, carried}) {
            // A removed mine must not be updated again, and its row reads 128 or more from then
            // on.
            if (rig.moby(s).state >= 128) continue;
            vazida_mine_update(rig.ctx, s);
        }
        // Here the frame advances once after all the mines have run, so they share one frame
        // number within a tick.
        ++rig.ctx.frame;
    }
};

void vmn_digest(Digest& d, const std::unique_ptr<MineRun>& r) {
    for (const uint64_t s : {uint64_t{1}, uint64_t{2}, uint64_t{3}, r->carried}) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.position, m.rotation, m.flags, m.colour, m.kept_in_grid, m.pvars);
    }
    // And what the blasts leave: shells, debris.
    for (uint64_t s = 5; s < r->rig.ctx.table.size(); ++s) {
        const MobyRecord& m = r->rig.ctx.table[s];
        if (s == r->carried || m.state >= 128) continue;
        d.add(m.class_id, m.state, m.position, m.scale, m.colour, m.pvars);
    }
    // The seed exposes an extra or missing draw even when no visible field has changed yet.
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

// A change to any digested field, to the block's layout or to the order of draws alters these
// values, even where the behaviour looks the same.
const test::GoldenDigests kMineGoldens[] = {
    {"VazidaMines", 900, 0xf0186336259e923f,
     {0xec1bf4540f2a3df6, 0x8100de66a9129173, 0x62d725961fd23285, 0xda43697bcfb9901a, 0x92db67357eec5de5,
      0x97640b18fbca6874, 0x3e9ecc3a7f6adb0a, 0x3a148555d498588e, 0xf6e5553b99c83608, 0x636d2c19aaf53e8b,
      0x1d9a77761b1659a5, 0xfeb9a44aab7e72ca, 0xc242eb27d706f9cb, 0xf8ffcf3f9bef20f6, 0x0296008eaa818b81,
      0x59ea3ad5ca7b8b68}},
};

TEST(VazidaMineHeadless, PlacedAndCarriedMinesRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<MineRun>(); };
    const auto tick = [](std::unique_ptr<MineRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vmn_digest, 900);
    // Two fresh runs must agree before the pinned values mean anything. The count of more than 800
    // distinct digests in 900 frames then rules out a run that repeats because nothing moves.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vmn_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kMineGoldens, "VazidaMines", digests));
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // A digest cannot say what went wrong, so a third run records the states. Entry t is taken
    // after tick t, and events are applied before the updates, so an event at tick 200 already
    // shows in entry 200.
    MineRun run;
    std::vector<uint8_t> carried, first, second;
    std::vector<bool> carried_gone;
    for (uint64_t t = 0; t < 900; ++t) {
        run.tick(t);
        carried.push_back(run.rig.moby(run.carried).state);
        carried_gone.push_back(run.rig.gone(run.carried));
        first.push_back(run.rig.moby(1).state);
        second.push_back(run.rig.moby(2).state);
    }
    EXPECT_EQ(carried[119], vmn_s::kIdle);
    EXPECT_EQ(carried[120], vmn_s::kArmed) << "its drone stopped";
    EXPECT_EQ(first[199], vmn_s::kArmed);
    EXPECT_EQ(first[200], vmn_s::kHidden) << "touched";
    // The mine has been hidden for 200 ticks by now, so time alone does not bring it back; the
    // turned view at tick 400 does.
    EXPECT_EQ(first[399], vmn_s::kHidden) << "in view";
    EXPECT_EQ(first[400], vmn_s::kArmed) << "the viewer turned away";
    EXPECT_EQ(second[300], vmn_s::kHidden) << "shot";
    EXPECT_FALSE(carried_gone[599]);
    EXPECT_TRUE(carried_gone[600]) << "the hero stopped grinding";
    EXPECT_EQ(run.rig.moby(3).state, vmn_s::kArmed);
    // Mine 3 is left alone for the whole run and settles at the ramp's 10.0 plus 0.7.
    EXPECT_NEAR(run.rig.moby(3).position.z.to_host(), 10.7f, 0.05f) << "resting over the ramp";
}

}  // namespace
}  // namespace qz::game
