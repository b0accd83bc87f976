// The level-17 map pickup: frozen in flow mode 15, its block grown to 64
// bytes, the turn of pi/120 a frame wrapped into -pi..pi, the class scale
// (1.0 without a template), the pulse started (or the moby gone when the map
// was taken before), the glow, the hero's reach of 3 (not while he is held,
// state 50), the message and the two logged flags that wait for a scene to
// end, then the removal; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/fleet/map_pickup.hpp"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace st = map_pickup_state;

constexpr uint64_t kRow = 1;

Ps2Float pf(float v) { return Ps2Float::from_host(v); }

// A one-pickup level with the hero 50 away across the ground, far outside the reach of 3, so
// nothing is taken until a test moves him. The block starts as 8 bytes of 0xAB: too short for the
// pulse, and recognisable if an old byte survives the growth to 64.
struct PickupRig {
    test::MobyRunLevel l = test::MobyRunLevel::plain(1, 2);
    uint64_t frame = 1;
    PickupRig() {
        MobyRecord& m = l.table.records[kRow];
        m.class_id = kMapPickupClass;
        m.state = st::kStart;
        m.position = {pf(20), pf(30), pf(4), pf(1)};
        m.rotation = {};
        m.pvars.assign(8, 0xAB);
        l.hero.position = {pf(60), pf(60), pf(4), pf(1)};
        l.hero.health = 8;
    }
    MobyRecord& m() { return l.table.records[kRow]; }
    GameState& g() { return l.game; }
    // Runs one frame, the first being frame 1. The context carries its own seed, so it is copied
    // back afterwards; without that every tick would draw the same random numbers again.
    ServicesContext tick() {
        ServicesContext ctx = l.context(frame++);
        map_pickup_update(ctx, kRow);
        l.seed = ctx.seed;
        return ctx;
    }
    void hero_at(float x, float y, float z) { l.hero.position = {pf(x), pf(y), pf(z), pf(1)}; }
    // Any state from kDormant upward counts as removed, so the tests do not depend on which of
    // them is used.
    bool gone() { return m().state >= moby_state::kDormant; }
};

TEST(MapPickup, IsTheRoutineOfItsUnit) {
    // Counting the matches makes a missing or renamed row fail; otherwise the loop would skip
    // everything and pass without checking a thing.
    int found = 0;
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U561 1428") continue;
        ++found;
        EXPECT_EQ(kUnitRows[i].level, 17u);
        EXPECT_EQ(unit_routines()[i], &map_pickup_update);
    }
    EXPECT_EQ(found, 1);
}

TEST(MapPickup, StartsItsPulseRaisedByOneOrGoesWhenTheMapIsTaken) {
    PickupRig r;
    PickupRig model;
    const uint32_t before = r.l.seed;
    r.tick();
    EXPECT_EQ(r.m().state, st::kWaiting);
    EXPECT_EQ(r.m().position.z.to_host(), 5.0f);
    ASSERT_EQ(r.m().pvars.size(), 64u);
    // The pulse fills the whole block; the model starts it on a block of the
    // same size from the same seed.
    model.m().pvars.assign(64, 0);
    // The model rig never runs the pickup's own update. It calls the pulse routines directly, with
    // the frame number the real pickup had on the same tick, so both blocks can be compared byte
    // for byte.
    ServicesContext mctx = model.l.context(1);
    pulse4_init(mctx, kRow, 0, {pf(-1.0f), pf(-2.25f), pf(1.25f), pf(2.5f)}, {pf(2.5f), pf(3.0f), pf(3.0f), pf(2.5f)});
    EXPECT_EQ(r.m().pvars, model.m().pvars);
    // Exactly four generator steps: one draw more or less at the start would shift every later
    // random number in the level.
    EXPECT_EQ(test::lcg_steps(before, r.l.seed), 4u);

    // The next frame glows 0.5 above it, the first lane pushed 0.3 away from
    // the hero, each lane at its own size (scale 1).
    r.l.rig->particles.glows.clear();
    r.tick();
    const auto& glows = r.l.rig->particles.glows;
    ASSERT_EQ(glows.size(), 4u);
    // The start raised the pickup from 4 to 5 and the glow sits at 5.5, so the hero at (60, 60, 4)
    // lies (40, 30, -1.5) from it, about 50.02 away. The first lane is therefore expected near
    // (19.760, 29.820, 5.509).
    const double hx = 60 - 20, hy = 60 - 30, hz = 4 - 5.5, n = std::sqrt(hx * hx + hy * hy + hz * hz);
    EXPECT_NEAR(glows[0].position.x.to_host(), 20 - 0.3 * hx / n, 1e-5);
    EXPECT_NEAR(glows[0].position.y.to_host(), 30 - 0.3 * hy / n, 1e-5);
    EXPECT_NEAR(glows[0].position.z.to_host(), 5.5 - 0.3 * hz / n, 1e-5);
    EXPECT_EQ(glows[0].size.to_host(), 2.5f);
    EXPECT_EQ(glows[1].size.to_host(), 3.0f);
    // The colours and phases, as the glow routine makes them for the pair
    // 0x4040FFFF / 0x1040FFFF.
    model.l.rig->particles.glows.clear();
    // Frame 2 matches the real pickup's second tick; the model's block still holds the pulse
    // started above, so whole glow records can be compared.
    ServicesContext mctx2 = model.l.context(2);
    pulse_glow_emit(mctx2, kRow, 0, {20, 30, 5.5f}, 1.0f, true, 0x4040FFFFu, 0x1040FFFFu);
    EXPECT_EQ(glows, model.l.rig->particles.glows);

    PickupRig taken;
    taken.g().level_bytes.assign(3, 0);
    // Byte 2 is the mark the pickup itself sets when taken. The height still being 4 afterwards
    // shows that the removal comes before the raise by one.
    taken.g().level_bytes[2] = 1;
    taken.tick();
    EXPECT_TRUE(taken.gone());
    EXPECT_EQ(taken.m().position.z.to_host(), 4.0f);
}

