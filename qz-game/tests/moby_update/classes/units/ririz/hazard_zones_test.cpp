// The ririz hazard zones, floaters and slider: the death fall once per tick
// and the run's end per cuboid, the mounted hero left alone, the floater's
// bob, hold and drift, the slider's set-up and slide against a plain model,
// and a headless run of all three, pinned.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/hazard_zones.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace hzp = ririz_hazard_zone_pvar;
namespace flp = ririz_floater_pvar;
namespace slp = ririz_slider_pvar;

// These are row numbers in the arena's table, which is made with five rows, so row 4 is the last.
constexpr uint64_t kHzZone = 1, kHzFloater = 2, kHzSlider = 3, kHzMount = 4;

Ps2Float hz_f(float v) { return Ps2Float::from_host(v); }

// Cuboids 0..3 round (20 + 10k, 200, 8); the zone in row 1 with both sets
// unused, a floater in row 2, a slider in row 3 and a class-69 mount in row
// 4; the hero far away in state 1, plain body.
struct HazardRig : test::UnitArena {
    HazardRig() : UnitArena(5) {
        // The arena's level record is copied and just its shapes are replaced, which leaves the
        // shared one untouched and keeps its other contents.
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>();
        // The centres are x = 20, 30, 40 and 50, far enough apart that the hero is never in two
        // cuboids at once. Cases with two hits name the same cuboid twice.
        for (size_t k = 0; k < 4; ++k) shapes->cuboids.push_back(test::cuboid_at(20.0f + 10.0f * float(k), 200, 8));
        record->shapes = shapes;
        game().shared_level_record = record;
        MobyRecord& z = moby(kHzZone);
        z.class_id = kRirizHazardZoneClass;
        z.state = 0;
        // Filling with 0xFF makes every 32-bit word -1, the mark of an unused entry. 256 bytes is
        // also the least the zone accepts, as the case with 255 shows.
        z.pvars.assign(256, 0xFF);
        MobyRecord& fl = moby(kHzFloater);
        fl.class_id = 1091;
        fl.state = 0;
        // The floater's 32 bytes and the slider's 44 are the smallest blocks those units work
        // with; the tests below take one byte off each.
        fl.pvars.assign(32, 0);
        place(kHzFloater, 60, 60, 4);
        MobyRecord& s = moby(kHzSlider);
        s.class_id = kRirizSliderClass;
        s.state = 0;
        s.pvars.assign(44, 0);
        place(kHzSlider, 10, 20, 30);
        // Elements 4 to 7 are the matrix's y axis row. Its length is 2 rather than 1, so a slide
        // that failed to normalise it would end 22 units away instead of 11.
        s.matrix[4] = hz_f(0.0f), s.matrix[5] = hz_f(2.0f), s.matrix[6] = hz_f(0.0f), s.matrix[7] = hz_f(0.0f);
        moby(kHzMount).class_id = kHazardMountClass;
        moby(kHzMount).state = 1;
        ctx.hero.state = 1;
        ctx.hero.active_body = 0;
        hero_at(500, 200);
        // The overrides are stored with the frame they belong to, so the frame has to be set
        // before a unit runs.
        ctx.frame = 10;
    }
    void zone_word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kHzZone, offset, uint32_t(v)); }
    // An index of 4 puts the hero at x = 60, past the last cuboid, which the headless run uses as
    // its spot outside.
    void hero_in(int32_t k) { hero_at(20.0f + 10.0f * float(k), 200); }
    std::vector<HeroOverride> overrides() const {
        std::vector<HeroOverride> out;
        const auto& cache = ctx.game.hero_snapshot_cache;
        // A snapshot from another frame counts as no overrides at all. Within the current one the
        // free entries are skipped and the order is kept, so tests can compare the kinds as a
        // list.
        if (!cache || cache->first != ctx.frame) return out;
        for (const HeroOverride& o : cache->second.overrides)
            if (o.kind != hero_override::kFree) out.push_back(o);
        return out;
    }
    void zone() { ririz_hazard_zone_update(ctx, kHzZone); }
};

