// Level 13's drifting rocks: the set-up and the return home with their
// draws and display byte, the launch only while the hero flies the combat
// ship near or in sight, the spin and orientation draws against a plain
// model, the split's scales and fragments against a plain model, the probe's
// partners (the level only for a fragment, a fragment's own rock never, a
// rock bounced off but not shattered), hits that push and shatter, hiding
// and coming back, the clamp, a class without a template, a short block,
// and a pinned headless run of a rock field.
#include "qz-game/src/moby_update/classes/units/zidedi/rocks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/zidedi_arena.hpp"

namespace qz::game {
namespace {

namespace zrk_p = zidedi_rocks_pvar;
namespace zrk_s = zidedi_rocks_state;

// Drives zidedi_rocks_update, zidedi_rocks_shatter and zidedi_rocks_randomise on small moby tables
// and compares rows, pvar blocks, damage slots and the seed with values worked out here. ZrkRig
// places the hero, the ship, rocks and posts; a test then picks a frame number, whose parity
// against the row decides whether the probe runs, and ticks one row. Random results are checked by
// replaying the same draws from the same seed, so the order and number of draws matter as much as
// the values. ZrkRun extends the rig into an 1800-tick field whose digests are pinned.
constexpr uint64_t kZrkRock = 2, kZrkOther = 3, kZrkPost = 4;
constexpr uint16_t kZrkPostClass = 1300;
constexpr double kZrkPi = 3.14159265358979323846;

Ps2Float zrk_w(float v) { return Ps2Float::from_host(v); }
float zrk_h(Ps2Float v) { return v.to_host(); }

// Host-float copy of a four-lane vector, so that tests can do plain arithmetic on it. The lanes
// default to 0, which lets a test pass {} for a rock at rest.
struct ZrkV {
    float x = 0, y = 0, z = 0, w = 0;
};

struct ZrkRig : test::ZidediArena {
    // Each test begins with the hero at (330, 300, 210) already flying the ship, so a waiting rock
    // nearer than 40 launches at its next tick unless the test changes that. Frame 2 has the
    // parity of row 2, so a drifting rock there probes; tests that want the hit read instead set
    // the frame to kZrkRock + 1.
    explicit ZrkRig(int statics = 8) : ZidediArena(statics) {
        hero_at(330, 300, 210);
        fly_ship();
        ctx.frame = 2;
    }
    float word(uint64_t row, uint64_t at) { return zrk_h(pvar_read_word(ctx.table, row, at)); }
    ZrkV vec(uint64_t row, uint64_t at) {
        const Ps2Vec v = pvar_read_vec4(ctx.table, row, at);
        return {zrk_h(v.x), zrk_h(v.y), zrk_h(v.z), zrk_h(v.w)};
    }
    void put_vec(uint64_t row, uint64_t at, ZrkV v) {
        pvar_write_vec4(ctx.table, row, at, {zrk_w(v.x), zrk_w(v.y), zrk_w(v.z), zrk_w(v.w)});
    }
    ZrkV pos(uint64_t row) {
        const Ps2Vec& p = moby(row).position;
        return {zrk_h(p.x), zrk_h(p.y), zrk_h(p.z), zrk_h(p.w)};
    }
    // Runs the update of one row and nothing else. The frame number stays put, so repeated ticks
    // keep the same probe parity until a test changes it.
    void tick(uint64_t row) { zidedi_rocks_update(ctx, row); }
    // A rock already drifting at the point with the velocity and
    // generations, its home there, cooldown out, seen.
    void drifting(uint64_t row, float x, float y, float z, float scale, ZrkV v, uint16_t generations = 2) {
        // rock() lays down a fresh row; the writes after it stand in for what the set-up, homing
        // and launch ticks would have left. Skipping those ticks also skips their random draws, so
        // the seed is still the arena's own.
        rock(row, x, y, z, scale);
        MobyRecord& m = moby(row);
        m.state = zrk_s::kDrifting;
        m.always_active = 1;
        put_vec(row, zrk_p::kHome, {x, y, z, 20.0f});
        pvar_write_f32(ctx.table, row, zrk_p::kStartScale, zrk_w(scale));
        put_vec(row, zrk_p::kVelocity, v);
        pvar_write_u16(ctx.table, row, zrk_p::kGenerations, generations);
        // 360 is the full countdown of a rock, so a test that wants a quick result has to lower
        // this word.
        pvar_write_u32(ctx.table, row, zrk_p::kHideCountdown, 360);
    }
    // A solid moby of another class at the point.
    void post(uint64_t row, float x, float y, float z) {
        MobyRecord& m = moby(row);
        m.class_id = kZrkPostClass;
        m.state = 1;
        m.position = {zrk_w(x), zrk_w(y), zrk_w(z), zrk_w(1.0f)};
        // The radius of 1 adds to the reach of a probe or blast: a rock of scale 2 probes 12.4 and
        // so meets this post up to 13.4 from its centre.
        solid(row, 1.0f);
    }
    // Lists the live fragment rows in ascending order. States of 128 and up mark removed rows, and
    // kZrkRock is left out because some tests put a fragment there as the moby under test. Callers
    // that index the result count on the first split pass having landed in the lower row.
    std::vector<uint64_t> fragments() const {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (s != kZrkRock && ctx.table[s].class_id == kZidediRockFragmentClass && ctx.table[s].state < 128)
                out.push_back(s);
        return out;
    }
    // A class-code hit on the row with the mask and direction.
    void strike(uint64_t row, uint64_t source, int32_t mask, ZrkV d) {
        // The hit waits in the row's damage_slot, where 255 means none, until a tick consumes it.
        // Strength stays 1 for every strike, so cases differ only in source, mask and direction.
        attack_submit(ctx, row, source, zrk_w(1.0f), mask, {}, {zrk_w(d.x), zrk_w(d.y), zrk_w(d.z), zrk_w(0.0f)});
    }
};

// Length over x, y and z only. A stray w would not show up here, so tests that care about the
// fourth lane check it separately.
float zrk_len(ZrkV v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The console's ps2_rand_float written plainly: a + (b - a) r / 32768.
double zrk_rand(uint32_t& seed, double a, double b) {
    // Unsigned wrap-around is the generator's modulus, and the draw uses bits 16 to 30 of the new
    // state. From seed 1 the state becomes 1103527590, whose draw is 16838, so the range 0.25 to
    // 0.75 gives about 0.5069. The upper bound is never reached, as the largest draw is 32767.
    seed = seed * 1103515245u + 12345u;
    return a + (b - a) * double((seed >> 16) & 0x7fff) / 32768.0;
}

TEST(ZidediRocks, TheRowRunsTheRocksAndFragments) {
    EXPECT_EQ(test::only_row_routine("U408"), &zidedi_rocks_update);
}

// Each case: a rock of the scale (class scale 1) runs state 0, then 3.
TEST(ZidediRocks, SetUpAndReturnHomeWriteTheBlockAndTheDisplayByte) {
    struct Case {
        float scale;
        uint8_t after_start, after_home;
    };
    // The set-up clears the display byte of the 0.5 rock and leaves the other two alone. The
    // homing tick then writes 100 for the 2.5 rock only, so the 1.0 rock goes through both ticks
    // untouched.
    for (const Case& c : {Case{0.5f, 0, 0}, Case{1.0f, 7, 7}, Case{2.5f, 7, 100}}) {
        ZrkRig r;
        r.rock(kZrkRock, 340, 300, 210, c.scale, 0.6f, 0.8f, 0.0f);
        // A marker that neither tick writes: finding 7 later means the byte was left alone, while
        // 0 or 100 means it was written.
        r.moby(kZrkRock).reserved_byte = 7;
        uint32_t seed = r.ctx.seed;
        r.tick(kZrkRock);
        // The one draw of the set-up tick chooses between 2 and 3 generations. The seed after the
        // tick still holds that draw, which is why the generations can be checked against its bit
        // 16 below.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u) << c.scale;
        EXPECT_EQ(r.moby(kZrkRock).state, zrk_s::kHome);
        EXPECT_EQ(r.moby(kZrkRock).reserved_byte, c.after_start) << c.scale;
        const ZrkV home = r.vec(kZrkRock, zrk_p::kHome);
        EXPECT_EQ(home.x, 340.0f);
        EXPECT_EQ(home.y, 300.0f);
        EXPECT_EQ(home.z, 210.0f);
        EXPECT_EQ(home.w, 20.0f);
        EXPECT_EQ(r.word(kZrkRock, zrk_p::kLaunch), 0.6f);
        EXPECT_EQ(r.word(kZrkRock, zrk_p::kLaunch + 4), 0.8f);
        EXPECT_EQ(r.word(kZrkRock, zrk_p::kLaunch + 8), 0.0f);
        EXPECT_EQ(r.word(kZrkRock, zrk_p::kStartScale), c.scale);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kZrkRock, zrk_p::kGenerations), rand_bit16(r.ctx.seed) ? 3 : 2);

        // Position, scale, velocity and spin are all spoiled first, so that the homing tick has to
        // restore or clear each of them. Values left over from the set-up tick would otherwise
        // pass the checks.
        r.moby(kZrkRock).position = {zrk_w(500), zrk_w(500), zrk_w(500), zrk_w(3.0f)};
        r.moby(kZrkRock).scale = zrk_w(9.0f);
        r.put_vec(kZrkRock, zrk_p::kVelocity, {1, 2, 3, 4});
        r.put_vec(kZrkRock, zrk_p::kSpin, {0.5f, 0.5f, 0.5f, 0.5f});
        seed = r.ctx.seed;
        r.tick(kZrkRock);
        // Seven draws are two for each of the two spin picks and one for each of the three angles.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 7u);
        EXPECT_EQ(r.moby(kZrkRock).state, zrk_s::kWaiting);
        EXPECT_EQ(r.moby(kZrkRock).reserved_byte, c.after_home) << c.scale;
        EXPECT_EQ(r.moby(kZrkRock).scale.to_host(), c.scale);
        const ZrkV p = r.pos(kZrkRock);
        EXPECT_EQ(p.x, 340.0f);
        EXPECT_EQ(p.w, 20.0f) << "all four lanes of the home point";
        const ZrkV v = r.vec(kZrkRock, zrk_p::kVelocity);
        EXPECT_EQ(zrk_len(v), 0.0f);
        EXPECT_EQ(v.w, 0.0f);
        // At most two spin lanes are drawn; the rest start again from 0.
        const ZrkV spin = r.vec(kZrkRock, zrk_p::kSpin);
        // Two picks among three lanes leave at least one lane at 0, or two when both picks land on
        // the same lane.
        const int zero = (spin.x == 0) + (spin.y == 0) + (spin.z == 0);
        EXPECT_GE(zero, 1) << c.scale;
        EXPECT_EQ(spin.w, 0.5f) << "the fourth lane is not the spin's";
    }
}

// The spin and orientation draws against a plain model of the generator.
TEST(ZidediRocks, RandomiseMatchesAPlainModel) {
    // Two of these starts have the top bit set. The lane pick masks that bit off before taking the
    // remainder by 3, so such states test the mask as well as the arithmetic.
    for (const uint32_t start : {1u, 0x12345678u, 0xdeadbeefu, 77u, 0x80000000u}) {
        ZrkRig r;
        r.rock(kZrkRock, 340, 300, 210, 1.0f);
        uint32_t seed = start;
        zidedi_rocks_randomise(r.ctx.table, seed, kZrkRock);
        uint32_t m = start;
        double spin[3] = {0, 0, 0};
        for (const double bound : {30.0, 180.0}) {
            // The bound is in degrees per second: the first pick spins by up to 30 either way, the
            // second by up to 180.
            const double v = zrk_rand(m, -bound, bound);
            m = m * 1103515245u + 12345u;
            // Divided by 60 the rate becomes radians per tick, so 180 degrees a second is about
            // 0.0524. The lane is assigned, not added to: when both picks choose the same lane,
            // the second value replaces the first.
            spin[(m & 0x7fffffffu) % 3] = v * kZrkPi / 180.0 / 60.0;
        }
        const ZrkV got = r.vec(kZrkRock, zrk_p::kSpin);
        EXPECT_NEAR(got.x, spin[0], 1e-6) << start;
        EXPECT_NEAR(got.y, spin[1], 1e-6) << start;
        EXPECT_NEAR(got.z, spin[2], 1e-6) << start;
        for (const Ps2Float a : {r.moby(kZrkRock).rotation.x, r.moby(kZrkRock).rotation.y,
                                 r.moby(kZrkRock).rotation.z}) {
            m = m * 1103515245u + 12345u;
            // Twelve bits cover one full turn from -pi to just under pi. A raw value of 3072, for
            // example, gives 1024 / 2048 of pi, a quarter turn.
            const double want = (double((m >> 16) & 0xfff) - 2048.0) * kZrkPi / 2048.0;
            EXPECT_NEAR(zrk_h(a), want, 1e-6) << start;
        }
        // Equal seeds prove that the routine made exactly the draws of the model. An extra or
        // dropped draw would shift every random result that follows in a run.
        EXPECT_EQ(seed, m) << "seven draws";
    }
}

// Each case: the hero's state, the controlled moby's flag and class, the
// rock's distance from the hero and whether it is seen.
TEST(ZidediRocks, AWaitingRockLaunchesOnlyWhileTheHeroFliesTheShipNearOrInSight) {
    struct Case {
        const char* what;
        uint8_t hero_state;
        uint32_t flag;
        uint16_t ship_class;
        float distance;
        bool seen, launches;
    };
    // A launch needs hero state 50, a controlled flag of exactly 1 and a controlled moby of class
    // 69, together with a distance below 40 or a rock in sight. The cases that fail on the ship
    // keep the rock near and seen, so only the condition under test can hold it back.
    const Case cases[] = {
        {"mounted, near", 50, 1, 69, 10, false, true},
        {"mounted, 39.9 away", 50, 1, 69, 39.9f, false, true},
        {"mounted, 40 away, unseen", 50, 1, 69, 40, false, false},
        {"mounted, far but seen", 50, 1, 69, 200, true, true},
        {"not mounted", 49, 1, 69, 10, true, false},
        {"no controlled moby", 50, 0, 69, 10, true, false},
        {"flag 2", 50, 2, 69, 10, true, false},
        {"another vehicle", 50, 1, 70, 10, true, false},
        {"a controlled row past the table", 50, 1, 0, 10, true, false},
    };
    for (const Case& c : cases) {
        ZrkRig r;
        // The direction (0, 3, 4) has length 5. The launch must reduce it to (0, 0.6, 0.8) before
        // applying the speed, and these are the factors expected further down.
        r.rock(kZrkRock, 330 + c.distance, 300, 210, 1.0f, 0.0f, 3.0f, 4.0f);
        // The first tick sets the rock up and the second brings it home, which leaves it waiting.
        // Launch conditions are changed only after that.
        r.tick(kZrkRock);
        r.tick(kZrkRock);
        ASSERT_EQ(r.moby(kZrkRock).state, zrk_s::kWaiting);
        r.ctx.hero.state = c.hero_state;
        r.game().controlled.flag = c.flag;
        // Class 0 is a marker of this table, not a class to write. It selects the case where the
        // controlled row is the table's size, one past the last row, and the update must treat
        // that as no ship.
        if (c.ship_class != 0) r.moby(test::kShipRow).class_id = c.ship_class;
        else r.game().controlled.row = r.ctx.table.size();
        r.moby(kZrkRock).always_active = c.seen ? 1 : 0;
        // Taken after the two preparing ticks, so that only draws of the launch tick count. A rock
        // that stays put must draw nothing, or waiting rocks would disturb the random sequence of
        // everything else.
        const uint32_t seed = r.ctx.seed;
        r.tick(kZrkRock);
        EXPECT_EQ(r.moby(kZrkRock).state, c.launches ? zrk_s::kDrifting : zrk_s::kWaiting) << c.what;
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), c.launches ? 1u : 0u) << c.what;
        const ZrkV v = r.vec(kZrkRock, zrk_p::kVelocity);
        if (!c.launches) {
            EXPECT_EQ(zrk_len(v), 0.0f) << c.what;
            continue;
        }
        uint32_t m = seed;
        // Speed is drawn as 1 to 10 units a second and stored per tick, so it lies between about
        // 0.0167 and 0.1667.
        const double speed = zrk_rand(m, 1.0, 10.0) / 60.0;
        EXPECT_NEAR(v.x, 0.0, 1e-9) << c.what;
        EXPECT_NEAR(v.y, speed * 0.6, 1e-6) << c.what;
        EXPECT_NEAR(v.z, speed * 0.8, 1e-6) << c.what;
        EXPECT_EQ(v.w, 0.0f) << c.what;
    }
}

