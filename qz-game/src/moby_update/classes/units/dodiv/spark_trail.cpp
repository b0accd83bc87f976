// The level-10 spark trail and its embers (see spark_trail.hpp).
#include "qz-game/src/moby_update/classes/units/dodiv/spark_trail.hpp"

#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dspark_pv = dodiv_spark_pvar;
namespace dember_pv = dodiv_ember_pvar;
namespace dspark_h = creature_host;

constexpr uint8_t kDodivSparkWaiting = 0, kDodivSparkWalking = 1;
constexpr uint32_t kDodivEmberGlow = 0x1F4F7F7Fu;

void dodiv_spark_set(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

// The points of path n of the game state's table; none for an index outside it.
std::vector<PolylinePoint> dodiv_spark_points(const GameState& game, int32_t n) {
    std::vector<PolylinePoint> points;
    // Callers rely on the empty result: the controller needs two points to walk and an ember needs
    // one to move.
    if (n < 0 || static_cast<uint64_t>(n) >= game.path_table.size()) return points;
    const PathPoints& path = at(game.path_table, static_cast<uint64_t>(n));
    points.reserve(path.size());
    for (const Ps2Vec& p : path) points.push_back(dspark_h::vec(p));
    return points;
}

// Runs on each waiting tick, so it has to be harmless when repeated: after the first pass both
// words are -1 and there is nothing left to release. A light index outside 0..7 is forgotten
// without touching the slots, and the voice word is cleared even with no sound service.
void dodiv_spark_go_dark(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t held = dspark_h::pvar_i32(t, row, dspark_pv::kLight);
    if (held >= 0 && held < 8) at(ctx.game.light_slots.slots, static_cast<uint64_t>(held)).state = 0;
    if (held != -1) dodiv_spark_set(t, row, dspark_pv::kLight, -1);
    const int32_t voice = dspark_h::pvar_i32(t, row, dspark_pv::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), static_cast<uint32_t>(row));
    dodiv_spark_set(t, row, dspark_pv::kVoice, -1);
}

void dodiv_spark_light(ServicesContext& ctx, uint64_t row, const PolylinePoint& p) {
    MobyArray& t = ctx.table;
    // Four colour words followed by the sphere: the point and 3.0. The refresh branch below
    // unpacks them in this same order.
    const std::array<uint32_t, 8> payload{dspark_h::w(1.0f).bits, dspark_h::w(1.0f).bits, dspark_h::w(0.5f).bits, dspark_h::w(0.0f).bits,
                                          dspark_h::w(p[0]).bits, dspark_h::w(p[1]).bits, dspark_h::w(p[2]).bits, dspark_h::w(3.0f).bits};
    const int32_t held = dspark_h::pvar_i32(t, row, dspark_pv::kLight);
    if (held == -1) {
        // If no slot is given, the word stays -1 and the next walking tick tries again.
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, payload, ctx.game.load_extra);
        dodiv_spark_set(t, row, dspark_pv::kLight, taken ? static_cast<int32_t>(*taken) : -1);
    } else if (held >= 0 && held < 8) {
        LightSlot& s = at(ctx.game.light_slots.slots, static_cast<uint64_t>(held));
        s.state = 1;
        for (size_t k = 0; k < 4; ++k) s.colour[k] = payload[k];
        for (size_t k = 0; k < 4; ++k) s.sphere[k] = Ps2Float::from_bits(payload[4 + k]);
    }
}

// Moves a voice to the walked point. A negative voice or a missing sound service makes it do
// nothing, so the caller can pass a failed start straight in.
void dodiv_spark_follow(ServicesContext& ctx, uint64_t row, int32_t voice, const PolylinePoint& p) {
    if (voice >= 0 && ctx.sound != nullptr)
        ctx.sound->set_voice_owner(static_cast<uint32_t>(voice), static_cast<uint32_t>(row),
                                   {dspark_h::w(p[0]), dspark_h::w(p[1]), dspark_h::w(p[2])});
}

// Keeps one voice at the walked point. While the stored voice still belongs to this row it is only
// moved; once it has ended or gone to another owner, a new one is started and its number stored.
void dodiv_spark_sound(ServicesContext& ctx, uint64_t row, const PolylinePoint& p) {
    MobyArray& t = ctx.table;
    const int32_t voice = dspark_h::pvar_i32(t, row, dspark_pv::kVoice);
    const bool playing = ctx.sound != nullptr && voice >= 0 &&
                         ctx.sound->voice_owned(static_cast<uint32_t>(voice), static_cast<uint32_t>(row));
    if (playing) {
        dodiv_spark_follow(ctx, row, voice, p);
        return;
    }
    // Without a sound service ownership cannot be checked, so a stored voice counts as still
    // playing. Otherwise a new event would be pushed on each call.
    if (ctx.sound == nullptr && voice != -1) return;
    const int32_t fresh = push_moby_event_ex(ctx, 0, 12, row, kDodivEmberClass);
    dodiv_spark_set(t, row, dspark_pv::kVoice, fresh);
    dodiv_spark_follow(ctx, row, fresh, p);
}

