/*
 * Spawns short-lived pieces and attached effects for a parent moby: some get their velocity, spin
 * and lifetime written here, others go through the shared spread spawn. The direct spawners share
 * one pattern: take a slot, make the private block long enough, fill the record and the block,
 * then refresh the grid once the position is final. Links between mobys are stored as slot + 1, so
 * 0 means none. The random draws come from the one seed in ctx, so their number and order are part
 * of the behaviour and should not be rearranged.
 */
#include "qz-game/src/moby_update/creature/debris.hpp"

#include <bit>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/neighbours.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

using namespace creature_host;

namespace {

// Named here too, so that it overloads any other f in reach.
using creature_host::f;

using host::kPi;

// One correction of the heading sum: not below pi loses 2 pi, below -pi gains it.
float wrap_once(float x) {
    if (x >= kPi) return (x - kPi) - kPi;
    if (x < -kPi) return (x + kPi) + kPi;
    return x;
}

void copy_hero_colours(ServicesContext& ctx, MobyRecord& m) {
    // Without a hero the piece keeps the colours it was spawned with.
    if (!ctx.hero_found) return;
    const MobyRecord& hero = ctx.table[ctx.hero_slot];
    m.render_word = hero.render_word;
    m.colour = hero.colour;
}

void grow_to(MobyArray& t, uint64_t row, uint64_t size) {
    if (t[row].pvars.size() < size) pvar_extend(t, row, size);
}

// Fills three floats, 12 bytes from the given offset. The draws go into locals first, which fixes
// their order whatever the order of the writes.
void spin_triple(ServicesContext& ctx, uint64_t row, uint64_t at) {
    const float a = f(ps2_rand_signed(ctx.seed, w(0.0f), w(0.008726646f)));
    const float b = f(ps2_rand_signed(ctx.seed, w(0.05235988f), w(0.13962634f)));
    const float c = f(ps2_rand_signed(ctx.seed, w(0.0f), w(0.017453292f)));
    set_pvar_f32(ctx.table, row, at, a);
    set_pvar_f32(ctx.table, row, at + 4, b);
    set_pvar_f32(ctx.table, row, at + 8, c);
}

void refresh(ServicesContext& ctx, uint64_t row) { moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row); }

// Also resets the state to 0, so a caller that wants another state must set it afterwards.
void runs_alone(MobyRecord& m) {
    m.state = 0;
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
}

// The horizontal flight away from the hero: s (dx, dy) / |(dx, dy)| turned by a.
std::array<float, 2> away_from_hero(const ServicesContext& ctx, float x, float y, float s, float a) {
    const float dx = x - f(ctx.hero.position.x), dy = y - f(ctx.hero.position.y);
    const float sq = dx * dx + dy * dy;
    float kx = 0.0f, ky = 0.0f;
    // A piece exactly at the hero's horizontal position has no direction to flee in; it gets zero
    // velocity instead of a division by zero.
    if (sq != 0.0f) {
        const float k = s / host::sqrt_f32(sq);
        kx = dx * k, ky = dy * k;
    }
    const float sa = host::sin_f32(a), ca = host::cos_f32(a);
    // A positive angle turns clockwise seen from above, and the length stays s. With the hero at
    // the origin, a piece at (2, 0), s = 0.2 and a quarter turn, k is 0.1, the straight flight is
    // (0.2, 0) and the result (0, -0.2).
    return {ky * sa + ca * kx, sa * -kx + ca * ky};
}

}  // namespace

void spawn_class315(ServicesContext& ctx, uint64_t parent) {
    // Headings a third of a turn apart: 0, 2 pi / 3 and 4 pi / 3.
    const float steps[] = {0.0f, 2.0943952f, 4.1887903f};
    for (uint64_t k = 0; k < 3; ++k) {
        const SlotSpawn s = spawn_moby(ctx, 315);
        if (s.taken) {
            MobyRecord& c = ctx.table[s.slot];
            c.spawn_mark = 64;
            c.always_active = 1;
            copy_hero_colours(ctx, c);
            const MobyRecord& p = ctx.table[parent];
            c.flags = p.flags;
            c.position = p.position;
            c.rotation = p.rotation;
            // The largest step is below 2 pi, so one correction is enough for a parent heading
            // within -pi to pi. A heading of 3 plus the third step is about 7.189, which wraps to
            // about 0.906.
            c.rotation.z = w(wrap_once(f(p.rotation.z) + steps[k]));
        }
        // Written on failure too, so the parent's three links at 20, 24 and 28 never keep an older
        // child's slot.
        pvar_write_u32(ctx.table, parent, 20 + 4 * k, s.taken ? static_cast<uint32_t>(s.slot + 1) : 0u);
    }
}