TEST(ZidediRocks, AZeroLaunchDirectionDriftsWithNoSpeed) {
    ZrkRig r;
    // The launch scales the direction to unit length, and a zero direction has no length to divide
    // by. The rock must still reach the drifting state, with velocity lanes of 0 and not NaN.
    r.rock(kZrkRock, 340, 300, 210, 1.0f, 0.0f, 0.0f, 0.0f);
    // Three ticks take the rock through set-up, homing and launch. It sits 10 from the flying
    // hero, so the launch cannot be held back.
    for (int k = 0; k < 3; ++k) r.tick(kZrkRock);
    EXPECT_EQ(r.moby(kZrkRock).state, zrk_s::kDrifting);
    const ZrkV v = r.vec(kZrkRock, zrk_p::kVelocity);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_FALSE(std::isnan(v.x));
}

// The split written plainly: the draws in their order, each fragment's
// scale S r of the rock's scale S at that pass, the rock keeping the rest.
struct ZrkSplitModel {
    std::vector<double> fragments;
    double rock = 0;
    uint32_t seed = 0;
};
// Replays one split without touching a table. A pass spends 11 draws: one for the share, three for
// the direction and seven for the fragment's spin and angles. A twelfth draw, the choice of
// another pass, is made only when generations and size still allow one. From seed 1 and scale 3
// the share is about 0.5069, so the fragment gets about 1.521 and the rock keeps 1.479.
ZrkSplitModel zrk_split_model(uint32_t seed, double scale, int generations, double class_scale) {
    ZrkSplitModel out;
    for (int pass = 0; pass < 2; ++pass) {
        const double r = zrk_rand(seed, 0.25, 0.75);
        for (int k = 0; k < 3; ++k) seed = seed * 1103515245u + 12345u;  // the direction
        out.fragments.push_back(scale * r);
        for (int k = 0; k < 7; ++k) seed = seed * 1103515245u + 12345u;  // the fragment's randomise
        scale -= scale * r;
        const bool last = generations == 1;
        generations -= 1;
        // These two stops come before the choice is drawn, so a split ending here leaves the seed
        // at 11 draws and not 12. A class scale of 0 counts as ratio 0 and so ends every split
        // after one pass.
        if (last || (class_scale == 0 ? 0.0 : scale / class_scale) <= 0.2) break;
        seed = seed * 1103515245u + 12345u;
        // The second pass also draws its choice although no third pass can follow. That draw is
        // part of the sequence and has to be spent for the seeds to match.
        if (pass != 0 || (seed & 0x10000u) == 0) break;
    }
    out.rock = scale;
    out.seed = seed;
    return out;
}

