// The level-16 nest: what leaves it inert (a short block, no cuboid, no
// linked creature, the hero outside its cuboid, even while counting), its
// countdown draw against a plain model, the count only while the hero is
// far from the linked creature and a class-270 creature of its group waits,
// the wake of a sleeping linked creature, the rise it waits for (none in a
// linked block too short for it), the waiting creature sent out onto the
// ground (its block grown when too short for what it gets) or bursts at a
// blocked spot; and a headless run of wakes and sendings, pinned.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/nest.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vnt_p = vazida_nest_pvar;
namespace vnt_s = vazida_nest_state;
namespace vnt_h = creature_host;

constexpr uint64_t kVntNest = 1, kVntLinked = 2, kVntWaiter = 3, kVntBlocker = 4;
constexpr uint16_t kVntLinkedClass = 1924;
constexpr uint8_t kVntGroup = 5;

// The nest over cuboid 0 (around (140, 140, 8)) with the hero in it; the
// linked creature asleep (state 1) at (146, 140, 8), 6 units from him; a
// hidden class-270 creature waiting (state 6) at (120, 120, 8) in group 5.
struct VntRig : test::UnitArena {
    VntRig() : UnitArena(6) {
        ctx.seed = 0x2468u;
        game().current_level = 16;
        animated(kVazidaNestWaiterClass, 4, 30);
        hero_at(140, 140, 8);
        nest(vnt_p::kBlock);
        MobyRecord& l = moby(kVntLinked);
        l.class_id = kVntLinkedClass;
        l.state = 1;
        l.pvars.assign(64, 0);
        place(kVntLinked, 146, 140, 8);
        MobyRecord& w = moby(kVntWaiter);
        w.class_id = kVazidaNestWaiterClass;
        w.state = 6;
        w.flags = 0x41;
        w.pvars.assign(128, 0);
        place(kVntWaiter, 120, 120, 8);
        group(kVntGroup, {kVntWaiter});
    }
    void nest(uint64_t block) {
        MobyRecord& n = moby(kVntNest);
        n.class_id = kVazidaNestClass;
        n.state = 0;
        n.pvars.assign(block, 0);
        if (block < vnt_p::kBlock) return;
        set_i(vnt_p::kGroup, kVntGroup);
        set_i(vnt_p::kLinked, static_cast<int32_t>(kVntLinked));
        set_i(vnt_p::kCuboid, 0);
    }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kVntNest, at, static_cast<uint32_t>(v)); }
    uint32_t countdown() { return pvar_read_u32(ctx.table, kVntNest, vnt_p::kCountdown); }
    void rise(float v) { vnt_h::set_pvar_f32(ctx.table, kVntLinked, vnt_p::kLinkedRise, v); }
    uint8_t state() { return moby(kVntNest).state; }
    void tick() {
        ++ctx.frame;
        vazida_nest_update(ctx, kVntNest);
    }
    // A counting nest with the given countdown.
    void counting(uint32_t left) {
        moby(kVntNest).state = vnt_s::kCounting;
        pvar_write_u32(ctx.table, kVntNest, vnt_p::kCountdown, left);
    }
    std::array<float, 3> at(uint64_t row) {
        const Ps2Vec& p = moby(row).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
};

// The countdown the draw after `seed` gives: 180 + (bits 16..30 mod 181)
// frames, scaled.
uint32_t vnt_model_countdown(const ServicesContext& ctx, uint32_t seed) {
    uint32_t s = seed;
    const uint32_t field = (rand_next(s) >> 16) & 0x7fffu;
    return static_cast<uint32_t>(vnt_h::scaled_frames(ctx, static_cast<int32_t>(180 + field % 181)));
}