// Moves the walked point one step and places the light, ember and sound there. It reads points[0]
// and points[1] without a check, so the caller must make sure there are at least two.
void dodiv_spark_walk(ServicesContext& ctx, uint64_t row, const std::vector<PolylinePoint>& points, int32_t n) {
    MobyArray& t = ctx.table;
    const float d = dspark_h::pvar_f32(t, row, dspark_pv::kDistance) + kDodivSparkStep;
    dspark_h::set_pvar_f32(t, row, dspark_pv::kDistance, d);
    const PolylinePoint& a = points[0];
    const PolylinePoint& b = points[1];
    // The gap between the first two points serves as the segment length for the whole path, and
    // embers are handed the same value so that they sample it alike. At 1/12 a tick, a gap of 2 is
    // covered in 24 ticks.
    const float g = dspark_h::gap3(a, b);
    const UniformSample at_point = spline_sample_uniform(points, d, g);
    dodiv_spark_light(ctx, row, at_point.point);
    // The light has already moved, so it advances on every walking tick. The ember, the sound and
    // the end-of-path check below run in only about half of them, and the end may thus be noticed
    // a few ticks late.
    if (rand_bit16(rand_next(ctx.seed))) return;
    if ((ctx.frame & 1u) != 0) dodiv_ember_spawn(ctx, d, g, row, at_point.point, n);
    dodiv_spark_sound(ctx, row, at_point.point);
    if (int64_t{at_point.index} == static_cast<int64_t>(points.size()) - 1) {
        // The light and sound are still on here; the next update finds the waiting state and puts
        // them out.
        t[row].state = kDodivSparkWaiting;
        dodiv_spark_set(t, row, dspark_pv::kWait, dspark_h::scaled_frames(ctx, 120));
    }
}

// Grows to 29/60 of s while life runs from 119 to 91, holds from 90 to 60
// (the scale is left as it is), then shrinks from 59/120 of s to nothing.
void dodiv_ember_rescale(MobyRecord& m, int32_t life, float s) {
    // With life 30 this gives 30 / 60 * 0.5, a quarter of s, which is the size at which the ember
    // update stops dealing hits.
    if (life < 60) m.scale = dspark_h::w(static_cast<float>(life) * s / 60.0f * 0.5f);
    else if (life > 90) m.scale = dspark_h::w(static_cast<float>(120 - life) * s / 30.0f * 0.5f);
}

}  // namespace

void dodiv_ember_spawn(ServicesContext& ctx, float distance, float segment, uint64_t controller,
                       const std::array<float, 4>& at_point, int32_t path) {
    const SlotSpawn s = spawn_moby(ctx, kDodivEmberClass);
    MobyArray& t = ctx.table;
    if (!s.taken || s.slot >= t.size()) return;
    const uint64_t e = s.slot;
    // The block must be grown before the writes below, which fill it up to its last word.
    pvar_extend(t, e, dember_pv::kBlock);
    MobyRecord& m = t[e];
    m.spawn_mark = 255;
    m.activation_distance = 255;
    m.always_active = 1;
    m.alpha = 64;
    m.state = 0;
    m.position = dspark_h::words(at_point);
    m.colour = {127, 64, 0, 0};
    dodiv_spark_set(t, e, dember_pv::kPath, path);
    dspark_h::set_pvar_f32(t, e, dember_pv::kDistance, distance);
    dspark_h::set_pvar_f32(t, e, dember_pv::kSpeed, kDodivSparkStep);
    dspark_h::set_pvar_f32(t, e, dember_pv::kSegment, segment);
    // Stored plus one so that 0 can mean "no controller": row 7 is kept as 8, and the ember update
    // takes the one off again.
    pvar_write_u32(t, e, dember_pv::kController, wrapping_cast<uint32_t>(controller + 1));
    dodiv_spark_set(t, e, dember_pv::kLife, kDodivEmberLife);
    // The factor decides how far the ember slides in its 120 ticks: about 2.7 units at 0.97 and
    // about 9.4 at 0.999, while the controller covers 10 in the same time.
    dspark_h::set_pvar_f32(t, e, dember_pv::kSlowing, rand_float_host(ctx.seed, 0.999f, 0.97f));
    spawn_particle_type26(ctx, 126000.01f, e, kDodivEmberGlow, kDodivEmberLife);
}

