// The swamp beast's tongue attack: its start, its growth toward the hero,
// the grab and the carry, the theft row by row (a stock below the row's
// least amount in one pickup, eight pickups at most), the pickups thrown
// near the hero or lobbed along the loop path (a loop with no point far
// enough ends after one lap), its ends; and a headless run of it.
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/ammo_pickups.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace pv = beast_pv;
namespace st = beast_state;
constexpr uint64_t kGrabBeast = 1;

struct GrabRig : test::SwampArena {
    InventoryCopy inventory;
    explicit GrabRig(float hero_x = 128.0f) {
        run.install(ctx, nullptr);
        animated(kSwampBeastClass, 15, 240);
        beast(kGrabBeast, st::kIdle, 30.0f, 30);
        swamp_paths(kGrabBeast);
        MobyArray& t = ctx.table;
        for (uint64_t at : {pv::kStompCool, pv::kCloseCool, pv::kFireCool, pv::kTongueCool})
            pvar_write_u16(t, kGrabBeast, at, 1000);
        pvar_write_u8(t, kGrabBeast, pv::kTongueAllowed, 1);
        me().anim.speed = ch::w(1.0f);
        me().scene_state = 6;  // a phase that lets the tongue out
        set_i(pv::kPathPoint, -1);
        ctx.inventory = &inventory;
        ctx.seed = 0x70a6u;
        // Identity axes (facing +x) and the tongue to be laid afresh, as the
        // beast's set-up leaves them.
        me().matrix = {};
        me().matrix[0] = me().matrix[5] = me().matrix[10] = me().matrix[15] = ch::w(1.0f);
        game().beast_effects.reseed = 1;
        game().beast_effects.clear = 1;
        hero_at(hero_x, 120.0f);
    }
    MobyRecord& me() { return moby(kGrabBeast); }
    float pf(uint64_t at) { return ch::pvar_f32(ctx.table, kGrabBeast, at); }
    int32_t pi(uint64_t at) { return ch::pvar_i32(ctx.table, kGrabBeast, at); }
    int16_t ps(uint64_t at) { return ch::pvar_i16(ctx.table, kGrabBeast, at); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kGrabBeast, at, static_cast<uint32_t>(v)); }
    void no_loop() { set_i(396, -1); }
    // One tick of the frame; the hero takes the grab and the placement as
    // the hero's own tick would.
    void tick() {
        ++ctx.frame;
        tick_beast(kGrabBeast);
        const auto& cache = game().hero_snapshot_cache;
        if (!cache || cache->first != ctx.frame) return;
        for (const HeroOverride& o : cache->second.overrides)
            if (o.kind == 0 && o.byte_arg == 1) ctx.hero.state = static_cast<uint16_t>(o.word_arg);
        if (cache->second.posed == 1) {
            const auto& p = cache->second.pose_position;
            hero_at(p[0].to_host(), p[1].to_host(), p[2].to_host());
        }
        for (uint32_t w = 0; w < kPickupItems; ++w) ctx.hero.item_counts[w] = snapshot_ammo(cache->second, w);
    }
    // The loop path's segment lengths and their sum, as the set-up leaves them.
    void measure_loop() {
        std::vector<Ps2Vec>& loop = game().path_table[test::kSwampLoopPath];
        float sum = 0;
        for (size_t i = 0; i < loop.size(); ++i) {
            const Ps2Vec& a = loop[i];
            const Ps2Vec& b = loop[(i + 1) % loop.size()];
            const float d = std::hypot(b.x.to_host() - a.x.to_host(), b.y.to_host() - a.y.to_host(),
                                       b.z.to_host() - a.z.to_host());
            loop[i].w = ch::w(d);
            sum += d;
        }
        ch::set_pvar_f32(ctx.table, kGrabBeast, 400, sum);
    }
    // Started and run until the hero is held (at most 200 ticks).
    void until_held() {
        beast_tongue_start(ctx, kGrabBeast, 15);
        for (int i = 0; i < 200 && ctx.hero.state != 120; ++i) tick();
    }
    int32_t pickup_amount(uint64_t row) const { return static_cast<int32_t>(pvar_read_u32(ctx.table, row, 0)); }
    std::vector<uint64_t> pickups() const {
        std::vector<uint64_t> rows;
        for (uint64_t i = 0; i < ctx.table.size(); ++i)
            if (!gone(i) && ctx.table[i].pvars.size() >= 44 && i != kGrabBeast && i != ctx.hero_slot &&
                pvar_read_u32(ctx.table, i, 8) >= 10 && pvar_read_u32(ctx.table, i, 8) <= 25 &&
                ctx.table[i].class_id != kSwampBeastClass)
                rows.push_back(i);
        return rows;
    }
};


