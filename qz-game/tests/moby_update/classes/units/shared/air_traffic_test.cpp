// The air-traffic targets, kinds 39 to 41: which hits break each (the live
// bits, the kinds that never count, kind 39's damage, kind 40's class-686
// source), the slot cleared or kept, the class-flag table that removes
// kinds 40 and 41; the sparkles and pieces of their bursts within the
// ranges each kind draws them from, kind 40's twenty pieces round it, the
// destroyed sets; a headless run of the three,
// pinned.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/air_traffic.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::kMe;

// Checks the three targets by writing a damage record, running one update and reading what it left
// behind: the target's state and slot, the particle requests, the dynamic rows, the logged calls
// and the destroyed ids. TrafficRig holds one target and has to be given its hit before update is
// called. Spread and expect_spread turn many random draws into a check on both ends of a range.
// TrafficRun puts all three kinds into one table and calls their updates itself, and
// traffic_digest hashes the result for the pinned run.
constexpr uint64_t kTrafficSource = 2;  // a class-686 moby
constexpr int16_t kTrafficSpawnId = 41;

enum class TrafficKind { K39, K40, K41 };

// One class is picked for each kind; the headless run gives its kind 40 target class 709 instead
// of 710.
uint16_t traffic_class(TrafficKind k) { return k == TrafficKind::K39 ? 704 : k == TrafficKind::K40 ? 710 : 729; }

// Three static rows hold the target, the class-686 source and one spare moby that tests use as a
// source of another class. The 64 dynamic rows limit how many pieces a burst can leave.
struct TrafficRig : test::CreatureRig {
    ParticleSystem particles;
    TrafficKind kind;
    uint64_t frame = 1;
    explicit TrafficRig(TrafficKind k, int statics = 3)
        : CreatureRig(statics, test::SyntheticLevelBuilder().dynamic_slots(64)), kind(k) {
        run.install(ctx, &particles);
        MobyRecord& m = moby(kMe);
        m.class_id = traffic_class(k);
        m.state = 1;
        // The burst tests subtract 30, -20 and 15 as literals and use the heading -1.2 below, so
        // these values must be changed together with them.
        m.position = {f(30), f(-20), f(15), f(1)};
        m.rotation = {f(0), f(0), f(-1.2f), f(0)};
        m.spawn_id = kTrafficSpawnId;
        m.base_reward = 3;
        moby(kTrafficSource).class_id = 686;
        moby(kTrafficSource).state = 1;
        creature.particles_succeed = false;
    }
    // The kind picks the function directly, with no dispatch by class id, so a wrong class_id
    // would not be noticed here. Each call moves the frame on by one.
    void update(uint64_t slot = kMe) {
        ctx.frame = frame++;
        switch (kind) {
            case TrafficKind::K39: air_traffic_kind39_update(ctx, slot); return;
            case TrafficKind::K40: air_traffic_kind40_update(ctx, slot); return;
            case TrafficKind::K41: air_traffic_kind41_update(ctx, slot); return;
        }
    }
    // Entry 7 of the damage table, for the target.
    void hit(int32_t flags, uint64_t source_kind, float damage, uint64_t source = kTrafficSource) {
        // The link runs both ways: the record names the target and the target's damage_slot names
        // the record. A test that wants a mismatched entry changes the record's target after this
        // call.
        DamageRecord& r = game().damage_table.records[7];
        r.target = kMe;
        r.hit_kind = flags;
        r.source_kind = source_kind;
        r.source = source;
        r.strength = f(damage);
        moby(kMe).damage_slot = 7;
    }
    // Free dynamic rows also count as gone, which is why live_dynamics uses the same limit.
    bool gone(uint64_t slot = kMe) { return moby(slot).state >= moby_state::kDormant; }
    uint64_t live_dynamics() {
        uint64_t n = 0;
        for (uint64_t r = ctx.table.first_dynamic; r < ctx.table.size(); ++r)
            if (moby(r).state < moby_state::kDormant) ++n;
        return n;
    }
    size_t drops() {
        size_t n = 0;
        // rfind with position 0 can match only at the start, so this is a prefix test and the
        // arguments of the call do not matter.
        for (const std::string& c : log().calls()) n += c.rfind("drop_bolts(", 0) == 0 ? 1 : 0;
        return n;
    }
    // The key pairs the level with the spawn id, so it holds only for the target the rig set up,
    // with id 41.
    bool recorded() { return game().destroyed_ids.count({int32_t(game().current_level), kTrafficSpawnId}) == 1; }
};

