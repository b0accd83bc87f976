#include "qz-game/src/moby_update/classes/units/dodiv/vent.hpp"

#include <algorithm>
#include <array>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dvv = dodiv_vent_pvar;
using host_words::f;

int32_t dodiv_vent_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

// The points a vent emits at: its own position, or the first 32 of its list
// (none for a list outside the table).
const PathPoints* dodiv_vent_list(const ServicesContext& ctx, int32_t index) {
    if (index < 0 || uint64_t(index) >= ctx.game.path_table.size()) return nullptr;
    return &at(ctx.game.path_table, uint64_t(index));
}

// One channel byte: (1 - c) x from + c x to, saturated into a byte.
uint32_t dodiv_vent_channel(Ps2Float c, float from, float to) {
    const Ps2Float v = (ps2::kOne - c) * f(from) + c * f(to);
    return uint32_t(std::clamp(formats::ps2_float_to_int(v), int32_t{0}, int32_t{255}));
}

struct DodivVentShade {
    float r0, r1, g0, g1, a0, a1;  // first channel, second, alpha: from (c = 0) and to (c = 1)
};

uint32_t dodiv_vent_colour(Ps2Float c, const DodivVentShade& s, bool blue) {
    const uint32_t b = blue ? uint32_t(std::clamp(formats::ps2_float_to_int(f(16.0f) * c), int32_t{0}, int32_t{255})) : 0;
    return dodiv_vent_channel(c, s.r0, s.r1) | dodiv_vent_channel(c, s.g0, s.g1) << 8 | b << 16 |
           dodiv_vent_channel(c, s.a0, s.a1) << 24;
}

// The countdown of point i: while above 1 it falls and the point waits;
// otherwise it is 0 and the point emits.
bool dodiv_vent_due(MobyArray& t, uint64_t slot, uint64_t i) {
    const uint64_t at_countdown = dvv::kCountdown + 2 * i;
    const uint16_t n = pvar_read_u16(t, slot, at_countdown);
    if (n > 1) {
        pvar_write_u16(t, slot, at_countdown, uint16_t(n - 1));
        return false;
    }
    pvar_write_u16(t, slot, at_countdown, 0);
    return true;
}

void dodiv_vent_next(MobyArray& t, uint64_t slot, uint64_t i, int32_t ticks) {
    pvar_write_u16(t, slot, dvv::kCountdown + 2 * i, static_cast<uint16_t>(wrapping_cast<uint32_t>(ticks)));
}

bool dodiv_vent_near_hero(const ServicesContext& ctx, const Ps2Vec& p) {
    const Ps2Float dx = p.x - ctx.hero.position.x, dy = p.y - ctx.hero.position.y, dz = p.z - ctx.hero.position.z;
    return !(ps2_sqrt(dx * dx + dy * dy + dz * dz) > f(32.0f));
}

bool dodiv_vent_outside(const ServicesContext& ctx, const Ps2Vec& sphere) {
    return ctx.view != nullptr && sphere_outside_view(*ctx.view, f(32.0f), sphere);
}

// One generator step; true for one step in three.
bool dodiv_vent_one_in_three(ServicesContext& ctx) { return rand_field15(rand_next(ctx.seed)) % 3u == 0; }

int32_t dodiv_vent_int(Ps2Float v) { return formats::ps2_float_to_int(v); }

}  // namespace

bool dodiv_vent_phase_timer(MobyArray& table, uint32_t& seed, uint64_t slot, uint64_t offset, Ps2Float a, Ps2Float b) {
    const int16_t n = static_cast<int16_t>(pvar_read_u16(table, slot, offset));
    const auto store = [&](int32_t v) {
        pvar_write_u16(table, slot, offset, static_cast<uint16_t>(wrapping_cast<uint32_t>(v)));
    };
    if (n < 0) {
        if (n + 1 == 0) {
            store(dodiv_vent_int(ps2_rand_float(seed, a, b)));
            return true;
        }
        store(n + 1);
        return false;
    }
    if (n > 1) {
        store(n - 1);
        return true;
    }
    store(-dodiv_vent_int(ps2_rand_float(seed, f(100.0f), f(300.0f))));
    return false;
}

