// Level 14's electric bolt hazard (see bolt.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/bolt.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace bhz_pv = voruziz_bolt_pvar;
namespace bhz_st = voruziz_bolt_state;
using host_words::f;
using host_words::h;
using BhzV4 = std::array<float, 4>;

// Slightly less than a third, so smoothing shrinks values a little: three neighbours of 1 give
// 0.999.
constexpr float kBoltHzSmooth = 0.333f;  // the word 0x3EAA7EFA
constexpr float kBoltHzViewFar = 52.0f;
constexpr float kBoltHzHitReach = 10.0f;
constexpr float kBoltHzQuietReach = 4.0f;
constexpr float kBoltHzRibbonHalf = 0.1f;
constexpr uint32_t kBoltHzRopeColourA = 0x10806080u, kBoltHzRopeColourB = 0x10806060u;
// How many leading points of a strip may get a sideways offset. Beyond that the ribbon has no
// width.
constexpr uint64_t kBoltHzRopeWidened = 30, kBoltHzBranchWidened = 2;
constexpr uint64_t kBoltHzBranchDrawnRoot = 30;
constexpr uint64_t kBoltHzMaxRoot = 31;
constexpr uint64_t kBoltHzLowestDrifting = 22;  // rope points above it stay still

// The anchor: a level cuboid's three axis rows, position and Euler angles.
struct BoltHzAnchor {
    std::array<BoltPoint, 3> axes{};  // axes[1] is the side
    BoltPoint position{};
    std::array<Ps2Float, 3> euler{};
};

// Looks the cuboid up anew on each call by the key in the moby's block. Without level data or a
// matching cuboid the result is empty, and callers must handle that.
std::optional<BoltHzAnchor> bolthz_anchor(const GameState& game, const MobyArray& table, uint64_t row) {
    if (game.shared_level_record == nullptr) return std::nullopt;
    const int32_t key = wrapping_cast<int32_t>(pvar_read_u32(table, row, bhz_pv::kAnchor));
    const formats::LevelShape* s =
        formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, key);
    if (s == nullptr) return std::nullopt;
    BoltHzAnchor a;
    // The three rows lie 16 bytes apart with 4 bytes per float, so row 1, component 2 is read at
    // byte 24. The position follows at 48 and the angles at 112.
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t k = 0; k < 3; ++k) at(at(a.axes, r), k) = formats::shape_float(*s, 16 * r + 4 * k);
    for (uint64_t k = 0; k < 3; ++k) at(a.position, k) = formats::shape_float(*s, 48 + 4 * k);
    for (uint64_t k = 0; k < 3; ++k) at(a.euler, k) = f(formats::shape_float(*s, 112 + 4 * k));
    return a;
}

float bolthz_length(const BoltPoint& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

BoltPoint bolthz_cross(const BoltPoint& a, const BoltPoint& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

BoltPoint bolthz_sub(const BoltPoint& a, const BoltPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The vector rescaled to `length`; a vector of no length stays zero.
BoltPoint bolthz_rescaled(const BoltPoint& v, float length) {
    const float l = bolthz_length(v);
    if (l == 0.0f) return {};
    const float k = length / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}

// The anchor's rotation rows: the console Euler matrix of its angles.
std::array<BoltPoint, 3> bolthz_rows(const BoltHzAnchor& a) {
    const Ps2Mat4 m = matrix_from_euler_ps2(a.euler);
    std::array<BoltPoint, 3> rows{};
    for (uint64_t r = 0; r < 3; ++r) at(rows, r) = {h(at(m, r).x), h(at(m, r).y), h(at(m, r).z)};
    return rows;
}

// rot x local + origin.
BoltPoint bolthz_world(const std::array<BoltPoint, 3>& rows, const BoltPoint& origin, const BoltPoint& p) {
    BoltPoint w{};
    // The local point's y runs along rows[1], which is why the rope is laid out along local y. The
    // drawing code undoes this transform with dot products against the same rows.
    for (uint64_t k = 0; k < 3; ++k) at(w, k) = p[0] * rows[0][k] + p[1] * rows[1][k] + p[2] * rows[2][k] + origin[k];
    return w;
}

BhzV4 bolthz_vec(const MobyArray& t, uint64_t row, uint64_t offset) {
    const Ps2Vec v = pvar_read_vec4(t, row, offset);
    return {h(v.x), h(v.y), h(v.z), h(v.w)};
}

void bolthz_set_vec(MobyArray& t, uint64_t row, uint64_t offset, const BhzV4& v) {
    pvar_write_vec4(t, row, offset, Ps2Vec{f(v[0]), f(v[1]), f(v[2]), f(v[3])});
}

BhzV4 bolthz_add(const BhzV4& a, const BhzV4& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }

// Branch points are stored step by step, with the four branches side by side in each 64-byte step.
// Step 2 of branch 3 lies 128 + 48 = 176 bytes after the base.
uint64_t bolthz_step_at(uint64_t base, uint64_t step, uint64_t branch) { return base + 64 * step + 16 * branch; }

// The count is read as signed, since the update tests it for zero or less before queuing the
// drawing.
int16_t bolthz_flash(const MobyArray& t, uint64_t row) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, row, bhz_pv::kFlash));
}