// Runs the controller's two states. Only a path of -1 removes it; another index outside the table
// yields no points, and the controller stays without walking.
void dodiv_spark_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dspark_pv::kBlock);
    const int32_t n = dspark_h::pvar_i32(t, slot, dspark_pv::kPath);
    if (n == -1) {
        despawn_moby(ctx, slot);
        return;
    }
    const std::vector<PolylinePoint> points = dodiv_spark_points(ctx.game, n);
    t[slot].activation_distance = 255;
    if (t[slot].state == kDodivSparkWaiting) {
        dodiv_spark_go_dark(ctx, slot);
        const int32_t wait = dspark_h::pvar_i32(t, slot, dspark_pv::kWait);
        // A wait of 120 is counted down to 1 over 119 ticks, and the 120th starts the walk. A wait
        // of 0 or 1 starts it at once.
        if (wait >= 2) {
            dodiv_spark_set(t, slot, dspark_pv::kWait, wait - 1);
        } else {
            dodiv_spark_set(t, slot, dspark_pv::kWait, 0);
            t[slot].state = kDodivSparkWalking;
            dspark_h::set_pvar_f32(t, slot, dspark_pv::kDistance, 0.0f);
        }
    }
    // Tested apart from the waiting branch, so the tick that ends the wait also takes the first
    // step.
    if (t[slot].state == kDodivSparkWalking && points.size() > 1) dodiv_spark_walk(ctx, slot, points, n);
}

// Moves, tumbles, ages and resizes one ember, then lets it hit what is near. The move and the
// three angle draws come before the life check, so the tick that removes the ember still advances
// the shared seed.
void dodiv_ember_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, dember_pv::kBlock);
    const float speed = dspark_h::pvar_f32(t, slot, dember_pv::kSpeed);
    const float d = dspark_h::pvar_f32(t, slot, dember_pv::kDistance) + speed;
    dspark_h::set_pvar_f32(t, slot, dember_pv::kDistance, d);
    // The move above used the old speed; the slowed one counts from the next tick. For a factor in
    // the drawn range, taking off 1 and adding it back leaves it unchanged.
    dspark_h::set_pvar_f32(t, slot, dember_pv::kSpeed, speed * ((dspark_h::pvar_f32(t, slot, dember_pv::kSlowing) - 1.0f) + 1.0f));
    const std::vector<PolylinePoint> points = dodiv_spark_points(ctx.game, dspark_h::pvar_i32(t, slot, dember_pv::kPath));
    // With no points the ember stays where it is but goes on tumbling and ageing.
    if (!points.empty())
        t[slot].position = dspark_h::words(spline_sample_uniform(points, d, dspark_h::pvar_f32(t, slot, dember_pv::kSegment)).point);
    const Ps2Float rx = ps2_rand_angle(ctx.seed);
    const Ps2Float ry = ps2_rand_angle(ctx.seed);
    const Ps2Float rz = ps2_rand_angle(ctx.seed);
    t[slot].rotation = {rx, ry, rz, Ps2Float{}};
    const int32_t life = dspark_h::pvar_i32(t, slot, dember_pv::kLife);
    if (life <= 1) {
        dodiv_spark_set(t, slot, dember_pv::kLife, 0);
        despawn_moby(ctx, slot);
        return;
    }
    const int32_t left = life - 1;
    dodiv_spark_set(t, slot, dember_pv::kLife, left);
    // The size is worked out from the class template and not from the ember's current scale, so
    // the steps do not compound.
    const float s = ctx.classes.template_scale(kDodivEmberClass);
    dodiv_ember_rescale(t[slot], left, s);
    const float scale = t[slot].scale.to_host();
    const int64_t j = int64_t{dspark_h::pvar_i32(t, slot, dember_pv::kController)} - 1;
    // Hits are dealt only above a quarter of the template scale, which is from about 104 ticks
    // left down to 31. The row must also lie inside the table, as it becomes the source of the
    // hit.
    if (scale > s * 0.25f && j >= 0 && static_cast<uint64_t>(j) < t.size()) {
        AreaHit hit;
        hit.source = static_cast<uint64_t>(j);
        hit.strength = dspark_h::w(2.0f);
        hit.push_size = 1.0f;
        hit.push_height = 1.0f;
        hit.flags = 0x810001;
        hit.reaction_class = 2;
        hit.severity = 1;
        area_hit(ctx, dspark_h::w(0.15f), t[slot].position, hit);
    }
}

}  // namespace qz::game
