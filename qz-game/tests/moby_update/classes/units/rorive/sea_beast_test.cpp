// The level-5 sea beast: start-up of both kinds and the swimmer without a
// path, the swimmer's point search (600 frames, reached points, the random
// step), its depth and sprays near a swimming hero, the lurker's patience
// (its region, 0.33 of the surface, jumping out), the attack, the seizure
// (hold, placement, splash-down once, the end mark), the draws of the sprays
// and splashes, and a headless run with the hero swimming, pinned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/rorive/sea_beast.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/game_state/water_bodies.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace sbp = sea_beast_pvar;

constexpr uint64_t kBeast = 1;
constexpr uint16_t kBeastClass = 35;
// The depths checked below hang on this height: the swimmer cruises at 2 - 1.5 = 0.5 and dives no
// deeper than 2 - 3 = -1.
constexpr float kSea = 2.0f;

PathPoints beast_points(const std::vector<std::array<float, 3>>& at) {
    PathPoints p;
    for (const auto& a : at) p.push_back({f(a[0]), f(a[1]), f(a[2]), f(0.0f)});
    return p;
}

// A sea at height 2 (the water plane), path 0 the swimmer's four points, path
// 1 a square region from (20, 20) to (40, 40) for the lurker, path 2 empty.
struct BeastRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    BeastRig() : level(test::MobyRunLevel::plain(4, 8)) {
        level.game.water_state.water_plane.height = kSea;
        level.game.water_state.water_plane.active = 1;
        // The area word of a beast is an index into this table, for the swimmer's path and the
        // lurker's region alike. With three entries, 3 is the first index past the end. The region
        // repeats its first point to close the square.
        level.game.path_table = {beast_points({{0, 0, 1.5f}, {30, 0, 1.5f}, {30, 30, 1.5f}, {0, 30, 1.5f}}),
                                 beast_points({{20, 20, 0}, {40, 20, 0}, {40, 40, 0}, {20, 40, 0}, {20, 20, 0}}),
                                 {}};
        // Class 35 with sequences 0 to 2 (1 swim, 2 lunge).
        const test::SequenceShape still{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, {0, 16, 32, 48}, 0.25f};
        // All three sequences have the same shape; the tests look at which number is chosen, not
        // at the motion.
        level.classes->data[kBeastClass] = test::encoded_class({still, still, still});
        add(kBeast, 0, 0);
    }
    // State 0 makes the next tick run the start-up, so calling this on a slot in use starts that
    // beast afresh. The block is zeroed before kind and area go in, and the position is left for
    // place().
    void add(uint64_t slot, uint32_t kind, int32_t area) {
        MobyRecord& r = level.table.records[slot];
        r.class_id = kBeastClass;
        r.state = 0;
        r.pvars.assign(sbp::kBlock, 0);
        pvar_write_u32(level.table, slot, sbp::kKind, kind);
        pvar_write_u32(level.table, slot, sbp::kArea, static_cast<uint32_t>(area));
    }
    MobyRecord& m(uint64_t slot = kBeast) { return level.table.records[slot]; }
    uint32_t u32(uint64_t at, uint64_t slot = kBeast) { return pvar_read_u32(level.table, slot, at); }
    float f32(uint64_t at, uint64_t slot = kBeast) { return pvar_read_word(level.table, slot, at).to_host(); }
    void set(uint64_t at, uint32_t v, uint64_t slot = kBeast) { pvar_write_u32(level.table, slot, at, v); }
    void set_f(uint64_t at, float v, uint64_t slot = kBeast) { pvar_write_f32(level.table, slot, at, f(v)); }
    void place(float x, float y, float z, uint64_t slot = kBeast) { m(slot).position = {f(x), f(y), f(z), f(1.0f)}; }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    // The swimming hero: kind 18, the surface under him at `surface`.
    void hero_swims(float x, float y, float surface) {
        // The hero's own height is put at the surface as well, so moving the surface moves him
        // with it.
        hero_at(x, y, surface);
        level.hero.state_kind = 18;
        level.hero.water_level = f(surface);
    }
    // This counts puffs asked for, not puffs alive: one that is refused because the pool is full
    // is counted too.
    uint64_t sprays() { return level.game.particle_types.counts[46]; }
    void tick(uint64_t slot = kBeast) {
        // Each tick has its own frame number. Afterwards `frame` already names the next tick,
        // which is why the checks use frame - 1.
        ServicesContext ctx = level.context(frame++);
        rorive_sea_beast_update(ctx, slot);
        moby_refresh_grid(level.game, level.table, *level.classes, slot);
    }
    // A lurker at (30, 30, 0) already through its start-up, its patience `p`.
    void lurker(uint32_t p, int32_t region = 1) {
        add(kBeast, 1, region);
        place(30, 30, 0);
        // The start-up takes the height 0 as the lurking height and writes its own patience, so
        // the beast is placed before this tick and the patience is set after it.
        tick();
        set(sbp::kPatience, p);
    }
    const HeroSnapshot* snapshot() {
        const auto& c = level.game.hero_snapshot_cache;
        // A snapshot counts only if the tick just run made or refreshed it. After the tick with
        // frame 5, `frame` is 6 and a cache stamped 5 fits; one stamped 4 gives null.
        return c && c->first == frame - 1 ? &c->second : nullptr;
    }
};