uint32_t spawn_wreck_glow(ServicesContext& ctx, float scale, uint64_t parent, const std::array<float, 4>& direction) {
    const SlotSpawn s = spawn_moby(ctx, 1510);
    if (!s.taken) return 0;
    MobyArray& t = ctx.table;
    const uint64_t row = s.slot;
    // Comes before the writes below, so that the offsets they use exist.
    grow_to(t, row, 88);
    pvar_write_u32(t, row, 36, static_cast<uint32_t>(parent + 1));
    MobyRecord& m = t[row];
    m.position = t[parent].position;
    m.rotation = t[parent].rotation;
    runs_alone(m);
    // Multiplies the scale the spawn gave the moby, so a scale of 1 leaves it unchanged.
    m.scale = w(scale * f(m.scale));
    // Drawn before the direction is looked at, so a zero direction uses up the same random numbers
    // as any other.
    const float speed = f(ps2_rand_float(ctx.seed, w(0.8f), w(1.2f)));
    const float sq = (direction[0] * direction[0] + direction[1] * direction[1]) + direction[2] * direction[2];
    const float k = sq == 0.0f ? 0.0f : speed / host::sqrt_f32(sq);
    // The first three parts are brought to the drawn speed; the fourth is not part of the length
    // and is stored as given.
    for (uint64_t i = 0; i < 3; ++i) set_pvar_f32(t, row, 4 * i, sq == 0.0f ? 0.0f : direction[i] * k);
    set_pvar_f32(t, row, 12, direction[3]);
    spin_triple(ctx, row, 16);
    pvar_write_u32(t, row, 32, static_cast<uint32_t>(scaled_frames(ctx, 200)));
    refresh(ctx, row);
    return 1;
}

// Lays out its block as spawn_wreck_glow does: velocity at 0, spin at 16, frames at 32, parent
// link at 36. That link ends at byte 40, the size asked for. The position comes from the caller,
// and only the heading from the parent.
SlotSpawn spawn_class325(ServicesContext& ctx, uint64_t parent, const std::array<float, 4>& at) {
    const SlotSpawn s = spawn_moby(ctx, 325);
    if (!s.taken) return {};
    MobyArray& t = ctx.table;
    const uint64_t row = s.slot;
    grow_to(t, row, 40);
    pvar_write_u32(t, row, 36, static_cast<uint32_t>(parent + 1));
    MobyRecord& m = t[row];
    m.position = words(at);
    m.rotation.z = t[parent].rotation.z;
    runs_alone(m);
    const float speed = f(ps2_rand_float(ctx.seed, w(0.075f), w(0.2f)));
    const float a = f(ps2_rand_signed(ctx.seed, w(0.34906584f), w(1.0471976f)));
    const std::array<float, 2> v = away_from_hero(ctx, at[0], at[1], speed, a);
    set_pvar_f32(t, row, 0, v[0]);
    set_pvar_f32(t, row, 4, v[1]);
    set_pvar_f32(t, row, 8, f(ps2_rand_float(ctx.seed, w(0.2f), w(0.3f))));
    set_pvar_f32(t, row, 12, 0.0f);
    spin_triple(ctx, row, 16);
    pvar_write_u32(t, row, 32, static_cast<uint32_t>(scaled_frames(ctx, 200)));
    refresh(ctx, row);
    return {true, row};
}

