/*
 * Advances the animation of one sea kind per call and queues its draw. sea_update finds the record
 * for the row, bundles it with the kind and its slot in a SeaTick, and switches on the variant to
 * a handler. A moby in state 0 is set up and started, and queues from a later call on; row 4 of
 * the grids does without these states. Slots are indexed by row and not by moby, so mobys of one
 * row share phases and heights.
 */
#include "qz-game/src/water/sea/sea_update.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/world/water_world.hpp"

namespace qz::game {

namespace {

constexpr float kSeaPerTick = 0.016666668f;  // a rate per second, per tick at 60 ticks a second
constexpr float kSeaPi = 3.1415927f;

enum class SeaQueue : uint8_t { First, Third };

// What a handler needs for one call. It holds references, so it must not outlive sea_update, and
// writes through sea reach the game state although the handlers take it as const.
struct SeaTick {
    ServicesContext& ctx;
    uint64_t slot;
    uint64_t row;
    const SeaKind& kind;
    const SeaRecord& record;
    SeaSlot& sea;
    MobyRecord& moby() const { return ctx.table[slot]; }
    // Gives the context's view_position, not hero.position; the lava code reads the latter
    // directly.
    std::array<float, 3> hero() const {
        return {ctx.view_position.x.to_host(), ctx.view_position.y.to_host(), ctx.view_position.z.to_host()};
    }
    void start() const { moby().state = 1; }
    void queue(SeaQueue q) const {
        DeferredBlock& block = ctx.game.deferred;
        std::vector<DeferredCall>& list = q == SeaQueue::Third ? block.third : block.calls;
        // A full list drops the call without an error. The code packs the row above the low byte:
        // row 4 gives 4 x 256 + 6 = 1030.
        if (list.size() < kDeferredQueueLimit) list.push_back(deferred_call_of(sea_draw_call_code(row), slot));
    }
};

float sea_wrap(float v) {
    if (v > 1.0f) v = v - 1.0f;
    if (v < -1.0f) v = v + 1.0f;
    return v;
}

// Steps by a whole period of 2, so 1.01 becomes -0.99. These phases are multiplied by pi and
// passed to a sine, which a step of 2 leaves unchanged; a step of 1 would flip its sign.
float sea_wrap_by_two(float v) {
    if (v > 1.0f) v = v - 2.0f;
    if (v < -1.0f) v = v + 2.0f;
    return v;
}

// v - trunc(v), but 1.0 stays 1.0.
float sea_fraction(float v) { return v == 1.0f ? 1.0f : v - host::trunc_f32(v); }

// One sine cycle in 360 frames with amplitude 0.25: frame 90 gives about -0.25, frame 270 about
// 0.25. The remainder is taken on the integer, so a large frame count loses no precision in the
// conversion to float.
float sea_wave(uint64_t frame) {
    const float degrees = static_cast<float>(frame % 360);
    return host::sin_f32(degrees * 0.017444445f - 3.14f) * 0.25f;
}

bool sea_hero_in_cuboid(const SeaTick& t, int32_t cuboid) {
    return point_in_level_cuboid(t.ctx.game.shared_level_record->shapes, t.hero(), cuboid);
}

// ---- Variant 0: the liquid grids --------------------------------------------------

void sea_grid_set_up(const SeaTick& t, uint32_t flags) {
    // While started is set, later calls leave the height alone, including calls for other mobys of
    // the row, so a height animated by sea_grid is not put back to the record's value.
    if (t.record.kind != 0 || t.sea.started != 0) return;
    t.sea.height = std::get<SeaGrid>(t.record.payload).state.float_8.to_host();
    t.sea.style = static_cast<uint8_t>(flags & 0xFF);
    t.sea.started = 1;
}

// Counts and spawns the 16 sparks of the lava burst; without a particle
// system the spawn's draws are made in its place.
void sea_lava_sparks(const SeaTick& t, float h) {
    ServicesContext& ctx = t.ctx;
    const Ps2Vec p = ctx.hero.position;
    for (int i = 0; i < 16; ++i) {
        Ps2Vec direction{};
        ps2_rand_direction(ctx.seed, ps2::kOne, ps2::kOne, direction);
        const Ps2Float v = ps2_rand_float(ctx.seed, Ps2Float::from_host(0.7f), ps2::kOne);
        particle_type_count(ctx.game, 46);
        if (ctx.particles == nullptr) {
            // The 30 to 60 draw matches the lifetime draw made below after a spawn, so the seed
            // ends up where a successful spawn would leave it.
            rand_next(ctx.seed);
            ps2_rand_float(ctx.seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(256.0f));
            ps2_rand_float(ctx.seed, Ps2Float::from_host(30.0f), Ps2Float::from_host(60.0f));
            continue;
        }
        // The random direction shifts x and y only. The height comes from the surface, 0.05 above
        // it, and not from the hero.
        const Ps2Vec at{Ps2Float::from_host(p.x.to_host() + direction.x.to_host()),
                        Ps2Float::from_host(p.y.to_host() + direction.y.to_host()), Ps2Float::from_host(h + 0.05f),
                        p.w};
        const Ps2Float rate = Ps2Float::from_host(i == 0 ? 2.0f : -2.0f);
        const Ps2Vec still{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kZero};
        const auto [spawned, index] = water_fx_particles(ctx).particle_type46_spawn(
            *ctx.particles, ctx.seed, v, rate, at, still, Ps2Float::from_host(h));
        if (!spawned) {
            particle_spawn_failed(ctx.game);
            continue;
        }
        // Drawn only after a successful spawn. With a frame_time_factor of 1 the spark lives
        // between 30 and 60 frames.
        const Ps2Float span = ps2_rand_float(ctx.seed, Ps2Float::from_host(30.0f), Ps2Float::from_host(60.0f));
        const int32_t life = ps2_float_to_int(ps2_mul(ctx.game.frame_time_factor, span));
        // The clamp comes before the narrowing cast, so a negative or very long life saturates
        // instead of wrapping in 16 bits.
        if (index < ctx.particles->particles.size())
            ctx.particles->particles[index].set_frames_u16(static_cast<uint16_t>(std::clamp(life, 0, 0xFFFF)));
    }
}

// Level 8: the hero has gone through the lava surface this tick.
void sea_lava_contact(const SeaTick& t) {
    ServicesContext& ctx = t.ctx;
    const float h = t.sea.height;
    const float z = ctx.hero.position.z.to_host();
    // z minus this tick's displacement is the height before the move, so this passes only on the
    // tick of the downward crossing. With h = 10, z = 9.5 and a displacement of -1 the earlier
    // height was 10.5 and the contact fires; one tick later, at 8.5, it was 9.5 and nothing
    // happens.
    if (!(h > z && h <= z - ctx.hero.frame_displacement.z.to_host())) return;
    if (ctx.hero_found) {
        const int32_t voice = ctx.hero.held_voice;
        const uint32_t owner = static_cast<uint32_t>(ctx.hero_slot);
        bool mark = false;
        // With a sound system the hero's slot must own the held voice, which is then released.
        // Without one, a voice number other than -1 is enough for the mark.
        if (ctx.sound != nullptr) {
            if (ctx.sound->voice_owned(static_cast<uint32_t>(voice), owner)) {
                ctx.sound->release_voice(static_cast<uint32_t>(voice), owner);
                mark = true;
            }
        } else {
            mark = voice != -1;
        }
        if (mark) hero_snapshot_refresh(ctx).lava_contact = 1;
    }
    const Ps2Vec p = ctx.hero.position;
    water_splash_fx(ctx, 3.0f, Ps2Vec{p.x, p.y, Ps2Float::from_host(h), p.w});
    sea_lava_sparks(t, h);
}

void sea_grid(const SeaTick& t) {
    const uint32_t flags = std::get<SeaGridPayload>(t.kind.payload).flags;
    // The flags pack the style in the lowest byte, the mode in the next and the queue choice in
    // the third: 0x010200 means style 0, mode 2 and the third list.
    const uint8_t mode = static_cast<uint8_t>((flags >> 8) & 0xFF);
    const SeaQueue queue = ((flags >> 16) & 0xFF) == 1 ? SeaQueue::Third : SeaQueue::First;
    // This row ignores the moby's state and queues on each call. The set-up comes first because
    // the lava test reads the height it stores.
    if (t.row == 4) {
        sea_grid_set_up(t, flags);
        t.queue(queue);
        if (t.ctx.game.current_level == 8) sea_lava_contact(t);
        return;
    }
    MobyRecord& m = t.moby();
    if (m.state == 0) {
        sea_grid_set_up(t, flags);
        m.activation_distance = 255;
        t.start();
        return;
    }
    if (m.state != 1) return;
    if (mode == 1) {
        // Mode 1 replaces the height from the record on each tick. It swings by 0.25 about 59.5,
        // or about 61.5 while the hero's state_kind is 22, and the change between the two is a
        // single step.
        t.sea.height = sea_wave(t.ctx.frame) + (t.ctx.hero.state_kind == 22 ? 61.5f : 59.5f);
    } else if (mode == 2) {
        const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(t.ctx.table, t.slot, 0));
        // Mode 2 leaves out the draw while the view position is inside the cuboid, the reverse of
        // the test in sea_strips.
        if (sea_hero_in_cuboid(t, cuboid)) return;
    }
    t.queue(queue);
}

// ---- Variants 1 to 7 --------------------------------------------------------------

float sea_word_f32(uint32_t word) { return Ps2Float::from_bits(word).to_host(); }

void sea_ocean(const SeaTick& t) {
    MobyRecord& m = t.moby();
    // The size check covers the pvar reads at 20, 24 and 32. A moby that fails it is not started
    // and stays in its present state.
    if (t.record.kind != 1 || m.pvars.size() < 48) return;
    SeaSlot& s = t.sea;
    const std::array<float, 3> hero = t.hero();
    auto pvar_f32 = [&](uint64_t at) { return pvar_read_word(t.ctx.table, t.slot, at).to_host(); };
    if (m.state == 0) {
        s.wobble_base = pvar_f32(20);
        m.activation_distance = 255;
        t.start();
        s.phases = {};
        // Starts from the present position, so the first animated tick measures only the movement
        // since this call and not a jump from an old value.
        s.last_hero_xy = {hero[0], hero[1]};
        s.last_hero_z = hero[2];
        return;
    }
    const float dx = hero[0] - s.last_hero_xy[0];
    const float dy = hero[1] - s.last_hero_xy[1];
    // Stored before the height test, so movement made while too low is dropped instead of arriving
    // as one large step when the hero is high enough again.
    s.last_hero_xy = {hero[0], hero[1]};
    s.last_hero_z = hero[2];
    if (!(hero[2] > pvar_f32(32))) return;
    const SeaOcean& o = std::get<SeaOcean>(t.record.payload);
    const float d = pvar_f32(24) * 5.0f;
    // Scroll per unit of hero movement. With 20 at pvar 24, d is 100, and a word of 5 gives a =
    // 0.1: moving 13 along x asks for 1.3, which sea_fraction cuts to 0.3. Without that cut a fast
    // move could exceed what sea_wrap takes off in one go.
    const float a = (2.0f * sea_word_f32(o.words[4])) / d;
    const float b = (2.0f * sea_word_f32(o.words[5])) / d;
    s.phases[0] = sea_wrap(s.phases[0] + sea_fraction(a * dx));
    s.phases[1] = sea_wrap(s.phases[1] + sea_fraction(a * dy));
    s.phases[2] = sea_wrap(s.phases[2] + sea_fraction(b * dx));
    s.phases[3] = sea_wrap(s.phases[3] + sea_fraction(b * dy));
    s.wobble = sea_wave(t.ctx.frame) + s.wobble_base;
    // A steady drift on top of the hero's part, with rates per second stored as float bits. It is
    // wrapped on its own, so neither wrap has to absorb both steps.
    for (size_t i = 0; i < 4; ++i) s.phases[i] = sea_wrap(s.phases[i] + sea_word_f32(o.words[i]) * kSeaPerTick);
    t.queue(SeaQueue::First);
}

void sea_rerer_liquid(const SeaTick& t) {
    if (t.record.kind != 2) return;
    MobyRecord& m = t.moby();
    SeaSlot& s = t.sea;
    if (m.state == 0) {
        t.start();
        m.spawn_mark = 255;
        m.activation_distance = 255;
        s.started = 1;
        s.phases = {};
        return;
    }
    if (m.state != 1) return;
    const SeaRererLiquid& r = std::get<SeaRererLiquid>(t.record.payload);
    // The record holds the two rates of phase_pair_b first and the four of phases after them,
    // hence the 2 + i.
    for (size_t i = 0; i < 4; ++i) s.phases[i] = sea_wrap(s.phases[i] + r.values[2 + i].to_host() * kSeaPerTick);
    for (size_t i = 0; i < 2; ++i)
        s.phase_pair_b[i] = sea_wrap(s.phase_pair_b[i] + r.values[i].to_host() * kSeaPerTick);
    t.queue(SeaQueue::Third);
}

// Nothing is animated here: the style is fixed at set-up and later calls only queue the draw.
void sea_vazera_liquids(const SeaTick& t) {
    MobyRecord& m = t.moby();
    if (m.state == 0) {
        t.sea.style = 128;
        t.sea.started = 1;
        m.activation_distance = 255;
        t.start();
        return;
    }
    if (m.state == 1) t.queue(SeaQueue::Third);
}

void sea_strips(const SeaTick& t) {
    MobyRecord& m = t.moby();
    if (m.state == 0) {
        t.sea.started = 1;
        m.activation_distance = 255;
        t.start();
        return;
    }
    if (m.state != 1) return;
    const std::optional<uint64_t> at = std::get<SeaStripsPayload>(t.kind.payload).cuboid_offset;
    if (at) {
        // Comparing by subtraction keeps a huge offset from wrapping. A size of 16 with offset 12
        // leaves exactly the 4 bytes needed; offset 13 returns without a draw.
        if (m.pvars.size() < *at || m.pvars.size() - *at < 4) return;
        const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(t.ctx.table, t.slot, *at));
        // -1 stands for no cuboid, and the strips are queued wherever the hero is. Otherwise they
        // are queued only while the position is inside.
        if (cuboid != -1 && !sea_hero_in_cuboid(t, cuboid)) return;
    }
    t.queue(SeaQueue::Third);
}