bool beast_has_override(const HeroSnapshot* s, uint8_t kind, uint32_t arg) {
    // Null is taken as no override, so the result of snapshot() can be passed in unchecked.
    if (s == nullptr) return false;
    for (const HeroOverride& o : s->overrides)
        if (o.kind == kind && o.word_arg == arg) return true;
    return false;
}

// ---- Start-up ---------------------------------------------------------------------

TEST(SeaBeast, StartUpOfBothKindsAndTheSwimmerWithoutPath) {
    struct Case {
        const char* what;
        uint32_t kind;
        int32_t area;
        uint8_t state;  // after the first tick; 255: removed
    };
    // Kind 0 is the swimmer, while 1 and 7 both give a lurker. A swimmer can't do without a path
    // that has points and is removed in its first tick; a lurker starts even with a negative
    // region.
    const Case cases[] = {
        {"swimmer on path 0", 0, 0, 1},
        {"swimmer, negative path", 0, -1, moby_state::kRemovedStatic},
        {"swimmer, path past the table", 0, 3, moby_state::kRemovedStatic},
        {"swimmer, empty path", 0, 2, moby_state::kRemovedStatic},
        {"lurker, negative region (needs no path)", 7, -1, 2},
        {"lurker on region 1", 1, 1, 2},
    };
    for (const Case& c : cases) {
        BeastRig r;
        r.add(kBeast, c.kind, c.area);
        r.place(30, 30, -1);
        r.m().pvars.resize(sbp::kPoint);  // shorter than the block: grown
        const uint32_t before = r.level.seed;
        r.tick();
        EXPECT_EQ(r.m().state, c.state) << c.what;
        // Nothing further is checked on a removed beast, as its start-up values have no meaning.
        if (c.state == moby_state::kRemovedStatic) continue;
        EXPECT_EQ(r.m().pvars.size(), sbp::kBlock) << c.what << ": grown to 136";
        if (c.kind == 0) {
            EXPECT_EQ(test::steps_between(before, r.level.seed), 1) << c.what << ": one draw for the point";
            EXPECT_LT(r.u32(sbp::kPoint), 4u) << c.what;
            EXPECT_EQ(r.u32(sbp::kPointFrames), 600u) << c.what;
            // The beast was placed at -1, so its height has been replaced. All four points lie at
            // 1.5, which gives 0.5 whichever point was drawn.
            EXPECT_EQ(r.m().position.z.to_host(), 0.5f) << c.what << ": point 0's height - 1";
            EXPECT_EQ(r.f32(sbp::kStartDepth), 0.5f) << c.what;
            EXPECT_EQ(r.m().flags & 1u, 0u) << c.what;
        } else {
            // The lurker leaves the seed alone, takes the height it was placed at as its lurking
            // height and stays hidden until it attacks.
            EXPECT_EQ(r.level.seed, before) << c.what << ": no draws";
            EXPECT_EQ(r.m().flags & 1u, 1u) << c.what << ": hidden";
            EXPECT_EQ(r.m().activation_distance, 255) << c.what;
            EXPECT_EQ(r.f32(sbp::kLurkHeight), -1.0f) << c.what;
            EXPECT_EQ(r.u32(sbp::kPatience), 30u) << c.what;
        }
    }
}

TEST(SeaBeast, StartUpScalesItsFramesByTheFrameTimeFactor) {
    BeastRig r;
    // Frame counts scale with the factor: 600 becomes 300 for the swimmer's point and 30 becomes
    // 15 for the lurker's patience.
    r.level.game.frame_time_factor = f(0.5f);
    r.tick();
    EXPECT_EQ(r.u32(sbp::kPointFrames), 300u);
    BeastRig l;
    l.level.game.frame_time_factor = f(0.5f);
    l.add(kBeast, 1, 1);
    l.tick();
    EXPECT_EQ(l.u32(sbp::kPatience), 15u);
}

// ---- Swimming ---------------------------------------------------------------------

// The swimmer heading for point 1 (30, 0) from (0, 0): far from it.
BeastRig swimmer_heading_far(uint32_t frames_left) {
    BeastRig r;
    // The start-up runs first because it draws a point and sets the frames itself; the known
    // values below have to replace those, not be replaced by them.
    r.tick();
    r.place(0, 0, 0.5f);
    r.set(sbp::kPoint, 1);
    r.set(sbp::kPointFrames, frames_left);
    // The hero is far beyond the diving range, so he has no effect on the swimmer unless a test
    // moves him.
    r.hero_at(500, 500, 0);
    return r;
}

