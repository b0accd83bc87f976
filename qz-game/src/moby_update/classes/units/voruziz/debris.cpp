// Level 14's flying debris and rail sparks (see debris.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"

#include <bit>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/unit_spark.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type69.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace db_pv = debris_pvar;
namespace sk_pv = spark_pvar;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i32;

using DebrisXyz = std::array<float, 3>;

// The piece's burst: no blast, sparks, fire, embers, five chunks, its sound 0, a shake.
constexpr ExplosionRecord kDebrisBurst{0.0f, 0.0f, 1.0f, 0.5f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 5, 0, 1};
// The spark's pop: three chunks, no sound of its own, no shake.
constexpr ExplosionRecord kSparkPop{0.0f, 0.0f, 1.0f, 0.5f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 3, -1, 0};
constexpr uint32_t kDebrisFireColour = 0x4F007FFFu, kDebrisFireEnd = 0x1FFFFFFFu;
constexpr uint32_t kDebrisGlowColour = 0x202020FFu;
constexpr uint32_t kGlowSparkRgb = 0x7F7F7Fu;

// Durations given to particles pass through here and follow frame_time_factor. The life countdowns
// in the two updates do not: they drop by one per call.
int32_t db_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

DebrisXyz db_position(const MobyRecord& m) { return {h(m.position.x), h(m.position.y), h(m.position.z)}; }

// Takes the first three lanes of a four-lane matrix row and skips the fourth: row 2 reads elements
// 8, 9 and 10. The result is not normalised.
DebrisXyz db_matrix_row(const MobyRecord& m, uint64_t r) {
    return {h(at(m.matrix, 4 * r)), h(at(m.matrix, 4 * r + 1)), h(at(m.matrix, 4 * r + 2))};
}

Ps2Vec db_point(const DebrisXyz& p, Ps2Float w) { return {f(p[0]), f(p[1]), f(p[2]), w}; }

// The test is written as a negated "inside", so a NaN coordinate fails both comparisons and counts
// as outside. The bounds themselves, 2.0 and 1021.0, are still inside.
bool db_outside_world(const MobyRecord& m) {
    for (const float c : db_position(m))
        if (!(c >= 2.0f && c <= 1021.0f)) return true;
    return false;
}