TEST(RirizHazardZone, CuboidsAgainstBodyAndMount) {
    struct Case {
        const char* what;
        // Offsets are in bytes: the first set plus 124 is its 32nd word, which shows that the scan
        // reaches that far.
        std::vector<std::pair<uint64_t, int32_t>> words;  // offset, cuboid
        int32_t hero_cuboid;
        uint8_t body;
        uint32_t hero_state;
        bool mounted;
        size_t requests;
        std::vector<uint8_t> kinds;  // override kinds
    };
    // In the first set a plain body gets one death fall, override kind 0, however many words
    // match, and none if the hero is falling already. Another body gets the run's end per matching
    // word: two words give two requests and two overrides of kind 3. The second set ends the run
    // for a plain body too, so with a hit in both sets the kinds are 0 and then 3.
    const Case cases[] = {
        {"outside", {{hzp::kFirstSet, 1}}, 2, 0, 1, false, 0, {}},
        {"first set, plain body: the death fall", {{hzp::kFirstSet, 1}}, 1, 0, 1, false, 0, {0}},
        {"two first-set cuboids, plain body: once", {{hzp::kFirstSet, 1}, {hzp::kFirstSet + 8, 1}}, 1, 0, 1, false, 0,
         {0}},
        {"first set, already falling", {{hzp::kFirstSet, 1}}, 1, 0, kHazardDeathFallState, false, 0, {}},
        {"two first-set cuboids, robot body", {{hzp::kFirstSet, 1}, {hzp::kFirstSet + 124, 1}}, 1, 3, 1, false, 2,
         {3, 3}},
        {"second set, plain body", {{hzp::kSecondSet, 1}}, 1, 0, 1, false, 1, {3}},
        {"both sets, plain body", {{hzp::kFirstSet, 1}, {hzp::kSecondSet + 4, 1}}, 1, 0, 1, false, 1, {0, 3}},
        {"negative word other than -1 is unused", {{hzp::kFirstSet, -7}}, 1, 0, 1, false, 0, {}},
        {"mounted in a live class-69 moby", {{hzp::kFirstSet, 1}, {hzp::kSecondSet, 1}}, 1, 0,
         kHazardMountedState, true, 0, {}},
        {"mount record active, hero not in state 50", {{hzp::kSecondSet, 1}}, 1, 0, 1, true, 1, {3}},
    };
    for (const Case& c : cases) {
        HazardRig r;
        for (const auto& [o, v] : c.words) r.zone_word(o, v);
        r.hero_in(c.hero_cuboid);
        r.ctx.hero.active_body = c.body;
        r.ctx.hero.state = c.hero_state;
        // This fills in the record of what the hero controls but leaves his state alone. The last
        // two rows differ in that state, and he is spared just when both agree.
        if (c.mounted) r.game().controlled = {.flag = 1, .row = kHzMount, .class_id = kHazardMountClass};
        r.zone();
        // The zone moves from state 0 to 1 even when the hero is outside.
        EXPECT_EQ(r.moby(kHzZone).state, 1) << c.what;
        EXPECT_EQ(r.game().flow_requests.size(), c.requests) << c.what;
        for (const FlowRequest& q : r.game().flow_requests) EXPECT_EQ(q.kind, 3u) << c.what;
        std::vector<uint8_t> kinds;
        for (const HeroOverride& o : r.overrides()) {
            kinds.push_back(o.kind);
            // The fall is asked for by an override that carries the state the hero has to enter.
            if (o.kind == 0) {
                EXPECT_EQ(o.word_arg, kHazardDeathFallState) << c.what;
            }
        }
        EXPECT_EQ(kinds, c.kinds) << c.what;
    }
    {  // A removed mount no longer shields the hero.
        HazardRig r;
        r.zone_word(hzp::kSecondSet, 1);
        r.hero_in(1);
        r.ctx.hero.state = kHazardMountedState;
        r.game().controlled = {.flag = 1, .row = kHzMount, .class_id = kHazardMountClass};
        // Hero state and control record still say mounted here, so the removed row is the one
        // thing that lifts the protection.
        r.moby(kHzMount).state = moby_state::kRemovedStatic;
        r.zone();
        EXPECT_EQ(r.game().flow_requests.size(), 1u);
    }
    {  // A block of 255 bytes: nothing at all.
        HazardRig r;
        r.zone_word(hzp::kSecondSet, 1);
        // One byte short, the zone must return before it changes its own state, so the state stays
        // 0 even with the hero in the cuboid.
        r.moby(kHzZone).pvars.resize(255);
        r.hero_in(1);
        r.zone();
        EXPECT_EQ(r.moby(kHzZone).state, 0);
        EXPECT_TRUE(r.game().flow_requests.empty());
    }
}