void dodiv_vent_emit_puff(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i) {
    MobyArray& t = ctx.table;
    if (!dodiv_vent_phase_timer(t, ctx.seed, slot, dvv::kPhase + 2 * i, f(100.0f), f(300.0f))) return;
    if (!dodiv_vent_due(t, slot, i)) return;
    if (!dodiv_vent_near_hero(ctx, p)) return;
    if (dodiv_vent_outside(ctx, {p.x, p.y, p.z, f(2.0f)}) && !dodiv_vent_one_in_three(ctx)) return;
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, ps2::kZero, f(0.0055500004f), d);
    const Ps2Float s1 = ps2_rand_float(ctx.seed, f(0.5f), f(1.0f));
    const Ps2Float s2 = ps2_rand_float(ctx.seed, f(1.0f), f(1.5f));
    const Ps2Float k = ps2_rand_float(ctx.seed, f(0.9f), f(1.1f));
    const Ps2Float c1 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float c2 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    Type02Params r;
    r.position = p;
    r.velocity = {ps2::kZero, ps2::kZero, f(0.008333334f)};
    r.start_size = s1;
    r.end_velocity = {d.x, d.y, f(0.0055500004f) + d.z};
    r.end_size = s2;
    r.start_colour = dodiv_vent_colour(c1, {128, 255, 255, 255, 64, 64}, true);
    r.end_colour = dodiv_vent_colour(c2, {128, 255, 255, 128, 32, 32}, false);
    r.time_a = dodiv_vent_int(f(30.0f) * k);
    r.time_b = dodiv_vent_int(f(60.0f) * k);
    r.time_c = r.time_b;
    r.options = -1;
    spawn_particle_type02(ctx, r);
    dodiv_vent_next(t, slot, i, dodiv_vent_int(ps2_rand_float(ctx.seed, f(15.0f), f(20.0f))));
}

void dodiv_vent_emit_drop(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i, Ps2Float ground) {
    MobyArray& t = ctx.table;
    if (!dodiv_vent_phase_timer(t, ctx.seed, slot, dvv::kPhase + 2 * i, f(20.0f), f(30.0f))) return;
    if (!dodiv_vent_due(t, slot, i)) return;
    if (dodiv_vent_outside(ctx, {p.x, p.y, p.z - f(4.0f), f(3.0f)})) return;
    const Ps2Float e = ps2_rand_float(ctx.seed, f(0.5f), f(1.5f));
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, ps2::kZero, f(0.016666668f), d);
    const Ps2Float s1 = ps2_rand_float(ctx.seed, f(0.2f), f(0.1f));
    const Ps2Float s2 = ps2_rand_float(ctx.seed, f(0.2f), f(0.1f));
    const Ps2Float c1 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float c2 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float fall = f(0.002777778f);
    const int32_t o = dodiv_vent_int(ps2_sqrt((ground + ground) / fall) * f(0.22f) * e);
    Type02Params r;
    r.position = p;
    r.velocity = {ps2::kZero, ps2::kZero, ps2::kZero};
    r.start_size = s1;
    r.end_velocity = {d.x, d.y, d.z - ps2_int_to_float(o) * fall};
    r.end_size = s2;
    r.start_colour = dodiv_vent_colour(c1, {64, 64, 32, 64, 128, 128}, true);
    r.end_colour = dodiv_vent_colour(c2, {64, 32, 32, 64, 48, 48}, false);
    r.time_a = dodiv_vent_int(f(30.0f) * e);
    r.time_b = o;
    r.time_c = dodiv_vent_int(f(10.0f) * e);
    r.options = 24;
    spawn_particle_type02(ctx, r);
    dodiv_vent_next(t, slot, i, dodiv_vent_int(ps2_rand_float(ctx.seed, f(3.0f), f(6.0f))));
}

