// Level 14's ribbon kill zone: its refusals at the first tick, the near test
// (16.0 against 16.001, the three rails while grinding), the loop voice, the
// lethal hit only while near, the view test and the queued hooks, the chains
// against a plain model with their 23 draws, the scroll's wrap, the ribbon
// sides, pinches and fades, and a headless run of the hero walking into the
// zone, pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/ribbons.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/voruziz_level.hpp"

namespace qz::game {
namespace {

namespace rt_pv = voruziz_ribbons_pvar;
using test::f32_of;
using test::i32_of;

// Drives the ribbon unit through its update, its animation and its two queued hooks, and compares
// the results with fixed values or a plain model. The rig places the unit at (0, 0, 1) with a
// cuboid kill zone and a camera looking at it. The first update takes the unit from state 0 to 1
// and lengthens its block, so most tests spend one update before they set up their case. After
// that, an update in view animates the chains and queues the frame hook and then the draw, and the
// draw reads the viewpoint and scroll that the frame hook left in the pvars.
constexpr uint64_t kRibUnit = 1;
constexpr std::array<int32_t, 3> kRibRails = {4, 5, 6};
// The queued calls carry this number as their value, and the dispatcher finds the frame hook by
// it.
constexpr uint16_t kRibHookRecord = 418;

struct RibRig {
    test::VoruzizLevel v;
    // The eye is 20 behind the unit on y and looks along +y, so the unit is in view unless a test
    // replaces the record.
    ViewRecord view = view_frustum_record({0, -20, 2}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
    bool with_view = true;
    int32_t zone = -1;

    RibRig() {
        // The cuboid is centred on (0, 3, 1) and 2.0 is its half-size, so it spans y from 1 to 5
        // and z from -1 to 3.
        zone = v.add_cuboid(0, 3, 1, 2.0f);
        MobyRecord& m = v.moby(kRibUnit);
        m.class_id = kVoruzizRibbonsClass;
        m.state = 0;
        m.position = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(1), Ps2Float::from_host(1)};
        // Too short for the hooks, which refuse even 543 bytes. The first update has to lengthen
        // it to kVoruzizRibbonsBlockBytes.
        m.pvars.assign(520, 0);
        test::put_f32(m, rt_pv::kSpacing, 0.5f);
        for (uint64_t k = 0; k < 3; ++k) test::put_i32(m, rt_pv::kRails + 4 * k, kRibRails[k]);
        test::put_i32(m, rt_pv::kKillZone, zone);
        // Beyond the near distance of 16 on both axes, so the first update asks for no loop and
        // strikes nobody.
        v.put_hero(30, 30, 1);
        v.level.view_position = {Ps2Float::from_host(0), Ps2Float::from_host(-20), Ps2Float::from_host(2),
                                 Ps2Float::from_host(1)};
    }
    MobyRecord& unit() { return v.moby(kRibUnit); }
    GameState& game() { return v.level.game; }
    // A null view stands for a tick without a view record: the unit then neither animates nor
    // queues its hooks.
    void update() {
        ServicesContext ctx = v.context();
        ctx.view = with_view ? &view : nullptr;
        voruziz_ribbons_update(ctx, kRibUnit);
    }
    void frame_hook() {
        ServicesContext ctx = v.context();
        voruziz_ribbons_frame_hook(ctx, kRibUnit);
    }
    // Counts over the whole event list, which the rig does not clear, so the result is a total
    // since the rig was built and not a count for one tick.
    size_t loop_requests() const {
        return size_t(std::count_if(v.level.game.moby_events.begin(), v.level.game.moby_events.end(), [](const MobyEvent& e) {
            return e.slot == kRibUnit && e.sound == 6 && e.kind == 4 && e.class_id_again == 211;
        }));
    }
};

// Reads x, y and z of a 16-byte point. The w lane is checked separately where it matters.
std::array<float, 3> rib_point_of(const MobyRecord& m, uint64_t at) {
    return {f32_of(m, at), f32_of(m, at + 4), f32_of(m, at + 8)};
}

TEST(VoruzizRibbons, IsTheBuiltRoutineOfItsRow) {
    const auto it = std::find_if(kUnitRows.begin(), kUnitRows.end(), [](const auto& r) { return r.name == "U496 386"; });
    ASSERT_NE(it, kUnitRows.end());
    // A row's position in kUnitRows is also its index in unit_routines(), so the two tables have
    // to keep the same order.
    EXPECT_EQ(unit_routines()[size_t(it - kUnitRows.begin())], &voruziz_ribbons_update);
    EXPECT_EQ(unit_record_at(14, kVoruzizRibbonsHookAddress), std::optional<uint16_t>(kRibHookRecord));
}

TEST(VoruzizRibbons, DespawnsWithoutItsRailsOrKillZoneAndOtherwiseStartsAtRest) {
    struct Case {
        uint64_t at;
        int32_t value;
        bool despawned;
    };
    // A rail is refused at exactly -1, while -2 and 0 pass. The kill zone is refused at -1 and at
    // -7 alike, yet 99, which names no cuboid here, does not despawn the unit.
    const Case cases[] = {{rt_pv::kRails, -1, true},     {rt_pv::kRails + 4, -1, true}, {rt_pv::kRails + 8, -1, true},
                          {rt_pv::kKillZone, -1, true},  {rt_pv::kKillZone, -7, true},  {rt_pv::kRails, -2, false},
                          {rt_pv::kKillZone, 99, false}, {rt_pv::kRails + 8, 0, false}};
    for (const Case& c : cases) {
        RibRig r;
        test::put_i32(r.unit(), c.at, c.value);
        r.update();
        // A despawned unit is recognised by a state at or above kDormant.
        EXPECT_EQ(r.unit().state >= moby_state::kDormant, c.despawned) << c.at << " " << c.value;
        if (c.despawned) continue;
        EXPECT_EQ(r.unit().state, 1);
        EXPECT_EQ(r.unit().pvars.size(), kVoruzizRibbonsBlockBytes);
        EXPECT_EQ(i32_of(r.unit(), rt_pv::kVoice), -1);
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kScroll), 0.0f);
        // Ribbon A at rest lies straight along x at the spacing of 0.5, from 0 for point 0 to 4.5
        // for point 9.
        for (uint64_t k = 0; k < 10; ++k)
            EXPECT_EQ(rib_point_of(r.unit(), rt_pv::kRibbonA + 16 * k), (std::array<float, 3>{float(k) * 0.5f, 0, 0}));
        // Ribbon B has 20 points at its own spacing of 0.39: 19 * 0.39 = 7.41 and 3 * 0.39 = 1.17.
        // The unit's kSpacing does not affect it.
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kRibbonB + 16 * 19), 7.41f);
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kRibbonB + 16 * 3), 1.17f);
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kRibbonB + 16 * 19 + 12), 1.0f);
        EXPECT_EQ(r.loop_requests(), 0u);
    }
}

