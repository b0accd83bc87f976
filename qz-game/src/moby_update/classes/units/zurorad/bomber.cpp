// The bomber's tick: the hit, the path bomber's set-up, wait, run and blast,
// the bomb's fall and the drone's approach and dive.
#include "qz-game/src/moby_update/classes/units/zurorad/bomber.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace bmh = creature_host;
namespace bpv = bomber_pvar;
namespace bst = bomber_state;

// The run's start takes its kept_in_grid value from this class's spawn template, and the drone's
// dive takes its growth scale from it.
constexpr uint16_t kBomberClass = 435;
constexpr float kBomberHalfDegree = 0.008726646f;  // pi / 360
// The roll added per update to the bomb and the drone; 60 updates make a full turn.
constexpr float kBomberSixDegrees = 0.104719765f;
constexpr float kBomberFiveDegrees = 0.08726646f;
constexpr float kBomberEighthTurn = 0.7853982f;
constexpr float kBomberThrowSpeed = 0.20000002f;

// The first blast goes off at each class 424 member of the group. The next two are the bomber's
// own at the path's end, chosen by whether such a member was found. The last belongs to bombers in
// dynamic slots.
constexpr ExplosionRecord kBomberTargetBlast{0.0f, 0.0f, 12.0f, 8.0f, 9.0f, 1.0f, 15.0f, 50, 60, 60, 0, -1, 1};
constexpr ExplosionRecord kBomberEndHitBlast{0.0f, 0.0f, 6.0f, 4.0f, 9.0f, 1.0f, 15.0f, 30, 20, 20, 0, -1, 1};
constexpr ExplosionRecord kBomberEndMissBlast{0.0f, 0.0f, 10.0f, 6.0f, 9.0f, 1.0f, 15.0f, 45, 30, 30, 0, -1, 1};
constexpr ExplosionRecord kBomberSpawnedBlast{0.0f, 0.0f, 3.0f, 2.0f, 9.0f, 1.0f, 15.0f, 15, 10, 10, 0, -1, 1};

// The spin of the loose pieces, classes 547 to 552.
constexpr std::array<std::array<float, 3>, 6> kBomberThrowSpin{{{-3.331f, 3.331f, 0.275f},
                                                                 {-6.0f, 6.0f, -1.772f},
                                                                 {-2.0f, -1.152f, -1.772f},
                                                                 {0.0f, 0.0f, 0.975f},
                                                                 {0.0f, -1.665f, 0.642f},
                                                                 {0.0f, 0.0f, 0.0f}}};

// One particle of the trail: lo1 to hi1 is the range its duration is drawn from, lo2 to hi2 the
// range of its growth, both ends included.
struct BomberTrailRow {
    uint32_t lo1, hi1, lo2, hi2;
    uint32_t colour_a, colour_b;
    int16_t size;
    uint8_t flag;
};
constexpr std::array<BomberTrailRow, 2> kBomberTrail{{
    {30, 45, 40, 70, 0x6f00afffu, 0x000000ffu, 40, 1},
    {60, 120, 100, 150, 0x1fffffffu, 0x004f4f4fu, 40, 0},
}};

using BomberV3 = std::array<float, 3>;

float bomber_f(Ps2Float v) { return v.to_host(); }
Ps2Float bomber_w(float v) { return Ps2Float::from_host(v); }

BomberV3 bomber_xyz(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }

float bomber_length(const BomberV3& v) { return host::sqrt_f32((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]); }
float bomber_flat(float x, float y) { return host::sqrt_f32(x * x + y * y); }

// v scaled to length n; a zero vector stays zero.
BomberV3 bomber_to_length(const BomberV3& v, float n) {
    const float l = bomber_length(v);
    // A zero vector has no direction, and dividing by its length would fill the result with NaN. A
    // negative n is allowed and turns the vector round, which bomber_exhaust relies on.
    if (l == 0.0f) return {0.0f, 0.0f, 0.0f};
    const float k = n / l;
    return {v[0] * k, v[1] * k, v[2] * k};
}

float bomber_angle(float y, float x) { return host::angle_of(y, x); }

