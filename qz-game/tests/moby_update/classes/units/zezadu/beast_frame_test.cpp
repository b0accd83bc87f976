// The swamp beast's tick frame: the freeze outside its arena and during a
// level-flow step, the hits in sixths behind the shimmer (the damage types,
// its own effects, the killing hit, a slot past the damage table), the
// decision bytes by phase, the meter's value, key and records, the shimmer's
// rise and fall with its voice and draw call, the head's aim, the effect
// block and the light's fades; and a headless run under scripted hits.
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace pv = beast_pv;
// Indices into the moby table. The platform's index is used by one test, which gives that moby its
// class.
constexpr uint64_t kBeast = 1, kShooter = 2, kPlatform = 3;

// Shared fixture: one beast in the swamp arena, in the given state and health. With the default
// maximum of 30 a sixth is 5 health, the figure the hit cases below are built on.
struct BeastRig : test::SwampArena {
    BeastRig(uint8_t state = 1, float health = 30.0f, int16_t maximum = 30) {
        run.install(ctx, nullptr);
        beast(kBeast, state, health, maximum);
        // Long cool-downs: the idle beast starts no attack.
        for (uint64_t at : {pv::kStompCool, pv::kCloseCool, pv::kFireCool}) pvar_write_u16(ctx.table, kBeast, at, 1000);
        // A fixed seed gives each rig the same run of random draws, which the repeated headless
        // run depends on.
        ctx.seed = 0x5eed1u;
    }
    // These readers interpret the raw bytes at an offset as a float, a byte or a signed word.
    // Nothing checks the choice, so the caller has to pick the one that fits the field.
    float pf(uint64_t at) { return ch::pvar_f32(ctx.table, kBeast, at); }
    uint8_t pb(uint64_t at) { return ch::pvar_u8(ctx.table, kBeast, at); }
    int32_t pi(uint64_t at) { return ch::pvar_i32(ctx.table, kBeast, at); }
    // Runs the beast's update alone; the animation does not advance between ticks here, unlike in
    // BeastRun::step.
    void tick() { zezadu_beast_update(ctx, kBeast); }
    MobyRecord& me() { return moby(kBeast); }
    size_t log_size() { return game().event_log.entries.size(); }
};

TEST(SwampBeastFrame, NothingRunsOutsideTheArenaOrDuringAFlowStep) {
    // The cases place the arena's edge between x 159.9 and 161. An arena index of -1 lifts the
    // bound, so even x 300 runs, while index 40, which names no cuboid, freezes the beast with the
    // hero at 130. Flow value 2 freezes it and 1 does not.
    struct Case {
        const char* what;
        float hero_x;
        int32_t arena;
        uint32_t flow;
        bool runs;
    };
    const Case cases[] = {
        {"hero inside", 130, test::kSwampArenaCuboid, 0, true},
        {"hero just inside the edge", 159.9f, test::kSwampArenaCuboid, 0, true},
        {"hero outside", 161, test::kSwampArenaCuboid, 0, false},
        {"missing cuboid", 130, 40, 0, false},
        {"no arena", 300, -1, 0, true},
        {"flow step running", 130, test::kSwampArenaCuboid, 2, false},
        {"flow request pending", 130, test::kSwampArenaCuboid, 1, true},
    };
    for (const Case& c : cases) {
        BeastRig r;
        // The block starts too short on purpose: the update has to bring it to full size before it
        // decides to freeze, or the size check fails in the frozen cases.
        r.me().pvars.resize(500);  // grown whatever else happens
        r.hero_at(c.hero_x, 120);
        pvar_write_u32(r.ctx.table, kBeast, pv::kArena, static_cast<uint32_t>(c.arena));
        pvar_write_u16(r.ctx.table, kBeast, pv::kStompCool, 5);
        r.game().flow_mode = c.flow;
        // Any nonzero frame will do; it tells a copied frame number from the 0 left by a frozen
        // tick.
        r.ctx.frame = 9;
        r.tick();
        EXPECT_EQ(r.me().pvars.size(), kSwampBeastBlock) << c.what;
        // The cool-down, the meter and the generator move only on a running tick.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kBeast, pv::kStompCool), c.runs ? 4 : 5) << c.what;
        // A running tick logs the meter's two records, so the log's size shows whether the meter
        // was reached.
        EXPECT_EQ(r.log_size(), c.runs ? 2u : 0u) << c.what;
        EXPECT_EQ(r.game().beast_effects.frame_copy, c.runs ? 9u : 0u) << c.what;
    }
}