// The bob written plainly: base + 3 sin(2 pi (frame mod 600) / 600).
float hz_bob_model(float base, int64_t frame) {
    // The remainder is signed. Frame 150 is a quarter turn and gives 4 + 3 = 7, frame 450 gives 1.
    // Frame 0xFFFFFFFF is passed in as -1, so the turn is -1/600 and the height about 3.969, just
    // under the base.
    const float turn = float(int32_t(frame % 600)) / 600.0f;
    return base + 3.0f * host::sin_f32(turn * 6.28318f);
}

TEST(RirizFloater, BobsHoldsAndDrifts) {
    HazardRig r;
    // The first tick is the set-up: it stores the current height 4 as the base of the bob and
    // enters state 1.
    ririz_floater_update(r.ctx, kHzFloater);
    EXPECT_EQ(r.moby(kHzFloater).state, 1);
    EXPECT_EQ(pvar_read_word(r.ctx.table, kHzFloater, flp::kBaseHeight).to_host(), 4.0f);
    EXPECT_EQ(r.moby(kHzFloater).spawn_mark, 512);
    // Frame 601 checks that the bob repeats after 600 frames, and the last value checks how a
    // frame above the signed range is treated.
    for (const uint64_t frame : {uint64_t{0}, uint64_t{150}, uint64_t{450}, uint64_t{601}, uint64_t{0xFFFFFFFF}}) {
        r.ctx.frame = frame;
        ririz_floater_update(r.ctx, kHzFloater);
        EXPECT_EQ(r.moby(kHzFloater).position.z.to_host(), hz_bob_model(4.0f, int32_t(uint32_t(frame))))
            << frame;
    }
    // At this frame the free bob would stand at 7, so a height of 4 can come just from the hold.
    r.ctx.frame = 150;
    r.ctx.hero.state = kFloaterHoldState;
    ririz_floater_update(r.ctx, kHzFloater);
    EXPECT_EQ(r.moby(kHzFloater).position.z.to_host(), 4.0f) << "held at the base height";
    // The drift: slowed while the fourth word exceeds 1, kept through the
    // hold, removed on the first tick the hold is gone.
    pvar_write_vec4(r.ctx.table, kHzFloater, flp::kVelocity, {hz_f(1.0f), hz_f(-2.0f), hz_f(0.5f), hz_f(1.5f)});
    // The spin is zero in y and has its own values in x and z, so the rotation check can tell the
    // axes apart.
    pvar_write_vec4(r.ctx.table, kHzFloater, flp::kSpin, {hz_f(0.1f), hz_f(0.0f), hz_f(0.2f), hz_f(0.0f)});
    r.moby(kHzFloater).state = 2;
    ririz_floater_update(r.ctx, kHzFloater);
    // The slowing comes before the move: 1.0 becomes 0.985 and x goes from 60 to 60.985, not 61.
    // The spin is added without slowing, so z turns by the full 0.2.
    const Ps2Vec v = pvar_read_vec4(r.ctx.table, kHzFloater, flp::kVelocity);
    EXPECT_EQ(v.x.to_host(), 0.985f);
    EXPECT_EQ(v.y.to_host(), -2.0f * 0.985f);
    EXPECT_EQ(r.moby(kHzFloater).position.x.to_host(), 60.0f + 0.985f);
    EXPECT_EQ(r.moby(kHzFloater).rotation.z.to_host(), 0.2f);
    EXPECT_EQ(r.moby(kHzFloater).state, 2);
    // Leaving the hold state is what ends a drifting floater. In state 1 the same change would not
    // remove it, as the bob above ran with the hero in state 1.
    r.ctx.hero.state = 1;
    ririz_floater_update(r.ctx, kHzFloater);
    EXPECT_TRUE(moby_state::is_removed(r.moby(kHzFloater).state));
    // A block under 32 bytes: removed at once.
    HazardRig s;
    s.moby(kHzFloater).pvars.resize(31);
    ririz_floater_update(s.ctx, kHzFloater);
    EXPECT_TRUE(moby_state::is_removed(s.moby(kHzFloater).state));
}