// The index is signed 64-bit so that a stored "index + 1" of 0 arrives here as -1 and comes back
// empty instead of wrapping to a huge slot number.
std::optional<uint64_t> bomber_moby(const MobyArray& t, int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// Null for a path number outside the table and also for a path without points, so a caller that
// has checked the pointer may use front() and back() freely. The pointer refers into the game
// state's table and is not a copy.
const std::vector<Ps2Vec>* bomber_path(const ServicesContext& ctx, uint64_t moby) {
    const int32_t n = bmh::pvar_i32(ctx.table, moby, bpv::kPath);
    if (n < 0 || static_cast<size_t>(n) >= ctx.game.path_table.size()) return nullptr;
    const std::vector<Ps2Vec>& p = ctx.game.path_table[static_cast<size_t>(n)];
    return p.empty() ? nullptr : &p;
}

// Selectors of 0 and below share slot 44; from 1 up each has its own, so 1 gives 45 and 3 gives
// 47.
uint64_t bomber_level_byte_slot(const ServicesContext& ctx, uint64_t moby) {
    const int32_t w = bmh::pvar_i32(ctx.table, moby, bpv::kSelector);
    return w >= 1 ? 44 + static_cast<uint64_t>(w) : 44;
}

// A slot past the end reads as 0, which set-up takes as "not done yet".
uint8_t bomber_level_byte(const ServicesContext& ctx, uint64_t slot) {
    return slot < ctx.game.level_bytes.size() ? ctx.game.level_bytes[slot] : 0;
}

// The list is returned by value, so callers can despawn members while they walk it.
std::vector<uint64_t> bomber_group(const ServicesContext& ctx, uint64_t moby) {
    return group_members(ctx, static_cast<int8_t>(ctx.table[moby].group));
}

// A draw in [lo, hi]: the 15-bit value of a new seed modulo the span plus one.
uint32_t bomber_draw_span(ServicesContext& ctx, uint32_t lo, uint32_t hi) {
    // With 30 and 45 the span is 16 values, so a draw of 33 gives 30 + 33 % 16 = 31. The caller
    // must keep lo at or below hi: hi one less than lo would make the divisor 0.
    return lo + rand_field15(rand_next(ctx.seed)) % (hi - lo + 1);
}

// The hit: true when it destroyed the bomber.
bool bomber_hit(ServicesContext& ctx, uint64_t moby) {
    MobyRecord& m = ctx.table[moby];
    const DamageTable& table = ctx.game.damage_table;
    const uint8_t slot = m.damage_slot;
    // Slot 255 means no damage is pending. The target test keeps a slot number that now belongs to
    // another moby's record from counting as a hit here.
    if (slot == 255 || slot >= table.records.size() || table.records[slot].target != moby) return false;
    const DamageRecord& r = table.records[slot];
    // A hit with neither of these two kind bits is dropped, and freeing the slot keeps it from
    // being looked at again.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x210000u) == 0) {
        m.damage_slot = 255;
        return false;
    }
    // Hits of source kind 2, and any hit during the run, do not destroy the bomber. The slot is
    // left set here, unlike above, so the next update tests it again.
    if (r.source_kind == 2 || m.state == bst::kRun) return false;
    push_moby_event(ctx, 0, 0, moby);
    // The event and the explosion come before the despawn because both still refer to this moby
    // and its position.
    spawn_explosion_fx(ctx, explosion_records::kFxStandard, 0.5f, 13.0f, moby, m.position, -1);
    despawn_moby(ctx, moby);
    return true;
}

void bomber_set_up(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // A level byte already set means this bomber's attack is over, so the whole group is removed
    // instead of being set up again.
    if (bomber_level_byte(ctx, bomber_level_byte_slot(ctx, moby)) != 0) {
        for (const uint64_t k : bomber_group(ctx, moby)) despawn_moby(ctx, k);
        return;
    }
    // Only selector 0 gets the fixed delay of 10 scaled frames; with other selectors the delay
    // already in the block stays as it is.
    if (bmh::pvar_i32(t, moby, bpv::kSelector) == 0)
        pvar_write_u32(t, moby, bpv::kStartDelay,
                       std::bit_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 10)));
    if (const std::vector<Ps2Vec>* p = bomber_path(ctx, moby)) t[moby].position = p->front();
    // The bomber sits at point 0 but counts point 1 as reached, so with a step of 1 on a
    // five-point path the run first heads for point 2.
    pvar_write_u32(t, moby, bpv::kReached, 1);
    // Both marks stay cleared while the bomber waits; bomber_wait sets them again when the run
    // starts.
    t[moby].spawn_mark = 0;
    t[moby].kept_in_grid = 0;
    t[moby].state = bst::kWaiting;
}

