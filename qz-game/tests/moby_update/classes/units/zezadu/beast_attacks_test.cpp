// The swamp beast's attacks: the beam at the hero's platform (its start,
// its charge, its run out to the platform and the sweep of its end, its
// calls for the effect record), the glob burst (its timer, its aim, its end
// after the twenty-first), the chase's end by the phase's reach, the
// stomp's rings with their sparks and shakes, the fire line laid ahead of
// the hero and swept; and a headless run of the four.
#include "qz-game/src/moby_update/classes/units/zezadu/beast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/beast_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type61.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/swamp_arena.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace pv = beast_pv;
namespace st = beast_state;
constexpr uint64_t kAttackBeast = 1, kAttackPlatform = 3;

struct AttackRig : test::SwampArena {
    explicit AttackRig(uint8_t state, float health = 30.0f) {
        run.install(ctx, nullptr);
        animated(kSwampBeastClass, 15, 240);
        beast(kAttackBeast, state, health, 30);
        swamp_paths(kAttackBeast);
        MobyArray& t = ctx.table;
        for (uint64_t at : {pv::kStompCool, pv::kCloseCool, pv::kFireCool, pv::kTongueCool})
            pvar_write_u16(t, kAttackBeast, at, 1000);
        me().anim.speed = ch::w(1.0f);
        ctx.seed = 0xa77acu;
    }
    MobyRecord& me() { return moby(kAttackBeast); }
    float pf(uint64_t at) { return ch::pvar_f32(ctx.table, kAttackBeast, at); }
    int32_t pi(uint64_t at) { return ch::pvar_i32(ctx.table, kAttackBeast, at); }
    int16_t ps(uint64_t at) { return ch::pvar_i16(ctx.table, kAttackBeast, at); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kAttackBeast, at, static_cast<uint32_t>(v)); }
    void tick() { tick_beast(kAttackBeast); }
    int count_class(uint16_t cls) {
        int n = 0;
        for (uint64_t i = 0; i < ctx.table.size(); ++i)
            if (!gone(i) && moby(i).class_id == cls) ++n;
        return n;
    }
    // The hero on a class-1113 platform at the point.
    void on_platform(float x, float y, float z) {
        MobyRecord& p = moby(kAttackPlatform);
        p.class_id = 1113;
        p.state = 1;
        place(kAttackPlatform, x, y, z);
        hero_at(x, y, z + 1.0f);
        ctx.hero.ground_hit_kind = 1;
        ctx.hero.ground_hit_moby = kAttackPlatform;
        ctx.hero.ground_height = ch::w(z + 1.0f);
    }
};

TEST(SwampBeastBeam, ItStartsAtTheHerosPlatform) {
    for (const bool supported : {true, false}) {
        AttackRig r(st::kIdle);
        r.on_platform(135, 125, 11);
        if (!supported) r.ctx.hero.ground_hit_kind = 0;
        r.set_i(356, 4);
        ch::set_pvar_vec(r.ctx.table, kAttackBeast, 336, {1, 2, 3, 4});
        beast_beam_start(r.ctx.table, r.ctx.hero, kAttackBeast);
        EXPECT_EQ(r.me().state, st::kBeam);
        EXPECT_EQ(r.pi(356), 0);
        const ch::Vec4 want = supported ? ch::Vec4{135, 125, 14, 0} : ch::Vec4{1, 2, 3, 4};
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kAttackBeast, 336), want) << supported;
    }
}