TEST(RirizSlider, SetUpAndSlide) {
    HazardRig r;
    // A fourth word other than zero shows how it is carried: it is added to the end as it stands,
    // neither scaled by 11 nor divided by the axis length.
    r.moby(kHzSlider).matrix[7] = hz_f(0.25f);
    ririz_slider_update(r.ctx, kHzSlider);
    EXPECT_EQ(r.moby(kHzSlider).state, 1);
    const Ps2Vec end = pvar_read_vec4(r.ctx.table, kHzSlider, slp::kEnd);
    EXPECT_EQ(end.x.to_host(), 10.0f);
    EXPECT_EQ(end.y.to_host(), 31.0f) << "11 along the y axis";
    EXPECT_EQ(end.z.to_host(), 30.0f);
    EXPECT_EQ(end.w.to_host(), r.moby(kHzSlider).position.w.to_host() + 0.25f) << "the axis row's fourth word";
    // State 2 toward progress 1: the position is start + (end - start) t.
    pvar_write_f32(r.ctx.table, kHzSlider, slp::kTarget, hz_f(1.0f));
    // A slide needs both the target word and state 2; the target alone leaves the slider at rest
    // in state 1.
    r.moby(kHzSlider).state = 2;
    int ticks = 0;
    // The limit of 2000 keeps a slider that never arrives from hanging the test; the state check
    // after the loop then fails.
    while (r.moby(kHzSlider).state == 2 && ticks < 2000) {
        ririz_slider_update(r.ctx, kHzSlider);
        ++ticks;
        const float t = pvar_read_word(r.ctx.table, kHzSlider, slp::kProgress).to_host();
        // Progress is read after the update, so the position must come from the new progress of
        // the same tick. Start and end are 20 and 31, so half way would be 25.5. ASSERT stops at
        // the first tick that differs.
        ASSERT_EQ(r.moby(kHzSlider).position.y.to_host(), 20.0f + (31.0f - 20.0f) * t) << ticks;
    }
    EXPECT_EQ(r.moby(kHzSlider).state, 1);
    EXPECT_EQ(r.moby(kHzSlider).position.y.to_host(), 31.0f);
    // Arriving takes more than ten ticks, which rules out a jump straight to the end.
    EXPECT_GT(ticks, 10);
    // At rest with the target equal to the progress: back to state 1 on
    // the next tick, not moved.
    HazardRig e;
    // The set-up tick has to come first, as it stores the end point that the next tick works from.
    ririz_slider_update(e.ctx, kHzSlider);
    pvar_write_f32(e.ctx.table, kHzSlider, slp::kProgress, hz_f(0.5f));
    pvar_write_f32(e.ctx.table, kHzSlider, slp::kTarget, hz_f(0.5f));
    e.moby(kHzSlider).state = 2;
    ririz_slider_update(e.ctx, kHzSlider);
    EXPECT_EQ(e.moby(kHzSlider).state, 1);
    // The position is still worked out from the stored progress: 20 + 11 * 0.5 = 25.5.
    EXPECT_EQ(e.moby(kHzSlider).position.y.to_host(), 25.5f);
    // No y axis: the end is the start.
    HazardRig z;
    // An axis of length zero has no direction, so the offset has to come out as zero and not as
    // NaN.
    z.moby(kHzSlider).matrix[5] = hz_f(0.0f);
    ririz_slider_update(z.ctx, kHzSlider);
    EXPECT_EQ(pvar_read_vec4(z.ctx.table, kHzSlider, slp::kEnd).y.to_host(), 20.0f);
    // A block under 44 bytes: nothing.
    HazardRig s;
    s.moby(kHzSlider).pvars.resize(43);
    ririz_slider_update(s.ctx, kHzSlider);
    EXPECT_EQ(s.moby(kHzSlider).state, 0);
}

