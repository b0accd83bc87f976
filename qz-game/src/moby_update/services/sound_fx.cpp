/*
 * Carries out sound, particle and blob shadow requests for a moby and books them in the game
 * state. The type-13 and type-53 spawners share take_slot, which allocates and counts, and then
 * fill the record at the slot it returns; the type-79 spawner hands allocation to a routine and
 * reads the pool's counters to learn what happened. Random values come from the one seed in the
 * context, so the order and number of draws affect whatever draws next. Shadows collect in a
 * per-frame list, with a deferred call queued for each when its unit is found.
 */
#include "qz-game/src/moby_update/services/sound_fx.hpp"

#include <cmath>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

uint32_t moby_play_sound(ServicesContext& ctx, uint32_t sound, uint32_t parameter, uint64_t slot) {
    // Read before the provider check, so the slot must be a row of the table even when there is no
    // sound.
    const Ps2Vec position = ctx.table[slot].position;
    ctx.game.sound_requests.push_back({sound, slot});
    if (ctx.sound == nullptr) return 0xFFFFFFFFu;
    const SoundSource source{1, slot, {position.x, position.y, position.z}};
    return wrapping_cast<uint32_t>(ctx.sound->play_from(sound, parameter, source, ctx.frame, ctx.seed));
}

namespace {

// The bookkeeping of types 13 and 53: the pool slot, the counts, and the
// texture slot of the type; none when nothing is to be filled.
struct Taken {
    uint32_t slot = 0;
    // Stays 0 when there is no texture table or the table has no entry for the type.
    uint8_t texture = 0;
};

// The particle system must exist, as it is dereferenced at once; both callers test for it first.
std::optional<Taken> take_slot(ServicesContext& ctx, uint8_t type) {
    ParticleSystem& ps = *ctx.particles;
    const auto [taken, slot] = moby_routines(ctx).particles->particle_alloc(ps, type);
    if (taken) {
        ps.created_count = strict_add(ps.created_count, uint64_t{1});
    } else {
        ps.pool_full_count = strict_add(ps.pool_full_count, uint64_t{1});
        particle_spawn_failed(ctx.game);
    }
    // Reached on both paths: a full pool raises the full count and the failed spawns, and the type
    // is still counted.
    particle_type_count(ctx.game, type);
    if (!taken) return std::nullopt;
    uint8_t texture = 0;
    if (ps.texture_table) texture = formats::fx_texture_slot(*ps.texture_table, type).value_or(0);
    return Taken{slot, texture};
}

}  // namespace

void spawn_particle_type13(ServicesContext& ctx, Ps2Float a, Ps2Float b, Ps2Float c, uint32_t p, uint32_t q,
                           const Ps2Vec& position, Ps2Float d, uint32_t e) {
    if (ctx.particles == nullptr) return;
    const std::optional<Taken> taken = take_slot(ctx, 13);
    if (!taken) return;
    Type13Fill fill;
    fill.life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 10);
    // The draws run x, y, z, sign, then size. Reordering them would give every one of these values
    // a different number from the same seed.
    const Ps2Float ox = ps2_rand_signed(ctx.seed, ps2::kZero, a);
    const Ps2Float oy = ps2_rand_signed(ctx.seed, ps2::kZero, a);
    const Ps2Float oz = ps2_rand_signed(ctx.seed, ps2::kZero, a);
    const uint32_t s = rand_next(ctx.seed);
    fill.size = ps2_rand_float(ctx.seed, b, c);
    fill.position = {position.x + ox, position.y + oy, position.z + oz, position.w};
    fill.colour = e;
    // Drops the top byte: 0x80402010 becomes 0x402010.
    fill.colour_low = e & 0xffffffu;
    fill.texture = taken->texture;
    fill.p = p;
    fill.q = q;
    // A single bit of s, drawn before the size, decides the sign.
    fill.spin = rand_bit16(s) ? d : -d;
    moby_routines(ctx).particles->particle_record_fill13(at(ctx.particles->particles, taken->slot), fill);
}