TEST(ZidediRocks, TheSplitScalesMatchAPlainModel) {
    struct Case {
        float scale;
        uint16_t generations;
        uint32_t seed;
    };
    // The table mixes the ways a split can end. One generation stops it after a single pass, scale
    // 0.3 usually leaves the rock at 0.2 or less, and with the larger rocks the choice bit
    // decides.
    const Case cases[] = {
        {3.0f, 3, 1u},    {3.0f, 3, 2u},     {3.0f, 3, 5u},   {3.0f, 3, 0xabcdef01u}, {3.0f, 1, 1u},
        {0.3f, 3, 1u},    {0.3f, 3, 2u},     {0.5f, 2, 9u},   {2.0f, 2, 0x5555u},     {8.0f, 3, 0x13579bdfu},
    };
    int second_passes = 0;
    for (const Case& c : cases) {
        ZrkRig r;
        r.drifting(kZrkRock, 400, 300, 210, c.scale, {0.1f, 0.2f, 0.05f, 0.4f}, c.generations);
        // A cooldown still running: no blast, whose draws are its own.
        pvar_write_u16(r.ctx.table, kZrkRock, zrk_p::kCooldown, 5);
        r.ctx.seed = c.seed;
        // The last argument is the ratio of the rock's scale to its class's scale. The class scale
        // is 1 here, so the scale itself serves.
        zidedi_rocks_shatter(r.ctx, kZrkRock, c.scale);
        const ZrkSplitModel want = zrk_split_model(c.seed, c.scale, c.generations, 1.0);
        const std::vector<uint64_t> got = r.fragments();
        ASSERT_EQ(got.size(), want.fragments.size()) << c.scale << " " << c.seed;
        second_passes += got.size() == 2;
        for (size_t k = 0; k < got.size(); ++k) {
            const MobyRecord& f = r.moby(got[k]);
            EXPECT_NEAR(zrk_h(f.scale), want.fragments[k], 1e-5) << c.seed << " fragment " << k;
            EXPECT_EQ(f.state, zrk_s::kDrifting);
            // The partner is stored as row plus one, so a rock in row 2 is written as 3. This is
            // what keeps a fresh fragment from bouncing off the rock it has just left.
            EXPECT_EQ(pvar_read_u32(r.ctx.table, got[k], zrk_p::kLastPartner), kZrkRock + 1);
            EXPECT_EQ(pvar_read_u32(r.ctx.table, got[k], zrk_p::kFragment), 1u);
            EXPECT_EQ(pvar_read_u16(r.ctx.table, got[k], zrk_p::kCooldown), 30);
            // Each pass costs the rock one generation, and the fragment receives what is left. A
            // rock with 3 that splits twice gives its fragments 2 and 1 and keeps 1 itself, so
            // repeated splitting must run out.
            EXPECT_EQ(pvar_read_u16(r.ctx.table, got[k], zrk_p::kGenerations), c.generations - 1 - k);
            EXPECT_EQ(f.always_active, 1);
            EXPECT_EQ(f.activation_distance, 255);
            EXPECT_EQ(f.spawn_mark, 255) << "the rock's draw distance";
            EXPECT_EQ(f.kept_in_grid, 0);
            EXPECT_EQ(f.scene_state, 0);
            EXPECT_EQ(f.reserved_byte, 0);
            EXPECT_EQ(f.pvars.size(), zrk_p::kFragmentBlock);
            // Placed 0.5 beyond the rock along its velocity P, which it keeps.
            const ZrkV p = r.vec(got[k], zrk_p::kVelocity);
            const ZrkV at = r.pos(got[k]);
            // P is the drawn spread (1/12 to 1/6 long) plus the rock's slowed velocity.
            const double keep = std::pow(0.75, double(k + 1));
            const double spread = std::sqrt(std::pow(p.x - 0.1 * keep, 2) + std::pow(p.y - 0.2 * keep, 2) +
                                            std::pow(p.z - 0.05 * keep, 2));
            EXPECT_GE(spread, 0.083333 - 1e-6) << c.seed << " fragment " << k;
            EXPECT_LT(spread, 0.1666667 + 1e-6) << c.seed << " fragment " << k;
            const double l = zrk_len(p);
            ASSERT_GT(l, 0.0);
            // The offset from the rock is the velocity itself plus 0.5 along its direction. With a
            // speed of 0.25 the factor is 3 and the fragment appears 0.75 away.
            const double k1 = 1.0 + 0.5 / l;
            EXPECT_NEAR(at.x, 400.0 + p.x * k1, 1e-3);
            EXPECT_NEAR(at.y, 300.0 + p.y * k1, 1e-3);
            EXPECT_NEAR(at.z, 210.0 + p.z * k1, 1e-3);
            // The 0.4 put in the rock's w lane exists for this check: the first fragment must
            // carry 0.3, which shows that slowing covers four lanes and not just three.
            EXPECT_NEAR(p.w, 0.4 * keep, 1e-6) << "every lane slowed";
            EXPECT_NEAR(at.w, 1.0 + p.w * k1, 1e-5) << "and carried";
        }
        EXPECT_NEAR(zrk_h(r.moby(kZrkRock).scale), want.rock, 1e-5) << c.seed;
        // The scales alone would not reveal draws made in another order or number after the last
        // share; the final seed does.
        EXPECT_EQ(r.ctx.seed, want.seed) << c.seed;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kZrkRock, zrk_p::kGenerations), c.generations - got.size());
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kZrkRock, zrk_p::kCooldown), 30);
        EXPECT_EQ(r.moby(kZrkRock).kept_in_grid, 0);
        // The rock's velocity loses a quarter at each pass.
        const ZrkV v = r.vec(kZrkRock, zrk_p::kVelocity);
        EXPECT_NEAR(v.x, 0.1 * std::pow(0.75, double(got.size())), 1e-7);
        EXPECT_NEAR(v.y, 0.2 * std::pow(0.75, double(got.size())), 1e-7);
        EXPECT_NEAR(v.z, 0.05 * std::pow(0.75, double(got.size())), 1e-7);
    }
    // Without one case that splits twice, the checks on the second fragment would never run and
    // the loop would still pass.
    EXPECT_GT(second_passes, 0) << "the table reaches a second pass";
}