// Hits in sixths: the damage each type takes, the beast's own effects, the
// shimmer, the sixth crossed (once, even for two), the tongue allowed at
// 1.75 and 1.25 sixths, the killing hit.
TEST(SwampBeastFrame, HitsTakeTheirDamageInSixths) {
    struct Case {
        const char* what;
        // With a maximum of 30 the bands meet at 25, 20, 15, 10 and 5. 28 - 2 = 26 stays in its
        // band, while 21 - 2 = 19 passes 20 and sets off the reaction. 30 / 5 would give a sixth
        // band of its own, so full health has to count with the band below it, or 30 - 2 = 28
        // would already react.
        float health;
        uint16_t from_class;
        // Ignored for the types with a fixed damage: 9 from type 121 and 0.5 from type 186 both
        // take 1.
        float strength;
        float shimmer;
        // Never below zero: strength 4 against health 3 leaves 0, not -1.
        float health_after;
        uint8_t state_after;
        uint8_t phase_after;
        // Set when health passes one of two marks: 1.75 * 5 = 8.75, passed by 9 to 8.5, and 1.25 *
        // 5 = 6.25, passed by 6.5 to 6.
        uint8_t tongue_allowed;
        // With the shimmer above zero the hit is swallowed: health stays at 21, no sixth is
        // crossed and this byte goes to 235 instead.
        uint8_t shield_flash;
    };
    // Maximum 30: a sixth is 5.
    const Case cases[] = {
        {"weapon, inside a band", 28, 60, 2, 0, 26, 1, 0, 0, 0},
        {"type 121 takes 1", 28, 121, 9, 0, 27, 1, 0, 0, 0},
        {"type 186 takes 1", 28, 186, 0.5f, 0, 27, 1, 0, 0, 0},
        {"type 305 takes 0.2", 28, 305, 9, 0, 27.8f, 1, 0, 0, 0},
        {"its glob never hurts", 28, 1049, 9, 0, 28, 1, 0, 0, 0},
        {"its ring never hurts", 28, 1046, 9, 0, 28, 1, 0, 0, 0},
        {"full health counts as the top band", 30, 60, 2, 0, 28, 1, 0, 0, 0},
        {"from full health past the top band", 30, 60, 6, 0, 24, 11, 1, 0, 0},
        {"a sixth crossed", 21, 60, 2, 0, 19, 11, 1, 0, 0},
        {"two sixths crossed, one reaction", 21, 60, 7, 0, 14, 11, 1, 0, 0},
        {"tongue allowed at 1.75 sixths", 9, 60, 0.5f, 0, 8.5f, 1, 0, 1, 0},
        {"tongue allowed at 1.25 sixths", 6.5f, 60, 0.5f, 0, 6, 1, 0, 1, 0},
        {"the shimmer only flashes", 21, 60, 7, 0.5f, 21, 1, 0, 0, 235},
        {"killing hit", 3, 60, 4, 0, 0, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BeastRig r(1, c.health);
        r.hit_from(kBeast, kShooter, c.from_class, c.strength);
        ch::set_pvar_f32(r.ctx.table, kBeast, pv::kShimmer, c.shimmer);
        r.tick();
        EXPECT_FLOAT_EQ(r.pf(pv::kHealth), c.health_after) << c.what;
        EXPECT_EQ(r.me().state, c.state_after) << c.what;
        EXPECT_EQ(r.me().scene_state, c.phase_after) << c.what;
        EXPECT_EQ(r.pb(pv::kTongueAllowed), c.tongue_allowed) << c.what;
        EXPECT_EQ(r.pb(pv::kShieldFlash), c.shield_flash) << c.what;
        // 255 means no hit. The slot is cleared even when the hit did no damage, so one hit cannot
        // count again on the next tick.
        EXPECT_EQ(r.me().damage_slot, 255) << c.what;
        const bool hurt = c.health_after != c.health;
        // The killing hit is tested first because it lowers health too, and would otherwise be
        // expected to flash 250 rather than 120.
        EXPECT_EQ(r.pb(pv::kFlashValue), c.state_after == 10 ? 120 : hurt ? 250 : 0) << c.what;
        if (c.state_after == 11) {
            // Crossing a sixth starts the shimmer's rise, which then shields the beast from the
            // hits that follow.
            EXPECT_EQ(r.pb(pv::kShimmerMode), 1) << c.what;
            EXPECT_EQ(r.me().anim.target_sequence, 2) << c.what;
        }
        if (c.state_after == 10) {
            // The beast enters the dying state on this tick but is not yet marked as collected.
            EXPECT_EQ(r.me().flags & moby_flag::kCollected, 0) << c.what;
            EXPECT_EQ(r.me().anim.target_sequence, 2) << c.what;
            EXPECT_EQ(r.pi(pv::kMeterShown), -1) << c.what;  // no meter in the dying state
        }
    }
}

// A blast beside the beast, as a thrown bomb's (a radial push of reaction
// class 2, severity 1, strength 2, radius 0.5): the area search finds its
// body and the hit reaches its frame. How much it takes follows the weight
// class its block holds at +40: a light or middling beast shrugs the push
// off (reaction step 1), a heavier one takes the full strength.
TEST(SwampBeastFrame, ABlastBesideItHurtsItByItsWeightClass) {
    // The beast stands at x 120. A body of 2.0 and a blast of 0.5 reach 2.5 together, so a blast
    // at 122.2 finds it and one at 122.6 does not.
    struct Case {
        const char* what;
        uint8_t weight;
        float blast_x;
        uint64_t found;
        float health_after;
    };
    const Case cases[] = {
        {"light", 0, 122.2f, 1, 30},
        {"middling", 1, 122.2f, 1, 30},
        {"heavier", 2, 122.2f, 1, 28},
        {"heaviest", 3, 122.2f, 1, 28},
        {"heaviest, the blast out of reach", 3, 122.6f, 0, 30},
    };
    for (const Case& c : cases) {
        BeastRig r;
        pvar_write_u8(r.ctx.table, kBeast, 40, c.weight);
        r.solid(kBeast, 2.0f);
        // Class 60 takes the strength it carries, as in the weapon cases above, so a push of 2
        // that gets through leaves 30 - 2 = 28.
        r.moby(kShooter).class_id = 60;
        AreaHit blast;
        blast.source = kShooter;
        blast.strength = ch::w(2.0f);
        blast.push_size = 1.0f;
        blast.push_height = 1.0f;
        blast.flags = 0x830000;
        blast.reaction_class = 2;
        blast.severity = 1;
        // The search has to run before the tick: it files the hit on the beast, and the tick then
        // takes it. The count is of bodies found, so it is 1 even for a light beast that loses no
        // health.
        EXPECT_EQ(area_hit(r.ctx, ch::w(0.5f), ch::point(c.blast_x, 120, 8.5f, 0), blast), c.found) << c.what;
        r.tick();
        EXPECT_FLOAT_EQ(r.pf(pv::kHealth), c.health_after) << c.what;
        EXPECT_EQ(r.pb(pv::kFlashValue), c.health_after < 30 ? 250 : 0) << c.what;
        EXPECT_EQ(r.me().damage_slot, 255) << c.what;
    }
}

TEST(SwampBeastFrame, AHitReleasesTheHeldHero) {
    // One strength wounds and the other kills: 21 - 7 = 14 leads to the hit reaction, 40 to the
    // dying state. The hero has to be let go on both paths.
    for (const float strength : {7.0f, 40.0f}) {
        BeastRig r(8, 21);
        r.ctx.hero.state = 120;
        r.hit_from(kBeast, kShooter, 60, strength);
        r.tick();
        // An assertion rather than an expectation, since the next line dereferences the cache.
        ASSERT_TRUE(r.game().hero_snapshot_cache) << strength;
        const HeroOverride& o = r.game().hero_snapshot_cache->second.overrides[0];
        EXPECT_EQ(o.kind, 0) << strength;
        EXPECT_EQ(o.byte_arg, 1) << strength;
        EXPECT_EQ(o.word_arg, 0u) << strength;
    }
}

// A slot past the damage table's 64 entries names no entry.
TEST(SwampBeastFrame, ADamageSlotPastTheTableIsNoHit) {
    // 64 is the first index past the table and 254 the last value before the 255 that means no
    // hit, so both ends of the invalid range are tried.
    for (const uint8_t slot : {64, 200, 254}) {
        BeastRig r(1, 28);
        r.me().damage_slot = slot;
        r.tick();
        // Compared exactly: without a hit nothing may be subtracted, not even a rounding error.
        EXPECT_EQ(r.pf(pv::kHealth), 28.0f) << int(slot);
        EXPECT_EQ(r.me().damage_slot, 255) << int(slot);
        EXPECT_EQ(r.me().state, 1) << int(slot);
    }
}

// The decision bytes by phase: each case a sight where every byte would be
// set before the phase's rule.
TEST(SwampBeastFrame, DecisionBytesByPhase) {
    struct Case {
        uint8_t phase;
        uint8_t state;
        // -1 stands for no path point. With a point set, phases 3 and 6 raise the path point and
        // far bytes and drop stomp and close, as the paired rows show.
        int32_t path_point;
        BeastDecision want;
    };
    // far, stomp, fire line, tongue, close, path point, platform
    const Case cases[] = {
        {0, 1, -1, {0, 1, 1, 0, 1, 0, 0}}, {1, 1, -1, {1, 0, 1, 0, 1, 0, 0}}, {1, 2, -1, {1, 0, 0, 0, 1, 0, 0}},
        {2, 1, -1, {1, 0, 0, 0, 0, 0, 0}}, {3, 1, -1, {0, 1, 1, 0, 1, 0, 0}}, {3, 1, 4, {1, 0, 1, 0, 0, 1, 0}},
        {4, 1, -1, {1, 0, 1, 0, 1, 0, 0}}, {5, 1, -1, {1, 0, 0, 0, 0, 0, 0}}, {6, 1, -1, {0, 1, 1, 1, 1, 0, 0}},
        {6, 1, 2, {1, 0, 1, 1, 0, 1, 0}},  {7, 4, -1, {1, 0, 0, 0, 1, 0, 0}}, {8, 1, -1, {1, 0, 0, 0, 0, 0, 0}},
        {9, 1, -1, {1, 1, 1, 1, 1, 0, 0}},
    };
    // The platform byte stays 0 throughout, as the hero stands on no platform here;
    // ThePlatformByte covers it.
    for (const Case& c : cases) {
        BeastRig r(c.state);
        r.me().scene_state = c.phase;
        pvar_write_u8(r.ctx.table, kBeast, pv::kTongueAllowed, 1);
        pvar_write_u32(r.ctx.table, kBeast, pv::kPathPoint, static_cast<uint32_t>(c.path_point));
        // The rig's cool-downs of 1000 would hold back the stomp, close and fire bytes and hide
        // the phase's own rule.
        for (uint64_t at : {pv::kStompCool, pv::kCloseCool, pv::kFireCool}) pvar_write_u16(r.ctx.table, kBeast, at, 0);
        BeastSight s;
        s.found = s.is_hero = true;
        s.target_distance = 9.5f;  // close (below 10), fire line (above 9), tongue (below 30)
        s.hero_distance = 8.5f;    // far (above 8)
        EXPECT_EQ(beast_decide(r.ctx, kBeast, s), c.want) << int(c.phase) << " " << int(c.state);
    }
}

TEST(SwampBeastFrame, DecisionDistancesAndCounters) {
    // Counters drop before they are tested: a cool-down of 1 reaches 0 and allows its attack on
    // the same tick, while 2 reaches 1 and still blocks it. A negative cool-down blocks nothing
    // and is brought back to 0. The far count works the same way, so 1 lets the far byte through
    // and 3 does not.
    struct Case {
        const char* what;
        uint8_t state, phase;
        // dt is the target's distance, dh the hero's and turn the angle to the target. Limits
        // depend on state and phase: at dt 12 the close byte is clear in state 1 but set in state
        // 5, and phase 4 accepts 13.5. The tongue's limit of 30 is itself out of range.
        float dt, dh, turn;
        uint8_t far_count;
        int16_t stomp_cool, close_cool, fire_cool;
        BeastDecision want;
        uint8_t far_after;
        int16_t stomp_after, close_after, fire_after;
    };
    const Case cases[] = {
        {"near: nothing far", 1, 9, 5, 5, 0, 0, 0, 0, 0, {0, 1, 0, 1, 1, 0, 0}, 0, 0, 0, 0},
        {"far beyond 8", 1, 9, 12, 8.01f, 0, 0, 0, 0, 0, {1, 1, 1, 1, 0, 0, 0}, 0, 0, 0, 0},
        {"walking: far beyond 6", 5, 9, 12, 6.5f, 0, 0, 0, 0, 0, {1, 1, 1, 1, 1, 0, 0}, 0, 0, 0, 0},
        {"far check counting down", 1, 9, 12, 20, 0, 3, 0, 0, 0, {0, 1, 1, 1, 0, 0, 0}, 2, 0, 0, 0},
        {"cool-downs running", 1, 9, 12, 20, 0, 1, 2, 5, 2, {1, 0, 0, 1, 0, 0, 0}, 0, 1, 4, 1},
        {"cool-downs at 1", 1, 9, 12, 20, 0, 0, 1, 1, 1, {1, 1, 1, 1, 0, 0, 0}, 0, 0, 0, 0},
        {"close cool-down at 1 lets it choose", 1, 9, 5, 20, 0, 0, 1, 1, 1, {1, 1, 0, 1, 1, 0, 0}, 0, 0, 0, 0},
        {"negative cool-downs", 1, 9, 5, 5, 0, 0, -3, -3, -3, {0, 1, 0, 1, 1, 0, 0}, 0, 0, 0, 0},
        {"target behind: no tongue", 1, 9, 5, 5, 1.4f, 0, 0, 0, 0, {0, 1, 0, 0, 1, 0, 0}, 0, 0, 0, 0},
        {"target beyond 30: no tongue", 1, 9, 30, 5, 0, 0, 0, 0, 0, {0, 1, 1, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"first of a third: close below 14", 1, 4, 13.5f, 5, 0, 0, 0, 0, 0, {0, 0, 1, 0, 1, 0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Most rows use phase 9, which masks none of the distance results in the test above, so
        // they show the distances and counters alone.
        BeastRig r(c.state);
        r.me().scene_state = c.phase;
        MobyArray& t = r.ctx.table;
        pvar_write_u8(t, kBeast, pv::kTongueAllowed, 1);
        pvar_write_u8(t, kBeast, pv::kFarCount, c.far_count);
        pvar_write_u16(t, kBeast, pv::kStompCool, static_cast<uint16_t>(c.stomp_cool));
        pvar_write_u16(t, kBeast, pv::kCloseCool, static_cast<uint16_t>(c.close_cool));
        pvar_write_u16(t, kBeast, pv::kFireCool, static_cast<uint16_t>(c.fire_cool));
        BeastSight s;
        s.found = s.is_hero = true;
        s.target_distance = c.dt;
        s.hero_distance = c.dh;
        s.target_turn = c.turn;
        EXPECT_EQ(beast_decide(r.ctx, kBeast, s), c.want) << c.what;
        EXPECT_EQ(r.pb(pv::kFarCount), c.far_after) << c.what;
        EXPECT_EQ(ch::pvar_i16(t, kBeast, pv::kStompCool), c.stomp_after) << c.what;
        EXPECT_EQ(ch::pvar_i16(t, kBeast, pv::kCloseCool), c.close_after) << c.what;
        EXPECT_EQ(ch::pvar_i16(t, kBeast, pv::kFireCool), c.fire_after) << c.what;
    }
}

TEST(SwampBeastFrame, ThePlatformByte) {
    // The hero must stand on a moby of class 1113 to 1116 and be more than 1 above the beast,
    // whose height is 8: ground at 9.5 passes, 9.0 does not. The rows that fail for another reason
    // keep class 1114, so the class cannot be the cause.
    struct Case {
        const char* what;
        uint64_t kind;
        uint16_t cls;
        float ground;
        // Index 5000 has no entry in the table, so it must be checked before the class is read.
        uint64_t under;
        uint8_t want;
    };
    const Case cases[] = {
        {"on platform 1113", 1, 1113, 9.5f, kPlatform, 1}, {"on platform 1116", 1, 1116, 9.5f, kPlatform, 1},
        {"class 1117", 1, 1117, 9.5f, kPlatform, 0},       {"class 1112", 1, 1112, 9.5f, kPlatform, 0},
        {"only 1 above", 1, 1114, 9.0f, kPlatform, 0},     {"not standing on it", 0, 1114, 9.5f, kPlatform, 0},
        {"a moby past the table", 1, 1114, 9.5f, 5000, 0},
    };
    for (const Case& c : cases) {
        BeastRig r;
        r.moby(kPlatform).class_id = c.cls;
        r.ctx.hero.ground_hit_kind = c.kind;
        r.ctx.hero.ground_hit_moby = c.under;
        r.ctx.hero.ground_height = ch::w(c.ground);
        // An empty sight is enough, since the platform byte depends on the hero's ground and not
        // on a target.
        EXPECT_EQ(beast_decide(r.ctx, kBeast, BeastSight{}).platform, c.want) << c.what;
    }
}

TEST(SwampBeastFrame, TheMeterValue) {
    // NaN counts as no health: phase 0 gives 0, and phase 2 still adds its 15 low bits.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float h;
        int16_t m;
        uint8_t phase;
        uint32_t want;
    };
    // Health is scaled by 16, which leaves the low four bits free for the share of the current
    // third. For 25 of 30 in phase 0 that is 400 + 8 = 408. From the top mark, 30 * 16 - 8 = 472,
    // the low bits are filled, so full health gives 480 + 15 = 495. The mark is compared after
    // masking, which is why 29.5 stays at 464.
    const Case cases[] = {
        {30, 30, 0, 495},      // at the top: the low bits filled
        {25, 30, 1, 400},      // 25 * 16
        {25, 30, 2, 415},      // the used-up third fills the low bits
        {25, 30, 0, 408},      // 25 mod 10 = 5: 5 * 16 / 10 = 8
        {25.99f, 30, 1, 400},  // 415 with its low bits cleared
        {29.5f, 30, 1, 464},   // 472 masked: still below the top mark 472
        {0.5f, 30, 0, 0},      // spent
        {0.5f, 30, 1, 0},
        {nan, 30, 0, 0},
        {nan, 30, 2, 15},
        {1e30f, 30, 1, 0xffffu},  // saturated, masked
        {3, 4, 0, 48},            // a maximum inside -5..5 adds nothing
        {3, -6, 0, 63},           // a negative share adds nothing
        {-2, 30, 1, 0xffefu},     // -32 masked lies above the top mark
    };
    for (const Case& c : cases)
        EXPECT_EQ(beast_meter_value(c.h, c.m, c.phase), c.want) << c.h << " " << c.m << " " << int(c.phase);
}

TEST(SwampBeastFrame, TheMeterKeyAndRecords) {
    BeastRig r(1, 25);
    r.me().spawn_id = 5;
    EXPECT_EQ(beast_meter_key(r.ctx.table, kBeast), 5u * 65536u + 436u);
    r.me().spawn_id = -1;
    // Without a spawn id the key has its top bit set and carries 1 in place of the id, so it
    // cannot equal the key of a small spawn id.
    EXPECT_EQ(beast_meter_key(r.ctx.table, kBeast), 0x80010000u + 436u);
    r.me().spawn_id = 7;
    r.tick();
    // A reference to the live log, so the record pushed further down shows up in it as well.
    const auto& e = r.game().event_log.entries;
    ASSERT_EQ(e.size(), 2u);
    const uint32_t key = 7u * 65536u + 436u;
    EXPECT_EQ(e[0].kind, 5u);
    EXPECT_EQ(e[0].payload, (std::array<uint32_t, 5>{key, 408, 0, 0, 0}));
    EXPECT_EQ(e[1].kind, 0u);
    // 30 * 16 + 15 = 495 is the meter's value at full health; the 408 in the first record is its
    // value now.
    EXPECT_EQ(e[1].payload, (std::array<uint32_t, 5>{10, key, 16, 30 * 16 + 15, 0x6ffff}));
    EXPECT_EQ(r.pi(pv::kMeterShown), 1);
    // The record built by hand differs from the tick's second one in its kind, 3 instead of 0; the
    // payload has to be the same.
    event_ring_push3(r.game().event_log, beast_meter_record(key, 30));
    EXPECT_EQ(e.back().kind, 3u);
    EXPECT_EQ(e.back().payload, e[1].payload);
    // States 0, 10 and 16 show no meter, state 17 does.
    for (const uint8_t state : {0, 10, 16, 17}) {
        BeastRig q(state, 25);
        q.tick();
        EXPECT_EQ(q.log_size(), state == 17 ? 2u : 0u) << int(state);
    }
}

// The shimmer rises by 0.01 a tick to 1, falls to 0 and stops its voice;
// while it is up the shimmer's draw call is queued.
TEST(SwampBeastFrame, TheShimmerRisesAndFalls) {
    BeastRig r;
    pvar_write_u8(r.ctx.table, kBeast, pv::kShimmerMode, 1);
    // -1 means no voice is held, so the rise has to start one itself.
    pvar_write_u32(r.ctx.table, kBeast, pv::kVoice, 0xffffffffu);
    const std::optional<uint16_t> hook = unit_record_at(7, 0x312dc8);
    ASSERT_TRUE(hook);
    int ticks = 0;
    // The cap of 200 ticks makes a shimmer that never finishes fail the test instead of hanging
    // it.
    while (r.pb(pv::kShimmerMode) == 1 && ticks < 200) {
        // Emptied before each tick, so the count of 1 below is the call of that tick alone.
        r.game().deferred.calls.clear();
        r.tick();
        ++ticks;
        ASSERT_EQ(r.game().deferred.calls.size(), 1u) << ticks;
        EXPECT_EQ(r.game().deferred.calls[0].value, *hook);
        EXPECT_EQ(r.game().deferred.calls[0].kind, deferred_kind::kBatches);
    }
    // 0.01 has no exact float form, so a hundred additions may reach 1 a tick early or late.
    EXPECT_GE(ticks, 99);
    EXPECT_LE(ticks, 101);
    // Exact, because the value is held at 1 when it gets there rather than left at the sum.
    EXPECT_EQ(r.pf(pv::kShimmer), 1.0f);
    // Kept aside because the beast's own copy returns to -1 after the fall, and the sound's slot
    // must still be checked then.
    const int32_t voice = r.pi(pv::kVoice);
    ASSERT_GE(voice, 0);
    EXPECT_TRUE(r.run.sound.voices[static_cast<size_t>(voice)].active);
    pvar_write_u8(r.ctx.table, kBeast, pv::kShimmerMode, 2);
    ticks = 0;
    while (r.pb(pv::kShimmerMode) == 2 && ticks < 200) {
        r.tick();
        ++ticks;
    }
    EXPECT_GE(ticks, 99);
    EXPECT_LE(ticks, 101);
    EXPECT_EQ(r.pf(pv::kShimmer), 0.0f);
    EXPECT_EQ(r.pi(pv::kVoice), -1);
    EXPECT_FALSE(r.run.sound.voices[static_cast<size_t>(voice)].active);
    // The falling loop does not empty the queue, so its calls have to go before the idle tick is
    // judged.
    r.game().deferred.calls.clear();
    r.tick();
    EXPECT_TRUE(r.game().deferred.calls.empty());
}

// The head's aim: the yaw toward the hero limited to 80 degrees either way
// (none once dying), the tilt of the last hit relaxing by 0.3; seen in the
// speeds the aim driver takes toward them.
TEST(SwampBeastFrame, TheHeadFollowsTheHeroWithinEightyDegrees) {
    // The beast stands at (120, 120) facing along +x. (120, 130) lies 90 degrees to its left and
    // (110, 120.5) about 177, so both are held at 80; (125, 115) lies 45 degrees to its right.
    struct Case {
        const char* what;
        uint8_t state;
        float hx, hy;
    };
    const Case cases[] = {
        {"ahead", 1, 130, 120},          {"to the left", 1, 120, 130}, {"behind on the left", 1, 110, 120.5f},
        {"eighty degrees left", 1, 120 + 10 * 0.17364818f, 120 + 10 * 0.98480775f},
        {"to the right", 1, 125, 115}, {"dying", 10, 120, 130},
    };
    std::array<float, 6> yaw{}, tilt{};
    for (size_t i = 0; i < 6; ++i) {
        const Case& c = cases[i];
        BeastRig r(c.state);
        r.hero_at(c.hx, c.hy);
        // Each case starts from the same tilt, so one tick leaves -1 + 0.3 = -0.7 and the same
        // tilt speed whatever the yaw does, the dying beast included.
        ch::set_pvar_f32(r.ctx.table, kBeast, pv::kTilt, -1.0f);
        r.tick();
        EXPECT_FLOAT_EQ(r.pf(pv::kTilt), -0.7f) << c.what;
        // The aim driver's yaw speed sits at +88 of the head's block and its tilt speed at +84.
        yaw[i] = r.pf(pv::kHeadManip + 88);
        tilt[i] = r.pf(pv::kHeadManip + 84);
    }
    EXPECT_EQ(yaw[0], 0.0f);
    EXPECT_GT(yaw[1], 0.0f);
    EXPECT_EQ(yaw[1], yaw[2]);  // both held at the limit
    // Not compared exactly: this angle is computed from a position and may differ from the limit
    // by rounding.
    EXPECT_NEAR(yaw[3], yaw[1], 1e-6f);
    EXPECT_LT(yaw[4], 0.0f);
    EXPECT_GT(-yaw[4], 0.5f * yaw[1]);  // 45 degrees of the limit's 80
    EXPECT_LT(-yaw[4], 0.6f * yaw[1]);
    EXPECT_EQ(yaw[5], 0.0f);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(tilt[i], tilt[0]) << i;
    EXPECT_LT(tilt[0], 0.0f);
}

TEST(SwampBeastFrame, TheEffectBlockAndTheMove) {
    BeastRig r;
    r.ctx.frame = 77;
    // Three different components, so a swapped or dropped one shows.
    r.ctx.view_vector = {ch::w(0.5f), ch::w(-0.25f), ch::w(1.0f)};
    r.tick();
    const BeastFxBlock& fx = r.game().beast_effects;
    EXPECT_EQ(fx.frame_copy, 77u);
    EXPECT_EQ(fx.view_vector, r.ctx.view_vector);
    // A class without joint lists: the beast's position.
    EXPECT_EQ(ch::f(fx.shimmer_centre[0]), 120.0f);
    EXPECT_EQ(ch::f(fx.shimmer_centre[2]), 8.0f);
    // An idle beast that starts no attack has not moved during its tick.
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kBeast, pv::kMoved), (ch::Vec4{0, 0, 0, 0}));
}

// The light runs down: a fade in from black over the first eighth, then
// from colour A to colour B, and the slot given back at the end.
TEST(SwampBeastFrame, TheLightFades) {
    const uint32_t a = 0x00ff8040u, b = 0x00002000u;
    struct Case {
        const char* what;
        int16_t left, length;
        bool lit;
        // Worked out after the counter has dropped. With length 16 the first eighth is 2 ticks,
        // from 16 to 14: a left of 16 becomes 15 and gives 1 - 1 / 2 = 0.5 between black and A. A
        // left of 15 becomes 14 and gives 0, which is exactly A; 8 becomes 7 and gives half way
        // from A to B.
        float t;  // the blend of the case
        bool from_black;
    };
    const Case cases[] = {
        {"start of the fade in", 16, 16, true, 1.0f - (15.0f - 14.0f) / (16.0f - 14.0f), true},
        {"at seven eighths", 15, 16, true, 1.0f - 14.0f / 14.0f, false},
        {"half way", 8, 16, true, 1.0f - 7.0f / 14.0f, false},
        {"last lit tick", 2, 16, true, 1.0f - 1.0f / 14.0f, false},
        {"slot not in use keeps its colour", 8, 16, false, 0, false},
    };
    for (const Case& c : cases) {
        BeastRig r;
        MobyArray& t = r.ctx.table;
        pvar_write_u16(t, kBeast, pv::kLightSlot, 2);
        pvar_write_u16(t, kBeast, pv::kLightKind, 4);
        pvar_write_u16(t, kBeast, pv::kLightLeft, static_cast<uint16_t>(c.left));
        pvar_write_u16(t, kBeast, pv::kLightLength, static_cast<uint16_t>(c.length));
        pvar_write_u32(t, kBeast, pv::kLightA, a);
        pvar_write_u32(t, kBeast, pv::kLightB, b);
        LightSlot& slot = r.game().light_slots.slots[2];
        slot.state = c.lit ? 1 : 0;
        // A marker value: a 7 that survives shows the step left that component alone.
        slot.colour = {7, 7, 7, 7};
        beast_light_step(r.ctx, kBeast);
        // The counter runs down even when the slot is not in use; just the colour is left alone.
        EXPECT_EQ(ch::pvar_i16(t, kBeast, pv::kLightLeft), c.left - 1) << c.what;
        if (!c.lit) {
            EXPECT_EQ(slot.colour, (std::array<uint32_t, 4>{7, 7, 7, 7})) << c.what;
            continue;
        }
        // The same blend as the beast's own is used to build the expected colour, so this test
        // covers the blend factor and the end colours, not the blending.
        const uint32_t want = c.from_black ? rgba_lerp_ps2(ch::w(c.t), 0, a) : rgba_lerp_ps2(ch::w(c.t), a, b);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(slot.colour[k], ch::w(float((want >> (8 * k)) & 0xff) / 128.0f).bits) << c.what << k;
        EXPECT_EQ(slot.colour[3], 7u) << c.what;  // the intensity stays
    }
    // A light with one tick left ends now, and one already at or below zero ends too, with its
    // counter set to 0. The beast forgets the slot's index, so it cannot write to a slot that has
    // been given back.
    for (const int16_t left : {1, 0, -5}) {
        BeastRig r;
        MobyArray& t = r.ctx.table;
        pvar_write_u16(t, kBeast, pv::kLightSlot, 2);
        pvar_write_u16(t, kBeast, pv::kLightLeft, static_cast<uint16_t>(left));
        r.game().light_slots.slots[2].state = 1;
        beast_light_step(r.ctx, kBeast);
        EXPECT_EQ(r.game().light_slots.slots[2].state, 0) << left;
        EXPECT_EQ(ch::pvar_i16(t, kBeast, pv::kLightSlot), -1) << left;
        EXPECT_EQ(ch::pvar_i16(t, kBeast, pv::kLightKind), -1) << left;
        EXPECT_EQ(ch::pvar_i16(t, kBeast, pv::kLightLeft), 0) << left;
    }
}

// ---- Headless --------------------------------------------------------------

struct BeastRun : BeastRig {
    // One scripted tick: the hero and any hit are set first so the update sees them, and the
    // animation advances last.
    void step(uint64_t t) {
        ctx.frame = t;
        // x falls from 130 to 120.05 over 200 ticks and y climbs from 120 to 123.57 over 120. The
        // two together repeat after 600 ticks, so a run of 400 has no repeated position.
        hero_at(130.0f - 0.05f * static_cast<float>(t % 200), 120.0f + 0.03f * static_cast<float>(t % 120));
        // Hits land on ticks 5, 42, 79 and so on, by turns type 121, which takes 1, and class 60,
        // which takes its 1.5.
        if (t % 37 == 5) hit_from(kBeast, kShooter, t % 74 == 5 ? 121 : 60, 1.5f);
        // Turns the shimmer to falling, so that a raised shield does not swallow the remaining
        // hits.
        if (t == 150) pvar_write_u8(ctx.table, kBeast, pv::kShimmerMode, 2);
        if (moby(kBeast).state >= moby_state::kRemovedStatic) return;
        zezadu_beast_update(ctx, kBeast);
        // Tested again because the update itself may have removed the beast.
        if (moby(kBeast).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kBeast);
    }
};

// Pinned results of 400 ticks. A deliberate change to the beast's behaviour, or to what
// frame_digest adds, alters them and calls for new values.
const test::GoldenDigests kBeastFrameGoldens[] = {
    {"BeastFrame", 400, 0x2b8515b7bdb01086,
     {0x134d5a9ce5e9032d, 0x5f648217c97a3b32, 0x4be582a913da9217, 0x5d1a872ba8ff2ec4, 0x725d857d869cc21d,
      0xf304b27795ec8222, 0x04bf3dc788a1d8de, 0x34b8083006a7f3ae}},
};

// Builds a fresh run each time, so the two runs compared below share no state.
auto frame_build = [] { return std::make_unique<BeastRun>(); };
auto frame_tick = [](std::unique_ptr<BeastRun>& f, uint64_t t) { f->step(t); };
auto frame_digest = [](Digest& d, const std::unique_ptr<BeastRun>& f) {
    const MobyRecord& m = f->ctx.table[kBeast];
    d.add(m.position, m.rotation, m.pvars, m.state, m.scene_state, m.flags, m.anim.target_sequence, m.damage_slot,
          m.colour);
    // The seed shows an extra or missing random draw even when the beast looks the same; the game
    // state brings in the log, the lights and the effects.
    d.add(f->ctx.seed, f->game());
};

TEST(SwampBeastFrameHeadless, ScriptedHitsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(frame_build, frame_tick, frame_digest, 400);
    // Repeatability is checked apart from the pinned values: if this holds and the next line
    // fails, the behaviour has changed rather than become random.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(frame_build, frame_tick, frame_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kBeastFrameGoldens, "BeastFrame", digests));
    // Guards against a run that is repeatable because nothing happens in it, such as a beast
    // frozen outside its arena.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

TEST(SwampBeastFrameHeadless, TheScriptedHitsCrossASixth) {
    BeastRun run;
    uint8_t highest_phase = 0;
    int reacting = 0;
    for (uint64_t t = 0; t < 400; ++t) {
        run.step(t);
        highest_phase = std::max(highest_phase, run.me().scene_state);
        if (run.me().state == beast_state::kHitReaction) ++reacting;
    }
    // The script's hits cross one sixth and no more, so the phase ends its climb at 1.
    EXPECT_EQ(highest_phase, 1);
    // The hurt sequence (its blend and 40 frames) plays out once, then the beast goes on.
    EXPECT_GT(reacting, 40);
    EXPECT_LT(reacting, 80);
    EXPECT_NE(run.me().state, beast_state::kHitReaction);
    // 25 is the first band's lower edge, 30 less one sixth.
    EXPECT_LT(run.pf(pv::kHealth), 25.0f);
    // At two meter records a tick, 400 ticks give about 800, so more than 700 means the meter
    // stayed up for nearly the whole run.
    EXPECT_GT(run.game().event_log.entries.size(), 700u);
}

}  // namespace
}  // namespace qz::game