TEST(VoruzizRibbons, IsNearWithinSixteenOrWhileGrindingOnOneOfItsRails) {
    constexpr uint64_t kMinusTwo = ~uint64_t{1};  // a row that reads -2 as a signed word
    struct Case {
        float dx, dy;
        uint32_t state_kind;
        uint32_t flag;
        uint64_t target;
        int32_t second_rail;
        bool near;
    };
    // The two axes are compared separately and 16 itself counts: a hero at (16, 16) is near
    // although about 22.6 away. Grinding needs state 15, a flag of exactly 1 and a target equal to
    // one of the rails 4, 5 or 6. The target is compared as a full 64-bit row, so 4 + 2^32 does
    // not pass for rail 4, and a rail of -2 matches no row.
    const Case cases[] = {
        {16.0f, 16.0f, 0, 0, 0, 5, true},      {-16.0f, -16.0f, 0, 0, 0, 5, true},
        {16.001f, 0.0f, 0, 0, 0, 5, false},    {0.0f, -16.001f, 0, 0, 0, 5, false},
        {40.0f, 40.0f, 15, 1, 4, 5, true},     {40.0f, 40.0f, 15, 1, 5, 5, true},
        {40.0f, 40.0f, 15, 1, 6, 5, true},     {40.0f, 40.0f, 15, 1, 7, 5, false},
        {40.0f, 40.0f, 14, 1, 5, 5, false},    {40.0f, 40.0f, 15, 0, 4, 5, false},
        {40.0f, 40.0f, 15, 2, 4, 5, false},    {40.0f, 40.0f, 15, 1, 4 + (uint64_t{1} << 32), 5, false},
        {40.0f, 40.0f, 15, 1, kMinusTwo, -2, false},
    };
    for (const Case& c : cases) {
        RibRig r;
        test::put_i32(r.unit(), rt_pv::kRails + 4, c.second_rail);
        // This update does the starting step with the hero far away, so the loop counted below
        // comes from the second one.
        r.update();
        // Height plays no part in the near test: the hero is 39 above the unit and the rows within
        // 16 still count as near.
        r.v.put_hero(c.dx, c.dy, 40.0f);  // above the kill zone
        r.v.level.hero.state_kind = c.state_kind;
        r.v.level.hero.grind_target_flag = c.flag;
        r.v.level.hero.grind_target_row = c.target;
        r.update();
        EXPECT_EQ(r.loop_requests(), c.near ? 1u : 0u)
            << c.dx << " " << c.dy << " " << c.state_kind << " " << c.flag << " " << c.target;
    }
}

TEST(VoruzizRibbons, KeepsItsLoopVoiceWhileNearAndStopsItWhenTheHeroLeaves) {
    RibRig r;
    r.update();
    r.v.put_hero(5, 5, 40);
    // Three near ticks make one request, because the update finds its stored voice still playing
    // and does not ask again.
    for (int i = 0; i < 3; ++i) r.update();
    EXPECT_EQ(r.loop_requests(), 1u);
    const int32_t voice = i32_of(r.unit(), rt_pv::kVoice);
    ASSERT_GE(voice, 0);
    // The pvar still holds the old index here, so the update has to look at the voice itself to
    // notice that it ended.
    r.v.level.rig->sound.voices[size_t(voice)] = {};  // the voice ended
    r.update();
    EXPECT_EQ(r.loop_requests(), 2u);
    const int32_t again = i32_of(r.unit(), rt_pv::kVoice);
    r.v.put_hero(50, 5, 40);
    r.update();
    // -1 is the value for no voice. It must be written back on release, or a later near tick would
    // take the old index for its own voice.
    EXPECT_EQ(i32_of(r.unit(), rt_pv::kVoice), -1);
    ASSERT_FALSE(r.v.level.rig->sound.releases.empty());
    // A release names the voice and the row that owns it.
    EXPECT_EQ(r.v.level.rig->sound.releases.back(), (std::pair<uint32_t, uint32_t>(uint32_t(again), kRibUnit)));
    r.update();
    EXPECT_EQ(r.loop_requests(), 2u);
}

