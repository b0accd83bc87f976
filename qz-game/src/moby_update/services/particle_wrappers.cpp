#include "qz-game/src/moby_update/services/particle_wrappers.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

void particle_type_count(GameState& game, uint8_t type) {
    uint64_t& count = game.particle_types.counts.try_emplace(type, 0).first->second;
    count = strict_add(count, uint64_t{1});
}

void particle_spawn_failed(GameState& game) {
    game.particle_types.failed = strict_add(game.particle_types.failed, uint64_t{1});
}

namespace {

ParticleRoutines& routines_of(const ServicesContext& ctx) { return *moby_routines(ctx).particles; }

// The common pattern: the type counted, then the spawn routine's answer, a
// refusal counted as a failed spawn.
bool passed(ServicesContext& ctx, bool spawned) {
    if (!spawned) particle_spawn_failed(ctx.game);
    return spawned;
}

// The pattern of types 11 and 60: counted only when the system's counters
// moved.
template <class Spawn>
bool counted_when_moved(ServicesContext& ctx, uint8_t type, Spawn&& spawn) {
    ParticleSystem& ps = *ctx.particles;
    const uint64_t spawned = ps.created_count, failed = ps.pool_full_count;
    const bool result = spawn(ps);
    if (ps.created_count == spawned && ps.pool_full_count == failed) return result;
    if (ps.pool_full_count != failed) particle_spawn_failed(ctx.game);
    particle_type_count(ctx.game, type);
    return result;
}

}  // namespace

bool spawn_particle_type02(ServicesContext& ctx, const Type02Params& record) {
    particle_type_count(ctx.game, 2);
    if (ctx.particles == nullptr) {
        ps2_rand_float(ctx.seed, ps2::kZero, Ps2Float::from_host(255.0f));
        return true;
    }
    return passed(ctx, routines_of(ctx).particle_type02_spawn(*ctx.particles, ctx.seed, record));
}

bool spawn_particle_type04(ServicesContext& ctx, const Type04Params& params) {
    particle_type_count(ctx.game, 4);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    return passed(ctx, routines_of(ctx).particle_type04_spawn(*ctx.particles, ctx.seed, params));
}

void spawn_particle_type05(ServicesContext& ctx, Ps2Float total_growth, Ps2Float size, const Ps2Vec& position,
                           const std::array<uint32_t, 3>& rgb, int32_t frames) {
    if (frames == 0) return;
    particle_type_count(ctx.game, 5);
    if (ctx.particles == nullptr) return;
    passed(ctx, routines_of(ctx).particle_type05_spawn(*ctx.particles, total_growth, size, position, rgb, frames));
}

bool spawn_particle_type08(ServicesContext& ctx, Ps2Float total_growth, const Ps2Vec& position,
                           const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b, int32_t frames) {
    if (frames == 0) return false;
    particle_type_count(ctx.game, 8);
    if (ctx.particles == nullptr) return true;
    return passed(ctx, routines_of(ctx).particle_type08_spawn(*ctx.particles, total_growth, position, velocity,
                                                              colour_a, colour_b, frames));
}

void particle_type11_load_mirror(ServicesContext& ctx) {
    const float l1 = ctx.game.load_factor.to_host(), l2 = ctx.game.load_extra.to_host();
    auto above = [&](float limit) { return l1 > limit || l2 > limit; };
    if (!above(0.85f)) return;
    if (rand_field15(rand_next(ctx.seed)) % 3 == 0) return;
    if (!above(0.9f)) return;
    if (!rand_bit16(rand_next(ctx.seed))) return;
    if (!above(1.0f)) return;
    rand_next(ctx.seed);
}

bool spawn_particle_type11(ServicesContext& ctx, Ps2Float a, Ps2Float b, const Ps2Vec& position,
                           const Ps2Vec& vector, const std::array<int32_t, 6>& ints) {
    if (ctx.particles == nullptr) {
        if (ints[2] != 0) particle_type11_load_mirror(ctx);
        return false;
    }
    ctx.particles->frame_load = {ctx.game.load_factor, ctx.game.load_extra};
    return counted_when_moved(ctx, 11, [&](ParticleSystem& ps) {
        return routines_of(ctx).particle_type11_spawn(ps, ctx.seed, a, b, position, vector, ints);
    });
}

bool spawn_particle_type15(ServicesContext& ctx, const ParticleWords& record) {
    if (record[11] == 0) return false;
    particle_type_count(ctx.game, 15);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    return passed(ctx, routines_of(ctx).particle_type15_spawn(*ctx.particles, ctx.seed, record));
}

bool spawn_particle_type21(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position, const Ps2Vec& velocity,
                           uint32_t colour_a, uint32_t colour_b, int32_t frames, int32_t flag) {
    if (frames == 0) return false;
    particle_type_count(ctx.game, 21);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    const bool spawned = particle_type21_spawn_seeded(*ctx.particles, ctx.seed, size, position, velocity, colour_a,
                                                      colour_b, frames, wrapping_cast<uint16_t>(flag));
    return passed(ctx, spawned);
}

