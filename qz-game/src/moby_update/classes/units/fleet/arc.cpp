// The fleet's arc emitter (see arc.hpp).
#include "qz-game/src/moby_update/classes/units/fleet/arc.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace fap = fleet_arc_pvar;
namespace fas = fleet_arc_state;
using host_words::f;
using host_words::h;

constexpr uint32_t kFaLevel = 17;
constexpr uint32_t kFaAddress = 0x2a8da0;
constexpr float kFaPi = 3.1415927f;
constexpr float kFaTwoPi = 6.2831855f;
// Both lengths multiply the raw matrix row, not a unit vector, so a scaled moby stretches them:
// with an axis of length 2 the tip lies 24 units out.
constexpr float kFaReach = 13.0f;
constexpr float kFaTipLength = 12.0f;
constexpr uint32_t kFaColour = 0x80243278u;  // R 0x78, G 0x32, B 0x24, A 0x80
constexpr int kFaSparksPerEnd = 7;

using FaV4 = std::array<float, 4>;
using FaV3 = std::array<float, 3>;

FaV4 fa_v(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z), h(v.w)}; }
Ps2Vec fa_w(const FaV4& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }
float fa_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }
// 0xffffffff comes out as -1, the value that the target, partner and zone fields use for none.
int32_t fa_i32(const MobyArray& t, uint64_t row, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, row, at)); }
FaV4 fa_vec(const MobyArray& t, uint64_t row, uint64_t at) { return fa_v(pvar_read_vec4(t, row, at)); }

float fa_wrap(float a) {
    if (a >= kFaPi || std::isnan(a)) return a - kFaPi - kFaPi;
    if (a < -kFaPi) return a + kFaPi + kFaPi;
    return a;
}