// A rock left at exactly 0.2 of its class's scale after the first pass
// splits no more, even when the choice would allow a second pass.
TEST(ZidediRocks, SplittingStopsAtAFifthOfTheClassScale) {
    // Looks for a seed whose twelfth draw, the choice after the first pass, has bit 16 set. With
    // any other seed the split would stop by choice, and the size limit would not be what decides
    // the result.
    uint32_t seed = 1;
    while (!rand_bit16(rand_steps(seed, 12))) ++seed;
    uint32_t draw = seed;
    const float size = 3.0f;
    // The share is drawn with the game's own float routine and not the double model, because the
    // test needs the rest of the rock to the last bit.
    const float r = ps2_rand_float(draw, zrk_w(0.25f), zrk_w(0.75f)).to_host();
    const float rest = size - size * r;
    float class_scale = rest / 0.2f;
    // Rounding can leave the quotient a step away from 0.2f, so the class scale is moved down one
    // representable value at a time. If eight steps do not reach equality, the assertion below
    // stops the test before it can prove something else.
    for (int k = 0; k < 8 && rest / class_scale != 0.2f; ++k) class_scale = std::nextafter(class_scale, 0.0f);
    ASSERT_EQ(rest / class_scale, 0.2f);
    // The first class scale gives a ratio of exactly 0.2, which must stop the split. One percent
    // less raises the ratio to about 0.202, and the same seed must then yield a second fragment.
    for (const float c : {class_scale, class_scale * 0.99f}) {
        ZrkRig g;
        MobySpawnTemplate t;
        t.scale = zrk_w(c);
        g.level.level.classes->templates[kZidediRockClass] = t;
        g.drifting(kZrkRock, 400, 300, 210, size, {0.1f, 0.0f, 0.0f, 0.0f}, 3);
        pvar_write_u16(g.ctx.table, kZrkRock, zrk_p::kCooldown, 5);
        g.ctx.seed = seed;
        // The ratio passed is 1 in both cases, so the difference in outcome has to come from the
        // class template's scale. The running cooldown keeps the blast and its draws out.
        zidedi_rocks_shatter(g.ctx, kZrkRock, 1.0f);
        EXPECT_EQ(g.fragments().size(), c == class_scale ? 1u : 2u) << c;
    }
}

// A fragment is lit like the hero's moby when the hero was found.
TEST(ZidediRocks, FragmentsTakeTheHeroMobysLighting) {
    for (const bool found : {true, false}) {
        ZrkRig r;
        ASSERT_TRUE(r.ctx.hero_found);
        r.moby(r.ctx.hero_slot).colour = {1, 2, 3, 4};
        r.moby(r.ctx.hero_slot).render_word = 0x55;
        // The hero's row keeps its marked colour and render word in both cases, so the flag alone
        // must decide whether they are copied.
        r.ctx.hero_found = found;
        // One generation limits the split to a single pass, which is why exactly one fragment is
        // expected whatever the seed.
        r.drifting(kZrkRock, 400, 300, 210, 2.0f, {0.1f, 0.0f, 0.0f, 0.0f}, 1);
        zidedi_rocks_shatter(r.ctx, kZrkRock, 2.0f);
        ASSERT_EQ(r.fragments().size(), 1u);
        const MobyRecord& f = r.moby(r.fragments()[0]);
        EXPECT_EQ(f.render_word == 0x55, found);
        EXPECT_EQ(f.colour == (std::array<uint8_t, 4>{1, 2, 3, 4}), found);
    }
}