TEST(SeaBeast, SwimmerGivesUpAPointAfterItsFramesAndOnReachingIt) {
    struct Case {
        const char* what;
        float x;  // the beast's start
        uint32_t frames_left;
        bool repicked;
    };
    // The count goes down before it is tested: 2 becomes 1 and the point is kept, 1 becomes 0 and
    // it is given up. Reaching is judged after the step and needs less than 3: from 26.95 a step
    // of 0.05 leaves 3.0, which isn't enough.
    const Case cases[] = {
        {"far, 600 left: counts down", 0, 600, false},
        {"far, 2 left: 1 stays", 0, 2, false},
        {"far, 1 left: gives up", 0, 1, true},
        {"far, 0 left: gives up", 0, 0, true},
        {"within 3 of it: reached", 27.5f, 600, true},
        {"3.0 away after the step: not reached", 26.95f, 600, false},
    };
    for (const Case& c : cases) {
        BeastRig r = swimmer_heading_far(c.frames_left);
        r.place(c.x, 0, 1.5f);  // level with the point
        r.m().rotation.z = f(0.0f);
        r.m().matrix[0] = f(1.0f);  // facing +x
        // A copy of the seed is drawn from in the same way before the tick. This works because the
        // repick takes the tick's first draw, ahead of those for the sprays.
        uint32_t model = r.level.seed;
        const uint32_t step = rand_field15(rand_next(model));
        // The draw is a step from the current point 1, not a new index: a remainder of 3 gives (3
        // + 1) % 4 = 0. A remainder of 0 gives point 1 again, so the frames going back to 600 are
        // what shows the repick then.
        const uint32_t next = ((step % 4u) + 1u) % 4u;
        r.tick();
        if (c.repicked) {
            EXPECT_EQ(r.u32(sbp::kPoint), next) << c.what;
            EXPECT_EQ(r.u32(sbp::kPointFrames), 600u) << c.what;
        } else {
            EXPECT_EQ(r.u32(sbp::kPoint), 1u) << c.what;
            EXPECT_EQ(r.u32(sbp::kPointFrames), c.frames_left - 1) << c.what;
        }
    }
}

TEST(SeaBeast, SwimmerOnAPointOutsideItsPathSteersAtItselfAndRepicks) {
    BeastRig r = swimmer_heading_far(600);
    // Aiming at itself makes the distance nearly 0, so the point counts as reached in the same
    // tick. The step is added to the old 9, and the remainder brings it back to 0 to 3: with 2 it
    // is (2 + 9) % 4 = 3.
    r.set(sbp::kPoint, 9);  // outside the four points: the target is its own position
    uint32_t model = r.level.seed;
    const uint32_t step = rand_field15(rand_next(model));
    r.tick();
    EXPECT_EQ(r.u32(sbp::kPoint), ((step % 4u) + 9u) % 4u);
}

TEST(SeaBeast, SwimmerMovesAlongItsFirstRowAndTurnsTowardThePoint) {
    BeastRig r = swimmer_heading_far(600);
    r.place(0, 0, 0.5f);
    r.m().rotation.z = f(0.0f);
    r.m().rotation.y = f(0.0f);
    // A first row of length 2 along +x: the step is 0.05 long.
    r.m().matrix[0] = f(2.0f);
    r.m().matrix[1] = f(0.0f);
    r.m().matrix[2] = f(0.0f);
    r.set(sbp::kPoint, 2);  // (30, 30): up and to the left of the heading
    ServicesContext ctx = r.level.context(r.frame++);
    rorive_sea_beast_update(ctx, kBeast);
    // The row is brought to unit length before it is used; taken as it stands, a row of length 2
    // would carry the beast 0.1.
    EXPECT_FLOAT_EQ(r.m().position.x.to_host(), 0.05f);
    EXPECT_GT(r.m().rotation.z.to_host(), 0.0f) << "turning toward the point";
    // The point lies 45 degrees off the heading, about 0.785 radians, so the turn is far from done
    // in one tick and the limit is put to the test.
    EXPECT_LE(r.m().rotation.z.to_host(), 0.052359883f) << "no faster than 3 degrees a tick";
}

TEST(SeaBeast, SwimmerDivesAndStopsSprayingNearASwimmingHero) {
    struct Case {
        const char* what;
        uint32_t state, kind;
        float hero_x;  // the beast is at x = 0
        bool dives;
    };
    // Either the hero's state or his state kind being 18 is enough, as long as he is within 8. In
    // the third case he is behind the beast, so its own swimming widens the gap over the five
    // ticks instead of closing it.
    const Case cases[] = {
        {"surface-swimming within 8", 0, 18, 7.9f, true},
        {"jumping out of the water within 8", 18, 0, 7.9f, true},
        {"swimming 8.0 away (behind it)", 0, 18, -8.0f, false},
        {"on land nearby", 0, 0, 1.0f, false},
    };
    for (const Case& c : cases) {
        BeastRig r = swimmer_heading_far(600);
        r.place(0, 0, kSea - 1.5f);
        r.level.hero.state = c.state;
        r.level.hero.state_kind = c.kind;
        r.hero_at(c.hero_x, 0, kSea);
        const uint64_t sprays = r.sprays();
        // The wait between two pairs of puffs is at most 4 frames, so five ticks are enough for a
        // beast that isn't diving to spray.
        for (int i = 0; i < 5; ++i) r.tick();
        if (c.dives) {
            EXPECT_LT(r.m().position.z.to_host(), kSea - 1.5f) << c.what;
            EXPECT_LT(r.f32(sbp::kRise), 0.0f) << c.what;
            EXPECT_EQ(r.sprays(), sprays) << c.what << ": no sprays";
        } else {
            EXPECT_EQ(r.m().position.z.to_host(), kSea - 1.5f) << c.what << ": held at sea level - 1.5";
            EXPECT_GT(r.sprays(), sprays) << c.what;
        }
    }
}