// No voice index comes back without a provider, so the pvar stays at -1 and the next near tick
// asks again: four ticks, four requests.
TEST(VoruzizRibbons, WithoutASoundProviderAsksForTheLoopOnEveryNearTick) {
    RibRig r;
    r.v.level.with_providers = false;
    r.update();
    r.v.put_hero(5, 5, 40);
    for (int i = 0; i < 4; ++i) r.update();
    EXPECT_EQ(r.loop_requests(), 4u);
    EXPECT_EQ(i32_of(r.unit(), rt_pv::kVoice), -1);
}

TEST(VoruzizRibbons, StrikesTheHeroInsideItsKillZoneOnlyWhileNear) {
    struct Case {
        std::array<float, 3> hero;
        bool far_zone;  // the zone moved 30 away, the hero with it
        int32_t zone_index;
        bool struck;
    };
    // The zone ends at y = 5, so 4.9 is struck and 5.1 is not. In the fourth case the hero stands
    // inside the moved zone but 30 from the unit, so the near test stops the hit. Index 42 names
    // no cuboid and simply gives no hit.
    const Case cases[] = {{{0, 3, 1}, false, 0, true},    {{1.9f, 4.9f, 2.9f}, false, 0, true},
                          {{0, 5.1f, 1}, false, 0, false}, {{30, 3, 1}, true, 1, false},
                          {{0, 3, 1}, false, 42, false}};
    for (const Case& c : cases) {
        RibRig r;
        // The rig has already added cuboid 0, so this one gets index 1, which the case names.
        if (c.far_zone) r.v.add_cuboid(30, 3, 1, 2.0f);
        test::put_i32(r.unit(), rt_pv::kKillZone, c.zone_index);
        r.update();
        r.v.level.hero.health = 8;
        r.v.put_hero(c.hero[0], c.hero[1], c.hero[2]);
        // This context serves to learn the hero's row, which the hit's target is compared with.
        ServicesContext probe = r.v.context();
        ASSERT_TRUE(probe.hero_found);
        const uint64_t hero_slot = probe.hero_slot;
        r.update();
        const DamageRecord& hit = r.game().damage_table.records[0];
        EXPECT_EQ(hit.target == hero_slot && hit.hit_kind != 0, c.struck) << c.hero[0] << " " << c.hero[1];
        const auto& cache = r.game().hero_snapshot_cache;
        // A hit also leaves a hero snapshot with health 0 in the cache, stamped with the frame of
        // the update. The strength of 100 is far more than the health of 8 set above.
        EXPECT_EQ(cache.has_value() && cache->first == r.v.frame - 1 && cache->second.health == 0, c.struck);
        if (!c.struck) continue;
        EXPECT_EQ(hit.source_kind, 1u);
        EXPECT_EQ(hit.source, kRibUnit);
        EXPECT_EQ(hit.direction.z.to_host(), 1.0f);
        EXPECT_EQ(hit.direction.w.bits, 0x45AFDF66u);
        EXPECT_EQ(hit.hit_kind, 0x00200001);
        EXPECT_EQ(hit.strength.to_host(), 100.0f);
        EXPECT_EQ(hit.direction_present, 1u);
        EXPECT_EQ(hit.hit_value, int16_t(kVoruzizRibbonsClass));
        EXPECT_EQ(hit.byte_a, 0x05);
        EXPECT_EQ(hit.byte_b, 0x04);
        // The struck hero's own row refers back to record 0 of the damage table.
        EXPECT_EQ(r.v.level.table[hero_slot].damage_slot, 0);
    }
}