float fa_len3(const FaV3& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The x-axis row of the moby's world matrix.
FaV4 fa_axis(const MobyRecord& m) { return {h(m.matrix[0]), h(m.matrix[1]), h(m.matrix[2]), h(m.matrix[3])}; }

// The w component moves along as well, so it changes whenever the axis has a w of its own.
FaV4 fa_along(const FaV4& p, const FaV4& axis, float k) {
    return {p[0] + k * axis[0], p[1] + k * axis[1], p[2] + k * axis[2], p[3] + k * axis[3]};
}

// The translation (x, y, z, w) of level matrix n; none without one.
std::optional<FaV4> fa_matrix_point(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return std::nullopt;
    const formats::LevelShape* s =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
    if (s == nullptr) return std::nullopt;
    // Byte offsets 48 to 60 are floats 12 to 15, the fourth row of the shape's matrix.
    return FaV4{formats::shape_float(*s, 48), formats::shape_float(*s, 52), formats::shape_float(*s, 56),
                formats::shape_float(*s, 60)};
}

// Tests the hero's position, not the emitter's. Zone -1 means that the arc is on everywhere; any
// other negative number, or a missing level record, keeps it off.
bool fa_in_zone(const ServicesContext& ctx, uint64_t row) {
    const int32_t zone = fa_i32(ctx.table, row, fap::kZone);
    if (zone == -1) return true;
    if (zone < 0 || ctx.game.shared_level_record == nullptr) return false;
    const Ps2Vec& p = ctx.hero.position;
    return point_in_level_cuboid(ctx, zone, {h(p.x), h(p.y), h(p.z)});
}

// Finds how far the arc reaches before it meets something and stores that as a vector.
void fa_measure(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const FaV4 p = fa_v(m.position);
    const FaV4 far = fa_along(p, fa_axis(m), kFaReach);
    const CollisionResult hit =
        collision_segment_query(ctx, m.position, fa_w(far), 2, ctx.hero_found ? 1 : 0, ctx.hero_slot);
    const FaV4 end = hit.kind != kHitNone ? fa_v(hit.point) : far;
    // Kept relative to the emitter, not as an end point: with a unit axis and a wall 5 units away
    // the vector is 5 long, and with nothing in the way 13.
    pvar_write_vec4(ctx.table, row, fap::kArc, fa_w({end[0] - p[0], end[1] - p[1], end[2] - p[2], end[3] - p[3]}));
}

// Sequence 0's first and last frame times, in frames (0 when missing).
std::array<float, 2> fa_sequence_times(const ServicesContext& ctx, uint16_t class_id) {
    const formats::MobyBindPose* cls = ctx.classes.class_data(class_id);
    const formats::MobySequence* s = cls != nullptr ? cls->sequence(0) : nullptr;
    if (s == nullptr || s->frames.empty()) return {0.0f, 0.0f};
    // Frame times count sixteenths of a frame, hence the division.
    return {static_cast<float>(anim_frame_time(s->frames.front())) / 16.0f,
            static_cast<float>(anim_frame_time(s->frames.back())) / 16.0f};
}

// Runs once, in the start state, and picks the state for the ticks that follow: fixed when neither
// a target nor a partner row is set, gliding otherwise.
void fa_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::array<float, 2> times = fa_sequence_times(ctx, t[row].class_id);
    pvar_write_f32(t, row, fap::kFirstFrame, f(times[0]));
    // Frames per radian, so that the width step can divide by it and get an angle. A loop of 60
    // frames stores about 9.55, and 30 frames in then gives pi.
    pvar_write_f32(t, row, fap::kLoop, f((times[1] - times[0]) / kFaTwoPi));
    const int32_t target = fa_i32(t, row, fap::kTarget), other = fa_i32(t, row, fap::kTargetRow);
    if (target == -1 && other == -1) {
        t[row].state = fas::kFixed;
    } else {
        const Ps2Vec home = t[row].position;
        pvar_write_vec4(t, row, fap::kHome, home);
        // A level matrix takes precedence over a partner row. For a partner this uses its present
        // position, while the glide reads its stored home: that field is filled by the partner's
        // own start, which may not have run yet.
        std::optional<FaV4> goal;
        if (target != -1)
            goal = fa_matrix_point(ctx, target);
        else if (other >= 0 && uint64_t(other) < t.size())
            goal = fa_v(t[uint64_t(other)].position);
        float step = 0.0f;
        if (goal) {
            const FaV4 a = fa_v(home);
            const float d = fa_len3({(*goal)[0] - a[0], (*goal)[1] - a[1], (*goal)[2] - a[2]});
            // The step is the fraction of the path covered in a tick. A speed of 6 over 20 units
            // gives 0.1 / 20 = 0.005, so 200 ticks one way. With no goal or a zero distance the
            // step stays 0 and the emitter stands still.
            if (d != 0.0f) step = fa_f32(t, row, fap::kSpeed) / 60.0f / d;
        }
        pvar_write_f32(t, row, fap::kStep, f(step));
        t[row].state = fas::kGliding;
    }
    pvar_write_f32(t, row, fap::kCleared, f(0.0f));
    pvar_write_f32(t, row, fap::kWidth, f(0.1f));
    // A fixed emitter is measured only here, so its arc vector stays as found at the start. A
    // gliding one is measured again on each tick that its zone is on.
    fa_measure(ctx, row);
}

// The glide's target: matrix 68's translation, or the home point of the
// emitter in row 104.
std::optional<FaV4> fa_glide_target(const ServicesContext& ctx, uint64_t row) {
    const int32_t target = fa_i32(ctx.table, row, fap::kTarget);
    if (target != -1) return fa_matrix_point(ctx, target);
    const int32_t other = fa_i32(ctx.table, row, fap::kTargetRow);
    if (other < 0 || uint64_t(other) >= ctx.table.size()) return std::nullopt;
    if (ctx.table[uint64_t(other)].pvars.size() <= 15) return std::nullopt;
    return fa_vec(ctx.table, uint64_t(other), fap::kHome);
}

