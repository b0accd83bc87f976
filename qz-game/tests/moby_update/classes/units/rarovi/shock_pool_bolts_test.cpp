// The level-15 shock pool's strike, ambient bolts, light and hooks: the
// strike's draws in order and its fog flash, sounds and hit, the fog saved
// and put back, the chain and segment an ambient bolt takes, the point
// light, the hook calls queued, the frame hook's scroll and countdown text,
// and the drawn bolt through the hook dispatchers.
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace spbt_p = shock_pool_pvar;
namespace spbt_h = creature_host;

// Row 0 is the hero's (the rig sets `hero_slot` to 0), so the pool takes the next row. Owner words
// hold a row plus one: the hero is stored as 1 and the pool would be 2.
constexpr uint64_t kSpbtPool = 1;

// The recording fake of the bolt's sparks.
struct SpbtSparks final : BeamSparks {
    std::vector<BeamSpark> spawned;
    void spawn(ServicesContext&, const BeamSpark& s) override { spawned.push_back(s); }
};

// Puts the pool straight into state 1 instead of running a set-up tick, so a test can call the
// strike, the ambient bolt or the frame hook alone with a known seed. The state is written after
// `shock_pool` has made the pool.
struct SpbtRig : test::RaroviArena {
    SpbtSparks sparks;
    SpbtRig() : RaroviArena(4) {
        ctx.seed = 0x13579bdu;
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        shock_pool_room();
        shock_pool(kSpbtPool, 10.0f);
        moby(kSpbtPool).state = 1;
        hero_at(136, 136, 8);
    }
    // A chain takes 32 bytes, eight words of four, so entry 1 of chain 2 lies 68 bytes past
    // `kChains`. An empty list writes nothing and leaves the chain as the arena made it; a ninth
    // entry would land in the next chain.
    void chain(uint64_t c, std::vector<int32_t> entries) {
        for (uint64_t k = 0; k < entries.size(); ++k) set_i32(kSpbtPool, spbt_p::kChains + 32 * c + 4 * k, entries[k]);
    }
    std::array<float, 3> vec(uint64_t at) {
        return {spbt_h::pvar_f32(ctx.table, kSpbtPool, at), spbt_h::pvar_f32(ctx.table, kSpbtPool, at + 4),
                spbt_h::pvar_f32(ctx.table, kSpbtPool, at + 8)};
    }
    int32_t i32(uint64_t at) { return spbt_h::pvar_i32(ctx.table, kSpbtPool, at); }
    void strike() { shock_pool_strike(ctx, kSpbtPool, sparks); }
    void ambient() { shock_pool_ambient_bolt(ctx, kSpbtPool, sparks); }
    // Lists the kinds in queue order and checks on the way that each call names the pool's row and
    // the bolt's unit row. The checks are EXPECT and not ASSERT because gtest's fatal assertions
    // can't be used in a function that returns a value.
    std::vector<uint8_t> hook_kinds() {
        std::vector<uint8_t> kinds;
        for (const DeferredCall& c : game().deferred.calls) {
            EXPECT_EQ(c.argument, kSpbtPool);
            EXPECT_EQ(c.value, *unit_record_at(kShockPoolLevel, kShockPoolBoltAddress));
            kinds.push_back(c.kind);
        }
        return kinds;
    }
};

// The centres of the arena's cuboids that the chains name.
const std::array<float, 3> kSpbtCentre0{140, 140, 8}, kSpbtCentre1{90, 90, 8}, kSpbtCentre7{136, 136, 8},
    kSpbtCentre9{112, 112, 8};

float spbt_gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// ---- The strike -------------------------------------------------------------------------------