TEST(SeaBeast, SwimmerSinksToSeaLevelMinusThreeAtMostAThirtiethATick) {
    // The large frame count keeps the beast from giving up its point during the 400 ticks, so no
    // repick gets in the way of the dive.
    BeastRig r = swimmer_heading_far(100000);
    r.place(0, 0, kSea - 1.5f);
    r.hero_swims(1, 0, kSea);
    float last = r.m().position.z.to_host();
    for (int i = 0; i < 400; ++i) {
        r.tick();
        // Only x and y are put back. At 0.05 a tick the beast would otherwise swim some 20 units
        // and leave the hero's range of 8.
        r.place(0, 0, r.m().position.z.to_host());  // keep the hero near
        const float z = r.m().position.z.to_host();
        EXPECT_LE(last - z, 0.033333335f + 1e-6f) << i;
        last = z;
    }
    // Going from 0.5 to -1 takes at least 45 ticks at a thirtieth each, so 400 leave it time to
    // settle. The exact compare shows that it stops on the limit without passing it.
    EXPECT_EQ(last, kSea - 3.0f);
}

// ---- Sprays and splashes ------------------------------------------------------------

TEST(SeaBeast, SpraysComeInPairsEveryThreeToFiveFramesWithTheirDraws) {
    struct Case {
        const char* what;
        bool particles;
        int draws;  // per pair: discarded angle, offset, size, [the pool's two], wait
    };
    // Both puffs of a pair take the whole set of draws, the wait included: six each with the pool,
    // which gives 12, and four each without it, which gives 8.
    const Case cases[] = {{"with the pool", true, 2 * 6}, {"without a particle system", false, 2 * 4}};
    for (const Case& c : cases) {
        BeastRig r = swimmer_heading_far(100000);
        r.level.with_providers = c.particles;
        r.place(0, 0, kSea - 1.5f);
        ServicesContext ctx = r.level.context(r.frame++);
        uint32_t before = ctx.seed;
        sea_beast_bubbles(ctx, kBeast);
        EXPECT_EQ(test::steps_between(before, ctx.seed), c.draws) << c.what;
        // Both puffs are counted even where there is no particle system to hold them.
        EXPECT_EQ(r.sprays(), 2u) << c.what;
        if (c.particles) {
            int puffs = 0;
            for (const Particle& q : r.level.particles->particles) {
                if (q.is_free() || q.type() != 46) continue;
                EXPECT_EQ(q.frames(), 15) << c.what;
                EXPECT_EQ(q.position().z.to_host(), kSea + 0.05f) << c.what;
                EXPECT_EQ(q.position().w.to_host(), 1.0f) << c.what << ": the beast's w, the side row's w is 0";
                ++puffs;
            }
            EXPECT_EQ(puffs, 2) << c.what;
        }
        const uint32_t wait = r.u32(sbp::kSprayFrames);
        EXPECT_GE(wait, 3u) << c.what;
        EXPECT_LE(wait, 4u) << c.what;
        // A wait of 4 is counted down to 3, 2 and 1 by quiet calls without a draw, and the fourth
        // call sprays again.
        for (uint32_t i = 1; i < wait; ++i) {
            before = ctx.seed;
            sea_beast_bubbles(ctx, kBeast);
            EXPECT_EQ(ctx.seed, before) << c.what << ": waiting";
        }
        EXPECT_EQ(r.u32(sbp::kSprayFrames), 1u) << c.what;
        sea_beast_bubbles(ctx, kBeast);
        EXPECT_EQ(r.sprays(), 4u) << c.what << ": the next pair";
    }
}

TEST(SeaBeast, SprayPuffsRideOnTheSeaWithTheirLifetimes) {
    BeastRig r;
    r.level.game.frame_time_factor = f(1.0f);
    ServicesContext ctx = r.level.context(1);
    // The x of 3 marks this puff. Those of the splash stay within 1 of the origin, so the loop
    // further down can tell it apart by its x.
    const auto [spawned, index] = sea_beast_spray_particle(ctx, {f(3), f(4), f(kSea + 0.05f), f(1)}, 2.0f);
    ASSERT_TRUE(spawned);
    const Particle& p = r.level.particles->particles.at(index);
    EXPECT_EQ(p.type(), 46);
    EXPECT_EQ(p.position().x.to_host(), 3.0f);

    // A splash: the splash moby at three times its class scale and 16 more
    // puffs within one unit of the point, each living 30 to 60 frames.
    r.level.classes->templates[775] = MobySpawnTemplate{.scale = f(0.25f)};
    const uint64_t before = r.sprays();
    sea_beast_splash(ctx, {f(0), f(0), f(kSea), f(1)});
    int splash_mobys = 0;
    for (const MobyRecord& m : r.level.table.records) {
        // Records at or above the dormant state are passed over, so only a splash moby that is in
        // use gets counted.
        if (m.class_id != 775 || m.state >= moby_state::kDormant) continue;
        EXPECT_EQ(m.scale.to_host(), 0.75f);
        ++splash_mobys;
    }
    EXPECT_EQ(splash_mobys, 1);
    float widest = 0.0f;
    EXPECT_EQ(r.sprays(), before + 16);
    int lives = 0;
    for (const Particle& q : r.level.particles->particles) {
        if (q.is_free() || q.type() != 46 || q.position().x.to_host() == 3.0f) continue;
        EXPECT_GE(q.frames(), 30);
        EXPECT_LT(q.frames(), 60);
        const float px = q.position().x.to_host(), py = q.position().y.to_host();
        // The reach is measured in the plane alone, since the puffs all have one height. The small
        // allowance is for float rounding.
        const float reach = std::sqrt(px * px + py * py);
        EXPECT_LE(reach, 1.0f + 1e-5f);
        widest = std::max(widest, reach);
        EXPECT_EQ(q.position().z.to_host(), kSea + 0.05f);
        ++lives;
    }
    EXPECT_EQ(lives, 16);
    EXPECT_GT(widest, 0.5f) << "a unit direction, not a shorter one";
}

