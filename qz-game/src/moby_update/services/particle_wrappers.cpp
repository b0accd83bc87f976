/*
 * Stands between behaviour code and the particle routines: a typical wrapper counts the request by
 * type in the game state, runs the spawn routine on the particle system and counts a refusal as
 * failed. Without a particle system many wrappers still draw from the shared seed, which moves the
 * random sequence on although nothing is spawned. The answer in that case differs from type to
 * type, and some types count by rules of their own. The last part builds a ring burst of puffs and
 * sparks from a moby's matrix on top of these wrappers.
 */
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type21.hpp"
#include "qz-game/src/particles/type55.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

void particle_type_count(GameState& game, uint8_t type) {
    // A zero is inserted only for a type not seen yet, so the first request leaves 1 and later
    // ones raise the same entry.
    uint64_t& count = game.particle_types.counts.try_emplace(type, 0).first->second;
    count = strict_add(count, uint64_t{1});
}

void particle_spawn_failed(GameState& game) {
    game.particle_types.failed = strict_add(game.particle_types.failed, uint64_t{1});
}

namespace {

// The routine set must hold a particles pointer, as it is followed untested. The wrappers come
// here only once they have a particle system.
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
    // Two counters tell the outcomes apart. If neither moves, the request leaves no trace in the
    // game state's counts. If pool_full_count moves, both the failure and the type are counted; if
    // only created_count moves, just the type is. One call adds at most one failure, even when it
    // raises pool_full_count by more.
    const uint64_t spawned = ps.created_count, failed = ps.pool_full_count;
    const bool result = spawn(ps);
    if (ps.created_count == spawned && ps.pool_full_count == failed) return result;
    if (ps.pool_full_count != failed) particle_spawn_failed(ctx.game);
    particle_type_count(ctx.game, type);
    return result;
}

}  // namespace

bool spawn_particle_type02(ServicesContext& ctx, const Type02Params& record) {
    return spawn_particle_type02_at(ctx, record).first;
}

std::pair<bool, std::optional<uint32_t>> spawn_particle_type02_at(ServicesContext& ctx, const Type02Params& record) {
    particle_type_count(ctx.game, 2);
    if (ctx.particles == nullptr) {
        // The value is dropped; the call is there for the step it makes in the seed.
        ps2_rand_float(ctx.seed, ps2::kZero, Ps2Float::from_host(255.0f));
        // True with no slot: a caller that wants to write to the particle must test the slot as
        // well as the first value.
        return {true, std::nullopt};
    }
    const auto [spawned, slot] = routines_of(ctx).particle_type02_spawn(*ctx.particles, ctx.seed, record);
    if (!passed(ctx, spawned)) return {false, std::nullopt};
    return {true, slot};
}

std::pair<bool, uint32_t> spawn_particle_type02_indexed(ServicesContext& ctx, const Type02Params& record) {
    particle_type_count(ctx.game, 2);
    if (ctx.particles == nullptr) {
        ps2_rand_float(ctx.seed, ps2::kZero, Ps2Float::from_host(255.0f));
        // Here a missing system answers false, unlike the form above, so slot 0 is not mistaken
        // for a real one.
        return {false, 0};
    }
    const auto [spawned, slot] = routines_of(ctx).particle_type02_spawn(*ctx.particles, ctx.seed, record);
    // After a refusal the routine's slot is still handed back; it has a meaning only when the
    // first value is true.
    return {passed(ctx, spawned), slot};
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
    // Zero frames ends the request before the count, so it shows up neither as spawned nor as
    // failed.
    if (frames == 0) return;
    particle_type_count(ctx.game, 5);
    // Nothing is drawn here: the spawn routine of this type does not take the seed either.
    if (ctx.particles == nullptr) return;
    passed(ctx, routines_of(ctx).particle_type05_spawn(*ctx.particles, total_growth, size, position, rgb, frames));
}

bool spawn_particle_type08(ServicesContext& ctx, Ps2Float total_growth, const Ps2Vec& position,
                           const Ps2Vec& velocity, uint32_t colour_a, uint32_t colour_b, int32_t frames) {
    if (frames == 0) return false;
    particle_type_count(ctx.game, 8);
    // The answer is true although no particle exists, so it can't be used to tell whether one was
    // made.
    if (ctx.particles == nullptr) return true;
    return passed(ctx, routines_of(ctx).particle_type08_spawn(*ctx.particles, total_growth, position, velocity,
                                                              colour_a, colour_b, frames));
}

