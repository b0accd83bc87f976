// The swamp beast's tongue: rebuilt straight ahead after a reset with a
// drawn wobble angle, the distance it reports to the raised hero, its
// brightness wave and the crawlers and drips that start only once their
// rings are lit (five and two a step at most), crawlers freed past the root
// or emptied when their slot holds another particle, the reset's hand-over
// and its halved twist, the draw it queues; and a headless run.
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type23.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
constexpr uint64_t kTongueBeast = 1;
constexpr uint16_t kTongueRecord = 519;

// The beast facing +x with identity axes, the real particle system, the
// tongue's anchor 4 above the beast.
struct TongueRig : test::SwampArena {
    ParticleSystem particles;
    Ps2Vec anchor = ch::point(120, 120, 12, 1);
    TongueRig() {
        run.install(ctx, nullptr);
        run.routines.particles = default_moby_routines().particles;
        ctx.particles = &particles;
        beast(kTongueBeast);
        MobyRecord& m = moby(kTongueBeast);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = ch::w(1.0f);
        ctx.seed = 0xbeef5u;
        BeastFxBlock& fx = game().beast_effects;
        fx.reseed = 1;
        fx.clear = 1;
        hero_at(140, 120, 11.4f);  // the raised hero on the tongue's line
    }
    BeastFxBlock& fx() { return game().beast_effects; }
    float step() { return zezadu_beast_fx_tongue_step(ctx, kTongueBeast, anchor); }
    // Live type-23 particles of the colour (the crawlers 0x7f..., the drips 0x00...).
    size_t live23(uint32_t colour) const {
        size_t n = 0;
        for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
            const Particle& p = particles.particles[i];
            if (!p.is_free() && p.type() == 23 && p.u32(32) == colour) ++n;
        }
        return n;
    }
};

constexpr uint32_t kCrawlerColour = 0x7f404040u, kDripColour = 0x00404040u;

std::array<float, 3> at3(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }

// The distance from q to the segment a-b, in double precision.
double segment_distance(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& q) {
    double ab[3], aq[3], ll = 0, t = 0;
    for (int i = 0; i < 3; ++i) {
        ab[i] = double(b[i]) - a[i];
        aq[i] = double(q[i]) - a[i];
        ll += ab[i] * ab[i];
        t += ab[i] * aq[i];
    }
    t = ll == 0 ? 0 : std::clamp(t / ll, 0.0, 1.0);
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (a[i] + t * ab[i] - q[i]) * (a[i] + t * ab[i] - q[i]);
    return host::sqrt_f64(d);
}