// Moves the emitter back and forth between its home and the goal, and returns whether the arc is
// on.
bool fa_glide(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float step = fa_f32(t, row, fap::kStep);
    float p = fa_f32(t, row, fap::kProgress) + step;
    // Clamping and turning round go together: 0.998 plus 0.005 is cut to 1 and the step becomes
    // -0.005. The turned step is stored, so the next tick heads back.
    if (p > 1.0f) {
        step = -step;
        p = 1.0f;
    }
    if (p < 0.0f) {
        step = -step;
        p = 0.0f;
    }
    pvar_write_f32(t, row, fap::kStep, f(step));
    pvar_write_f32(t, row, fap::kProgress, f(p));
    // Progress has already been stored by now, so without a goal the glide keeps its timing while
    // the position stays put.
    if (const std::optional<FaV4> goal = fa_glide_target(ctx, row)) {
        const FaV4 home = fa_vec(t, row, fap::kHome);
        FaV4 at{};
        // Progress 0 is the home point and 1 the goal; w is blended too.
        for (size_t k = 0; k < 4; ++k) at[k] = home[k] + p * ((*goal)[k] - home[k]);
        t[row].position = fa_w(at);
    }
    const bool on = fa_in_zone(ctx, row);
    // The emitter moves whether or not its zone is on, but the collision query is made only when
    // the result will be used, and after the move so that it starts at the new position.
    if (on) fa_measure(ctx, row);
    return on;
}

// The width's pulse: one cycle of cos per loop of the animation. Without
// animation data the loop length is 0 and the quotient is taken as 0.
void fa_width(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float s = moby_anim_frame(ctx, row);
    float q = (s - fa_f32(t, row, fap::kFirstFrame)) / fa_f32(t, row, fap::kLoop);
    if (!std::isfinite(q)) q = 0.0f;
    // The added pi starts the pulse at its narrowest: the first frame gives a cosine of -1 and a
    // width of 0.07, the middle of the loop gives 0.11.
    const float angle = fa_wrap(q + kFaPi);
    pvar_write_f32(t, row, fap::kWidth, f(host::cos_f32(angle) * 0.02f + 0.09f));
}

HitTemplate fa_hit(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const FaV4 p = fa_v(m.position), x = fa_axis(m);
    const FaV4 hero = fa_v(ctx.hero.position);
    const FaV3 d{hero[0] - p[0], hero[1] - p[1], hero[2] - p[2]};
    const float xl = fa_len3({x[0], x[1], x[2]});
    // Starts as the offset from emitter to hero; the part along the arc is then removed, so the
    // hero is pushed sideways out of it. With a unit axis of (1, 0, 0) and an offset of (5, 2, 0)
    // the push is (0, 2, 0). With a zero axis the whole offset is used.
    FaV3 push = d;
    if (xl != 0.0f) {
        const float dot = d[0] * x[0] + d[1] * x[1] + d[2] * x[2];
        for (size_t k = 0; k < 3; ++k) push[k] = d[k] - dot * x[k] / xl;
    }
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {f(push[0]), f(push[1]), f(push[2]), f(0.0f)};
    hit.hit_kind = 0x00010001;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = 0;
    return hit;
}

void fa_spark(ServicesContext& ctx, uint32_t kind, uint64_t row, const FaV4& at, const FaV3& v) {
    ParticleWords first{}, second{};
    for (size_t k = 0; k < 4; ++k) first[k] = f(at[k]).bits;
    for (size_t k = 0; k < 3; ++k) second[k] = std::bit_cast<uint32_t>(v[k]);
    spawn_particle_type79(ctx, kind, row, first, second);
}

// Each draw works on the shared seed, so the callers keep their draws in separate statements to
// fix the order.
float fa_draw(ServicesContext& ctx, float a, float b) { return h(ps2_rand_float(ctx.seed, f(a), f(b))); }

