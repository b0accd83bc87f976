// 600 game ticks of a level with a test class that throws the debris types
// (12, 15, 16, 25, 65) and the glows (2, 13, 14, 18, 28, 32, 39, 55) in turn
// over a floor of collision, as the game steps them: the moby run ends with
// the particles' moby step, the hero effects hook copies the frame, view and
// hero values in and runs the update pass with the game's seed. Per tick one
// digest of the pool, its counts and the seed; two runs agree, and the
// digests are pinned.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <vector>

#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type02.hpp"
#include "qz-game/src/particles/type12.hpp"
#include "qz-game/src/particles/type14.hpp"
#include "qz-game/src/particles/type15.hpp"
#include "qz-game/src/particles/type16.hpp"
#include "qz-game/src/particles/type18.hpp"
#include "qz-game/src/particles/type25.hpp"
#include "qz-game/src/particles/type28.hpp"
#include "qz-game/src/particles/type32.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/particle_run.hpp"
#include "qz-game/tests/support/tick_level.hpp"

namespace qz::game::test {
namespace {

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const GoldenDigests kGlowDebrisGoldens[] = {
    {"GlowDebrisRun.SixHundredTicks", 600, 0xc2812e34e3c4bb5e,
     {0x672365806a9eef2b, 0xca970a10eb3e67d6, 0x152a254669c9cc0f, 0x4998ebff65160e3c, 0x8ba01be36345e78d,
      0x8bf339c73ee07134, 0x09d317b32b6593bb, 0x5a8281a68245588e, 0xe6dcf303e3fbc94d, 0x86e37e6253190a60,
      0xc7aec4d900c2db47}},
};

constexpr uint32_t kGdKind = 41;  // the kind the test class takes over
// The constructor sets up this row of the moby records for the test class.
constexpr uint64_t kGdRow = tick_rows::kFirstPlain;

Ps2Float gd_f(float v) { return Ps2Float::from_host(v); }

// Fills a pool slot by hand for types 14 and 39, writing fields at their byte offsets. With no
// slot free it leaves quietly and the glow is just not laid.
void gd_in_place(ParticleSystem& ps, uint8_t type, const Ps2Vec& where, uint64_t row) {
    const auto [ok, s] = particle_alloc(ps, type);
    if (!ok) return;
    Particle& p = at(ps.particles, s);
    p.set_u8(3, 72);
    p.set_u32(4, 0x40FFFFFFu);
    p.set_f32(12, gd_f(20000.0f));
    p.set_vec4(16, where);
    // Word 36 differs between the two: for type 14 it is a flag that starts at 0 and is later set
    // to 1, for type 39 it holds the row plus one. Row 0 is thus stored as 1, never as zero.
    if (type == 14) {
        p.set_frames(6);
        p.set_u8(32, 2);
        p.set_u32(36, 0);
        p.set_u32(40, static_cast<uint32_t>(row + 1));
    } else {
        p.set_frames(1);
        p.set_u32(36, static_cast<uint32_t>(row + 1));
        p.set_i32(40, 0);
    }
}

// The test class: one group of spawns a tick at its position with drawn offsets.
void gd_test_class(ServicesContext& ctx, uint64_t slot) {
    const Ps2Vec m = ctx.table[slot].position;
    // Both draws come before the test for a particle system, so the seed moves on by them even
    // when nothing is spawned. Swapping the two changes every later value and with it the pinned
    // digests.
    const float dx = ps2_rand_float(ctx.seed, gd_f(-0.5f), gd_f(0.5f)).to_host();
    const float dy = ps2_rand_float(ctx.seed, gd_f(-0.5f), gd_f(0.5f)).to_host();
    // The streaks are asked for again every 40 ticks.
    if (ctx.frame % 40 == 3) {
        // Ticks 3, 43, 83 and so on also have frame % 4 equal to 3, so the words are cleared just
        // before the type-55 call in the default group below.
        pvar_write_u32(ctx.table, slot, 76, 0);
        pvar_write_u32(ctx.table, slot, 80, 0);
    }
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    // A reference, so that the spawns draw from the same running sequence as the two offsets
    // above. With a copy, ctx.seed would stay behind and later draws would repeat.
    uint32_t& seed = ctx.seed;
    // The constructor puts the moby at (100, 90, 4), so the spot lies at z 24, at most half a unit
    // off in x and y.
    const float x = m.x.to_host() + dx, y = m.y.to_host() + dy, z = m.z.to_host() + 20.0f;
    const Ps2Vec spot{gd_f(x), gd_f(y), gd_f(z), m.w};
    // The sideways drift is small: an offset of 0.5 gives 0.01. The two vectors swap dx and dy, so
    // they do not lean the same way.
    const Ps2Vec up{gd_f(dy * 0.02f), gd_f(dx * 0.02f), gd_f(0.03f), ps2::kZero};
    const Ps2Vec down{gd_f(dx * 0.02f), gd_f(dy * 0.02f), gd_f(-0.2f), ps2::kZero};
    // One group a tick, so each runs 150 times in the 600 ticks.
    switch (ctx.frame % 4) {
        case 0: {
            Type12Result r;
            // Dividing by 4 first counts the visits to this group: frames 0, 4, 8 up to 28 give 0
            // to 7, and 32 starts again at 0. A plain frame % 8 would give only 0 and 4 here.
            particle_type12_spawn(r, ps, 0.5f + dx, spot, up, static_cast<uint8_t>(ctx.frame / 4 % 8), 2,
                                  {24.0f, 0.5f + dy, 0.5f - dy, 2, 3.0f, 9});
            particle_type25_spawn(ps, spot, down, static_cast<uint8_t>(ctx.frame / 4 % 2), gd_f(30000.0f));
            particle_type65_spawn(ps, seed, spot, {down.x, down.y, down.z, gd_f(-0.01f)});
            break;
        }
        case 1: {
            // Raw words: floats go in as their bits, integers as they are. Words not set below,
            // such as 3 and 7, stay zero.
            Type16Words w{};
            w[0] = spot.x.bits;
            w[1] = spot.y.bits;
            w[2] = spot.z.bits;
            w[4] = gd_f(dx * 0.05f).bits;
            w[5] = gd_f(dy * 0.05f).bits;
            w[6] = gd_f(0.1f).bits;
            w[8] = gd_f(40000.0f).bits;
            w[9] = 0x80808080u;
            w[10] = 0x00404040u;
            w[11] = 120;
            // Frames 1, 5, 9 and 13 give 0, 1, 2 and 3, so all four values take their turn.
            w[12] = static_cast<uint32_t>(ctx.frame / 4 % 4);
            particle_type16_spawn(ps, seed, w);
            ParticleWords s{};
            // Unlike the type-16 words above, the fourth component of the spot is copied too.
            for (int k = 0; k < 4; ++k) s[k] = spot[k].bits;
            s[4] = gd_f(dx * 0.1f).bits;
            s[5] = gd_f(dy * 0.1f).bits;
            s[6] = gd_f(0.15f).bits;
            s[8] = gd_f(30000.0f).bits;
            s[9] = 0x80FF8040u;
            s[10] = 0x00200010u;
            s[11] = 30;
            s[12] = s[13] = 0xFFFFFFFFu;
            // On for frames 1, 9, 17, off for 5, 13, 21: every other visit.
            s[14] = ctx.frame % 8 == 1 ? 1 : 0;
            particle_type15_spawn(ps, seed, s);
            break;
        }
        case 2: {
            Type02Params g;
            g.position = spot;
            g.velocity = {up.x, up.y, up.z};
            g.start_size = gd_f(0.4f);
            g.end_velocity = {down.x, down.y, gd_f(0.01f)};
            g.end_size = gd_f(1.2f);
            g.start_colour = 0x80FF8040u;
            g.end_colour = 0x40204080u;
            g.time_a = 8;
            // Frames 2, 6 and 10 give 12, 0 and 6, so the run also covers a middle time of zero.
            g.time_b = static_cast<int32_t>(ctx.frame % 3) * 6;
            g.time_c = 12;
            g.options = ctx.frame % 8 == 2 ? -1 : 0x10005;
            particle_type02_spawn(ps, seed, g);
            // These two arguments are passed as words, so the float's bits must be kept. A plain
            // conversion of 0.05 to an integer would give 0.
            spawn_particle_type13(ctx, gd_f(0.3f), gd_f(1.01f), gd_f(1.07f), std::bit_cast<uint32_t>(0.05f),
                                  std::bit_cast<uint32_t>(50000.0f), spot, ps2::kOne, 0x40808080u);
            const Ps2Vec ax{gd_f(1), gd_f(0), gd_f(0), gd_f(0)}, ay{gd_f(0), gd_f(1), gd_f(0), gd_f(0)},
                az{gd_f(0), gd_f(0), gd_f(1), gd_f(0)};
            particle_type18_spawn(ps, seed, spot, {ax, ay, az});
            const Type28Frame frame{static_cast<uint8_t>(ctx.frame % 8 == 2 ? 1 : 0),
                                    {gd_f(1), gd_f(0), gd_f(0)}, {gd_f(0), gd_f(1), gd_f(0)},
                                    {gd_f(0), gd_f(0), gd_f(1)}};
            particle_type28_spawn(ps, seed, gd_f(0.003f), spot, frame);
            break;
        }
        default:
            // Both remainders fall in this group. Type 14 is laid on frames 3, 19, 35 and type 39
            // on 7, 23, 39; frames 11 and 15 lay neither.
            if (ctx.frame % 16 == 3) gd_in_place(ps, 14, spot, slot);
            if (ctx.frame % 16 == 7) gd_in_place(ps, 39, spot, slot);
            particle_type32_spawn(ps, seed, static_cast<int32_t>(slot), spot);
            spawn_particle_type55_on_moby(ctx, slot);
            break;
    }
    // The owners of the glows written in place end them.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) {
        // No handle to the glows is kept, so the whole pool is searched every tick, whichever
        // group ran. Free slots are passed over before their type is read.
        if (!particle_slot_live(ps, i)) continue;
        Particle& p = at(ps.particles, i);
        // The type must be checked before word 36 is written, since in a type-39 glow that word
        // holds the row. The write is repeated each tick for as long as the glow stays in the pool
        // past the limit.
        if (p.type() == 14 && p.angle() >= 60) p.set_u32(36, 1);
        if (p.type() == 39 && p.angle() >= 45) p.set_frames(0);
    }
}

// One complete run with its own level, pool and tables. It must stay at one address: routines
// points at the dispatch member and the hook captures this, so a copied or moved object would
// still refer to the old one.
struct GlowDebrisRun {
    std::unique_ptr<TickLevel> level = TickLevel::make(24);
    ParticleSystem particles = particle_system_new(std::nullopt, {});
    DispatchTable dispatch = default_dispatch_table();
    MobyRoutines routines = default_moby_routines();