// The amount of one pickup: all of a stock below the amount per pickup,
// else the amount and whatever lies above eight of it.
TEST(SwampBeastTongueAttack, OnePickupsAmount) {
    struct Case {
        int32_t ammo, per, amount;
    };
    const Case cases[] = {{3, 5, 3},      {0, 5, 0},      {5, 5, 5},    {40, 5, 5},  {41, 5, 6},
                          {100, 12, 16},  {96, 12, 12},   {84, 12, 12}, {-3, 2, -3}, {2147483647, 32767, 2147254278},
                          {2147483647, -32768, 2147450879}};
    for (const Case& c : cases) EXPECT_EQ(beast_theft_amount(c.ammo, c.per), c.amount) << c.ammo << " " << c.per;
}

// The theft of the first row (weapon 10, at least 5 a pickup) through the
// state: a stock below the least amount goes in one pickup, eight pickups
// empty any larger stock, the first taking the excess; then the next row.
TEST(SwampBeastTongueAttack, TheTheftEmptiesAWeaponInEightPickupsAtMost) {
    struct Case {
        int32_t stock;
        std::vector<int32_t> amounts;
    };
    const Case cases[] = {
        {3, {3}},
        {0, {}},
        {40, {5, 5, 5, 5, 5, 5, 5, 5}},
        {100, {12, 12, 12, 12, 12, 12, 12, 16}},
        {1003, {125, 125, 125, 125, 125, 125, 125, 128}},
    };
    for (const Case& c : cases) {
        GrabRig r;
        r.no_loop();
        r.ctx.hero.item_counts[10] = c.stock;
        r.until_held();
        ASSERT_EQ(r.ctx.hero.state, 120) << c.stock;
        for (int i = 0; i < 20 && r.pi(356) == 0; ++i) r.tick();
        std::vector<int32_t> amounts;
        for (uint64_t row : r.pickups()) amounts.push_back(r.pickup_amount(row));
        std::sort(amounts.begin(), amounts.end());
        EXPECT_EQ(amounts, c.amounts) << c.stock;
        EXPECT_EQ(r.ctx.hero.item_counts[10], 0) << c.stock;
        EXPECT_EQ(r.pi(356), 1) << c.stock;  // on to the next row
    }
}

// The tongue's first tick turns the beast on the spot to a hero behind it,
// to resume the tongue with its sequence 6 after the turn, the hero
// followed; a hero ahead starts it at once.
TEST(SwampBeastTongueAttack, AHeroBehindIsFirstTurnedTo) {
    for (const bool behind : {true, false}) {
        GrabRig r(behind ? 110.0f : 128.0f);
        beast_tongue_start(r.ctx, kGrabBeast, 20);
        const float angle = behind ? 3.1f : 0.0f;
        beast_state_tongue(r.ctx, kGrabBeast, angle, true, false);
        EXPECT_EQ(r.me().state, behind ? st::kTurn : st::kTongue) << behind;
        EXPECT_EQ(r.pi(660), behind ? 0 : 1) << behind;
        if (!behind) continue;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kGrabBeast, 500), st::kTongue);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kGrabBeast, 502), 6);
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kGrabBeast, 501), 0);
    }
}

