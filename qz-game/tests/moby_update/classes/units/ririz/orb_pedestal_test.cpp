// The orb pedestal and its orb: the inert short blocks, the pedestal's set-up
// (a used-up pedestal, a failed spawn retried, the orb dressed and its three
// random angles), the hits the pedestal passes on, the empty pedestal's
// mark, the orb's set-up, spin, looping sound and destruction with its
// forty-particle burst against a plain model, the sparkle's turns, and a
// headless run of two pedestals with scripted hits, pinned.
#include "qz-game/src/moby_update/classes/units/ririz/orb_pedestal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/update_codes.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace orbpp = orb_pedestal_pvar;
namespace orp = orb_pvar;
namespace orbps = orb_pedestal_state;

// Slots: two pedestals, an attacker, then free slots for the orbs.
constexpr uint64_t kOrbPedA = 1, kOrbPedB = 2, kOrbAttackerRow = 3;

struct OrbRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 4);
    uint64_t frame = 1;
    OrbRig() {
        level.game.current_level = 6;
        pedestal(kOrbPedA, 10, 10, 21);
        pedestal(kOrbPedB, 20, 10, 22);
        m(kOrbAttackerRow).class_id = 500;
        MobySpawnTemplate orb;
        orb.scale = f(0.5f);
        level.classes->templates[kOrbClass] = orb;
        level.seed = 0x5eed1u;
    }
    void pedestal(uint64_t row, float x, float y, int16_t id) {
        MobyRecord& p = m(row);
        p.class_id = kOrbPedestalClass;
        p.state = orbps::kSetUp;
        p.pvars.assign(orbpp::kBlock, 0);
        p.position = {f(x), f(y), f(3.0f), f(1.0f)};
        p.spawn_id = id;
        p.flags = 0x0400;
        p.always_active = 1;
        p.render_word = 0x11223344u;
        p.colour = {9, 8, 7, 6};
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    uint64_t orb_of(uint64_t ped) { return pvar_read_u32(level.table, ped, orbpp::kOrb); }
    // One tick of every pedestal and orb in slot order, as the runtime runs them.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        for (uint64_t s = 1; s < level.table.size(); ++s) {
            if (m(s).state >= moby_state::kDormant) continue;
            if (m(s).class_id == kOrbPedestalClass) orb_pedestal_update(ctx, s);
            if (m(s).class_id == kOrbClass) orb_update(ctx, s);
        }
    }
    void tick_one(uint64_t s) {
        ServicesContext ctx = level.context(frame++);
        if (m(s).class_id == kOrbClass) {
            orb_update(ctx, s);
        } else {
            orb_pedestal_update(ctx, s);
        }
    }
    // A hit record on the row at the ring's head.
    void hit(uint64_t row, uint64_t kind, uint64_t source, int32_t hit_kind) {
        DamageTable& d = level.game.damage_table;
        DamageRecord& r = d.records[d.head];
        r = {};
        r.source_kind = kind;
        r.source = source;
        r.target = row;
        r.hit_kind = hit_kind;
        r.strength = f(3.0f);
        r.hit_point = {f(1.5f), f(2.5f), f(3.5f), f(0.0f)};
        r.direction = {f(0.25f), f(-0.5f), f(1.0f), f(2.0f)};
        m(row).damage_slot = d.head;
        d.head = uint8_t((d.head + 1) % d.records.size());
    }
    bool marked(int16_t id) {
        return level.game.destroyed_ids.contains({6, id}) && level.game.active_ids.contains(id);
    }
    size_t events(int32_t sound, uint32_t kind) {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.sound == sound && e.kind == kind;
        return n;
    }
};

TEST(OrbPedestal, ShortBlocksLeaveBothInert) {
    OrbRig r;
    r.m(kOrbPedA).pvars.resize(orbpp::kBlock - 1);
    r.m(kOrbPedB).class_id = kOrbClass;
    r.m(kOrbPedB).pvars.resize(orp::kBlock - 1);
    const MobyArray before = r.level.table;
    const uint32_t seed = r.level.seed;
    for (int k = 0; k < 4; ++k) r.tick();
    EXPECT_EQ(r.level.table, before);
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_TRUE(r.level.game.moby_events.empty());
}

