// The dedaza flock leader and the steering of its members (see flock.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/flock.hpp"

#include <array>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace flp = dedaza_flock_pvar;
namespace flmp = dedaza_flock_member_pvar;
namespace flg = dedaza_flock_global;
using host_words::f;
using host_words::h;

using FlV3 = std::array<float, 3>;

// The leader's and the members' blocks are both read through these two helpers, so the offset must
// come from the pvar namespace that matches the slot.
float flock_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
// The word is stored unsigned and reinterpreted as signed, so a path word of 0xFFFFFFFF reads as
// -1, which the update takes as the circle.
int32_t flock_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
float global_f32(const ServicesContext& ctx, uint32_t address) {
    return h(Ps2Float{ps2_global_read(ctx.game.console_globals, address)});
}
void global_set(ServicesContext& ctx, uint32_t address, float v) { ctx.game.console_globals[address] = f(v).bits; }

FlV3 xyz_of(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z)}; }
FlV3 sub(const FlV3& a, const FlV3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float length3(const FlV3& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }
// The vector at length `l`; zero for a zero vector.
FlV3 at_length(const FlV3& v, float l) {
    // The exact zero test guards the division. Traced: {3, 0, 4} at length 10 has n = 5 and k = 2,
    // giving {6, 0, 8}.
    const float n = length3(v);
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = l / n;
    return {v[0] * k, v[1] * k, v[2] * k};
}

// A member index + 1 (0 none) as a slot of the table.
std::optional<uint64_t> linked_index(const MobyArray& t, int32_t plus_one) {
    // Zero and negative links are rejected before the cast to unsigned. In a table of 10 the
    // values 1 to 10 pass and become slots 0 to 9.
    if (plus_one <= 0 || static_cast<uint64_t>(plus_one) > t.size()) return std::nullopt;
    return static_cast<uint64_t>(plus_one) - 1;
}

// Clamps the stored count so that slot(i) stays inside the 32 link words and can't run on into
// kCount at 144: -5 gives 0, 40 gives 32.
uint32_t member_slots(const MobyArray& t, uint64_t leader) {
    const int32_t n = flock_i32(t, leader, flp::kCount);
    if (n <= 0) return 0;
    return n > static_cast<int32_t>(kDedazaFlockMaxMembers) ? kDedazaFlockMaxMembers : static_cast<uint32_t>(n);
}

// The flag is shared, so the first leader to tick fills the words for every flock. The pull comes
// from that leader's kActive word and is replaced once flock_count_members runs.
void flock_global_setup(ServicesContext& ctx, uint64_t leader) {
    if (ps2_global_read(ctx.game.console_globals, flg::kSetUp) != 0) return;
    ctx.game.console_globals[flg::kSetUp] = 1;
    global_set(ctx, flg::kUnused0, 0.0f);
    global_set(ctx, flg::kPull, static_cast<float>(flock_i32(ctx.table, leader, flp::kActive)) * 2.073f);
    global_set(ctx, flg::kUnused1, 0.0f);
    global_set(ctx, flg::kLift, 2.0f);
    global_set(ctx, flg::kNear, 1.0f);
    global_set(ctx, flg::kUnused2, 1.0f);
}

// Counts the class-85 mobys in the update order whichever leader made them, then overwrites the
// shared pull weight, so the last leader to count sets it for all flocks. The update calls this
// again each tick while the stored count is still 0.
void flock_count_members(ServicesContext& ctx, uint64_t leader) {
    const std::vector<uint64_t> order = moby_update_order(ctx.table, ctx.view_position, ctx.game.groups).order;
    int32_t count = 0;
    for (uint64_t s : order) {
        const MobyRecord& m = ctx.table[s];
        if (m.class_id == kDedazaFlockMemberClass && m.state < 128) count = wrapping_add(count, 1);
    }
    pvar_write_u32(ctx.table, leader, flp::kActive, wrapping_cast<uint32_t>(count));
    // The pull grows with the count: 10 members give 20.73.
    global_set(ctx, flg::kPull, static_cast<float>(count) * 2.073f);
}

void flock_circle_step(ServicesContext& ctx, uint64_t leader) {
    MobyArray& t = ctx.table;
    // The step is 0.2 degrees, so a full circle takes 1800 ticks, the same 1800 that divides the
    // members' base speed in the update.
    const float angle = wrap_angle(flock_f32(t, leader, flp::kAngle) + 0.00349065871f);
    pvar_write_f32(t, leader, flp::kAngle, f(angle));
    const float r = flock_f32(t, leader, flp::kRadius);
    const Ps2Vec centre = pvar_read_vec4(t, leader, flp::kCentre);
    // The place is worked out from the stored centre and not from the last position, so rounding
    // doesn't build up from lap to lap. The height is left alone.
    t[leader].position.x = f(h(centre.x) + r * host::cos_f32(angle));
    t[leader].position.y = f(h(centre.y) + r * host::sin_f32(angle));
}

// The nearest distance in x and y from the leader to a member; 10000 for none.
float flock_nearest_member(const MobyArray& t, uint64_t leader, uint32_t slots) {
    // This start value is far above the 3 units tested in flock_path_step, so a leader with no
    // linked members gets no advance.
    float nearest = 10000.0f;
    const Ps2Vec& p = t[leader].position;
    for (uint32_t i = 0; i < slots; ++i) {
        const std::optional<uint64_t> m = linked_index(t, flock_i32(t, leader, flp::slot(i)));
        if (!m) continue;
        const float dx = h(t[*m].position.x) - h(p.x);
        const float dy = h(t[*m].position.y) - h(p.y);
        const float d = host::sqrt_f32(dx * dx + dy * dy);
        // True only for a NaN distance, which is left out of the minimum.
        if (d != d) continue;
        if (d < nearest) nearest = d;
    }
    return nearest;
}

// Projects the leader onto its current path segment and pushes it on by whatever the nearest
// member's distance falls short of 3 units. With a member 1 unit away it gains 2 units; with the
// nearest at 5 it waits, so the flock can catch up.
void flock_path_step(ServicesContext& ctx, uint64_t leader) {
    MobyArray& t = ctx.table;
    const float n = flock_nearest_member(t, leader, member_slots(t, leader));
    const int32_t index = flock_i32(t, leader, flp::kPath);
    // An index outside the path table, or a path of fewer than two points, leaves the leader where
    // it is.
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return;
    const PathPoints path = ctx.game.path_table[static_cast<uint64_t>(index)];
    if (path.size() < 2) return;
    const int64_t last = static_cast<int64_t>(path.size()) - 1;
    const auto clamp = [last](int64_t i) { return i < 0 ? int64_t{0} : (i > last ? last : i); };
    const int64_t current = flock_i32(t, leader, flp::kPoint);
    const int64_t k = clamp(current);
    // The path is a closed loop: with 4 points, point 3 is followed by point 0. A stored point
    // outside the path is clamped to its nearest end.
    const int64_t next = clamp(current == last ? 0 : current + 1);
    const Ps2Vec& pk = path[static_cast<size_t>(k)];
    const Ps2Vec& pn = path[static_cast<size_t>(next)];
    const FlV3 seg = sub(xyz_of(pn), xyz_of(pk));
    const float seg_length = length3(seg);
    const FlV3 u = seg_length == 0.0f ? FlV3{0.0f, 0.0f, 0.0f}
                                    : FlV3{seg[0] / seg_length, seg[1] / seg_length, seg[2] / seg_length};
    const FlV3 rel = sub(xyz_of(t[leader].position), xyz_of(pk));
    // The dot product with the unit direction gives the distance already covered along the
    // segment, so a leader lying off the line is brought back onto it.
    float s = (rel[0] * u[0] + rel[1] * u[1]) + rel[2] * u[2];
    s = s + (n < 3.0f ? 3.0f - n : 0.0f);
    Ps2Vec base = pk;
    FlV3 direction = seg;
    float w_offset = h(pn.w) - h(pk.w);
    // The overshoot carries into the following segment: a segment of length 10 and s = 11.5 leave
    // 1.5 units past the next point, which becomes the current one. One point at most is passed in
    // a tick.
    if (s > seg_length) {
        const int64_t after = clamp(next == last ? 0 : next + 1);
        const Ps2Vec& pa = path[static_cast<size_t>(after)];
        base = pn;
        direction = sub(xyz_of(pa), xyz_of(pn));
        s = s - seg_length;
        w_offset = h(pa.w) - h(pn.w);
        pvar_write_u32(t, leader, flp::kPoint, wrapping_cast<uint32_t>(static_cast<int32_t>(next)));
    }
    FlV3 at = xyz_of(base);
    const float dl = length3(direction);
    // With a zero-length segment there is no direction to follow, and the leader is put on the
    // base point itself.
    if (dl != 0.0f) {
        for (size_t i = 0; i < 3; ++i) at[i] = at[i] + s * (direction[i] / dl);
    }
    MobyRecord& m = t[leader];
    m.position = {f(at[0]), f(at[1]), f(at[2]), f(h(base.w) + w_offset)};
}

// Each link is cleared before its spawn is tried, so a failed spawn leaves 0, which linked_index
// reads as empty. The draws come from the shared seed, so changing their order or number changes
// all later random results.
void flock_spawn_members(ServicesContext& ctx, uint64_t leader) {
    const uint32_t slots = member_slots(ctx.table, leader);
    for (uint32_t i = 0; i < slots; ++i) {
        pvar_write_u32(ctx.table, leader, flp::slot(i), 0);
        const SlotSpawn spawned = spawn_moby(ctx, kDedazaFlockMemberClass);
        if (!spawned.taken) continue;
        const uint64_t s = spawned.slot;
        MobyArray& t = ctx.table;
        pvar_write_u32(t, leader, flp::slot(i), wrapping_cast<uint32_t>(s + 1));
        // The block has to be extended before the writes below, and flock_steer is not run for a
        // member whose block is shorter than this.
        pvar_extend(t, s, flmp::kBlock);
        MobyRecord& m = t[s];
        m.activation_distance = 127;
        m.spawn_mark = 127;
        m.scale = f(h(m.scale) * rand_float_host(ctx.seed, 0.7f, 1.3f));
        m.rotation.z = ps2_rand_angle(ctx.seed);
        // This speed also sets how fast the member flies, through the factor g in flock_steer.
        m.anim.speed = ps2_rand_float(ctx.seed, f(0.6f), f(1.2f));
        pvar_write_vec4(t, s, flmp::kVelocity, Ps2Vec{});
        pvar_write_u16(t, s, flmp::kWanderTimer, 0);
        pvar_write_f32(t, s, flmp::kRange, f(10.0f));
        // The two angles and the radius place the member on a sphere around the leader, 0.6 to 0.9
        // units from it.
        const float a = h(ps2_rand_angle(ctx.seed));
        const float b = h(ps2_rand_angle(ctx.seed));
        const float r = rand_float_host(ctx.seed, 0.6f, 0.9f);
        const Ps2Vec& lp = t[leader].position;
        const float sb = host::sin_f32(b);
        m.position = {f(h(lp.x) + r * (host::cos_f32(a) * sb)), f(h(lp.y) + r * (host::sin_f32(a) * sb)),
                      f(h(lp.z) + r * host::cos_f32(b)), lp.w};
        pvar_write_u32(t, s, 80, 0);
        pvar_write_u32(t, s, flmp::kLeader, wrapping_cast<uint32_t>(leader + 1));
        pvar_write_u32(t, s, 88, 0);
        pvar_write_f32(t, s, flmp::kAvoidStrength, f(1.694f));
        pvar_write_f32(t, s, flmp::kAvoidStrength + 4, f(1.694f));
        pvar_write_f32(t, s, flmp::kAvoidRange + 4, f(5.0f));
        pvar_write_f32(t, s, flmp::kVertical, f(1.056f));
        pvar_write_u16(t, s, 92, 0xFFFF);
        pvar_write_f32(t, s, flmp::kWanderSize, f(0.003f));
        // Two classes are avoided. Entry 0 is the members' own class with range 1, entry 1 is
        // class 494 with range 5, both at strength 1.694.
        pvar_write_u16(t, s, flmp::kAvoidCount, 2);
        pvar_write_u16(t, s, flmp::kAvoidClasses, kDedazaFlockMemberClass);
        pvar_write_f32(t, s, flmp::kAvoidRange, f(1.0f));
        pvar_write_u16(t, s, flmp::kAvoidClasses + 2, 494);
        moby_refresh_grid(ctx.game, t, ctx.classes, s);
    }
}

// When close is set, slot names the neighbour and the sums are partial, so flock_steer ignores
// them. Otherwise slot keeps its 0 and has no meaning.
struct Neighbour {
    bool close = false;
    uint64_t slot = 0;
    FlV3 sum{0.0f, 0.0f, 0.0f};
    float w_sum = 0.0f;
};

// The pushes of the listed neighbours, or the first one closer than the
// minimum distance.
Neighbour flock_neighbours(const ServicesContext& ctx, uint64_t leader, uint64_t p, uint32_t slots) {
    const MobyArray& t = ctx.table;
    uint16_t classes[flmp::kMaxAvoided] = {};
    const uint32_t listed = flock_avoid_classes(ctx, p, classes);
    const float range = flock_f32(t, p, flmp::kRange);
    const float near = global_f32(ctx, flg::kNear);
    const FlV3 at = xyz_of(t[p].position);
    const float pw = h(t[p].position.w);
    Neighbour out;
    // Returns true to stop the search at a neighbour that is too close, and false to go on.
    const auto visit = [&](uint64_t c) {
        if (c >= t.size()) return false;
        const MobyRecord& m = t[c];
        if (m.state >= 128 || c == p) return false;
        const FlV3 d = sub(at, xyz_of(m.position));
        const float r = length3(d);
        // Written as a negated test so that a NaN distance is rejected too.
        if (!(r <= range)) return false;
        uint32_t k = 0;
        while (k < listed && classes[k] != m.class_id) ++k;
        if (k == listed) return false;
        if (near > r) {
            out.close = true;
            out.slot = c;
            return true;
        }
        // The push falls with the square of the distance in units of the class's range. At 2 units
        // a fellow member has q = 2 and pushes 1.694 / 4 = 0.42, while class 494 has q = 0.4 and
        // pushes 1.694 / 0.16 = 10.6.
        const float q = r / flock_f32(t, p, flmp::kAvoidRange + 4 * uint64_t{k});
        const float strength = flock_f32(t, p, flmp::kAvoidStrength + 4 * uint64_t{k});
        const float push = q == 0.0f ? 1000.0f : strength / (q * q);
        // Dividing by r turns d into a unit vector away from the neighbour; at r = 0 there is no
        // such direction and nothing is added.
        if (r != 0.0f) {
            for (size_t i = 0; i < 3; ++i) out.sum[i] = out.sum[i] + (d[i] * push) / r;
        }
        out.w_sum = out.w_sum + (pw - h(m.position.w));
        return false;
    };
    for (uint32_t i = 0; i < slots; ++i) {
        const std::optional<uint64_t> c = linked_index(t, flock_i32(t, leader, flp::slot(i)));
        if (c && visit(*c)) return out;
    }
    // The hero comes last and counts only if its class is listed. The return value isn't needed,
    // because visit has already recorded the result in out.
    if (ctx.hero_found) visit(ctx.hero_slot);
    return out;
}

void flock_wander(ServicesContext& ctx, uint64_t p) {
    MobyArray& t = ctx.table;
    const uint16_t timer = pvar_read_u16(t, p, flmp::kWanderTimer);
    // A timer of 0 or 1 falls through to a new draw. A reload of 45 keeps one wander offset for 45
    // ticks, and the 0 set at spawn makes the first steering tick draw.
    if (timer >= 2) {
        pvar_write_u16(t, p, flmp::kWanderTimer, static_cast<uint16_t>(timer - 1));
        return;
    }
    const float reload = host::trunc_f32(rand_float_host(ctx.seed, 45.0f, 90.0f));
    pvar_write_u16(t, p, flmp::kWanderTimer, saturating_cast<uint16_t>(reload));
    const float size = flock_f32(t, p, flmp::kWanderSize);
    // Shifting by half the size centres the draw on zero: a size of 0.003 gives offsets within
    // 0.0015 either way.
    const float x = rand_float_host(ctx.seed, 0.0f, size) - size / 2.0f;
    const float y = rand_float_host(ctx.seed, 0.0f, size) - size / 2.0f;
    const float z = flock_f32(t, p, flmp::kVertical) != 0.0f ? rand_float_host(ctx.seed, 0.0f, size) - size / 2.0f : 0.0f;
    pvar_write_f32(t, p, flmp::kWander, f(x));
    pvar_write_f32(t, p, flmp::kWander + 4, f(y));
    pvar_write_f32(t, p, flmp::kWander + 8, f(z));
}

// Moves one member completely before the next is steered, so later members react to the new places
// of earlier ones. kSpeed and kSteer are overwritten for each member and hold good only during its
// own call.
void flock_steer(ServicesContext& ctx, uint64_t leader, uint64_t p, uint32_t slots, float base) {
    MobyArray& t = ctx.table;
    // An animation speed of 0.6 gives g = 0.8 and 1.2 gives 1.1. The steering length is 5 percent
    // of the speed, times g once more.
    const float g = (h(t[p].anim.speed) + 1.0f) * 0.5f;
    global_set(ctx, flg::kSpeed, base * g);
    global_set(ctx, flg::kSteer, (base * g * 0.05f) * g);

    FlV3 sum{0.0f, 0.0f, 0.0f};
    if (const std::optional<uint64_t> l = linked_index(t, flock_i32(t, p, flmp::kLeader))) {
        const FlV3 d = sub(xyz_of(t[*l].position), xyz_of(t[p].position));
        const float len = length3(d);
        if (len != 0.0f) {
            // Multiplied by d below, this makes the pull grow with the cube of the distance: at 2
            // units with a weight of 20.73 it is 8 x 20.73 = 165.8.
            const float k = (((len * len) * global_f32(ctx, flg::kPull)) * len) / len;
            sum = {d[0] * k, d[1] * k, d[2] * k};
        }
    }
    const Neighbour nb = flock_neighbours(ctx, leader, p, slots);
    for (size_t i = 0; i < 3; ++i) sum[i] = sum[i] + nb.sum[i];

    const CollisionResult probe = collision_probe_ctx(ctx, t[p].position, f(global_f32(ctx, flg::kNear)), 4, 1, p);
    if (probe.kind != kHitNone && (probe.has_push_out & 1u) != 0) {
        const float lift = global_f32(ctx, flg::kLift);
        // Points from the member toward the push-out place, tilted upward by the lift, and is then
        // cut to the lift's length, so an obstacle adds a vector of length 2 with the values set
        // up above.
        FlV3 v = sub(xyz_of(probe.push_out), xyz_of(t[p].position));
        v[2] = v[2] + lift;
        v = at_length(v, lift);
        for (size_t i = 0; i < 3; ++i) sum[i] = sum[i] + v[i];
    }
    const float steer = global_f32(ctx, flg::kSteer);
    // Pull, pushes and obstacle decide the direction between them; their total size is dropped
    // here. The wander is added afterwards and isn't rescaled.
    sum = at_length(sum, steer);

    // Runs even when a close neighbour makes its result unused, so the timer and the draws go on
    // as usual.
    flock_wander(ctx, p);
    const Ps2Vec wander = pvar_read_vec4(t, p, flmp::kWander);
    const float vertical = flock_f32(t, p, flmp::kVertical);
    Ps2Vec wish;
    // A neighbour inside the minimum distance overrides pull, obstacle and wander: the member
    // steers straight away from it. If both stand on the same spot, at_length gives zero and the
    // old velocity carries on.
    if (nb.close) {
        const FlV3 away = at_length(sub(xyz_of(t[p].position), xyz_of(t[nb.slot].position)), steer);
        wish = {f(away[0]), f(away[1]), f(away[2]), f(h(t[p].position.w) - h(t[nb.slot].position.w))};
    } else {
        wish = {f(sum[0] + h(wander.x)), f(sum[1] + h(wander.y)), f(sum[2] / vertical + h(wander.z)),
                f(nb.w_sum + h(wander.w))};
    }
    pvar_write_vec4(t, p, flmp::kWish, wish);

    const Ps2Vec old = pvar_read_vec4(t, p, flmp::kVelocity);
    // The old velocity and the wish settle only the direction, since the sum is rescaled to the
    // member's speed. The vertical part is divided after that, so a climbing or diving member
    // moves a little slower.
    FlV3 v = at_length({h(old.x) + h(wish.x), h(old.y) + h(wish.y), h(old.z) + h(wish.z)},
                     global_f32(ctx, flg::kSpeed));
    v[2] = v[2] / vertical;
    const Ps2Vec velocity{f(v[0]), f(v[1]), f(v[2]), f(h(old.w) + h(wish.w))};
    pvar_write_vec4(t, p, flmp::kVelocity, velocity);
    Ps2Vec& pos = t[p].position;
    pos = {f(h(pos.x) + h(velocity.x)), f(h(pos.y) + h(velocity.y)), f(h(pos.z) + h(velocity.z)),
           f(h(pos.w) + h(velocity.w))};

    // Up to six passes, because being pushed out of one obstacle may lead into another. The first
    // probe without a push-out ends them; the stored velocity is not changed.
    for (int i = 0; i < 6; ++i) {
        const CollisionResult c = collision_probe_ctx(ctx, t[p].position, f(global_f32(ctx, flg::kNear) * 0.25f), 4, 1, p);
        if (c.kind == kHitNone || (c.has_push_out & 1u) == 0) break;
        t[p].position.x = c.push_out.x;
        t[p].position.y = c.push_out.y;
        t[p].position.z = c.push_out.z;
    }
    // The heading is set half a turn from the direction of travel.
    t[p].rotation.z = f(wrap_angle(host::angle_of(v[1], v[0]) + host::kPi));
}

}  // namespace