void bomber_wait(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (ctx.game.flow_mode != 0) return;
    const std::vector<Ps2Vec>* p = bomber_path(ctx, moby);
    if (p == nullptr) return;
    const BomberV3 last = bomber_xyz(p->back()), hero = bomber_xyz(ctx.hero.position);
    const float d = bomber_length({hero[0] - last[0], hero[1] - last[1], hero[2] - last[2]});
    // Distance is measured from the hero to the path's last point, not to the bomber. Written as a
    // negated "greater", the test also keeps waiting on a NaN distance or one exactly equal to the
    // radius.
    if (!(bmh::pvar_f32(t, moby, bpv::kTriggerRadius) > d)) return;
    // The countdown sits behind the flow and radius tests, so updates spent paused or with the
    // hero outside do not use up the delay. A result of 0 keeps the bomber waiting.
    if (pvar_countdown_u32(t, moby, bpv::kStartDelay) == 0) return;
    t[moby].spawn_mark = 64;
    t[moby].state = bst::kRun;
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kBomberClass);
    t[moby].kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    // The bomber is turned to face point 1 at once, since during the run its heading changes only
    // through the damped turn. A path of one point leaves the heading alone.
    if (p->size() >= 2) {
        const BomberV3 a = bomber_xyz(t[moby].position), b = bomber_xyz((*p)[1]);
        t[moby].rotation.z = bomber_w(bomber_angle(b[1] - a[1], b[0] - a[0]));
    }
    push_moby_event(ctx, 1, 0, moby);
}

// The unit-cube point carried into the cuboid; the point itself without one.
Ps2Vec bomber_cuboid_point(const ServicesContext& ctx, int32_t cuboid, float u, float v, float w) {
    const formats::LevelShape* box =
        ctx.game.shared_level_record == nullptr
            ? nullptr
            : formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (box == nullptr) return bmh::point(u, v, w, 1.0f);
    std::array<float, 3> p{};
    // The shape holds three axis rows at offsets 0, 16 and 32 and the centre at 48. The input (0,
    // 0, 0) gives the centre, and (1, 0, 0) the centre plus the first axis.
    for (size_t k = 0; k < 3; ++k)
        p[k] = ((u * formats::shape_float(*box, 4 * k) + v * formats::shape_float(*box, 16 + 4 * k)) +
                w * formats::shape_float(*box, 32 + 4 * k)) +
               formats::shape_float(*box, 48 + 4 * k);
    return bmh::point(p[0], p[1], p[2], 1.0f);
}

// The loose piece thrown away from the bomber.
void bomber_throw(ServicesContext& ctx, uint64_t moby, uint64_t k, const std::array<float, 4>& camera) {
    MobyArray& t = ctx.table;
    const BomberV3 b = bomber_xyz(t[moby].position), p = bomber_xyz(t[k].position);
    // The height difference is left out, so the horizontal speed is the same for a piece far above
    // the bomber as for one beside it. A piece exactly above or below gets no horizontal push.
    const BomberV3 flat = bomber_to_length({p[0] - b[0], p[1] - b[1], 0.0f}, kBomberThrowSpeed);
    const float up = bomber_f(ps2_rand_float(ctx.seed, bomber_w(0.13333334f), bomber_w(0.20000002f)));
    const Ps2Vec velocity = bmh::point(flat[0], flat[1], up, t[k].position.w.to_host() - t[moby].position.w.to_host());
    t[k].kept_in_grid = 0;
    // The angle at the bomber between the piece and the camera, folded into 0 to pi. Bearings of
    // 3.0 and -3.0 differ by 6.0, which folds to about 0.28, so the two count as close together.
    float d = bomber_angle(p[1] - b[1], p[0] - b[0]) - bomber_angle(camera[1] - b[1], camera[0] - b[0]);
    if (d < 0.0f) d = -d;
    if (d >= host::kPi) d = host::kTwoPi - d;
    // Pieces thrown within 45 degrees of the camera's direction get 10 to 20 frames, the others 60
    // to 90, so those flying at the viewer have the shorter tumble.
    const Ps2Float frames = d < kBomberEighthTurn ? ps2_rand_float(ctx.seed, bomber_w(10.0f), bomber_w(20.0f))
                                                  : ps2_rand_float(ctx.seed, bomber_w(60.0f), bomber_w(90.0f));
    // The class must be 547 to 552, which bomber_blow_up checks before the call; another class
    // would index outside the six rows.
    const std::array<float, 3>& spin = kBomberThrowSpin[t[k].class_id - 547u];
    tumble_init(ctx, k, velocity, bmh::point(spin[0], spin[1], spin[2], 0.0f), ps2_float_to_int(frames));
}