TEST(RaroviShockPoolStrike, DrawsFlashRadiusAndTwoAnglesFirstAndLaysTheBoltFromTheHerosCentre) {
    SpbtRig r;
    // A copy of the seed replays the strike's draws beside the real ones. Each draw advances `s`,
    // so these must stay in the strike's own order: flash, radius, then the two angles. Swapping
    // two would give other numbers from the same seed.
    uint32_t s = r.ctx.seed;
    const float flash = ps2_rand_float(s, Ps2Float::from_host(128.0f), Ps2Float::from_host(255.0f)).to_host();
    const float radius = ps2_rand_float(s, Ps2Float::from_host(5.0f), Ps2Float::from_host(8.0f)).to_host();
    const float a1 = ps2_rand_angle(s).to_host(), a2 = ps2_rand_angle(s).to_host();
    r.strike();
    EXPECT_EQ(r.game().reported_fog.fog, (FogRecord{0.0f, 131072.0f, flash, 0.0f, {127, 127, 127}}));
    EXPECT_EQ(r.game().reported_fog.flag, 1);
    EXPECT_EQ(r.game().fog_request.fog, r.game().reported_fog.fog);
    EXPECT_EQ(r.game().fog_request.frame, r.ctx.frame);
    // The hero is placed at z 8 and the bolt starts at z 9, one unit above his position.
    const std::array<float, 3> centre{136, 136, 9};
    EXPECT_EQ(r.vec(spbt_p::kBoltStart), centre);
    const std::array<float, 3> end = r.vec(spbt_p::kBoltEnd);
    EXPECT_EQ(r.vec(spbt_p::kBoltAim), end);
    EXPECT_NEAR(spbt_gap(end, centre), radius, 1e-4f);
    // The end is the centre plus radius times (cos a1 cos a2, sin a1 cos a2, sin a2). With a
    // radius of 6 and a2 at 30 degrees the end lies 3 units higher.
    EXPECT_NEAR(end[2] - centre[2], std::sin(a2) * radius, 1e-4f);
    // Comparing with a1 itself would fail whenever cos a2 is negative, since the flat direction
    // then turns by half a circle. Taking atan2 of both products keeps the sign on each side.
    EXPECT_NEAR(std::atan2(end[1] - centre[1], end[0] - centre[0]),
                std::atan2(std::sin(a1) * std::cos(a2), std::cos(a1) * std::cos(a2)), 1e-4f);
    EXPECT_EQ(r.game().bolt_record.start_copy, centre);
    EXPECT_EQ(r.game().bolt_record.end_copy, end);
    EXPECT_EQ(r.game().bolt_record.beam.start, centre) << "the bolt's step starts at the hero";
    EXPECT_FALSE(r.sparks.spawned.empty());
    EXPECT_EQ(r.hook_kinds(), (std::vector<uint8_t>{deferred_kind::kFrameHook, deferred_kind::kBatches}));
}

// Strikes twice in a row to show that both sounds start again at each strike, whether the hum was
// last on another moby or already on the hero.
TEST(RaroviShockPoolStrike, RestartsBothSoundsOnTheHeroAndHitsHimAlongTheHeading) {
    SpbtRig r;
    // A quarter turn about z, so the push must come out along +y. The float is not exactly half of
    // pi, which leaves a tiny x part; x is therefore checked against 1e-6 and not against zero.
    r.moby(kSpbtPool).rotation.z = Ps2Float::from_host(1.5707964f);
    pvar_write_u32(r.ctx.table, kSpbtPool, spbt_p::kOwner, 3);  // the hum on another moby
    for (int tick = 0; tick < 2; ++tick) {
        // Dropping the earlier events makes the count of two belong to this tick alone.
        r.game().moby_events.clear();
        r.strike();
        ASSERT_EQ(r.game().moby_events.size(), 2u) << "tick " << tick;
        for (int k = 0; k < 2; ++k) {
            const MobyEvent& e = r.game().moby_events[static_cast<size_t>(k)];
            EXPECT_EQ(e.sound, k);
            EXPECT_EQ(e.kind, 4u);
            EXPECT_EQ(e.slot, 0u) << "on the hero";
            EXPECT_EQ(e.class_id_again, kShockPoolClass) << "the pool's sounds";
        }
        // The owner word was 3, which is row 2, and the strike moves it to 1, the hero's row 0
        // plus one.
        EXPECT_EQ(r.i32(spbt_p::kOwner), 1);
    }
    EXPECT_EQ(r.i32(spbt_p::kStrikes), 2);
    const std::optional<uint8_t> entry = damage_current_entry(r.ctx.table, r.game().damage_table, 0);
    ASSERT_TRUE(entry.has_value());
    const DamageRecord& hit = r.game().damage_table.records[*entry];
    EXPECT_EQ(hit.source, kSpbtPool);
    EXPECT_EQ(hit.hit_kind, 0x00010001);
    EXPECT_EQ(hit.strength.to_host(), 1.0f);
    EXPECT_EQ(hit.hit_value, 655);
    EXPECT_EQ(hit.direction_present, 0u);
    EXPECT_EQ(hit.byte_a, 0);
    EXPECT_EQ(hit.byte_b, 1);
    EXPECT_NEAR(hit.direction.y.to_host(), 1.0f, 1e-6f) << "a unit push along the heading";
    EXPECT_LT(std::fabs(hit.direction.x.to_host()), 1e-6f);
    EXPECT_EQ(hit.direction.w.to_host(), 5627.925f);
}

