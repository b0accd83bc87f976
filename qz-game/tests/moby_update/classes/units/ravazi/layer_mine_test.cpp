// The layer's mine: the hits that burst it and the one that does not (a
// mine's), the landing, the return into the layer and its lock, expiry with
// a contact in the same tick, the hero contact by the record's height, the
// burst (hit, particles against a plain model, count by the camera distance
// and its cap, sound, shake, effect moby), shrinking, the registry row and a
// headless laying with three bursts.
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/layer.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace lmf = ravazi_layer_mine_field;
namespace lms = ravazi_layer_mine_state;
namespace lmh = creature_host;

// Rows in the moby table: the layer that owns the mines, and a second moby that serves as the
// source of hits or as a walker. Row 0 is the hero's.
constexpr uint64_t kMineLayer = 1, kMineOther = 2;

// The key is missing until the first type 16 request, so absence reads as zero. find also leaves
// the const map unchanged, where operator[] would not compile.
uint64_t mine_particles(const GameState& g) {
    const auto it = g.particle_types.counts.find(16);
    return it == g.particle_types.counts.end() ? 0 : it->second;
}

// A layer standing at (110, 100) on the floor and a mine laid by it.
struct LayerMineRig : test::UnitArena {
    // The layer starts in state 3 with its block already at 480 bytes, so the tests use it as a
    // mine's owner without running its own update. The hero stands about 64 units off, out of
    // contact with the mines until a test moves him.
    LayerMineRig() : UnitArena(3) {
        animated(kRavaziLayerMineClass, 3, 8);
        MobyRecord& l = moby(kMineLayer);
        l.class_id = kRavaziLayerClass;
        l.state = 3;
        l.pvars.assign(480, 0);
        place(kMineLayer, 110, 100, 8);
        l.matrix = {};
        // Entries 0, 5, 10 and 15 are the diagonal of the 4x4 matrix, so the cleared matrix
        // becomes the identity and the layer's axes line up with the world's.
        for (size_t k : {0u, 5u, 10u, 15u}) l.matrix[k] = formats::ps2::kOne;
        hero_at(150, 150);
        ctx.seed = 0x627de1u;
    }
    // layer_lay_mine reports only success, so the new row is found by comparing the live rows
    // before and after. The snapshot has to be taken before the laying. The default velocity gives
    // a mine some lift when a test does not care about its flight.
    uint64_t mine(float x, float y, float z, float vx = 0.0f, float vy = 0.05f, float vz = 0.1f) {
        const std::vector<bool> before = live();
        EXPECT_TRUE(layer_lay_mine(ctx, kMineLayer, {x, y, z, 1}, {vx, vy, vz, 0}));
        return made_since(before);
    }
    // Skips the flight by overwriting the state before the first step. The landing code therefore
    // does not run and sets no lock; a test about the lock writes one itself. The second placement
    // pins the mine at floor height 8.
    uint64_t resting(float x, float y) {
        const uint64_t m = mine(x, y, 8.0f);
        moby(m).state = lms::kResting;
        place(m, x, y, 8.0f);
        return m;
    }
    int32_t i(uint64_t r, uint64_t at) { return lmh::pvar_i32(ctx.table, r, at); }
    void set_i(uint64_t r, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, r, at, static_cast<uint32_t>(v)); }
    void step(uint64_t m) { layer_mine_update(ctx, m); }
    // Files a hit against mine m in the damage table, which the mine finds at its next step. The
    // source's class is read from its row, so the caller sets that row up first. flag_byte goes
    // into byte_a, which decides the outcome for kind 0 hits.
    void shot_by(uint64_t m, uint64_t source, uint64_t kind = 1, uint8_t flag_byte = 0) {
        HitTemplate h;
        h.source_kind = kind;
        h.source = source;
        h.hit_kind = 0x10000;
        h.strength = lmh::w(1.0f);
        h.byte_a = flag_byte;
        damage_submit(ctx.table, game().damage_table, m, h);
    }
};