void bomber_debris(ServicesContext& ctx, uint64_t moby, uint16_t base) {
    MobyArray& t = ctx.table;
    const int32_t cuboid = bmh::pvar_i32(t, moby, bpv::kDebrisCuboid);
    for (int n = 0; n < 30; ++n) {
        const uint32_t r = rand_field15(rand_next(ctx.seed));
        // Flipping the lowest bit picks between two neighbouring classes: base 783 gives 783 or
        // 782, base 785 gives 785 or 784. A draw of 256 leaves 1 after % 255, which is odd, so the
        // bit flips.
        const uint16_t cls = static_cast<uint16_t>(base ^ ((r % 255u) % 2u == 1 ? 1u : 0u));
        const SlotSpawn s = spawn_moby(ctx, cls);
        // A failed spawn skips this piece only. Its class draw has already advanced the shared
        // seed, but none of the draws below are made.
        if (!s.taken) continue;
        // Each draw goes into a named local because they all advance the one shared seed. Written
        // as arguments of a single call, their order would be left to the compiler, and the same
        // seed could give different debris.
        const Ps2Float a1 = ps2_rand_angle(ctx.seed), a2 = ps2_rand_angle(ctx.seed), a3 = ps2_rand_angle(ctx.seed);
        const float u = bomber_f(ps2_rand_float(ctx.seed, bomber_w(-1.0f), bomber_w(1.0f)));
        const float v = bomber_f(ps2_rand_float(ctx.seed, bomber_w(-1.0f), bomber_w(1.0f)));
        const float w = bomber_f(ps2_rand_float(ctx.seed, bomber_w(-1.0f), bomber_w(1.0f)));
        MobyRecord& piece = t[s.slot];
        piece.position = bomber_cuboid_point(ctx, cuboid, u, v, w);
        piece.position.w = bomber_w(1.0f);
        piece.spawn_mark = 64;
        // 64 in the low byte and 1 in the high byte make 64 + 256 = 320.
        piece.activation_distance = 64;  // the 16-bit word 320 with the always-active byte
        piece.always_active = 1;
        piece.render_word = t[moby].render_word;
        piece.colour = t[moby].colour;
        piece.rotation = {a1, a2, a3, Ps2Float{}};
        const float speed = bomber_f(ps2_rand_float(ctx.seed, bomber_w(0.20000002f), bomber_w(0.25f)));
        const BomberV3 b = bomber_xyz(t[moby].position), p = bomber_xyz(piece.position);
        // Debris leaves horizontally away from the bomber, wherever in the cuboid it appeared,
        // with the upward speed drawn separately. Unlike the loose pieces it gets no spin.
        const BomberV3 flat = bomber_to_length({p[0] - b[0], p[1] - b[1], 0.0f}, speed);
        const float up = bomber_f(ps2_rand_float(ctx.seed, bomber_w(0.1f), bomber_w(0.3f)));
        const Ps2Float frames = ps2_rand_float(ctx.seed, bomber_w(60.0f), bomber_w(90.0f));
        tumble_init(ctx, s.slot, bmh::point(flat[0], flat[1], up, 0.0f), Ps2Vec{}, ps2_float_to_int(frames));
    }
}