TEST(SeaBeast, SprayPairSitsBesideTheBeastAlongItsSideRow) {
    BeastRig r = swimmer_heading_far(100000);
    r.place(4, 5, kSea - 1.5f);
    // The matrix is cleared so that just the words set here count. A row has four words: 0 to 3
    // are the first row, 4 to 7 the side row and 8 to 11 the third.
    r.m().matrix = {};
    r.m().matrix[0] = f(1.0f);  // first row +x
    r.m().matrix[5] = f(1.0f);  // side row +y, its fourth word 2
    r.m().matrix[7] = f(2.0f);
    r.m().matrix[10] = f(1.0f);
    ServicesContext ctx = r.level.context(r.frame++);
    // The model: per puff a discarded draw, then the offset in [-0.5, 0.5).
    uint32_t model = ctx.seed;
    // The angle's result isn't used, but its draw has to be made, or the offset modelled next
    // would come from the wrong place in the sequence.
    ps2_rand_float(model, f(-0.785398f), f(0.785398f));
    const float d = ps2_rand_float(model, f(-0.5f), f(0.5f)).to_host();
    sea_beast_bubbles(ctx, kBeast);
    bool found = false;
    for (const Particle& q : r.level.particles->particles) {
        if (q.is_free() || q.type() != 46) continue;
        // The side row has no x part, so the puffs can't leave x = 4 whatever their offset.
        EXPECT_EQ(q.position().x.to_host(), 4.0f);
        EXPECT_LT(std::fabs(q.position().y.to_host() - 5.0f), 0.5f);
        // Only the first puff was modelled, so one match is enough. An offset of 0.25, for
        // example, gives y = 5.25 and a fourth word of 1 + 0.25 * 2 = 1.5.
        if (q.position().y.to_host() == 5.0f + d) {
            found = true;
            EXPECT_EQ(q.position().w.to_host(), 1.0f + d * 2.0f) << "the side row's fourth word carried";
        }
    }
    EXPECT_TRUE(found) << "the first puff at the modelled offset";
}

TEST(SeaBeast, SplashDrawsSevenPerPuffAfterTheSplashEffect) {
    // The splash effect's own draws, measured alone on a twin rig.
    BeastRig twin;
    ServicesContext tctx = twin.level.context(1);
    const uint32_t t0 = tctx.seed;
    water_splash_fx(tctx, 3.0f, {f(0), f(0), f(kSea), f(1)});
    // The effect's draws are measured and not written down as a number, so this test holds if the
    // effect itself comes to draw more or less. What it pins are the 16 * 7 = 112 draws that
    // follow.
    const int fx = test::steps_between(t0, tctx.seed);
    ASSERT_GE(fx, 0);
    BeastRig r;
    ServicesContext ctx = r.level.context(1);
    const uint32_t s0 = ctx.seed;
    sea_beast_splash(ctx, {f(0), f(0), f(kSea), f(1)});
    // Per puff: three for the direction, the size, the pool's two, the life.
    EXPECT_EQ(test::steps_between(s0, ctx.seed), fx + 16 * 7);
}

TEST(SeaBeast, ARefusedSprayIsCountedWithItsSizeDrawOnly) {
    BeastRig r;
    // The first free index is put at the end of the pool, which leaves no entry to hand out.
    r.level.particles->first_free = static_cast<int32_t>(r.level.particles->particles.size());  // full
    ServicesContext ctx = r.level.context(1);
    const uint32_t before = ctx.seed;
    const auto [spawned, index] = sea_beast_spray_particle(ctx, {f(0), f(0), f(kSea), f(1)}, -2.0f);
    static_cast<void>(index);
    EXPECT_FALSE(spawned);
    // The size is drawn before the pool is asked, so a refusal costs that one draw; the two that
    // the pool makes for a puff it accepts are left out.
    EXPECT_EQ(test::steps_between(before, ctx.seed), 1);
    EXPECT_EQ(r.level.game.particle_types.failed, 1u);
    // A refused puff goes into both counts, the failures and the total for its type.
    EXPECT_EQ(r.sprays(), 1u);
}

// ---- Lurking ---------------------------------------------------------------------

TEST(SeaBeast, LurkerAttacksOnlyWhenTheSurfaceIsWithin033AndThePatienceIsOut) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float surface;  // the lurking height is 0
        uint32_t kind;
        uint32_t patience;
        bool attacks;
    };
    // The limit of 0.33 is itself outside, above and below alike. Patience is counted down before
    // it is tested, so 1 attacks in this very tick and 2 does not. An infinite surface has to come
    // out as too far away.
    const Case cases[] = {
        {"0.32 above, patience out", 0.32f, 18, 1, true},
        {"0.32 below", -0.32f, 18, 0, true},
        {"0.33 above: never", 0.33f, 18, 0, false},
        {"0.33 below: never", -0.33f, 18, 0, false},
        {"infinite surface: the largest float", inf, 18, 0, false},
        {"within, not surface-swimming", 0.0f, 3, 0, false},
        {"within, patience 2 left", 0.0f, 18, 2, false},
    };
    for (const Case& c : cases) {
        BeastRig r;
        r.lurker(c.patience);
        r.hero_swims(25, 25, c.surface);
        // Set after hero_swims(), which writes kind 18 itself.
        r.level.hero.state_kind = c.kind;
        r.tick();
        EXPECT_EQ(r.m().state, c.attacks ? 3 : 2) << c.what;
    }
}