TEST(OrbPedestal, SetUpSpawnsTheOrbDressedAsThePedestalsAndStartsFresh) {
    OrbRig r;
    r.level.game.destroyed_ids.insert({5, 21});  // another level's mark does not count
    r.level.game.active_ids.insert(21);
    uint32_t s = r.level.seed;
    r.tick_one(kOrbPedA);
    ASSERT_EQ(r.m(kOrbPedA).state, orbps::kHolding);
    const uint64_t orb = r.orb_of(kOrbPedA);
    ASSERT_GE(orb, r.level.table.first_dynamic);
    const MobyRecord& o = r.m(orb);
    EXPECT_EQ(o.class_id, kOrbClass);
    EXPECT_EQ(o.spawn_mark, 64);
    EXPECT_EQ(o.activation_distance, 64);
    EXPECT_EQ(o.always_active, 1);
    EXPECT_EQ(o.render_word, 0x11223344u);
    EXPECT_EQ(o.colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    EXPECT_EQ(o.flags, 0x5400);
    EXPECT_EQ(o.position.x.to_host(), 10.0f);
    EXPECT_EQ(o.position.z.to_host(), 3.85f);
    // Three angles from bits 16..27 of the next three generator values.
    const Ps2Float angles[3] = {o.rotation.x, o.rotation.y, o.rotation.z};
    for (const Ps2Float& a : angles) {
        s = rand_step(s);
        const double want = (double((s >> 16) & 0xfff) - 2048.0) * std::numbers::pi / 2048.0;
        EXPECT_NEAR(a.to_host(), want, 1e-6);
    }
    EXPECT_FALSE(r.level.game.active_ids.contains(21)) << "the pedestal starts fresh";
    EXPECT_TRUE(r.level.game.destroyed_ids.contains({5, 21}));
}

TEST(OrbPedestal, AUsedUpPedestalStaysEmptyAndAFailedSpawnIsRetried) {
    {
        OrbRig r;
        r.level.game.destroyed_ids.insert({6, 21});
        const uint32_t seed = r.level.seed;
        r.tick_one(kOrbPedA);
        EXPECT_EQ(r.m(kOrbPedA).state, orbps::kEmpty);
        EXPECT_EQ(r.m(kOrbPedA).scene_state, 1);
        EXPECT_EQ(r.level.seed, seed);
        EXPECT_TRUE(orb_pedestal_collected(r.level.table, r.level.game, kOrbPedA));
    }
    {
        OrbRig r;
        r.m(kOrbPedA).spawn_id = -1;
        r.level.game.destroyed_ids.insert({6, -1});
        EXPECT_FALSE(orb_pedestal_collected(r.level.table, r.level.game, kOrbPedA)) << "no spawn id: never used up";
    }
    {
        OrbRig r;
        for (uint64_t s = r.level.table.first_dynamic; s < r.level.table.size(); ++s) r.m(s).state = 1;
        const uint32_t seed = r.level.seed;
        r.tick_one(kOrbPedA);
        r.tick_one(kOrbPedA);
        EXPECT_EQ(r.m(kOrbPedA).state, orbps::kSetUp);
        EXPECT_EQ(r.level.seed, seed);
        r.m(r.level.table.size() - 1).state = moby_state::kFree;
        r.tick_one(kOrbPedA);
        EXPECT_EQ(r.m(kOrbPedA).state, orbps::kHolding);
        EXPECT_EQ(r.orb_of(kOrbPedA), r.level.table.size() - 1);
    }
}

TEST(OrbPedestal, HitsOnThePedestalGoOnToTheOrb) {
    struct Case {
        const char* what;
        uint64_t kind;
        int32_t hit_kind;
        bool forwarded;
        uint8_t slot_after;  // 255 cleared, 0 kept
        uint64_t source;
    };
    const Case cases[] = {
        {"a class-code attack", 1, 0x10001, true, 255, kOrbAttackerRow},
        {"another kind: from the pedestal", 0, 0x200000, true, 255, kOrbPedA},
        {"no live bit: cleared only", 1, 0x1, false, 255, 0},
        {"kind 2: neither passed on nor cleared", 2, 0x10000, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OrbRig r;
        r.tick();
        const uint64_t orb = r.orb_of(kOrbPedA);
        r.level.game.damage_table.head = 0;
        r.hit(kOrbPedA, c.kind, kOrbAttackerRow, c.hit_kind);
        r.tick_one(kOrbPedA);
        EXPECT_EQ(r.m(kOrbPedA).damage_slot, c.slot_after);
        const std::optional<uint8_t> e = damage_current_entry(r.level.table, r.level.game.damage_table, orb);
        ASSERT_EQ(e.has_value(), c.forwarded);
        if (!c.forwarded) continue;
        const DamageRecord& d = r.level.game.damage_table.records[*e];
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.source, c.source);
        EXPECT_EQ(d.strength.to_host(), 1.0f);
        EXPECT_EQ(d.hit_kind, 0x10000);
        EXPECT_EQ(d.direction.y.to_host(), -0.5f);
        EXPECT_EQ(d.hit_point.z.to_host(), 3.5f);
        // The orb breaks on its next update; the pedestal then goes empty.
        r.tick_one(orb);
        EXPECT_TRUE(moby_state::is_removed(r.m(orb).state));
        EXPECT_EQ(r.level.rig->particles.type60.size(), 40u);
        r.tick_one(kOrbPedA);
        EXPECT_EQ(r.m(kOrbPedA).state, orbps::kEmpty);
        EXPECT_EQ(r.m(kOrbPedA).scene_state, 1);
        EXPECT_TRUE(r.marked(21));
    }
}

TEST(OrbPedestal, AnOrbRowPastTheTableOrADormantOrbCountsAsGone) {
    OrbRig r;
    r.tick();
    pvar_write_u32(r.level.table, kOrbPedA, orbpp::kOrb, 900);
    // A live hit then has no orb to go on to: it is used up, nothing stops.
    r.hit(kOrbPedA, 1, kOrbAttackerRow, 0x10000);
    const uint8_t head = r.level.game.damage_table.head;
    r.tick_one(kOrbPedA);
    EXPECT_EQ(r.m(kOrbPedA).state, orbps::kEmpty);
    EXPECT_EQ(r.m(kOrbPedA).damage_slot, 255);
    EXPECT_EQ(r.level.game.damage_table.head, head) << "no attack was written";
    EXPECT_TRUE(r.marked(21));
    // The first row past the table, the same way.
    {
        OrbRig e;
        e.tick();
        pvar_write_u32(e.level.table, kOrbPedA, orbpp::kOrb, uint32_t(e.level.table.size()));
        e.hit(kOrbPedA, 1, kOrbAttackerRow, 0x10000);
        e.tick_one(kOrbPedA);
        EXPECT_EQ(e.m(kOrbPedA).state, orbps::kEmpty);
        EXPECT_EQ(e.m(kOrbPedA).damage_slot, 255);
    }
    // Spawn id 0 is an id like any other.
    {
        OrbRig z;
        z.m(kOrbPedA).spawn_id = 0;
        z.tick();
        z.m(z.orb_of(kOrbPedA)).state = moby_state::kDormant;
        z.tick_one(kOrbPedA);
        EXPECT_EQ(z.m(kOrbPedA).state, orbps::kEmpty);
        EXPECT_TRUE(z.marked(0));
    }
    // A pedestal without a spawn id leaves no mark.
    r.m(kOrbPedB).spawn_id = -3;
    r.tick();
    pvar_write_u32(r.level.table, kOrbPedB, orbpp::kOrb, 900);
    r.tick_one(kOrbPedB);
    EXPECT_EQ(r.m(kOrbPedB).state, orbps::kEmpty);
    EXPECT_FALSE(r.level.game.active_ids.contains(-3));
}

TEST(OrbPedestal, TheOrbSetsItselfUpSpinsAndKeepsItsSound) {
    OrbRig r;
    r.tick_one(kOrbPedA);
    const uint64_t orb = r.orb_of(kOrbPedA);
    r.m(orb).rotation = {f(3.1f), f(-3.14f), f(0.5f), f(0.0f)};
    r.tick_one(orb);
    const MobyRecord& o = r.m(orb);
    EXPECT_EQ(o.state, 1);
    EXPECT_EQ(o.scale.to_host(), 1.5f);
    EXPECT_EQ(o.colour[0], 128);
    EXPECT_EQ(o.colour[2], 128);
    EXPECT_EQ(o.colour[3], 6);
    EXPECT_NE(o.flags & moby_flag::kTarget, 0);
    EXPECT_EQ(pvar_read_u32(r.level.table, orb, orp::kTargetOffset), 32u);
    // The spin wraps past pi.
    EXPECT_NEAR(o.rotation.x.to_host(), 3.1 + 0.16871516 - 2 * std::numbers::pi, 1e-5);
    EXPECT_NEAR(o.rotation.y.to_host(), -3.14 + 0.052359883, 1e-5);
    EXPECT_NEAR(o.rotation.z.to_host(), 0.5 + 0.040724352, 1e-6);
    // The looping sound starts once and is kept while its voice plays.
    EXPECT_EQ(r.events(0, 4), 1u);
    const int32_t voice = int32_t(pvar_read_u32(r.level.table, orb, orp::kVoice));
    EXPECT_GE(voice, 0);
    r.tick_one(orb);
    EXPECT_EQ(r.events(0, 4), 1u);
    r.level.rig->sound.voices[size_t(voice)] = {};
    r.tick_one(orb);
    EXPECT_EQ(r.events(0, 4), 2u);
    // Other states do not spin.
    for (uint8_t state : {uint8_t{2}, uint8_t{5}}) {
        r.m(orb).state = state;
        const Ps2Vec rot = r.m(orb).rotation;
        r.tick_one(orb);
        EXPECT_EQ(r.m(orb).rotation, rot);
    }
}

TEST(OrbPedestal, WithoutASoundProviderTheOrbAsksForItsSoundEveryTick) {
    OrbRig r;
    r.level.with_providers = false;
    r.tick_one(kOrbPedA);
    const uint64_t orb = r.orb_of(kOrbPedA);
    for (int k = 0; k < 5; ++k) r.tick_one(orb);
    EXPECT_EQ(r.events(0, 4), 5u);
    EXPECT_EQ(int32_t(pvar_read_u32(r.level.table, orb, orp::kVoice)), -1);
}

// The burst against a plain model of its draws: per particle a direction
// (three draws), a size, a colour switch, the blend t and the random byte.
TEST(OrbPedestal, TheBurstFlingsFortyParticlesOfTwoColourFamilies) {
    OrbRig r;
    r.tick();
    r.tick();
    const uint64_t orb = r.orb_of(kOrbPedA);
    const uint32_t voice = pvar_read_u32(r.level.table, orb, orp::kVoice);
    r.level.rig->particles.type60.clear();
    r.level.game.moby_events.clear();
    r.hit(orb, 1, kOrbAttackerRow, 0x10000);
    uint32_t s = r.level.seed;
    r.tick_one(orb);
    const auto& got = r.level.rig->particles.type60;
    ASSERT_EQ(got.size(), 40u);
    int families[2] = {0, 0};
    for (const auto& p : got) {
        Ps2Vec v{};
        ps2_rand_direction(s, f(1.0f / 60.0f), f(1.0f / 30.0f), v);
        const Ps2Float size = ps2_rand_float(s, f(0.5f), f(0.3f));
        const bool pale = (rand_step(s) & 0x10000u) != 0;
        s = rand_step(s);
        const double t = double(((rand_step(s) >> 16) & 0x7fff)) / 32768.0;
        s = rand_step(s);
        s = rand_step(s);
        const uint32_t spin = ((s >> 16) & 0x7fff) % 255;
        const double u = 1.0 - t;
        const double rg = pale ? 128 * t + 192 * u : 32 * t + 64 * u;
        const double b = pale ? 64 * u : 192 * t + 128 * u;
        const double a = 64 * t + 80 * u;
        const uint32_t c = uint32_t(rg) | uint32_t(rg) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
        ++families[pale];
        EXPECT_EQ(p.size, size);
        EXPECT_EQ(p.velocity.x, v.x);
        EXPECT_EQ(p.velocity.z, v.z);
        const double len = std::hypot(v.x.to_host(), v.y.to_host(), v.z.to_host());
        EXPECT_GE(len, 1.0 / 60.0 - 1e-6);
        EXPECT_LE(len, 1.0 / 30.0 + 1e-6);
        // Truncation of a sum near a whole number may differ by one.
        EXPECT_NEAR(double(p.ints[0] & 0xff), double(c & 0xff), 1.0);
        EXPECT_NEAR(double((p.ints[0] >> 16) & 0xff), double((c >> 16) & 0xff), 1.0);
        EXPECT_NEAR(double(uint32_t(p.ints[0]) >> 24), double(c >> 24), 1.0);
        EXPECT_EQ(p.ints[1], 20);
        EXPECT_EQ(uint32_t(p.ints[2]), spin);
        EXPECT_EQ(p.ints[3], 0);
        EXPECT_EQ(p.position, r.m(orb).position);
    }
    EXPECT_EQ(r.level.seed, s);
    EXPECT_GT(families[0], 0);
    EXPECT_GT(families[1], 0);
    EXPECT_EQ(r.events(1, 0), 1u);
    ASSERT_EQ(r.level.rig->sound.releases.size(), 1u);
    EXPECT_EQ(r.level.rig->sound.releases[0], (std::pair<uint32_t, uint32_t>{voice, uint32_t(orb)}));
    EXPECT_EQ(int32_t(pvar_read_u32(r.level.table, orb, orp::kVoice)), -1);
    EXPECT_TRUE(moby_state::is_removed(r.m(orb).state));
}

TEST(OrbPedestal, OrbHitsWithoutALiveBitAreClearedAndKindTwoIsKept) {
    OrbRig r;
    r.tick();
    const uint64_t orb = r.orb_of(kOrbPedA);
    r.hit(orb, 1, kOrbAttackerRow, 0x1);
    r.tick_one(orb);
    EXPECT_EQ(r.m(orb).damage_slot, 255);
    EXPECT_EQ(r.m(orb).state, 1);
    r.hit(orb, 2, kOrbAttackerRow, 0x10000);
    const uint8_t slot = r.m(orb).damage_slot;
    r.tick_one(orb);
    EXPECT_EQ(r.m(orb).damage_slot, slot);
    EXPECT_EQ(r.m(orb).state, 1);
    EXPECT_TRUE(r.level.rig->particles.type60.empty());
}

// The sparkle on frames 3, 7, 11, ...: rising from below the orb (x = 1)
// when frame & 4 is clear, falling from above when it is set.
TEST(OrbPedestal, TheSparkleAlternatesAboveAndBelow) {
    OrbRig r;
    r.m(kOrbPedB).class_id = 0;
    r.frame = 1;
    r.tick();
    for (int k = 0; k < 15; ++k) r.tick_one(kOrbPedA);
    const auto& got = r.level.rig->particles.type60;
    ASSERT_EQ(got.size(), 4u) << "frames 3, 7, 11 and 15";
    const float xs[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].size.to_host(), 0.5f);
        EXPECT_FLOAT_EQ(got[k].position.z.to_host(), 3.0f + (0.9f * xs[k] + 0.85f));
        EXPECT_FLOAT_EQ(got[k].velocity.z.to_host(), -2.0f * xs[k] / 20.0f);
        EXPECT_EQ(got[k].velocity.x.to_host(), 0.0f);
        EXPECT_EQ(got[k].velocity.y.to_host(), 0.0f);
        EXPECT_EQ(got[k].velocity.w.to_host(), 0.0f);
        EXPECT_EQ(got[k].position.x.to_host(), 10.0f);
        EXPECT_EQ(uint32_t(got[k].ints[0]), 0x30ff3040u);
        EXPECT_EQ(got[k].ints[1], 20);
    }
    // No sparkle without the shadow flag.
    r.m(kOrbPedA).always_active = 0;
    for (int k = 0; k < 8; ++k) r.tick_one(kOrbPedA);
    EXPECT_EQ(got.size(), 4u);
}