// The tongue grows a quarter a tick to the hero's distance, then grabs him
// (state 120), lifts him to 2 above the higher of him and the beast a tenth
// of the way a tick, spinning 24 degrees a tick.
TEST(SwampBeastTongueAttack, ItGrowsGrabsAndCarries) {
    GrabRig r;
    r.no_loop();
    beast_tongue_start(r.ctx, kGrabBeast, 20);
    EXPECT_EQ(r.me().state, st::kTongue);
    EXPECT_EQ(r.me().anim.target_sequence, 6);
    float last = 0;
    int growing = 0;
    for (int ticks = 0; r.ctx.hero.state != 120 && growing < 200 && ticks < 400; ++ticks) {
        r.tick();
        const float len = r.pf(364);
        if (len > last) {
            EXPECT_EQ(len - last, 0.25f);
            ++growing;
        }
        last = len;
    }
    EXPECT_EQ(growing, 32);  // to the hero's 8
    ASSERT_EQ(r.ctx.hero.state, 120);
    const ch::Vec4 target = ch::pvar_vec(r.ctx.table, kGrabBeast, 288);
    EXPECT_EQ(target[0], 128.0f);
    EXPECT_EQ(target[1], 120.0f);
    EXPECT_EQ(target[2], 10.0f);
    const auto& s = r.game().hero_snapshot_cache->second;
    EXPECT_EQ(s.posed, 1u);
    EXPECT_NEAR(s.pose_position[2].to_host(), 8.2f, 1e-5f);
    float z = s.pose_position[2].to_host();
    float yaw = r.ctx.hero.rotation.z.to_host();
    for (int i = 0; i < 3; ++i) {
        r.ctx.hero.rotation.z = s.pose_heading[0];
        yaw = r.ctx.hero.rotation.z.to_host();
        r.tick();
        const auto& n = r.game().hero_snapshot_cache->second;
        EXPECT_NEAR(n.pose_position[2].to_host(), z + (10.0f - z) * 0.1f, 1e-5f) << i;
        EXPECT_NEAR(n.pose_heading[0].to_host(), yaw + 0.41887906f, 1e-6f) << i;
        z = n.pose_position[2].to_host();
    }
    // All four lanes of the hold point move: its w a tenth of the way too.
    ch::set_pvar_vec(r.ctx.table, kGrabBeast, 272, {128, 120, 9, 0});
    ch::set_pvar_vec(r.ctx.table, kGrabBeast, 288, {128, 120, 10, 1});
    r.tick();
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kGrabBeast, 272), (ch::Vec4{128, 120, 9.1f, 0.1f}));
}

// Without a loop path a pickup hops off the hero 0.9 out; with it, it is
// lobbed onto a point of the path 8 from the hero and 12 from the beast.
TEST(SwampBeastTongueAttack, PickupsHopOffTheHeroOrAreLobbedOntoTheLoop) {
    for (const bool loop : {false, true}) {
        GrabRig r;
        if (loop) r.measure_loop();
        else r.no_loop();
        r.ctx.hero.item_counts[10] = 100;
        r.until_held();
        const std::vector<uint64_t> rows = r.pickups();
        ASSERT_EQ(rows.size(), 1u) << loop;
        const MobyRecord& p = r.moby(rows[0]);
        const ch::Vec4 v = ch::pvar_vec(r.ctx.table, rows[0], 16);
        const ch::Vec4 h = ch::vec(r.ctx.hero.position);
        const ch::Vec4 at = ch::vec(p.position);
        EXPECT_LT(std::abs(std::hypot(at[0] - 128.0f, at[1] - 120.0f, at[2] - 8.0f) - 0.9f), 0.05f) << loop;
        if (!loop) {
            EXPECT_EQ(v[3], 0.0f);
            EXPECT_GE(v[2], 0.033333335f);
            EXPECT_EQ(ch::pvar_f32(r.ctx.table, rows[0], 40), 0.0f);
            continue;
        }
        EXPECT_NEAR(std::hypot(v[0], v[1]), 0.25f, 1e-5f);
        EXPECT_EQ(at[3], 0.0f);
        EXPECT_EQ(v[3], -h[3]);
        EXPECT_EQ(ch::pvar_f32(r.ctx.table, rows[0], 40), 8.0f);  // the path's height
        // Where it lands at the path's height: the later root of
        // z + vz t - g t^2 / 2 = 8, then along its horizontal velocity.
        const float g = 0.0027222226f;
        const float t = (v[2] + std::sqrt(v[2] * v[2] + 2.0f * g * (at[2] - 8.0f))) / g;
        const float lx = at[0] + v[0] * t, ly = at[1] + v[1] * t;
        EXPECT_GE(std::hypot(lx - 128.0f, ly - 120.0f), 8.0f - 0.75f);
        EXPECT_GE(std::hypot(lx - 120.0f, ly - 120.0f), 12.0f - 0.75f);
        EXPECT_GT(r.pf(428), 20.0f);
    }
}