TEST(VazidaNest, InertCasesNeitherDrawNorCount) {
    struct Case {
        const char* what;
        uint64_t block;
        int32_t cuboid, linked;
        bool hero_inside;
    };
    const Case cases[] = {
        {"a 15-byte block", 15, 0, 2, true},
        {"no cuboid", vnt_p::kBlock, -1, 2, true},
        {"no linked creature", vnt_p::kBlock, 0, -1, true},
        {"a linked index past the table", vnt_p::kBlock, 0, 100000, true},
        {"a linked index just past the table", vnt_p::kBlock, 0, -100, true},
        {"the hero outside the cuboid", vnt_p::kBlock, 0, 2, false},
        {"the hero inside another cuboid", vnt_p::kBlock, 1, 2, true},
    };
    for (const Case& c : cases) {
        for (uint8_t start : {vnt_s::kStart, vnt_s::kCounting}) {
            VntRig r;
            r.nest(c.block);
            if (c.block >= vnt_p::kBlock) {
                r.set_i(vnt_p::kCuboid, c.cuboid);
                r.set_i(vnt_p::kLinked, c.linked == -100 ? static_cast<int32_t>(r.ctx.table.size()) : c.linked);
                r.counting(1);
                r.moby(kVntNest).state = start;
            }
            if (!c.hero_inside) r.hero_at(150, 150, 8);
            const uint32_t seed = r.ctx.seed;
            for (int i = 0; i < 5; ++i) r.tick();
            EXPECT_EQ(r.state(), c.block >= vnt_p::kBlock ? start : 0) << c.what;
            EXPECT_EQ(r.ctx.seed, seed) << c.what;
            if (c.block >= vnt_p::kBlock) {
                EXPECT_EQ(r.countdown(), 1u) << c.what << ": no count";
            }
            EXPECT_EQ(r.moby(kVntLinked).state, 1) << c.what;
            EXPECT_TRUE(r.game().moby_events.empty()) << c.what;
        }
    }
}

TEST(VazidaNest, AnyMobyOfTheTableCanBeTheLinkedOneTheFirstIncluded) {
    for (uint64_t linked : {uint64_t{0}, kVntBlocker}) {
        VntRig r;
        r.set_i(vnt_p::kLinked, static_cast<int32_t>(linked));
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.state(), vnt_s::kCounting) << linked;
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u) << linked;
    }
}

TEST(VazidaNest, TheFirstTickDrawsACountdownOf180To360Frames) {
    for (uint32_t seed : {0u, 1u, 0x2468u, 0x7fff0000u, 0xffffffffu, 0x12345678u, 0x0b50b5u}) {
        VntRig r;
        r.ctx.seed = seed;
        r.tick();
        EXPECT_EQ(r.state(), vnt_s::kCounting) << seed;
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u) << seed;
        EXPECT_EQ(r.countdown(), vnt_model_countdown(r.ctx, seed)) << seed;
        EXPECT_GE(r.countdown(), static_cast<uint32_t>(vnt_h::scaled_frames(r.ctx, 180))) << seed;
        EXPECT_LE(r.countdown(), static_cast<uint32_t>(vnt_h::scaled_frames(r.ctx, 360))) << seed;
    }
}

TEST(VazidaNest, CountsOnlyWithTheHeroFarAndACreatureWaiting) {
    struct Case {
        const char* what;
        float gap;  // the hero at (140, 140); the linked creature this far along +x
        uint16_t waiter_class;
        uint8_t waiter_state;
        bool counts;
    };
    const Case cases[] = {
        {"far, waiting", 6.0f, kVazidaNestWaiterClass, 6, true},
        {"just over 3 units", 3.01f, kVazidaNestWaiterClass, 6, true},
        {"exactly 3 units", 3.0f, kVazidaNestWaiterClass, 6, false},
        {"near", 2.0f, kVazidaNestWaiterClass, 6, false},
        {"the creature out already", 6.0f, kVazidaNestWaiterClass, 4, false},
        {"a creature of another class", 6.0f, 271, 6, false},
    };
    for (const Case& c : cases) {
        VntRig r;
        r.moby(kVntWaiter).class_id = c.waiter_class;
        r.moby(kVntWaiter).state = c.waiter_state;
        r.place(kVntLinked, 140.0f + c.gap, 140, 20);  // heights do not count
        r.counting(5);
        r.tick();
        EXPECT_EQ(r.countdown(), c.counts ? 4u : 5u) << c.what;
        EXPECT_EQ(r.state(), vnt_s::kCounting) << c.what;
    }
}