TEST(SwampBeastTongue, TheFirstStepLaysItStraightAheadUnlit) {
    TongueRig r;
    for (TongueCrawler& e : r.fx().crawlers) e.handle = 7;  // stale entries of an earlier tongue
    const uint32_t seed = r.ctx.seed;
    const float distance = r.step();
    const BeastFxBlock& fx = r.fx();
    EXPECT_EQ(fx.reseed, 0);
    EXPECT_EQ(fx.clear, 0);
    for (const TongueCrawler& e : fx.crawlers) EXPECT_EQ(e.handle, 0u);
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_NEAR(fx.points[k].x.to_host(), 120.0f + 2.8f * static_cast<float>(k), 1e-4f) << k;
        EXPECT_NEAR(fx.points[k].y.to_host(), 120.0f, 1e-4f) << k;
        EXPECT_NEAR(fx.points[k].z.to_host(), 12.0f, 1e-4f) << k;
        EXPECT_LE(fx.brightness[k], 4) << k;
    }
    EXPECT_EQ(fx.brightness[0], 4);
    EXPECT_EQ(fx.brightness[9], 4 - 32 * 9);
    EXPECT_NEAR(distance, 0.0f, 1e-4f);  // the raised hero lies on the tongue
    // The wobble angle: (r - 2048) pi/2 / 2048 from the step's 12-bit field.
    uint32_t s = seed * 1103515245u + 12345u;
    const double yaw = (static_cast<double>((s >> 16) & 0xfffu) - 2048.0) * 1.5707964 / 2048.0;
    EXPECT_NEAR(fx.yaw.to_host(), yaw, 1e-6);
    EXPECT_NEAR(fx.wobble_new.y.to_host(), -0.1 * host::sin_f64(yaw), 1e-6);
    EXPECT_NEAR(fx.wobble_new.z.to_host(), 0.1 * host::cos_f64(yaw), 1e-6);
    EXPECT_EQ(fx.wobble_new.w.to_host(), 1.0f);
    EXPECT_FLOAT_EQ(fx.twist.to_host(), 0.006f);
    // Ring 0 around the root, 0.02 wide.
    for (const Ps2Vec& v : fx.rings[0]) {
        const auto p = at3(v);
        const float dy = p[1] - 120.0f, dz = p[2] - 12.0f;
        EXPECT_NEAR(host::sqrt_f32(dy * dy + dz * dz), 0.02f, 1e-5f);
        EXPECT_NEAR(p[0], 120.0f, 1e-5f);
    }
    // Its draw is queued.
    const DeferredCall want = deferred_call_of(uint32_t{kTongueRecord} << 16 | deferred_kind::kBatches, kTongueBeast);
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    EXPECT_EQ(r.game().deferred.calls[0], want);
}

