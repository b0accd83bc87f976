// The lift of level 2 and its glow column (see vazera_units.hpp).
#include <array>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_units.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr float kLiftTopSpeed = 0.10000001f;
// The halting rate is four times the normal braking rate, so the lift stops sooner for a hero
// beneath it.
constexpr float kLiftBraking = 0.0033333339f, kLiftHalt = 0.013333336f;
constexpr uint32_t kLiftGlowAddress = 0x2dc2c8;

// The lift's level matrix, null when its index names none.
const formats::LevelShape* lift_matrix(const GameState& game, int32_t index) {
    // Without a level record there is no matrix. The callers accept null: the heights become 0,
    // the test for a hero beneath is skipped and the glow is not drawn.
    if (!game.shared_level_record) return nullptr;
    return formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cylinder, index);
}

// (c, t): the matrix's third row z and translation z; (0, 0) without it.
std::array<float, 2> lift_heights(const formats::LevelShape* matrix) {
    if (matrix == nullptr) return {0.0f, 0.0f};
    // Byte offsets 40 and 56 are floats 10 and 14 of a 4 by 4 matrix, the z of its third and
    // fourth rows.
    return {formats::shape_float(*matrix, 40), formats::shape_float(*matrix, 56)};
}

int32_t lift_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
float lift_f32(const MobyArray& t, uint64_t slot, uint64_t offset) { return h(pvar_read_word(t, slot, offset)); }
void lift_put(MobyArray& t, uint64_t slot, uint64_t offset, float v) { pvar_write_f32(t, slot, offset, f(v)); }

bool lift_ridden(const ServicesContext& ctx, uint64_t slot) {
    const HeroRecord& hero = ctx.hero;
    // The hit slot is compared only when the hit kind is nonzero, and a nonzero hold word means
    // the hero does not count as riding.
    return hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot && hero.ground_hold == 0;
}

// The end its end byte selects: A (c + t + 0.5) for 0, B (t - c + 0.5) else.
float lift_end(const std::array<float, 2>& ct, uint8_t end_byte) {
    // With c = 4 and t = 10, end A is at 14.5 and end B at 6.5.
    return end_byte == 0 ? ct[0] + ct[1] + 0.5f : -ct[0] + ct[1] + 0.5f;
}

// Starts a trip. The end byte always names the end to visit next, so the target must be taken from
// it before it is flipped. The speed is cleared so that each trip begins from rest.
void lift_depart(MobyArray& t, uint64_t slot, const std::array<float, 2>& ct) {
    namespace lp = vazera_lift_pvar;
    MobyRecord& m = t[slot];
    const float target = lift_end(ct, m.scene_state);
    m.scene_state = m.scene_state == 0 ? 1 : 0;
    lift_put(t, slot, lp::kTarget, target);
    lift_put(t, slot, lp::kSpeed, 0.0f);
    t[slot].state = 3;
}

bool lift_voice_plays(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    // Without a sound service the stored word alone decides, and -1 means no voice.
    if (ctx.sound == nullptr) return voice != -1;
    return ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

// The hero's ground point lies within the matrix's column (1.0 round its
// axis, -1..1 along it) and he stands about 2.0 under the lift, which is at
// or over its target.
bool lift_hero_beneath(const ServicesContext& ctx, const formats::LevelShape& matrix, float height, float target) {
    const Ps2Vec& g = ctx.hero.ground_point;
    const std::array<float, 3> q = formats::point_to_shape_space(matrix, {h(g.x), h(g.y), h(g.z)});
    // Written as negated comparisons so that a NaN coordinate fails the test and the lift is not
    // halted.
    if (!(q[0] * q[0] + q[1] * q[1] <= 1.0f) || !(q[2] >= -1.0f && q[2] <= 1.0f)) return false;
    if (!(height >= target)) return false;
    // With the lift at 10 a hero between 7 and 9 counts as beneath it.
    return std::fabs(height - h(ctx.hero.position.z) - 2.0f) <= 1.0f;
}

// One tick of travel: chooses the target, steps toward it, keeps the sound in line with the
// motion, then either ends the trip or queues the glow. It is called in state 3, after lift_depart
// has set target and speed.
void lift_moving(ServicesContext& ctx, uint64_t slot, const formats::LevelShape* matrix) {
    namespace lp = vazera_lift_pvar;
    MobyArray& t = ctx.table;
    float a = kLiftBraking;
    const float goal = lift_f32(t, slot, lp::kTarget);
    float target = goal;
    float height = h(t[slot].position.z);
    // Aiming at the present height makes the lift brake to a halt above the hero. The stored
    // target is left alone, so the trip goes on by itself once he is out of the way.
    if (matrix != nullptr && lift_hero_beneath(ctx, *matrix, height, target)) {
        a = kLiftHalt;
        target = height;
    }
    float speed = lift_f32(t, slot, lp::kSpeed);
    // Height and speed are updated by the call and written back below; the result is this tick's
    // step along z.
    const float dz = seek_with_braking(target, a, a, kLiftTopSpeed, height, speed);
    t[slot].position.z = f(height);
    lift_put(t, slot, lp::kSpeed, speed);
    const Ps2Vec& r = t[slot].rotation;
    trigger_record_store(t[slot].pvars, lp::kRide, {f(0.0f), f(0.0f), f(dz), f(0.0f)}, {r.x, r.y, r.z},
                         {r.x, r.y, r.z});
    const int32_t voice = lift_i32(t, slot, lp::kVoice);
    const bool plays = lift_voice_plays(ctx, slot, voice);
    // The sound follows the actual step and not the state. It starts when the lift moves without a
    // voice, and stops when the step is 0, as when the lift is halted over the hero.
    if (dz != 0.0f && !plays) {
        pvar_write_u32(t, slot, lp::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, slot)));
    } else if (dz == 0.0f && plays) {
        if (ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
        pvar_write_u32(t, slot, lp::kVoice, 0xFFFFFFFFu);
    }
    // Compared with the stored goal, because during a halt the local target equals the height and
    // would look like an arrival. A ridden lift stays in state 3 at its goal, since state 2 would
    // take a rider straight back.
    if (h(t[slot].position.z) == goal && !lift_ridden(ctx, slot)) {
        for (uint64_t i = 0; i < 4; ++i) pvar_write_u32(t, slot, lp::kRideWords + 4 * i, 0);
        t[slot].state = 2;
    } else if (speed != 0.0f) {
        const std::optional<uint16_t> glow = unit_record_at(2, kLiftGlowAddress);
        if (glow) deferred_push(ctx.game.deferred, {deferred_kind::kBatches, 0, *glow, 0, slot});
    }
}

}  // namespace