// The spawner's row when the stored row + 1 names one.
std::optional<uint64_t> db_parent(const MobyArray& t, int32_t stored) {
    // The block stores row + 1 so that 0 can mean "no spawner": 1 names row 0. Zero and negative
    // values are rejected before the cast to unsigned, and a row past the end of the table gives
    // nullopt.
    if (stored <= 0 || static_cast<uint64_t>(stored - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(stored - 1);
}

// Probes a half-unit radius around the centre. The parent travels as a presence flag plus a row,
// so the fallback 0 of value_or is not mistaken for row 0 when there is no spawner.
bool db_touches(ServicesContext& ctx, const Ps2Vec& centre, std::optional<uint64_t> parent) {
    return collision_probe_ctx(ctx, centre, f(0.5f), 0, parent ? 1 : 0, parent.value_or(0)).kind != kHitNone;
}

// A fiery spark and a puff at the point, moving by `velocity`.
void db_fire_and_smoke(ServicesContext& ctx, const Ps2Vec& point, const Ps2Vec& velocity, int32_t puffs, float lo,
                       float hi) {
    const int32_t life = ps2_rand_range(ctx.seed, db_frames(ctx, 10), db_frames(ctx, 20));
    spawn_particle_type21(ctx, f(60000.0f), point, velocity, kDebrisFireColour, kDebrisFireEnd, life, 1);
    spawn_particle_type23_burst(ctx, point, velocity, puffs, f(lo), f(hi));
}

// Queues two deferred entries for the same row, with the record index in the upper 16 bits and the
// kind in the lower ones. The frame hook goes in ahead of the batches because the glow quad reads
// the viewpoint the hook stores. Nothing is queued when the level has no such record.
void db_queue_glow(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint16_t> record = unit_record_at(14, kDebrisGlowAddress);
    if (!record) return;
    const uint32_t code = uint32_t{*record} << 16;
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

// Row 2 of the matrix and its length.
struct SparkNose {
    // u keeps the row's raw scale. A length of 0 marks a row without a direction, and users must
    // test it before dividing.
    DebrisXyz u{};
    float length = 0.0f;
};

SparkNose sk_nose(const MobyRecord& m) {
    const DebrisXyz u = db_matrix_row(m, 2);
    return {u, host::sqrt_f32(u[0] * u[0] + u[1] * u[1] + u[2] * u[2])};
}

// The position moved `reach` along row 2 of the matrix (kept when the row is zero).
DebrisXyz sk_ahead(const MobyRecord& m, const SparkNose& n, float reach) {
    DebrisXyz p = db_position(m);
    if (n.length == 0.0f) return p;
    // Dividing by the length makes the reach independent of the matrix's scale: a row of (0, 0, 2)
    // with reach 0.52 adds 0.52 * 2 / 2 = 0.52 to z.
    for (uint64_t k = 0; k < 3; ++k) at(p, k) += reach * at(n.u, k) / n.length;
    return p;
}

// The rail of a mode-0 spark: a grind path of the level, none when it is
// missing or empty.
std::vector<SplinePoint> sk_rail(const ServicesContext& ctx, int32_t index) {
    // A missing record, a negative index and an index past the last path all give an empty vector,
    // which sk_running takes as "stay where you are". The points are copied afresh on each call.
    const auto& record = ctx.game.shared_level_record;
    if (record == nullptr || record->shapes == nullptr || index < 0 ||
        static_cast<uint64_t>(index) >= record->shapes->grind_paths.size())
        return {};
    std::vector<SplinePoint> out;
    for (const Ps2Vec& p : at(record->shapes->grind_paths, static_cast<uint64_t>(index)).points)
        out.push_back({h(p.x), h(p.y), h(p.z), h(p.w)});
    return out;
}

// The class sound of the spark (recorded and played), then its explosion
// at the point and its removal.
void sk_finish(ServicesContext& ctx, uint64_t row, uint32_t sound, const Ps2Vec& point) {
    moby_play_sound(ctx, sound, 0, row);
    explode_at(ctx, kSparkPop, row, point, 0);
    despawn_moby(ctx, row);
}

// Moves first, then tests the new position, so the world box and the contact probe both see this
// tick's place. Leaving the box removes the moby without a pop; contact and expiry both fall
// through to sk_finish.
void sk_flying(ServicesContext& ctx, uint64_t row, std::optional<uint64_t> parent) {
    MobyArray& t = ctx.table;
    voruziz_debris_motion(ctx, row, sk_pv::kVelocity, sk_pv::kSpin);
    if (db_outside_world(t[row])) {
        despawn_moby(ctx, row);
        return;
    }
    // The probe sits 0.52 ahead along the nose, so contact is found in front of the piece. The pop
    // at the end still uses the moby's own position.
    const Ps2Vec probe = db_point(sk_ahead(t[row], sk_nose(t[row]), 0.52f), t[row].position.w);
    const int32_t life = i32_at(t, row, sk_pv::kLife);
    // A life of 3 becomes 2, then 1, and the third call ends the spark. A value of 1 or less ends
    // it at once without probing.
    if (life > 1) {
        put_i32(t, row, sk_pv::kLife, life - 1);
        if (!db_touches(ctx, probe, parent)) {
            if (rand_bit16(rand_next(ctx.seed))) voruziz_spark_fx(ctx, row);
            return;
        }
    } else {
        put_i32(t, row, sk_pv::kLife, 0);
    }
    sk_finish(ctx, row, 0, t[row].position);
}

void sk_running(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Kept from before the move, because the step written to the block below is the difference
    // between the new and the old position.
    const float old_x = h(t[row].position.x), old_y = h(t[row].position.y);
    const std::vector<SplinePoint> rail = sk_rail(ctx, i32_at(t, row, sk_pv::kRail));
    if (!rail.empty()) {
        // The cursor lives in the block between ticks. It is loaded, advanced by the stored speed
        // and written back, so both halves must be saved together or the next tick resumes from
        // the wrong place.
        SplineCursor c{i32_at(t, row, sk_pv::kSegment), f32_at(t, row, sk_pv::kDistance)};
        const SplineSample q = spline_point_at(rail, rail.size(), false, f32_at(t, row, sk_pv::kSpeed), c);
        put_i32(t, row, sk_pv::kSegment, c.index);
        put_f32(t, row, sk_pv::kDistance, c.distance);
        t[row].position.x = f(q.point.x);
        t[row].position.y = f(q.point.y);
        t[row].position.z = f(q.point.z);
    }
    // Must be stored before voruziz_spark_fx, which reads these two words as the direction of its
    // fire and smoke. Without a usable rail both steps become 0.
    put_f32(t, row, sk_pv::kStepX, h(t[row].position.x) - old_x);
    put_f32(t, row, sk_pv::kStepY, h(t[row].position.y) - old_y);
    voruziz_spark_fx(ctx, row);
    const int32_t life = i32_at(t, row, sk_pv::kLife);
    if (life > 1) {
        put_i32(t, row, sk_pv::kLife, life - 1);
        return;
    }
    put_i32(t, row, sk_pv::kLife, 0);
    DebrisXyz above = db_position(t[row]);
    // The pop is raised a quarter unit in z above the spark's position on the rail.
    above[2] += 0.25f;
    sk_finish(ctx, row, 1, db_point(above, t[row].position.w));
}

}  // namespace

// The offsets are parameters because the two blocks are laid out differently: debris keeps
// velocity at 0 and spin at 16, the spark velocity at 48 and spin at 32.
void voruziz_debris_motion(ServicesContext& ctx, uint64_t row, uint64_t velocity, uint64_t spin) {
    voruziz_debris_fly(ctx, row, velocity);
    voruziz_debris_spin(ctx, row, spin);
}

void voruziz_debris_fly(ServicesContext& ctx, uint64_t row, uint64_t velocity) {
    MobyArray& t = ctx.table;
    DebrisXyz v{f32_at(t, row, velocity), f32_at(t, row, velocity + 4), f32_at(t, row, velocity + 8)};
    MobyRecord& m = t[row];
    // The position takes the velocity as it stood before this tick's drag and gravity. For
    // example, (1, 0.04, 0.5) moves the piece by exactly that and leaves (0.97, 0.04, 0.482) for
    // the next tick.
    m.position.x = f(h(m.position.x) + v[0]);
    m.position.y = f(h(m.position.y) + v[1]);
    m.position.z = f(h(m.position.z) + v[2]);
    // Once a horizontal component is at or below 0.05 in magnitude it is no longer damped, so the
    // piece keeps a slow drift instead of coming to rest.
    for (uint64_t k = 0; k < 2; ++k)
        if (std::abs(at(v, k)) > 0.05f) at(v, k) *= 0.97f;
    // Falling has no drag and no limit here: -0.1 becomes -0.103, and so on by 0.003 a call.
    v[2] = (v[2] > 0.0f ? v[2] * 0.97f : v[2]) - 0.003f;
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, velocity + 4 * k, at(v, k));
}

void voruziz_debris_spin(ServicesContext& ctx, uint64_t row, uint64_t spin) {
    MobyArray& t = ctx.table;
    MobyRecord& r = t[row];
    r.rotation.x = f(wrap_angle(h(r.rotation.x) + f32_at(t, row, spin)));
    r.rotation.y = f(wrap_angle(h(r.rotation.y) + f32_at(t, row, spin + 4)));
    r.rotation.z = f(wrap_angle(h(r.rotation.z) + f32_at(t, row, spin + 8)));
}

void voruziz_debris_update(ServicesContext& ctx, uint64_t row) {
    // Grows the block to 40 bytes, enough for velocity, spin, life and parent. The viewpoint
    // behind them is added by the glow's frame hook.
    pvar_ensure_len(ctx, row, kDebrisBlockBytes);
    MobyArray& t = ctx.table;
    // Drawn ahead of the motion, so a glow can be queued even on the tick in which the piece ends.
    if (rand_bit16(rand_next(ctx.seed))) db_queue_glow(ctx, row);
    voruziz_debris_motion(ctx, row, db_pv::kVelocity, db_pv::kSpin);
    if (db_outside_world(t[row])) {
        despawn_moby(ctx, row);
        return;
    }
    const int32_t life = i32_at(t, row, db_pv::kLife);
    if (life > 1) {
        put_i32(t, row, db_pv::kLife, life - 1);
        // Unlike the flying spark, the piece probes around its own position. Only a tick without
        // contact leaves the trail and returns; a contact drops through to the burst below, as an
        // expired life does.
        if (!db_touches(ctx, t[row].position, db_parent(t, i32_at(t, row, db_pv::kParent)))) {
            db_fire_and_smoke(ctx, t[row].position, Ps2Vec{}, 2, 40000.0f, 100000.0f);
            return;
        }
    } else {
        put_i32(t, row, db_pv::kLife, 0);
    }
    explode_at(ctx, kDebrisBurst, row, t[row].position, 0);
    despawn_moby(ctx, row);
}

void voruziz_spark_update(ServicesContext& ctx, uint64_t row) {
    pvar_ensure_len(ctx, row, kSparkBlockBytes);
    const std::optional<uint64_t> parent = db_parent(ctx.table, i32_at(ctx.table, row, sk_pv::kParent));
    // State 0 runs on the rail; any other value flies. The parent matters only to the flying
    // branch, whose contact probe uses it.
    if (ctx.table[row].state != 0) {
        sk_flying(ctx, row, parent);
    } else {
        sk_running(ctx, row);
    }
}

void voruziz_glow_sparks(ServicesContext& ctx, const Ps2Vec& point, uint64_t row, uint16_t flag_word) {
    const std::array<float, 4> d = random_dir_scaled(ctx, 0.005f, 0.03f);
    if (const auto s = unit_spark(ctx, point, Ps2Vec{f(d[0]), f(d[1]), f(d[2]), f(d[3])}, row))
        at(ctx.particles->particles, *s).set_u32(12, std::bit_cast<uint32_t>(rand_float_host(ctx.seed, 6000.0f, 32000.0f)));
    for (int spark = 2; spark <= 4; ++spark) {
        const auto s = unit_spark(ctx, point, Ps2Vec{}, row);
        if (!s) continue;
        float size = 180000.0f;
        // The short circuit means only spark 4 draws from the generator for this test. It keeps
        // 180000 when all three masked bits are zero, one pattern in eight; otherwise, like sparks
        // 2 and 3, it draws a size between 80000 and 120000.
        if (spark < 4 || (rand_next(ctx.seed) & 0x70000u) != 0) size = rand_float_host(ctx.seed, 80000.0f, 120000.0f);
        Particle& p = at(ctx.particles->particles, *s);
        const int32_t life = db_frames(ctx, 2);
        p.set_u32(12, std::bit_cast<uint32_t>(size));
        p.set_frames(wrapping_cast<int16_t>(life));
        // The inverse has to match the frame count set just above: a scaled life of 2 gives 0.5.
        p.set_u32(spark69::kInverseLife, std::bit_cast<uint32_t>(1.0f / static_cast<float>(life)));
        p.set_u16(spark69::kMode, flag_word);
        p.set_u32(spark69::kRgb, kGlowSparkRgb);
    }
}

void voruziz_spark_fx(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const SparkNose nose = sk_nose(t[row]);
    voruziz_glow_sparks(ctx, db_point(sk_ahead(t[row], nose, 0.2f), t[row].position.w), row, 4);
    const uint8_t mode = t[row].state;
    // In mode 0 these words are the rail step sk_running has just stored. sk_flying does not write
    // them, so a flying piece uses whatever its block holds there, with a rise of 0.03 in z.
    const Ps2Vec dir{pvar_read_word(t, row, sk_pv::kStepX), pvar_read_word(t, row, sk_pv::kStepY),
                     f(mode != 0 ? 0.03f : 0.0f), f(1.0f)};
    const float heading = h(t[row].rotation.z);
    // The heading's step is added before the reach along row 2, in that order.
    DebrisXyz m = db_position(t[row]);
    m[0] += host::cos_f32(heading) * 0.3f;
    m[1] += host::sin_f32(heading) * 0.3f;
    if (nose.length != 0.0f) {
        // With heading 0 and row 2 along x, the emission point lies 0.3 + 0.95 = 1.25 ahead in
        // mode 0 and 0.3 + 1.15 = 1.45 otherwise. A zero row leaves only the heading's 0.3.
        const float reach = mode != 0 ? 1.15f : 0.95f;
        for (uint64_t k = 0; k < 3; ++k) at(m, k) += at(nose.u, k) * reach / nose.length;
    }
    // Tests for exactly 1, while the reach and the rise above test for non-zero: another non-zero
    // state would get those but no jitter. In mode 0 no random numbers are drawn here.
    if (mode == 1) {
        m[0] += h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.1f)));
        m[1] += h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.1f)));
    }
    db_fire_and_smoke(ctx, db_point(m, t[row].position.w), dir, 1, 60000.0f, 140000.0f);
}

