// Six hundred ticks of test creatures on the arena (floor, ramp, wall,
// ledge, the water pool): a walker going between points, a jumper that
// stomps the ground where it lands, a wanderer, a pack of two that finds its
// target and walks to it, each reacting to the hits it takes, and apart
// from them a creature that a scripted vortex pulls, lets fall, pulls
// again, stores and fires. One digest a tick (the creatures' positions,
// headings, private blocks and animation, the damage table, the events, the
// seed) and one of the captured creature (its moby, its record, the vortex
// fields, its own generator); two runs agree and the run matches its
// recorded digests.
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/classes/capture_tick.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/creature/wander.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::vec;
constexpr uint64_t kWalker = 1, kJumper = 2, kWanderer = 3, kPackA = 4, kPackB = 5, kCaptive = 6;
constexpr uint64_t kWalk = 0, kReact = 96, kJump = 32, kWander = 200;
// The captured creature: its capture record at 96, its turning block at 300.
constexpr uint64_t kRecord = 96, kTurnBlock = 300;
namespace cf = capture_field;
namespace cs = capture_state_value;
using P4 = std::array<float, 4>;

struct Arena : test::ArenaRig {
    Arena() : ArenaRig(6) {
        animated(60);
        ctx.hero.position = point(150, 150, 8, 1);
        ctx.hero.head_point = point(150, 150, 9, 1);
        ctx.hero.look_point = point(150, 150, 8.5f, 1);
        for (uint64_t r = kWalker; r <= kPackB; ++r) {
            MobyRecord& m = moby(r);
            m.class_id = 60;
            m.pvars.assign(260, 0);
            pvar_init_motion_params(m.pvars, kWalk);
            set_pvar_f32(ctx.table, r, kWalk + 60, 0.2f);
            set_pvar_f32(ctx.table, r, kWalk + 64, 0.5f);
            m.pvars[kReact + 8] = static_cast<uint8_t>(r % 4);
        }
        place(kWalker, 100, 100, 8);
        place(kJumper, 120, 110, 8);
        place(kWanderer, 110, 130, 8);
        place(kPackA, 90, 140, 8);
        place(kPackB, 92, 144, 8);
        for (uint64_t r = kWalker; r <= kPackB; ++r) solid(r, 0.6f);
        // The jumper: the hopping creature's set-up with a longer hop.
        creature_init(ctx, kJumper);
        moby(kJumper).pvars.resize(260);
        // The wanderer roams around its start.
        set_pvar_vec(ctx.table, kWanderer, kWander, {110, 130, 8, 0});
        set_pvar_f32(ctx.table, kWanderer, kWander + 16, 0.4f);
        set_pvar_f32(ctx.table, kWanderer, kWander + 20, 0.08f);
        set_pvar_f32(ctx.table, kWanderer, kWander + 24, 0.1f);
        set_pvar_f32(ctx.table, kWanderer, kWander + 28, 6.0f);
        set_pvar_f32(ctx.table, kWanderer, kWander + 32, 4.0f);
        pvar_write_u16(ctx.table, kWanderer, kWander + 44, 10);
        pvar_write_u16(ctx.table, kWanderer, kWander + 46, 40);
        // The captured creature, in the arena's far corner; it draws from a
        // generator of its own, so its run and the others' are checked apart.
        MobyRecord& c = moby(kCaptive);
        c.class_id = 577;
        c.hero_candidate = 1;
        c.state = 0;
        c.pvars.assign(400, 0);
        pvar_write_u16(ctx.table, kCaptive, kRecord + cf::kImpactEvent, 0x8000);
        place(kCaptive, 86, 86, 8);
        ctx.game.held_enemies.active = 0;
        held_set_vortex_axes(ctx.game.held_enemies,
                             {{{w(1), w(0), w(0)}, {w(0), w(1), w(0)}, {w(0), w(0), w(1)}}});
    }

    uint32_t capture_seed = 0x5EED;
    ServicesContext cctx = captive_context();
    uint32_t landings = 0;     // ticks the capture tick answered 1
    std::array<uint32_t, 8> state_ticks{};  // ticks spent in each record state

    ServicesContext captive_context() {
        ServicesContext c = services_context_new(ctx.table, ctx.hero, capture_seed, ctx.classes, ctx.game, 0);
        c.collision_world = ctx.collision_world;
        c.routines = ctx.routines;
        c.particles = ctx.particles;
        c.sound = ctx.sound;
        c.view_position = point(100, 100, 8, 1);
        return c;
    }
    uint16_t capture_state() { return pvar_read_u16(ctx.table, kCaptive, kRecord + cf::kState); }
    void set_capture_state(uint16_t s) { pvar_write_u16(ctx.table, kCaptive, kRecord + cf::kState, s); }
    void set_record_f(uint64_t at, float v) { set_pvar_f32(ctx.table, kCaptive, kRecord + at, v); }