void bomber_blow_up(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // This is the byte bomber_set_up tests, so from here on a bomber with the same slot that
    // starts again removes its group.
    set_level_byte(ctx, bomber_level_byte_slot(ctx, moby), 1);
    const std::array<float, 4> camera = vec4_sanitize_ps2(ctx.view_position);
    bool destroyed = false;
    for (const uint64_t k : bomber_group(ctx, moby)) {
        // The bomber skips itself because it must outlive this loop: its position is still needed
        // for the blast and debris here and for the trail that bomber_run adds afterwards. It
        // leaves through the end state on a later update.
        if (k == moby || k >= t.size() || t[k].state > 126) continue;
        const uint16_t c = t[k].class_id;
        if (c == 424) {
            explode_at(ctx, kBomberTargetBlast, k, t[k].position, 0);
            despawn_moby(ctx, k);
            destroyed = true;
        } else if (c >= 547 && c <= 552) {
            // Pieces scaled above 1500 are removed outright instead of being thrown.
            if (t[k].scale.to_host() > 1500.0f)
                despawn_moby(ctx, k);
            else
                bomber_throw(ctx, moby, k, camera);
        }
    }
    // One destroyed class 424 member is enough to choose the hit blast and the debris pair 782 and
    // 783; otherwise it is the miss blast with 784 and 785.
    explode_at(ctx, destroyed ? kBomberEndHitBlast : kBomberEndMissBlast, moby, t[moby].position, 0);
    bomber_debris(ctx, moby, destroyed ? 783 : 785);
    push_moby_event(ctx, 2, 0, moby);
    t[moby].state = bst::kEnd;
}

void bomber_trail(ServicesContext& ctx, uint64_t moby) {
    for (const BomberTrailRow& row : kBomberTrail) {
        BomberV3 v{};
        for (float& x : v) x = bomber_f(ps2_rand_float(ctx.seed, bomber_w(-1.0f), bomber_w(1.0f)));
        // The lanes are drawn from -1 to 1 and the vector is then cut to 1/30, so the draw mainly
        // sets the direction; a vector already shorter keeps its length.
        if (bomber_length(v) > 0.033333335f) v = bomber_to_length(v, 0.033333335f);
        const uint32_t duration = bomber_draw_span(ctx, row.lo1, row.hi1);
        const uint32_t count = bomber_draw_span(ctx, row.lo2, row.hi2);
        Type04Params p;
        p.position = ctx.table[moby].position;
        p.velocity = bmh::point(v[0], v[1], v[2], 0.0f);
        p.colour_a = row.colour_a;
        p.colour_b = row.colour_b;
        p.frames = formats::ps2_scale_frames(ctx.game.frame_time_factor, static_cast<int32_t>(duration));
        p.start_size = row.size;
        p.growth = static_cast<int16_t>(count);
        p.blend_index = row.flag;
        spawn_particle_type04(ctx, p);
    }
}

void bomber_run(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (ctx.game.flow_mode != 0) return;
    const std::vector<Ps2Vec>* path = bomber_path(ctx, moby);
    if (path == nullptr) return;
    const int64_t n = static_cast<int64_t>(path->size());
    const int64_t reached = bmh::pvar_i32(t, moby, bpv::kReached);
    // Only the low byte counts, read as signed: 0xff is a step of -1.
    const int64_t step = static_cast<int8_t>(pvar_read_u32(t, moby, bpv::kStep) & 0xffu);
    // Adding n keeps small backward steps positive: with n 5, point 0 and step -1 it gives 4. A
    // larger step such as -7 leaves -2, which the next line raises to 3.
    int64_t h = (reached + n + step) % n;
    if (h < 0) h += n;
    const Ps2Vec goal = (*path)[static_cast<size_t>(h)];
    const BomberV3 g = bomber_xyz(goal);
    {
        const BomberV3 p = bomber_xyz(t[moby].position);
        moby_turn_damped(ctx, moby, bomber_angle(g[1] - p[1], g[0] - p[0]), 0.1f, 1.3f, 1.0f, bpv::kTurnSpeed);
        // The height difference is bomber minus goal, so a goal below gives a positive pitch;
        // here, as for the bomb and the drone, positive is nose down.
        t[moby].rotation.y = bomber_w(bomber_angle(p[2] - g[2], bomber_flat(g[0] - p[0], g[1] - p[1])));
    }
    // The test is on the point already reached, not on the goal. On a five-point path the blast
    // comes in the update after point 4 was marked, when the bomber is within 0.5 of it.
    if (n == reached + 1) {
        bomber_blow_up(ctx, moby);
    } else {
        const BomberV3 p = bomber_xyz(t[moby].position);
        // The step has full length even when the goal is nearer, so the bomber may pass it by up
        // to 0.4167. The 0.5 reach test below is wider than that, so it still registers the point;
        // a radius below the step length could make it hop back and forth.
        const BomberV3 s = bomber_to_length({g[0] - p[0], g[1] - p[1], g[2] - p[2]}, 0.4166667f);
        const float w = t[moby].position.w.to_host();
        t[moby].position = bmh::point(p[0] + s[0], p[1] + s[1], p[2] + s[2], w + (goal.w.to_host() - w));
        const BomberV3 q = bomber_xyz(t[moby].position);
        if (bomber_length({g[0] - q[0], g[1] - q[1], g[2] - q[2]}) <= 0.5f)
            pvar_write_u32(t, moby, bpv::kReached, static_cast<uint32_t>(h));
    }
    // The trail is laid on the blast update too, which works because bomber_blow_up only changes
    // the bomber's state and does not despawn it.
    bomber_trail(ctx, moby);
}