void voruziz_debris_glow_frame_hook(ServicesContext& ctx, uint64_t row) {
    // The call was queued with a bare row number, so the row is checked against the table before
    // the block is grown to 56 bytes and the viewpoint written at 40 to 55.
    if (row >= ctx.table.size()) return;
    pvar_ensure_len(ctx, row, kDebrisGlowBlockBytes);
    const Ps2Vec& v = ctx.view_position;
    pvar_write_f32(ctx.table, row, db_pv::kViewPoint, fx_finite_word(v.x));
    pvar_write_f32(ctx.table, row, db_pv::kViewPoint + 4, fx_finite_word(v.y));
    pvar_write_f32(ctx.table, row, db_pv::kViewPoint + 8, fx_finite_word(v.z));
    pvar_write_f32(ctx.table, row, db_pv::kViewPoint + 12, f(1.0f));
}

std::optional<FxPrimBatch> voruziz_debris_glow_fx(const MobyArray& table, uint64_t row) {
    // The table is const here and the block cannot be grown, so a block shorter than 56 bytes, one
    // the frame hook has not yet extended, yields no batch.
    if (row >= table.size() || table[row].pvars.size() <= 55) return std::nullopt;
    const MobyRecord& m = table[row];
    const DebrisXyz p = db_position(m), up = db_matrix_row(m, 2), side = db_matrix_row(m, 0);
    FxPoint centre{};
    // The rows are used unnormalised, so the offset scales with the matrix. With an identity
    // matrix and a position of (10, 10, 10) the centre is (9.742, 10, 10.448).
    for (uint64_t k = 0; k < 3; ++k) at(centre, k) = at(p, k) + 0.448f * at(up, k) - 0.258f * at(side, k);
    const FxPoint eye{h(pvar_read_word(table, row, db_pv::kViewPoint)), h(pvar_read_word(table, row, db_pv::kViewPoint + 4)),
                      h(pvar_read_word(table, row, db_pv::kViewPoint + 8))};
    FxPrimBatch list;
    list.prims.push_back(fx_glow_quad(eye, centre, 0.4f, FxPoint{}, kDebrisGlowColour));
    list.texture = 11;
    list.flag_a = 1;
    list.flag_b = 0;
    return list;
}

}  // namespace qz::game