TEST(VoruzizRibbons, AnimatesAndQueuesItsHooksOnlyWhenInView) {
    struct Case {
        bool with_view;
        std::array<float, 3> forward, left;
        size_t preset;  // calls already queued
        std::vector<uint8_t> queued;
    };
    // The order matters: the frame hook stores the viewpoint and scroll that the batches are then
    // drawn with.
    const std::vector<uint8_t> both = {deferred_kind::kFrameHook, deferred_kind::kBatches};
    // The queue takes 64 calls. With 62 present both hooks fit, with 63 the frame hook takes the
    // last place and the draw is dropped, and with 64 both are dropped without a failure.
    const Case cases[] = {{true, {0, 1, 0}, {-1, 0, 0}, 0, both},
                          {true, {0, -1, 0}, {1, 0, 0}, 0, {}},
                          {false, {0, 1, 0}, {-1, 0, 0}, 0, {}},
                          {true, {0, 1, 0}, {-1, 0, 0}, 62, both},
                          {true, {0, 1, 0}, {-1, 0, 0}, 63, {deferred_kind::kFrameHook}},
                          {true, {0, 1, 0}, {-1, 0, 0}, 64, {}}};
    for (const Case& c : cases) {
        RibRig r;
        r.update();
        // Near, so the loop is requested, but above the kill zone, so no hit mixes into the case.
        r.v.put_hero(3, 3, 40);
        r.with_view = c.with_view;
        r.view = view_frustum_record({0, -20, 2}, c.forward, c.left, {0, 0, 1}, 1.0f, 0.75f);
        r.game().deferred.calls.assign(c.preset, DeferredCall{});
        // Taken after the first update, so that the steps counted below belong to the second one.
        const uint32_t before = r.v.level.seed;
        r.update();
        std::vector<uint8_t> kinds;
        for (size_t i = c.preset; i < r.game().deferred.calls.size(); ++i) {
            const DeferredCall& call = r.game().deferred.calls[i];
            EXPECT_EQ(call.value, kRibHookRecord);
            EXPECT_EQ(call.argument, kRibUnit);
            kinds.push_back(call.kind);
        }
        EXPECT_EQ(kinds, c.queued) << c.preset;
        const bool animated = c.with_view && c.forward[1] > 0;
        // The 23 draws are 4 for ribbon A and 19 for ribbon B. A full queue does not change them:
        // the chains are animated even when neither hook could be queued.
        EXPECT_EQ(test::lcg_steps(before, r.v.level.seed), animated ? 23u : 0u);
        // The phase rests at 0 and one animation moves it by 0.17453292, so a nonzero phase means
        // that the animation ran.
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kPhaseA) != 0.0f, animated);
        // The loop depends on the hero's distance and not on the view, so it is requested in the
        // unseen cases too.
        EXPECT_EQ(r.loop_requests(), 1u);
    }
}

// The chains of one tick, written plainly from the phases and the draws.
struct RibModel {
    std::array<std::array<float, 3>, 10> a{};
    // 19 points and not 20: the last point of ribbon B stays fixed and is checked by itself.
    std::array<std::array<float, 3>, 19> b{};
};

// The truncation goes toward zero, so a negative turn count leaves a negative remainder and the
// result can lie below -pi: -40 gives about -8.58. It still differs from x by whole turns, so its
// sine and cosine hold.
float rib_model_turn(float x) {
    const float t = (x + 3.1415927f) / 6.2831855f;
    return (t - std::trunc(t)) * 6.2831855f - 3.1415927f;
}

// Keeps a phase in [-pi, pi): pi itself goes to -pi. Pi is taken off twice rather than 2 pi once,
// since the results are compared bit for bit and the rounding has to agree. A NaN takes the first
// branch and stays a NaN.
float rib_model_wrap(float x) {
    if (x >= 3.1415927f || std::isnan(x)) return x - 3.1415927f - 3.1415927f;
    if (x < -3.1415927f) return x + 3.1415927f + 3.1415927f;
    return x;
}

// The draws have to come in the routine's order, four for chain a and then nineteen for chain b,
// or the heights stop matching. The seed is a copy, so the caller's value is left alone.
RibModel rib_model(float c, float e, float g, float s, uint32_t seed) {
    RibModel m;
    m.a[0] = {1.6f, 0, 0};
    for (int k = 1; k <= 4; ++k) {
        const float r = ps2_rand_signed(seed, Ps2Float::from_host(0), Ps2Float::from_host(0.2f)).to_host();
        // The four steps are multiples of a fifth of a turn, 1.2566371, so points 1 to 4 spread
        // one full wave between them.
        const float step = std::array<float, 4>{1.2566371f, 2.5132742f, 3.769911f, 5.0265484f}[size_t(k - 1)];
        m.a[size_t(k)] = {1.6f + float(k) * s, 0, std::sin(rib_model_turn(c + step)) * 0.1f + r};
    }
    // The second half mirrors the heights of the first: point 5 takes point 4's and point 9 takes
    // point 0's, which is 0. These points use no draws.
    for (int k = 5; k < 10; ++k) m.a[size_t(k)] = {1.6f + float(k) * s, 0, m.a[size_t(9 - k)][2]};
    for (int i = 0; i < 19; ++i) {
        const float x = rib_model_turn(float(i) * 0.9948376f + e), y = rib_model_turn(float(i) * 0.20944f + g);
        const float r = ps2_rand_signed(seed, Ps2Float::from_host(0), Ps2Float::from_host(0.2f)).to_host();
        // The sine of y scales the height wave, so its reach varies between 0 and 0.75 along the
        // ribbon, while the sideways reach stays at 0.5.
        m.b[size_t(i)] = {float(i) * 0.39f, 0.5f * std::cos(x), r + std::sin(x) * (0.75f * std::sin(y))};
    }
    return m;
}