TEST(ZidediRocks, WithoutGenerationsARockHidesAndAFragmentIsRemoved) {
    for (const bool fragment : {false, true}) {
        ZrkRig r;
        r.drifting(kZrkRock, 400, 300, 210, 2.0f, {0.1f, 0, 0, 0}, 0);
        // The start scale differs from the current scale of 2, so a hidden rock that reads 2.5
        // must have had its scale restored.
        pvar_write_f32(r.ctx.table, kZrkRock, zrk_p::kStartScale, zrk_w(2.5f));
        pvar_write_u32(r.ctx.table, kZrkRock, zrk_p::kFragment, fragment ? 1 : 0);
        // Starting from 100 shows that the display byte is cleared in both outcomes, for the rock
        // that hides and the fragment that goes.
        r.moby(kZrkRock).reserved_byte = 100;
        zidedi_rocks_shatter(r.ctx, kZrkRock, 2.0f);
        EXPECT_TRUE(r.fragments().empty());
        const MobyRecord& m = r.moby(kZrkRock);
        EXPECT_EQ(m.reserved_byte, 0);
        ASSERT_EQ(r.game().moby_events.size(), 1u) << "the impact sound";
        if (fragment) {
            EXPECT_EQ(m.state, moby_state::kRemovedStatic);
            continue;
        }
        EXPECT_EQ(m.state, zrk_s::kHidden);
        // Bit 0 of the flags is set while the rock is hidden, and its return clears it again.
        EXPECT_EQ(m.flags & 1, 1);
        EXPECT_EQ(m.always_active, 0);
        EXPECT_EQ(zrk_h(m.scale), 2.5f);
    }
}

// Each case: a drifting rock (or a fragment of row kZrkOther) of scale 2
// meets, within its probe of 12.4, the level (the floor at z 8) or a
// moby. The velocity points into it.
TEST(ZidediRocks, TheProbeCountsOnlyNewPartners) {
    struct Case {
        const char* what;
        bool fragment;
        bool level;              // else a moby of the class at 3 below
        uint16_t other_class;
        bool bounces, shatters;
    };
    // The level matters to a fragment only, and another rock makes a rock bounce without breaking
    // it. A fragment passes over the rock it came from entirely, as its last partner names that
    // row.
    const Case cases[] = {
        {"a rock over the level", false, true, 0, false, false},
        {"a fragment over the level", true, true, 0, true, true},
        {"a rock by a post", false, false, kZrkPostClass, true, true},
        {"a rock by another rock", false, false, kZidediRockClass, true, false},
        {"a fragment by its own rock", true, false, kZidediRockClass, false, false},
        {"a fragment by a post", true, false, kZrkPostClass, true, true},
    };
    for (const Case& c : cases) {
        ZrkRig r;
        // At z 20 the rock is 12 above the floor at z 8, just inside its probe of 12.4. The moby
        // cases run at z 210, where the partner 3 below is the only thing in reach.
        const float z = c.level ? 20.0f : 210.0f;
        const float x = c.level ? 100.0f : 400.0f;
        r.drifting(kZrkRock, x, 100, z, 2.0f, {0.0f, 0.0f, -0.05f, 0.0f}, 2);
        if (c.fragment) {
            r.moby(kZrkRock).class_id = kZidediRockFragmentClass;
            pvar_write_u32(r.ctx.table, kZrkRock, zrk_p::kFragment, 1);
            pvar_write_u32(r.ctx.table, kZrkRock, zrk_p::kLastPartner, kZrkOther + 1);
        }
        // The fragment came from the rock of row kZrkOther; the post is another moby.
        if (!c.level) {
            if (c.other_class == kZidediRockClass) r.rock(kZrkOther, x, 100, z - 3.0f, 1.0f);
            else r.post(kZrkPost, x, 100, z - 3.0f);
        }
        // A hit waits in the slot: read only when the probe meets nothing.
        r.strike(kZrkRock, kZrkPost, 0x10000, {0.1f, 0, 0, 0});
        const uint8_t slot = r.moby(kZrkRock).damage_slot;
        r.ctx.frame = kZrkRock;  // the rows' parity: the probe runs
        r.tick(kZrkRock);
        const ZrkV v = r.vec(kZrkRock, zrk_p::kVelocity);
        // A fragment may be removed by the shatter it suffers. Its velocity then means nothing, so
        // the bounce is checked only on rows still alive.
        const bool removed = r.moby(kZrkRock).state >= 128;
        // This holds for partners that cause no bounce too: touching one is enough to end the tick
        // before the hit is read, so the hit waits for a later tick.
        EXPECT_EQ(r.moby(kZrkRock).damage_slot, slot) << c.what << ": the probe ended the tick";
        if (c.bounces && !removed) {
            EXPECT_GT(v.z, 0.0f) << c.what;
        } else if (!c.bounces) {
            EXPECT_EQ(v.z, -0.05f) << c.what;
            // The waiting hit points along x, so an x still at 0 confirms that its push was not
            // applied.
            EXPECT_EQ(v.x, 0.0f) << c.what;
        }
        EXPECT_EQ(r.game().moby_events.size(), c.shatters ? 1u : 0u) << c.what;
        // Either sign counts as a shatter: new fragment rows, or the struck moby itself being
        // removed.
        EXPECT_EQ(!r.fragments().empty() || removed, c.shatters) << c.what;
    }
}

// The probe's radius is 6.2 times the ratio: a rock of scale 2 meets a post
// of radius 1 whose centre is nearer than 13.4.
TEST(ZidediRocks, TheProbeReachesSixPointTwoTimesTheRatio) {
    // The two gaps lie 0.1 on either side of 13.4, which is more than the 0.05 the rock moves in a
    // tick. The order of moving and probing therefore cannot change the answer.
    for (const float gap : {13.3f, 13.5f}) {
        ZrkRig r;
        r.drifting(kZrkRock, 400, 300, 210, 2.0f, {-0.05f, 0.0f, 0.0f, 0.0f}, 2);
        r.post(kZrkPost, 400 - gap, 300, 210);
        r.ctx.frame = kZrkRock;
        r.tick(kZrkRock);
        EXPECT_EQ(r.vec(kZrkRock, zrk_p::kVelocity).x > 0.0f, gap < 13.4f) << gap;
    }
}

// Exactly 40 from the hero counts as far.
TEST(ZidediRocks, FortyAwayUnseenCountsDown) {
    ZrkRig r;
    r.drifting(kZrkRock, 370, 300, 210, 2.0f, {}, 2);
    r.moby(kZrkRock).always_active = 0;
    // A rearmed countdown would read 360, so starting from 5 makes a result of 4 possible only by
    // counting down.
    pvar_write_u32(r.ctx.table, kZrkRock, zrk_p::kHideCountdown, 5);
    r.ctx.frame = kZrkRock + 1;
    r.tick(kZrkRock);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kZrkRock, zrk_p::kHideCountdown), 4u);
}