// The first two cases differ only in the class of the source row: 574 bursts the mine and 627, the
// mines' own class, does not. The last two are kind 0 hits, which differ only in the flag byte.
TEST(RavaziLayerMine, HitsBurstItButAnotherMinesDoesNot) {
    struct Case {
        const char* name;
        uint64_t kind;
        uint16_t source_class;
        uint8_t flag_byte;
        bool bursts;
    };
    for (const Case c : {Case{"a moby's shot", 1, 574, 0, true}, Case{"another mine's", 1, 627, 0, false},
                         Case{"a kind-0 hit with its bit", 0, 0, 1, true},
                         Case{"a kind-0 hit without it", 0, 0, 0, false}}) {
        // A fresh rig for each case keeps a freed mine or an earlier shake request from leaking
        // into the next one's counts.
        LayerMineRig r;
        const uint64_t m = r.resting(120, 100);
        r.moby(kMineOther).class_id = c.source_class;
        r.moby(kMineOther).state = 1;
        r.shot_by(m, kMineOther, c.kind, c.flag_byte);
        r.step(m);
        // A hit bursts and frees the mine within the step that reads it, unlike a contact, which
        // takes two steps. The single shake request is a second witness that the row went by
        // bursting.
        EXPECT_EQ(r.gone(m), c.bursts) << c.name;
        EXPECT_EQ(r.game().shake_requests.size(), c.bursts ? 1u : 0u) << c.name;
    }
}

TEST(RavaziLayerMine, ItFliesLandsAndRestsUnderItsLock) {
    LayerMineRig r;
    // Laid 2 units above the floor with a lift of 0.1, so it climbs before it falls.
    const uint64_t m = r.mine(120, 100, 10, 0.0f, 0.05f, 0.1f);
    int ticks = 0;
    // The bound of 300 keeps a mine that does not land from hanging the test; the state check
    // after the loop then fails instead.
    while (r.moby(m).state == lms::kFlying && ticks < 300) {
        r.step(m);
        ++ticks;
    }
    ASSERT_EQ(r.moby(m).state, lms::kResting);
    // The lock still has its full 60 here, so the landing tick sets it without also counting it
    // down. The age counts the flight too, one for each step including the landing one.
    EXPECT_EQ(r.i(m, lmf::kLock), 60);
    EXPECT_EQ(r.i(m, lmf::kAge), ticks);
    EXPECT_NEAR(lmh::f(r.moby(m).position.z), 8.0f, 0.5f);
}

TEST(RavaziLayerMine, TheLayerTakesItBackOnlyAfterTheLock) {
    LayerMineRig r;
    // About 1.4 units from the layer at (110, 100), near enough to be taken back once the lock
    // allows it.
    const uint64_t m = r.resting(111, 101);
    // A lock of 3 reads 2 and 1 after the two steps of the loop. The third step brings it to 0 and
    // takes the contact in the same step, so the countdown comes before the contact test.
    r.set_i(m, lmf::kLock, 3);
    r.moby(kMineLayer).flags = 0x1000;
    for (int k = 0; k < 2; ++k) {
        r.step(m);
        EXPECT_EQ(r.moby(m).state, lms::kResting) << "the layer passes over it while the lock runs";
    }
    r.step(m);
    EXPECT_EQ(r.moby(m).state, lms::kReturning) << "then it flies back";
    // Stops as soon as the row is freed, so the update is not run on a mine that has already gone
    // into the layer.
    for (int k = 0; k < 40 && !r.gone(m); ++k) r.step(m);
    EXPECT_TRUE(r.gone(m)) << "into the layer";
}