// The beam's steps: the charge (sequence 7), its start between the jaws at
// frame 9.5 aimed at the target, its run out a unit a tick (with the
// effect's step and draw queued) to the target's distance, the sweep of its
// start toward its end, and the rest.
TEST(SwampBeastBeam, ItRunsOutToThePlatformAndDiesAway) {
    AttackRig r(st::kIdle);
    r.on_platform(132, 124, 8);
    beast_beam_start(r.ctx.table, r.ctx.hero, kAttackBeast);
    const uint16_t record = unit_record_at(7, beast_fx_hook::kBeam).value_or(0xffff);
    ASSERT_NE(record, 0xffff);
    std::array<int, 6> ticks_in{};
    int queued_ticks = 0;
    float longest = 0;
    for (int i = 0; i < 400 && r.me().state == st::kBeam; ++i) {
        const int32_t step = r.pi(356);
        r.game().deferred = {};
        r.tick();
        if (step >= 0 && step < 6) ++ticks_in[static_cast<size_t>(step)];
        const auto& calls = r.game().deferred.calls;
        const bool queued = calls.size() >= 2 && calls[calls.size() - 2].kind == deferred_kind::kFrameHook &&
                            calls.back().kind == deferred_kind::kBatches && calls.back().value == record;
        if (queued) ++queued_ticks;
        EXPECT_EQ(queued, step == 3 || step == 4) << i;
        if (step == 2 && r.pi(356) == 3) {
            EXPECT_EQ(r.me().anim.target_sequence, 7);
        }
        longest = std::max(longest, r.pf(364));
        if (step == 1 && r.pi(356) == 2) {
            // Aimed from between the jaws (the beast's origin here) at the target.
            const ch::Vec4 d = ch::pvar_vec(r.ctx.table, kAttackBeast, 304);
            const float n = std::hypot(12.0f, 4.0f, 3.0f);
            EXPECT_NEAR(d[0], 12.0f / n, 1e-5f);
            EXPECT_NEAR(d[1], 4.0f / n, 1e-5f);
            EXPECT_NEAR(d[2], 3.0f / n, 1e-5f);
        }
    }
    EXPECT_EQ(r.me().state, st::kIdle);
    // Out a unit a tick to the target's 2-D distance (12.65).
    EXPECT_EQ(ticks_in[3], 13);
    EXPECT_EQ(longest, 13.0f);
    EXPECT_GT(ticks_in[1], 5);  // the charge to frame 9.5
    EXPECT_GT(ticks_in[2], 15);  // to frame 31.5
    EXPECT_GT(ticks_in[4], 0);
    EXPECT_EQ(ticks_in[5], 1);
    EXPECT_EQ(queued_ticks, ticks_in[3] + ticks_in[4]);
    // The light of the sweep.
    EXPECT_NE(r.ps(pv::kLightSlot), -1);
}

// The glob burst: the timer holds it; each glob leaves from alternate jaws
// toward the target at 0.15 a tick, never climbing; the twenty-first ends
// the burst.
TEST(SwampBeastGlobs, TheBurstAimsAndEnds) {
    struct Case {
        const char* what;
        int32_t timer, count;
        bool glob;
        uint8_t state_after;
        int32_t timer_after;
    };
    const Case cases[] = {
        {"held by the timer", 5, 0, false, st::kChase, 4},
        {"timer at 1", 1, 0, true, st::kChase, 9},
        {"the twentieth", 0, 19, true, st::kChase, 9},
        {"the twenty-first ends it", 0, 20, true, st::kIdle, 30},
    };
    for (const Case& c : cases) {
        AttackRig r(st::kChase);
        r.set_i(352, c.timer);
        r.set_i(356, c.count);
        const Ps2Vec target = ch::point(130, 124, 12, 0);
        const uint8_t s = beast_spit_globs(r.ctx, kAttackBeast, target);
        r.me().state = s;
        EXPECT_EQ(s, c.state_after) << c.what;
        EXPECT_EQ(r.pi(352), c.timer_after) << c.what;
        EXPECT_EQ(r.count_class(1049), c.glob ? 1 : 0) << c.what;
        EXPECT_EQ(r.pi(356), c.glob ? c.count + 1 : c.count) << c.what;
        if (c.state_after == st::kIdle) {
            EXPECT_EQ(r.ps(pv::kCloseCool), 35) << c.what;
        }
        if (!c.glob) continue;
        for (uint64_t i = 0; i < r.ctx.table.size(); ++i) {
            if (r.gone(i) || r.moby(i).class_id != 1049) continue;
            const ch::Vec4 v = ch::pvar_vec(r.ctx.table, i, 0);
            EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 0.15f, 1e-6f) << c.what;
            EXPECT_EQ(v[2], 0.0f) << c.what;  // the climb is cut to level
            EXPECT_NEAR(v[1] / v[0], 4.0f / 10.0f, 1e-5f) << c.what;
        }
        EXPECT_NE(r.ps(pv::kLightSlot), -1) << c.what;
    }
}

// The chase ends when the target is beyond the phase's reach: 13 fresh, 20
// once hit; never in a used-up third.
TEST(SwampBeastGlobs, TheChaseEndsBeyondThePhasesReach) {
    struct Case {
        uint8_t phase;
        float distance;
        bool ends;
    };
    const Case cases[] = {{0, 12.5f, false}, {0, 13.5f, true}, {1, 19.5f, false},
                          {1, 20.5f, true},  {2, 28.0f, false}, {3, 13.5f, true}};
    for (const Case& c : cases) {
        AttackRig r(st::kChase);
        r.me().scene_state = c.phase;
        r.set_i(352, 50);
        r.hero_at(120.0f + c.distance, 120.0f);
        r.tick();
        EXPECT_EQ(r.me().state, c.ends ? st::kIdle : st::kChase) << int(c.phase) << " " << c.distance;
    }
}