// While the orb lasts the pedestal's four lanes glow along the line from the
// hero through the orb, each at its lane's size.
TEST(OrbPedestal, TheGlowShowsFourLanesAtTheOrb) {
    OrbRig r;
    r.m(kOrbPedB).class_id = 0;
    r.tick();
    auto& glows = r.level.rig->particles.glows;
    glows.clear();
    r.tick_one(kOrbPedA);
    ASSERT_EQ(glows.size(), 4u);
    const float sizes[4] = {1.75f, 2.25f, 2.25f, 1.75f};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(glows[k].size.to_host(), sizes[k]) << k;
    // Near the orb (0.3 beyond it from the hero, 0.1 apart).
    const Ps2Vec& o = r.m(r.orb_of(kOrbPedA)).position;
    EXPECT_NEAR(glows[0].position.x.to_host(), o.x.to_host(), 0.5f);
    EXPECT_NEAR(glows[3].position.z.to_host(), o.z.to_host(), 0.5f);
}

TEST(OrbPedestal, TheRegistryRowsRunThePair) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U215 1038") {
            EXPECT_EQ(unit_routines()[k], &orb_pedestal_update);
            ++found;
        }
        if (kUnitRows[k].name == "U215 orb") {
            EXPECT_EQ(unit_routines()[k], &orb_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// ---- The headless run ----------------------------------------------------------------

// Two pedestals: A's orb is hit through the pedestal at tick 200, B's orb
// directly at tick 400 by a hit of kind 2 (kept) and at 450 by a live one;
// at tick 500 pedestal A is placed again (a later visit) and stays empty;
// at 520 B is placed as a new pedestal and holds a fresh orb to the end.
struct OrbRun {
    OrbRig rig;
    void tick(uint64_t t) {
        if (t == 200) rig.hit(kOrbPedA, 1, kOrbAttackerRow, 0x10001);
        if (t == 400) rig.hit(rig.orb_of(kOrbPedB), 2, kOrbAttackerRow, 0x10000);
        if (t == 450) rig.hit(rig.orb_of(kOrbPedB), 0, kOrbAttackerRow, 0x20000);
        if (t == 500) rig.pedestal(kOrbPedA, 10, 10, 21);
        if (t == 520) rig.pedestal(kOrbPedB, 20, 10, 23);
        rig.tick();
    }
};

void orb_digest(Digest& d, const std::unique_ptr<OrbRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.scale, m.colour, m.flags, m.damage_slot, m.scene_state,
              m.pvars);
    for (const auto& [level, id] : l.game.destroyed_ids) d.add(level, id);
    for (int16_t id : l.game.active_ids) d.add(id);
    for (const MobyEvent& e : l.game.moby_events) d.add(e.slot, e.sound, e.kind);
    d.add(l.seed, uint64_t(l.rig->particles.type60.size()), uint64_t(l.rig->particles.glows.size()));
}

const test::GoldenDigests kOrbPedestalGoldens[] = {
    {"OrbPedestal", 600, 0x0df60dce0fafe81f,
     {0x6778c40227ffc377, 0xcd85b7bc891c2a61, 0xa6561a9241db1a7e, 0xb5433c634495630e, 0x91ca407e1de02fcd,
      0x0cea90e1c60089f3, 0x3368c703df83255e, 0x1a94548bf46212be, 0xb4d224c925a34af8, 0x408aab809e79bcc4,
      0xdf08f5b2a9b666f6}},
};

TEST(OrbPedestalHeadless, TwoPedestalsHitOnScriptRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<OrbRun>(); };
    const auto tick = [](std::unique_ptr<OrbRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, orb_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, orb_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kOrbPedestalGoldens, "OrbPedestal", digests));
    auto run = build();
    for (uint64_t t = 1; t <= 600; ++t) run->tick(t);
    EXPECT_EQ(run->rig.m(kOrbPedA).state, orbps::kEmpty);
    EXPECT_EQ(run->rig.m(kOrbPedB).state, orbps::kHolding);
    EXPECT_EQ(run->rig.m(run->rig.orb_of(kOrbPedB)).class_id, kOrbClass);
    EXPECT_TRUE(run->rig.marked(21));
    EXPECT_TRUE(run->rig.marked(22));
    EXPECT_FALSE(run->rig.marked(23));
    EXPECT_GE(run->rig.level.rig->particles.type60.size(), 80u) << "two bursts and the sparkles";
}

}  // namespace
}  // namespace qz::game