// The least and greatest of a quantity drawn many times.
struct Spread {
    // The infinities make the first value set both ends. With no values added, the two reach
    // checks of expect_spread fail, so an empty sample does not pass.
    float lo = INFINITY, hi = -INFINITY;
    void add(float v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

// Every draw inside lo..hi (give or take the rounding of the sums), and the
// draws reaching into the outer `share` of the range at both ends, so that a
// range drawn too narrow or too wide shows.
void expect_spread(const Spread& s, float lo, float hi, float share, const std::string& what) {
    // The slack grows with the size of the bounds and is at least 1e-4: for 180..300 it is 0.03,
    // for 0.04..0.09 it is 0.0001.
    const float slack = 1e-4f * std::max(1.0f, std::max(std::abs(lo), std::abs(hi)));
    EXPECT_GE(s.lo, lo - slack) << what;
    EXPECT_LE(s.hi, hi + slack) << what;
    // With a share of 0.1 on 2..3, the least value must be at most 2.1 and the greatest at least
    // 2.9.
    EXPECT_LE(s.lo, lo + share * (hi - lo)) << what;
    EXPECT_GE(s.hi, hi - share * (hi - lo)) << what;
}

float length3(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

TEST(AirTraffic, WhichHitsBreakEachKind) {
    struct Case {
        const char* what;
        TrafficKind kind;
        int32_t flags;
        uint64_t source_kind;
        float damage;
        uint64_t source;
        bool breaks;
        uint8_t slot_after;
    };
    const uint64_t other = 3;  // a moby of another class
    // A slot_after of 255 means no entry is left and 7 that the record still hangs on the moby.
    // Kind 39 lets go of it in all its cases, kind 40 only when the hit is refused, and kind 41
    // keeps it whenever bit 23 is set. The denormal 1e-40 is above zero on the host, yet it has to
    // count as no damage.
    const Case cases[] = {
        {"39: bit 16, damage 1", TrafficKind::K39, 0x10000, 1, 1.0f, other, true, 255},
        {"39: damage 0 keeps it, the slot cleared", TrafficKind::K39, 0x10000, 1, 0.0f, other, false, 255},
        {"39: a denormal damage", TrafficKind::K39, 0x10000, 1, 1e-40f, other, false, 255},
        {"39: a negative damage", TrafficKind::K39, 0x10000, 1, -2.0f, other, false, 255},
        {"39: kind 2", TrafficKind::K39, 0x10000, 2, 1.0f, other, false, 255},
        {"39: kind 0", TrafficKind::K39, 0x10000, 0, 1.0f, other, true, 255},
        {"39: bit 23 only is not live", TrafficKind::K39, 0x800000, 1, 1.0f, other, false, 255},
        {"40: bit 16 from a class-686 moby", TrafficKind::K40, 0x10000, 1, 0.0f, kTrafficSource, true, 7},
        {"40: bit 17", TrafficKind::K40, 0x20000, 3, 0.0f, kTrafficSource, true, 7},
        {"40: bit 23", TrafficKind::K40, 0x800000, 1, 0.0f, kTrafficSource, true, 7},
        {"40: no live bit", TrafficKind::K40, 0x40001, 1, 1.0f, kTrafficSource, false, 255},
        {"40: from another class", TrafficKind::K40, 0x10000, 1, 1.0f, other, false, 255},
        {"40: from past the table", TrafficKind::K40, 0x10000, 1, 1.0f, 100000, false, 255},
        {"40: kind 0", TrafficKind::K40, 0x10000, 0, 1.0f, kTrafficSource, false, 255},
        {"40: kind 2", TrafficKind::K40, 0x10000, 2, 1.0f, kTrafficSource, false, 255},
        {"41: bit 23", TrafficKind::K41, 0x800000, 1, 0.0f, other, true, 7},
        {"41: bit 23, kind 0", TrafficKind::K41, 0x800000, 0, 0.0f, other, true, 7},
        {"41: kind 2 keeps the slot", TrafficKind::K41, 0x800000, 2, 1.0f, other, false, 7},
        {"41: bit 16 is not live", TrafficKind::K41, 0x10000, 1, 1.0f, other, false, 255},
    };
    for (const Case& c : cases) {
        // A new rig for each case, since a break removes the target and fills the dynamic rows.
        TrafficRig rig(c.kind);
        rig.moby(other).class_id = 685;
        rig.hit(c.flags, c.source_kind, c.damage, c.source);
        const uint32_t before = rig.ctx.seed;
        rig.update();
        EXPECT_EQ(rig.gone(), c.breaks) << c.what;
        EXPECT_EQ(rig.moby(kMe).damage_slot, c.slot_after) << c.what;
        EXPECT_EQ(rig.recorded(), c.breaks) << c.what;
        if (!c.breaks) {
            // A refused hit must not draw a random number, or everything that draws later would
            // shift.
            EXPECT_EQ(rig.ctx.seed, before) << c.what;
            EXPECT_TRUE(rig.creature.type22.empty()) << c.what;
            EXPECT_EQ(rig.live_dynamics(), 0u) << c.what;
        }
    }
    // An entry for another moby, or no entry at all, breaks none; kind 39
    // clears its slot all the same, kind 40 too, kind 41 keeps it.
    for (TrafficKind k : {TrafficKind::K39, TrafficKind::K40, TrafficKind::K41}) {
        TrafficRig rig(k);
        // 0x830000 is bits 16, 17 and 23 together, so the flags suit each of the three kinds and
        // only the foreign target can stop the break.
        rig.hit(0x830000, 1, 1.0f);
        rig.game().damage_table.records[7].target = kTrafficSource;
        rig.update();
        EXPECT_FALSE(rig.gone());
        EXPECT_EQ(rig.moby(kMe).damage_slot, k == TrafficKind::K41 ? 7 : 255) << int(k);
        // Emptied by hand because kind 41 still holds entry 7 at this point; the second update
        // then covers a moby with no entry.
        rig.moby(kMe).damage_slot = 255;
        rig.update();
        EXPECT_FALSE(rig.gone());
    }
}

TEST(AirTraffic, TheBurstsOfKinds39And41SprayTheirSparklesAndDebrisWithinTheirRanges) {
    // Offsets are drawn in -x..x and -y..y and scaled by the cosine and the
    // sine of the heading; speeds are units a second.
    struct Sparkles {
        int32_t n;
        float x, y, up, speed_lo, speed_hi, size_lo, size_hi;
        int32_t life_lo, life_hi;
    };
    struct Debris {
        int32_t n;
        float x, y, height_lo, height_hi, scale_lo, scale_hi;
    };
    struct Case {
        TrafficKind kind;
        Sparkles sparkles;
        Debris debris;
        uint32_t option;  // the moby event's value
        size_t drops;     // kind 39 throws its reward
    };
    const Case cases[] = {
        {TrafficKind::K39, {200, 1.0f, 0.3f, 2.0f, 0.5f, 1.5f, 0.5f, 1.0f, 30, 90},
         {40, 1.2f, 0.4f, 0.5f, 2.0f, 0.04f, 0.09f}, 16, 1},
        {TrafficKind::K41, {500, 4.0f, 1.0f, 8.0f, 1.5f, 3.5f, 1.5f, 3.5f, 120, 240},
         {100, 4.0f, 1.0f, 1.0f, 8.0f, 0.05f, 0.15f}, 0, 0},
    };
    // The offsets are drawn evenly about zero, so the sign of the cosine or sine does not alter
    // the range. At -1.2 the factors are about 0.36 and 0.93, which bounds kind 39's sparkles to
    // 0.36 in x and 0.28 in y.
    const float cos_h = std::abs(host::cos_f32(-1.2f)), sin_h = std::abs(host::sin_f32(-1.2f));
    for (const Case& c : cases) {
        const std::string kind = c.kind == TrafficKind::K39 ? "39 " : "41 ";
        TrafficRig rig(c.kind);
        // Each kind gets a bit that is live for it, and the damage is above zero because kind 39
        // asks for that.
        rig.hit(c.kind == TrafficKind::K39 ? 0x10000 : 0x800000, 1, 2.5f);
        rig.update();
        ASSERT_TRUE(rig.gone());
        ASSERT_FALSE(rig.game().moby_events.empty());
        EXPECT_EQ(rig.game().moby_events.back().sound, 0);
        EXPECT_EQ(rig.game().moby_events.back().kind, c.option);
        EXPECT_EQ(rig.drops(), c.drops);

        const Sparkles& s = c.sparkles;
        ASSERT_EQ(rig.creature.type22.size(), size_t(s.n)) << kind;
        Spread dx, dy, dz, speed, size, life;
        for (const Type22Request& p : rig.creature.type22) {
            dx.add(Ps2Float{p.words[0]}.to_host() - 30.0f);
            // Adds 20 because the target stands at y = -20.
            dy.add(Ps2Float{p.words[1]}.to_host() + 20.0f);
            dz.add(Ps2Float{p.words[2]}.to_host() - 15.0f);
            EXPECT_EQ(p.words[3], f(1).bits);
            // Words 4 to 6 hold the movement of one tick, so 60 ticks a second turn its length
            // into units a second.
            speed.add(60.0f * length3(Ps2Float{p.words[4]}.to_host(), Ps2Float{p.words[5]}.to_host(),
                                      Ps2Float{p.words[6]}.to_host()));
            EXPECT_EQ(p.words[7], 0u);
            // The request carries the size multiplied by 210000: a size of 0.5 is stored as
            // 105000.
            size.add(Ps2Float{p.words[8]}.to_host() / 210000.0f);
            EXPECT_EQ(p.words[9], 0x5F787878u);
            EXPECT_EQ(p.words[10], 0x181818u);
            // The life is a whole number of ticks in the raw word, unlike the float words before
            // it, so it is cast and not converted.
            life.add(float(int32_t(p.words[11])));
        }
        expect_spread(dx, -s.x * cos_h, s.x * cos_h, 0.1f, kind + "sparkle x");
        expect_spread(dy, -s.y * sin_h, s.y * sin_h, 0.1f, kind + "sparkle y");
        expect_spread(dz, 0.0f, s.up, 0.1f, kind + "sparkle height");
        expect_spread(speed, s.speed_lo, s.speed_hi, 0.1f, kind + "sparkle speed");
        expect_spread(size, s.size_lo, s.size_hi, 0.1f, kind + "sparkle size");
        expect_spread(life, float(s.life_lo), float(s.life_hi), 0.1f, kind + "sparkle life");

        // The pieces fill the dynamic rows there are (64).
        const Debris& d = c.debris;
        ASSERT_EQ(rig.live_dynamics(), uint64_t(std::min(d.n, 64))) << kind;
        // Unlike the sparkles, the pieces are mobies, so their values are read from the table rows
        // and their pvars: velocity at 0, life at 16, scale at 20.
        Spread px, py, pz, pspeed, pscale, plife;
        for (uint64_t r = rig.ctx.table.first_dynamic; r < rig.ctx.table.size(); ++r) {
            const MobyRecord& m = rig.moby(r);
            // The scan covers all dynamic rows and skips free ones, as kind 39's 40 pieces leave
            // 24 of the 64 unused.
            if (m.state >= moby_state::kDormant) continue;
            EXPECT_GE(m.class_id, 696) << kind << r;
            EXPECT_LE(m.class_id, 698) << kind << r;
            px.add(m.position.x.to_host() - 30.0f);
            py.add(m.position.y.to_host() + 20.0f);
            pz.add(m.position.z.to_host() - 15.0f);
            const Ps2Vec v = pvar_read_vec4(rig.ctx.table, r, 0);
            pspeed.add(60.0f * length3(v.x.to_host(), v.y.to_host(), v.z.to_host()));
            pscale.add(pvar_read_word(rig.ctx.table, r, 20).to_host());
            plife.add(float(pvar_read_u32(rig.ctx.table, r, 16)));
        }
        // The share is wider than for the sparkles because there are just 40 or 64 pieces. With
        // even draws, 40 values all miss the lowest quarter about once in 100000 tries, but the
        // lowest tenth about once in 70.
        expect_spread(px, -d.x * cos_h, d.x * cos_h, 0.25f, kind + "piece x");
        expect_spread(py, -d.y * sin_h, d.y * sin_h, 0.25f, kind + "piece y");
        expect_spread(pz, d.height_lo, d.height_hi, 0.25f, kind + "piece height");
        expect_spread(pspeed, 1.0f, 5.0f, 0.25f, kind + "piece speed");
        expect_spread(pscale, d.scale_lo, d.scale_hi, 0.25f, kind + "piece scale");
        expect_spread(plife, 60.0f, 180.0f, 0.25f, kind + "piece life");
    }
}

TEST(AirTraffic, Kind40FlingsTwentyPiecesRoundItself) {
    // Twenty spinning pieces of classes 696 to 698, 2 to 3 units out on the
    // moby's level in every direction, flung at 5 to 20 units a second
    // (1/12 to 1/3 a tick) for 180 to 300 ticks, at a twentieth of their size
    // under the full gravity for three quarters of a second. Each piece takes
    // eight draws and its spin five more. Over ten breaks from other seeds.
    Spread radius, speed, life, spin;
    // Filled over all ten breaks, 200 pieces in total, since twenty pieces alone would say little
    // about how evenly they fall.
    std::array<int, 3> classes{};
    std::array<int, 4> quadrants{};
    for (uint32_t k = 0; k < 10; ++k) {
        TrafficRig rig(TrafficKind::K40);
        // A different start for each break; with the same seed the ten rounds would repeat one set
        // of draws.
        rig.ctx.seed = 0x2468ACEu + 7919u * k;
        rig.hit(0x10000, 1, 0.0f);
        // Read after the hit is set up, so the count below covers the update alone.
        const uint32_t seed = rig.ctx.seed;
        rig.update();
        ASSERT_TRUE(rig.gone());
        EXPECT_TRUE(rig.recorded());
        EXPECT_EQ(rig.drops(), 0u) << "the sets alone, no reward";
        EXPECT_TRUE(rig.creature.type22.empty());
        ASSERT_EQ(rig.live_dynamics(), 20u);
        // Eight draws for the piece and five for its spin make 13, so twenty pieces take 260
        // steps. A changed number of draws fails here even if the values still fall in their
        // ranges.
        EXPECT_EQ(test::steps_between(seed, rig.ctx.seed), 20 * 13);
        // The dynamic rows start out free, so the twenty pieces are expected in the first twenty,
        // without gaps.
        for (uint64_t row = rig.ctx.table.first_dynamic; row < rig.ctx.table.first_dynamic + 20; ++row) {
            const MobyRecord& m = rig.moby(row);
            ASSERT_GE(m.class_id, 696) << row;
            ASSERT_LE(m.class_id, 698) << row;
            ++classes[m.class_id - 696];
            const float dx = m.position.x.to_host() - 30.0f, dy = m.position.y.to_host() + 20.0f;
            radius.add(std::sqrt(dx * dx + dy * dy));
            // West adds 1 and south adds 2: an offset of (-2, 1) counts in quadrant 1 and (-2, -1)
            // in quadrant 3.
            ++quadrants[(dx < 0 ? 1 : 0) + (dy < 0 ? 2 : 0)];
            EXPECT_EQ(m.position.z.to_host(), 15.0f) << row;
            life.add(float(pvar_read_u32(rig.ctx.table, row, 16)));
            const Ps2Vec v = pvar_read_vec4(rig.ctx.table, row, 0);
            speed.add(60.0f * length3(v.x.to_host(), v.y.to_host(), v.z.to_host()));
            EXPECT_EQ(v.w.to_host(), 0.0f) << row;
            EXPECT_EQ(pvar_read_word(rig.ctx.table, row, 20).to_host(), 0.05f) << row;
            // The turn can go either way, so its size is checked without the sign.
            spin.add(std::abs(pvar_read_word(rig.ctx.table, row, 24).to_host()));
            // 0.0002777778 is 1/3600, which turns 9.8 units per second squared into units per tick
            // squared at 60 ticks a second, about 0.00272.
            EXPECT_EQ(pvar_read_word(rig.ctx.table, row, 36).to_host(), 9.8f * 0.0002777778f) << row;
            EXPECT_EQ(pvar_read_u32(rig.ctx.table, row, 28), 45u) << row << ": 0.75 s";
        }
    }
    expect_spread(radius, 2.0f, 3.0f, 0.1f, "radius");
    expect_spread(speed, 5.0f, 20.0f, 0.1f, "speed");
    expect_spread(life, 180.0f, 300.0f, 0.1f, "life");
    // The spin piece's own turn: 1.5 to 6 degrees a tick, either way.
    expect_spread(spin, 0.026179941f, 0.104719765f, 0.1f, "spin");
    // An even split of 200 pieces gives about 67 to a class and 50 to a quadrant, so these floors
    // catch a missing or starved one without asking for an exact balance.
    for (int n : classes) EXPECT_GT(n, 30);
    for (int n : quadrants) EXPECT_GT(n, 20);
}

TEST(AirTraffic, TheClassFlagTableRemovesKinds40And41) {
    struct Case {
        const char* what;
        TrafficKind kind;
        bool flagged;  // its class in the table
        bool hit;      // a breaking hit in the same tick
        bool removed;
        uint64_t pieces;
    };
    // The two flagged-and-hit cases fix the order of the checks: kind 40 still breaks and throws
    // its twenty pieces, while for kind 41 the flag comes first and the hit has no effect.
    const Case cases[] = {{"40 flagged", TrafficKind::K40, true, false, true, 0},
                          {"40 flagged and hit: the pieces still fly", TrafficKind::K40, true, true, true, 20},
                          {"40 another class flagged", TrafficKind::K40, false, false, false, 0},
                          {"41 flagged", TrafficKind::K41, true, false, true, 0},
                          {"41 flagged and hit: the tick ends", TrafficKind::K41, true, true, true, 0},
                          {"39 is not asked", TrafficKind::K39, true, false, false, 0}};
    for (const Case& c : cases) {
        TrafficRig rig(c.kind);
        // The class under test sits between two others, so the lookup has to find an entry that is
        // neither first nor last. In the unflagged case 711 takes its place, one above kind 40's
        // 710.
        rig.game().flagged_classes = {12, c.flagged ? traffic_class(c.kind) : uint16_t(711), 900};
        if (c.hit) rig.hit(c.kind == TrafficKind::K40 ? 0x10000 : 0x800000, 1, 1.0f);
        // Asked directly as well, so that the kind 39 case shows a flag that is set and yet
        // ignored by the update.
        EXPECT_EQ(class_property_flag(rig.game(), rig.moby(kMe)), c.flagged) << c.what;
        rig.update();
        EXPECT_EQ(rig.gone(), c.removed) << c.what;
        EXPECT_EQ(rig.live_dynamics(), c.pieces) << c.what;
        EXPECT_TRUE(rig.creature.type22.empty()) << c.what;
        EXPECT_EQ(rig.recorded(), c.pieces > 0) << c.what << ": only a break enters the sets";
    }
    // A table with no entries must flag nothing, not even class 0.
    GameState empty = game_state_new();
    MobyRecord m;
    m.class_id = 0;
    EXPECT_FALSE(class_property_flag(empty, m));
}

TEST(AirTraffic, NoBookkeepingForAMobyWithoutASpawnId) {
    for (TrafficKind k : {TrafficKind::K39, TrafficKind::K40, TrafficKind::K41}) {
        // Two separate ways to opt out: a reward_slot of -2 with the spawn id still 41, or a spawn
        // id of -1. In both the target still breaks, but leaves no record and no reward.
        for (bool no_reward : {false, true}) {
            TrafficRig rig(k);
            if (no_reward) {
                rig.moby(kMe).reward_slot = -2;
            } else {
                rig.moby(kMe).spawn_id = -1;
            }
            rig.hit(0x830000, 1, 1.0f);
            rig.update();
            EXPECT_TRUE(rig.gone()) << int(k);
            // Looks at the whole set, because recorded() asks only for id 41 and would miss an
            // entry made under -1.
            EXPECT_TRUE(rig.game().destroyed_ids.empty()) << int(k);
            EXPECT_EQ(rig.drops(), 0u) << int(k);
        }
    }
}

// Headless: one target of each kind; a hit that does not count at tick 50
// (damage 0, another class, kind 2), one that does at 200, 300 and 400.
struct TrafficRun {
    // Four static rows are needed, three for targets and one for the source. The rig's kind plays
    // no part afterwards, since tick calls the three updates by name.
    TrafficRig rig{TrafficKind::K39, 4};
    TrafficRun() {
        // Copies the state, heading and reward of the first target. Row 2 was the rig's class-686
        // source and is overwritten here, so row 4 takes over that role.
        for (uint64_t s : {uint64_t{2}, uint64_t{3}}) rig.moby(s) = rig.moby(kMe);
        rig.moby(2).class_id = 709;
        rig.moby(2).position = {f(10), f(5), f(20), f(1)};
        rig.moby(2).spawn_id = 42;
        rig.moby(3).class_id = 729;
        rig.moby(3).position = {f(-10), f(5), f(25), f(1)};
        rig.moby(3).spawn_id = 43;
        rig.moby(4).class_id = 686;
        rig.moby(4).state = 1;
    }
    // Does the work of TrafficRig::hit for a chosen target and entry; each target keeps an entry
    // of its own, so a new hit on one does not overwrite another's.
    void entry(uint64_t target, uint8_t entry, int32_t flags, uint64_t kind, float damage, uint64_t source) {
        DamageRecord& r = rig.game().damage_table.records[entry];
        r.target = target;
        r.hit_kind = flags;
        r.source_kind = kind;
        r.source = source;
        r.strength = f(damage);
        rig.moby(target).damage_slot = entry;
    }
    void tick(uint64_t t) {
        if (t == 50) {
            // Three refusals at once: no damage for kind 39, a source of class 729 for kind 40,
            // and source kind 2 for kind 41. The last keeps its slot, so that record is looked at
            // again each tick until tick 400 replaces it.
            entry(kMe, 1, 0x10000, 1, 0.0f, 4);
            entry(2, 2, 0x10000, 1, 1.0f, 3);
            entry(3, 3, 0x800000, 2, 1.0f, 4);
        }
        if (t == 200) entry(kMe, 1, 0x10000, 1, 3.0f, 4);
        // Uses bit 17 with the class-686 moby in row 4, where tick 50 used bit 16 and the wrong
        // source.
        if (t == 300) entry(2, 2, 0x20000, 1, 1.0f, 4);
        if (t == 400) entry(3, 3, 0x800000, 1, 1.0f, 4);
        // The frame moves once for all three targets, whereas TrafficRig::update would move it at
        // each call.
        rig.ctx.frame = rig.frame++;
        // A broken target is no longer updated, so its burst happens once.
        if (!rig.gone(kMe)) air_traffic_kind39_update(rig.ctx, kMe);
        if (!rig.gone(2)) air_traffic_kind40_update(rig.ctx, 2);
        if (!rig.gone(3)) air_traffic_kind41_update(rig.ctx, 3);
    }
};

void traffic_digest(Digest& d, const std::unique_ptr<TrafficRun>& r) {
    TrafficRig& rig = r->rig;
    for (uint64_t s = 1; s <= 3; ++s) d.add(rig.moby(s).state, rig.moby(s).damage_slot);
    // The request list is not emptied during the run, so its size is a running total. The pieces
    // thrown at 200 and 300, 40 and 20 of them, stay in place and leave 4 of the 64 rows for those
    // of tick 400.
    d.add(rig.ctx.seed, static_cast<uint64_t>(rig.creature.type22.size()), rig.live_dynamics(),
          static_cast<uint64_t>(rig.game().destroyed_ids.size()), static_cast<uint64_t>(rig.game().moby_events.size()));
    if (!rig.creature.type22.empty()) d.add(rig.creature.type22.back().words);
    // Rows that are gone are left out, so stale contents of a free row cannot change the digest.
    for (uint64_t s = rig.ctx.table.first_dynamic; s < rig.ctx.table.size(); ++s)
        if (!rig.gone(s)) d.add(rig.moby(s).class_id, rig.moby(s).position);
}

const test::GoldenDigests kTrafficGoldens[] = {
    {"AirTraffic", 600, 0xaf569aca1a5fb70a,
     {0x8101940458427691, 0x04c6f0a7fa127cc7, 0x04c6f0a7fa127cc7, 0x04c6f0a7fa127cc7, 0x557713422405050f,
      0x726ec969db7c25de, 0x726ec969db7c25de, 0xbbc505af733c6ba9, 0xbbc505af733c6ba9, 0xbbc505af733c6ba9,
      0xbbc505af733c6ba9}},
};

TEST(AirTrafficHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TrafficRun>(); };
    const auto tick = [](std::unique_ptr<TrafficRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, traffic_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, traffic_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTrafficGoldens, "AirTraffic", digests));
    // Nothing moves between the hits, so the digest changes only around ticks 50, 200, 300 and
    // 400. That is why the floor is so low for 600 ticks; it still fails if the hits stop having
    // an effect.
    EXPECT_GE(test::distinct_digests(digests), 4u);
}

}  // namespace
}  // namespace qz::game