TEST(RavaziLayerMine, ExpiryAndTheHeroInTheSameTick) {
    LayerMineRig r;
    const uint64_t m = r.resting(130, 100);
    // Writes the age directly instead of stepping through 5400 frames.
    r.set_i(m, lmf::kAge, 5400);
    r.step(m);
    EXPECT_EQ(r.moby(m).state, lms::kShrinking) << "5400 frames with its layer alive";
    LayerMineRig q;
    const uint64_t n = q.resting(130, 100);
    // State 254 counts as a layer that is gone, which shortens the mine's life to 3600 frames. The
    // hero is 0.2 to the side and 0.1 up, about 0.22 away and inside the 0.5 reach, so both
    // reasons to leave the resting state hold in one step and the contact has to win.
    q.moby(kMineLayer).state = 254;
    q.set_i(n, lmf::kAge, 3600);
    q.hero_at(130.2f, 100, 8.1f);
    q.step(n);
    EXPECT_EQ(q.moby(n).state, lms::kBurst) << "expired, but the hero's contact bursts it";
    // The contact only sets the burst state; the burst itself, and the freeing of the row, come
    // with the next step.
    q.step(n);
    EXPECT_TRUE(q.gone(n));
    // The contact takes the record's height.
    LayerMineRig h;
    const uint64_t k = h.resting(130, 100);
    h.hero_at(130, 100, 8.3f);
    h.moby(0).position.z = lmh::w(8.0f);
    h.step(k);
    EXPECT_FALSE(h.gone(k));
}

// The count is fifteen times the distance, cut to a whole number: 0.05 gives 0.75 and so 0, 2
// gives 30, 25 gives 375. The shake falls by 0.0175 a unit; at 25 the line would give 0.4 -
// 0.4375, below zero, and the expected value is the lower limit near 0.05.
TEST(RavaziLayerMine, TheBurstThrowsFifteenParticlesAUnitFromTheCamera) {
    struct Case {
        float away;
        uint64_t particles;
        float shake;
    };
    for (const Case c : {Case{0.05f, 0, 0.4f - 0.0175f * 0.05f}, Case{2.0f, 30, 0.4f - 0.0175f * 2.0f},
                         Case{25.0f, 375, 0.050000012f}}) {
        LayerMineRig r;
        ParticleSystem particles;
        r.run.install(r.ctx, &particles);
        const uint64_t m = r.resting(130, 100);
        // The camera is 22 units above the mine, yet the expected counts use the sideways distance
        // alone. With the height included, the case of 2 units would give some 331 particles
        // instead of 30.
        r.ctx.view_position = lmh::point(130 + c.away, 100, 30, 1);
        // Entering the burst state by hand makes the next step do the whole burst, with no hit or
        // contact involved.
        r.moby(m).state = lms::kBurst;
        r.step(m);
        EXPECT_TRUE(r.gone(m));
        EXPECT_EQ(mine_particles(r.game()), c.particles) << c.away;
        ASSERT_EQ(r.game().shake_requests.size(), 1u);
        EXPECT_FLOAT_EQ(lmh::f(r.game().shake_requests[0].strength), c.shake);
        EXPECT_EQ(r.game().shake_requests[0].duration, 25u);
        EXPECT_FALSE(r.game().moby_events.empty()) << "the burst's sound";
    }
}

TEST(RavaziLayerMine, AFarCameraCapsTheParticles) {
    LayerMineRig r;
    const uint64_t m = r.resting(130, 100);
    // Close to the lowest float, so fifteen times the distance no longer fits in a float, and
    // converting such a value to an integer count would be undefined. The cap of 21616 stands for
    // about 1441 units.
    r.ctx.view_position = lmh::point(-3.4e38f, 100, 30, 1);
    r.moby(m).state = lms::kBurst;
    r.step(m);
    EXPECT_TRUE(r.gone(m));
    EXPECT_EQ(mine_particles(r.game()), 21616u) << "at most the level box's diagonal's count";
}