TEST(SeaBeast, LurkerPatienceIs600InItsRegion180ElsewhereAndKeptWhileJumpingOut) {
    struct Case {
        const char* what;
        int32_t region;
        float hero_x;
        uint32_t state;
        uint32_t patience;  // after one tick from 50
    };
    // While the hero isn't on the lurker's water the patience is set anew, to 600 or 180, so the
    // 50 it held is lost. A hero in state 18 is the exception and the count goes on to 49. Region
    // -1 and region 9 of a table of three are both treated as being outside.
    const Case cases[] = {
        {"inside its region", 1, 30, 0, 600},
        {"outside its region", 1, 10, 0, 180},
        {"no region", -1, 30, 0, 180},
        {"region past the table", 9, 30, 0, 180},
        {"jumping out of the water: the countdown runs", 1, 30, 18, 49},
    };
    for (const Case& c : cases) {
        BeastRig r;
        r.lurker(50, c.region);
        r.hero_at(c.hero_x, 30, 5);  // on land: not on the lurker's water
        r.level.hero.water_level = f(5.0f);
        r.level.hero.state = c.state;
        r.tick();
        EXPECT_EQ(r.u32(sbp::kPatience), c.patience) << c.what;
        EXPECT_EQ(r.m().state, 2) << c.what;
    }
}

TEST(SeaBeast, LurkerWaitsOutItsPatienceWhileTheHeroSwimsThenAttacks) {
    BeastRig r;
    r.lurker(0);
    r.hero_at(30, 30, 5);
    r.level.hero.water_level = f(5.0f);
    // This tick replaces the patience of 0 by 600, because the hero is on land inside the region;
    // without it the lurker would attack at once.
    r.tick();  // on land inside the region: 600
    r.hero_swims(30, 30, 0.0f);
    int ticks = 0;
    // The bound of 1000 ends the loop if the attack never comes. The 600th tick brings the count
    // to 0 and attacks within that same tick.
    while (r.m().state == 2 && ticks < 1000) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 600);
}

TEST(SeaBeast, AttackPlacesTheBeastUnderTheHeroAndHoldsTheCamera) {
    BeastRig r;
    r.lurker(0);
    r.hero_swims(25, 26, 0.0f);
    r.level.view_position = {f(5), f(6), f(7), f(1)};
    r.level.hero.view_angles = {f(0.1f), f(0.2f), f(0.3f)};
    const size_t scenes = r.level.game.scene_requests.size();
    // The context is made by hand because tick() gives no way to set the camera yaw, from which
    // the beast takes its heading.
    ServicesContext ctx = r.level.context(r.frame++);
    ctx.camera_yaw = f(0.25f);
    rorive_sea_beast_update(ctx, kBeast);
    const MobyRecord& m = r.m();
    EXPECT_EQ(m.state, 3);
    EXPECT_EQ(m.flags & 1u, 0u) << "shown";
    EXPECT_EQ(m.scene_state, 0);
    // This is 89 degrees downward in radians, one short of the vertical. The heading on the next
    // line is the camera yaw plus a quarter turn.
    EXPECT_FLOAT_EQ(m.rotation.y.to_host(), -1.553343f);
    EXPECT_FLOAT_EQ(m.rotation.z.to_host(), 0.25f + 1.5707964f);
    EXPECT_FLOAT_EQ(r.f32(sbp::kRise), 1.0f / 6.0f);
    EXPECT_EQ(m.anim.target_sequence, 2) << "the lunge";
    // One unit back along the third row and two below the hero.
    const float n[3] = {m.matrix[8].to_host(), m.matrix[9].to_host(), m.matrix[10].to_host()};
    // The third row is divided by its length before use, so the distance back from the hero is one
    // unit whatever the scale of the matrix.
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    EXPECT_NEAR(m.position.x.to_host(), 25.0f - n[0] / len, 1e-5f);
    EXPECT_NEAR(m.position.y.to_host(), 26.0f - n[1] / len, 1e-5f);
    EXPECT_NEAR(m.position.z.to_host(), 0.0f - (n[2] / len + 2.0f), 1e-5f);
    ASSERT_EQ(r.level.game.scene_requests.size(), scenes + 1);
}

TEST(SeaBeast, AttackAtALargeCameraYawWrapsTheHeading) {
    BeastRig r;
    r.lurker(0);
    r.hero_swims(25, 26, 0.0f);
    ServicesContext ctx = r.level.context(r.frame++);
    ctx.camera_yaw = f(3.0f);
    rorive_sea_beast_update(ctx, kBeast);
    // 3.0 and a quarter turn make about 4.571, which is past pi, so a full turn is taken off and
    // about -1.712 is left.
    EXPECT_FLOAT_EQ(r.m().rotation.z.to_host(), 3.0f + 1.5707964f - 2.0f * 3.1415927f);
}

// ---- Seizing ---------------------------------------------------------------------