std::pair<bool, uint32_t> spawn_particle_type53(ServicesContext& ctx, Ps2Float a, Ps2Float b, Ps2Float c,
                                                const Ps2Vec& position, Ps2Float d, uint32_t e, uint32_t f,
                                                uint32_t g, const std::array<Ps2Float, 3>& velocity) {
    if (ctx.particles == nullptr) return {false, 0};
    const std::optional<Taken> taken = take_slot(ctx, 53);
    if (!taken) return {false, 0};
    // Only modes other than 0 and 1 draw from the seed. The remainder by 255 runs from 0 to 254,
    // so a drawn spin is never 255.
    uint8_t spin = 0;
    if (f == 1) spin = 32;
    else if (f != 0) spin = static_cast<uint8_t>(rand_field15(rand_next(ctx.seed)) % 255);
    const Type53Fill fill{taken->texture, a, b, c, position, d, e, spin, g, velocity};
    moby_routines(ctx).particles->particle_record_init(at(ctx.particles->particles, taken->slot), fill);
    // The slot number has meaning only when the flag is true; a failure also carries 0.
    return {true, taken->slot};
}

void spawn_particle_type79(ServicesContext& ctx, uint32_t source_kind, uint64_t slot, const ParticleWords& first,
                           const ParticleWords& second) {
    std::optional<ParticleSource> source;
    if (source_kind == 1) source = ParticleSource{slot, ctx.table[slot].position};
    if (ctx.particles == nullptr) return;
    ParticleSystem& ps = *ctx.particles;
    // Taken before the call so the outcome can be read from the difference.
    const uint64_t spawned = ps.created_count, failed = ps.pool_full_count;
    moby_routines(ctx).particles->particle_type79_spawn(ps, ctx.seed, source, first, second);
    // Neither counter moved, so nothing was tried and nothing is booked. Otherwise the type is
    // counted once for the call: 7 created growing to 9 still makes one count.
    if (ps.created_count == spawned && ps.pool_full_count == failed) return;
    if (ps.pool_full_count != failed) particle_spawn_failed(ctx.game);
    particle_type_count(ctx.game, 79);
}

void moby_blob_shadow(ServicesContext& ctx, float z0, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    if (m.always_active == 0) return;
    BlobShadows& shadows = ctx.game.blob_shadows;
    // The first request of a new frame empties the list, which must happen before the limit is
    // tested or last frame's entries would use up the room.
    if (shadows.frame_key != ctx.frame) {
        shadows.entries.clear();
        shadows.frame_key = ctx.frame;
    }
    if (shadows.entries.size() >= kBlobShadowLimit) return;
    const float x = m.position.x.to_host(), y = m.position.y.to_host(), z = m.position.z.to_host();
    // The segment starts 0.5 above the moby, so ground level with its origin is still crossed, and
    // ends at the fixed height 0.01: a moby at z 10 searches from 10.5 down to 0.01.
    const Ps2Vec from{m.position.x, m.position.y, Ps2Float::from_host(z + 0.5f), m.position.w};
    const Ps2Vec to{m.position.x, m.position.y, Ps2Float::from_host(0.01f), m.position.w};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    if (hit.kind == kHitNone) return;
    const float g = hit.point.z.to_host();
    BlobShadow entry;
    entry.slot = slot;
    entry.x = x;
    entry.y = y;
    entry.height = g + 0.025f;
    // Full size on the ground, shrinking with distance: 4 units away gives half, and from 6 units
    // on it stays at a quarter.
    entry.size = z0 * std::max((8.0f - std::abs(z - g)) * 0.125f, 0.25f);
    entry.normal = {hit.normal.x.to_host(), hit.normal.y.to_host(), hit.normal.z.to_host()};
    shadows.entries.push_back(entry);
    // The entry is already in the list, so a failed lookup drops only the deferred call.
    const std::optional<uint16_t> unit = unit_record_at(1, 0x21b260);
    if (!unit) return;
    deferred_push(ctx.game.deferred, {deferred_kind::kBatches, 0, *unit, 0, slot});
}

}  // namespace qz::game