// The angle moved toward the target by at most the limit.
float bomber_turn_toward(float angle, float target, float limit) {
    // The wrapped difference is clamped on both sides: with a limit of 0.0087 a target 0.1 ahead
    // moves the angle by 0.0087, while one 0.005 ahead is met exactly. The limit must not be
    // negative.
    float d = host::one_turn_wrap(target - angle);
    if (d > limit) d = limit;
    if (d < -limit) d = -limit;
    return host::one_turn_wrap(angle + d);
}

void bomber_bomb(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[moby];
    const float heading = bomber_turn_toward(m.rotation.z.to_host(), bmh::pvar_f32(t, moby, bpv::kAzimuth),
                                             kBomberHalfDegree);
    const float pitch = bomber_turn_toward(m.rotation.y.to_host(), -bmh::pvar_f32(t, moby, bpv::kElevation),
                                           kBomberHalfDegree);
    m.rotation.z = bomber_w(heading);
    m.rotation.y = bomber_w(pitch);
    m.rotation.x = bomber_w(host::one_turn_wrap(m.rotation.x.to_host() + kBomberSixDegrees));
    const float cp = host::cos_f32(pitch);
    // The direction from heading and pitch, divided by 3, moves the bomb a third of a unit per
    // update. The minus on the sine makes a positive pitch descend.
    const BomberV3 v{cp * host::cos_f32(heading) / 3.0f, cp * host::sin_f32(heading) / 3.0f,
                     -host::sin_f32(pitch) / 3.0f};
    bmh::set_pvar_vec(t, moby, bpv::kVelocity, {v[0], v[1], v[2], 0.0f});
    const BomberV3 p = bomber_xyz(m.position);
    m.position = bmh::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], m.position.w.to_host());
    // The probe runs at the position after the move, so contact is found in the same update that
    // brings the bomb there.
    const CollisionResult hit = collision_probe_ctx(ctx, m.position, bomber_w(0.25f), 2, 1, moby);
    const BomberV3 q = bomber_xyz(t[moby].position), hero = bomber_xyz(ctx.hero.position);
    bool inside = true;
    for (const float x : q) inside = inside && x >= 5.0f && x <= 500.0f;
    const float to_hero = bomber_length({hero[0] - q[0], hero[1] - q[1], hero[2] - q[2]});
    // The bomb flies on only while nothing is touched, each coordinate is within 5 to 500 and the
    // hero is at least 16 away. Stating the condition for flying on and negating it means a NaN
    // position or distance also ends the flight. The burst follows in bomber_end.
    if (!(hit.kind == kHitNone && inside && to_hero >= 16.0f)) t[moby].state = bst::kEnd;
}

void bomber_end(ServicesContext& ctx, uint64_t moby) {
    // Slots from first_dynamic on are the ones spawned during play, and they burst here. A path
    // bomber below that mark has already had its blast in bomber_blow_up and is just removed.
    if (moby >= ctx.table.first_dynamic)
        explode_at(ctx, kBomberSpawnedBlast, moby, ctx.table[moby].position, 0);
    despawn_moby(ctx, moby);
}