// Replays the particle's random draws in plain code and compares the results bit by bit. The order
// of the draws is therefore part of what is tested: moving one in either place shifts the values
// after it.
TEST(RavaziLayerMine, AParticleMatchesThePlainModel) {
    LayerMineRig r;
    const uint64_t m = r.resting(130, 100);
    for (int k = 0; k < 40; ++k) {
        // Copied before the call, because layer_mine_particle advances the context's seed and the
        // model has to start from the same point.
        uint32_t seed = r.ctx.seed;
        const Type16Request q = layer_mine_particle(r.ctx, m);
        // Two bits of the first draw choose among four kinds; the forty rounds are there to meet
        // the different branches below.
        const uint32_t kind = (rand_next(seed) >> 16) & 3u;
        const float vx = rand_float_host(seed, -0.008333334f, 0.008333334f);
        const float vy = rand_float_host(seed, -0.008333334f, 0.008333334f);
        // Upper limits of the rising speed by kind. Kind 3 replaces this velocity later, but its
        // draw still has to be taken or the ones after it would slip.
        const float tops[] = {0.23333335f, 0.36666667f, 0.20000002f, 0.0f};
        const float up = rand_float_host(seed, 0.06666667f, tops[kind]);
        const float rr = rand_float_host(seed, 0.0f, kind == 1 ? 0.5f : 0.25f);
        const float a = ps2_rand_angle(seed).to_host();
        EXPECT_EQ(q.words[12], kind);
        // The start lies on a circle of radius rr around the mine and is lowered by rr times the
        // cosine of 45 degrees: a radius of 0.5 puts it about 0.35 below the mine.
        EXPECT_EQ(q.words[0], std::bit_cast<uint32_t>(130.0f + hover_ship_cos(a) * rr)) << k;
        EXPECT_EQ(q.words[2], std::bit_cast<uint32_t>(8.0f - hover_ship_cos(0.78539819f) * rr)) << k;
        if (kind != 3) {
            EXPECT_EQ(q.words[4], std::bit_cast<uint32_t>(vx));
            EXPECT_EQ(q.words[5], std::bit_cast<uint32_t>(vy));
            // Particles that start farther out rise more slowly. With rr at 0.25 the loss is 0.25
            // x 8 / 60, about 0.033, so a drawn speed of 0.1 becomes about 0.067.
            EXPECT_EQ(q.words[6], std::bit_cast<uint32_t>(up + rr * -0.016666668f * 8.0f)) << k;
        }
        // The kind's own draws, in order.
        float size = 150000.0f;
        uint32_t first = 0, second = 0;
        int32_t life = 0;
        std::array<float, 3> v{vx, vy, up + rr * -0.016666668f * 8.0f};
        if (kind == 0) {
            size = rand_float_host(seed, 200000.0f, 300000.0f);
            life = ps2_rand_range(seed, 180, 240);
            first = 0x1F101820u, second = 0x00101010u;
        } else if (kind == 1) {
            size = rand_float_host(seed, 50000.0f, 100000.0f);
            life = 180;
            first = 0x3F081020u, second = 0x0F081020u;
        } else if (kind == 2) {
            // The remainder of a 15-bit draw by 100 is below 40 in about two of five cases, which
            // picks the first colour. This draw comes before the one for the lifetime.
            first = ((rand_next(seed) >> 16) & 0x7FFFu) % 100u < 40u ? 0x5FF8F8F8u : 0x2F486078u;
            second = 0x0F000020u;
            life = ps2_rand_range(seed, 30, 45);
        } else {
            // Declarators in one declaration are evaluated left to right, so tint is drawn before
            // grey.
            const float tint = rand_float_host(seed, 0.25f, 1.0f), grey = rand_float_host(seed, 0.5f, 1.0f);
            const float speed = rand_float_host(seed, 0.0f, 1.0f) * 0.016666668f;
            const float b = ps2_rand_angle(seed).to_host();
            // Kind 3 flies off along the angle a that also placed it, tilted by a second angle b,
            // at up to 1/60 a tick. It uses the host cosine where the position uses
            // hover_ship_cos; since the comparison is bitwise, the two are not interchangeable
            // here.
            v = {host::cos_f32(a) * speed * host::cos_f32(b), host::sin_f32(a) * speed * host::cos_f32(b),
                 host::sin_f32(b) * speed};
            // The casts cut toward zero before packing. A tint of 0.5 gives 12, 16 and 24, so the
            // word is 0x7F0C1018; a grey of 0.5 gives 47 in three bytes, 0x002F2F2F.
            first = 0x7F000000u | uint32_t(tint * 24.0f) << 16 | uint32_t(tint * 32.0f) << 8 | uint32_t(tint * 48.0f);
            const uint32_t g = uint32_t(grey * 95.0f);
            second = g << 16 | g << 8 | g;
            size = rand_float_host(seed, 200000.0f, 300000.0f);
            life = ps2_rand_range(seed, 240, 300);
        }
        // For kind 3 this is the sole check of the velocity, since the earlier one is skipped.
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(q.words[4 + j], std::bit_cast<uint32_t>(v[j])) << k << " " << j;
        EXPECT_EQ(q.words[8], std::bit_cast<uint32_t>(size)) << k;
        EXPECT_EQ(q.words[9], first) << k;
        EXPECT_EQ(q.words[10], second) << k;
        EXPECT_EQ(q.words[11], uint32_t(life)) << k;
        // Each round copies the seed anew, so an extra draw at the end of layer_mine_particle
        // would show up nowhere else.
        EXPECT_EQ(seed, r.ctx.seed) << k << ": the same draws";
    }
}