// The mode picks one of two uses of the 64-byte block. Nonzero is free flight, with spin at 32 and
// velocity at 48; zero follows the parent's rail, with speed, path, point index and distance at 8,
// 12, 16 and 20. The parent link at 0 and the frame count at 4 are common to both.
uint32_t spawn_class403(ServicesContext& ctx, uint64_t parent, float speed, uint8_t mode) {
    const SlotSpawn s = spawn_moby(ctx, 403);
    if (!s.taken) return 0;
    MobyArray& t = ctx.table;
    const uint64_t row = s.slot;
    grow_to(t, row, 64);
    MobyRecord& m = t[row];
    m.position = t[parent].position;
    m.rotation.z = t[parent].rotation.z;
    runs_alone(m);
    // Has to follow runs_alone, which sets the state to 0.
    m.state = mode;
    pvar_write_u32(t, row, 0, static_cast<uint32_t>(parent + 1));
    if (mode != 0) {
        pvar_write_u32(t, row, 4, static_cast<uint32_t>(scaled_frames(ctx, 200)));
        const float s_speed = f(ps2_rand_float(ctx.seed, w(0.075f), w(0.2f)));
        const float a = f(ps2_rand_signed(ctx.seed, w(0.57595867f), w(1.3962634f)));
        const Vec4 p = vec(t[parent].position);
        const std::array<float, 2> v = away_from_hero(ctx, p[0], p[1], s_speed, a);
        const float vz = f(ps2_rand_float(ctx.seed, w(0.2f), w(0.2f)));
        set_pvar_f32(t, row, 48, v[0]);
        set_pvar_f32(t, row, 52, v[1]);
        set_pvar_f32(t, row, 56, vz);
        set_pvar_f32(t, row, 60, 0.0f);
        spin_triple(ctx, row, 32);
    } else {
        pvar_write_u32(t, row, 4, static_cast<uint32_t>(scaled_frames(ctx, 90)));
        // The factor is 1/60, which turns a speed per second into one per sixtieth: 30 is stored
        // as 0.5.
        set_pvar_f32(t, row, 8, speed * 0.016666668f);
        const int32_t path = pvar_i32(t, parent, 96);
        pvar_write_u32(t, row, 12, static_cast<uint32_t>(path));
        // Index and distance start at zero and stay so when the level has no shapes, the path
        // number is out of range, the path has no points or the search finds nothing near.
        pvar_write_u32(t, row, 16, 0);
        set_pvar_f32(t, row, 20, 0.0f);
        // The parent's rail: one of the level's grind paths.
        const auto& record = ctx.game.shared_level_record;
        const formats::LevelShapes* shapes = record != nullptr ? record->shapes.get() : nullptr;
        // The sign is checked before the cast, and the null test comes first because the later
        // conditions read through the pointer.
        if (shapes != nullptr && path >= 0 && static_cast<uint64_t>(path) < shapes->grind_paths.size() &&
            !shapes->grind_paths[static_cast<size_t>(path)].points.empty()) {
            std::vector<SplinePoint> points;
            for (const Ps2Vec& q : shapes->grind_paths[static_cast<size_t>(path)].points)
                points.push_back({f(q.x), f(q.y), f(q.z), f(q.w)});
            const Vec4 p = vec(t[parent].position);
            const auto near =
                spline_nearest(points, points.size(), false, 20.0f, 5.0f, 0.0f, SplineVec{p[0], p[1], p[2]});
            if (near) {
                pvar_write_u32(t, row, 16, static_cast<uint32_t>(near->index));
                set_pvar_f32(t, row, 20, near->distance);
            }
        }
    }
    refresh(ctx, row);
    return 1;
}

SlotSpawn spawn_debris_spin(ServicesContext& ctx, const DebrisSpin& piece) {
    const SlotSpawn s = spawn_moby(ctx, piece.class_id);
    // Leaves before any of the draws below, so a failed spawn does not use them up.
    if (!s.taken) return {};
    MobyArray& t = ctx.table;
    const uint64_t row = s.slot;
    float angles[3];
    for (float& a : angles) a = f(ps2_rand_float(ctx.seed, w(-kPi), w(kPi)));
    float spin = f(ps2_rand_float(ctx.seed, w(0.026179941f), w(0.104719765f)));
    // The drawn spin is positive; the low bit of one more draw decides its direction.
    if ((rand_next(ctx.seed) & 1) != 0) spin = -spin;
    // Seconds become sixtieths and are then scaled by the frame time factor: 2 seconds at a factor
    // of 1 give 120 frames.
    const int32_t life =
        formats::ps2_float_to_int(ctx.game.frame_time_factor * w(piece.life_seconds * 60.0f));
    MobyRecord& m = t[row];
    copy_hero_colours(ctx, m);
    // The last word written starts at 40, so 44 bytes are the least that will do; a shorter block
    // is taken straight to 128.
    if (m.pvars.size() < 44) pvar_extend(t, row, 128);
    MobyRecord& n = t[row];
    n.spawn_mark = 255;
    n.activation_distance = 255;
    n.always_active = 1;
    n.scale = w(piece.scale * f(n.scale));
    n.rotation = point(angles[0], angles[1], angles[2], 0.0f);
    n.position = words(piece.position);
    set_pvar_vec(t, row, 0, piece.velocity);
    pvar_write_u32(t, row, 40, static_cast<uint32_t>(piece.value));
    // Keeps the requested factor itself, whereas the moby's scale above is that factor times its
    // spawned scale.
    set_pvar_f32(t, row, 20, piece.scale);
    pvar_write_u32(t, row, 16, static_cast<uint32_t>(piece.value));
    set_pvar_f32(t, row, 24, piece.spin * spin);
    pvar_write_u32(t, row, 28, static_cast<uint32_t>(life));
    pvar_write_u32(t, row, 32, static_cast<uint32_t>(piece.extra));
    // The last factor is 1/3600, the square of 1/60, turning an acceleration per second squared
    // into one per sixtieth squared: gravity 1 gives about 0.00272.
    set_pvar_f32(t, row, 36, (piece.gravity * 9.8f) * 0.0002777778f);
    refresh(ctx, row);
    return {true, row};
}