TEST(VoruzizRibbons, AnimatesItsChainsAsThePlainModelAndWrapsItsPhases) {
    struct Case {
        float a, b1, b2;
    };
    // The second row wraps all three phases: 3.1 + 0.1745 passes pi and becomes about -3.009, -2.9
    // - 0.8029 falls below -pi and becomes about 2.580, and 3.12 + 0.0524 becomes about -3.111.
    // The third row starts on the lower edge, where the first phase stays in range and the second
    // wraps.
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {3.1f, -2.9f, 3.12f}, {-3.1415927f, -3.1415927f, 3.0f}, {1.0f, 2.0f, -1.0f}};
    for (const Case& c : cases) {
        RibRig r;
        r.update();
        test::put_f32(r.unit(), rt_pv::kPhaseA, c.a);
        test::put_f32(r.unit(), rt_pv::kPhaseB1, c.b1);
        test::put_f32(r.unit(), rt_pv::kPhaseB2, c.b2);
        // Read before the animation runs, so that the model can repeat the same draws.
        const uint32_t seed = r.v.level.seed;
        ServicesContext ctx = r.v.context();
        // Called directly, so neither the view test nor the near test has a part in the result.
        voruziz_ribbons_animate(ctx, kRibUnit);
        // The phases advance first and the chains are built from the new values, which is why the
        // model gets these and not the case's own.
        const float pa = rib_model_wrap(c.a + 0.17453292f), pb = rib_model_wrap(c.b1 - 0.80285144f),
                    pc = rib_model_wrap(c.b2 + 0.05236f);
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kPhaseA), pa);
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kPhaseB1), pb);
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kPhaseB2), pc);
        EXPECT_GE(pa, -3.1415927f);
        EXPECT_LT(pb, 3.1415927f);
        const RibModel m = rib_model(pa, pb, pc, 0.5f, seed);
        for (uint64_t k = 0; k < 10; ++k) {
            const auto p = rib_point_of(r.unit(), rt_pv::kRibbonA + 16 * k);
            EXPECT_EQ(p[0], m.a[k][0]) << k;
            EXPECT_EQ(p[1], 0.0f);
            // The heights get a tolerance because they pass through a sine; the x lanes above are
            // plain sums and must match exactly.
            EXPECT_NEAR(p[2], m.a[k][2], 1e-6f) << k;
            EXPECT_EQ(f32_of(r.unit(), rt_pv::kRibbonA + 16 * k + 12), 1.0f);
        }
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kRibbonA + 16 * 9 + 8), 0.0f);
        // Points 4 and 5 are the middle pair of the mirror and share one height.
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kRibbonA + 16 * 5 + 8), f32_of(r.unit(), rt_pv::kRibbonA + 16 * 4 + 8));
        for (uint64_t i = 0; i < 19; ++i) {
            const auto p = rib_point_of(r.unit(), rt_pv::kRibbonB + 16 * i);
            EXPECT_NEAR(p[0], m.b[i][0], 1e-6f) << i;
            EXPECT_NEAR(p[1], m.b[i][1], 1e-6f) << i;
            EXPECT_NEAR(p[2], m.b[i][2], 1e-6f) << i;
        }
        // The animation leaves the last point of ribbon B where the first update put it.
        EXPECT_EQ(rib_point_of(r.unit(), rt_pv::kRibbonB + 16 * 19), (std::array<float, 3>{7.41f, 0, 0}));
    }
}

TEST(VoruzizRibbons, TurnKeepsTheSineAndCosineOfTheAngle) {
    for (const float a : {-40.0f, -3.1415927f, -1.0f, 0.0f, 2.5f, 3.1415927f, 7.0f, 123.0f}) {
        const float t = voruziz_ribbons_turn(a);
        EXPECT_NEAR(std::sin(t), std::sin(a), 1e-4f) << a;
        EXPECT_NEAR(std::cos(t), std::cos(a), 1e-4f) << a;
        // The lower bound is -3 pi and not -pi, because negative angles keep a negative remainder
        // before the final pi is taken off.
        EXPECT_GT(t, -3.0f * 3.1415927f) << a;
        EXPECT_LT(t, 3.1415927f + 1e-6f) << a;
    }
}

TEST(VoruzizRibbons, ScrollsByTwoTenthsAndWrapsOnTheFortyFirstFrameHook) {
    RibRig r;
    r.update();
    // The model repeats the single-precision steps instead of using a product, as the rounding
    // decides on which call the wrap comes.
    float model = 0.0f;
    for (int i = 1; i <= 41; ++i) {
        r.frame_hook();
        model -= 0.2f;
        if (model <= -8.0f) model += 8.0f;
        EXPECT_EQ(f32_of(r.unit(), rt_pv::kScroll), model) << i;
        // Forty exact steps of 0.2 would reach -8, but the rounded sum stops at -7.9999967, still
        // above the limit. The next step goes to about -8.2 and wraps by adding 8, which keeps the
        // small excess and gives -0.19999695.
        if (i == 40) {
            EXPECT_EQ(f32_of(r.unit(), rt_pv::kScroll), -7.9999967f);
        }
    }
    EXPECT_EQ(f32_of(r.unit(), rt_pv::kScroll), -0.19999695f);
}

// A scroll that lands on exactly -8 wraps to 0 (-7.8 less 0.2 is -8 in
// single precision).
TEST(VoruzizRibbons, AScrollLandingOnMinusEightWrapsToZero) {
    RibRig r;
    r.update();
    test::put_f32(r.unit(), rt_pv::kScroll, -7.8f);
    r.frame_hook();
    EXPECT_EQ(f32_of(r.unit(), rt_pv::kScroll), 0.0f);
}