TEST(RavaziLayerMine, TheLockCountsDownAndTheContactsEdges) {
    LayerMineRig r;
    const uint64_t m = r.resting(140, 100);
    r.set_i(m, lmf::kLock, 2);
    r.step(m);
    EXPECT_EQ(r.i(m, lmf::kLock), 1);
    // A layer in state 253 counts as gone: 3600 frames then.
    LayerMineRig g;
    const uint64_t n = g.resting(140, 100);
    g.moby(kMineLayer).state = 253;
    g.set_i(n, lmf::kAge, 3600);
    g.step(n);
    EXPECT_EQ(g.moby(n).state, lms::kShrinking);
    // The hero exactly 0.5 away is not on it.
    LayerMineRig h;
    const uint64_t k = h.resting(140, 100);
    // 140.5 and 140 are exact in float, so the distance is exactly 0.5 and the contact test has to
    // be a strict less-than.
    h.hero_at(140.5f, 100, 8.0f);
    h.step(k);
    EXPECT_EQ(h.moby(k).state, lms::kResting);
}

TEST(RavaziLayerMine, ShrinkingAwayAndTheRow) {
    LayerMineRig r;
    const uint64_t m = r.resting(130, 100);
    r.moby(m).state = lms::kShrinking;
    r.moby(m).scale = lmh::w(1.0f);
    int ticks = 0;
    while (!r.gone(m) && ticks < 200) {
        r.step(m);
        ++ticks;
    }
    // Scale 1 shrinks by the factor 0.926 a step: about 0.0107 after 59 steps and 0.0099 after 60,
    // when the mine is freed.
    EXPECT_EQ(ticks, 60) << "0.926^60 first below 0.01";
    const UnitRoutine routine = test::only_row_routine("L03 627");
    ASSERT_NE(routine, nullptr);
    LayerMineRig q;
    const uint64_t n = q.resting(130, 100);
    // The age going from 0 to 1 shows that the routine found in the registry really is the mine's
    // update.
    routine(q.ctx, n);
    EXPECT_EQ(q.i(n, lmf::kAge), 1);
}

// ---- A headless run ----------------------------------------------------------------------------