namespace {

// A debris piece of the parent through the shared spread spawn; a zero
// velocity, and always the spin and sphere, ask for its defaults.
SlotSpawn spread(ServicesContext& ctx, uint64_t parent, uint16_t class_id, const Ps2Vec& position,
                 const Ps2Vec& rotation, int32_t frames, int32_t mode, Ps2Vec velocity) {
    Ps2Vec spin{};
    const SpreadSpawn s = spawn_moby_spread(ctx, parent, class_id, position, rotation, frames, mode, velocity, spin, {});
    return {s.spawned, s.slot};
}

}  // namespace

// Works in two stages: a fixed run of count consecutive classes at the moby's own position, then
// up to pieces random classes scattered over its breakable points. A first class below 1 cancels
// both stages, not just the first.
void spawn_debris_set(ServicesContext& ctx, uint64_t moby, int16_t first_class, int32_t count, uint16_t base_class,
                      int32_t class_choices, int32_t pieces, bool alternate) {
    if (first_class < 1) return;
    // Copied before the spawns, so each piece starts from the same place even if the table changes
    // meanwhile.
    const Ps2Vec position = ctx.table[moby].position, rotation = ctx.table[moby].rotation;
    const int32_t mode = alternate ? 2 : 0;
    CreatureNeighbours& n = creature_neighbours(ctx);
    for (int32_t i = 0; i < count; ++i)
        spread(ctx, moby, static_cast<uint16_t>(first_class + i), position, rotation, 0, mode, {});
    // Also keeps the remainder below from dividing by zero.
    if (class_choices <= 0) return;
    const std::vector<Ps2Vec> points = n.breakable_debris_for_class(ctx, moby, w(1000.0f), pieces, 0xFFFF);
    // The sign is tested before the cast, since a negative count would turn into a huge one; fewer
    // points than requested simply means fewer pieces.
    const size_t take = pieces <= 0 ? 0 : std::min(points.size(), static_cast<size_t>(pieces));
    for (size_t i = 0; i < take; ++i) {
        const Ps2Float a = ps2_rand_angle(ctx.seed), b = ps2_rand_angle(ctx.seed), c = ps2_rand_angle(ctx.seed);
        const uint32_t r = (rand_next(ctx.seed) >> 16) & 0x7FFF;
        // Picks from class_choices consecutive classes: base 700 with 3 choices and r = 10 gives
        // 701.
        const uint16_t cls =
            static_cast<uint16_t>(base_class + r % static_cast<uint32_t>(class_choices));
        spread(ctx, moby, cls, points[i], {a, b, c, formats::ps2::kZero}, 0, mode, {});
    }
}

// The three class ids are packed 16 bits each, lowest first: 0x000300020001 spawns classes 1, 2
// and 3. The caller gets the third spawn's result alone, so a failure there is reported even if
// the first two succeeded.
SlotSpawn spawn_wreck_pieces(ServicesContext& ctx, uint64_t moby, uint64_t classes) {
    const MobyRecord& m = ctx.table[moby];
    const Ps2Vec position = m.position, rotation = m.rotation;
    // The pieces share one velocity: 0.095 along the first three matrix entries, plus a lift of
    // 0.08 in z.
    const Ps2Vec velocity = point(f(m.matrix[0]) * 0.095f, f(m.matrix[1]) * 0.095f, f(m.matrix[2]) * 0.095f + 0.08f, 0.0f);
    SlotSpawn last;
    for (int k = 0; k < 3; ++k) {
        const uint16_t cls = static_cast<uint16_t>(classes >> (16 * k));
        const int32_t frames = scaled_frames(ctx, 90);
        last = spread(ctx, moby, cls, position, rotation, frames, 0, velocity);
    }
    return last;
}

}  // namespace qz::game