// On a tick of the other parity the probe does not run and the hit is read.
TEST(ZidediRocks, HitsPushAndShatterUnlessTheyComeFromARock) {
    struct Case {
        const char* what;
        int32_t mask;
        uint16_t source_class;
        ZrkV direction;
        bool pushed;
    };
    // The first three masks carry a bit that counts as a live hit, and 0x4 does not. A live hit
    // from another rock is ignored, while one whose source row lies past the table has no class to
    // test and is still taken.
    const Case cases[] = {
        {"a live hit", 0x10000, kZrkPostClass, {0.1f, 0.0f, 0.0f, 0}, true},
        {"bit 0x200000", 0x200000, kZrkPostClass, {0.0f, 0.2f, 0.0f, 0}, true},
        {"a strong hit is capped", 0x20000, kZrkPostClass, {3.0f, 4.0f, 0.0f, 0}, true},
        {"no live bit", 0x4, kZrkPostClass, {0.1f, 0.0f, 0.0f, 0}, false},
        {"from a rock", 0x10000, kZidediRockClass, {0.1f, 0.0f, 0.0f, 0}, false},
        {"from a source past the table", 0x10000, 0, {0.1f, 0.0f, 0.0f, 0}, true},
    };
    for (const Case& c : cases) {
        ZrkRig r;
        r.drifting(kZrkRock, 400, 300, 210, 2.0f, {0.01f, 0.0f, 0.0f, 0.0f}, 2);
        r.moby(kZrkPost).class_id = c.source_class;
        r.moby(kZrkPost).state = 1;
        // Class 0 again stands for a source row equal to the table's size, so the update has to
        // check the row before it looks up the source's class.
        r.strike(kZrkRock, c.source_class != 0 ? kZrkPost : r.ctx.table.size(), c.mask, c.direction);
        ASSERT_NE(r.moby(kZrkRock).damage_slot, 255);
        // The other parity from the row's keeps the probe off, so that the tick goes on to the
        // hit.
        r.ctx.frame = kZrkRock + 1;
        const ZrkV before = r.vec(kZrkRock, zrk_p::kVelocity);
        r.tick(kZrkRock);
        // The slot is emptied for ignored hits as well. If it were not, the same hit would be
        // looked at again on later ticks.
        EXPECT_EQ(r.moby(kZrkRock).damage_slot, 255) << c.what;
        EXPECT_EQ(r.fragments().empty(), !c.pushed) << c.what;
        if (!c.pushed) {
            EXPECT_EQ(r.vec(kZrkRock, zrk_p::kVelocity).x, before.x) << c.what;
            continue;
        }
        // The push, capped at a third, added before the split's quarters.
        const double l = zrk_len(c.direction);
        // The push keeps its direction and is cut to a length of one third. For (3, 4, 0), of
        // length 5, the factor is 1/15 and the push becomes (0.2, 0.2667, 0).
        const double k = l > 1.0 / 3.0 ? 1.0 / 3.0 / l : 1.0;
        // How many passes the split made depends on the draws, so the count is read back from the
        // table. With one pass the capped case ends at 0.75 x 0.21 = 0.1575 in x.
        const size_t n = r.fragments().size();
        const double keep = std::pow(0.75, double(n));
        const ZrkV v = r.vec(kZrkRock, zrk_p::kVelocity);
        EXPECT_NEAR(v.x, (0.01 + c.direction.x * k) * keep, 1e-6) << c.what;
        EXPECT_NEAR(v.y, (c.direction.y * k) * keep, 1e-6) << c.what;
    }
}

TEST(ZidediRocks, TheBlastHurtsNearbyMobysOnlyWithTheHeroNear) {
    struct Case {
        const char* what;
        float hero_x;
        float class_scale;
        bool hurts;
    };
    // The distance limit for the hero includes 20 itself, unlike the launch distance, where
    // exactly 40 is already too far. A class without a template gives ratio 0 and so no blast,
    // even with the hero near.
    const Case cases[] = {
        {"the hero near", 410, 1.0f, true},
        {"the hero 20 away", 420, 1.0f, true},
        {"the hero 21 away", 421, 1.0f, false},
        {"a class without a template", 410, 0.0f, false},
    };
    for (const Case& c : cases) {
        ZrkRig r;
        r.hero_at(c.hero_x, 300, 210);
        if (c.class_scale == 0.0f) r.level.level.classes->templates.erase(kZidediRockClass);
        r.drifting(kZrkRock, 400, 300, 210, 2.0f, {0.01f, 0.0f, 0.0f, 0.0f}, 2);
        r.post(kZrkPost, 403, 300, 210);
        // The centre is 15.5 away and the radius 1, so the nearest point lies at 14.5, just past
        // the reach of 14. The post at 403 is well inside it.
        r.post(kZrkOther, 400, 315.5f, 210);  // its sphere beyond the reach 7 x 2
        zidedi_rocks_shatter(r.ctx, kZrkRock, zidedi_rocks_ratio(2.0f, c.class_scale));
        EXPECT_EQ(r.moby(kZrkPost).damage_slot != 255, c.hurts) << c.what;
        EXPECT_EQ(r.moby(kZrkOther).damage_slot, 255) << c.what;
        if (c.hurts) {
            const DamageRecord& hit = r.game().damage_table.records.at(r.moby(kZrkPost).damage_slot);
            EXPECT_EQ(hit.strength.to_host(), 20.0f) << c.what << ": ten times the ratio";
        }
        EXPECT_TRUE(r.game().shake_requests.empty()) << c.what << ": the blast shakes nothing";
    }
}

// A class scale of 0 (no template) counts the ratio as 0: no probe
// contact, no blast, one fragment, however large the rock.
TEST(ZidediRocks, AClassWithoutATemplateHasNoProbeAndSplitsOnce) {
    // The ratio is the scale over the class scale, with 0 in place of a division by 0. A negative
    // scale is neither clamped nor made positive: -3 over 1.5 stays -2.
    EXPECT_EQ(zidedi_rocks_ratio(2.0f, 0.0f), 0.0f);
    EXPECT_EQ(zidedi_rocks_ratio(2.0f, 4.0f), 0.5f);
    EXPECT_EQ(zidedi_rocks_ratio(-3.0f, 1.5f), -2.0f);
    ZrkRig r;
    r.level.level.classes->templates.erase(kZidediRockClass);
    r.drifting(kZrkRock, 400, 300, 210, 5.0f, {0.0f, 0.0f, -0.05f, 0.0f}, 3);
    // The rock's centre is only 0.5 from the post's, inside its sphere of radius 1, so even a
    // probe of radius 0 would touch it. No contact therefore means that ratio 0 rules the probe
    // out altogether.
    r.post(kZrkOther, 400, 300, 209.5f);
    r.ctx.frame = kZrkRock;
    r.tick(kZrkRock);
    EXPECT_EQ(r.vec(kZrkRock, zrk_p::kVelocity).z, -0.05f) << "no contact";
    EXPECT_TRUE(r.game().moby_events.empty());
    EXPECT_EQ(r.moby(kZrkRock).kept_in_grid, 0) << "nor a template's grid byte";
    // Several seeds are tried so that the single fragment cannot be put down to the choice bit.
    // Three generations and a scale of 5 would otherwise leave room for a second pass.
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        ZrkRig s;
        s.level.level.classes->templates.erase(kZidediRockClass);
        s.drifting(kZrkRock, 400, 300, 210, 5.0f, {0.01f, 0.0f, 0.0f, 0.0f}, 3);
        pvar_write_u16(s.ctx.table, kZrkRock, zrk_p::kCooldown, 5);
        s.ctx.seed = seed;
        zidedi_rocks_shatter(s.ctx, kZrkRock, 0.0f);
        EXPECT_EQ(s.fragments().size(), 1u) << seed;
        EXPECT_EQ(s.ctx.seed, zrk_split_model(seed, 5.0, 3, 0.0).seed) << seed;
        const uint64_t count = s.ctx.table.size();
        EXPECT_LT(count, 100u) << "no endless debris";
    }
}