// A loop path with no point far enough from the hero and the beast: the
// search ends after one lap with the last point tried, and the theft goes on.
TEST(SwampBeastTongueAttack, ALoopWithNoPointFarEnoughEndsAfterOneLap) {
    GrabRig r;
    r.game().path_table[test::kSwampLoopPath] = {ch::point(119, 119, 8), ch::point(121, 119, 8), ch::point(121, 121, 8),
                                                 ch::point(119, 121, 8)};
    r.measure_loop();
    r.ctx.hero.item_counts[10] = 100;
    r.until_held();
    ASSERT_EQ(r.ctx.hero.state, 120);
    EXPECT_EQ(r.pickups().size(), 1u);
    EXPECT_EQ(r.ctx.hero.item_counts[10], 84);
    for (int i = 0; i < 30; ++i) r.tick();
    EXPECT_EQ(r.me().state, st::kIdle);  // every row done
}

// The ends: all rows done (a long rest for the tongue), the tongue no longer
// allowed (a short one), the hero close (the chase); each lets the hero go,
// stops the voice and forbids the tongue until the beast allows it again.
TEST(SwampBeastTongueAttack, ItsEnds) {
    struct Case {
        const char* what;
        int end;  // 0 rows done, 1 no tongue, 2 close
        uint8_t state;
        int16_t cool;
        int32_t timer;
    };
    const Case cases[] = {{"rows done", 0, st::kIdle, 800, 240},
                          {"tongue no longer allowed", 1, st::kIdle, 15, 70},
                          {"hero close", 2, st::kChase, 30, -1}};
    for (const Case& c : cases) {
        GrabRig r;
        r.no_loop();
        r.until_held();
        ASSERT_EQ(r.ctx.hero.state, 120) << c.what;
        r.set_i(pv::kVoice, 5);
        if (c.end == 0) r.set_i(356, 10);
        if (c.end == 1) r.me().scene_state = 0;
        if (c.end == 2) pvar_write_u16(r.ctx.table, kGrabBeast, pv::kCloseCool, 0);
        r.tick();
        EXPECT_EQ(r.me().state, c.state) << c.what;
        EXPECT_EQ(r.ps(pv::kTongueCool), c.cool) << c.what;
        if (c.timer >= 0) {
            EXPECT_EQ(r.pi(352), c.timer) << c.what;
        }
        if (c.state == st::kChase) {
            EXPECT_EQ(r.me().anim.target_sequence, 9) << c.what;
        }
        EXPECT_EQ(r.ctx.hero.state, 0) << c.what;  // let go
        EXPECT_EQ(r.pi(pv::kVoice), -1) << c.what;
        EXPECT_EQ(ch::pvar_u8(r.ctx.table, kGrabBeast, pv::kTongueAllowed), 0) << c.what;
    }
}

// Once the hero is held the grab timer stands: only a thrown pickup sets it.
TEST(SwampBeastTongueAttack, TheTimerStandsWhileTheHeroIsHeld) {
    GrabRig r;
    r.no_loop();
    r.until_held();
    ASSERT_EQ(r.ctx.hero.state, 120);
    r.set_i(352, 5);
    r.tick();  // an empty stock: the row moves on, nothing is thrown
    EXPECT_EQ(r.pi(352), 5);
    EXPECT_EQ(r.me().state, st::kTongue);
}

