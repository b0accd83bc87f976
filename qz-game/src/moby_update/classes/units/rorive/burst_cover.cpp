// The level-5 burst cover (see burst_cover.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/burst_cover.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bpp = burst_piece_pvar;
using host_words::f;
using host_words::h;

constexpr uint32_t kBurstCoverHitBits = 0xb30000u;
constexpr uint64_t kBurstCoverNoAttacker = 2;
// A sixth of a turn in radians, so six steps lead once round the rim.
constexpr float kBurstSectorStep = 1.0471976f;
constexpr float kBurstRimRadius = 1.4f;
// Turns a speed in units a second into a step for a tick of 1/60 second; the minus sign throws the
// piece against the cover's first axis. A speed of 12 gives a step of -0.2.
constexpr float kBurstPerTick = -0.016666668f;
constexpr int32_t kBurstCentreLife = 60;
constexpr int32_t kBurstPuffLife = 25;
constexpr int kBurstPuffPairs = 10;
constexpr uint8_t kBurstPieceAux = 64;

using BurstLanes = std::array<float, 4>;

BurstLanes burst_lanes(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
BurstLanes burst_row(const MobyRecord& m, size_t row) {
    return {h(m.matrix.at(4 * row)), h(m.matrix.at(4 * row + 1)), h(m.matrix.at(4 * row + 2)),
            h(m.matrix.at(4 * row + 3))};
}
Ps2Vec burst_words(const BurstLanes& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }
BurstLanes burst_scaled(const BurstLanes& v, float s) { return {v[0] * s, v[1] * s, v[2] * s, v[3] * s}; }

// Whether this tick's hit bursts the cover: a record of the table aimed at
// it with one of the listened bits and an attacker; a record without those
// bits only clears the slot.
bool burst_cover_hit(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const std::vector<DamageRecord>& records = ctx.game.damage_table.records;
    // 255 stands for no hit, and an index past the end of the records is refused before it is
    // used.
    if (m.damage_slot == 255 || m.damage_slot >= records.size()) return false;
    const DamageRecord& r = at(records, m.damage_slot);
    if (r.target != slot) return false;
    if ((wrapping_cast<uint32_t>(r.hit_kind) & kBurstCoverHitBits) == 0) {
        m.damage_slot = 255;
        return false;
    }
    // A hit that has a listened bit but source kind 2 does not burst the cover and, unlike a hit
    // without those bits, leaves the slot as it is.
    return r.source_kind != kBurstCoverNoAttacker;
}

// A piece dressed as the cover: its look, its shadow, its place and turn.
void burst_piece_dress(MobyArray& t, uint64_t cover, uint64_t piece) {
    const MobyRecord& c = t[cover];
    MobyRecord& p = t[piece];
    p.activation_distance = kBurstPieceAux;
    p.render_word = c.render_word;
    p.colour = c.colour;
    p.always_active = 1;
    p.spawn_mark = kBurstPieceAux;
    p.position = c.position;
    // Overwrites the whole rotation, so a turn of the piece's own has to be set after the
    // dressing.
    p.rotation = c.rotation;
}

// A failed spawn returns before the first random draw, so the seed moves on only for a piece that
// exists. The speed is drawn here and the three spins inside burst_piece_launch, which makes the
// order of those two calls part of the random sequence.
void burst_centre_piece(ServicesContext& ctx, uint64_t slot, const BurstLanes& r0) {
    const SlotSpawn s = spawn_moby(ctx, kBurstCentreClass);
    if (!s.taken) return;
    burst_piece_dress(ctx.table, slot, s.slot);
    const float speed = rand_float_host(ctx.seed, 5.0f, 12.0f);
    const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, kBurstCentreLife);
    burst_piece_launch(ctx, s.slot, burst_words(burst_scaled(r0, speed * kBurstPerTick)), Ps2Vec{}, life);
    // Written after the launch, because the launch guarantees a block long enough for this word
    // and does not write it itself.
    pvar_write_u32(ctx.table, s.slot, bpp::kMark, 512);
    push_moby_event(ctx, 0, 0, s.slot);
}

// Ten puff pairs blown out along the rim at q + o.
void burst_sector_puffs(ServicesContext& ctx, const BurstLanes& q, const BurstLanes& o) {
    const Ps2Float life = formats::ps2_int_to_float(formats::ps2_scale_frames(ctx.game.frame_time_factor, kBurstPuffLife));
    for (int k = 0; k < kBurstPuffPairs; ++k) {
        Ps2Vec d{};
        ps2_rand_direction(ctx.seed, f(0.025000002f), f(0.033333335f), d);
        const bool plus = rand_bit16(rand_next(ctx.seed));
        const float a = rand_float_host(ctx.seed, 0.4f, 0.5f);
        // Each pair starts five of its own steps away from the rim point: with d.x at 0.03 the
        // start is 0.15 further along x. The w lane takes no such shift.
        const Ps2Vec p{f(q[0] + o[0] + 5.0f * h(d.x)), f(q[1] + o[1] + 5.0f * h(d.y)), f(q[2] + o[2] + 5.0f * h(d.z)),
                       f(q[3] + o[3])};
        const std::array<Ps2Float, 3> v{d.x, d.y, d.z};
        // The two puffs of a pair share place, direction and life. The second is 0.7 times the
        // size of the first (0.14 is 0.2 times 0.7), and the coin flip decides which of them gets
        // 1 and which gets 255.
        spawn_particle_type53(ctx, f(a * 0.2f), f(a), formats::ps2::kZero, p, life, 0x7f207f7fu, 0, plus ? 1 : 255, v);
        spawn_particle_type53(ctx, f(a * 0.14f), f(a * 0.7f), formats::ps2::kZero, p, life, 0x7f7f7f7fu, 1,
                              plus ? 255 : 1, v);
    }
}