int32_t bolthz_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The w lane is forced to 0, so adding such a vector to a point leaves the point's w unchanged.
BhzV4 bolthz_direction(ServicesContext& ctx, float lo, float hi) {
    Ps2Vec d{};
    ps2_rand_direction(ctx.seed, f(lo), f(hi), d);
    return {h(d.x), h(d.y), h(d.z), 0.0f};
}

// Within `reach` of each other in x and y.
bool bolthz_near(float ax, float ay, float bx, float by, float reach) {
    const float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy <= reach * reach;
}

// The rope laid anew: the raw points and velocities, then the inner ones
// smoothed over their neighbours.
void bolthz_lay_rope(ServicesContext& ctx, uint64_t row, float side) {
    // Raw values are kept in local arrays so that the smoothing below reads unsmoothed neighbours.
    // Writing results straight back to the block would feed each smoothed point into the next.
    std::array<BhzV4, kVoruzizBoltRopePoints> points{}, velocities{};
    for (uint64_t i = 0; i < kVoruzizBoltRopePoints; ++i) {
        // Spreads the points evenly from +side to -side along local y. With side 8, point 0 is at
        // 8, point 8 at about 3.87 and point 31 at -8.
        const float y0 = 2.0f * side * (static_cast<float>(i) / -31.0f + 0.5f);
        // The points near both ends get no jitter and no velocity, which holds the rope's ends in
        // place. The jitter is drawn before the velocity, and that order decides which random
        // values each one gets.
        if (i >= 3 && i <= 28) {
            const BhzV4 j = bolthz_direction(ctx, 0.0f, 0.3f);
            const BhzV4 v = bolthz_direction(ctx, 0.0f, host_words::kSixtieth);
            at(points, i) = {j[0], y0 + j[1], j[2], 1.0f};
            at(velocities, i) = v;
        } else {
            at(points, i) = {0.0f, y0, 0.0f, 1.0f};
        }
    }
    MobyArray& t = ctx.table;
    for (uint64_t i = 0; i < kVoruzizBoltRopePoints; ++i) {
        BhzV4 p = at(points, i), v = at(velocities, i);
        // The first and last points are copied as they are, since they lack a neighbour on one
        // side. Smoothing also hands points 2 and 29 a share of the motion of points 3 and 28.
        if (i >= 1 && i + 1 < kVoruzizBoltRopePoints) {
            for (uint64_t k = 0; k < 4; ++k) {
                at(p, k) = kBoltHzSmooth * ((points[i - 1][k] + points[i][k]) + points[i + 1][k]);
                at(v, k) = kBoltHzSmooth * ((velocities[i - 1][k] + velocities[i][k]) + velocities[i + 1][k]);
            }
        }
        bolthz_set_vec(t, row, bhz_pv::kRope + 16 * i, p);
        bolthz_set_vec(t, row, bhz_pv::kRopeVelocity + 16 * i, v);
    }
}