// The tongue stays out while the hero lies within 80 degrees of the way the
// beast faces, whichever way that is; a hero off to the side is first turned
// to.
TEST(SwampBeastTongueAttack, ItStaysOutOnlyTowardTheHero) {
    struct Case {
        const char* what;
        float heading, hero_x, hero_y;
        uint8_t state;
    };
    const Case cases[] = {{"facing +y, hero ahead", 1.5707964f, 120, 128, st::kTongue},
                          {"facing -y, hero ahead", -1.5707964f, 120, 112, st::kTongue},
                          {"facing +y, hero to the right", 1.5707964f, 128, 120, st::kTurn}};
    for (const Case& c : cases) {
        GrabRig r;
        r.no_loop();
        r.me().rotation.z = ch::w(c.heading);
        r.hero_at(c.hero_x, c.hero_y);
        beast_tongue_start(r.ctx, kGrabBeast, 15);
        r.tick();
        EXPECT_EQ(r.me().state, c.state) << c.what;
    }
}

// ---- Headless --------------------------------------------------------------

// The tongue shot at a hero walking about with stocks of three weapons, along
// the loop path; once it is withdrawn the beast may try again a while later.
struct GrabRun : GrabRig {
    GrabRun() {
        measure_loop();
        ctx.hero.item_counts[10] = 37;
        ctx.hero.item_counts[15] = 260;
        ctx.hero.item_counts[24] = 9;
    }
    void step(uint64_t t) {
        if (ctx.hero.state != 120) {
            const float f = static_cast<float>(t % 200);
            hero_at(127.0f + 0.02f * f, 118.0f + 0.03f * f, 8.0f);
        }
        if (t % 200 == 0) {
            ctx.hero.state = 0;
            pvar_write_u8(ctx.table, kGrabBeast, pv::kTongueAllowed, 1);
            beast_tongue_start(ctx, kGrabBeast, 15);
        }
        tick();
    }
};

const test::GoldenDigests kBeastGrabGoldens[] = {
    {"BeastGrab", 600, 0xbc9c0bc2950a6675,
     {0x344278c9d91da53b, 0xb25139ac09efeca1, 0x67144f78fc4f4554, 0x503e4bb3d1183080, 0xe91323a056394117,
      0x87d4bb48b117b007, 0x935a7ed654cdfd88, 0x1f8923be4bca1316, 0xbf51cf7e1ee450a4, 0x4b443f1d7f56cc0a,
      0xea91fa281bcd4dae}},
};

auto grab_build = [] { return std::make_unique<GrabRun>(); };
auto grab_tick = [](std::unique_ptr<GrabRun>& f, uint64_t t) { f->step(t); };
auto grab_digest = [](Digest& d, const std::unique_ptr<GrabRun>& f) {
    const MobyRecord& m = f->ctx.table[kGrabBeast];
    d.add(m.position, m.rotation, m.pvars, m.state, m.anim.target_sequence);
    d.add(f->ctx.seed, f->ctx.hero.item_counts, f->game());
};

TEST(SwampBeastTongueAttackHeadless, AGrabbedHeroRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(grab_build, grab_tick, grab_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(grab_build, grab_tick, grab_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBeastGrabGoldens, "BeastGrab", digests));
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

TEST(SwampBeastTongueAttackHeadless, TheHeroIsRobbedEachTime) {
    GrabRun run;
    int grabs = 0;
    uint16_t was = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.step(t);
        if (run.ctx.hero.state == 120 && was != 120) ++grabs;
        was = run.ctx.hero.state;
    }
    EXPECT_EQ(grabs, 3);
    EXPECT_EQ(run.ctx.hero.item_counts[10], 0);
    EXPECT_EQ(run.ctx.hero.item_counts[15], 0);
    EXPECT_EQ(run.ctx.hero.item_counts[24], 0);
    EXPECT_GT(run.pickups().size(), 10u);
}

}  // namespace
}  // namespace qz::game