// The view test's sphere: 3.125 ahead of the unit along its heading, radius
// 4.5. With the eye on the sphere's centre line, looking away from it, the
// unit is in view while the centre lies less than 4.5 behind the eye and out
// of it beyond.
TEST(VoruzizRibbons, TheViewSphereReaches4Point5BehindTheEye) {
    struct Case {
        float behind;
        bool animated;
    };
    for (const Case c : {Case{4.45f, true}, Case{4.55f, false}}) {
        RibRig r;
        r.update();
        r.v.put_hero(3, 3, 40);
        // The eye shares x and z with the sphere's centre at (3.125, 0, 1), so the distance along
        // the line of sight is the one thing that decides.
        r.view = view_frustum_record({3.125f, c.behind, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, 1.0f, 0.75f);
        const uint32_t before = r.v.level.seed;
        r.update();
        EXPECT_EQ(test::lcg_steps(before, r.v.level.seed), c.animated ? 23u : 0u) << c.behind;
    }
}

TEST(VoruzizRibbons, TheFrameHookStoresAFiniteViewpointAndLeavesAShortBlock) {
    RibRig r;
    r.update();
    // The infinite lanes must come out as the largest finite values of their sign, and the w of 0
    // must be replaced by 1.
    r.v.level.view_position = {Ps2Float::from_host(2), Ps2Float::from_bits(0xFF800000u), Ps2Float::from_bits(0x7F800000u),
                               Ps2Float::from_host(0)};
    r.frame_hook();
    EXPECT_EQ(f32_of(r.unit(), rt_pv::kViewPoint), 2.0f);
    EXPECT_EQ(f32_of(r.unit(), rt_pv::kViewPoint + 4), -3.4028235e38f);
    EXPECT_EQ(f32_of(r.unit(), rt_pv::kViewPoint + 8), 3.4028235e38f);
    EXPECT_EQ(f32_of(r.unit(), rt_pv::kViewPoint + 12), 1.0f);

    RibRig s;
    // This rig gets no update, which would lengthen the block and hide the refusal.
    s.unit().pvars.assign(543, 0);
    s.frame_hook();
    EXPECT_EQ(s.unit().pvars, std::vector<uint8_t>(543, 0));
    EXPECT_TRUE(voruziz_ribbons_fx_hook(s.v.level.table, kRibUnit).empty());
    EXPECT_TRUE(voruziz_ribbons_fx_hook(s.v.level.table, s.v.level.table.size()).empty());
}

// A moby at `at` turned by `heading` whose chain at 0 holds the points, the
// viewpoint stored and the scroll.
MobyRecord rib_chain(const std::vector<std::array<float, 3>>& points, const std::array<float, 3>& eye, float scroll = 0,
                     const std::array<float, 3>& at = {0, 0, 0}, float heading = 0) {
    MobyRecord m;
    m.pvars.assign(kVoruzizRibbonsBlockBytes, 0);
    // The points lie 16 bytes apart from offset 0, which is the offset the strip calls below pass
    // in.
    for (size_t k = 0; k < points.size(); ++k) test::put_vec(m, 16 * k, {points[k][0], points[k][1], points[k][2], 1});
    test::put_vec(m, rt_pv::kViewPoint, {eye[0], eye[1], eye[2], 1});
    test::put_f32(m, rt_pv::kScroll, scroll);
    m.position = {Ps2Float::from_host(at[0]), Ps2Float::from_host(at[1]), Ps2Float::from_host(at[2]), Ps2Float::from_host(1)};
    m.rotation.z = Ps2Float::from_host(heading);
    return m;
}

void rib_expect_near(const std::array<float, 3>& got, const std::array<float, 3>& want, const char* what) {
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-5f) << what << " lane " << k;
}

TEST(VoruzizRibbons, StripFacesTheViewpointAcrossEachSegment) {
    // Along x, seen from above: the side is -y; 0.2 wide for white, 0.4 for blue.
    const MobyRecord m = rib_chain({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 0, 10}, -0.5f);
    // The arguments after the record are the chain's offset, the alphas of the white and blue
    // quads, and the number of points. Three points give two segments.
    const RibbonStrip s = voruziz_ribbons_strip(m, 0, 128, 64, 3);
    ASSERT_EQ(s.white.size(), 2u);
    ASSERT_EQ(s.blue.size(), 2u);
    rib_expect_near(s.white[0].corners[0], {0, -0.2f, 0}, "white 0");
    rib_expect_near(s.white[0].corners[1], {0, 0.2f, 0}, "white 1");
    rib_expect_near(s.white[1].corners[2], {2, -0.2f, 0}, "white end");  // the last side repeats the one before
    rib_expect_near(s.blue[1].corners[3], {2, 0.4f, 0}, "blue end");
    // White's u equals the scroll at the segment's start, -0.5, and rises by 1 to its end, while
    // blue's falls from 1 to 0, so the two textures run against each other.
    EXPECT_EQ(s.white[0].uv, (std::array<std::array<float, 2>, 4>{{{-0.5f, 0}, {-0.5f, 1}, {0.5f, 0}, {0.5f, 1}}}));
    EXPECT_EQ(s.blue[0].uv, (std::array<std::array<float, 2>, 4>{{{1, 0}, {1, 1}, {0, 0}, {0, 1}}}));
    // The top byte is the alpha: 0x80 is the 128 passed in, and blue's 0x40 is the 64.
    EXPECT_EQ(s.white[0].colours, (std::array<uint32_t, 4>{0x807F7F7Fu, 0x807F7F7Fu, 0x807F7F7Fu, 0x807F7F7Fu}));
    EXPECT_EQ(s.blue[1].colours, (std::array<uint32_t, 4>{0x407F4040u, 0x407F4040u, 0x407F4040u, 0x407F4040u}));

    // Turned a quarter about z and moved: local x runs along world y.
    const MobyRecord t = rib_chain({{0, 0, 0}, {1, 0, 0}}, {5, 2.5f, 10}, 0, {5, 2, 0}, 1.5707964f);
    const RibbonStrip q = voruziz_ribbons_strip(t, 0, 128, 64, 2);
    ASSERT_EQ(q.white.size(), 1u);
    rib_expect_near(q.white[0].corners[0], {5.2f, 2, 0}, "turned 0");
    rib_expect_near(q.white[0].corners[3], {4.8f, 3, 0}, "turned 3");

    // A block that ends with the chain's last word still gives that word.
    MobyRecord c = rib_chain({{0, 0, 0}, {1, 0, 0}, {2, 0, 5}}, {0, 0, 0});
    // Two points of 16 bytes and the 12 bytes of the third one's x, y and z make 44. The cut also
    // removes the stored viewpoint and scroll, and the strip has to be made without them.
    c.pvars.resize(44);
    const RibbonStrip e = voruziz_ribbons_strip(c, 0, 128, 64, 3);
    ASSERT_EQ(e.white.size(), 2u);
    // The two end corners lie evenly about the point, so their z values add up to twice its 5.
    EXPECT_EQ(e.white[1].corners[2][2] + e.white[1].corners[3][2], 10.0f);
}