// State 0 places the lift and goes to 1 or 2, state 1 waits for a first rider, state 3 travels,
// and state 2 rests between trips and also answers a hero waiting at the other end. After the
// first trip the lift alternates between 2 and 3.
void vazera_lift_update(ServicesContext& ctx, uint64_t slot) {
    namespace lp = vazera_lift_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < lp::kBlock) return;
    // Copied before the switch, since the states move the lift and the record at the end needs the
    // difference.
    const Ps2Vec before = t[slot].position;
    const Ps2Vec turn = t[slot].rotation;
    const formats::LevelShape* matrix = lift_matrix(ctx.game, lift_i32(t, slot, lp::kMatrix));
    const std::array<float, 2> ct = lift_heights(matrix);
    switch (t[slot].state) {
        case 0:
            // The word must hold -1 before other states read it, or a leftover value would pass
            // for a playing voice when there is no sound service.
            pvar_write_u32(t, slot, lp::kVoice, 0xFFFFFFFFu);
            lift_put(t, slot, lp::kTarget, ct[0] + ct[1]);
            t[slot].position.z = f(ct[0] + ct[1] + 0.5f);
            // The lift is placed at end A, so the byte is set to make B the first destination.
            t[slot].scene_state = 1;
            t[slot].state = lift_i32(t, slot, lp::kStartMode) == 0 ? 1 : 2;
            break;
        case 1:
            if (lift_ridden(ctx, slot) || ctx.hero.ride_force != 0) lift_depart(t, slot, ct);
            break;
        case 2: {
            const int32_t voice = lift_i32(t, slot, lp::kVoice);
            // A trip can end on a tick that still moved, which leaves the voice playing; it is
            // released here on the next tick.
            if (ctx.sound != nullptr) {
                if (ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))) {
                    ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
                    pvar_write_u32(t, slot, lp::kVoice, 0xFFFFFFFFu);
                }
            } else if (voice != -1) {
                pvar_write_u32(t, slot, lp::kVoice, 0xFFFFFFFFu);
            }
            const MobyRecord& m = t[slot];
            const float dx = h(ctx.hero.position.x) - h(m.position.x), dy = h(ctx.hero.position.y) - h(m.position.y);
            // The end byte names the end the lift is not at, so a hero near that height and less
            // than 20 away horizontally calls it over. With c = 4, t = 10 and byte 1, he calls it
            // from a height of 5.5 to 7.5.
            const bool called = host::sqrt_f32(dx * dx + dy * dy) < 20.0f &&
                                std::fabs(h(ctx.hero.position.z) - lift_end(ct, m.scene_state)) <= 1.0f;
            if (called || lift_ridden(ctx, slot)) lift_depart(t, slot, ct);
            break;
        }
        case 3: lift_moving(ctx, slot, matrix); break;
        default: break;
    }
    const Ps2Vec after = t[slot].position;
    // Taken from the positions around the switch, so the record also covers the jump to the
    // starting height in state 0.
    const std::array<Ps2Float, 4> moved{f(h(after.x) - h(before.x)), f(h(after.y) - h(before.y)),
                                        f(h(after.z) - h(before.z)), f(h(after.w) - h(before.w))};
    trigger_record_store(t[slot].pvars, lp::kRide, moved, {turn.x, turn.y, turn.z},
                         {t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z});
}