void sea_env_overlay(const SeaTick& t) {
    MobyRecord& m = t.moby();
    if (m.state == 0) {
        t.sea.started = 1;
        t.sea.phases[0] = t.sea.phases[1] = 0.0f;
        t.start();
        return;
    }
    if (m.state != 1) return;
    // Already a step per tick, not a rate per second: a phase takes about 2400 ticks to cover one
    // unit.
    for (size_t i = 0; i < 2; ++i) t.sea.phases[i] = sea_wrap(t.sea.phases[i] + 0.0004166667f);
    t.queue(SeaQueue::First);
}

void sea_pool_overlay(const SeaTick& t) {
    if (t.record.kind != 5) return;
    MobyRecord& m = t.moby();
    SeaSlot& s = t.sea;
    if (m.state == 0) {
        t.start();
        s.started = 1;
        s.pool_phases = {0.0f, 0.0f, 0.0f, 0.4f};
        s.pool_pair_1 = s.pool_offsets = s.pool_pair_2 = s.pool_pair_3 = s.pool_pair_4 = {};
        s.pool_alpha = 0;
        s.pool_pad = {};
        return;
    }
    if (m.state != 1) return;
    const SeaPoolDescriptor& p = std::get<SeaPoolDescriptor>(t.kind.payload);
    const SeaPoolOverlay& o = std::get<SeaPoolOverlay>(t.record.payload);
    const std::array<float, 3> hero = t.hero();
    const float z = hero[2];
    if (p.height_window != 0 && z < p.lower) return;
    // Without a height window the bound is minus infinity, so the later z > upper test lets every
    // finite height pass.
    const float upper = p.height_window != 0 ? p.upper : -std::numeric_limits<float>::infinity();
    const Ps2Vec sphere{o.sphere[0], o.sphere[1], o.sphere[2], o.sphere[3]};
    // Without a view the sphere test is skipped. Returning here also halts the phases, as all of
    // them advance further down.
    if (t.ctx.view != nullptr && sphere_outside_view(*t.ctx.view, Ps2Float::from_host(1000.0f), sphere))
        return;
    if (!(z > upper)) return;
    const float dx = hero[0] - o.sphere[0].to_host();
    const float dy = hero[1] - o.sphere[1].to_host();
    const float dz = hero[2] - o.sphere[2].to_host();
    const float d = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    auto pair = [&](size_t i) { return std::array<float, 2>{o.pairs[i][0].to_host(), o.pairs[i][1].to_host()}; };
    // Beyond p.visible the values in this block, pool_alpha among them, keep their last state,
    // while pool_pair_3 and pool_phases still advance and the draw is still queued.
    if (d <= p.visible) {
        sea_phase_pair_advance(s.pool_pair_1, pair(0));
        // The two steps differ, so the sines take about 231 and 194 ticks a cycle and the offsets
        // drift against each other, each within 0.06 of zero.
        s.pool_pair_4[0] = sea_wrap_by_two(s.pool_pair_4[0] + 0.008666667f);
        s.pool_pair_4[1] = sea_wrap_by_two(s.pool_pair_4[1] + 0.010333334f);
        s.pool_offsets = {host::sin_f32(s.pool_pair_4[0] * kSeaPi) * 0.06f,
                          host::sin_f32(s.pool_pair_4[1] * kSeaPi) * 0.06f};
        sea_phase_pair_advance(s.pool_pair_2, pair(2));
        if (d < p.full_alpha) {
            s.pool_alpha = 255;
        } else if (d < p.visible) {
            // A linear fade. With full_alpha = 10 and fade = 20, a distance of 15 gives 0.75 x
            // 255, about 191. The saturating cast holds the result in a byte when fade is shorter
            // than the distance left to p.visible.
            s.pool_alpha = saturating_cast<uint8_t>((1.0f - (d - p.full_alpha) / p.fade) * 255.0f);
        } else {
            // Reached only when d equals p.visible, as the outer test admits nothing farther.
            s.pool_alpha = 0;
        }
    }
    const std::array<float, 2> g0 = pair(5), f0 = pair(3), f1 = pair(4);
    for (size_t i = 0; i < 2; ++i) s.pool_pair_3[i] = sea_wrap(s.pool_pair_3[i] + g0[i] * kSeaPerTick);
    const std::array<float, 4> rates{f0[0], f0[1], f1[0], f1[1]};
    for (size_t i = 0; i < 4; ++i) s.pool_phases[i] = sea_wrap(s.pool_phases[i] + rates[i] * kSeaPerTick);
    t.queue(SeaQueue::First);
}