// The attack rig with the real particle system, and the live particles of
// a type that were not yet live before.
struct ParticleAttackRig : AttackRig {
    ParticleSystem particles;
    std::set<uint32_t> known;
    explicit ParticleAttackRig(uint8_t state) : AttackRig(state) {
        run.routines.particles = default_moby_routines().particles;
        ctx.particles = &particles;
    }
    std::vector<const Particle*> fresh(uint8_t type) {
        std::vector<const Particle*> out;
        for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
            const Particle& p = particles.particles[i];
            if (p.is_free() || p.type() != type || known.count(i) != 0) continue;
            known.insert(i);
            out.push_back(&p);
        }
        return out;
    }
};

// While it chases, the beast breathes a flare out of one side of its jaws
// (joint list 0) on every sixth frame and out of the other (1) two frames
// later, each of size 600000 on the beast, pulled 5 toward the view.
TEST(SwampBeastGlobs, ItsChaseBreathFlaresOnASixFrameBeat) {
    ParticleAttackRig r(st::kChase);
    r.set_i(352, 50);
    r.hero_at(130.0f, 120.0f);
    std::vector<std::pair<uint64_t, uint16_t>> breaths;  // frame, joint list
    for (uint64_t frame = 0; frame < 14; ++frame) {
        r.ctx.frame = frame;
        r.tick();
        for (const Particle* p : r.fresh(61)) {
            breaths.emplace_back(frame, p->u16(flare61::kJoint));
            EXPECT_EQ(p->u32(flare61::kReference), kAttackBeast + 1) << frame;
            EXPECT_EQ(p->f32(12).to_host(), 600000.0f) << frame;
            EXPECT_EQ(p->f32(flare61::kPull).to_host(), 5.0f) << frame;
        }
    }
    EXPECT_EQ(breaths, (std::vector<std::pair<uint64_t, uint16_t>>{{0, 0}, {2, 1}, {6, 0}, {8, 1}, {12, 0}}));
}

// Each stomp throws its 55 sparks out of the stomping foot (in this rig
// both feet lie at the beast's origin): every spark starts 0.75 along its
// own flight from one point, the foot's, 0.1 over the beast's feet, and
// flies a twelfth of a unit a tick, rising at 22.5 to 45 degrees (the
// 55 spread over the whole of that), the headings all round.
TEST(SwampBeastStomp, ItsSparksFlyUpAndOutOfTheFoot) {
    ParticleAttackRig r(st::kStomp);
    moby_play_anim(r.ctx, kAttackBeast, 4, 0, 0);
    const float feet = r.me().position.z.to_host();
    for (int stomp = 0; stomp < 2; ++stomp) {
        const int rings = r.count_class(1046);
        for (int n = 0; n < 200 && r.count_class(1046) == rings; ++n) r.tick();
        const std::vector<const Particle*> sparks = r.fresh(65);
        ASSERT_EQ(sparks.size(), 55u) << stomp;
        std::array<int, 4> quadrants{};
        std::array<float, 3> origin{};
        float lowest = 10.0f, highest = -10.0f;
        for (size_t k = 0; k < sparks.size(); ++k) {
            const Particle& p = *sparks[k];
            const std::array<float, 3> v = {p.f32(32).to_host(), p.f32(36).to_host(), p.f32(40).to_host()};
            const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            EXPECT_NEAR(speed, 1.0f / 12.0f, 1e-6f) << stomp << " " << k;
            const float rise = std::asin(std::clamp(v[2] / speed, -1.0f, 1.0f));
            EXPECT_GE(rise, 0.39269909f - 1e-4f) << stomp << " " << k;
            EXPECT_LE(rise, 0.78539819f + 1e-4f) << stomp << " " << k;
            lowest = std::min(lowest, rise);
            highest = std::max(highest, rise);
            ++quadrants[(v[0] < 0 ? 1 : 0) + (v[1] < 0 ? 2 : 0)];
            const std::array<float, 3> o = {p.f32(16).to_host() - 9.0f * v[0], p.f32(20).to_host() - 9.0f * v[1],
                                            p.f32(24).to_host() - 9.0f * v[2]};
            if (k == 0) origin = o;
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(o[i], origin[i], 2e-5f) << "one point: " << stomp << " " << k;
        }
        EXPECT_LT(lowest, 0.39269909f + 0.03f) << stomp;
        EXPECT_GT(highest, 0.78539819f - 0.03f) << stomp;
        EXPECT_NEAR(origin[0], r.me().position.x.to_host(), 2e-5f) << stomp;
        EXPECT_NEAR(origin[1], r.me().position.y.to_host(), 2e-5f) << stomp;
        EXPECT_NEAR(origin[2], feet + 0.1f, 2e-5f) << stomp;
        for (const int q : quadrants) EXPECT_GT(q, 3) << "headings all round: " << stomp;
    }
}

