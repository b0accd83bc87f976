// The tank's hits over the tank field: the flash and recovery by the damage,
// the shells' and class-71 hits that never hurt, the strongest of the tank's
// and its parts' hits, the wreck at the first zero health and the final
// destruction at the second with its story words; a headless run pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/tank_combat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/tank_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace thp = tank_hit_pv;
using test::kTankRow;
// The one row that stands for an attacker: hit() rewrites its class before a hit is submitted, so
// a case picks an attacker by class number alone.
constexpr uint64_t kTankShooterRow = 7;

// A tank started on patrol with its two parts, the hero near; a shooter
// moby in row kTankShooterRow whose class the hits name.
struct HitTank : test::TankField {
    // The cases rely on this tick: it takes the tank out of its start, so they expect kPatrol and
    // look up the parts without setting either up.
    HitTank() : TankField(96, 10) {
        tick();
        moby(kTankShooterRow).state = 1;
        // The tank's armour row.
        pvar_write_u8(ctx.table, kTankRow, 40, 3);
    }
    MobyRecord& me() { return moby(kTankRow); }
    float health() { return ch::pvar_f32(ctx.table, kTankRow, tank_pv::kHealth); }
    void set_health(float h) { ch::set_pvar_f32(ctx.table, kTankRow, tank_pv::kHealth, h); }
    // The lookup is dereferenced unchecked, so the tank must still have the part. Take the rows
    // before a hit that may destroy the tank.
    uint64_t part(uint64_t at) { return *tank_part(ctx, kTankRow, at); }
    // A hit on the row of the strength, from the shooter of class c (none:
    // from no moby), with the flags.
    void hit(uint64_t row, float strength, std::optional<uint16_t> from = std::nullopt, int32_t flags = 0x10000) {
        HitTemplate h;
        if (from) {
            // The class goes on the shooter's row and not into the hit, so a second hit of another
            // class before take() would change the class of the first one's source too.
            moby(kTankShooterRow).class_id = *from;
            h.source_kind = 1;
            h.source = kTankShooterRow;
        }
        h.hit_kind = flags;
        h.strength = ch::w(strength);
        h.direction = ch::point(1, 0, 0, 0);
        // This only files the hit: the row's damage_slot then leads to the record in the damage
        // table, and health changes when take() runs. Between the two a test can still edit the
        // record by hand.
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    // True means that the tank was destroyed by this call. A hit it survives gives false, and so
    // does the one that turns it into a wreck.
    bool take() { return zurorad_tank_hits(ctx, kTankRow); }
    uint8_t flash() { return ch::pvar_u8(ctx.table, kTankRow, thp::kFlashValue); }
    uint16_t recovery() { return pvar_read_u16(ctx.table, kTankRow, thp::kRecovery); }
    size_t events(int32_t kind) {
        const auto& e = game().moby_events;
        // Events are matched by their sound field and counted since the field was built, the
        // constructor's tick included, so the counts below need a fresh HitTank.
        return static_cast<size_t>(std::count_if(e.begin(), e.end(), [&](const MobyEvent& m) { return m.sound == kind; }));
    }
};

TEST(TankHits, TheFlashAndRecoveryByTheDamage) {
    struct Case {
        const char* what;
        float damage;
        std::optional<uint16_t> from;
        uint8_t flash;
        int32_t recovery;
    };
    const Case cases[] = {
        {"a light hit", 1.0f, std::nullopt, 120, 30},
        {"just below 4", 3.99f, std::nullopt, 120, 30},
        {"exactly 4", 4.0f, std::nullopt, 200, 30},
        {"just below 6", 5.99f, std::nullopt, 200, 30},
        {"exactly 6", 6.0f, std::nullopt, 230, 30},
        {"a light hit of class 176", 1.0f, 176, 120, 60},
        {"a light hit of class 177", 1.0f, 177, 120, 60},
        {"a heavy hit of class 176", 5.0f, 176, 200, 30},
    };
    for (const Case& c : cases) {
        // A new tank for each case, so neither health nor flash nor an attacker's cooldown carries
        // over from the case before.
        HitTank f;
        f.hit(kTankRow, c.damage, c.from);
        EXPECT_FALSE(f.take()) << c.what;
        EXPECT_FLOAT_EQ(f.health(), kTankHealth - c.damage) << c.what;
        EXPECT_EQ(f.flash(), c.flash) << c.what;
        // The table holds unscaled frames. The pvar holds the scaled count in 16 bits, hence the
        // conversion and the cast.
        EXPECT_EQ(f.recovery(), static_cast<uint16_t>(ch::scaled_frames(f.ctx, c.recovery))) << c.what;
        EXPECT_EQ(f.events(4), 1u) << c.what;
        EXPECT_EQ(f.me().state, tank_state::kPatrol) << c.what;
    }
}

TEST(TankHits, HitsThatNeverHurt) {
    struct Case {
        const char* what;
        std::optional<uint16_t> from;
        int32_t flags;
        uint8_t state;
    };
    // Each row has its own reason for doing no harm: the attacker's class in the first two, the
    // flags in the third, the tank's state in the fourth. The last two use class 176, which does
    // hurt a patrolling tank with the usual flags, so the class cannot be what stops them.
    const Case cases[] = {
        {"a tank shell", 425, 0x10000, tank_state::kPatrol},
        {"a class-71 moby", 71, 0x10000, tank_state::kPatrol},
        {"flags outside the mask", 176, 0x400000, tank_state::kPatrol},
        {"before the start is done", 176, 0x10000, tank_state::kStart},
    };
    for (const Case& c : cases) {
        HitTank f;
        // Written after the constructor's tick, which has already left the start; this puts the
        // tank back there for the last case.
        f.me().state = c.state;
        f.hit(kTankRow, 2.0f, c.from, c.flags);
        f.take();
        EXPECT_EQ(f.health(), kTankHealth) << c.what;
        EXPECT_EQ(f.flash(), 0) << c.what;
        EXPECT_EQ(f.events(4), 0u) << c.what;
    }
    // A marked hit of no moby counts as one of class 71.
    HitTank f;
    HitTemplate h;
    h.hit_kind = 0x10000;
    h.strength = ch::w(2.0f);
    damage_submit(f.ctx.table, f.game().damage_table, kTankRow, h);
    // The marker is set in the record after the submit. It is what makes the difference, since the
    // same hit from no moby without it does take health.
    f.game().damage_table.records[f.me().damage_slot].marker = 1;
    f.take();
    EXPECT_EQ(f.health(), kTankHealth);
    // A hit whose source lies past the table is one of no attacker.
    HitTank past;
    past.hit(kTankRow, 2.0f, 176);
    // The row is swapped after a normal submit from class 176. A light hit of that class would
    // give 60 frames of recovery, so the 30 expected below shows that the class was not used,
    // while the 2 points of damage still count.
    past.game().damage_table.records[past.me().damage_slot].source = 5000;
    past.take();
    EXPECT_EQ(past.health(), kTankHealth - 2.0f);
    EXPECT_EQ(past.recovery(), static_cast<uint16_t>(ch::scaled_frames(past.ctx, 30)));
}

// The hits of one call are not added up: 1, 2 and 2.5 on the three rows cost 2.5, not 5.5.
// Recovery tells whose hit won, as the tank's come from no moby (30) and the parts' from class 176
// (60). With 3 against 3 the result is 60, so on a tie the part, looked at later, replaces the
// tank.
TEST(TankHits, TheStrongestOfTheTankAndItsParts) {
    struct Case {
        const char* what;
        float tank, first, second;  // 0: no hit
        int32_t first_flags;
        float taken;
        int32_t recovery;  // the parts' hits come from class 176
    };
    const Case cases[] = {
        {"the tank's alone", 2.0f, 0, 0, 0x10000, 2.0f, 30},
        {"the first part's, stronger", 2.0f, 3.0f, 0, 0x10000, 3.0f, 60},
        {"equal: the later one's", 3.0f, 3.0f, 0, 0x10000, 3.0f, 60},
        {"the tank's, stronger", 3.5f, 3.0f, 0, 0x10000, 3.5f, 30},
        {"the second part's", 1.0f, 2.0f, 2.5f, 0x10000, 2.5f, 60},
        {"a part's hit outside the parts' mask", 1.0f, 3.0f, 0, 0x20000, 1.0f, 30},
    };
    for (const Case& c : cases) {
        HitTank f;
        if (c.tank > 0) f.hit(kTankRow, c.tank);
        if (c.first > 0) f.hit(f.part(tank_pv::kPartA), c.first, 176, c.first_flags);
        if (c.second > 0) f.hit(f.part(tank_pv::kPartB), c.second, 176);
        f.take();
        EXPECT_FLOAT_EQ(f.health(), kTankHealth - c.taken) << c.what;
        EXPECT_EQ(f.recovery(), static_cast<uint16_t>(ch::scaled_frames(f.ctx, c.recovery))) << c.what;
        // A part's hit that the mask turns down is still used up: the slot is back at 255, its
        // value when no hit is waiting, so the hit cannot come up again on a later tick.
        if (c.first_flags == 0x20000) {
            EXPECT_EQ(f.moby(f.part(tank_pv::kPartA)).damage_slot, 255) << c.what;
        }
    }
    // An entry that names another moby is left alone.
    HitTank f;
    f.hit(f.part(tank_pv::kPartA), 2.0f);
    // Now the tank's slot leads to a record whose target is the part. The part's hit must still
    // land, while the tank's slot has to keep its value because the record is not the tank's own.
    f.me().damage_slot = f.moby(f.part(tank_pv::kPartA)).damage_slot;
    const uint8_t slot = f.me().damage_slot;
    f.take();
    EXPECT_EQ(f.me().damage_slot, slot);
    EXPECT_FLOAT_EQ(f.health(), kTankHealth - 2.0f);
}

TEST(TankHits, TheWreckThenTheEnd) {
    HitTank f;
    // Read before any hit, because the last check needs these rows after the tank itself is gone.
    const std::vector<uint64_t> parts{f.part(tank_pv::kPartA), f.part(tank_pv::kPartB)};
    // Three bits are set beforehand so that the change shows: 0x7 must become 0x5, which clears
    // bit 1 and keeps bits 0 and 2.
    pvar_write_u8(f.ctx.table, kTankRow, thp::kShown, 0x7);
    f.set_health(2.0f);
    f.hit(kTankRow, 2.0f);  // exactly to zero
    EXPECT_FALSE(f.take());
    EXPECT_EQ(f.me().state, tank_state::kWreck);
    // The wreck gets a second stock of health in the same pvar. The hits below put it at 6: 6 - 5
    // leaves 1, and 1.5 then takes it past zero.
    EXPECT_EQ(f.health(), kTankWreckHealth);
    // The wreck has its own flash value, outside the 120, 200 and 230 that the damage gives.
    EXPECT_EQ(f.flash(), 250);
    EXPECT_EQ(ch::pvar_u8(f.ctx.table, kTankRow, thp::kShown), 0x5);
    EXPECT_EQ(f.me().anim.target_sequence, 1);
    // Turning into a wreck spawns one moby of each of these five classes.
    for (uint16_t c : {1728, 1729, 1730, 1731, 1732}) EXPECT_EQ(f.live_of(c).size(), 1u) << c;
    for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(pvar_read_u32(f.ctx.table, kTankRow, 288 + 4 * k), 0u);
    // The wreck drives on and takes hits until its health is gone (from
    // other attackers: one attacker's hits within its cooldown do nothing).
    f.me().damage_slot = 255;
    f.hit(kTankRow, 5.0f, 176);
    EXPECT_FALSE(f.take());
    EXPECT_EQ(f.me().state, tank_state::kWreck);
    EXPECT_EQ(f.health(), 1.0f);
    f.me().damage_slot = 255;
    // More than the health left, where the first zero was met exactly: both reaching zero and
    // passing it count.
    f.hit(kTankRow, 1.5f, 177);
    EXPECT_TRUE(f.take());
    // States from kRemovedStatic up all mean removed, so the check is a lower bound and not one
    // exact value.
    EXPECT_GE(f.me().state, moby_state::kRemovedStatic);
    for (uint64_t p : parts) EXPECT_GE(f.moby(p).state, moby_state::kRemovedStatic);
    EXPECT_EQ(f.live_of(1790).size(), 2u);
    EXPECT_EQ(f.live_of(1791).size(), 3u);
    EXPECT_EQ(f.events(2), 1u);
}

// A word is stored only if the level is 8, the attacker's class is 1633 and the tank's number is
// from 1 to 4. Each unstored case breaks one of these three, and 0 and 5 lie just outside the
// range of numbers.
TEST(TankHits, TheStoryWordsOfTheLastHit) {
    struct Case {
        const char* what;
        uint32_t level;
        uint16_t from;
        int32_t number;
        bool stored;
    };
    const Case cases[] = {
        {"tank 2 by the gunship shot", 8, 1633, 2, true},
        {"tank 4", 8, 1633, 4, true},
        {"another level", 7, 1633, 2, false},
        {"another attacker", 8, 176, 2, false},
        {"no tank number", 8, 1633, 0, false},
        {"a number past 4", 8, 1633, 5, false},
    };
    for (const Case& c : cases) {
        HitTank f;
        f.game().current_level = c.level;
        pvar_write_u32(f.ctx.table, kTankRow, thp::kNumber, static_cast<uint32_t>(c.number));
        // Starting as a wreck with 1 point of health, the tank reaches its second zero with a
        // single hit of 1.
        f.me().state = tank_state::kWreck;
        f.set_health(1.0f);
        f.hit(kTankRow, 1.0f, c.from);
        EXPECT_TRUE(f.take()) << c.what;
        const auto& words = f.game().console_globals;
        // The size of the whole map is checked, so a word stored at a wrong address fails the case
        // too.
        EXPECT_EQ(words.size(), c.stored ? 1u : 0u) << c.what;
        if (c.stored) {
            // The words lie 4 bytes apart by tank number: tank 2 is at +8, tank 4 at +16.
            EXPECT_EQ(words.at(kTankStoryWords + 4 * static_cast<uint32_t>(c.number)), 1u) << c.what;
        }
    }
    // Tank 2 first, then tank 1: the story flag at the second.
    for (const bool both : {false, true}) {
        HitTank f;
        f.game().current_level = 8;
        // +8 is the word of tank 2 (4 * 2), set as if that tank had gone earlier. Without it the
        // end of tank 1 must leave the story flag alone.
        if (both) f.game().console_globals[kTankStoryWords + 8] = 1;
        pvar_write_u32(f.ctx.table, kTankRow, thp::kNumber, 1);
        f.me().state = tank_state::kWreck;
        f.set_health(1.0f);
        f.hit(kTankRow, 1.0f, 1633);
        f.take();
        const auto& flags = f.game().story_flags;
        // The flags may hold fewer than 14 entries while nothing has set them; a short list counts
        // as not set.
        EXPECT_EQ(flags.size() > 13 && flags[13] != 0, both) << both;
    }
}

// Smoke comes on two frames of every 30, the multiple of 30 and the one before it: 29 and 30, 59
// and 60, up to 119 and 120. Frame 0 is a multiple too but gives none.
TEST(TankWreck, SmokeAtItsFrames) {
    struct Case {
        uint8_t frame;
        bool puff;
    };
    const Case cases[] = {{28, false}, {29, true},  {30, true},  {31, false}, {58, false}, {59, true},
                          {60, true},  {61, false}, {89, true},  {90, true},  {119, true}, {120, true},
                          {121, false}, {0, false}};
    for (const Case& c : cases) {
        HitTank f;
        // The animation data has to be there first. Without it no frame smokes, and the rows that
        // expect no puff would pass for the wrong reason.
        f.animated(kTankClass, 3, 130);
        f.me().state = tank_state::kWreck;
        f.me().anim.current_sequence = f.me().anim.target_sequence = 0;
        f.me().anim.current_frame = c.frame;
        f.me().anim.phase = ch::w(0.0f);
        const uint32_t seed = f.ctx.seed;
        zurorad_tank_wreck_smoke(f.ctx, kTankRow);
        // Ten particles of ten draws each, and the spawn's own.
        const auto& counts = f.game().particle_types.counts;
        // The map has no entry for type 2 until a particle of it is made, so a missing key reads
        // as 0.
        const uint64_t made = counts.contains(2) ? counts.at(2) : 0;
        EXPECT_EQ(made, c.puff ? 10u : 0u) << int(c.frame);
        // 10 particles * 10 draws = 100, plus one draw for each of the 10 spawns = 110.
        EXPECT_EQ(test::steps_between(seed, f.ctx.seed), c.puff ? 110 : 0) << int(c.frame);
    }
    // Without the tank's animation data there is no smoke.
    HitTank f;
    f.level.level.classes->data.erase(kTankClass);
    const uint32_t seed = f.ctx.seed;
    zurorad_tank_wreck_smoke(f.ctx, kTankRow);
    // An untouched seed proves more than a missing particle: nothing was drawn at all.
    EXPECT_EQ(f.ctx.seed, seed);
}

// The model replays the same draws in the same order from its own copy of the seed. One draw left
// out or moved shifts all the values after it.
TEST(TankWreck, ThePuffAgainstAPlainModel) {
    for (const uint32_t seed : {0x1u, 0xabcdu, 0x7654321u}) {
        HitTank f;
        ParticleSystem system;
        f.ctx.particles = &system;
        f.ctx.seed = seed;
        MobyRecord& m = f.me();
        // The joint's pose falls back to the tank's rows: its third axis
        // (0, 0.6, 0.8) scaled by 2.
        m.matrix = {};
        m.matrix[0] = m.matrix[15] = ch::w(1.0f);
        m.matrix[9] = ch::w(1.2f);
        m.matrix[10] = ch::w(1.6f);
        ch::set_pvar_vec(f.ctx.table, kTankRow, tank_pv::kMovement, {0.1f, -0.2f, 0.05f, 0.0f});
        zurorad_tank_smoke(f.ctx, kTankRow, 4);
        const std::vector<Type02Params>& made = f.run.particles.type02;
        ASSERT_EQ(made.size(), 10u);
        uint32_t model = seed;
        const auto rnd = [&model](float a, float b) { return ps2_rand_float(model, ch::w(a), ch::w(b)).to_host(); };
        for (int k = 0; k < 10; ++k) {
            const float a = ps2_rand_angle(model).to_host();
            // These three draws reach none of the fields checked below, but they have to be made
            // to keep the model in step.
            rnd(-0.05f, 0.05f), rnd(-0.05f, 0.05f), rnd(-0.05f, 0.05f);
            // The first four particles are slow with little sideways spread, the other six faster
            // with up to four times the spread.
            const float top = k < 4 ? 0.25f : 1.0f;
            const float speed = k < 4 ? rnd(0.0f, 1.5f) : rnd(1.5f, 1.8000001f);
            // Declarators in one declaration are evaluated from left to right, so r1 is drawn
            // before r2. As arguments of one call their order would be open.
            const float r1 = rnd(0.0f, top), r2 = rnd(0.0f, top);
            const float c1 = rnd(15, 18), c2 = rnd(15, 18), c3 = rnd(30, 45);
            rnd(0.0f, 255.0f);  // the spawn's own
            const Type02Params& r = made[static_cast<size_t>(k)];
            // For a speed of 1.5, s is 1.5 / 60 / 2 = 0.0125. The y velocity is then 1.2 * 0.0125
            // - 0.2 = -0.185, the push along the axis plus the tank's own movement.
            const float s = speed / 60.0f / 2.0f;
            EXPECT_FLOAT_EQ(ch::f(r.velocity[0]), 0.1f) << k;
            EXPECT_FLOAT_EQ(ch::f(r.velocity[1]), 1.2f * s - 0.2f) << k;
            EXPECT_FLOAT_EQ(ch::f(r.velocity[2]), 1.6f * s + 0.05f) << k;
            // The end velocity carries half of the tank's movement, 0.05 and -0.1, where the start
            // velocity has all of it.
            EXPECT_FLOAT_EQ(ch::f(r.end_velocity[0]), std::cos(a) * r1 / 60.0f + 0.05f) << k;
            EXPECT_FLOAT_EQ(ch::f(r.end_velocity[1]), std::sin(a) * r2 / 60.0f - 0.1f) << k;
            EXPECT_EQ(ch::f(r.end_velocity[2]), 0.00833333f) << k;
            EXPECT_EQ(ch::f(r.start_size), 0.1f) << k;
            EXPECT_EQ(ch::f(r.end_size), 0.2f) << k;
            EXPECT_EQ(r.start_colour, 0x20405048u) << k;
            EXPECT_EQ(r.end_colour, 0x20607068u) << k;
            // The times are cut down and not rounded: 17.9 becomes 17.
            EXPECT_EQ(r.time_a, static_cast<int32_t>(c1)) << k;
            EXPECT_EQ(r.time_b, static_cast<int32_t>(c2)) << k;
            EXPECT_EQ(r.time_c, static_cast<int32_t>(c3)) << k;
            EXPECT_EQ(r.options, -1) << k;
            EXPECT_EQ(r.position, m.position) << k;
        }
        // Equal seeds at the end show that no draw follows the last particle and that none was
        // missed.
        EXPECT_EQ(f.ctx.seed, model) << seed;
    }
}

// A tank on patrol under hits every 37 ticks (damage 1 to 5, from no moby
// and from class 176) until it is a wreck and then gone.
struct HitRun : HitTank {
    void step(uint64_t t) {
        ctx.frame = t;
        // The tank may go well before tick 600; from then on a step does nothing but set the
        // frame.
        if (me().state >= moby_state::kRemovedStatic) return;
        // Hits fall on ticks 20, 57, 94 and so on. Tick 20 gives 1 + 0 = 1 from no moby, tick 57
        // gives 1 + 2 = 3 from class 176. As 37 is odd, the two kinds of attacker take turns.
        if (t % 37 == 20) hit(kTankRow, 1.0f + static_cast<float>(t % 5), t % 2 == 0 ? std::nullopt : std::optional<uint16_t>{176});
        zurorad_tank_tick(ctx, kTankRow, hits);
        // Asked again because the tank's own tick may just have removed it.
        if (me().state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kTankRow);
    }
    // step() never calls take() itself; the hits are taken inside the tank's tick, which is given
    // this object.
    TankCombatOwn hits;
};

// The name and the 600 ticks must agree with the run in the test below. A wanted change of
// behaviour that alters the digests needs new values here.
const test::GoldenDigests kTankHitGoldens[] = {
    {"TankHits", 600, 0x4a51df4f02ec6b9a,
     {0xbade95ff3dba3018, 0x92ed3852cf2556d6, 0x5c60657c8304263c, 0x15d896529922a1ba, 0x3b5114b502bb474c,
      0x42cb1c1dafbe25a5, 0x34c1a6d5db6a00c3, 0x4526b86ddaead7af, 0xdefa014bf9d2ae1c, 0xda097b92bdc3b909,
      0x751bb7fce3ab0129}},
};

TEST(TankHitsHeadless, ARunRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<HitRun>(); };
    auto tick = [](std::unique_ptr<HitRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<HitRun>& f) {
        d.add(f->digest(), f->ctx.game.moby_events.size());
    };
    const auto digests = test::run_headless(build, tick, digest, 600);
    // A second run against the first catches state that leaks from one run into the next, whatever
    // the pinned values say.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTankHitGoldens, "TankHits", digests));
    // It went through the wreck and was destroyed.
    HitRun run;
    bool wrecked = false;
    for (uint64_t t = 0; t < 600; ++t) {
        run.step(t);
        // The wreck is a passing state, so it is remembered as soon as it is seen.
        wrecked = wrecked || run.me().state == tank_state::kWreck;
    }
    EXPECT_TRUE(wrecked);
    EXPECT_GE(run.me().state, moby_state::kRemovedStatic);
}

}  // namespace
}  // namespace qz::game