// Draws from the seed zero to three times, as the two load values decide, and spawns nothing. With
// a load of 0.95 and a first field of 7, 7 % 3 is 1, so a second draw follows, and the test
// against 1.0 ends it at two at the latest. A first field of 6 ends it after one. The tests and
// draws must keep their order, since it fixes where the seed stands afterwards.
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
        // With ints[2] at 0 the seed is not touched.
        if (ints[2] != 0) particle_type11_load_mirror(ctx);
        return false;
    }
    // The spawn routine gets the loads only through the system, so they are copied anew before
    // each call.
    ctx.particles->frame_load = {ctx.game.load_factor, ctx.game.load_extra};
    return counted_when_moved(ctx, 11, [&](ParticleSystem& ps) {
        return routines_of(ctx).particle_type11_spawn(ps, ctx.seed, a, b, position, vector, ints);
    });
}

bool spawn_particle_type15(ServicesContext& ctx, const ParticleWords& record) {
    // A zero in word 11 drops the request before both the count and the draw.
    if (record[11] == 0) return false;
    particle_type_count(ctx.game, 15);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    return passed(ctx, routines_of(ctx).particle_type15_spawn(*ctx.particles, ctx.seed, record));
}

// Asks for one streak on each of joints 0 and 1, guarded by a u32 flag per joint in the private
// block. A set flag skips its joint, so the routine can be called again and again without doubling
// a streak, until something clears the flag.
std::vector<uint8_t>& spawn_particle_type55_on_moby(ServicesContext& ctx, uint64_t moby) {
    static constexpr uint64_t kStreakFlags[2] = {76, 80};
    for (uint32_t joint = 0; joint < 2; ++joint) {
        const uint64_t flag = at(kStreakFlags, joint);
        // The second flag fills bytes 80 to 83, so a block under 84 bytes gets only the first
        // streak.
        if (joint == 1 && ctx.table[moby].pvars.size() < 84) break;
        if (pvar_read_u32(ctx.table, moby, flag) != 0) continue;
        const HostVec4 j = moby_joint_world(ctx, moby, joint);
        particle_type_count(ctx.game, 55);
        if (ctx.particles != nullptr &&
            !particle_type55_spawn(*ctx.particles, moby, static_cast<uint16_t>(joint), ctx.table[moby].class_id,
                                   {j[0], j[1], j[2]}))
            particle_spawn_failed(ctx.game);
        // Set after a refused spawn and without a particle system too, so a failure is counted
        // once and not tried again while the flag stands.
        pvar_write_u32(ctx.table, moby, flag, 1);
    }
    // A reference into the table row, not a copy: writes through it change the moby, and it must
    // not outlive the row.
    return ctx.table[moby].pvars;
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
    // With no system the pool size serves as the index, a number that names no particle. No draw
    // is made on this path.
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
    // Returns ahead of the count, so without a system this type is neither counted nor drawn for.
    if (ctx.particles == nullptr) return false;
    const Ps2Vec& h = ctx.hero.position;
    // The routine has no hero argument; it can only find the position in the system, so it is
    // stored first, turned from console to host floats.
    ctx.particles->hero_point = {formats::ps2_to_ieee(h.x), formats::ps2_to_ieee(h.y), formats::ps2_to_ieee(h.z)};
    return counted_when_moved(ctx, 60, [&](ParticleSystem& ps) {
        return routines_of(ctx).particle_type60_spawn(ps, size, p, q, ints);
    });
}

bool spawn_particle_type71(ServicesContext& ctx, const Type71Params& params) {
    particle_type_count(ctx.game, 71);
    if (ctx.particles == nullptr) return false;
    return passed(ctx, routines_of(ctx).particle_type71_spawn(*ctx.particles, ctx.seed, params));
}