// Spreads seven sparks forward from the base and seven back from the tip, then adds one of kind 0
// at the tip.
void fa_sparks(ServicesContext& ctx, uint64_t row, const FaV4& base, const FaV4& tip, const FaV4& arc, float len,
               const FaV3& u) {
    for (int i = 0; i < kFaSparksPerEnd; ++i) {
        // A fraction of the arc vector, not a distance: 0.5 on an arc of length 12 puts the spark
        // 6 units along it.
        const float r = fa_draw(ctx, 0.0f, 0.9f);
        const float s = fa_draw(ctx, 1.0f / 6.0f, len / 20.0f);
        fa_spark(ctx, 1, row, fa_along(base, arc, r), {s * u[0], s * u[1], s * u[2]});
    }
    for (int i = 0; i < kFaSparksPerEnd; ++i) {
        const float r = fa_draw(ctx, 0.0f, 0.9f);
        const float s = fa_draw(ctx, 1.0f / 6.0f, -len / 20.0f);
        fa_spark(ctx, 1, row, fa_along(tip, arc, -r), {s * u[0], s * u[1], s * u[2]});
    }
    // The tip spark drifts slowly back against the arc, with up to 0.01 of jitter on each axis.
    const float k = fa_draw(ctx, 1.0f / 120.0f, 1.0f / 60.0f);
    const float a = fa_draw(ctx, -0.01f, 0.01f);
    const float b = fa_draw(ctx, -0.01f, 0.01f);
    const float c = fa_draw(ctx, -0.01f, 0.01f);
    fa_spark(ctx, 0, row, tip, {a - k * u[0], b - k * u[1], c - k * u[2]});
}

// Expects this tick's tip in the pvars, which the update writes just before the call. Leaves the
// width and base there for the draw hook.
void fa_fire(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    fa_width(ctx, row);
    const MobyRecord& m = t[row];
    const FaV4 p = fa_v(m.position), x = fa_axis(m);
    const float xl = fa_len3({x[0], x[1], x[2]});
    FaV4 base = p;
    // The axis is normalised here, so the base sits 0.2 units behind the emitter at any scale.
    if (xl != 0.0f)
        for (size_t k = 0; k < 3; ++k) base[k] = p[k] - 0.2f * (x[k] / xl);
    base[3] = p[3] - 2.4f * x[3];
    pvar_write_vec4(t, row, fap::kBase, fa_w(base));
    const FaV4 arc = fa_vec(t, row, fap::kArc);
    const float len = fa_len3({arc[0], arc[1], arc[2]});
    FaV3 u{0.0f, 0.0f, 0.0f};
    // An arc of zero length keeps a zero direction instead of dividing by 0.
    if (len != 0.0f) u = {arc[0] / len, arc[1] / len, arc[2] / len};
    const FaV4 tip = fa_vec(t, row, fap::kTip);
    bool hidden = false;
    if (ctx.view != nullptr) {
        const Ps2Vec mid = fa_w({(base[0] + tip[0]) / 2.0f, (base[1] + tip[1]) / 2.0f, (base[2] + tip[2]) / 2.0f,
                                 (base[3] + tip[3]) / 2.0f});
        // The sphere is centred halfway between base and tip, which for a unit axis lie about 12
        // units apart, so a radius of 32 covers the arc with room to spare. Without a view the arc
        // counts as visible.
        hidden = sphere_outside_view(*ctx.view, f(32.0f), mid);
    }
    // The damaging ray depends on visibility as well as the sparks do: an arc outside the view
    // hits nothing. The ray's result is dropped because the hit template carries the blow.
    if (!hidden) {
        (void)collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, m.position, fa_w(tip), 9, 1, row,
                                 fa_hit(ctx, row));
        fa_sparks(ctx, row, base, tip, arc, len, u);
    }
    GameState& g = ctx.game;
    // The draw hook is given the game state but not the services context, so the view position
    // travels through these globals.
    g.console_globals[kFleetArcViewX] = ctx.view_position.x.bits;
    g.console_globals[kFleetArcViewY] = ctx.view_position.y.bits;
    g.console_globals[kFleetArcViewZ] = ctx.view_position.z.bits;
    // The record index goes in the upper 16 bits and the call kind in the lower ones. The draw is
    // queued even for a hidden arc; without a record nothing is queued.
    if (const std::optional<uint16_t> record = unit_record_at(kFaLevel, kFaAddress))
        (void)deferred_push(g.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, row));
}