    // The vortex as the weapon would hold it: a pull from tick 20 that lets
    // go at tick 45 (the creature falls), a second pull from tick 120 that
    // takes the creature into the cannon once the lift is done, and at
    // tick 300, with the hero near enough, a shot away from the other
    // creatures that bounces off the floor and rolls over its edge.
    void vortex(uint64_t t) {
        const uint16_t state = capture_state();
        const Vec4 at = vec(moby(kCaptive).position);
        const Vec4 mouth{at[0] + 3.0f, at[1] + 2.0f, 11.0f, 0};
        const bool first_pull = t >= 20 && t < 45, second_pull = t >= 120 && state <= cs::kDrawnIn;
        if ((first_pull || second_pull) && state == cs::kFree) {
            set_capture_state(cs::kPulled);
            set_pvar_vec(ctx.table, kCaptive, kRecord + cf::kMouth, mouth);
        }
        if (first_pull || second_pull) set_record_f(cf::kKeepAlive, 5.0f);
        HeldEnemyState& held = ctx.game.held_enemies;
        if (second_pull && state == cs::kLifted && pvar_f32(ctx.table, kCaptive, kRecord + cf::kProgress) >= 1.0f) {
            const Vec4 m = pvar_vec(ctx.table, kCaptive, kRecord + cf::kMouth);
            held.active = 1;
            held.mouth = {w(m[0]), w(m[1]), w(m[2])};
            held.slots[0] = static_cast<int32_t>(kCaptive + 1);
            held.incoming_count += 1;
            pvar_write_u16(ctx.table, kCaptive, kRecord + cf::kSlot, 0);
            set_capture_state(cs::kDrawnIn);
            const float dx = m[0] - at[0], dy = m[1] - at[1], dz = m[2] - at[2];
            set_record_f(cf::kStartDistance, host::sqrt_f32(dx * dx + dy * dy + dz * dz));
            set_record_f(cf::kProgress, 0.0f);
            moby(kCaptive).anim.speed = formats::ps2::kOne;
        }
        if (state == cs::kStored && t == 300) {
            const Vec4 m = pvar_vec(ctx.table, kCaptive, kRecord + cf::kMouth);
            held.active = 0;
            held.slots[0] = 0;
            held.held_count -= 1;
            moby(kCaptive).position = point(m[0], m[1], m[2], 1);
            set_pvar_vec(ctx.table, kCaptive, kRecord + cf::kVelocity, {-0.3f, -0.1f, -0.05f, 0});
            pvar_write_u32(ctx.table, kCaptive, kRecord + cf::kCountdown, 300);
            set_record_f(cf::kRadius, 0.4f);
            set_record_f(cf::kRegrowth, 0.05f);
            set_capture_state(cs::kFired);
        }
    }

    void captive_tick(uint64_t t) {
        if (moby(kCaptive).state >= moby_state::kRemovedStatic) return;
        cctx.frame = t;
        vortex(t);
        const uint16_t state = capture_state();
        if (state < state_ticks.size()) ++state_ticks[state];
        if (capture_tick(cctx, kCaptive, kTurnBlock) == 1) {
            ++landings;
            set_capture_state(cs::kFree);  // its class update takes over
        }
    }

    // A hit the creature holds this tick, if any.
    void react(uint64_t r) {
        const uint8_t slot = moby(r).damage_slot;
        if (slot == 255) return;
        HitReaction out;
        creature_hit_react(out, ctx, r, game().damage_table.records[slot], kReact, 0, 4);
        moby(r).damage_slot = 255;
    }