bool spawn_particle_type64(ServicesContext& ctx, const Type64Record& record) {
    particle_type_count(ctx.game, 64);
    if (ctx.particles == nullptr) {
        ps2_rand_float(ctx.seed, ps2::kZero, Ps2Float::from_host(255.0f));
        return true;
    }
    return passed(ctx, routines_of(ctx).particle_type64_spawn(*ctx.particles, ctx.seed, record));
}

std::pair<bool, uint32_t> spawn_particle_type59(ServicesContext& ctx, Ps2Float size, const Ps2Vec& position,
                                                uint32_t colour, uint8_t phase, const std::array<int32_t, 4>& ints) {
    // No system means no count for this type, unlike most wrappers here.
    if (ctx.particles == nullptr) return {false, kParticlePoolSize};
    const Ps2Vec& h = ctx.hero.position;
    ctx.particles->hero_point = {formats::ps2_to_ieee(h.x), formats::ps2_to_ieee(h.y), formats::ps2_to_ieee(h.z)};
    const auto spawned = routines_of(ctx).particle_type59_spawn(*ctx.particles, size, position, colour, phase, ints);
    // Counted after the call whatever the answer was. A refusal is passed to the caller without
    // adding to the failed spawns.
    particle_type_count(ctx.game, 59);
    return spawned;
}

bool spawn_particle_type61(ServicesContext& ctx, Ps2Float a, const std::array<Ps2Float, 2>& b, uint64_t slot,
                           uint32_t joint) {
    particle_type_count(ctx.game, 61);
    if (ctx.particles == nullptr) return false;
    // The skeleton is posed only once a system is known to exist, as the spawn routine is the only
    // user of the position.
    const HostVec4 at = moby_joint_world(ctx, slot, joint);
    return passed(ctx, routines_of(ctx).particle_type61_spawn(*ctx.particles, ctx.seed, a, b, slot, joint, at));
}

bool spawn_particle_type69(ServicesContext& ctx, const Ps2Vec& p, const Ps2Vec& q, Ps2Float a, int32_t b, int32_t c) {
    particle_type_count(ctx.game, 69);
    if (ctx.particles == nullptr) return false;
    // Bit 0 of b switches c on, moved up by one so that 0 can mean off: b = 3 with c = 4 passes 5,
    // b = 1 with c = 0 passes 1, and b = 2 passes 0 whatever c is.
    const int32_t passed_c = (b & 1) ? strict_add(c, 1) : 0;
    return passed(ctx, routines_of(ctx).particle_type69_spawn(*ctx.particles, ctx.seed, p, q, a, passed_c));
}

bool spawn_particle_type74(ServicesContext& ctx, uint64_t slot, const Type74Offset& offset,
                           const std::array<Ps2Float, 3>& velocity, const Type74Template& ramp, int32_t flag) {
    particle_type_count(ctx.game, 74);
    const MobyRecord& m = ctx.table[slot];
    // Twelve values in a fixed order: the position, then x, y and z of matrix rows 0 to 2. The
    // fourth words of the rows (3, 7 and 11) are left out.
    const std::array<Ps2Float, 12> frame{m.position.x, m.position.y, m.position.z, m.matrix[0],
                                         m.matrix[1],  m.matrix[2],  m.matrix[4],  m.matrix[5],
                                         m.matrix[6],  m.matrix[8],  m.matrix[9],  m.matrix[10]};
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        // Answers false here, although the type has been counted and the seed has moved.
        return false;
    }
    return passed(ctx, routines_of(ctx).particle_type74_spawn(*ctx.particles, ctx.seed, slot, frame, offset, velocity,
                                                                              ramp, flag));
}

bool spawn_particle_typed(ServicesContext& ctx, uint8_t type) {
    particle_type_count(ctx.game, type);
    if (ctx.particles == nullptr) return true;
    ParticleSystem& ps = *ctx.particles;
    // The slot is taken straight from the allocator with no spawn routine in between, so the
    // system's own two counters are raised here by hand. A full pool shows in pool_full_count and
    // not in the game state's failed spawns.
    const bool taken = routines_of(ctx).particle_alloc(ps, type).first;
    if (taken) ps.created_count = strict_add(ps.created_count, uint64_t{1});
    else ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
    return taken;
}

