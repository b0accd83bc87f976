// The level-9 bomb flyer on the unit arena: its block and start, the hover,
// the calm and the alerted target search, the approach, wind-up and charge
// with the fuse lit, the fuse's warning flashes and blast, knock-backs and
// the fatal fall, and a group of flyers over 600 ticks, pinned.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/bomb_flyer.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace bfch = creature_host;
namespace bfpv = zaduvo_bomb_flyer_pvar;

constexpr uint64_t kFlyerRow = 1;

// Flyers (class 52: 5 sequences of 20 frames, template scale 1.0) over the
// arena's floor; the hero at (118, 110).
struct BombFlyerRig : test::UnitArena {
    // The arena's size leaves rows for the flyers and for the bystanders that some tests add.
    BombFlyerRig() : UnitArena(6) {
        animated(kZaduvoBombFlyerClass, 5, 20);
        MobySpawnTemplate tpl;
        // The flyer grows to half of this scale, so the hover test expects 0.5.
        tpl.scale = bfch::w(1.0f);
        level.level.classes->templates[kZaduvoBombFlyerClass] = tpl;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        // Thirty units from a flyer at (110, 110), beyond the 12 a calm one sees; most tests move
        // the hero themselves.
        hero_at(140, 110);
    }
    void flyer(uint64_t row, float x, float y, int32_t region = 0) {
        MobyRecord& m = moby(row);
        m.class_id = kZaduvoBombFlyerClass;
        // State 0 makes the first update do the set-up, which a test must run before it reads
        // health or writes to the fuse.
        m.state = 0;
        m.pvars.assign(bfpv::kBlock, 0);
        m.always_active = 1;
        // Set here so that the fatal hit can be seen to clear it.
        m.flags |= moby_flag::kCollected;
        m.spawn_id = static_cast<int16_t>(row);
        // Half a unit over the floor at 8, the height at which the flyer hovers.
        place(row, x, y, 8.5f);
        solid(row, 0.4f);
        // Written after the block is zeroed, or it would be lost. The cast keeps -1 and -2, which
        // mean different things to the set-up.
        pvar_write_u32(ctx.table, row, bfpv::kRegion, static_cast<uint32_t>(region));
        follow(row);
    }
    void tick() {
        for (uint64_t r = 1; r < ctx.table.size(); ++r) {
            // Bystanders share the table with the flyers but are not updated.
            if (gone(r) || moby(r).class_id != kZaduvoBombFlyerClass) continue;
            zaduvo_bomb_flyer_update(ctx, r);
            // The update may have removed the flyer in its blast or its burst, so the row is
            // checked again before it is animated.
            if (gone(r)) continue;
            moby_anim_advance(ctx, r);
            follow(r);
        }
        // The frame moves on once, after the whole table, so all flyers of a tick see the same
        // number.
        ++ctx.frame;
    }
    void ticks(int n) {
        for (int k = 0; k < n; ++k) tick();
    }
    template <class P>
    bool run_until(P&& p, int n = 600) {
        // The condition is tested before each tick and once more after the last, so one that
        // already holds costs no tick.
        for (int k = 0; k < n; ++k) {
            if (p()) return true;
            tick();
        }
        return p();
    }
    uint8_t state(uint64_t r = kFlyerRow) const { return ctx.table[r].state; }
    // Ticks until the flyer is removed (at most n): whether it went in the
    // fuse's blast (the fuse at 1 on its last tick, every type-15 spark of
    // the blast requested) rather than its fall's burst; nothing when it stayed.
    std::optional<bool> run_until_gone(uint64_t r, int n) {
        uint32_t fuse = 0;
        uint64_t sparks = 0;
        for (int k = 0; k < n && !gone(r); ++k) {
            // Both are read before the tick, since the tick that removes the flyer also spends its
            // fuse and asks for the sparks; the last values kept are those from just before it.
            fuse = u(bfpv::kFuse, r);
            sparks = game().particle_types.counts[15];
            tick();
        }
        if (!gone(r)) return std::nullopt;
        const bool blast = fuse == 1;
        // The blast asks for ten sparks in that one tick, the fall's burst for none of this type,
        // so the count confirms what the fuse says.
        EXPECT_EQ(game().particle_types.counts[15] - sparks, blast ? 10u : 0u);
        return blast;
    }
    // The blast's hits (the fuse's, on mobys within 2.0 of it).
    uint64_t blast_hits() {
        uint64_t n = 0;
        // The kind is matched whole, so hits sent by strike, which have another kind, are not
        // counted.
        for (const DamageRecord& d : game().damage_table.records) n += d.hit_kind == 0x00810001;
        return n;
    }
    uint32_t u(uint64_t at, uint64_t r = kFlyerRow) const { return pvar_read_u32(ctx.table, r, at); }
    float f(uint64_t at, uint64_t r = kFlyerRow) const { return bfch::pvar_f32(ctx.table, r, at); }
    // Only submits the hit; the flyer takes it in its next update. Health starts at 3, so a
    // strength of 1 knocks it back and 5 is fatal.
    void strike(uint64_t r, float strength) {
        HitTemplate h;
        h.hit_kind = 0x10000;
        h.strength = bfch::w(strength);
        h.direction_present = 1;
        h.direction = bfch::point(1.0f, 0.0f, 1.0f, 0.0f);
        damage_submit(ctx.table, game().damage_table, r, h);
    }
};