TEST(VazidaNest, TheWaiterIsTheFirstOfItsClassWaitingInTheGroup) {
    VntRig r;
    constexpr uint64_t kSecondWaiter = 5;
    MobyRecord& w = r.moby(kSecondWaiter);
    w.class_id = kVazidaNestWaiterClass;
    w.state = 6;
    w.pvars.assign(128, 0);
    r.place(kSecondWaiter, 110, 120, 8);
    r.moby(kVntWaiter).state = 5;  // not waiting: the second is the one
    r.group(kVntGroup, {kVntBlocker, kVntWaiter, kSecondWaiter});
    r.moby(kVntNest).state = vnt_s::kWaking;
    r.moby(kVntLinked).state = 8;
    r.rise(0.5f);
    r.tick();
    EXPECT_EQ(r.moby(kSecondWaiter).state, 4);
    EXPECT_EQ(r.moby(kVntWaiter).state, 5);
    EXPECT_FLOAT_EQ(r.at(kSecondWaiter)[0], 146.0f);
}

TEST(VazidaNest, TheCountdownsEndWakesASleepingLinkedCreature) {
    struct Case {
        uint8_t linked_state;
        bool woken;
    };
    for (const Case c : {Case{1, true}, Case{0, false}, Case{3, false}, Case{7, false}}) {
        VntRig r;
        r.moby(kVntLinked).state = c.linked_state;
        r.counting(2);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.state(), vnt_s::kCounting) << "one tick left";
        EXPECT_EQ(r.ctx.seed, seed);
        r.tick();
        EXPECT_EQ(r.state(), vnt_s::kWaking) << int{c.linked_state};
        EXPECT_EQ(r.moby(kVntLinked).state, c.woken ? 7 : c.linked_state);
        ASSERT_EQ(r.game().moby_events.size(), c.woken ? 1u : 0u);
        if (c.woken) {
            EXPECT_EQ(r.game().moby_events[0].slot, kVntLinked);
            EXPECT_EQ(r.game().moby_events[0].sound, 0);
            EXPECT_EQ(r.game().moby_events[0].kind, 0u);
        }
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 1u) << "a new countdown";
        EXPECT_EQ(r.countdown(), vnt_model_countdown(r.ctx, seed));
    }
    // A countdown already at 0 ends at once.
    VntRig r;
    r.counting(0);
    r.tick();
    EXPECT_EQ(r.state(), vnt_s::kWaking);
}

TEST(VazidaNest, WakingWaitsForTheRiseThenSendsTheWaiterOut) {
    struct Case {
        const char* what;
        uint8_t linked_state;
        float rise;
        uint8_t nest_after;
        bool sent;
    };
    const Case cases[] = {
        {"still waking", 7, 1.0f, vnt_s::kWaking, false},
        {"rising, not yet", 8, 0.2f, vnt_s::kWaking, false},
        {"risen", 8, 0.21f, vnt_s::kCounting, true},
        {"risen far", 8, 5.0f, vnt_s::kCounting, true},
        {"gone back", 1, 1.0f, vnt_s::kCounting, false},
        {"another state", 3, 1.0f, vnt_s::kCounting, false},
    };
    for (const Case& c : cases) {
        VntRig r;
        r.moby(kVntNest).state = vnt_s::kWaking;
        r.moby(kVntLinked).state = c.linked_state;
        r.rise(c.rise);
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(r.state(), c.nest_after) << c.what;
        EXPECT_EQ(r.ctx.seed, seed) << c.what;
        const MobyRecord& w = r.moby(kVntWaiter);
        EXPECT_EQ(w.state, c.sent ? 4 : 6) << c.what;
        if (!c.sent) {
            EXPECT_FLOAT_EQ(r.at(kVntWaiter)[0], 120.0f) << c.what;
            continue;
        }
        EXPECT_FLOAT_EQ(r.at(kVntWaiter)[0], 146.0f);
        EXPECT_FLOAT_EQ(r.at(kVntWaiter)[1], 140.0f);
        EXPECT_NEAR(r.at(kVntWaiter)[2], 8.0f, 1e-4f) << "on the ground";
        EXPECT_EQ(w.flags & 0x1041, 0x1000) << "shown";
        EXPECT_FLOAT_EQ(vnt_h::pvar_f32(r.ctx.table, kVntWaiter, vnt_p::kWaiterOut), 1.0f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVntWaiter, vnt_p::kWaiterTimer),
                  static_cast<uint16_t>(vnt_h::scaled_frames(r.ctx, 180)));
        EXPECT_EQ(w.anim.target_sequence, 2);
        VntRig started;  // sequence 2 from frame 0 over one tick's blend
        moby_play_anim(started.ctx, kVntWaiter, 2, 0, 1);
        EXPECT_TRUE(w.anim == started.moby(kVntWaiter).anim);
        EXPECT_TRUE(r.game().moby_events.empty());
    }
    // Risen with nobody waiting: counting again, nothing sent.
    VntRig r;
    r.moby(kVntNest).state = vnt_s::kWaking;
    r.moby(kVntLinked).state = 8;
    r.rise(1.0f);
    r.moby(kVntWaiter).state = 4;
    r.tick();
    EXPECT_EQ(r.state(), vnt_s::kCounting);
    EXPECT_FLOAT_EQ(r.at(kVntWaiter)[0], 120.0f);
}