// The layer lays five mines (the laying's own draws); they fly and rest; the
// hero walks onto one, a trooper's shot bursts another and a flagged moby
// walks into a third; the last two rest on.
struct LayerMineRun : LayerMineRig {
    ParticleSystem particles;
    std::vector<uint64_t> laid;
    // A member initialiser cannot use bare parentheses, and braces would be read as a list of
    // elements, so the five false entries are built by an explicit constructor call.
    std::vector<bool> ended = std::vector<bool>(5, false);
    LayerMineRun() {
        run.install(ctx, &particles);
        ctx.view_position = lmh::point(120, 80, 30, 1);
        layer_lay_mines(ctx, kMineLayer);
        // Collects the mines in row order, which fixes the indexes that tick uses. The scan comes
        // before any burst, so no effect moby is in the table yet.
        for (uint64_t k = ctx.table.first_dynamic; k < ctx.table.size(); ++k)
            if (!gone(k) && moby(k).class_id == kRavaziLayerMineClass) laid.push_back(k);
        // Set after the laying. The mines then count their layer as gone, but their 3600 frames
        // are far beyond the 400 of this run, so none expires.
        moby(kMineLayer).state = 254;
    }
    // The events are placed before the updates of the same tick, so the mines see them at once.
    // Row kMineOther plays two parts: at 260 the source of a shot, at 320 a flagged moby standing
    // on a mine.
    void tick(uint64_t t) {
        ctx.frame = t;
        if (t == 200) hero_at(lmh::f(moby(laid[0]).position.x), lmh::f(moby(laid[0]).position.y), 8.0f);
        if (t == 260) {
            moby(kMineOther).class_id = 574;
            moby(kMineOther).state = 1;
            shot_by(laid[1], kMineOther);
        }
        if (t == 320) {
            moby(kMineOther).flags = 0x1000;
            stand(kMineOther, lmh::f(moby(laid[2]).position.x), lmh::f(moby(laid[2]).position.y), 8.0f);
        }
        for (size_t k = 0; k < laid.size(); ++k) {
            if (ended[k]) continue;
            layer_mine_update(ctx, laid[k]);
            ended[k] = gone(laid[k]);  // a freed slot may be taken again by the next burst's effect moby
        }
    }
};

// The name is the key passed to matches_golden and 400 the number of ticks run. A change to the
// order of draws, to a mine's block or to the digest itself alters these values.
const test::GoldenDigests kLayerMineGoldens[] = {
    {"LayerMineField", 400, 0x2e4c54fc36e2c15a,
     {0xb724aed644acbeda, 0x292a925e91dedc60, 0xdfc5bc4601e64fa2, 0x2062afa171a51a41, 0x152dac2f381b22f3,
      0xac82262a104c5b1e, 0xdd96b796417b9c60, 0xa5677413bddd1260}},
};

TEST(RavaziLayerMineHeadless, ALayingAndThreeBursts) {
    LayerMineRun f;
    ASSERT_EQ(f.laid.size(), 5u);
    for (uint64_t t = 0; t < 400; ++t) f.tick(t);
    // Mines 0, 1 and 2 end by hero, shot and walker; one shake request for each shows that they
    // burst and did not shrink away.
    EXPECT_EQ(f.ended, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(f.game().shake_requests.size(), 3u);
}

TEST(RavaziLayerMineHeadless, TheRunIsRepeatableAndAsPinned) {
    auto build = [] { return std::make_unique<LayerMineRun>(); };
    auto tick = [](std::unique_ptr<LayerMineRun>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<LayerMineRun>& v) {
        // Starts at row 1 and so leaves out the hero. The seed, event count and particle count
        // added below catch differences that leave no trace in the records.
        for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.scale);
        }
        d.add(v->ctx.seed, v->game().moby_events.size(), mine_particles(v->game()));
    };
    const auto digests = test::run_headless(build, tick, digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 400)));
    EXPECT_TRUE(test::matches_golden(kLayerMineGoldens, "LayerMineField", digests));
    // A run in which nothing moved would also be repeatable, so a minimum of differing ticks is
    // asked for.
    EXPECT_GT(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