TEST(VoruzizRibbons, StripPinchesWhereTheSideHasNoLength) {
    struct Case {
        std::vector<std::array<float, 3>> points;
        std::array<float, 3> eye;
        size_t pinched;  // the point whose side is zero
    };
    // The side is perpendicular to both the segment and the line to the eye, so it has no length
    // when the segment has none or when the eye is on its line. In the second case (1, 0, 0), (2,
    // 1, 0) and the eye (3, 2, 0) lie on one line.
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {0, 0, 5}, 1},  // two points coincide
        {{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}, {3, 2, 0}, 1},  // the eye on the line of 1 -> 2
    };
    for (const Case& c : cases) {
        const MobyRecord m = rib_chain(c.points, c.eye);
        const RibbonStrip s = voruziz_ribbons_strip(m, 0, 128, 64, c.points.size());
        const size_t k = c.pinched;
        for (const std::vector<FxPrim>* prims : {&s.white, &s.blue}) {
            const FxPrim& before = prims->at(k - 1);
            const FxPrim& after = prims->at(k);
            // The quad before ends at the pinched point and the quad after starts there, so both
            // close to a single point and the ribbon stays joined.
            EXPECT_EQ(before.corners[2], before.corners[3]);
            EXPECT_EQ(after.corners[0], after.corners[1]);
            EXPECT_EQ(after.corners[0], c.points[k]);
            // The start of the quad before keeps its width: the pinch is confined to the one
            // point.
            EXPECT_NE(before.corners[0], before.corners[1]);
        }
    }
}

TEST(VoruzizRibbons, TheEffectHookDrawsFourListsAndFadesOnlyRibbonB) {
    RibRig r;
    r.update();
    r.v.put_hero(3, 3, 40);
    r.update();
    // Stores the viewpoint that the quads are then turned to, so it has to come before the draw.
    r.frame_hook();
    const std::vector<FxPrimBatch> lists = voruziz_ribbons_fx_hook(r.v.level.table, kRibUnit);
    ASSERT_EQ(lists.size(), 4u);
    // The order is ribbon A white, A blue, B white, B blue. Ten points give 9 segments and twenty
    // give 19.
    const std::array<uint64_t, 4> textures = {45, 44, 45, 44};
    const std::array<size_t, 4> counts = {9, 9, 19, 19};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lists[i].texture, textures[i]);
        EXPECT_EQ(lists[i].prims.size(), counts[i]);
        EXPECT_EQ(lists[i].flag_a, 1);
        EXPECT_EQ(lists[i].flag_b, 0);
    }
    const auto alphas = [](const FxPrim& p) {
        std::array<uint32_t, 4> a{};
        for (size_t k = 0; k < 4; ++k) a[k] = p.colours[k] >> 24;
        return a;
    };
    for (const FxPrim& p : lists[0].prims) EXPECT_EQ(alphas(p), (std::array<uint32_t, 4>{128, 128, 128, 128}));
    for (const FxPrim& p : lists[1].prims) EXPECT_EQ(alphas(p), (std::array<uint32_t, 4>{64, 64, 64, 64}));
    const std::vector<FxPrim>& bw = lists[2].prims;
    const std::vector<FxPrim>& bb = lists[3].prims;
    // Ribbon B fades in over its first segment, from alpha 0 to 0x30 for white and 0x10 for blue.
    EXPECT_EQ(bw[0].colours, (std::array<uint32_t, 4>{0x00FFFFFFu, 0x00FFFFFFu, 0x307F7F7Fu, 0x307F7F7Fu}));
    EXPECT_EQ(bb[0].colours, (std::array<uint32_t, 4>{0x007F4040u, 0x007F4040u, 0x107F4040u, 0x107F4040u}));
    // Segment 17 fades out again toward point 18, while segment 18 has the full alpha at both
    // ends, so the fade does not reach the ribbon's last point.
    EXPECT_EQ(bw[17].colours, (std::array<uint32_t, 4>{0x307F7F7Fu, 0x307F7F7Fu, 0x00FFFFFFu, 0x00FFFFFFu}));
    EXPECT_EQ(bb[17].colours, (std::array<uint32_t, 4>{0x107F4040u, 0x107F4040u, 0x007F4040u, 0x007F4040u}));
    EXPECT_EQ(bw[18].colours, (std::array<uint32_t, 4>{0x307F7F7Fu, 0x307F7F7Fu, 0x307F7F7Fu, 0x307F7F7Fu}));
    EXPECT_EQ(bb[9].colours, (std::array<uint32_t, 4>{0x107F4040u, 0x107F4040u, 0x107F4040u, 0x107F4040u}));
    // The last segment ends at the fixed point (7.41, 0, 0) of the unit's frame.
    const std::array<float, 3> end_mid = {(bw[18].corners[2][0] + bw[18].corners[3][0]) / 2,
                                          (bw[18].corners[2][1] + bw[18].corners[3][1]) / 2,
                                          (bw[18].corners[2][2] + bw[18].corners[3][2]) / 2};
    // The corners are in world space, and the unit's height of 1 is why z is 1 here.
    rib_expect_near(end_mid, {7.41f, 0, 1}, "ribbon B end");

    LevelUnitHooks hooks;
    // Drawing the same state a second time gives equal lists, so the draw itself moves neither the
    // scroll nor the chains.
    EXPECT_EQ(hooks.voruziz_u496_386_ribbons_batch_hook(r.v.level.table, r.game(), kRibUnit), lists);
    const float scroll = f32_of(r.unit(), rt_pv::kScroll);
    ServicesContext ctx = r.v.context();
    unit_frame_hooks_with(hooks, ctx, kRibHookRecord, kRibUnit);
    // One frame hook has run before, so the scroll goes from -0.2 to -0.4, far from the wrap.
    EXPECT_EQ(f32_of(r.unit(), rt_pv::kScroll), scroll - 0.2f);
}