TEST(RaroviShockPoolStrike, AHeroSlotPastTheTableIsNotHit) {
    SpbtRig r;
    // The table's size is the first slot outside it, the tightest case for the bounds check. The
    // hit and the sounds are left out, yet the strike counter still goes up.
    r.ctx.hero_slot = r.ctx.table.size();
    r.strike();
    EXPECT_EQ(r.game().damage_table.head, 0);
    EXPECT_TRUE(r.game().moby_events.empty());
    EXPECT_EQ(r.i32(spbt_p::kStrikes), 1) << "the flash and the bolt still come";
}

TEST(RaroviShockPoolStrike, SavesTheFogAtThePeriodsFirstStrikeAndPutsItBackWhenThePeriodEnds) {
    const FogRecord level{10.0f, 900.0f, 200.0f, 40.0f, {9, 8, 7}};
    struct Case {
        const char* name;
        uint8_t fog_on;
        uint32_t strikes;
        FogRecord restored;
    };
    // The fog is saved when the strike counter is 0 and the fog flag is set. In the other two rows
    // nothing is saved, so putting the fog back yields the saved words as they were, here an empty
    // record.
    const Case cases[] = {
        {"fog on at the first strike", 1, 0, level},
        {"fog off at the first strike: the old saved values", 0, 0, FogRecord{}},
        {"a later strike saves nothing", 1, 4, FogRecord{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpbtRig r;
        r.game().reported_fog = {c.fog_on, level};
        pvar_write_u32(r.ctx.table, kSpbtPool, spbt_p::kStrikes, c.strikes);
        r.strike();
        EXPECT_EQ(r.game().reported_fog.fog.colour, (std::array<uint8_t, 3>{127, 127, 127})) << "in period: the flash";
        // In state 2 the same call puts the saved fog back instead of flashing. The flag ends at 1
        // even in the case that began with the fog off.
        r.moby(kSpbtPool).state = 2;
        // A new frame number shows that the request is stamped by this second strike and is not
        // left over from the first.
        r.ctx.frame = 77;
        r.strike();
        EXPECT_EQ(r.game().reported_fog.flag, 1);
        EXPECT_EQ(r.game().reported_fog.fog, c.restored);
        EXPECT_EQ(r.game().fog_request.fog, c.restored);
        EXPECT_EQ(r.game().fog_request.frame, 77u);
    }
}

// ---- The ambient bolt -------------------------------------------------------------------------

TEST(RaroviShockPoolAmbient, TakesTheNearestChainAndOneOfItsSegments) {
    struct Case {
        const char* name;
        std::vector<std::vector<int32_t>> chains;  // chain 0, 1, 2
        bool draws;
        bool bolts;
        std::array<float, 3> start, end;  // for a two-entry chain
    };
    // A chain is ranked by the distance from the hero to its first cuboid. The hero stands at
    // cuboid 7's centre, so a chain starting with 7 beats one starting with 1, about 65 units
    // away. A first entry of -1, or one naming no cuboid such as 40, takes the chain out of the
    // choice.
    const Case cases[] = {
        {"no chain", {{}, {}, {}}, false, false, {}, {}},
        {"a chain of one entry never bolts nor draws", {{7}, {}, {}}, false, false, {}, {}},
        {"one segment", {{7, 1}, {}, {}}, true, true, kSpbtCentre7, kSpbtCentre1},
        {"the later chain nearer the hero", {{1, 9}, {-1}, {7, 0}}, true, true, kSpbtCentre7, kSpbtCentre0},
        {"the earlier chain nearer the hero", {{7, 9}, {1, 0}, {}}, true, true, kSpbtCentre7, kSpbtCentre9},
        {"a missing first cuboid takes the later chain", {{40, 9}, {1, 0}, {}}, true, true, kSpbtCentre1,
         kSpbtCentre0},
        {"a missing segment end: drawn, no bolt", {{7, 40}, {}, {}}, true, false, {}, {}},
        {"a chain with an unset first entry is skipped", {{-1, 7, 0}, {1, 0}, {}}, true, true, kSpbtCentre1,
         kSpbtCentre0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpbtRig r;
        for (uint64_t k = 0; k < 3; ++k) r.chain(k, c.chains[k]);
        const uint32_t before = r.ctx.seed;
        r.ambient();
        // A chain with one segment still costs a draw although the result can't differ. The seed
        // also moves when the drawn segment then lacks its end cuboid, so a draw doesn't prove
        // that a bolt was laid.
        EXPECT_EQ(r.ctx.seed != before, c.draws);
        EXPECT_EQ(!r.game().deferred.calls.empty(), c.bolts);
        EXPECT_EQ(r.game().bolt_record.end_copy != V3f{}, c.bolts);
        if (!c.bolts) {
            // Without a bolt no light is taken either, so the slot word stays at -1.
            EXPECT_EQ(r.i32(spbt_p::kLightSlot), -1);
            continue;
        }
        EXPECT_EQ(r.vec(spbt_p::kBoltStart), c.start);
        EXPECT_EQ(r.vec(spbt_p::kBoltEnd), c.end);
        EXPECT_EQ(r.vec(spbt_p::kBoltAim), c.end);
        EXPECT_EQ(r.hook_kinds(), (std::vector<uint8_t>{deferred_kind::kFrameHook, deferred_kind::kBatches}));
    }
}

TEST(RaroviShockPoolAmbient, AFullChainPicksOneOfSevenSegmentsFromTheDraw) {
    // Entries naming the arena's cuboids 0, 1, 5..10; entry k + 1 is always the end.
    const std::array<int32_t, 8> entries{0, 1, 5, 6, 7, 8, 9, 10};
    const std::array<std::array<float, 3>, 8> centres{{{140, 140, 8},
                                                        {90, 90, 8},
                                                        {136, 136, 8},
                                                        {136, 136, 6},
                                                        {136, 136, 8},
                                                        {140, 140, 6},
                                                        {112, 112, 8},
                                                        {120, 112, 8}}};
    std::array<int, 7> seen{};
    // Steps through 29 seeds, 1 to 197, enough to reach all seven segments; the check on `seen`
    // fails if a change to the draw leaves one out.
    for (uint32_t seed = 1; seed < 200; seed += 7) {
        SpbtRig r;
        r.chain(0, std::vector<int32_t>(entries.begin(), entries.end()));
        r.ctx.seed = seed;
        uint32_t s = seed;
        // Eight entries make seven segments, and the draw's bits 16 to 30 are reduced modulo 7. If
        // those bits are 16, k is 2 and the bolt runs from entry 2 to entry 3. Entries 2 and 4
        // share a centre, but their ends differ, so checking start and end together tells the
        // segments apart.
        const uint32_t k = ((rand_next(s) >> 16) & 0x7FFFu) % 7u;
        ++seen[k];
        r.ambient();
        EXPECT_EQ(r.vec(spbt_p::kBoltStart), centres[k]) << seed;
        EXPECT_EQ(r.vec(spbt_p::kBoltEnd), centres[k + 1]) << seed;
    }
    for (int n : seen) EXPECT_GT(n, 0) << "every segment is reachable";
}

TEST(RaroviShockPoolAmbient, KeepsAPointLightAtTheBoltsStart) {
    struct Case {
        const char* name;
        int32_t held;
        int busy;  // slots in use before
        float load;
        int32_t slot;
        uint32_t uses;  // of the slot taken or refreshed
    };
    // The load and the free slots matter only when a new slot is taken: slot 5, already held, is
    // refreshed at a load of 0.9 with all eight in use. A held word of 8 is neither refreshed nor
    // replaced, though every slot is free.
    const Case cases[] = {
        {"takes the first free slot", -1, 2, 0.0f, 2, 1},
        {"a load of 0.8 still takes one", -1, 0, 0.8f, 0, 1},
        {"a load above 0.8 takes none", -1, 0, 0.81f, -1, 0},
        {"a full table takes none", -1, 8, 0.0f, -1, 0},
        {"a held slot is refreshed, not counted", 5, 8, 0.9f, 5, 0},
        {"a slot word past the eight is left alone", 8, 0, 0.0f, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpbtRig r;
        r.chain(0, {7, 1});
        r.set_i32(kSpbtPool, spbt_p::kLightSlot, c.held);
        for (int k = 0; k < c.busy; ++k) r.game().light_slots.slots[static_cast<size_t>(k)].state = 1;
        r.game().load_factor = Ps2Float::from_host(c.load);
        r.ambient();
        EXPECT_EQ(r.i32(spbt_p::kLightSlot), c.slot);
        if (c.slot < 0 || c.slot >= 8) {
            // Slots below `busy` were marked by the test itself, so only the rest can show that
            // none was taken. With eight busy there is nothing to check here.
            for (int k = c.busy; k < 8; ++k) EXPECT_EQ(r.game().light_slots.slots[static_cast<size_t>(k)].state, 0);
            continue;
        }
        const LightSlot& l = r.game().light_slots.slots[static_cast<size_t>(c.slot)];
        EXPECT_EQ(l.state, 1);
        EXPECT_EQ(l.colour, (std::array<uint32_t, 4>{Ps2Float::from_host(1.0f).bits, Ps2Float::from_host(1.0f).bits,
                                                     Ps2Float::from_host(0.5f).bits, 0u}));
        EXPECT_EQ(l.sphere[0].to_host(), 136.0f);
        EXPECT_EQ(l.sphere[2].to_host(), 8.0f);
        EXPECT_EQ(l.sphere[3].to_host(), 8.0f);
        // The key counts a slot being taken and not being refreshed: 1 after a fresh take, 0 for
        // the slot that was already held.
        EXPECT_EQ(r.game().light_slots.keys[static_cast<size_t>(c.slot)], c.uses);
    }
}

TEST(RaroviShockPoolAmbient, AFullQueueDropsTheHookCalls) {
    // The queue holds 64 calls and a bolt adds two. From 62 both fit, from 63 one is dropped, and
    // from 64 both are.
    for (size_t queued : {62u, 63u, 64u}) {
        SCOPED_TRACE(queued);
        SpbtRig r;
        r.chain(0, {7, 1});
        r.game().deferred.calls.resize(queued);
        r.ambient();
        EXPECT_EQ(r.game().deferred.calls.size(), std::min<size_t>(queued + 2, 64));
    }
}

// ---- The hooks -------------------------------------------------------------------------------

TEST(RaroviShockPoolHooks, TheFrameHookScrollsTheBoltAndWrapsOnThe27thCall) {
    SpbtRig r;
    r.ctx.view_position = spbt_h::point(1, 2, 3);
    // The infinite component must reach the record as the largest finite float, while the ordinary
    // ones pass unchanged.
    r.ctx.hero.gravity_direction = spbt_h::point(0, std::numeric_limits<float>::infinity(), -1);
    std::vector<float> scroll;
    for (int k = 0; k < 27; ++k) {
        shock_pool_frame_hook(r.ctx, kSpbtPool);
        scroll.push_back(r.game().bolt_record.scroll);
    }
    EXPECT_NEAR(scroll[0], -0.3f, 1e-6f);
    EXPECT_NEAR(scroll[1], -0.6f, 1e-6f);
    EXPECT_LT(scroll[25], -7.7f);
    // Each call takes 0.3 off, so 26 calls reach -7.8. The 27th would reach -8.1 and wraps by 8 to
    // -0.1. The tolerance is wider than for the first calls because the rounding adds up.
    EXPECT_NEAR(scroll[26], -0.1f, 1e-4f);
    EXPECT_EQ(r.game().bolt_record.life, 20);
    EXPECT_EQ(r.game().bolt_record.reference_point, (V3f{1, 2, 3}));
    EXPECT_EQ(r.game().bolt_record.reference_vector, (V3f{0, std::numeric_limits<float>::max(), -1}));
    EXPECT_TRUE(r.game().countdown_texts.empty());
}

TEST(RaroviShockPoolHooks, SwitchedOffTheFrameHookShowsTheCountdownOnly) {
    struct Case {
        const char* name;
        size_t block;
        size_t texts;
    };
    for (const Case& c : {Case{"a full block", 300, 1}, Case{"a block too short", 299, 0}}) {
        SCOPED_TRACE(c.name);
        SpbtRig r;
        r.moby(kSpbtPool).state = 3;
        // 125 ticks at 60 a second are 2 whole seconds and 5 ticks, less than a tenth, hence the
        // text 00:02:0 before its drawn last digit. The timer is written before the block is cut
        // to its case's size.
        pvar_write_u16(r.ctx.table, kSpbtPool, spbt_p::kTimer, 125);
        r.moby(kSpbtPool).pvars.resize(c.block);
        r.ctx.frame = 15;
        const uint32_t before = r.ctx.seed;
        shock_pool_frame_hook(r.ctx, kSpbtPool);
        ASSERT_EQ(r.game().countdown_texts.size(), c.texts);
        EXPECT_EQ(r.ctx.seed != before, c.texts == 1) << "the text's last digit is drawn";
        EXPECT_EQ(r.game().bolt_record, BoltRecord{}) << "no refresh while switched off";
        if (c.texts == 1) {
            const std::vector<uint8_t>& text = r.game().countdown_texts[0];
            EXPECT_EQ(std::string(text.begin(), text.begin() + 7), "00:02:0");
            // Builds each word from single bytes, lowest first, so the check needs no aligned
            // pointer into the byte vector.
            const auto word = [&](size_t at) {
                return uint32_t{text[at]} | uint32_t{text[at + 1]} << 8 | uint32_t{text[at + 2]} << 16 |
                       uint32_t{text[at + 3]} << 24;
            };
            EXPECT_EQ(word(28), 250u) << "anchored at (250, 350)";
            EXPECT_EQ(word(32), 350u);
            EXPECT_EQ(word(36), 0x804040FFu) << "a quarter into the second: the pulse's peak colour";
        }
    }
}

TEST(RaroviShockPoolHooks, TheDispatchersRefreshAndDrawTheBolt) {
    SpbtRig r;
    r.chain(0, {7, 1});
    r.game().bolt_record.beam.dirty = 1;
    r.ambient();
    LevelUnitHooks hooks;
    const uint16_t bolt = *unit_record_at(kShockPoolLevel, kShockPoolBoltAddress);
    const uint16_t countdown = *unit_record_at(kShockPoolLevel, kShockPoolCountdownAddress);
    for (uint16_t row : {bolt, countdown}) {
        // Zeroed before each dispatch, so the 20 that follows must come from this row's hook. Both
        // rows refresh the bolt here because the pool is in state 1 and not switched off.
        r.game().bolt_record.life = 0;
        unit_frame_hooks_with(hooks, r.ctx, row, kSpbtPool);
        EXPECT_EQ(r.game().bolt_record.life, 20) << row;
    }
    const FxBatches batches = unit_fx_hooks_b_with(hooks, r.ctx.table, r.game(), bolt, kSpbtPool);
    std::vector<uint64_t> textures;
    // A path of n points gives n - 2 ribbons and n - 1 glows. The two lines make 74 quads, the
    // four arcs 28 and the squares 2, so 104 in all.
    size_t quads = 0;
    for (const FxPrimBatch& b : batches) {
        textures.push_back(b.texture);
        quads += b.prims.size();
    }
    EXPECT_EQ(textures, (std::vector<uint64_t>{14, 16, 11})) << "ribbons, glows, then the muzzle squares";
    // Two lines of 20 points (18 ribbons and 19 glows each), four arcs of 5
    // points (3 and 4 each) and two squares.
    EXPECT_EQ(quads, 2u * (18 + 19) + 4u * (3 + 4) + 2u);
    EXPECT_TRUE(unit_fx_hooks_b_with(hooks, r.ctx.table, r.game(), countdown, kSpbtPool).empty());
}

}  // namespace
}  // namespace qz::game