TEST(SeaBeast, SeizureHoldsTheHeroSplashesDownOnceAndMarksHisEnd) {
    BeastRig r;
    r.lurker(0);
    r.hero_swims(25, 26, 0.0f);
    r.tick();  // the attack
    ASSERT_EQ(r.m().state, 3);

    // Rising: nothing while it is below the surface; once above it the hero
    // is placed in the hold, 20 units up.
    int rising = 0;
    const HeroSnapshot* s = nullptr;
    float z_before = 0.0f;
    while (s == nullptr && rising < 60) {
        // The height is read before the update, since the hold is decided by where the beast
        // stands when its tick begins, not by where that tick takes it.
        z_before = r.m().position.z.to_host();
        r.tick();
        ++rising;
        s = r.snapshot();
        if (s == nullptr) {
            EXPECT_LE(z_before, 0.0f) << rising;
        }
    }
    ASSERT_NE(s, nullptr);
    EXPECT_GT(rising, 1);
    EXPECT_GT(z_before, 0.0f) << "held from the tick that starts above the surface";
    // Sixteen puffs are exactly one splash, so the breach has splashed once and there were no
    // sprays on the way up.
    EXPECT_EQ(r.level.game.particle_types.counts[46], 16u) << "the breach splash at the hero";
    EXPECT_TRUE(beast_has_override(s, flow_override::kPlacement, 114));
    EXPECT_EQ(s->camera_flag, 1);
    EXPECT_EQ(s->camera_flag_value, 1);
    EXPECT_EQ(s->pose_position[2].to_host(), 0.0f + 20.0f);
    // The stamp is the number of the tick that made the placement, and `frame` has already moved
    // on by one.
    EXPECT_EQ(r.level.game.hero_pose.value, r.frame - 1) << "the forced placement stamped";

    // Held: the placement follows the beast with the hero's yaw and wanted heading.
    r.level.hero.state = 114;
    // Two different angles, so that yaw and wanted heading can't be mixed up unnoticed. The 0.7
    // also tells the loop below which snapshots carry the held pose.
    r.level.hero.rotation.z = f(0.5f);
    r.level.hero.target_heading = f(0.7f);
    int events = 0, marked_at = -1, end_seen = 0;
    for (int i = 0; i < 400; ++i) {
        const size_t before = r.level.game.moby_events.size();
        r.tick();
        events += static_cast<int>(r.level.game.moby_events.size() - before);
        const HeroSnapshot* held = r.snapshot();
        if (held != nullptr && held->posed != 0 && held->pose_heading[1].to_host() == 0.7f) {
            EXPECT_EQ(held->pose_heading[0].to_host(), 0.5f);
            EXPECT_EQ(held->pose_position[0], r.m().position.x);
        }
        // Each tick is looked at on its own, since snapshot() ignores a cache from an earlier
        // frame. A mark made once would be seen once, so seeing it again means that it was made
        // again.
        if (beast_has_override(held, flow_override::kNoHealth, 0)) {
            if (marked_at < 0) marked_at = i;
            ++end_seen;
        }
    }
    EXPECT_EQ(events, 1) << "the splash-down once";
    EXPECT_EQ(r.m().scene_state, 1);
    ASSERT_GE(marked_at, 0);
    EXPECT_GT(end_seen, 1) << "the mark is set every tick once deep enough";
    // The beast goes on sinking with the hero and stays in this state; nothing in the 400 ticks
    // leads out of it.
    EXPECT_LT(r.m().position.z.to_host(), -8.0f);
    EXPECT_EQ(r.m().state, 3) << "no exit";
}

TEST(SeaBeast, SeizingReturnsToTheSwimOnceAnotherSequenceEnds) {
    struct Case {
        const char* what;
        uint8_t current;
        uint8_t flags;
        bool swims;
    };
    // An advance flag of 2 stands for a sequence that has ended and 1 for one still running. Only
    // an ended sequence other than the swim asks for the swim, so an ended swim isn't started
    // over.
    const Case cases[] = {
        {"the lunge ended", 2, 2, true},
        {"the lunge still playing", 2, 1, false},
        {"the swim ended: kept", 1, 2, false},
    };
    for (const Case& c : cases) {
        BeastRig r;
        r.lurker(0);
        r.hero_swims(25, 26, 0.0f);
        r.tick();
        ASSERT_EQ(r.m().state, 3) << c.what;
        // Set after the attack tick, which chooses the lunge itself and would replace these
        // values.
        r.m().anim.current_sequence = c.current;
        r.m().anim.target_sequence = c.current;
        r.m().anim.advance_flags = c.flags;
        ServicesContext ctx = r.level.context(r.frame++);
        rorive_sea_beast_update(ctx, kBeast);
        EXPECT_EQ(r.m().anim.target_sequence, c.swims ? 1 : c.current) << c.what;
    }
}

TEST(SeaBeast, TheEndMarkIsDroppedWhenEveryOverrideSlotIsTaken) {
    BeastRig r;
    r.lurker(0);
    r.hero_swims(25, 26, 0.0f);
    r.tick();
    r.level.hero.state = 114;
    // Enough ticks to sink below -8, where the mark is set every tick; higher up there would be no
    // mark to drop.
    for (int i = 0; i < 300; ++i) r.tick();
    ASSERT_LT(r.m().position.z.to_host(), -8.0f);
    ServicesContext ctx = r.level.context(r.frame++);
    // The snapshot is made for this frame ahead of the update, so the beast works on the one
    // filled here. Kind 7 in every slot leaves none free, and the mark must not push out an entry
    // that is there.
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    for (HeroOverride& o : s.overrides) o.kind = 7;
    rorive_sea_beast_update(ctx, kBeast);
    for (const HeroOverride& o : ctx.game.hero_snapshot_cache->second.overrides) EXPECT_EQ(o.kind, 7);
}