// ---- Headless ----------------------------------------------------------------------------

// The hero walks from 30 away toward the unit along y = 3, into its kill
// zone; its hooks run each tick they were asked for.
struct RibbonsRun {
    RibRig rig;
    std::vector<FxPrimBatch> drawn;
    RibbonsRun() { rig.v.level.hero.health = 8; }
    void tick(uint64_t t) {
        // The hero comes within 16 at tick 47, with y = 15.9, and enters the kill zone at tick 84,
        // with y = 4.8. From tick 100 on, y is held at 3, the zone's centre.
        const float y = t < 100 ? 30.0f - 0.3f * float(t) : 3.0f;
        rig.v.put_hero(0.0f, y, 1.0f);
        // Two calls are queued per tick in view, so without this the 64 places would be full after
        // 32 ticks and the hooks would stop running.
        rig.game().deferred.calls.clear();
        rig.update();
        // Emptied first, so a tick that queues no draw leaves an empty list and not the last
        // tick's quads.
        drawn.clear();
        // The calls run in queue order, which puts the frame hook's viewpoint in place before the
        // draw reads it.
        for (const DeferredCall& c : rig.game().deferred.calls) {
            if (c.kind == deferred_kind::kFrameHook) rig.frame_hook();
            if (c.kind == deferred_kind::kBatches) drawn = voruziz_ribbons_fx_hook(rig.v.level.table, kRibUnit);
        }
    }
};

// The drawn lists go into the digest next to the level's fields, so a change in the quads alone is
// noticed too.
void ribbons_digest(Digest& d, const std::unique_ptr<RibbonsRun>& r) {
    test::digest_fields(d, r->rig.v.level);
    d.add(r->drawn);
}

// A change that alters the level's state or the quads within the 180 ticks changes these digests,
// and the pinned values then have to be replaced on purpose.
const test::GoldenDigests kRibbonsGoldens[] = {
    {"VoruzizRibbons", 180, 0x46e0618adc875cdc,
     {0x8bc86ce2160c3a7a, 0x5048871b45b11797, 0x919a063b58caba62, 0xf75482d76b3c4873}},
};

TEST(VoruzizRibbonsHeadless, RunsRepeatablyAndAsPinned) {
    // Each run gets its own rig, so the two compared runs share no state through it.
    const auto build = [] { return std::make_unique<RibbonsRun>(); };
    const auto tick = [](std::unique_ptr<RibbonsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, ribbons_digest, 180);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, ribbons_digest, 180)));
    EXPECT_TRUE(test::matches_golden(kRibbonsGoldens, "VoruzizRibbons", digests));
    // The digests do not show the final state, so one more run is stepped by hand to look at it.
    auto run = build();
    for (uint64_t t = 0; t < 180; ++t) tick(run, t);
    ASSERT_TRUE(run->rig.game().hero_snapshot_cache.has_value());
    // The walk really ended in a lethal hit, so the pinned digests cover the strike and not just
    // the approach.
    EXPECT_EQ(run->rig.game().hero_snapshot_cache->second.health, 0u);
    EXPECT_EQ(run->drawn.size(), 4u);
}

}  // namespace
}  // namespace qz::game