// Entries past the returned count are left as the caller had them, so only that many may be read.
uint32_t flock_avoid_classes(const ServicesContext& ctx, uint64_t member, uint16_t (&out)[8]) {
    const MobyArray& t = ctx.table;
    if (t[member].pvars.size() < flmp::kBlock) return 0;
    // Read as signed, so 0xFFFF is -1 and gives an empty list.
    const int16_t n = wrapping_cast<int16_t>(pvar_read_u16(t, member, flmp::kAvoidCount));
    const uint32_t count = n <= 0 ? 0u : (n > 8 ? 8u : static_cast<uint32_t>(n));
    for (uint32_t k = 0; k < count; ++k) out[k] = pvar_read_u16(t, member, flmp::kAvoidClasses + 2 * uint64_t{k});
    return count;
}

// The first tick stores the centre, takes a circle step if there is no path, spawns the members
// and stops before steering. Later ticks move the leader first and then steer, so members follow
// its new place.
void dedaza_flock_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < flp::kBlock) return;
    flock_global_setup(ctx, slot);
    const bool first = flock_i32(t, slot, flp::kStarted) == 0;
    if (first) {
        pvar_write_vec4(t, slot, flp::kCentre, t[slot].position);
        pvar_write_f32(t, slot, flp::kAngle, f(0.0f));
    } else if (flock_i32(t, slot, flp::kActive) == 0) {
        flock_count_members(ctx, slot);
    }
    if (flock_i32(t, slot, flp::kPath) == -1) {
        flock_circle_step(ctx, slot);
    } else if (!first) {
        flock_path_step(ctx, slot);
    }
    if (first) {
        pvar_write_u32(t, slot, flp::kStarted, 1);
        // Zero here makes the next tick count the members, once they exist.
        pvar_write_u32(t, slot, flp::kActive, 0);
        flock_spawn_members(ctx, slot);
        return;
    }
    const uint32_t slots = member_slots(t, slot);
    // A circling leader covers radius x 0.00349 per tick and this gives radius x 0.00431, about
    // 1.23 times as much. With g from 0.8 to 1.1 the members fly at roughly 0.99 to 1.36 times the
    // leader's speed.
    const float base = flock_f32(t, slot, flp::kRadius) * 7.753f / 1800.0f;
    for (uint32_t i = 0; i < slots; ++i) {
        const std::optional<uint64_t> p = linked_index(t, flock_i32(t, slot, flp::slot(i)));
        if (!p || t[*p].pvars.size() < flmp::kBlock) continue;
        flock_steer(ctx, slot, *p, slots, base);
    }
}

}  // namespace qz::game