// ---- Headless --------------------------------------------------------------------

// Two swimmers on path 0 and a lurker on region 1 under a water body whose
// surface lies at the lurker's height (0); the hero swims from (-10, 0) into
// the lurker's region in 200 ticks, the surface under him read from the
// water (the probe's own height off the body), held from his seizure on; he
// stops at (30, 30) and the lurker's patience runs out under him.
struct BeastRun {
    BeastRig rig;
    BeastRun() {
        WaterBodySource body;
        body.origin_x = f(30.0f);
        body.origin_y = f(30.0f);
        body.base_height = f(0.0f);
        body.block_mask = 0xFFFF;
        rig.level.game.water_state.water_bodies =
            water_bodies_new(std::vector{body}, formats::RippleTables{}, {f(1.0f), f(0.0f)});
        // Slot 1 is the swimmer the rig has added already. The lurker in slot 3 is placed at
        // height 0 before its first tick, so its start-up takes the surface of the water body as
        // its lurking height.
        rig.add(2, 0, 0);
        rig.place(10, 5, 0, 2);
        rig.add(3, 1, 1);
        rig.place(30, 30, 0, 3);
    }
    void tick(uint64_t t) {
        HeroRecord& hero = rig.level.hero;
        // Once he is held, the test no longer moves the hero or reads the water under him.
        if (hero.state != 114) {
            // The share of the way covered, which stays at 1 from tick 200 on. At tick 100 he is
            // at (10, 15), and at tick 150 he comes to the edge of the region at (20, 22.5).
            const float p = static_cast<float>(t < 200 ? t : 200) / 200.0f;
            const float x = -10.0f + 40.0f * p, y = 30.0f * p;
            rig.hero_swims(x, y, 0.0f);
            // The probe borrows the frame number of the tick that follows and doesn't advance it.
            ServicesContext probe = rig.level.context(rig.frame);
            hero.water_level = f(water_surface_height(probe, x, y, 0.0f));
            const auto& c = rig.level.game.hero_snapshot_cache;
            // No beast has run in this tick yet, so the cache is from an earlier one, and the hero
            // goes into state 114 at the earliest in the tick after the lurker asked for it.
            if (c && beast_has_override(&c->second, flow_override::kPlacement, 114)) hero.state = 114;
        }
        // The order of the slots is part of the pinned result, as the beasts draw from one random
        // sequence and share the particle pool.
        for (uint64_t slot = 1; slot <= 3; ++slot) {
            ServicesContext ctx = rig.level.context(rig.frame);
            ctx.camera_yaw = f(0.4f);
            rorive_sea_beast_update(ctx, slot);
            moby_refresh_grid(rig.level.game, rig.level.table, *rig.level.classes, slot);
        }
        // The frame moves on after all three beasts have run, so they share one frame number and
        // with it one hero snapshot.
        ++rig.frame;
    }
};

void beast_digest(Digest& d, const std::unique_ptr<BeastRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (uint64_t s = 1; s <= 3; ++s) {
        const MobyRecord& m = l.table.records[s];
        d.add(m.state, m.flags, m.scene_state, m.position, m.rotation, m.pvars, m.anim.target_sequence);
    }
    // The hero's state is digested with the events and scene requests, so the tick of the seizure
    // is pinned along with the movement.
    d.add(l.seed, static_cast<uint64_t>(l.game.moby_events.size()),
          static_cast<uint64_t>(l.game.scene_requests.size()), l.game.particle_types.failed, l.hero.state);
    for (const auto& [type, n] : l.game.particle_types.counts) d.add(type, n);
}

// These values belong to the 900 ticks, the hero's route, the slot order and the digest's fields
// together; changing any of them calls for new ones.
const test::GoldenDigests kBeastGoldens[] = {
    {"SeaBeasts", 900, 0x89ba984945be105b,
     {0x0013d695d955fbc9, 0x38d3b8715c37221a, 0xc82bc671eb9bd5df, 0xf5f6b512a8ca6c25, 0x8ba30681fc896e7a,
      0x0f62b9213ad5b5dd, 0x5d9c47a1ab014470, 0xad678553ea7a03e0, 0x82a691460568c06d, 0xd4f3abc2388ae082,
      0xede8f7c97d6ffac2, 0xc2d481620314bb88, 0x43fb2cfd0632b1f4, 0xa9369c108fa873ed, 0x227ba4b0635e48e6,
      0xd74761311a4abfae}},
};

TEST(SeaBeastHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BeastRun>(); };
    const auto tick = [](std::unique_ptr<BeastRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, beast_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, beast_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kBeastGoldens, "SeaBeasts", digests));
    // The swimmers change place nearly every tick, so a low number of different digests would mean
    // that the run had come to a standstill.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // The run reaches the seizure: the hero is held.
    auto end = build();
    // Matching digests don't show what happened, so the run is repeated to look at its end: the
    // hero held and the lurker still seizing.
    for (uint64_t t = 0; t < 900; ++t) end->tick(t);
    EXPECT_EQ(end->rig.level.hero.state, 114u);
    EXPECT_EQ(end->rig.m(3).state, 3);
}

}  // namespace
}  // namespace qz::game