// 600 ticks: the hero walks through the zone's cuboids (a robot body for a
// while), a cut-scene holds him from tick 200 to 260, the floater drifts at
// 240, the slider is sent to 1 at 100 and back to 0.25 at 400.
struct HazardRun {
    std::unique_ptr<HazardRig> r = std::make_unique<HazardRig>();
    HazardRun() {
        // Cuboids 1 and 2 go into the first set and 3 into the second. Cuboid 0 is named by
        // neither, so the walk also passes through one that does nothing.
        r->zone_word(hzp::kFirstSet + 8, 1);
        r->zone_word(hzp::kFirstSet + 12, 2);
        r->zone_word(hzp::kSecondSet + 40, 3);
        // The velocity is in place from the start, ready for tick 240, when state 2 sets the drift
        // going. Its fourth word of 2 is above 1, so the slowing is in play.
        pvar_write_vec4(r->ctx.table, kHzFloater, flp::kVelocity, {hz_f(0.2f), hz_f(0.1f), hz_f(0.3f), hz_f(2.0f)});
        pvar_write_vec4(r->ctx.table, kHzFloater, flp::kSpin, {hz_f(0.01f), hz_f(0.02f), hz_f(0.03f), hz_f(0.0f)});
    }
    void tick(uint64_t t) {
        HazardRig& g = *r;
        g.ctx.frame = t;
        // The requests are emptied so the digest after the tick holds that tick's alone.
        g.game().flow_requests.clear();
        // The hero moves on every 30 ticks through cuboids 0 to 3 and then outside, 150 ticks a
        // round. The body also changes every 150 ticks, so whole rounds alternate between the
        // plain body and body 2.
        g.hero_in(int32_t((t / 30) % 5));
        g.ctx.hero.active_body = (t / 150) % 2 == 1 ? 2 : 0;
        g.ctx.hero.state = t >= 200 && t < 260 ? kFloaterHoldState : 1;
        // The drift starts inside the hold of ticks 200 to 259, so it lasts 20 ticks and the
        // floater is removed at tick 260, when the hero is back in state 1.
        if (t == 240) g.moby(kHzFloater).state = 2;
        if (t == 100) pvar_write_f32(g.ctx.table, kHzSlider, slp::kTarget, hz_f(1.0f)), g.moby(kHzSlider).state = 2;
        if (t == 400) pvar_write_f32(g.ctx.table, kHzSlider, slp::kTarget, hz_f(0.25f)), g.moby(kHzSlider).state = 2;
        g.zone();
        // A removed floater is not ticked again, so its record stays fixed for the rest of the
        // run.
        if (!moby_state::is_removed(g.moby(kHzFloater).state)) ririz_floater_update(g.ctx, kHzFloater);
        ririz_slider_update(g.ctx, kHzSlider);
    }
};

// The overrides have to be read before the frame number moves on, as the rig treats those of an
// earlier frame as none.
void hazard_run_digest(Digest& d, const std::unique_ptr<HazardRun>& w) {
    HazardRig& g = *w->r;
    for (uint64_t k : {kHzZone, kHzFloater, kHzSlider}) {
        const MobyRecord& m = g.moby(k);
        d.add(m.state, m.position, m.rotation, m.pvars);
    }
    for (const FlowRequest& q : g.game().flow_requests) d.add(q.kind, q.value);
    for (const HeroOverride& o : g.overrides()) d.add(o.kind, o.byte_arg, o.word_arg);
}

// The pins depend on the script above and on the fields and order of the digest, so a change to
// either needs new values.
const test::GoldenDigests kHazardGoldens[] = {
    {"RirizHazardRun", 600, 0xc4bd312d236715f3,
     {0xea9f4136902b3bf4, 0x69d1f5f6130bb365, 0x02c971c18b40a641, 0xf5da8991094b0f18, 0x8f5b3d531dfd6b3c,
      0xfd0fc94fccbc08fb, 0x17161626635f7919, 0x86294c5649bea54b, 0x44eec7000c99726a, 0x44eec7000c99726a,
      0xa4499db4946b1423}},
};

TEST(RirizHazardHeadless, ZoneFloaterAndSlider) {
    const auto build = [] { return std::make_unique<HazardRun>(); };
    const auto tick = [](std::unique_ptr<HazardRun>& w, uint64_t t) { w->tick(t); };
    const auto digests = test::run_headless(build, tick, hazard_run_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hazard_run_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kHazardGoldens, "RirizHazardRun", digests));
    // The digests don't show the end state, so the script is run once more and the records are
    // looked at directly.
    auto w = build();
    for (uint64_t t = 0; t < 600; ++t) w->tick(t);
    EXPECT_TRUE(moby_state::is_removed(w->r->moby(kHzFloater).state));
    EXPECT_EQ(w->r->moby(kHzSlider).state, 1);
    // The slider has gone to 1 and come back, and it must stop on 0.25 exactly, without a last
    // step that overshoots.
    EXPECT_EQ(pvar_read_word(w->r->ctx.table, kHzSlider, slp::kProgress).to_host(), 0.25f);
}

}  // namespace
}  // namespace qz::game