TEST(ZaduvoBombFlyer, RunsFromItsRegistryRow) {
    EXPECT_EQ(kUnitRows[47].name, "U300 52");
    // The name table and the routine table share one index, so a row moved in one must move in the
    // other.
    EXPECT_EQ(unit_routines()[47], &zaduvo_bomb_flyer_update);
}

TEST(ZaduvoBombFlyer, AShortBlockIsInertAndRegionMinusOneRemovesIt) {
    struct Case {
        uint64_t size;
        int32_t region;
        uint8_t state;
        bool gone;
    };
    // 412 bytes is the least that works; one byte less leaves state 0. Region -1 removes the flyer
    // at its start, while -2 lets it live without a region.
    for (const Case c : {Case{411, 0, 0, false}, Case{412, 0, 1, false}, Case{412, -1, 0, true},
                         Case{412, -2, 1, false}}) {
        BombFlyerRig r;
        r.flyer(kFlyerRow, 110, 110, c.region);
        // Resized after the rig has filled the block, as the rig's region write needs it whole.
        r.moby(kFlyerRow).pvars.resize(c.size);
        r.tick();
        EXPECT_EQ(r.gone(kFlyerRow), c.gone) << c.size << " " << c.region;
        if (c.gone) continue;
        EXPECT_EQ(r.state(), c.state) << c.size << " " << c.region;
        if (c.state == 1) {
            EXPECT_EQ(r.f(bfpv::kHealth), 3.0f);
            EXPECT_EQ(r.f(bfpv::kSpeed), 0.12916668f);
            EXPECT_EQ(int32_t(r.u(bfpv::kBuzz)), -1);
            EXPECT_EQ(r.u(bfpv::kMotion), 512u);
        }
    }
}

TEST(ZaduvoBombFlyer, WithoutATargetItHoversAndNeverLightsItsFuse) {
    BombFlyerRig r;
    r.flyer(kFlyerRow, 110, 110);
    r.hero_at(300, 300);
    // More than twice the fuse's 180 ticks, so a fuse lit by mistake would have ended the flyer by
    // now.
    r.ticks(400);
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.u(bfpv::kFuse), 0u);
    EXPECT_NEAR(r.moby(kFlyerRow).position.z.to_host(), 8.5f, 0.05f) << "half a unit over the floor";
    EXPECT_NEAR(r.moby(kFlyerRow).scale.to_host(), 0.5f, 1e-3f) << "grown to half the template's scale";
}