bool spawn_particle_type44(ServicesContext& ctx, const Type44Params& params) {
    particle_type_count(ctx.game, 44);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        return true;
    }
    const auto [spawned, slot] = particle_type44_spawn(*ctx.particles, params, 0);
    if (!spawned) {
        particle_spawn_failed(ctx.game);
        return false;
    }
    // Drawn only after a successful spawn: a refusal leaves the seed where it was, while the path
    // without a system draws once.
    const uint32_t field = rand_field15(rand_next(ctx.seed));
    // The remainder stays within 0 to 254 and so fits the byte: a field of 600 gives 90.
    at(ctx.particles->particles, slot).set_u8(8, narrow<uint8_t>(field % 255));
    return true;
}

bool ServicesRingBurstSparks::spawn_particle_type21(ServicesContext& ctx, const RingSpark& spark) {
    // The qualified name reaches the free function; the plain one would find this member, which
    // takes other arguments.
    return qz::game::spawn_particle_type21(ctx, spark.size, spark.position, spark.velocity, spark.colour_a,
                                           spark.colour_b, spark.frames, int32_t{spark.children});
}

RingBurstSparks& ring_burst_sparks(const ServicesContext& ctx) {
    // One shared instance answers whenever the routines name no set of their own. The reference
    // stays valid because the object is static.
    static ServicesRingBurstSparks services;
    RingBurstSparks* set = moby_routines(ctx).ring_sparks;
    return set != nullptr ? *set : services;
}