TEST(VazidaNest, ALinkedCreatureWithoutARiseNeverCountsAsRisen) {
    // Blocks that end before the rise, or in its middle: the nest waits on
    // the rising creature and sends nobody out; once the creature leaves
    // its rise the nest counts again.
    for (uint64_t block : {uint64_t{0}, uint64_t{40}, uint64_t{52}, uint64_t{55}}) {
        VntRig r;
        r.moby(kVntLinked).pvars.assign(block, 0x7f);
        r.moby(kVntNest).state = vnt_s::kWaking;
        r.moby(kVntLinked).state = 8;
        const uint32_t seed = r.ctx.seed;
        for (int i = 0; i < 3; ++i) r.tick();
        EXPECT_EQ(r.state(), vnt_s::kWaking) << block;
        EXPECT_EQ(r.moby(kVntWaiter).state, 6) << block;
        EXPECT_FLOAT_EQ(r.at(kVntWaiter)[0], 120.0f) << block;
        EXPECT_EQ(r.ctx.seed, seed) << block;
        EXPECT_EQ(r.moby(kVntLinked).pvars.size(), block);
        r.moby(kVntLinked).state = 1;
        r.tick();
        EXPECT_EQ(r.state(), vnt_s::kCounting) << block;
    }
    // The whole rise in the block (56 bytes): read as any other.
    VntRig r;
    r.moby(kVntLinked).pvars.assign(56, 0);
    r.rise(0.25f);
    r.moby(kVntNest).state = vnt_s::kWaking;
    r.moby(kVntLinked).state = 8;
    r.tick();
    EXPECT_EQ(r.state(), vnt_s::kCounting);
    EXPECT_EQ(r.moby(kVntWaiter).state, 4);
}

TEST(VazidaNest, AWaiterWithAShortBlockIsGrownToHoldWhatItIsSent) {
    // Blocks that end before the timer at 102, in the middle of the flag at
    // 120, or hold both: sent out, the block is grown with zeros to 124 bytes
    // where it is shorter, keeps what it held, and gets the flag 1.0 at 120
    // and the timer at 102. A blocked spot writes nothing and grows nothing.
    for (uint64_t block : {uint64_t{0}, uint64_t{100}, uint64_t{102}, uint64_t{123}, uint64_t{124},
                           uint64_t{128}}) {
        for (bool blocked : {false, true}) {
            VntRig r;
            if (blocked) r.stand(kVntBlocker, 146, 140, 8.3f);
            r.moby(kVntWaiter).pvars.assign(block, 0x5a);
            r.moby(kVntNest).state = vnt_s::kWaking;
            r.moby(kVntLinked).state = 8;
            r.rise(1.0f);
            r.tick();
            EXPECT_EQ(r.state(), vnt_s::kCounting) << block;
            const MobyRecord& w = r.moby(kVntWaiter);
            EXPECT_FLOAT_EQ(r.at(kVntWaiter)[0], 146.0f) << block;
            std::vector<uint8_t> want(block, 0x5a);
            if (!blocked) {
                if (want.size() < 124) want.resize(124, 0);
                const uint16_t timer = static_cast<uint16_t>(vnt_h::scaled_frames(r.ctx, 180));
                want[102] = static_cast<uint8_t>(timer & 0xff);
                want[103] = static_cast<uint8_t>(timer >> 8);
                const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3f};
                for (int k = 0; k < 4; ++k) want[120 + k] = one[k];
            }
            EXPECT_EQ(w.state, blocked ? 6 : 4) << block << (blocked ? " blocked" : " sent");
            EXPECT_EQ(w.flags & 0x1041, blocked ? 0x41 : 0x1000) << block;
            EXPECT_EQ(w.pvars, want) << block << (blocked ? " blocked" : " sent");
        }
    }
}