    void tick(uint64_t t) {
        ctx.frame = t;
        // The hero walks a slow circle through the arena.
        const float a = 0.01f * static_cast<float>(t);
        ctx.hero.position = point(130 + 20 * host::cos_f32(a), 130 + 20 * host::sin_f32(a), 8, 1);

        P4 made{};
        const bool out = ((t / 150) & 1) != 0;
        creature_goto_point(ctx, kWalker, kWalk, out ? P4{150, 100, 8, 0} : P4{100, 100, 8, 0}, made);
        react(kWalker);

        const uint32_t bits = creature_jump_step(ctx, kJumper, kJump);
        if ((bits & jump_bits::kLanded) != 0 && pvar_read_u16(ctx.table, kJumper, kJump + 62) == jump_phase::kLanded &&
            t % 40 == 0) {
            AreaHit hit;
            hit.source = kJumper;
            hit.strength = w(2.0f);
            hit.push_size = 0.3f;
            hit.push_height = 0.2f;
            hit.flags = 0x10000;
            hit.reaction_class = 2;
            hit.severity = 1;
            area_hit(ctx, w(6.0f), moby(kJumper).position, hit);
            creature_jump_start(ctx, kJumper, kJump, 0.7f * static_cast<float>(t / 40), 1, 5, 0);
        }
        react(kJumper);

        creature_wander_step(ctx, kWanderer, 0.5f, 0.5f, kWander);
        react(kWanderer);

        for (uint64_t r : {kPackA, kPackB}) {
            TargetPick target;
            creature_find_target(target, ctx, r, 40.0f, {}, 0, 0);
            if (target.found != 0) {
                creature_goto_point(ctx, r, kWalk, vec(target.position), made);
            }
            react(r);
        }
        // The pack bites whoever stands close in front of it.
        if (t % 25 == 0) collision_query_objects_ctx(ctx, w(1.5f), w(1.0f), 0.2f, kPackA, moby(kPackA).position, 0x10, 1,
                                                     1, 16);
        for (uint64_t r = kWalker; r <= kPackB; ++r) follow(r);
        captive_tick(t);
    }
};

std::unique_ptr<Arena> build() { return std::make_unique<Arena>(); }
void tick(std::unique_ptr<Arena>& a, uint64_t t) { a->tick(t); }
void digest(Digest& d, const std::unique_ptr<Arena>& a) {
    for (uint64_t r = kWalker; r <= kPackB; ++r) {
        const MobyRecord& m = a->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.anim.speed, m.anim.target_sequence, m.state, m.damage_slot);
    }
    for (const DamageRecord& r : a->ctx.game.damage_table.records)
        d.add(r.source_kind, r.source, r.hit_point, r.direction, r.target, r.hit_kind, r.strength, r.direction_present,
              r.extra_index, r.hit_value, r.marker, r.byte_a, r.byte_b);
    d.add(a->ctx.game.damage_table.head, uint64_t{a->ctx.game.moby_events.size()}, a->ctx.seed);
}

void capture_digest(Digest& d, const std::unique_ptr<Arena>& a) {
    const MobyRecord& m = a->ctx.table[kCaptive];
    d.add(m.position, m.rotation, m.matrix, m.scale, m.pvars, m.anim.speed, m.state, m.flags, m.kept_in_grid,
          m.always_active);
    const HeldEnemyState& h = a->ctx.game.held_enemies;
    d.add(h.held_count, h.incoming_count, h.status_word, h.status_a, h.status_b, h.status_c, h.burst_count);
    d.add(uint64_t{a->ctx.game.shake_requests.size()}, a->capture_seed, a->landings);
}

constexpr uint64_t kTicks = 600;

// Every 50th tick's digest of the run as recorded. A change that alters the
// creatures' behaviour on purpose records them anew from the failure message.
const std::array<uint64_t, 12> kRecorded = {
    0xc76fa583719a7bc6, 0xb7aed83c46a373e5, 0xe5b1b2072bda3f3f,
    0xda87f3eaf7a25f7d, 0x35744a49088bd8f8, 0xc3e1ccfebc3da7a5,
    0x93c9fd59085c67a4, 0xc5271f42b47193c5, 0x451cc2c9812ac2d7,
    0x5cff07368c0b3010, 0xfb690b96e0b86dac, 0x5b9b19f5ab2af4f7,
};

// The same for the captured creature.
const std::array<uint64_t, 12> kRecordedCapture = {
    0x1414a110d32a51bf, 0x71c79fd80b0831af, 0x721db0539d67c7a4,
    0x721db0539d67c7a4, 0x721db0539d67c7a4, 0x721db0539d67c7a4,
    0x9a21fcbe6dcac55a, 0xd2e895dbad5da622, 0xd2e895dbad5da622,
    0xd2e895dbad5da622, 0xd2e895dbad5da622, 0xd2e895dbad5da622,
};