TEST(ZidediRocks, FarAndUnseenARockHidesAfter360TicksAndAFragmentIsRemovedAfter120) {
    for (const bool fragment : {false, true}) {
        ZrkRig r;
        // The point is far beyond 40 from the hero and the velocity is zero, so the rock stays out
        // of range for the whole countdown.
        r.drifting(kZrkRock, 600, 600, 300, 2.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 2);
        r.moby(kZrkRock).always_active = 0;
        pvar_write_f32(r.ctx.table, kZrkRock, zrk_p::kStartScale, zrk_w(3.0f));
        pvar_write_u32(r.ctx.table, kZrkRock, zrk_p::kFragment, fragment ? 1 : 0);
        // In sight first: the countdown is rearmed.
        r.moby(kZrkRock).always_active = 1;
        r.tick(kZrkRock);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kZrkRock, zrk_p::kHideCountdown), fragment ? 120u : 360u);
        r.moby(kZrkRock).always_active = 0;
        // The tick that brings the countdown to 0 is also the one that hides or removes the row,
        // so the change is due on tick 360 or 120 exactly and not one later.
        const int want = fragment ? 120 : 360;
        int gone = -1;
        // The limit of 400 lies above both countdowns. If the row never changes, gone stays at -1
        // and the comparison below fails instead of the loop running on.
        for (int k = 1; k <= 400 && gone < 0; ++k) {
            r.tick(kZrkRock);
            if (r.moby(kZrkRock).state != zrk_s::kDrifting) gone = k;
        }
        EXPECT_EQ(gone, want) << fragment;
        const MobyRecord& m = r.moby(kZrkRock);
        if (fragment) {
            EXPECT_EQ(m.state, moby_state::kRemovedStatic);
            continue;
        }
        EXPECT_EQ(m.state, zrk_s::kHidden);
        EXPECT_EQ(m.flags & 1, 1);
        EXPECT_EQ(m.kept_in_grid, 0);
        EXPECT_EQ(zrk_h(m.scale), 3.0f);
    }
}