// The stomp: a stomp at frames 31, 67 and 101, each a ring at the beast,
// 55 sparks and the shakes; once three are done, frame 51 ends it with its
// cool-downs, so a sequence that wraps first stomps at 31 once more.
TEST(SwampBeastStomp, ThreeStompsThenRest) {
    AttackRig r(st::kStomp);
    moby_play_anim(r.ctx, kAttackBeast, 4, 0, 0);
    std::vector<int> rings;
    std::vector<size_t> shakes;
    int ticks = 0;
    while (r.me().state == st::kStomp && ticks < 500) {
        const int before = r.count_class(1046);
        const size_t shaken = r.game().shake_requests.size();
        r.tick();
        if (r.count_class(1046) > before) {
            rings.push_back(ticks);
            shakes.push_back(r.game().shake_requests.size() - shaken);
        }
        ++ticks;
    }
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_EQ(rings[1] - rings[0], 36);  // frames 31, 67, 101
    EXPECT_EQ(rings[2] - rings[1], 34);
    EXPECT_EQ(rings[3] - rings[2], 240 - 101 + 31);  // 31 of the next round
    EXPECT_EQ(ticks - 1 - rings[3], 20);              // and 51
    EXPECT_EQ(shakes, (std::vector<size_t>{2, 2, 2, 2}));  // the ring's and the stomp's
    EXPECT_EQ(r.game().particle_types.counts[65], 220u);
    EXPECT_EQ(r.me().state, st::kIdle);
    EXPECT_EQ(r.pi(356), 4);
    EXPECT_EQ(r.ps(pv::kStompCool), 60);
    EXPECT_EQ(r.pi(352), 55);
    EXPECT_EQ(r.me().anim.speed.to_host(), 1.0f);
    EXPECT_NE(r.ps(pv::kLightSlot), -1);
}

// The fire line: laid across the hero's path with its middle 40 frames
// ahead of him, from the near end (toward the beast, to one side) to the
// far end, then swept a sixtieth a tick with the effect's calls queued;
// then the rest with its cool-down.
TEST(SwampBeastFireLine, ItIsLaidAheadOfTheHeroAndSwept) {
    AttackRig r(st::kFireLine);
    r.hero_at(130, 120);
    r.moby(r.ctx.hero_slot).rotation.z = ch::w(1.5707964f);  // facing +y
    r.ctx.hero.frame_displacement = ch::point(0.05f, 0, 0, 0);
    moby_play_anim(r.ctx, kAttackBeast, 5, 0, 0);
    const uint16_t record = unit_record_at(7, beast_fx_hook::kFireLine).value_or(0xffff);
    ASSERT_NE(record, 0xffff);
    int ticks = 0;
    while (r.pi(356) == 0 && ticks < 10) {
        r.tick();
        ++ticks;
    }
    ASSERT_EQ(r.pi(356), 1);
    EXPECT_EQ(r.ps(pv::kLightKind), 2);  // the charge's light
    const ch::Vec4 a = ch::pvar_vec(r.ctx.table, kAttackBeast, 272), b = ch::pvar_vec(r.ctx.table, kAttackBeast, 288);
    EXPECT_NEAR(a[0], 126.925f, 1e-4f);
    EXPECT_NEAR(a[1], 114.0f, 1e-4f);
    EXPECT_NEAR(b[0], 136.925f, 1e-4f);
    EXPECT_NEAR(b[1], 126.0f, 1e-4f);
    EXPECT_EQ(a[2], b[2]);  // both on the ground under the hero
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kAttackBeast, 320), a);
    const ch::Vec4 step = ch::pvar_vec(r.ctx.table, kAttackBeast, 304);
    EXPECT_NEAR(step[0], 10.0f / 60.0f, 1e-6f);
    EXPECT_NEAR(step[1], 12.0f / 60.0f, 1e-6f);
    EXPECT_EQ(ch::pvar_vec(r.ctx.table, kAttackBeast, 336)[3], 0.0f);
    const int32_t start = r.pi(352);
    int swept = 0;
    while (r.me().state == st::kFireLine && swept < 200) {
        r.game().deferred = {};
        r.tick();
        const auto& calls = r.game().deferred.calls;
        if (calls.size() >= 2 && calls.back().value == record && calls.back().kind == deferred_kind::kBatches) ++swept;
    }
    EXPECT_EQ(swept, 60 - start - 1);
    EXPECT_EQ(r.me().state, st::kIdle);
    EXPECT_EQ(r.ps(pv::kFireCool), 240);
    EXPECT_EQ(r.pi(352), 200);
    EXPECT_EQ(r.pi(356), 0);
    const ch::Vec4 end = ch::pvar_vec(r.ctx.table, kAttackBeast, 320);
    EXPECT_NEAR(end[0], a[0] + static_cast<float>(swept) * step[0], 1e-3f);
}