// Builds the glow as stacked rings of quads between the two ends. It returns nothing for a slot
// outside the table, a block that is too short or a missing matrix, since the column's height
// comes from the matrix.
std::optional<FxPrimBatch> vazera_lift_glow_draw(const MobyArray& table, const GameState& game, uint64_t slot) {
    namespace lp = vazera_lift_pvar;
    if (slot >= table.size() || table.records[slot].pvars.size() < lp::kBlock) return std::nullopt;
    const MobyRecord& m = table.records[slot];
    const formats::LevelShape* matrix = lift_matrix(game, lift_i32(table, slot, lp::kMatrix));
    if (matrix == nullptr) return std::nullopt;
    const auto [c, t] = lift_heights(matrix);
    // The share of top speed blends the colour from (104, 96, 32) with alpha 0 at rest to (32,
    // 112, 16) with alpha 64 at full speed. Half speed gives (68, 104, 24) with alpha 32.
    const float fs = std::fabs(lift_f32(table, slot, lp::kSpeed)) / kLiftTopSpeed, rest = 1.0f - fs;
    const auto byte = [](float v) { return uint32_t{wrapping_cast<uint8_t>(saturating_cast<int32_t>(v))}; };
    const uint32_t colour = byte(32.0f * fs + 104.0f * rest) | byte(112.0f * fs + 96.0f * rest) << 8 |
                            byte(16.0f * fs + 32.0f * rest) << 16 | byte(64.0f * fs) << 24;
    const float offset = lift_f32(table, slot, lp::kGlowOffset);
    const float bottom = t - c + offset, top = c + t + offset;
    const float x = h(m.position.x), y = h(m.position.y);
    // The lower edge of each strip is shifted by minus this amount and the upper edge by plus, so
    // the strips lean with the moby's third matrix row.
    const float sx = 0.2f * h(m.matrix[8]), sy = 0.2f * h(m.matrix[9]);
    const Ps2Float step = f(0.2617994f);
    // Each frame adds 1.5 degrees and the count restarts after 120 frames, at 180 degrees. That is
    // twelve whole quads, so the restart shows no jump.
    const Ps2Float phase = formats::ps2_mul(
        formats::ps2_int_to_float(wrapping_cast<int32_t>(game.run_frame % 120)), f(0.026179917f));
    // The angles of the quads' edges, the same on every ring of a parity:
    // i steps of 15 degrees turned back by the phase (even rings) or forward
    // (odd ones), wrapped by two steps of pi.
    std::array<std::array<formats::Ps2SinCos, 25>, 2> edges;
    // There are 25 edges for 24 quads: the last edge lies a full turn from the first and closes
    // the ring.
    for (size_t parity = 0; parity < 2; ++parity) {
        const Ps2Float turn = parity == 0 ? formats::ps2_neg(phase) : phase;
        for (int32_t i = 0; i < 25; ++i)
            edges[parity][static_cast<size_t>(i)] = formats::ps2_sincos(
                formats::angle_add_wrap(formats::ps2_mul(formats::ps2_int_to_float(i), step), turn));
    }
    FxPrimBatch batch;
    batch.texture = 14;
    batch.flag_a = 1;
    uint32_t k = 0;
    // Rings stand 2.0 apart and the top is left out. A column from 6 to 14 gets rings at 6, 8, 10
    // and 12, as far as the ring limit allows.
    for (float ring = bottom; ring < top && k < kLiftGlowRingLimit; ++k) {
        const std::array<formats::Ps2SinCos, 25>& e = edges[k % 2];
        const auto corner = [&](const formats::Ps2SinCos& sc, float r, float dz, float sh) {
            return std::array<float, 3>{x + r * h(sc.cos) + sh * sx, y + r * h(sc.sin) + sh * sy, ring + dz};
        };
        for (size_t i = 0; i < 24; ++i) {
            FxPrim q;
            q.uv = {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
            // Lower and upper corner of one edge, then of the next, in the order of the texture
            // coordinates above. The strip widens slightly from 1.75 to 1.8.
            q.corners = {corner(e[i], 1.75f, -0.2f, -1.0f), corner(e[i], 1.8f, 0.2f, 1.0f),
                         corner(e[i + 1], 1.75f, -0.2f, -1.0f), corner(e[i + 1], 1.8f, 0.2f, 1.0f)};
            q.colours = {colour, colour, colour, colour};
            batch.prims.push_back(q);
        }
        const float next = ring + 2.0f;
        // At very large heights adding 2.0 rounds back to the same float; leaving here avoids
        // stacking the same ring until the limit.
        if (next == ring) break;
        ring = next;
    }
    return batch;
}

}  // namespace qz::game