TEST(VazidaNest, TheGroundIsLookedForFromOneAndAHalfAboveTheLinkedCreature) {
    // The arena's ledge top lies at z 12 over x 176..200 with nothing below
    // it. A linked creature at z 10.45 under it: the look starts at 11.95,
    // under the top, and finds no ground (height 0); at z 10.55 it starts at
    // 12.05 and finds the top.
    struct Case {
        float z, ground;
    };
    for (const Case c : {Case{10.45f, 0.0f}, Case{10.55f, 12.0f}}) {
        VntRig r;
        r.place(kVntLinked, 188, 120, c.z);
        r.moby(kVntNest).state = vnt_s::kWaking;
        r.moby(kVntLinked).state = 8;
        r.rise(1.0f);
        r.tick();
        EXPECT_EQ(r.moby(kVntWaiter).state, 4) << c.z;
        EXPECT_FLOAT_EQ(r.at(kVntWaiter)[0], 188.0f) << c.z;
        EXPECT_NEAR(r.at(kVntWaiter)[2], c.ground, 1e-4f) << c.z;
    }
}

TEST(VazidaNest, TheWaitersGridByteFollowsItsClassTemplate) {
    VntRig r;
    r.moby(kVntWaiter).kept_in_grid = 1;
    r.moby(kVntNest).state = vnt_s::kWaking;
    r.moby(kVntLinked).state = 8;
    r.rise(1.0f);
    const std::optional<MobySpawnTemplate> tpl = r.ctx.classes.class_spawn_template(kVazidaNestWaiterClass);
    r.tick();
    EXPECT_EQ(r.moby(kVntWaiter).kept_in_grid, tpl ? tpl->kept_in_grid : 0);
}

TEST(VazidaNest, ABlockedSpotBurstsInsteadAndTheWaiterStaysMoved) {
    VntRig r;
    r.stand(kVntBlocker, 146, 140, 8.3f);
    r.moby(kVntNest).state = vnt_s::kWaking;
    r.moby(kVntLinked).state = 8;
    r.rise(1.0f);
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.state(), vnt_s::kCounting);
    const MobyRecord& w = r.moby(kVntWaiter);
    EXPECT_EQ(w.state, 6) << "still waiting";
    EXPECT_EQ(w.flags, 0x41) << "still hidden";
    EXPECT_FLOAT_EQ(r.at(kVntWaiter)[0], 146.0f) << "moved to the spot";
    EXPECT_FLOAT_EQ(r.at(kVntWaiter)[1], 140.0f);
    EXPECT_FLOAT_EQ(vnt_h::pvar_f32(r.ctx.table, kVntWaiter, vnt_p::kWaiterOut), 0.0f);
    // The bursts: as three at the spot (radius 0) on a copy of the rig.
    VntRig model;
    model.stand(kVntBlocker, 146, 140, 8.3f);
    for (int k = 0; k < 3; ++k) spawn_burst_random(model.ctx, w.position, 0.0f);
    EXPECT_GT(test::lcg_steps(seed, model.ctx.seed), 0u);
    EXPECT_EQ(r.ctx.seed, model.ctx.seed);
    for (uint64_t row : {kVntNest, kVntLinked, kVntWaiter}) model.moby(row) = r.moby(row);
    EXPECT_TRUE(model.ctx.table == r.ctx.table);
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_EQ(r.game().moby_events[0].slot, kVntWaiter);
    EXPECT_EQ(r.game().moby_events[0].sound, 1);
    EXPECT_EQ(r.game().moby_events[0].kind, 0u);
}