// The four branches: a direction each, a root on the rope and three steps.
void bolthz_lay_branches(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (uint64_t k = 0; k < kVoruzizBoltBranches; ++k) {
        const BhzV4 dir = bolthz_direction(ctx, 0.3f, 0.3f);
        // Each branch draws its root from its own band of six rope points, so the branches spread
        // along the rope. Branch 2 draws from 12 to 18 and, after adding 4, roots between points
        // 16 and 22.
        const float lo = static_cast<float>(6 * k);
        const float r = h(ps2_rand_float(ctx.seed, f(lo), f(lo + 6.0f)));
        const uint8_t root = wrapping_cast<uint8_t>(int64_t{saturating_cast<int32_t>(r)} + 4);
        pvar_write_u8(t, row, bhz_pv::kRoots + k, root);
        // The root copies the stored rope point and its velocity, so the rope must have been laid
        // before this runs.
        BhzV4 step = bolthz_vec(t, row, bhz_pv::kRope + 16 * uint64_t{root});
        bolthz_set_vec(t, row, bolthz_step_at(bhz_pv::kBranch, 0, k), step);
        bolthz_set_vec(t, row, bolthz_step_at(bhz_pv::kBranchVelocity, 0, k),
                       bolthz_vec(t, row, bhz_pv::kRopeVelocity + 16 * uint64_t{root}));
        for (uint64_t m = 1; m < kVoruzizBoltBranchSteps; ++m) {
            const BhzV4 d = bolthz_direction(ctx, 0.1f, 0.1f);
            const BhzV4 v = bolthz_direction(ctx, 0.0f, host_words::kSixtieth);
            // Each step builds on the one before: the branch's common direction plus a fresh
            // jitter. Only x, y and z are summed, so every step keeps the w of the root point.
            for (uint64_t c = 0; c < 3; ++c) at(step, c) = (step[c] + dir[c]) + d[c];
            bolthz_set_vec(t, row, bolthz_step_at(bhz_pv::kBranch, m, k), step);
            bolthz_set_vec(t, row, bolthz_step_at(bhz_pv::kBranchVelocity, m, k), v);
        }
    }
}

// One particle at a point of the block: its kind from the first draw (for
// the rope), its life from the second.
void bolthz_particle(ServicesContext& ctx, uint64_t row, const std::array<BoltPoint, 3>& rows, const BoltPoint& origin,
                     uint64_t point, uint64_t velocity, int32_t first_frames, bool rope) {
    // Both draws are made for branch particles too, although those ignore the first one. Thus
    // every particle steps the seed equally.
    const uint32_t kind_draw = rand_next(ctx.seed);
    const uint32_t life_draw = rand_next(ctx.seed);
    const BhzV4 p = bolthz_vec(ctx.table, row, point), v = bolthz_vec(ctx.table, row, velocity);
    const BoltPoint w = bolthz_world(rows, origin, {p[0], p[1], p[2]});
    Type02Params q;
    q.position = {f(w[0]), f(w[1]), f(w[2]), f(1.0f)};
    q.velocity = {f(v[0]), f(v[1]), f(v[2])};
    q.start_size = f(2.0f);
    q.end_velocity = q.velocity;
    q.end_size = f(2.0f);
    q.start_colour = kBoltHzRopeColourA;
    q.end_colour = kBoltHzRopeColourB;
    q.time_a = first_frames;
    q.time_b = 15;
    // The remainder gives 20 to 29 frames, which are then scaled by the frame time factor.
    q.time_c = bolthz_frames(ctx, static_cast<int32_t>(rand_field15(life_draw) % 10 + 20));
    q.options = rope && rand_bit16(kind_draw) ? 24 : 53;
    (void)spawn_particle_type02(ctx, q);
}

void bolthz_particles(ServicesContext& ctx, uint64_t row, const BoltHzAnchor& a) {
    const Ps2Vec& eye = ctx.view_position;
    // A view within 4 units horizontally gets no particles. The return comes before any draw, so
    // the seed is not stepped either.
    if (bolthz_near(h(eye.x), h(eye.y), a.position[0], a.position[1], kBoltHzQuietReach)) return;
    const std::array<BoltPoint, 3> rows = bolthz_rows(a);
    // Four evenly spaced rope points give off a particle, with first-frame counts of 0, 4, 8 and
    // 12 along the rope.
    for (const uint64_t i : {0, 8, 16, 24})
        bolthz_particle(ctx, row, rows, a.position, bhz_pv::kRope + 16 * i, bhz_pv::kRopeVelocity + 16 * i,
                        static_cast<int32_t>(i / 2), true);
    // Only the first two branches give off a particle, at their last step. Half the root index is
    // the first-frame count, so root 9 gives 4.
    for (const uint64_t k : {0, 1}) {
        const int32_t root = at(ctx.table[row].pvars, bhz_pv::kRoots + k);
        bolthz_particle(ctx, row, rows, a.position, bolthz_step_at(bhz_pv::kBranch, 3, k),
                        bolthz_step_at(bhz_pv::kBranchVelocity, 3, k), root / 2, false);
    }
}