// ---- Headless --------------------------------------------------------------

// The beam at a platform, a stomp, a chase with its globs and a fire line,
// each started in turn while the hero moves about.
struct AttackRun : AttackRig {
    AttackRun() : AttackRig(st::kIdle) {}
    void step(uint64_t t) {
        ctx.frame = t;
        const float f = static_cast<float>(t % 300);
        if (t % 1200 < 300) on_platform(132.0f - 0.02f * f, 124.0f + 0.01f * f, 8.0f);
        else {
            hero_at(128.0f + 0.01f * f, 118.0f + 0.02f * f);
            ctx.hero.ground_hit_kind = 0;
            ctx.hero.frame_displacement = ch::point(0.01f, 0.02f, 0, 0);
        }
        if (t % 1200 == 0) beast_beam_start(ctx.table, ctx.hero, kAttackBeast);
        if (t % 1200 == 300) {
            set_i(356, 0);
            moby_play_anim(ctx, kAttackBeast, 4, 0, 0);
            me().state = st::kStomp;
        }
        if (t % 1200 == 600) {
            set_i(356, 0);
            set_i(352, 0);
            me().state = st::kChase;
        }
        if (t % 1200 == 900) {
            set_i(356, 0);
            set_i(352, 0);
            moby_play_anim(ctx, kAttackBeast, 5, 0, 0);
            me().state = st::kFireLine;
        }
        tick();
    }
};

const test::GoldenDigests kBeastAttackGoldens[] = {
    {"BeastAttacks", 1200, 0xf1b07019d2456ab9,
     {0x1d5de4dd606b9ac7, 0x659cb76792010902, 0xafff1ece45146ff1, 0x7c94ee857b5100a6, 0xe8015989548722df,
      0xc2e1bd4b2bbaa48b, 0x09b9aad1e3af546f, 0x8a61d572f13c5683, 0x9f02a1cba0adb46e, 0x974b69af4b2155b7,
      0x2089faa656ff904d, 0x2bf93d77f3767ca2, 0xca5a556a28c2845f, 0x518623055861f437, 0x02791f64a52b9b4f,
      0xe18763c5bf428593, 0x7b02bfd545b93ecb, 0x53e708fa23261e0a, 0xc36c8c657da2138c, 0x2f22d267875a3460,
      0x5df78096ed9053e1}},
};

auto attack_build = [] { return std::make_unique<AttackRun>(); };
auto attack_tick = [](std::unique_ptr<AttackRun>& f, uint64_t t) { f->step(t); };
auto attack_digest = [](Digest& d, const std::unique_ptr<AttackRun>& f) {
    const MobyRecord& m = f->ctx.table[kAttackBeast];
    d.add(m.position, m.rotation, m.pvars, m.state, m.scene_state, m.anim.target_sequence);
    d.add(f->ctx.seed, f->game());
};

TEST(SwampBeastAttacksHeadless, BeamStompAndChaseRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(attack_build, attack_tick, attack_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(attack_build, attack_tick, attack_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kBeastAttackGoldens, "BeastAttacks", digests));
    EXPECT_GT(test::distinct_digests(digests), 1000u);
}

TEST(SwampBeastAttacksHeadless, EachAttackRunsItsCourse) {
    AttackRun run;
    std::array<int, 17> seen{};
    for (uint64_t t = 0; t < 1200; ++t) {
        run.step(t);
        if (run.me().state < seen.size()) ++seen[run.me().state];
    }
    for (uint8_t s : {st::kBeam, st::kStomp, st::kChase, st::kFireLine, st::kIdle}) EXPECT_GT(seen[s], 10) << int(s);
    EXPECT_GT(run.count_class(1049), 0);
    EXPECT_GT(run.game().particle_types.counts[65], 0u);
}

}  // namespace
}  // namespace qz::game