TEST(ZaduvoBombFlyer, ACalmFlyerSeesOnly12AcrossAnd3InHeightAnAlertedOne24) {
    struct Case {
        float dx, dz;
        bool alerted, sees;
    };
    // The calm cases sit on both sides of the limits: 12 is seen and 13 is not, and 3.6 up or down
    // is too far in height.
    for (const Case c : {Case{8, 0, false, true}, Case{12, 0, false, true}, Case{13, 0, false, false}, Case{8, 3.6f, false, false},
                         Case{8, -3.6f, false, false}, Case{13, 0, true, true}, Case{20, 0, true, true},
                         Case{26, 0, true, true}}) {  // the hero is a candidate at any range
        BombFlyerRig r;
        r.flyer(kFlyerRow, 102, 110, -2);  // no region: the arena's territory does not bound the search
        // The set-up has to run before the alert is requested.
        r.tick();
        r.hero_at(102 + c.dx, 110, 8.5f + c.dz);
        if (c.alerted) pvar_write_u32(r.ctx.table, kFlyerRow, bfpv::kAlertRequest, 1);
        r.ticks(40);
        // Leaving state 1, the hover, is the sign that a target was found.
        EXPECT_EQ(r.state() != 1, c.sees) << c.dx << " " << c.dz << " " << c.alerted;
        if (c.alerted) {
            // The request has become a running timer, at most 240, with over 100 left after the 40
            // ticks.
            EXPECT_GT(int32_t(r.u(bfpv::kAlertTimer)), 100);
            EXPECT_LE(int32_t(r.u(bfpv::kAlertTimer)), 240);
        }
    }
}

TEST(ZaduvoBombFlyer, ItAlertsItsGroupWindsUpNearTheTargetAndChargesWithItsFuseLit) {
    BombFlyerRig r;
    r.flyer(kFlyerRow, 110, 110);
    r.stand(3, 100, 100, 8);  // a group member that is no flyer keeps the alert byte
    r.group(2, {kFlyerRow, 3});
    // Nine units away, so the flyer finds the hero while calm and the alert comes from the flyer
    // itself.
    r.hero_at(119, 110);
    ASSERT_TRUE(r.run_until([&] { return r.state() == 2; }, 100));
    EXPECT_EQ(r.moby(3).scene_state, 1) << "the group alerted";
    EXPECT_EQ(r.u(bfpv::kApproach), 1u);
    EXPECT_EQ(r.u(bfpv::kFuse), 0u) << "not lit on the approach";
    ASSERT_TRUE(r.run_until([&] { return r.state() == 3; }, 300));
    const Ps2Vec& p = r.moby(kFlyerRow).position;
    EXPECT_LT(std::hypot(119.0f - p.x.to_host(), 110.0f - p.y.to_host()), 6.0f);
    ASSERT_TRUE(r.run_until([&] { return r.state() == 4; }, 100));
    // The run stops on the very tick that enters state 4, so the fuse is still at its full 180.
    EXPECT_EQ(r.u(bfpv::kFuse), 180u);
    EXPECT_EQ(r.moby(kFlyerRow).anim.target_sequence, 4);
    // It closes in and stays hovering near the target until the fuse ends it.
    EXPECT_EQ(r.run_until_gone(kFlyerRow, 200), std::optional<bool>{true}) << "the blast";
}