uint8_t bolthz_channel(float v) { return wrapping_cast<uint8_t>(saturating_cast<int32_t>(v)); }

// The colour of count c in a flash of length L: fading in above 15, out from
// 15 to 1, clear at 0 and below.
uint32_t bolthz_colour(int32_t c, int32_t length) {
    std::array<uint8_t, 4> ch{};
    // Here t falls from 1 at the start of the flash towards 0 at count 15. With length 35 and
    // count 25, t is 0.5, giving green 32 and top byte 64. A count above 15 that never exceeds the
    // length keeps the divisor above zero.
    if (c > 15) {
        const float t = static_cast<float>(c - 15) / static_cast<float>(length - 15), s = 1.0f - t;
        ch = {bolthz_channel(s * 64.0f + t * 64.0f), bolthz_channel(s * 48.0f + t * 16.0f),
              bolthz_channel(s * 64.0f + t * 64.0f), bolthz_channel(s * 128.0f + t * 0.0f)};
    } else if (c > 0) {
        // At count 15 t is 1 and the channels are 64, 48, 64 and 128, the same values the branch
        // above approaches, so the colour does not jump between the two.
        const float t = static_cast<float>(c) / 15.0f, s = 1.0f - t;
        ch = {bolthz_channel(s * 0.0f + t * 64.0f), bolthz_channel(s * 0.0f + t * 48.0f),
              bolthz_channel(s * 64.0f + t * 64.0f), bolthz_channel(s * 0.0f + t * 128.0f)};
    }
    return uint32_t{ch[0]} | uint32_t{ch[1]} << 8 | uint32_t{ch[2]} << 16 | uint32_t{ch[3]} << 24;
}

// One end of the bolt found by a ray from the anchor along `dir`, while its
// flag asks for it: the full reach when nothing is met, else 0.98 of the way
// to the hit (and the flag cleared).
void bolthz_find_end(ServicesContext& ctx, uint64_t row, const BoltPoint& from, const BoltPoint& dir, uint64_t flag,
                     uint64_t store) {
    // A cleared flag means this end was already found on a surface, and the stored point stays in
    // use. While nothing is met the flag stays set and the ray is cast again on the next call.
    if (pvar_read_u16(ctx.table, row, flag) == 0) return;
    const BoltPoint to{from[0] + dir[0], from[1] + dir[1], from[2] + dir[2]};
    const CollisionResult hit = collision_segment_query(ctx, Ps2Vec{f(from[0]), f(from[1]), f(from[2]), f(1.0f)},
                                                        Ps2Vec{f(to[0]), f(to[1]), f(to[2]), f(1.0f)}, 0, 1, row);
    BhzV4 end{to[0], to[1], to[2], 1.0f};
    if (hit.kind != kHitNone) {
        const BoltPoint p{h(hit.point.x), h(hit.point.y), h(hit.point.z)};
        // Stopping at 0.98 of the way keeps the end just short of the surface. With the anchor at
        // x = 10 and a hit at x = 20, the end is stored at 19.8.
        for (uint64_t k = 0; k < 3; ++k) at(end, k) = from[k] + 0.98f * (p[k] - from[k]);
        pvar_write_u16(ctx.table, row, flag, 0);
    }
    bolthz_set_vec(ctx.table, row, store, end);
}

HitTemplate bolthz_hit_message(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const float heading = h(m.rotation.z);
    const float dx = h(ctx.hero.position.x) - h(m.position.x), dy = h(ctx.hero.position.y) - h(m.position.y);
    float px = 0.0f, py = 0.0f;
    if (dx != 0.0f || dy != 0.0f) {
        px = host::cos_f32(heading);
        py = host::sin_f32(heading);
        // The push runs along the moby's heading, turned round when the hero stands on its other
        // side. With heading 0 and the hero at dx = -2 the dot product is negative and the push
        // becomes (-1, 0). A hero at the very same x and y gets no horizontal push.
        if (px * dx + py * dy < 0.0f) {
            px = -px;
            py = -py;
        }
    }
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {f(px), f(py), f(1.0f), Ps2Float::from_bits(0x45AFDF66u)};
    hit.hit_kind = 0x00010001;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = wrapping_cast<int16_t>(m.class_id);
    hit.byte_a = 0x03;
    hit.byte_b = 0x01;
    return hit;
}