void burst_rim_sector(ServicesContext& ctx, uint64_t slot, float theta, const BurstLanes& r0) {
    const SlotSpawn s = spawn_moby(ctx, kBurstSectorClass);
    if (!s.taken) return;
    const MobyRecord& c = ctx.table[slot];
    const BurstLanes r1 = burst_row(c, 1), r2 = burst_row(c, 2), q = burst_lanes(c.position);
    // The rim point lies in the plane of the cover's second and third axes, square to the throw.
    // At 60 degrees the offset is about 1.212 times r1 plus 0.7 times r2; at zero it is 1.4 times
    // r2 alone.
    const float a = kBurstRimRadius * host::sin_f32(theta), b = kBurstRimRadius * host::cos_f32(theta);
    BurstLanes o{};
    for (size_t i = 0; i < 4; ++i) o[i] = a * r1[i] + b * r2[i];
    burst_sector_puffs(ctx, q, o);
    burst_piece_dress(ctx.table, slot, s.slot);
    const float speed = rand_float_host(ctx.seed, 0.0f, 24.0f);
    const Ps2Float span = ps2_rand_float(ctx.seed, f(60.0f), f(120.0f));
    const int32_t life = formats::ps2_float_to_int(formats::ps2_mul(span, ctx.game.frame_time_factor));
    burst_piece_launch(ctx, s.slot, burst_words(burst_scaled(r0, speed * kBurstPerTick)), Ps2Vec{}, life);
    pvar_write_u32(ctx.table, s.slot, bpp::kMark, 512);
    // Replaces the x angle that the dressing copied from the cover. The piece sits at the cover's
    // centre, not at the rim point, so this turn is what sets it apart from the other sectors.
    ctx.table[s.slot].rotation.x = f(theta);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
}

void burst_cover_burst(ServicesContext& ctx, uint64_t slot) {
    // Copied by value before anything is spawned, and shared by the centre piece and the sectors
    // so that they fly back along the same line.
    const BurstLanes r0 = burst_row(ctx.table[slot], 0);
    burst_centre_piece(ctx, slot, r0);
    float theta = 0.0f;
    for (int k = 1; k <= 6; ++k) {
        // The angle is summed and wrapped step by step, from a sixth of a turn up to a full turn,
        // which points the same way as zero. Multiplying k by the step instead could round
        // differently.
        theta = host::one_turn_wrap(theta + kBurstSectorStep);
        burst_rim_sector(ctx, slot, theta, r0);
    }
    // The despawn comes last because the place code is built from the class and spawn id in the
    // cover's own record.
    MobyRecord& m = ctx.table[slot];
    m.scene_state = 1;
    const VisitPlace place{kBurstCoverSignalPlace, m.class_id, wrapping_cast<uint16_t>(m.spawn_id), 0};
    visit_record_read(ctx, slot, place.code(), 1, 1);
    despawn_moby(ctx, slot);
}

}  // namespace

void burst_piece_launch(ServicesContext& ctx, uint64_t piece, const Ps2Vec& velocity, const Ps2Vec& second,
                        int32_t life) {
    MobyArray& t = ctx.table;
    if (t[piece].pvars.size() < bpp::kBlock) pvar_extend(t, piece, bpp::kBlock);
    t[piece].state = 1;
    pvar_write_vec4(t, piece, bpp::kVelocity, velocity);
    pvar_write_vec4(t, piece, bpp::kSecond, second);
    pvar_write_u32(t, piece, bpp::kLife,
                   wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, life)));
    // The limit is 4 degrees in radians, either way. Exactly three draws are taken, so adding or
    // dropping one here shifts the random values of whatever is drawn after the launch.
    for (uint64_t i = 0; i < 3; ++i)
        pvar_write_f32(t, piece, bpp::kSpin + 4 * i,
                       f(rand_float_host(ctx.seed, -kBurstSpinLimit, kBurstSpinLimit)));
}

void rorive_burst_cover_update(ServicesContext& ctx, uint64_t slot) {
    // The hit is tested before the signal byte, so a cover whose byte is already set still bursts
    // when a qualifying hit is waiting. The early return is needed: the burst has set that byte
    // and removed the cover, and going on would despawn the same slot a second time.
    if (burst_cover_hit(ctx, slot)) {
        burst_cover_burst(ctx, slot);
        return;
    }
    if (ctx.table[slot].scene_state != 0) despawn_moby(ctx, slot);
}

}  // namespace qz::game