// The length of a matrix row's first three lanes, that row scaled to n (zero stays zero).
BomberV3 bomber_row_to(const MobyRecord& m, size_t row, float n) {
    return bomber_to_length({m.matrix[4 * row].to_host(), m.matrix[4 * row + 1].to_host(),
                             m.matrix[4 * row + 2].to_host()},
                            n);
}

void bomber_exhaust(ServicesContext& ctx, uint64_t moby) {
    const float u = bomber_f(ps2_rand_float(ctx.seed, bomber_w(0.0f), bomber_w(1.0f)));
    const float c = bomber_f(ps2_rand_angle(ctx.seed));
    const MobyRecord& m = ctx.table[moby];
    // The cosine and sine shares along two matrix rows spread the exhaust in the plane of those
    // rows, in a random direction and at up to 1/60 of a unit per frame. A negative share reverses
    // its row.
    const BomberV3 a = bomber_row_to(m, 2, u / 60.0f * host::cos_f32(c));
    const BomberV3 b = bomber_row_to(m, 1, u / 60.0f * host::sin_f32(c));
    Type04Params p;
    p.position = m.position;
    p.velocity = bmh::point(a[0] + b[0], a[1] + b[1], a[2] + b[2], m.matrix[11].to_host() + m.matrix[7].to_host());
    p.colour_a = 0x400080ffu;
    p.colour_b = 0x000040ffu;
    p.frames = formats::ps2_scale_frames(ctx.game.frame_time_factor, 40);
    p.start_size = 100;
    p.growth = 200;
    p.blend_index = 1;
    spawn_particle_type04(ctx, p);
}