TEST(MapPickup, TurnsAndTakesItsClassScaleEveryFrameExceptInFlowMode15) {
    struct Case {
        const char* what;
        float heading;
        float want;
    };
    const float pi = creature_pi();
    // The comparison is exact, so the wrap is written as two separate additions of -pi, which
    // keeps the float rounding the same: 3.13 + 0.02618 = 3.15618 is past pi and becomes about
    // -3.12701. 3.1 only reaches 3.12618 and stays as it is.
    for (const Case& c : {Case{"from 0", 0.0f, 0.026179941f}, Case{"below pi", 3.1f, 3.1f + 0.026179941f},
                          Case{"past pi wraps", 3.13f, (3.13f + 0.026179941f + -pi) + -pi},
                          Case{"from -pi", -pi, -pi + 0.026179941f}}) {
        PickupRig r;
        r.m().rotation.z = pf(c.heading);
        r.tick();
        EXPECT_EQ(r.m().rotation.z.to_host(), c.want) << c.what;
        EXPECT_EQ(r.m().scale.to_host(), 1.0f) << c.what << ": no template";
    }
    PickupRig scaled;
    MobySpawnTemplate t;
    t.scale = pf(2.5f);
    scaled.l.classes->templates[kMapPickupClass] = t;
    scaled.tick();
    EXPECT_EQ(scaled.m().scale.to_host(), 2.5f);

    PickupRig frozen;
    frozen.g().flow_mode = 15;
    // The whole record is compared, so in mode 15 even the start must not run: the state, the
    // height and the 8-byte block all stay, and no random number is drawn.
    const MobyRecord before = frozen.m();
    const uint32_t seed = frozen.l.seed;
    frozen.tick();
    EXPECT_EQ(frozen.m(), before);
    EXPECT_EQ(frozen.l.seed, seed);
}

TEST(MapPickup, TheHeroWithinThreeTakesItUnlessHeIsHeld) {
    struct Case {
        const char* what;
        float dx, dz;
        uint32_t hero_state;
        bool takes;
    };
    // The distance counts height too, and exactly 3 is already outside: 2 across and 2 up is 2.83
    // and takes it, 2.2 and 2.2 is 3.11 and does not. State 49 shows that only the exact value 50
    // is refused here.
    for (const Case& c : {Case{"2.9 away", 2.9f, 0, 0, true}, Case{"3 away", 3.0f, 0, 0, false},
                          Case{"2 across, 2 up", 2.0f, 2.0f, 0, true}, Case{"2.2 across, 2.2 up", 2.2f, 2.2f, 0, false},
                          Case{"held", 0.5f, 0, 50, false}, Case{"state 49", 0.5f, 0, 49, true}}) {
        PickupRig r;
        // This tick runs the start with the hero far off and lifts the pickup to height 5, which
        // is why the hero's height below is counted from 5.
        r.tick();
        r.hero_at(20 + c.dx, 30, 5 + c.dz);
        r.l.hero.state = c.hero_state;
        r.l.rig->particles.glows.clear();
        r.tick();
        EXPECT_EQ(r.l.rig->particles.glows.size(), 4u) << c.what << ": the four glow lanes";
        EXPECT_EQ(r.m().state, c.takes ? st::kTaken : st::kWaiting) << c.what;
        // Both bits of 0x41 are set on the tick it is taken and both are clear while it waits.
        EXPECT_EQ(r.m().flags & 0x41, c.takes ? 0x41 : 0) << c.what;
        if (c.takes) {
            ASSERT_EQ(r.g().flow_requests.size(), 1u) << c.what;
            EXPECT_EQ(r.g().flow_requests[0], (FlowRequest{0, 0, 1})) << c.what << ": the map's scene";
        } else {
            EXPECT_TRUE(r.g().flow_requests.empty()) << c.what;
        }
    }
}

