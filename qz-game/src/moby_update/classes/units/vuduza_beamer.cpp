/*
 * Gives the beamer's eye its sparkles and its glow. The tail computes the eye point from joint 1,
 * stores it in the private block, spawns four sparkles there and queues the eye hook. The hook
 * takes only the table and the row, and reads the point back from the block, so the tail must have
 * stored it first. Random draws depend on which spawns succeed, so a full particle pool changes
 * the sequence of the shared seed.
 */
#include "qz-game/src/moby_update/classes/units/vuduza_beamer.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/pvars.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kEyeSparkType = 69;
constexpr uint16_t kEyeSparkMode = 3;  // stuck to the beamer's private point at 224

float host_of(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }
Ps2Float word(float v) { return Ps2Float::from_host(v); }

// Builds the float from four bytes, low byte first, whatever their alignment: 00 00 80 3F gives
// 1.0.
float eye_word(const MobyRecord& m, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(m.pvars, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

// One sparkle at the eye; the new particle's slot, none without a particle
// system or with the pool full (then counted as failed).
std::optional<uint32_t> eye_spark(ServicesContext& ctx, const Ps2Vec& eye, const Ps2Vec& velocity, uint64_t row) {
    // Counted before the test for a particle system, so requests are counted even when nothing can
    // spawn.
    particle_type_count(ctx.game, kEyeSparkType);
    if (ctx.particles == nullptr) return std::nullopt;
    // The reference is the row plus one: row 0 is passed as 1.
    const uint32_t reference = wrapping_cast<uint32_t>(strict_add(row, uint64_t{1}));
    const auto [ok, slot] = particle_type69_spawn(*ctx.particles, ctx.seed, eye, velocity, 127, reference);
    if (!ok) {
        particle_spawn_failed(ctx.game);
        return std::nullopt;
    }
    return slot;
}

}  // namespace

void vuduza_beamer_tail(ServicesContext& ctx, uint64_t row) {
    HostVec4 eye = moby_joint_world(ctx, row, 1);
    // Lowered before it is stored, so that sparkles and glow share one point.
    eye[2] = eye[2] - 0.333f;
    const Ps2Vec eye_words{word(eye[0]), word(eye[1]), word(eye[2]), word(eye[3])};
    pvar_write_vec4(ctx.table, row, beamer_pvar::kEye, eye_words);

    uint32_t& seed = ctx.seed;
    const float a1 = host_of(ps2_rand_angle(seed));
    const float a2 = host_of(ps2_rand_angle(seed));
    const float m = host_of(ps2_rand_float(seed, word(0.005f), word(0.03f)));
    const float c2 = host::cos_f32(a2);
    // A direction from two angles, a1 round the z axis and a2 as the elevation. The squares add up
    // to m * m, so the speed is m at any angle; a2 = 0 gives level flight.
    const Ps2Vec velocity{word(host::cos_f32(a1) * m * c2), word(host::sin_f32(a1) * m * c2),
                          word(host::sin_f32(a2) * m), ps2::kZero};

    // The size is drawn only after a successful spawn. This sparkle keeps the mode the spawn gave
    // it and has a velocity; the three below start with none.
    if (const std::optional<uint32_t> s = eye_spark(ctx, eye_words, velocity, row)) {
        const float size = host_of(ps2_rand_float(seed, word(6000.0f), word(32000.0f)));
        at(ctx.particles->particles, *s).set_u32(12, std::bit_cast<uint32_t>(size));
    }
    for (int spark = 2; spark <= 4; ++spark) {
        const std::optional<uint32_t> s = eye_spark(ctx, eye_words, {}, row);
        if (!s) continue;
        float size = 180000.0f;
        // Only the fourth sparkle rolls for the large size: three bits must all be 0, one chance
        // in eight, to keep 180000. The second and third stop at the first test and take no draw
        // for it.
        if (spark < 4 || (rand_next(seed) & 0x70000u) != 0)
            size = host_of(ps2_rand_float(seed, word(20000.0f), word(120000.0f)));
        ParticleSystem& ps = *ctx.particles;
        Particle& p = at(ps.particles, *s);
        const int32_t life = scaled_frame_count(ps, 2);
        p.set_u32(12, std::bit_cast<uint32_t>(size));
        p.set_frames(wrapping_cast<int16_t>(life));
        // Kept in step with the frame count just set: a life of 2 frames gives 0.5. Change the two
        // together.
        p.set_u32(spark69::kInverseLife, std::bit_cast<uint32_t>(1.0f / static_cast<float>(life)));
        p.set_u16(spark69::kMode, kEyeSparkMode);
        p.set_u32(spark69::kRgb, 0x7F7F7Fu);
    }

    const std::optional<uint16_t> record = unit_record_at(0, kBeamerEyeAddress);
    // The call word holds the unit record in its high 16 bits and the kind in its low 16.
    if (record) deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBillboards, row));
}

FxBillboards vuduza_beamer_eye_hook(const MobyArray& table, uint64_t row) {
    if (row >= table.size()) return {};
    const MobyRecord& m = table.records[row];
    // The reads below go up to byte 459, so a block of full size covers them.
    if (m.pvars.size() < beamer_pvar::kBlock) return {};
    FxBillboard b;
    b.half_size = 0.2f;
    b.camera_offset = 0.0f;
    b.position = {eye_word(m, beamer_pvar::kEye), eye_word(m, beamer_pvar::kEye + 4), eye_word(m, beamer_pvar::kEye + 8)};
    b.colour = 0x80FFFFFFu;
    return {b};
}

}  // namespace qz::game