void dodiv_vent_emit_flare(ServicesContext& ctx, uint64_t slot, const Ps2Vec& p, uint64_t i) {
    MobyArray& t = ctx.table;
    if (!dodiv_vent_due(t, slot, i)) return;
    if (!dodiv_vent_near_hero(ctx, p)) return;
    if (dodiv_vent_outside(ctx, {p.x, p.y, p.z + f(6.0f), f(5.0f)}) && !dodiv_vent_one_in_three(ctx)) return;
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, ps2::kZero, f(0.008333334f), d);
    const Ps2Float s1 = ps2_rand_float(ctx.seed, f(2.5f), f(3.5f));
    const Ps2Float s2 = ps2_rand_float(ctx.seed, f(5.0f), f(6.0f));
    const Ps2Float k = ps2_rand_float(ctx.seed, f(0.9f), f(1.1f));
    const Ps2Float c1 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    const Ps2Float c2 = ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne);
    Type02Params r;
    r.position = p;
    r.velocity = {ps2::kZero, ps2::kZero, f(0.050000004f)};
    r.start_size = s1;
    r.end_velocity = {d.x, d.y, d.z + ps2::kZero};
    r.end_size = s2;
    r.start_colour = dodiv_vent_colour(c1, {255, 255, 128, 255, 64, 64}, true);
    r.end_colour = dodiv_vent_colour(c2, {255, 255, 192, 128, 32, 32}, false);
    r.time_a = r.time_b = r.time_c = dodiv_vent_int(f(120.0f) * k);
    r.options = -1;
    spawn_particle_type02(ctx, r);
    dodiv_vent_next(t, slot, i, dodiv_vent_int(ps2_rand_float(ctx.seed, f(50.0f), f(60.0f))));
}

void dodiv_vent_emitter_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < dvv::kBlock) return;
    const int32_t kind = dodiv_vent_i32(t, slot, dvv::kKind);
    const int32_t list_index = dodiv_vent_i32(t, slot, dvv::kPoints);
    const uint8_t state = t[slot].state;
    if (state == 0) {
        if (kind == 0) {
            t[slot].state = 1;
        } else if (kind == 2) {
            t[slot].state = 3;
        } else if (kind == 1) {
            if (list_index == -1) {
                const uint32_t g = probe_ground_height(ctx, f(0.5f), t[slot].position, 0);
                pvar_write_u32(t, slot, dvv::kGround, g);
            } else if (list_index >= 0 && uint64_t(list_index) < ctx.game.path_table.size()) {
                PathPoints& list = at(ctx.game.path_table, uint64_t(list_index));
                const uint64_t n = std::min<uint64_t>(list.size(), dvv::kMaxPoints);
                for (uint64_t k = 0; k < n; ++k) {
                    const Ps2Vec p = at(list, k);
                    const CollisionResult r = collision_segment_query(ctx, {p.x, p.y, p.z + f(0.5f), p.w},
                                                                      {p.x, p.y, f(0.01f), p.w}, 2, 0, 0);
                    at(ctx.game.path_table, uint64_t(list_index))[k].w = r.kind == kHitNone ? ps2::kZero : r.point.z;
                }
            }
            t[slot].state = 2;
        }
        return;
    }
    if (state > 3) return;
    const auto emit = [&](const Ps2Vec& p, uint64_t i, Ps2Float ground) {
        if (state == 1) dodiv_vent_emit_puff(ctx, slot, p, i);
        else if (state == 2) dodiv_vent_emit_drop(ctx, slot, p, i, ground);
        else dodiv_vent_emit_flare(ctx, slot, p, i);
    };
    if (list_index == -1) {
        emit(t[slot].position, 0, pvar_read_word(t, slot, dvv::kGround));
        return;
    }
    const PathPoints* list = dodiv_vent_list(ctx, list_index);
    if (list == nullptr) return;
    const uint64_t n = std::min<uint64_t>(list->size(), dvv::kMaxPoints);
    for (uint64_t k = 0; k < n; ++k) {
        // Read afresh: a spawn may not move the list, but the table is the game state's.
        const Ps2Vec p = at(*dodiv_vent_list(ctx, list_index), k);
        emit(p, k, p.w);
    }
}

}  // namespace qz::game