FaV3 fa_cross(const FaV3& a, const FaV3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// w * unit(v), zero for a zero vector.
FaV3 fa_scaled_unit(const FaV3& v, float w) {
    const float l = fa_len3(v);
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v[0] / l * w, v[1] / l * w, v[2] / l * w};
}

}  // namespace

// Advances the state, then refreshes the tip, then fires if the arc is on. The order matters: a
// glide moves the emitter first, and firing reads the tip. A row with too small a pvar block is
// left untouched.
void fleet_arc_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < fap::kBlock) return;
    bool on = false;
    switch (t[row].state) {
        // The arc stays off on this tick, so the first shot comes on the next one at the earliest.
        case fas::kStart: fa_start(ctx, row); break;
        case fas::kFixed: on = fa_in_zone(ctx, row); break;
        case fas::kGliding: on = fa_glide(ctx, row); break;
        case fas::kInert: return;
        default: break;
    }
    const MobyRecord& m = t[row];
    pvar_write_vec4(t, row, fap::kTip, fa_w(fa_along(fa_v(m.position), fa_axis(m), kFaTipLength)));
    if (on) fa_fire(ctx, row);
}

// Builds the arc's quad from the width, base and tip that firing left in the pvars. Row and block
// size are checked again, since the call was queued earlier.
FxBatch fleet_arc_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < fap::kBlock) return std::nullopt;
    const auto word = [&](uint32_t a) { return std::bit_cast<float>(ps2_global_read(game.console_globals, a)); };
    const FaV3 v{word(kFleetArcViewX), word(kFleetArcViewY), word(kFleetArcViewZ)};
    const float w = fa_f32(table, row, fap::kWidth);
    const FaV4 a4 = fa_vec(table, row, fap::kBase), t4 = fa_vec(table, row, fap::kTip);
    const FaV3 a{a4[0], a4[1], a4[2]}, t{t4[0], t4[1], t4[2]};
    const FaV3 at{a[0] - t[0], a[1] - t[1], a[2] - t[2]};
    // The cross product of the arc's direction with the line from the viewer is at right angles to
    // both, which turns the quad's flat side to the viewer. With the base at the origin, the tip
    // at (12, 0, 0), the viewer at (0, -10, 0) and a width of 0.1, the offset is (0, 0, -0.1). If
    // the viewer is in line with the arc, the offsets are zero and the quad collapses.
    const FaV3 wa = fa_scaled_unit(fa_cross(at, {a[0] - v[0], a[1] - v[1], a[2] - v[2]}), w);
    const FaV3 wt = fa_scaled_unit(fa_cross(at, {t[0] - v[0], t[1] - v[1], t[2] - v[2]}), w);
    FxPrim q;
    for (size_t k = 0; k < 3; ++k) {
        // The offset goes to both sides, so the drawn arc is twice the stored width. Corners 0 and
        // 1 lie at the base and 2 and 3 at the tip, the order the texture coordinates below
        // follow, with the first one running along the arc.
        q.corners[0][k] = a[k] - wa[k];
        q.corners[1][k] = a[k] + wa[k];
        q.corners[2][k] = t[k] - wt[k];
        q.corners[3][k] = t[k] + wt[k];
    }
    q.uv = {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    q.colours = {kFaColour, kFaColour, kFaColour, kFaColour};
    FxPrimBatch batch;
    batch.texture = 14;
    batch.flag_a = 1;
    batch.flag_b = 0;
    batch.prims.push_back(q);
    return batch;
}

}  // namespace qz::game