TEST(ZaduvoBombFlyer, TheFuseFlashesAtItsMarksAndBlowsUpWhenItReachesOne) {
    BombFlyerRig r;
    r.flyer(kFlyerRow, 110, 110);
    // About 1.22 from the flyer, inside the blast's 2.0.
    r.stand(4, 110.2f, 111.2f, 8.5f);  // within the blast
    // With no target in view the flyer stays in its hover, so only the fuse can end it.
    r.hero_at(300, 300);
    r.tick();
    zaduvo_bomb_flyer_light_fuse(r.ctx.table, r.game(), kFlyerRow);
    EXPECT_EQ(r.u(bfpv::kFuse), 180u);
    pvar_write_u32(r.ctx.table, kFlyerRow, bfpv::kFuse, 180);
    zaduvo_bomb_flyer_light_fuse(r.ctx.table, r.game(), kFlyerRow);  // a running fuse is left alone
    std::vector<uint32_t> flashes;
    int ticks = 0;
    uint8_t last = 0;
    while (!r.gone(kFlyerRow) && ticks < 400) {
        last = r.state();
        // Cleared before each tick, so a 240 found afterwards was written by that tick and is not
        // left from an earlier flash.
        pvar_write_u8(r.ctx.table, kFlyerRow, bfpv::kFlash + 7, 0);
        r.tick();
        ++ticks;
        if (!r.gone(kFlyerRow) && bfch::pvar_u8(r.ctx.table, kFlyerRow, bfpv::kFlash + 7) == 240)
            flashes.push_back(r.u(bfpv::kFuse));
    }
    // The first tick takes the fuse from 180 to 179 and flashes at once; the other flashes come at
    // fixed marks.
    EXPECT_EQ(flashes, (std::vector<uint32_t>{179, 120, 60, 40, 20, 10}));
    // After 179 ticks the fuse stands at 1, and the 180th finds it there and sets off the blast.
    EXPECT_EQ(ticks, 180) << "179 steps down to 1, then the blast";
    EXPECT_EQ(last, 1) << "hovering until the fuse ran out";
    EXPECT_EQ(r.blast_hits(), 1u) << "the bystander hit";
}

TEST(ZaduvoBombFlyer, HitsKnockItBackAndLightTheFuseAFatalOneSendsItDown) {
    struct Case {
        const char* name;
        float strength;
        bool fuse_running;
        uint8_t state;
        bool blast;
    };
    for (const Case c : {Case{"knock-back", 1.0f, false, 5, true}, Case{"fatal", 5.0f, false, 6, false},
                         Case{"fatal, short fuse", 5.0f, true, 6, true}}) {
        BombFlyerRig r;
        r.flyer(kFlyerRow, 110, 110);
        r.hero_at(300, 300);
        r.ticks(2);
        // Four ticks of fuse run out before the fall ends, so this flyer goes in the blast
        // although the hit was fatal.
        if (c.fuse_running) pvar_write_u32(r.ctx.table, kFlyerRow, bfpv::kFuse, 4);
        // A value other than 0, so that the check below proves the hit cleared it.
        pvar_write_u8(r.ctx.table, kFlyerRow, bfpv::kKnock + 61, 7);
        r.strike(kFlyerRow, c.strength);
        r.tick();
        EXPECT_EQ(bfch::pvar_u8(r.ctx.table, kFlyerRow, bfpv::kKnock + 61), 0) << c.name << ": the knock record's byte";
        ASSERT_FALSE(r.gone(kFlyerRow)) << c.name;
        EXPECT_EQ(r.state(), c.state) << c.name;
        EXPECT_LT(r.f(bfpv::kHealth), 3.0f) << c.name;
        if (c.state == 5) {
            ASSERT_TRUE(r.run_until([&] { return r.state() != 5; }, 200)) << c.name;
            EXPECT_EQ(r.state(), 4) << c.name;
            // At most nine of the 180 ticks are gone, so the fuse was lit near the end of the
            // knock-back and not long before.
            EXPECT_GT(r.u(bfpv::kFuse), 170u) << c.name;
        }
        if (c.state == 6) {
            EXPECT_EQ(r.moby(kFlyerRow).flags & moby_flag::kCollected, 0) << c.name;
            // A hit while it falls is not taken.
            const float health = r.f(bfpv::kHealth);
            r.strike(kFlyerRow, 1.0f);
            r.tick();
            // The extra tick may itself end the flyer, and then there is no health to compare.
            if (!r.gone(kFlyerRow)) {
                EXPECT_EQ(r.f(bfpv::kHealth), health) << c.name;
            }
        }
        const std::optional<bool> blast = r.run_until_gone(kFlyerRow, 400);
        // Has to stop the test here: an empty result must not be read below.
        ASSERT_TRUE(blast.has_value()) << c.name;
        EXPECT_EQ(*blast, c.blast) << c.name;
    }
}

// ---- A pinned run ---------------------------------------------------------------