Ps2Vec bolthz_ps2(const BhzV4& v, const BoltPoint& o, float sign) {
    return {f(v[0] + sign * o[0]), f(v[1] + sign * o[1]), f(v[2] + sign * o[2]), f(v[3])};
}

}  // namespace

// Starts a new flash. Without an anchor it returns before any draw or write, so the old flash data
// stays as it was.
void voruziz_bolt_hazard_flash(ServicesContext& ctx, uint64_t row) {
    const std::optional<BoltHzAnchor> a = bolthz_anchor(ctx.game, ctx.table, row);
    if (!a) return;
    const int32_t n = ps2_rand_range(ctx.seed, bolthz_frames(ctx, 10), bolthz_frames(ctx, 40));
    // The length is kept apart from the running count, because the colour needs the full length
    // while the count goes down.
    pvar_write_u32(ctx.table, row, bhz_pv::kFlashLength, static_cast<uint32_t>(n));
    pvar_write_u16(ctx.table, row, bhz_pv::kFlash, wrapping_cast<uint16_t>(n));
    // The order matters: branches copy their roots from the stored rope, and the particles read
    // the points of both.
    bolthz_lay_rope(ctx, row, bolthz_length(a->axes[1]));
    bolthz_lay_branches(ctx, row);
    bolthz_particles(ctx, row, *a);
}

// Advances the flash by one tick and works out its colour. At count 0 nothing moves and the colour
// comes out as 0.
void voruziz_bolt_hazard_drift(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    int16_t c = bolthz_flash(t, row);
    if (c != 0) {
        c = wrapping_cast<int16_t>(int32_t{c} - 1);
        pvar_write_u16(t, row, bhz_pv::kFlash, static_cast<uint16_t>(c));
        // The upper index is included, so points 0 to 22 move and the rest of the rope stays where
        // it was laid.
        for (uint64_t i = 0; i <= kBoltHzLowestDrifting; ++i)
            bolthz_set_vec(t, row, bhz_pv::kRope + 16 * i,
                           bolthz_add(bolthz_vec(t, row, bhz_pv::kRope + 16 * i),
                                      bolthz_vec(t, row, bhz_pv::kRopeVelocity + 16 * i)));
        for (uint64_t k = 0; k < kVoruzizBoltBranches; ++k) {
            for (uint64_t m = 1; m < kVoruzizBoltBranchSteps; ++m)
                bolthz_set_vec(t, row, bolthz_step_at(bhz_pv::kBranch, m, k),
                               bolthz_add(bolthz_vec(t, row, bolthz_step_at(bhz_pv::kBranch, m, k)),
                                          bolthz_vec(t, row, bolthz_step_at(bhz_pv::kBranchVelocity, m, k))));
            // Limiting the root index keeps the read within the rope's points. The root is copied
            // after the rope has moved, so the branch stays attached while its outer steps drift
            // on their own.
            const uint64_t root = std::min<uint64_t>(at(t[row].pvars, bhz_pv::kRoots + k), kBoltHzMaxRoot);
            bolthz_set_vec(t, row, bolthz_step_at(bhz_pv::kBranch, 0, k), bolthz_vec(t, row, bhz_pv::kRope + 16 * root));
        }
    }
    const int32_t length = wrapping_cast<int32_t>(pvar_read_u32(t, row, bhz_pv::kFlashLength));
    pvar_write_u32(t, row, bhz_pv::kColour, bolthz_colour(c, length));
}