// A hidden rock comes back only with a view record in which its home
// sphere lies out of view.
TEST(ZidediRocks, AHiddenRockReturnsWhenItsHomeIsOutOfView) {
    struct Case {
        const char* what;
        bool with_view;
        float forward_x;  // the camera at (330, 300, 210) looking along +x or -x
        int16_t draw_distance;
        bool returns;
    };
    // Home lies 70 along +x from the camera, inside a draw distance of 255 and beyond one of 40.
    // With no view record nothing can be judged out of view, so the rock stays hidden.
    const Case cases[] = {
        {"no view record", false, 1.0f, 255, false},
        {"home in view", true, 1.0f, 255, false},
        {"home behind the camera", true, -1.0f, 255, true},
        {"home beyond the draw distance", true, 1.0f, 40, true},
    };
    for (const Case& c : cases) {
        ZrkRig r;
        // The side vector is flipped together with the forward vector, so the camera is turned
        // round and not mirrored.
        const ViewRecord view = view_frustum_record({330.0f, 300.0f, 210.0f}, {c.forward_x, 0.0f, 0.0f},
                                                    {0.0f, c.forward_x, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
        if (c.with_view) r.ctx.view = &view;
        r.drifting(kZrkRock, 400, 300, 210, 2.0f, {}, 2);
        MobyRecord& m = r.moby(kZrkRock);
        m.state = zrk_s::kHidden;
        m.flags |= 1;
        m.always_active = 0;
        m.kept_in_grid = 0;
        m.spawn_mark = static_cast<uint16_t>(c.draw_distance);
        // The hidden rock is left far from its home, so a routine that tested its present position
        // and not the home point would give other answers.
        m.position = {zrk_w(900), zrk_w(900), zrk_w(900), zrk_w(1)};
        r.tick(kZrkRock);
        const MobyRecord& n = r.moby(kZrkRock);
        // The return leads to the homing state, not straight to waiting, so the homing tick still
        // follows with its new spin and angles. The position, flags and grid byte are already put
        // back in this tick.
        EXPECT_EQ(n.state, c.returns ? zrk_s::kHome : zrk_s::kHidden) << c.what;
        EXPECT_EQ(n.flags & 1, c.returns ? 0 : 1) << c.what;
        EXPECT_EQ(n.always_active, c.returns ? 1 : 0) << c.what;
        EXPECT_EQ(n.kept_in_grid, c.returns ? 1 : 0) << c.what;
        EXPECT_EQ(zrk_h(n.position.x), c.returns ? 400.0f : 900.0f) << c.what;
    }
}

TEST(ZidediRocks, PositionsStayWithin20To1003AndTheSpinWraps) {
    // Unclamped, the second velocity would carry y from 300 to 1200 and the third would take z
    // from 210 to -290, past the two limits of 1003 and 20. The last one crosses a limit on all
    // three axes at once.
    const ZrkV velocities[] = {{-50, 0, 0, 0}, {0, 900, 0, 0}, {0, 0, -500, 0}, {2000, -2000, 2000, 0}};
    for (const ZrkV& v : velocities) {
        ZrkRig r;
        r.drifting(kZrkRock, 400, 300, 210, 2.0f, v, 2);
        r.put_vec(kZrkRock, zrk_p::kSpin, {3.0f, -3.0f, 0.5f, 0.0f});
        r.moby(kZrkRock).rotation = {zrk_w(3.0f), zrk_w(-3.0f), zrk_w(0.0f), zrk_w(0.0f)};
        r.ctx.frame = kZrkRock + 1;
        r.tick(kZrkRock);
        const ZrkV p = r.pos(kZrkRock);
        for (const float a : {p.x, p.y, p.z}) {
            EXPECT_GE(a, 20.0f);
            EXPECT_LE(a, 1003.0f);
        }
        // 3 + 3 is past pi, so one full turn is taken off and about -0.283 remains; the y lane
        // mirrors this. The z lane stays in range and is simply 0.5.
        EXPECT_NEAR(zrk_h(r.moby(kZrkRock).rotation.x), 6.0 - 2 * kZrkPi, 1e-5);
        EXPECT_NEAR(zrk_h(r.moby(kZrkRock).rotation.y), -6.0 + 2 * kZrkPi, 1e-5);
        EXPECT_NEAR(zrk_h(r.moby(kZrkRock).rotation.z), 0.5, 1e-6);
    }
}

TEST(ZidediRocks, AShortBlockDoesNothing) {
    ZrkRig r;
    r.rock(kZrkRock, 340, 300, 210, 1.0f);
    // One byte less than the block needs. The row is in its first state, where a tick would write
    // the home point and draw once, so an unchanged record and seed show that the length is
    // checked before anything else.
    r.moby(kZrkRock).pvars.assign(zrk_p::kBlock - 1, 0);
    const MobyRecord before = r.moby(kZrkRock);
    const uint32_t seed = r.ctx.seed;
    r.tick(kZrkRock);
    EXPECT_EQ(r.moby(kZrkRock), before);
    EXPECT_EQ(r.ctx.seed, seed);
}

// ---- Headless ------------------------------------------------------------------------------

// A field of six rocks ahead of the parked ship; the hero flies it from
// tick 10, two posts stand in the rocks' way, a rock is struck at tick 200,
// the hero leaves at tick 600 (the rocks drift unseen, hide and, the
// camera turned away at tick 1200, come home) and returns at tick 1500.
// Every rock and fragment runs each tick; solid ones follow in the grid.
struct ZrkRun : ZrkRig {
    ViewRecord view = view_frustum_record({330.0f, 300.0f, 210.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                          {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    ViewRecord away = view_frustum_record({330.0f, 300.0f, 210.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
                                          {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    // ctx.view points at a member of this same object, so a run must stay where it was built. A
    // copy would go on reading the view of the object it was copied from.
    ZrkRun() : ZrkRig(12) {
        // Undoes the rig's flying hero, so the rocks are set up and brought home but wait until
        // tick 10 mounts him again.
        ctx.hero.state = 0;
        ctx.view = &view;
        const float dirs[6][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0.2f, 0}, {0.3f, -1, 0.1f}, {0, 0, 1}, {1, 1, 0}};
        // The rocks take rows 4 to 9, with scales from 1.5 to 3.5 and homes 5 apart in x. The
        // posts follow in rows 10 and 11, and later checks rely on this numbering.
        for (uint64_t k = 0; k < 6; ++k) {
            const float* d = dirs[k];
            rock(4 + k, 345.0f + 5.0f * float(k), 300.0f + 4.0f * float(k % 3), 210.0f, 1.5f + 0.4f * float(k),
                 d[0], d[1], d[2]);
            moby(4 + k).always_active = 1;
        }
        post(10, 380, 300, 210);
        post(11, 360, 318, 210);
    }
    void run_tick(uint64_t t) {
        if (t == 10) fly_ship();
        // The source is the post in row 10, because a hit from another rock would be ignored. The
        // strike is skipped if the row has been removed by then.
        if (t == 200 && moby(6).state < 128) strike(6, 10, 0x10000, {0.2f, 0.1f, 0.0f, 0.0f});
        if (t == 600) hero_at(900, 900, 900);
        if (t == 1200) ctx.view = &away;
        if (t == 1500) hero_at(330, 300, 210);
        // The frame moves on by one each tick, so every row alternates between ticks that probe
        // and ticks that can read a hit.
        ctx.frame = t + 1;
        // The size is read again at each step, so a fragment spawned into a later row during this
        // tick also runs in this tick. Caching the size would change the pinned results.
        for (uint64_t s = 0; s < ctx.table.size(); ++s) {
            MobyRecord& m = ctx.table[s];
            if (m.state >= 128) continue;
            if (m.class_id != kZidediRockClass && m.class_id != kZidediRockFragmentClass) continue;
            // The camera follows the hero: while he is away nothing is drawn.
            if (t >= 600 && t < 1500) m.always_active = 0;
            // An update can add rows to the table, so m is not used after this call and the row is
            // looked up afresh.
            zidedi_rocks_update(ctx, s);
            // The grid upkeep of the moby run: the rock's bounds follow it.
            if (ctx.table[s].state < 128 && ctx.table[s].class_id == kZidediRockClass) follow(s);
        }
    }
};

// Feeds in every row, then the events so far, then the seed. The event list is not cleared during
// the run, so an early difference stays visible in later digests, and the seed exposes a changed
// number of draws even when no row shows it yet.
void zrk_digest(Digest& d, const std::unique_ptr<ZrkRun>& f) {
    for (uint64_t s = 0; s < f->ctx.table.size(); ++s) {
        const MobyRecord& m = f->ctx.table[s];
        d.add(s, m.class_id, m.position, m.rotation, m.pvars, m.state, m.flags, m.scale, m.kept_in_grid,
              m.always_active, m.reserved_byte, m.damage_slot);
    }
    for (const MobyEvent& e : f->game().moby_events) d.add(e.slot, e.frame, e.sound);
    d.add(f->ctx.seed);
}

// Results pinned for this exact script of 1800 ticks. A change to the order of draws, the
// rounding, the run's timetable or the fields fed to zrk_digest gives different values.
const test::GoldenDigests kZrkGoldens[] = {
    {"ZidediRockField", 1800, 0x06f45b8115220442,
     {0x86a6f81c16a91ce5, 0x7ab26f05af4481b4, 0x963908b34c0b9910, 0x7187d698dbd0d463, 0x9809de83e49fbec7,
      0xf703fa3e547ba866, 0x21e80ffcb305369f, 0xd61c29e5306de451, 0x57c84a65972093cf, 0xc1af6341f4ca83db,
      0x1692d6ddba821db3, 0x1590a01e75b558cb, 0xd6f8529d4a6993f1, 0xc14e140799903ba9, 0x780d4dd49e8a3113,
      0x1c775704c9d9401a, 0x88af768460b04c07, 0x0414dab27b235d05, 0xb3dc6877c5e32c19, 0x609791e55d41c47b,
      0x1c9282cef81fbf75, 0x08a0d99c63f22013, 0xc505e3346d7c8c80, 0x88f15706b55be345, 0x45fcf1a942e17ef3,
      0x06760a2b0d5c903b, 0x2c33993b69223c48, 0xb31852976df13ed3, 0x1a62b1bd2db7f4e8, 0xb51511dbc3b1709b,
      0x54ab7df6a9dd6c9d}},
};

TEST(ZidediRocksHeadless, ARockFieldRunsRepeatablyAndAsPinned) {
    // Each run is built on the heap and handled through its pointer, so the view pointer inside it
    // stays valid.
    const auto build = [] { return std::make_unique<ZrkRun>(); };
    const auto tick = [](std::unique_ptr<ZrkRun>& f, uint64_t t) { f->run_tick(t); };
    const auto digests = test::run_headless(build, tick, zrk_digest, 1800);
    // Two runs from scratch are compared first. If they differ, the update depends on something
    // outside the run's state, which is a different problem from a result that has moved away from
    // the pinned one.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zrk_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kZrkGoldens, "ZidediRockField", digests));
    // A third run is stepped by hand, because matching digests do not show that anything of
    // interest happened: they would also match for a field that never moved.
    ZrkRun run;
    size_t most = 0;
    bool hidden = false, back = false;
    for (uint64_t t = 0; t < 1800; ++t) {
        run.run_tick(t);
        most = std::max(most, run.fragments().size());
        for (uint64_t s = 4; s < 10; ++s) {
            if (run.moby(s).state == zrk_s::kHidden) hidden = true;
            // Rocks also wait at the start of the run, so waiting counts as a return only after
            // some rock has hidden and the camera has turned away at tick 1200.
            if (hidden && t > 1200 && run.moby(s).state == zrk_s::kWaiting) back = true;
            const ZrkV p = run.pos(s);
            // Checked on every tick for the six rocks, including while they are hidden or on their
            // way back home.
            ASSERT_TRUE(p.x >= 20 && p.x <= 1003 && p.y >= 20 && p.y <= 1003 && p.z >= 20 && p.z <= 1003) << t;
        }
        // Tick 9 is the last one before the hero mounts the ship, so no rock may have launched
        // yet.
        if (t == 9) {
            for (uint64_t s = 4; s < 10; ++s) EXPECT_EQ(run.moby(s).state, zrk_s::kWaiting) << "waiting for the ship";
        }
    }
    EXPECT_GT(most, 0u) << "rocks shattered";
    EXPECT_GE(run.game().moby_events.size(), 2u) << "the post and the strike's impacts";
    EXPECT_TRUE(hidden) << "rocks hid out of sight";
    EXPECT_TRUE(back) << "and came home";
}

}  // namespace
}  // namespace qz::game