TEST(MapPickup, GivesItsMessageAndFlagsOnceNoSceneRunsThenGoes) {
    PickupRig r;
    r.g().frame_time_factor = pf(0.5f);
    r.tick();
    r.hero_at(20, 30, 5);
    r.tick();
    ASSERT_EQ(r.m().state, st::kTaken);
    ASSERT_EQ(r.g().flow_mode, 2u);
    // Cleared so that the later check for a request of kind 5 cannot be met by the one made on
    // taking.
    r.g().flow_requests.clear();
    const int32_t serial = r.g().message_seq;
    r.tick();
    EXPECT_EQ(r.m().state, st::kTaken) << "waits while the scene plays";
    EXPECT_EQ(r.g().message_seq, serial);
    EXPECT_TRUE(r.g().item_events.empty());

    // The test ends the scene by hand; while the mode stays 2 the pickup gives nothing.
    r.g().flow_mode = 0;
    r.tick();
    EXPECT_EQ(r.m().state, st::kGone);
    EXPECT_EQ(r.g().message_seq, serial + 1);
    EXPECT_EQ(r.g().message_id, kMapPickupMessage);
    EXPECT_EQ(r.g().message_frames, uint32_t(formats::ps2_scale_frames(pf(0.5f), 180)));
    // Asserted before the bytes are read, since index 120 would lie outside a shorter vector.
    ASSERT_EQ(r.g().level_bytes.size(), 128u);
    EXPECT_EQ(r.g().level_bytes[2], 1);
    EXPECT_EQ(r.g().level_bytes[120], 1);
    ASSERT_EQ(r.g().item_events.size(), 2u);
    // Order matters here: flag 120 is logged before flag 2.
    EXPECT_EQ(r.g().item_events[0], (ItemEvent{257, 120, 0}));
    EXPECT_EQ(r.g().item_events[1], (ItemEvent{257, 2, 0}));
    ASSERT_FALSE(r.g().flow_requests.empty());
    EXPECT_EQ(r.g().flow_requests.back().kind, 5u);

    // The removal takes a tick of its own after the one that gives the message.
    r.tick();
    EXPECT_TRUE(r.gone());
}

// Headless: the pickup glows and turns; the hero walks into it at tick 60,
// the scene it asks for ends at tick 90.
struct PickupRun {
    PickupRig r;
    // Changes are made before the update, so the hero, 1 away at tick 60, is seen on that same
    // tick, and the rewards come at tick 90.
    void tick(uint64_t k) {
        if (k == 60) r.hero_at(21, 30, 5);
        if (k == 90) r.g().flow_mode = 0;
        r.tick();
    }
};

void pickup_digest(Digest& d, const std::unique_ptr<PickupRun>& p) {
    const MobyRecord& m = p->r.l.table.records[kRow];
    // The seed is included so that a changed number of random draws shows even when the record
    // looks the same.
    d.add(m.state, m.position, m.rotation, m.scale, m.flags, m.pvars, p->r.l.seed);
    const GameState& g = p->r.g();
    d.add(g.flow_mode, g.level_bytes, g.message_seq, g.message_id, g.message_frames);
    for (const FlowRequest& q : g.flow_requests) d.add(q.kind, q.value, q.extra);
    for (const ItemEvent& e : g.item_events) d.add(e.code, e.item, e.moby);
    d.add(p->r.l.rig->particles.glows.size());
}

// These values depend on the run length and on which fields the digest adds and in what order, so
// changing either means pinning them anew.
const test::GoldenDigests kPickupGoldens[] = {
    {"MapPickup", 120, 0xd56e5c0f39249af5, {0xace764e89358d597, 0xe579d9139298f228, 0x6015da4c02ffe1e5}},
};

TEST(MapPickupHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PickupRun>(); };
    const auto tick = [](std::unique_ptr<PickupRun>& p, uint64_t k) { p->tick(k); };
    const auto digests = test::run_headless(build, tick, pickup_digest, 120);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, pickup_digest, 120)));
    EXPECT_TRUE(test::matches_golden(kPickupGoldens, "MapPickup", digests));
    // Guards against pinning a run in which nothing happens. The heading needs 240 ticks for a
    // full turn, so the 60 ticks before the hero arrives already give 60 different digests.
    EXPECT_GE(test::distinct_digests(digests), 60u);
}

}  // namespace
}  // namespace qz::game