namespace {

using RingVec = std::array<float, 3>;

float ring_dot(const RingVec& a, const RingVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vector over its length; zero when the length is zero.
RingVec ring_unit(const RingVec& v) {
    const float length = host::sqrt_f32(ring_dot(v, v));
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// v turned by `angle` about the unit axis k (Rodrigues):
// v cos + (k x v) sin + k (k . v)(1 - cos). Unturned for a tiny angle or
// without an axis.
RingVec ring_rotate(const RingVec& v, const RingVec& k, float angle) {
    if ((angle < 0.00001f && angle > -0.00001f) || (k[0] == 0.0f && k[1] == 0.0f && k[2] == 0.0f)) return v;
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    const RingVec cross = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    const float along = ring_dot(k, v) * (1.0f - c);
    RingVec out;
    for (size_t i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + k[i] * along;
    return out;
}

// The velocity of one burst member: the third row turned by the angle, at a
// speed drawn in [0.05, 0.1).
RingVec ring_velocity(ServicesContext& ctx, const RingVec& row, const RingVec& axis, float angle) {
    // The result has length 1, so the speed drawn next is the length of the velocity. A zero row
    // gives a zero velocity, yet the speed is still drawn and the seed moves the same way.
    const RingVec direction = ring_unit(ring_rotate(row, axis, angle));
    const float speed = ps2_rand_float(ctx.seed, Ps2Float::from_host(0.05f), Ps2Float::from_host(0.1f)).to_host();
    return {direction[0] * speed, direction[1] * speed, direction[2] * speed};
}

// Sends out 24 puffs and then 6 sparks around the matrix's first row. Each member starts from the
// third row, turned about that axis by its share of a full turn plus a random part. The members
// share one seed, so the order of draws is part of the result: angle, speed, spin and frames for a
// puff, then what its wrapper draws. Moving one of these lines changes what comes after it.
void ring_burst(ServicesContext& ctx, uint64_t moby, const std::array<Ps2Float, 3>& position,
                const Type44BurstOffset* offset) {
    const MobyRecord& m = ctx.table[moby];
    auto lane = [&m](size_t row, size_t i) { return at(m.matrix, 4 * row + i).to_host(); };
    const RingVec axis = ring_unit({lane(0, 0), lane(0, 1), lane(0, 2)});
    const RingVec row = {lane(2, 0), lane(2, 1), lane(2, 2)};
    const float row_w = lane(2, 3);
    // A null offset and one with flag 0 both leave the velocities alone, but they part ways at the
    // sparks' fourth lane.
    const bool offset_on = offset != nullptr && offset->flag != 0;
    auto with_offset = [&](const RingVec& v) {
        if (!offset_on) return v;
        return RingVec{v[0] + offset->velocity[0].to_host(), v[1] + offset->velocity[1].to_host(),
                       v[2] + offset->velocity[2].to_host()};
    };
    const Ps2Float scale = ctx.game.frame_time_factor;

    for (int32_t i = 0; i < 24; ++i) {
        // The step is a 24th of a full turn in radians, so i = 6 stands at about 1.5708, a quarter
        // turn. The bound of the random part is half a step.
        const float angle = static_cast<float>(i) * 0.2617994f +
                            ps2_rand_signed(ctx.seed, ps2::kZero, Ps2Float::from_host(0.1308997f)).to_host();
        const RingVec v = with_offset(ring_velocity(ctx, row, axis, angle));
        const int32_t m_field = static_cast<int32_t>((rand_next(ctx.seed) >> 16) & 3u);
        // The sign costs a draw of its own, even when the field is 0. The spin lies within -3 to
        // 3, and 0 comes from two of the eight pairings of field and sign.
        const int32_t spin = rand_bit16(rand_next(ctx.seed)) ? -m_field : m_field;
        // Both ends go through the frame time factor before the draw, so the range of lifetimes
        // follows it.
        const int32_t frames =
            ps2_rand_range(ctx.seed, formats::ps2_scale_frames(scale, 30), formats::ps2_scale_frames(scale, 90));
        Type44Params puff;
        puff.size = Ps2Float::from_host(60000.0f);
        puff.growth = Ps2Float::from_host(3000.0f);
        puff.drag = Ps2Float::from_host(0.85f);
        puff.drift = Ps2Float::from_host(-0.001f);
        puff.fourth = Ps2Float::from_host(0.85f);
        puff.position = position;
        puff.velocity = {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2])};
        puff.frames = wrapping_cast<int16_t>(frames);
        puff.colour = 0xFFFFFF;
        puff.spin = spin;
        puff.alpha = 30;
        spawn_particle_type44(ctx, puff);
    }

    for (int32_t i = 0; i < 6; ++i) {
        // The step is a sixth of a turn. The random part only adds, up to three quarters of a
        // step, so i = 1 falls between about 1.047 and 1.833.
        const float angle = static_cast<float>(i) * 1.0471976f +
                            ps2_rand_float(ctx.seed, ps2::kZero, Ps2Float::from_host(0.7853982f)).to_host();
        const RingVec v = with_offset(ring_velocity(ctx, row, axis, angle));
        const int32_t frames =
            ps2_rand_range(ctx.seed, formats::ps2_scale_frames(scale, 20), formats::ps2_scale_frames(scale, 60));
        // Three cases. With a row word of 0.5 and an offset's fourth of 0.25, no offset gives 0,
        // an offset with flag 0 gives 0.5, and one with its flag set gives 0.75.
        float fourth = 0.0f;
        if (offset != nullptr) fourth = offset_on ? row_w + offset->fourth.to_host() : row_w;
        RingSpark spark;
        spark.size = Ps2Float::from_host(10000.0f);
        spark.position = {position[0], position[1], position[2], ps2::kZero};
        spark.velocity = {Ps2Float::from_host(v[0]), Ps2Float::from_host(v[1]), Ps2Float::from_host(v[2]),
                          Ps2Float::from_host(fourth)};
        spark.colour_a = 0x4F007FFFu;
        spark.colour_b = 0x1FFFFFFFu;
        spark.frames = frames;
        spark.children = 1;
        // Sparks go through the replaceable set, whereas the puffs above call their wrapper
        // directly. The answer is not looked at, so a refused spark does not end the burst.
        ring_burst_sparks(ctx).spawn_particle_type21(ctx, spark);
    }
}

}  // namespace

void spawn_particle_type44_burst(ServicesContext& ctx, uint64_t moby, const std::array<Ps2Float, 3>& position,
                                 const Type44BurstOffset& offset) {
    // The offset is passed on even when its flag is 0, as its mere presence gives the sparks the
    // row's fourth word.
    ring_burst(ctx, moby, position, &offset);
}

void spawn_particle_type44_burst2(ServicesContext& ctx, uint64_t moby, const std::array<Ps2Float, 3>& position) {
    // Without an offset the sparks' fourth lane is 0, whatever the matrix holds.
    ring_burst(ctx, moby, position, nullptr);
}

}  // namespace qz::game