    GlowDebrisRun() {
        dispatch.kinds[kGdKind] = gd_test_class;
        routines.dispatch = &dispatch;
        MobyRecord& m = level->play().tick.mobys.records[kGdRow];
        m.has_update = 1;
        // The address is made from the same kind number whose table entry was replaced above,
        // which ties this record to the test class.
        m.routine_address = update_code_address(kGdKind);
        m.activation_distance = 255;
        // Cleared first, then ones at 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix, make it
        // the identity.
        m.matrix = {};
        m.matrix[0] = gd_f(1.0f);
        m.matrix[5] = gd_f(1.0f);
        m.matrix[10] = gd_f(1.0f);
        m.matrix[15] = gd_f(1.0f);
        m.position = {gd_f(100.0f), gd_f(90.0f), gd_f(4.0f), ps2::kZero};
        // Zeroed storage that must reach past the words the test class writes at offsets 76 and
        // 80.
        m.pvars.assign(128, 0);
        particles.collision_world = std::make_shared<const formats::LevelCollision>(
            LevelBuilder().floor(20, 30, 18, 28, 10.0, 0).build());
        run_mobys_with_particles(*level, particles, routines);
        level->hooks.hero_fx_hook = [this](Play& play, const CameraOutput& view, uint32_t& seed, uint64_t frame) {
            const HeroRecord& hero = play.tick.hero;
            // All inputs are copied before the update pass at the end, so the particles step with
            // this tick's frame, view and hero and not the last tick's.
            particles.frame_number = frame;
            particles.view_position = view.eye;
            particles.view_value = view.second[0];
            particles.water_height = hero.water_level;
            particles.hero_point = {hero.position.x, hero.position.y, hero.position.z};
            particles.hero_flag = hero.fx_mode;
            particles_update(particles, seed);
        };
    }
};

void gd_digest(Digest& d, const std::unique_ptr<GlowDebrisRun>& run) {
    const ParticleSystem& ps = run->particles;
    add_particle_pool(d, ps);
    // With the seed included, an extra or missing random draw shows up even on a tick where the
    // pool looks the same. The order of the adds is part of the pinned values.
    d.add(run->level->play().tick.seed);
}

TEST(GlowDebrisRun, SixHundredTicksTheSameEveryRunAndPinned) {
    constexpr uint64_t kTicks = 600;
    // Held by pointer, so the run can be handed over without the object itself moving.
    auto build = [] { return std::make_unique<GlowDebrisRun>(); };
    auto tick = [](std::unique_ptr<GlowDebrisRun>& run, uint64_t) { run->level->tick(); };
    const std::vector<uint64_t> first = run_headless(build, tick, gd_digest, kTicks);
    // The second run builds everything afresh, so state left over from the first would show as a
    // difference.
    const std::vector<uint64_t> second = run_headless(build, tick, gd_digest, kTicks);
    EXPECT_TRUE(same_digests(first, second));
    // At least 596 of the 600 digests must differ, which a run that stood still could not reach.
    EXPECT_GT(distinct_digests(first), kTicks - 5);
    EXPECT_TRUE(matches_golden(kGlowDebrisGoldens, "GlowDebrisRun.SixHundredTicks", first));

    // What the run did: every type lived, and nothing went unported.
    GlowDebrisRun run;
    // The highest count of each type seen at the end of a tick. A particle that is made and gone
    // within one tick does not show here.
    std::array<uint32_t, kParticleTypeCount> seen{};
    for (uint64_t t = 0; t < kTicks; ++t) {
        run.level->tick();
        const auto h = particle_type_histogram(run.particles);
        for (uint32_t k = 0; k < kParticleTypeCount; ++k) seen[k] = std::max(seen[k], h[k]);
    }
    const ParticleSystem& ps = run.particles;
    uint64_t unported = 0;
    for (uint64_t k : ps.unported_killed) unported += k;
    EXPECT_EQ(unported, 0u);
    EXPECT_EQ(ps.pool_full_count, 0u);
    for (const uint32_t type : {2u, 12u, 13u, 14u, 15u, 16u, 18u, 25u, 28u, 39u, 55u, 65u})
        EXPECT_GT(seen[type], 0u) << type;
    // No moby keeps a scale in the system: every type-32 glow goes on its
    // first update, before a tick ends.
    EXPECT_EQ(seen[32], 0u);
    // The kills add up over the whole run while the live count is that of the last tick. Together
    // these loose bounds show that particles expire and do not pile up.
    EXPECT_GT(ps.killed_count, 1000u);
    EXPECT_LT(ps.live_count, 1500);
}

}  // namespace
}  // namespace qz::game::test