// The rebuild lays the ten points from the anchor along the beast's first
// matrix row scaled to 2.8, whatever way the beast faces, the row's fourth
// float stepping the w unscaled; with the raised hero ahead on that line the
// first step keeps them there. A zero row stacks them on the anchor.
TEST(SwampBeastTongue, TheRebuildFollowsTheBeastsFirstRow) {
    struct Case {
        const char* what;
        std::array<float, 4> row;
        std::array<float, 4> step;  // from one point to the next
    };
    const Case cases[] = {
        {"along +y", {0, 1, 0, 0}, {0, 2.8f, 0, 0}},
        {"up and along -y", {0, -0.6f, 0.8f, 0.5f}, {0, -0.6f * 2.8f, 0.8f * 2.8f, 0.5f}},
        {"a long row across", {3, -4, 0, 2}, {0.6f * 2.8f, -0.8f * 2.8f, 0, 2}},
        {"a zero row", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    const std::array<float, 4> anchor{117, 123, 12, 1.5f};
    for (const Case& c : cases) {
        TongueRig r;
        r.anchor = ch::point(anchor[0], anchor[1], anchor[2], anchor[3]);
        MobyRecord& m = r.moby(kTongueBeast);
        for (size_t i = 0; i < 4; ++i) m.matrix[i] = ch::w(c.row[i]);
        // The hero 20 along the line (lowered by the 0.6 the tongue aims above him).
        const float k20 = c.step[0] == 0 && c.step[1] == 0 && c.step[2] == 0 ? 0.0f : 20.0f / 2.8f;
        r.hero_at(anchor[0] + k20 * c.step[0], anchor[1] + k20 * c.step[1], anchor[2] + k20 * c.step[2] - 0.6f);
        r.step();
        for (size_t k = 0; k < 10; ++k) {
            const Ps2Vec& p = r.fx().points[k];
            const float fk = static_cast<float>(k);
            EXPECT_NEAR(ch::f(p.x), anchor[0] + fk * c.step[0], 2e-3f) << c.what << " " << k;
            EXPECT_NEAR(ch::f(p.y), anchor[1] + fk * c.step[1], 2e-3f) << c.what << " " << k;
            EXPECT_NEAR(ch::f(p.z), anchor[2] + fk * c.step[2], 2e-3f) << c.what << " " << k;
            EXPECT_NEAR(ch::f(p.w), anchor[3] + fk * c.step[3], 2e-3f) << c.what << " " << k;
        }
    }
}

TEST(SwampBeastTongue, ItReportsItsNearestApproachToTheRaisedHero) {
    struct Case {
        float x, y, z;
    };
    for (const Case c : {Case{140, 120, 11.4f}, Case{130, 126, 8}, Case{110, 100, 8}, Case{150, 150, 20},
                         Case{121, 120, 30}}) {
        TongueRig r;
        r.hero_at(c.x, c.y, c.z);
        float distance = 0;
        for (int t = 0; t < 90; ++t) distance = r.step();
        const std::array<float, 3> target = {c.x, c.y, c.z + 0.6f};
        double best = 1000.0;
        for (size_t k = 1; k < 10; ++k)
            best = std::min(best, segment_distance(at3(r.fx().points[k - 1]), at3(r.fx().points[k]), target));
        EXPECT_NEAR(distance, best, 1e-3) << c.x << " " << c.y;
        EXPECT_LE(distance, 1000.0f);
        // The segments keep their length.
        for (size_t k = 1; k < 6; ++k) {
            const auto a = at3(r.fx().points[k - 1]), b = at3(r.fx().points[k]);
            EXPECT_NEAR(segment_distance(a, a, b), 2.8, 1e-3) << k;
        }
    }
    // The tongue bends toward a hero off its line: its tip ends nearer him.
    TongueRig r;
    r.hero_at(130, 130, 8);
    const float first = r.step();
    float last = first;
    for (int t = 0; t < 60; ++t) last = r.step();
    EXPECT_LT(last, first);
}

TEST(SwampBeastTongue, CrawlersAndDripsStartOnceTheirRingsAreLit) {
    TongueRig r;
    size_t crawlers = 0, drips = 0;
    for (int t = 1; t <= 40; ++t) {
        r.step();
        const size_t c = r.live23(kCrawlerColour), d = r.live23(kDripColour);
        // Ring 1 is lit from step 24 on, ring 2 from step 32.
        if (t < 24) {
            EXPECT_EQ(c, 0u) << t;
        }
        if (t < 32) {
            EXPECT_EQ(d, 0u) << t;
        }
        EXPECT_LE(c, crawlers + 5) << t;
        EXPECT_LE(d, drips + 2) << t;
        if (t == 24) {
            EXPECT_EQ(c, 5u);
        }
        if (t == 32) {
            EXPECT_EQ(d, 2u);
        }
        crawlers = c;
        drips = d;
    }
    EXPECT_GT(crawlers, 20u);
    size_t entries = 0;
    for (const TongueCrawler& e : r.fx().crawlers) {
        if (e.handle == 0) continue;
        ++entries;
        EXPECT_GE(e.segment, 1);
        EXPECT_LE(e.segment, 9);
        EXPECT_LT(e.vertex, 20u);
    }
    EXPECT_EQ(entries, crawlers);
    EXPECT_GE(r.game().particle_types.counts[23], crawlers + drips);  // and those freed at the root
}

// One crawler placed by hand on a lit, straight tongue.
struct CrawlerCase {
    const char* what;
    int16_t segment;
    float travelled, speed;
    bool freed;
    int16_t life;  // after the step, when kept
    int16_t segment_after;
};

TEST(SwampBeastTongue, CrawlersWalkDownTheSegmentsAndLeaveAtTheRoot) {
    const CrawlerCase cases[] = {
        {"past the root", 1, 2.7f, 0.2f, true, 0, 1},
        {"on the first segment", 1, 0.5f, 0.2f, false, 75, 1},
        {"near the root, the life floor", 1, 2.5f, 0.2f, false, 60, 1},
        {"on the second segment", 2, 0.5f, 0.2f, false, 100, 2},
        {"over to the segment below", 3, 2.7f, 0.2f, false, 100, 2},
        {"up the tongue", 6, 1.0f, 0.1f, false, 200, 6},
        {"a segment past the tip counts as the tip", 40, 0.0f, 0.1f, false, 200, 9},
    };
    for (const CrawlerCase& c : cases) {
        TongueRig r;
        r.step();
        r.fx().brightness = {};  // nothing more starts
        r.fx().brightness[0] = -1000;
        const auto [ok, slot] = particle_type23_spawn(r.particles, r.ctx.seed, ch::w(0), ch::w(1), ch::w(1),
                                                      ch::w(1000), ch::point(125, 120, 12), 6, {}, kCrawlerColour);
        ASSERT_TRUE(ok);
        TongueCrawler& e = r.fx().crawlers[3];
        e = {uint64_t{slot} + 1, ch::w(c.travelled), ch::w(0), ch::w(0.25f), ch::w(c.speed), c.segment, 0};
        const uint64_t killed = r.particles.killed_count;
        r.fx().brightness[0] = -1000;
        zezadu_beast_fx_tongue_step(r.ctx, kTongueBeast, r.anchor);
        const Particle& p = r.particles.particles[slot];
        if (c.freed) {
            EXPECT_EQ(e.handle, 0u) << c.what;
            EXPECT_TRUE(p.is_free()) << c.what;
            EXPECT_EQ(r.particles.killed_count, killed + 1) << c.what;
            continue;
        }
        EXPECT_EQ(e.handle, slot + 1u) << c.what;
        EXPECT_EQ(p.frames(), c.life) << c.what;
        EXPECT_EQ(e.segment, c.segment_after) << c.what;
        if (c.segment >= 2 && c.segment <= 9) {
            // On the tube: its distance from the axis is the rings' radius
            // there; the phase moved on by its speed.
            EXPECT_FLOAT_EQ(e.ring_phase.to_host(), 0.25f) << c.what;
            EXPECT_EQ(e.vertex, 0u) << c.what;
        }
    }
}

TEST(SwampBeastTongue, ACrawlerWhoseSlotHoldsAnotherParticleIsDropped) {
    for (const bool freed : {true, false}) {
        TongueRig r;
        r.step();
        r.fx().brightness[0] = -1000;
        const auto [ok, slot] = particle_type23_spawn(r.particles, r.ctx.seed, ch::w(0), ch::w(1), ch::w(1),
                                                      ch::w(1000), ch::point(125, 120, 12), 6, {}, kCrawlerColour);
        ASSERT_TRUE(ok);
        Particle& p = r.particles.particles[slot];
        if (freed) particle_free(r.particles, slot);
        else p.set_u8(0, 21);  // the slot now holds a particle of another type
        const auto before = p.bytes;
        TongueCrawler& e = r.fx().crawlers[0];
        e = {uint64_t{slot} + 1, ch::w(0.5f), ch::w(0), ch::w(0.25f), ch::w(0.2f), 4, 0};
        r.step();
        EXPECT_EQ(e.handle, 0u) << freed;
        EXPECT_EQ(p.bytes, before) << freed;
    }
}

TEST(SwampBeastTongue, TheResetLetsTheCrawlersGoAndStartsTheFade) {
    TongueRig r;
    for (int t = 0; t < 30; ++t) r.step();
    const size_t live = r.live23(kCrawlerColour);
    ASSERT_GT(live, 10u);
    r.game().deferred.calls.clear();
    const size_t events = r.game().moby_events.size();
    zezadu_beast_fx_tongue_reset(r.ctx, kTongueBeast);
    const BeastFxBlock& fx = r.fx();
    EXPECT_EQ(fx.reseed, 1);
    EXPECT_EQ(fx.clear, 1);
    EXPECT_FLOAT_EQ(fx.twist.to_host(), 0.003f);
    for (const TongueCrawler& e : fx.crawlers) EXPECT_EQ(e.handle, 0u);
    // Each crawler flies off for 70 ticks.
    size_t handed = 0;
    for (const Particle& p : r.particles.particles) {
        if (p.is_free() || p.type() != 23 || p.u32(32) != kCrawlerColour) continue;
        ++handed;
        EXPECT_EQ(p.frames(), 70);
        EXPECT_NE(p.u32(48) | p.u32(52) | p.u32(56), 0u);
    }
    EXPECT_EQ(handed, live);
    ASSERT_EQ(r.game().moby_events.size(), events + 1);
    EXPECT_EQ(r.game().moby_events.back().sound, 10);
    EXPECT_EQ(r.game().moby_events.back().slot, kTongueBeast);
    // The fade: the draw queued again while the root ring is lit.
    ASSERT_EQ(r.game().deferred.calls.size(), 1u);
    EXPECT_EQ(r.game().deferred.calls[0].value, kTongueRecord);
    // A second reset quarters the twist.
    zezadu_beast_fx_tongue_reset(r.ctx, kTongueBeast);
    EXPECT_FLOAT_EQ(fx.twist.to_host(), 0.0015f);
    // The next step rebuilds it.
    r.step();
    EXPECT_EQ(fx.reseed, 0);
    EXPECT_EQ(fx.brightness[0], 4);
}

TEST(SwampBeastTongue, AFullQueueDropsTheDraw) {
    TongueRig r;
    for (int i = 0; i < 64; ++i) deferred_push(r.game().deferred, deferred_call_of(1, 0));
    r.step();
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_EQ(r.game().deferred.calls.back(), deferred_call_of(1, 0));
}

// ---- Headless ----------------------------------------------------------------

struct TongueRun : TongueRig {
    TongueRun() { particles.update = particle_update_table(); }
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.02f * static_cast<float>(t);
        hero_at(128.0f + 8.0f * host::cos_f32(a), 120.0f + 10.0f * host::sin_f32(1.3f * a),
                8.0f + 2.0f * host::sin_f32(0.7f * a));
        if (t % 250 == 249) zezadu_beast_fx_tongue_reset(ctx, kTongueBeast);
        else zezadu_beast_fx_tongue_step(ctx, kTongueBeast, anchor);
        game().deferred.calls.clear();
        particles_update(particles, ctx.seed);
    }
};

const test::GoldenDigests kTongueGoldens[] = {
    {"BeastTongue", 600, 0x23c9c760ec8a4273,
     {0x61d7cd1ca0df9d61, 0xed4be901e92faaa1, 0x5d68a6ad27e8573c, 0x7dea9eb07a2563eb, 0x9971bbcd3e6d271e,
      0x28cb500c2431445b, 0xb1ebe64079ea2d09, 0x0584c361e7926110, 0x075fee132e03767c, 0xb812ef170ce1f4d8,
      0x8b71f674a6938f6f}},
};

auto tongue_build = [] { return std::make_unique<TongueRun>(); };
auto tongue_tick = [](std::unique_ptr<TongueRun>& f, uint64_t t) { f->tick(t); };
auto tongue_digest = [](Digest& d, const std::unique_ptr<TongueRun>& f) {
    d.add(f->ctx.seed, f->game(), f->particles.live_count, f->particles.killed_count);
    for (const Particle& p : f->particles.particles) d.add(p.bytes);
};

TEST(SwampBeastTongueHeadless, AChasedHeroRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(tongue_build, tongue_tick, tongue_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(tongue_build, tongue_tick, tongue_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kTongueGoldens, "BeastTongue", digests));
    EXPECT_GT(test::distinct_digests(digests), 590u);
    // Crawlers ride it, and the resets hand them over.
    TongueRun run;
    size_t most = 0, after_reset = 0;
    for (uint64_t t = 0; t < 260; ++t) {
        run.tick(t);
        most = std::max(most, run.live23(kCrawlerColour));
        if (t == 249) after_reset = run.live23(kCrawlerColour);
    }
    EXPECT_GT(most, 30u);
    EXPECT_GT(after_reset, 0u);
    for (const TongueCrawler& e : run.fx().crawlers) EXPECT_EQ(e.handle, 0u);
}

}  // namespace
}  // namespace qz::game