struct BombFlyerRun : BombFlyerRig {
    // A member, so that it lives as long as the context that is given its address.
    ParticleSystem ps;
    BombFlyerRun() {
        flyer(1, 104, 104);
        flyer(2, 108, 118);
        flyer(3, 120, 100);
        group(1, {1, 2, 3});
        run.install(ctx, &ps);
        // A fixed seed, without which the pinned digests would mean nothing.
        ctx.seed = 0x52B0u;
    }
    void tick_at(uint64_t t) {
        // Far from everyone at first. At (112, 116) the hero is about 4.5 from where flyer 2
        // starts, but over 14 from the other two starts, beyond a calm flyer's view. From tick 260
        // the hero walks along x from 106 to 119.9, then jumps back to 100 at tick 400.
        if (t < 100) hero_at(160, 160);
        else if (t < 260) hero_at(112, 116);
        else hero_at(100 + static_cast<float>(t % 200) * 0.1f, 108);
        // Placed before the tick so that the same tick takes the hit: flyer 2 is knocked back,
        // flyer 3 falls.
        if (t == 150) strike(2, 1.0f);
        if (t == 160) strike(3, 5.0f);
        tick();
    }
};

void bomb_flyer_digest(Digest& d, const std::unique_ptr<BombFlyerRun>& f) {
    // The rows are read even after a flyer is gone, so the digest also pins what removal leaves in
    // them.
    for (uint64_t r = 1; r <= 3; ++r) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(r, m.position, m.rotation, m.scale, m.pvars, m.state, m.scene_state, m.flags, m.anim.target_sequence,
              m.anim.step, m.anim.speed, m.damage_slot, m.shadow_byte);
    }
    const GameState& g = f->game();
    // Of the shakes and events only the number is pinned, not what they hold.
    d.add(f->ctx.seed, uint64_t{g.shake_requests.size()}, uint64_t{g.moby_events.size()}, g.damage_table.head,
          g.particle_types.failed);
    for (const auto& [type, count] : g.particle_types.counts) d.add(type, count);
    for (const auto& [level, id] : g.destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kBombFlyerGoldens[] = {
    {"BombFlyers", 600, 0x6e9768fa56b593b1,
     {0x26a765c7e26995f0, 0x2a0bf086d02f87d1, 0xc7ead5c9d9c7e2b8, 0xa671a7a9124bcdac, 0x7215d9f809c1f9b0,
      0xafc0bb133a6a9dce, 0x57b37b32f9678305, 0xc35106caa2be037a, 0xc35106caa2be037a, 0xc35106caa2be037a,
      0xc35106caa2be037a}},
};

auto bomb_flyer_build = [] { return std::make_unique<BombFlyerRun>(); };
auto bomb_flyer_tick = [](std::unique_ptr<BombFlyerRun>& f, uint64_t t) { f->tick_at(t); };

TEST(ZaduvoBombFlyerHeadless, AGroupOfFlyersRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(bomb_flyer_build, bomb_flyer_tick, bomb_flyer_digest, 600);
    EXPECT_TRUE(
        test::same_digests(digests, test::run_headless(bomb_flyer_build, bomb_flyer_tick, bomb_flyer_digest, 600)));
    // The last four pinned digests are equal: with all three flyers gone, nothing in the digest
    // changes any more.
    EXPECT_TRUE(test::matches_golden(kBombFlyerGoldens, "BombFlyers", digests));
}

TEST(ZaduvoBombFlyerHeadless, TheFlyersGoThroughTheirStates) {
    BombFlyerRun f;
    // One counter for each of the states 0 to 8; the test against its size below keeps larger
    // state values from writing past the end.
    std::array<uint32_t, 9> seen{};
    for (uint64_t t = 0; t < 600; ++t) {
        f.tick_at(t);
        for (uint64_t r : {1, 2, 3})
            if (!f.gone(r) && f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    // State 3, the wind-up, is not asked for here; the charge test covers it.
    for (uint8_t s : {1, 2, 4, 5, 6}) EXPECT_GT(seen[s], 0u) << "state " << int(s);
    // By tick 600 each flyer has ended, whether by its fuse or its fall.
    for (uint64_t r : {1, 2, 3}) EXPECT_TRUE(f.gone(r)) << r;
}

}  // namespace
}  // namespace qz::game