// The two runs pinned whole (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kCreatureGoldens[] = {
    {"CreatureHeadless.TheRun", 600, 0x06812fec442adf32,
     {0xf7333bad8a617a9b, 0x7f7b9db9041555dd, 0x5579bc80dc4ba09a, 0x2b7bda8a5665de8e, 0xdea20654080b1585,
      0xa7238c8b5246f3aa, 0x9e8d7f26b34981ea, 0xd97a2cbe51e4568a, 0x8cd15940efd88934, 0x008cbcc9754943f0,
      0x5b9b19f5ab2af4f7}},
    {"CreatureHeadless.TheCapturedCreature", 600, 0xef9656e435fff83a,
     {0x3bb277d1b0719e46, 0xdf52b31c8669aaa3, 0x7f4e4fdf0e134be3, 0x721db0539d67c7a4, 0x721db0539d67c7a4,
      0xc0885aaae8ddc776, 0x44fd55cbaa58f996, 0xd2e895dbad5da622, 0xd2e895dbad5da622, 0xd2e895dbad5da622,
      0xd2e895dbad5da622}},
};

TEST(CreatureHeadless, TwoRunsGiveTheSameDigests) {
    EXPECT_TRUE(test::runs_repeatably(build, tick, digest, kTicks));
    EXPECT_TRUE(test::runs_repeatably(build, tick, capture_digest, kTicks));
}

TEST(CreatureHeadless, TheCapturedCreatureMatchesItsRecordedDigests) {
    const std::vector<uint64_t> digests = test::run_headless(build, tick, capture_digest, kTicks);
    std::string got;
    for (size_t i = 0; i < kRecordedCapture.size(); ++i) got += fmt::format("0x{:016x}, ", digests[50 * i + 49]);
    for (size_t i = 0; i < kRecordedCapture.size(); ++i)
        EXPECT_EQ(digests[50 * i + 49], kRecordedCapture[i]) << "tick " << 50 * i + 49 << "; the run gives " << got;
    EXPECT_TRUE(test::matches_golden(kCreatureGoldens, "CreatureHeadless.TheCapturedCreature", digests));
}

TEST(CreatureHeadless, TheCapturedCreatureGoesThroughEveryState) {
    Arena a;
    for (uint64_t t = 0; t < kTicks; ++t) a.tick(t);
    for (uint16_t s = cs::kPulled; s <= cs::kDropped; ++s) EXPECT_GT(a.state_ticks[s], 0u) << "state " << s;
    EXPECT_EQ(a.landings, 1u) << "the fall ends on the floor once";
    EXPECT_EQ(a.game().held_enemies.held_count, 0u) << "stored once, fired once";
    EXPECT_EQ(a.capture_state(), cs::kFree) << "the shot ended";
    EXPECT_GE(a.moby(kCaptive).state, moby_state::kRemovedStatic) << "and the creature is gone";
}

TEST(CreatureHeadless, TheRunMatchesItsRecordedDigests) {
    const std::vector<uint64_t> digests = test::run_headless(build, tick, digest, kTicks);
    std::string got;
    for (size_t i = 0; i < kRecorded.size(); ++i) got += fmt::format("0x{:016x}, ", digests[50 * i + 49]);
    for (size_t i = 0; i < kRecorded.size(); ++i)
        EXPECT_EQ(digests[50 * i + 49], kRecorded[i]) << "tick " << 50 * i + 49 << "; the run gives " << got;
    EXPECT_TRUE(test::matches_golden(kCreatureGoldens, "CreatureHeadless.TheRun", digests));
}

TEST(CreatureHeadless, TheCreaturesMoveAndHitEachOther) {
    Arena a;
    const Vec4 walker0 = vec(a.moby(kWalker).position), wanderer0 = vec(a.moby(kWanderer).position);
    const size_t head0 = a.game().damage_table.head;
    int jumps = 0, stomps = 0;
    for (uint64_t t = 0; t < kTicks; ++t) {
        const uint16_t phase = pvar_read_u16(a.ctx.table, kJumper, kJump + 62);
        const uint8_t head = a.game().damage_table.head;
        a.tick(t);
        if (phase == jump_phase::kLanded && pvar_read_u16(a.ctx.table, kJumper, kJump + 62) == jump_phase::kRising) {
            ++jumps;
            if (a.game().damage_table.head != head) ++stomps;
        }
    }
    EXPECT_GT(jumps, 3);
    EXPECT_GT(stomps, 0) << "a landing hit someone";
    EXPECT_NE(vec(a.moby(kWalker).position)[0], walker0[0]);
    EXPECT_NE(vec(a.moby(kWanderer).position), wanderer0);
    EXPECT_NE(a.game().damage_table.head, head0) << "hits were written";
    for (uint64_t r = kWalker; r <= kPackB; ++r) {
        const Vec4 p = vec(a.moby(r).position);
        EXPECT_GT(p[2], 3.0f) << r << " stays on the arena";
        EXPECT_LT(p[2], 20.0f) << r;
    }
}

}  // namespace
}  // namespace qz::game