namespace qz::game {
namespace {

// Through the moby run with the level's program binding the two classes to
// their rows: the pedestal's first run spawns the orb, whose own routine
// sets it up on the next run (three times its class scale, state 1); the
// block a spawn gives is long enough for both.
TEST(OrbPedestalRun, TheSpawnedOrbRunsItsOwnRoutine) {
    ASSERT_EQ(kUnitRows[74].name, "U215 1038");
    ASSERT_EQ(kUnitRows[75].name, "U215 orb");
    RegistryMaps maps = registry_maps_empty();
    maps.class_codes[kOrbPedestalClass] = {unit_code(74), 0x2f7288};
    maps.class_codes[kOrbClass] = {unit_code(75), 0x2f7ab8};
    const LevelClassSource classes[] = {{.class_id = kOrbPedestalClass, .scale = f(1.0f)},
                                        {.class_id = kOrbClass, .scale = f(0.25f)}};
    const TemplateClassProvider provider(
        std::make_shared<const ClassTemplateTable>(build_class_templates(classes, {}, maps)));
    MobyArray table;
    table.records.resize(6);
    table.records[0].state = 1;
    table.records[0].always_active = 1;
    table.first_dynamic = 1;
    moby_free_slots_recount(table, 0);
    HeroRecord hero;
    uint32_t seed = 7;
    GameState game = game_state_new();
    game.current_level = 6;
    ServicesContext ctx = services_context_new(table, hero, seed, provider, game, 10);
    const SlotSpawn ped = spawn_moby(ctx, kOrbPedestalClass);
    ASSERT_TRUE(ped.taken);
    ctx.table[ped.slot].always_active = 1;
    ctx.table[ped.slot].spawn_id = -1;
    MobyRunHolder holder;
    ctx.frame = 11;
    moby_frame_run(holder, ctx);
    ASSERT_EQ(ctx.table[ped.slot].state, orb_pedestal_state::kHolding);
    const uint64_t orb = pvar_read_u32(ctx.table, ped.slot, orb_pedestal_pvar::kOrb);
    ASSERT_LT(orb, ctx.table.size());
    EXPECT_EQ(ctx.table[orb].class_id, kOrbClass);
    EXPECT_EQ(ctx.table[orb].has_update, 1u);
    ctx.frame = 12;
    moby_frame_run(holder, ctx);
    EXPECT_EQ(ctx.table[orb].state, 1);
    EXPECT_EQ(ctx.table[orb].scale.to_host(), 0.75f);
}

}  // namespace
}  // namespace qz::game