void sea_glass(const SeaTick& t) {
    MobyRecord& m = t.moby();
    if (m.state == 0) {
        t.sea.started = 1;
        if (std::get<SeaGlassDescriptor>(t.kind.payload).start_flag != 0) {
            m.activation_distance = 255;
            m.spawn_mark = 255;
        }
        t.start();
        return;
    }
    if (m.state == 1) t.queue(SeaQueue::First);
}

}  // namespace

void sea_phase_pair_advance(std::array<float, 2>& phases, const std::array<float, 2>& rate) {
    for (size_t i = 0; i < 2; ++i) phases[i] = sea_wrap(phases[i] + rate[i] * kSeaPerTick);
}

void sea_update(ServicesContext& ctx, uint64_t slot, uint8_t entry) {
    const uint64_t row = entry;
    // Must come before the row is used as an index into sea_kinds and sea_slots.
    if (row >= kSeaSlotCount) return;
    const std::shared_ptr<const WaterWorld>& world = ctx.game.water_state.water_world;
    if (!world) return;
    const SeaRecord* record = nullptr;
    // Records are matched by kind_index and not by position, so they may come in any order. The
    // first match wins, and a row without one does nothing.
    for (const SeaRecord& r : world->sea_records) {
        if (r.kind_index == row) {
            record = &r;
            break;
        }
    }
    if (record == nullptr) return;
    const SeaKind& kind = at(sea_kinds(), row);
    const SeaTick t{ctx, slot, row, kind, *record, at(ctx.game.water_state.sea_slots, row)};
    // The handlers fetch payloads with std::get, which throws on the wrong alternative, so a
    // kind's variant number has to agree with its payload type. Any number above 6 goes to
    // sea_glass.
    switch (kind.variant) {
        case 0: sea_grid(t); break;
        case 1: sea_ocean(t); break;
        case 2: sea_rerer_liquid(t); break;
        case 3: sea_vazera_liquids(t); break;
        case 4: sea_strips(t); break;
        case 5: sea_env_overlay(t); break;
        case 6: sea_pool_overlay(t); break;
        default: sea_glass(t); break;
    }
}

}  // namespace qz::game