void bomber_drone(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // The block stores the index plus one, so 0 means no target. Widening before the subtraction
    // keeps even the lowest 32-bit value from overflowing.
    const std::optional<uint64_t> target = bomber_moby(t, int64_t{bmh::pvar_i32(t, moby, bpv::kTarget)} - 1);
    if (!target) {
        t[moby].state = bst::kEnd;
        return;
    }
    // The drone's top speed comes from the target's own block. A target with a short block gives
    // 0, which makes the wanted velocity zero, so the drone only slows down.
    const float top = t[*target].pvars.size() >= 176
                          ? bmh::pvar_f32(t, *target, 152) * host_words::kSixtieth
                          : 0.0f;
    MobyRecord& m = t[moby];
    m.rotation.x = bomber_w(host::one_turn_wrap(m.rotation.x.to_host() + kBomberSixDegrees));
    // The role is fixed once for the whole update: an approach that switches to the dive below
    // still finishes this update by the approach rules.
    const bool dive = m.state == bst::kDive;
    if (dive) {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kBomberClass);
        const float s = tpl ? tpl->scale.to_host() : 0.0f;
        // The scale heads for three times the template's at one template scale per 180 scaled
        // frames, so growing from 1 to 3 times takes twice that. Without a template the limit is 0
        // and the scale stays put.
        const float limit = s / static_cast<float>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 180));
        const float goal = 3.0f * s, now = m.scale.to_host();
        float d = goal - now;
        if (d > limit) d = limit;
        if (d < -limit) d = -limit;
        m.scale = bomber_w(now + d);
    }
    const BomberV3 p = bomber_xyz(m.position), tp = bomber_xyz(t[*target].position);
    // The drone's bearing and elevation as seen from a point 5 above the target, the same centre
    // the approach point is laid around.
    const float a = bomber_angle(p[1] - tp[1], p[0] - tp[0]);
    const float e = bomber_angle(p[2] - (tp[2] + 5.0f), bomber_flat(p[0] - tp[0], p[1] - tp[1]));
    const float rr = bmh::pvar_f32(t, moby, bpv::kElevation), ss = bmh::pvar_f32(t, moby, bpv::kAzimuth);
    const float qq = bmh::pvar_f32(t, moby, bpv::kApproach);
    BomberV3 goal{tp[0], tp[1], tp[2] + 5.0f};
    if (!dive) {
        const float cr = host::cos_f32(rr);
        // The approach point lies on a sphere of radius qq around that centre. With both angles 0
        // and a radius of 20 it is 20 along x from the target and 5 above it. The dive heads for
        // the centre itself.
        goal = {tp[0] + cr * host::cos_f32(ss) * qq, tp[1] + cr * host::sin_f32(ss) * qq,
                tp[2] + (5.0f + host::sin_f32(rr) * qq)};
    }
    BomberV3 want{goal[0] - p[0], goal[1] - p[1], goal[2] - p[2]};
    // The wanted velocity would close the whole gap in one update, capped at the top speed, so it
    // shrinks by itself near the goal.
    if (bomber_length(want) > top) want = bomber_to_length(want, top);
    const bmh::Vec4 old = bmh::pvar_vec(t, moby, bpv::kVelocity);
    BomberV3 change{want[0] - old[0], want[1] - old[1], want[2] - old[2]};
    // The largest velocity change per update: 1/180 in the dive against 1/720 in the approach, so
    // a diving drone steers four times as hard.
    const float steer = dive ? 0.005555556f : 0.001388889f;
    if (bomber_length(change) > steer) change = bomber_to_length(change, steer);
    const float vw = t[*target].position.w.to_host() - m.position.w.to_host();
    const BomberV3 v{old[0] + change[0], old[1] + change[1], old[2] + change[2]};
    bmh::set_pvar_vec(t, moby, bpv::kVelocity, {v[0], v[1], v[2], vw});
    m.position = bmh::point(p[0] + v[0], p[1] + v[1], p[2] + v[2], m.position.w.to_host() + vw);
    m.rotation.y = bomber_w(-bomber_angle(v[2], bomber_flat(v[0], v[1])));
    m.rotation.z = bomber_w(bomber_angle(v[1], v[0]));
    if (dive) {
        const BomberV3 q = bomber_xyz(m.position);
        // The strike distance is taken to the target itself, not to the point 5 above it that the
        // dive aims for. The move to the end state makes the strike happen once.
        if (bomber_length({tp[0] - q[0], tp[1] - q[1], tp[2] - q[2]}) < 10.0f) {
            bomber_strike_target(ctx, *target);
            bmh::set_pvar_vec(t, moby, bpv::kVelocity, {0.0f, 0.0f, 0.0f, 0.0f});
            push_moby_event(ctx, 0, 0, moby);
            t[moby].state = bst::kEnd;
        }
    } else {
        const auto off = [](float x) {
            float d = host::one_turn_wrap(x);
            return d < 0.0f ? -d : d;
        };
        // The dive starts on direction alone: both angles must be within 5 degrees of the approach
        // angles, whatever the distance to the approach point.
        if (off(a - ss) < kBomberFiveDegrees && off(e - rr) < kBomberFiveDegrees) t[moby].state = bst::kDive;
    }
    bomber_exhaust(ctx, moby);
}

}  // namespace

void bomber_strike_target(ServicesContext& ctx, uint64_t target) {
    MobyArray& t = ctx.table;
    if (target >= t.size() || t[target].pvars.size() < 176) return;
    const int32_t h = bmh::pvar_i32(t, target, 88);
    // The result is not held at 0: a value of 40 becomes -20. Saturation only stops it from
    // wrapping at the lowest 32-bit value.
    pvar_write_u32(t, target, 88, std::bit_cast<uint32_t>(saturating_sub(h, 60)));
}

void zurorad_bomber_update(ServicesContext& ctx, uint64_t moby) {
    // The block is brought to full length before anything else, because the state routines read
    // and write fields up to offset 148.
    pvar_ensure_len(ctx, moby, bpv::kBlock);
    // The hit is checked ahead of the state, and a true result must end the update: the moby has
    // been despawned and its record may no longer be worked on.
    if (bomber_hit(ctx, moby)) return;
    switch (ctx.table[moby].state) {
        case bst::kSetUp: return bomber_set_up(ctx, moby);
        case bst::kWaiting: return bomber_wait(ctx, moby);
        case bst::kRun: return bomber_run(ctx, moby);
        case bst::kBomb: return bomber_bomb(ctx, moby);
        case bst::kEnd: return bomber_end(ctx, moby);
        case bst::kApproach:
        case bst::kDive: return bomber_drone(ctx, moby);
        default: return;
    }
}

}  // namespace qz::game