void voruziz_bolt_hazard_hit(ServicesContext& ctx, uint64_t row) {
    // A half width of zero switches the hit rays off, and the ends are not looked for either.
    const float half = h(pvar_read_word(ctx.table, row, bhz_pv::kHalfWidth));
    if (half == 0.0f) return;
    const std::optional<BoltHzAnchor> a = bolthz_anchor(ctx.game, ctx.table, row);
    if (!a) return;
    const HitTemplate hit = bolthz_hit_message(ctx, row);
    const BoltPoint& side = a->axes[1];
    // The two ends are sought from the anchor in opposite directions, each up to the full length
    // of the side axis, and both must be stored before the rays below read them.
    bolthz_find_end(ctx, row, a->position, side, bhz_pv::kSeekPlus, bhz_pv::kEndPlus);
    bolthz_find_end(ctx, row, a->position, {-side[0], -side[1], -side[2]}, bhz_pv::kSeekMinus, bhz_pv::kEndMinus);
    const BhzV4 plus = bolthz_vec(ctx.table, row, bhz_pv::kEndPlus);
    const BhzV4 minus = bolthz_vec(ctx.table, row, bhz_pv::kEndMinus);
    // These offsets turn the centre line into four parallel rays around it. With a half width of
    // 0.5, two run 0.5 to either side and two run 0.5 above and below along the cuboid's own axes.
    const BoltPoint across = bolthz_rescaled(a->axes[0], half), up = bolthz_rescaled(a->axes[2], half);
    for (const BoltPoint* o : {&across, &up}) {
        for (const float sign : {1.0f, -1.0f})
            (void)collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world,
                                     bolthz_ps2(plus, *o, sign), bolthz_ps2(minus, *o, sign), 0, 1, row, hit);
    }
}