std::pair<bool, uint32_t> spawn_particle_type23(ServicesContext& ctx, const Type23Words& shape,
                                                const Ps2Vec& position, int32_t spin_speed, const Ps2Vec& velocity,
                                                uint32_t colour) {
    particle_type_count(ctx.game, 23);
    if (ctx.particles == nullptr) return {false, kParticlePoolSize};
    const auto [spawned, index] =
        routines_of(ctx).particle_type23_spawn(*ctx.particles, ctx.seed, shape, position, spin_speed, velocity, colour);
    return {passed(ctx, spawned), index};
}

bool spawn_particle_type27(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position, const Ps2Vec& vector,
                           int32_t a, int32_t b) {
    particle_type_count(ctx.game, 27);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    return passed(ctx, routines_of(ctx).particle_type27_spawn(*ctx.particles, ctx.seed, size, position, vector, a, b));
}

bool spawn_particle_type52(ServicesContext& ctx, Ps2Float start_size, Ps2Float end_size, const Ps2Vec& position,
                           uint32_t colour, uint32_t second_colour, int32_t life) {
    particle_type_count(ctx.game, 52);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    return passed(ctx, routines_of(ctx).particle_type52_spawn(*ctx.particles, ctx.seed, start_size, end_size,
                                                              position, colour, second_colour, life));
}

bool spawn_particle_type60(ServicesContext& ctx, Ps2Float size, const Ps2Vec& p, const Ps2Vec& q,
                           const std::array<int32_t, 4>& ints) {
    if (ctx.particles == nullptr) return false;
    const Ps2Vec& h = ctx.hero.position;
    ctx.particles->hero_point = {formats::ps2_to_ieee(h.x), formats::ps2_to_ieee(h.y), formats::ps2_to_ieee(h.z)};
    return counted_when_moved(ctx, 60, [&](ParticleSystem& ps) {
        return routines_of(ctx).particle_type60_spawn(ps, size, p, q, ints);
    });
}

bool spawn_particle_type59(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position, uint32_t colour,
                           uint8_t phase, const std::array<int32_t, 4>& ints) {
    if (ctx.particles == nullptr) return false;
    const Ps2Vec& h = ctx.hero.position;
    ctx.particles->hero_point = {formats::ps2_to_ieee(h.x), formats::ps2_to_ieee(h.y), formats::ps2_to_ieee(h.z)};
    const bool spawned = routines_of(ctx).particle_type59_spawn(*ctx.particles, size, position, colour, phase, ints);
    particle_type_count(ctx.game, 59);
    return spawned;
}

bool spawn_particle_type61(ServicesContext& ctx, Ps2Float a, const std::array<Ps2Float, 2>& b, uint64_t slot,
                           uint32_t joint) {
    particle_type_count(ctx.game, 61);
    if (ctx.particles == nullptr) return false;
    const HostVec4 at = moby_joint_world(ctx, slot, joint);
    return passed(ctx, routines_of(ctx).particle_type61_spawn(*ctx.particles, ctx.seed, a, b, slot, joint, at));
}

bool spawn_particle_type69(ServicesContext& ctx, const Ps2Vec& p, const Ps2Vec& q, Ps2Float a, int32_t b, int32_t c) {
    particle_type_count(ctx.game, 69);
    if (ctx.particles == nullptr) return false;
    const int32_t passed_c = (b & 1) ? strict_add(c, 1) : 0;
    return passed(ctx, routines_of(ctx).particle_type69_spawn(*ctx.particles, ctx.seed, p, q, a, passed_c));
}

bool spawn_particle_type74(ServicesContext& ctx, uint64_t slot, const Type74Offset& offset,
                           const std::array<Ps2Float, 3>& velocity, const Type74Template& ramp, int32_t flag) {
    particle_type_count(ctx.game, 74);
    const MobyRecord& m = ctx.table[slot];
    const std::array<Ps2Float, 12> frame{m.position.x, m.position.y, m.position.z, m.matrix[0],
                                         m.matrix[1],  m.matrix[2],  m.matrix[4],  m.matrix[5],
                                         m.matrix[6],  m.matrix[8],  m.matrix[9],  m.matrix[10]};
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return false;
    }
    return passed(ctx, routines_of(ctx).particle_type74_spawn(*ctx.particles, ctx.seed, slot, frame, offset, velocity,
                                                                              ramp, flag));
}

bool spawn_particle_typed(ServicesContext& ctx, uint8_t type) {
    particle_type_count(ctx.game, type);
    if (ctx.particles == nullptr) return true;
    ParticleSystem& ps = *ctx.particles;
    const bool taken = routines_of(ctx).particle_alloc(ps, type).first;
    if (taken) ps.created_count = strict_add(ps.created_count, uint64_t{1});
    else ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
    return taken;
}

}  // namespace qz::game