TEST(VazidaNest, TheRegistryRowRunsIt) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U570 1923") continue;
        EXPECT_EQ(unit_routines()[k], &vazida_nest_update);
        EXPECT_EQ(k, 149u);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// The headless run: the linked creature rises on its own once woken and
// sleeps again after its rise; each sent creature is put back to wait a
// while later; the hero walks out of the cuboid and back.
struct VntRun {
    VntRig rig;
    void tick(uint64_t t) {
        MobyRecord& l = rig.moby(kVntLinked);
        if (l.state == 7 && t % 7 == 0) l.state = 8;
        if (l.state == 8) {
            rig.rise(vnt_h::pvar_f32(rig.ctx.table, kVntLinked, vnt_p::kLinkedRise) + 0.01f);
            if (vnt_h::pvar_f32(rig.ctx.table, kVntLinked, vnt_p::kLinkedRise) > 0.5f) {
                l.state = 1;
                rig.rise(0.0f);
            }
        }
        MobyRecord& w = rig.moby(kVntWaiter);
        if (w.state == 4 && t % 97 == 0) {
            w.state = 6;
            w.flags = 0x41;
        }
        if (t == 500) rig.hero_at(150, 150, 8);
        if (t == 700) rig.hero_at(141, 140, 8);
        if (t == 900) rig.stand(kVntBlocker, 146, 140, 8.3f);
        rig.tick();
    }
};

void vnt_digest(Digest& d, const std::unique_ptr<VntRun>& r) {
    for (uint64_t s : {kVntNest, kVntLinked, kVntWaiter}) {
        const MobyRecord& m = r->rig.ctx.table[s];
        d.add(m.state, m.position, m.flags, m.anim.current_sequence, m.pvars);
    }
    d.add(r->rig.ctx.seed, static_cast<uint64_t>(r->rig.game().moby_events.size()));
}

const test::GoldenDigests kVntGoldens[] = {
    {"VazidaNest", 1200, 0x8c7bfd2dd6cb0b53,
     {0xe0a03206c9484823, 0xec9ca1c70b5b162a, 0x66edc391e526fe86, 0x8319ff324111496c, 0xd73a699dacb2075d,
      0xce2eaee4c4edf364, 0xf955a77a56ae6e54, 0xb4e277f087dcba5c, 0x26bcbef0a6d70052, 0x85ee3c4cf849d2ec,
      0x85ee3c4cf849d2ec, 0x85ee3c4cf849d2ec, 0xed79dc7ca10d5cfd, 0x89f06631f61dc504, 0x0f5836ae7fdf1617,
      0x848c1745ab75f693, 0x19e877c9fbdf17c2, 0xde614403750b5fff, 0x85b8cdf3fba90514, 0xc9512a4da322c748,
      0xba41f6cb515e3707}},
};

TEST(VazidaNestHeadless, WakesAndSendingsRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VntRun>(); };
    const auto tick = [](std::unique_ptr<VntRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vnt_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vnt_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kVntGoldens, "VazidaNest", digests));
    EXPECT_GT(test::distinct_digests(digests), 50u);
    // The run goes through sendings, and bursts once the spot is blocked.
    VntRun run;
    int sent = 0;
    for (uint64_t t = 0; t < 1200; ++t) {
        const uint8_t before = run.rig.moby(kVntWaiter).state;
        run.tick(t);
        if (before == 6 && run.rig.moby(kVntWaiter).state == 4) ++sent;
    }
    int wakes = 0, bursts = 0;
    for (const MobyEvent& e : run.rig.game().moby_events) {
        if (e.slot == kVntLinked && e.sound == 0) ++wakes;
        if (e.slot == kVntWaiter && e.sound == 1) ++bursts;
    }
    EXPECT_GE(sent, 2);
    EXPECT_GE(wakes, 3);
    EXPECT_GE(bursts, 1);
}

}  // namespace
}  // namespace qz::game