void voruziz_bolt_hazard_update(ServicesContext& ctx, uint64_t row) {
    // The block is brought to its full length first, because everything after this reads and
    // writes it at fixed offsets.
    pvar_ensure_len(ctx, row, kVoruzizBoltBlockBytes);
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    // The start state skips the view test because it is what stores the radius the test uses. In
    // other states a bolt out of view, or without a view at all, returns here with its timer and
    // flash paused.
    if (m.state != bhz_st::kStart) {
        if (ctx.view == nullptr) return;
        const Ps2Vec sphere{m.position.x, m.position.y, m.position.z, pvar_read_word(t, row, bhz_pv::kRadius)};
        if (sphere_outside_view(*ctx.view, f(kBoltHzViewFar), sphere)) return;
    }
    const auto set_timer = [&](int32_t n) { pvar_write_u16(t, row, bhz_pv::kTimer, wrapping_cast<uint16_t>(n)); };
    const uint16_t timer = pvar_read_u16(t, row, bhz_pv::kTimer);
    switch (m.state) {
        case bhz_st::kStart: {
            // This first flash plays out even though the state becomes off, because the drift and
            // the drawing further down look at the flash count and not at the state.
            voruziz_bolt_hazard_flash(ctx, row);
            set_timer(bolthz_frames(ctx, pvar_read_u16(t, row, bhz_pv::kDelay)));
            t[row].state = bhz_st::kOff;
            const std::optional<BoltHzAnchor> a = bolthz_anchor(ctx.game, t, row);
            // The side axis reaches from the anchor to one end, so its length serves as the radius
            // of the view sphere. Without an anchor it is 0.
            pvar_write_f32(t, row, bhz_pv::kRadius, f(a ? bolthz_length(a->axes[1]) : 0.0f));
            // Setting both flags makes the first hit call look for the two ends.
            pvar_write_u16(t, row, bhz_pv::kSeekMinus, 1);
            pvar_write_u16(t, row, bhz_pv::kSeekPlus, 1);
            break;
        }
        case bhz_st::kOff:
            // A timer of 3 counts 3, 2, 1 and changes the state on the third tick. A timer of 0 or
            // 1 changes it at once.
            if (timer > 1) {
                set_timer(timer - 1);
            } else {
                t[row].state = bhz_st::kOn;
                set_timer(bolthz_frames(ctx, pvar_read_u16(t, row, bhz_pv::kOnTime)));
                voruziz_bolt_hazard_flash(ctx, row);
            }
            break;
        case bhz_st::kOn:
            if (timer > 1) {
                set_timer(timer - 1);
                // While the bolt is on, a new flash is laid as soon as the last one has run out,
                // so flashes follow one another until the timer ends.
                if (at(t[row].pvars, bhz_pv::kFlash) == 0) voruziz_bolt_hazard_flash(ctx, row);
            } else {
                uint16_t n = pvar_read_u16(t, row, bhz_pv::kOffTime);
                // An off time of 0 keeps the bolt on and simply restarts the on time.
                if (n != 0) {
                    t[row].state = bhz_st::kOff;
                } else {
                    n = pvar_read_u16(t, row, bhz_pv::kOnTime);
                }
                set_timer(bolthz_frames(ctx, n));
            }
            break;
        default: break;
    }
    const MobyRecord& me = t[row];
    if (bolthz_near(h(ctx.hero.position.x), h(ctx.hero.position.y), h(me.position.x), h(me.position.y),
                    kBoltHzHitReach))
        voruziz_bolt_hazard_hit(ctx, row);
    // With no flash running there is nothing to move or draw.
    if (at(t[row].pvars, bhz_pv::kFlash) == 0) return;
    voruziz_bolt_hazard_drift(ctx, row);
    // The drift has just lowered the count, so its last tick ends here with a clear colour. A
    // flash of length 3 queues drawing at counts 2 and 1.
    if (bolthz_flash(t, row) <= 0) return;
    const std::optional<uint16_t> record = unit_record_at(14, kVoruzizBoltHookAddress);
    if (!record) return;
    // The record number fills the upper 16 bits of the code and the call's kind is added below it.
    // The frame hook stores the view point that the batch builder reads, so it is pushed first.
    const uint32_t code = uint32_t{*record} << 16;
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

void voruziz_bolt_hazard_frame_hook(ServicesContext& ctx, uint64_t row) {
    // The hook is called through the deferred queue, so the row and its block length are tested
    // again here.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < kVoruzizBoltBlockBytes) return;
    const Ps2Vec& v = ctx.view_position;
    pvar_write_vec4(ctx.table, row, bhz_pv::kViewPoint,
                    Ps2Vec{fx_finite_word(v.x), fx_finite_word(v.y), fx_finite_word(v.z), f(1.0f)});
}

std::vector<BoltRibbonQuad> bolt_ribbon_quads(const std::vector<BoltPoint>& points, const BoltPoint& eye,
                                              uint64_t widened, bool pointed) {
    std::vector<BoltRibbonQuad> quads;
    // Fewer than two points make no strip. The test also keeps n - 1 from wrapping round below.
    if (points.size() < 2) return quads;
    const uint64_t n = points.size();
    // Gives the half-width offset for point i + 1: perpendicular to both the strip's run and the
    // line from the eye, so the ribbon faces the viewer. It is zero at the last point, past the
    // widened count, or when the two directions are parallel, and the strip narrows to a line
    // there.
    const auto offset = [&](uint64_t i) -> BoltPoint {
        if (i >= widened || i + 2 >= n) return {};
        const BoltPoint across = bolthz_cross(bolthz_sub(points[i], points[i + 2]), bolthz_sub(points[i + 1], eye));
        const float l = bolthz_length(across);
        if (l == 0.0f) return {};
        return {across[0] / l * kBoltHzRibbonHalf, across[1] / l * kBoltHzRibbonHalf, across[2] / l * kBoltHzRibbonHalf};
    };
    quads.reserve(n - 1);
    // A pointed strip starts with no width, as the rope does. A branch instead starts with the
    // same offset as its second point.
    BoltPoint start = pointed ? BoltPoint{} : offset(0);
    for (uint64_t i = 0; i + 1 < n; ++i) {
        const BoltPoint o = offset(i);
        // One texture width spans four quads. Quad 5 runs from u = 0.25 to 0.5, and the pattern
        // starts over at quad 8.
        const float u = static_cast<float>(i % 4) * 0.25f;
        const BoltPoint& p = points[i];
        const BoltPoint& q = points[i + 1];
        BoltRibbonQuad quad;
        quad.corners[0] = {p[0] - start[0], p[1] - start[1], p[2] - start[2], u, 0.0f};
        quad.corners[1] = {p[0] + start[0], p[1] + start[1], p[2] + start[2], u, 1.0f};
        quad.corners[2] = {q[0] - o[0], q[1] - o[1], q[2] - o[2], u + 0.25f, 0.0f};
        quad.corners[3] = {q[0] + o[0], q[1] + o[1], q[2] + o[2], u + 0.25f, 1.0f};
        quads.push_back(quad);
        // The far edge becomes the next quad's near edge, so neighbouring quads meet without a
        // gap.
        start = o;
    }
    return quads;
}

std::vector<BoltPoint> bolt_points_list(const MobyArray& table, uint64_t row) {
    // A bad row or a block too short for the rope gives an empty list, from which the ribbon
    // builder makes no quads.
    if (row >= table.size() || table[row].pvars.size() < bhz_pv::kRope + 16 * kVoruzizBoltRopePoints) return {};
    std::vector<BoltPoint> points;
    points.reserve(kVoruzizBoltRopePoints);
    for (uint64_t i = 0; i < kVoruzizBoltRopePoints; ++i) {
        const BhzV4 p = bolthz_vec(table, row, bhz_pv::kRope + 16 * i);
        points.push_back({p[0], p[1], p[2]});
    }
    return points;
}

std::vector<BoltPoint> bolt_branch_points(const MobyArray& table, uint64_t row, uint64_t branch) {
    // The size test covers all steps of all branches, because the branches are interleaved and the
    // last step lies at the end of that area.
    if (row >= table.size() || branch >= kVoruzizBoltBranches ||
        table[row].pvars.size() < bhz_pv::kBranch + 64 * kVoruzizBoltBranchSteps)
        return {};
    std::vector<BoltPoint> points;
    points.reserve(kVoruzizBoltBranchSteps);
    for (uint64_t m = 0; m < kVoruzizBoltBranchSteps; ++m) {
        const BhzV4 p = bolthz_vec(table, row, bolthz_step_at(bhz_pv::kBranch, m, branch));
        points.push_back({p[0], p[1], p[2]});
    }
    return points;
}

FxPrim bolt_quad_to_prim(const BoltRibbonQuad& quad, const std::array<BoltPoint, 3>& rows, const BoltPoint& origin,
                         uint32_t colour) {
    FxPrim prim;
    for (uint64_t c = 0; c < 4; ++c) {
        const std::array<float, 5>& q = quad.corners[c];
        at(prim.uv, c) = {q[3], q[4]};
        // The ribbon is built in the anchor's local frame and moved into the world here. All four
        // corners share one colour.
        at(prim.corners, c) = bolthz_world(rows, origin, {q[0], q[1], q[2]});
        at(prim.colours, c) = colour;
    }
    return prim;
}

std::optional<FxPrimBatch> voruziz_bolt_hazard_fx(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < kVoruzizBoltBlockBytes) return std::nullopt;
    const std::optional<BoltHzAnchor> a = bolthz_anchor(game, table, row);
    if (!a) return std::nullopt;
    const std::array<BoltPoint, 3> rows = bolthz_rows(*a);
    const BhzV4 view = bolthz_vec(table, row, bhz_pv::kViewPoint);
    const BoltPoint d = bolthz_sub({view[0], view[1], view[2]}, a->position);
    BoltPoint eye{};
    // Brings the stored view point into the anchor's local frame, where the strips are built, by
    // dot products with the rotation rows. With unrotated rows, an anchor at (10, 0, 0) and a view
    // at (12, 3, 0) give (2, 3, 0).
    for (uint64_t r = 0; r < 3; ++r) at(eye, r) = rows[r][0] * d[0] + rows[r][1] * d[1] + rows[r][2] * d[2];
    std::vector<BoltRibbonQuad> quads = bolt_ribbon_quads(bolt_points_list(table, row), eye, kBoltHzRopeWidened, true);
    for (uint64_t k = 0; k < kVoruzizBoltBranches; ++k) {
        // A branch whose root lies above the limit is left out. The roots laid with each flash
        // stay between 4 and 28, so they pass this test.
        if (at(table[row].pvars, voruziz_bolt_pvar::kRoots + k) > kBoltHzBranchDrawnRoot) continue;
        const std::vector<BoltRibbonQuad> branch =
            bolt_ribbon_quads(bolt_branch_points(table, row, k), eye, kBoltHzBranchWidened, false);
        quads.insert(quads.end(), branch.begin(), branch.end());
    }
    // The drift stores this colour each tick, and the whole batch, rope and branches alike, is
    // drawn in it.
    const uint32_t colour = pvar_read_u32(table, row, bhz_pv::kColour);
    FxPrimBatch list;
    list.prims.reserve(quads.size());
    for (const BoltRibbonQuad& q : quads) list.prims.push_back(bolt_quad_to_prim(q, rows, a->position, colour));
    list.texture = kVoruzizBoltTexture;
    list.flag_a = 1;
    list.flag_b = 0;
    return list;
}

}  // namespace qz::game
