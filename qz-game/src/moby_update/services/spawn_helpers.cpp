/*
 * Makes mobys with randomised motion, size or turn, and leaves the values in their private blocks.
 * The spawners share one pattern: take a slot and give up at once when none is free, draw the
 * random values in a fixed order from the context's seed, fill the record and the block, and
 * refresh the grid last. Block offsets mean different things from one spawner to the next, so a
 * layout holds only for the mobys of its own spawner. The two functions at the end make no moby
 * and only draw from the same seed.
 */
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {
namespace {

using host_words::f;
using host_words::h;
using creature_host::scaled_frames;

// The three angles are 3, 6 and 12 degrees in radians.
constexpr float kPi60 = 0.05235988f;
constexpr float kPi30 = 0.10471976f;
constexpr float kPi15 = 0.20943953f;
using host::kPi180;
using host_words::kSixtieth;
// About a sixtieth of a sixtieth. Speeds are multiplied by kSixtieth once, but an acceleration
// needs it twice, once for each step of time.
constexpr float kPer3600 = 0.00027777781f;
constexpr float kPer1024 = 0.0009765625f;

// An unknown class counts as scale 1, so dividing by it in spawn_moby_spread leaves the parent's
// scale unchanged.
float template_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    return t ? h(t->scale) : 1.0f;
}

// Compares values, not bits, so minus zero counts as zero; w is ignored.
bool zero3(const Ps2Vec& v) { return h(v.x) == 0.0f && h(v.y) == 0.0f && h(v.z) == 0.0f; }

// The class's bounding sphere in the class data's 1/1024 units: the game
// state's per-class map first. The class data the provider hands over does
// not carry a class-wide sphere, so a class missing from the map has none.
std::array<float, 4> class_sphere(const ServicesContext& ctx, uint16_t class_id) {
    const auto it = ctx.game.class_spheres.find(class_id);
    if (it == ctx.game.class_spheres.end()) return {};
    return {h(it->second[0]), h(it->second[1]), h(it->second[2]), h(it->second[3])};
}

// Row r goes to elements 4r to 4r + 3, so the last row fills 8 to 11.
void set_matrix_rows(MobyRecord& m, const formats::Ps2Mat34& rows) {
    for (size_t r = 0; r < 3; ++r) {
        for (size_t i = 0; i < 4; ++i) m.matrix[4 * r + i] = rows[r][int(i)];
    }
}

}  // namespace

SpreadSpawn spawn_moby_spread(ServicesContext& ctx, uint64_t parent, uint16_t class_id, const Ps2Vec& position,
                              const Ps2Vec& rotation, int32_t life, int32_t mode, Ps2Vec& velocity, Ps2Vec& spin,
                              const Ps2Vec& sphere) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return {false, 0};
    // The parent must be a row of the table. Its values are copied out here and used once the
    // draws are done.
    const MobyRecord& from = ctx.table[parent];
    const float parent_scale = h(from.scale);
    const uint16_t parent_class = from.class_id;
    const uint32_t render_word = from.render_word;
    const std::array<uint8_t, 4> colour = from.colour;
    const float parent_template = template_scale(ctx, parent_class);
    const float new_template = template_scale(ctx, class_id);

    // A life of 0 asks for a random one, 60 to 120 frames times the frame factor. A life the
    // caller gives is taken as it is, without that factor.
    if (life == 0) {
        const Ps2Float r = ps2_rand_float(ctx.seed, f(60), f(120));
        life = formats::ps2_float_to_int(ps2_mul(r, ctx.game.frame_time_factor));
    }
    // Drawn whatever the inputs are, unlike the life, velocity and spin draws around it. The
    // result is roughly 0.0028 to 0.0042.
    const float gravity = h(ps2_rand_float(ctx.seed, f(10), f(15))) * kPer3600;
    Ps2Vec v = velocity;
    const float vx = h(velocity.x), vy = h(velocity.y), vz = h(velocity.z);
    // A zero velocity asks for a random throw: 2 to 4 sideways at a random heading and 5 to 8
    // upward, each divided by 60. A given velocity skips three draws, which changes what later
    // draws return.
    if (vx * vx + vy * vy + vz * vz == 0.0f) {
        const float a = h(ps2_rand_angle(ctx.seed));
        const float speed = h(ps2_rand_float(ctx.seed, f(2), f(4))) * kSixtieth;
        const float lift = h(ps2_rand_float(ctx.seed, f(5), f(8))) * kSixtieth;
        v = {f(speed * host::cos_f32(a)), f(speed * host::sin_f32(a)), f(lift), ps2::kZero};
        // Handed back to the caller, so passing the same variable to a second spawn repeats this
        // throw instead of drawing a new one. The spin below works the same way.
        velocity = v;
    }
    Ps2Vec w = spin;
    if (zero3(spin)) {
        ps2_rand_direction(ctx.seed, f(kPi60), f(kPi30), w);
        w.w = ps2::kZero;
        spin = w;
    }
    // Keeps the parent's size relative to its class. A parent at scale 3 with a class scale of 1.5
    // is double size, so a new class of 0.5 gives 1.
    const float scale = parent_scale / parent_template * new_template;
    Ps2Vec bounds = sphere;
    // Only four words of plain +0 ask for the class's sphere; this compares bits, so a minus zero
    // counts as a given sphere.
    if (sphere.x.bits == 0 && sphere.y.bits == 0 && sphere.z.bits == 0 && sphere.w.bits == 0) {
        const std::array<float, 4> found = class_sphere(ctx, class_id);
        // Brings the class units to world size: a radius of 2048 at scale 0.5 becomes 1. A class
        // without a sphere leaves all four words 0.
        const float k = scale * kPer1024;
        bounds = {f(found[0] * k), f(found[1] * k), f(found[2] * k), f(found[3] * k)};
    }

    MobyRecord& m = ctx.table[s.slot];
    m.always_active = 1;
    m.flags |= 0x0100;
    m.scale = f(scale);
    m.render_word = render_word;
    m.colour = colour;
    m.state = 1;
    m.position = position;
    // The rotation reaches the record as a matrix; the record's rotation angles are not written
    // here.
    set_matrix_rows(m, formats::euler_to_matrix(rotation.x, rotation.y, rotation.z));
    m.activation_distance = 255;
    m.spawn_mark = 128;
    m.kept_in_grid = 0;

    pvar_write_vec4(ctx.table, s.slot, 0, v);
    pvar_write_vec4(ctx.table, s.slot, 16, w);
    pvar_write_vec4(ctx.table, s.slot, 32, bounds);
    pvar_write_u32(ctx.table, s.slot, 48, wrapping_cast<uint32_t>(life));
    pvar_write_u32(ctx.table, s.slot, 52, wrapping_cast<uint32_t>(mode));
    pvar_write_f32(ctx.table, s.slot, 56, f(gravity));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return {true, s.slot};
}

SpreadSpawn spawn_moby_at_spread(ServicesContext& ctx, uint64_t parent, uint16_t class_id, const Ps2Vec& position,
                                 const Ps2Vec& rotation, int32_t life, int32_t mode) {
    // Zero velocity, spin and sphere make spawn_moby_spread choose all three, and what it hands
    // back ends with these locals.
    Ps2Vec velocity{}, spin{};
    return spawn_moby_spread(ctx, parent, class_id, position, rotation, life, mode, velocity, spin, Ps2Vec{});
}

bool spawn_moby_scattered(ServicesContext& ctx, const ScatterTemplate& scatter, const Ps2Vec& position,
                          const Ps2Vec& velocity, int16_t value, uint8_t keep_size, uint8_t flag_b) {
    const SlotSpawn s = spawn_moby(ctx, scatter.class_id);
    if (!s.taken) return false;
    uint8_t alpha = 128;
    // The draw is made only when asked for, so this option also changes the numbers drawn below.
    if (scatter.random_alpha != 0) {
        alpha = wrapping_cast<uint8_t>(ps2_rand_range(ctx.seed, scatter.alpha_low, scatter.alpha_high));
    }
    const Ps2Float a = ps2_rand_float(ctx.seed, f(kPi30), f(kPi15));
    const Ps2Float b = ps2_rand_float(ctx.seed, f(kPi30), f(kPi15));
    // Each is drawn under the same condition that later guards its use, so the 0 is never
    // multiplied into a scale.
    float grow = 0.0f, size = 0.0f;
    if (keep_size == 0) grow = h(ps2_rand_float(ctx.seed, f(0.5f), f(0.75f)));
    if (scatter.options & 1) size = h(ps2_rand_float(ctx.seed, f(scatter.size_low), f(scatter.size_high)));

    MobyRecord& m = ctx.table[s.slot];
    m.alpha = alpha;
    m.spawn_mark = 255;
    m.activation_distance = 255;
    m.always_active = 1;
    m.colour[0] = scatter.colour[0];
    m.colour[1] = scatter.colour[1];
    m.colour[2] = scatter.colour[2];
    m.position = position;

    // The last word written is at offset 28, so 32 bytes are enough.
    pvar_extend(ctx.table, s.slot, 32);
    pvar_write_vec4(ctx.table, s.slot, 0, velocity);
    pvar_write_f32(ctx.table, s.slot, 16, a);
    pvar_write_f32(ctx.table, s.slot, 20, b);
    pvar_write_u16(ctx.table, s.slot, 24, wrapping_cast<uint16_t>(value));
    pvar_write_u16(ctx.table, s.slot, 26, wrapping_cast<uint16_t>(value));
    MobyRecord& n = ctx.table[s.slot];
    // The order of the next steps matters: offset 28 keeps the scale after grow but before size. A
    // class scale of 2 with grow 0.5 stores 1, and a size of 3 then makes the moby's own scale 3.
    if (keep_size == 0) n.scale = f(grow * h(n.scale));
    pvar_write_f32(ctx.table, s.slot, 28, n.scale);
    // With combining on, keep_size 1 and flag_b 1 give 3; with it off, flag_b is dropped.
    n.scene_state = scatter.combine_flags != 0 ? uint8_t(keep_size | (flag_b << 1)) : keep_size;
    if (scatter.options & 1) n.scale = f(size * h(n.scale));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return true;
}

bool spawn_effect_moby(ServicesContext& ctx, const EffectMobyTemplate& effect, float size, uint64_t source,
                       const Ps2Vec& position, const Ps2Vec& velocity, int32_t life, uint8_t red, uint8_t green,
                       uint8_t blue, uint8_t alpha) {
    const SlotSpawn s = spawn_moby(ctx, narrow<uint16_t>(effect.class_id));
    if (!s.taken) return false;
    // Counts only spawns that got a slot. Entry 1 belongs to this function, while spawn_child_moby
    // uses entry 0.
    ctx.game.spawn_counters[1] = wrapping_add(ctx.game.spawn_counters[1], uint64_t{1});
    const Ps2Float rx = ps2_rand_float(ctx.seed, ps2_neg(ps2::kPi), ps2::kPi);
    const Ps2Float ry = ps2_rand_float(ctx.seed, ps2_neg(ps2::kPi), ps2::kPi);
    const Ps2Float rz = ps2_rand_float(ctx.seed, ps2_neg(ps2::kPi), ps2::kPi);
    const int32_t grow = effect.grow_frames != 0 ? scaled_frames(ctx, effect.grow_frames) : 0;

    MobyRecord& m = ctx.table[s.slot];
    m.state = 0;
    m.alpha = alpha;
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.colour = {red, green, blue, 0};
    pvar_extend(ctx.table, s.slot, 32);
    // The full size is stored before the starting scale is worked out below, because the same
    // variable is then reduced to that start.
    float full = size * h(ctx.table[s.slot].scale);
    pvar_write_f32(ctx.table, s.slot, 24, f(full));
    // Stored as index plus one, so a source in row 0 differs from 0.
    pvar_write_u32(ctx.table, s.slot, 16, wrapping_cast<uint32_t>(wrapping_add(source, uint64_t{1})));
    MobyRecord& n = ctx.table[s.slot];
    n.position = position;
    pvar_write_vec4(ctx.table, s.slot, 0, velocity);
    ctx.table[s.slot].rotation = {rx, ry, rz, ps2::kZero};
    pvar_write_u32(ctx.table, s.slot, 20, wrapping_cast<uint32_t>(life));

    int16_t mark;
    if (effect.grow_frames != 0) {
        // The mark is the life less the scaled growing time, which makes left equal to that
        // growing time. With a life of 60 and 15 growing frames the mark is 45, left is 15 and the
        // moby starts at 15/60, a quarter of its full size.
        mark = wrapping_cast<int16_t>(wrapping_sub(life, grow));
        // A life of 0 cannot be divided by, so the scale then stays at full size.
        if (life != 0) {
            const int16_t left = wrapping_sub(wrapping_cast<int16_t>(life), mark);
            full = full * float(left) / float(life);
        }
    } else {
        // With no growing time the mark is the whole life and the moby starts at scale 0.
        mark = wrapping_cast<int16_t>(life);
        full = 0.0f;
    }
    pvar_write_u16(ctx.table, s.slot, 28, wrapping_cast<uint16_t>(mark));
    ctx.table[s.slot].scale = f(full);
    pvar_write_u8(ctx.table, s.slot, 30, alpha);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return true;
}

SpreadSpawn spawn_child_moby(ServicesContext& ctx, float size_low, float size_high, uint64_t parent,
                             const Ps2Vec& velocity, const Ps2Vec& position, const Ps2Vec& rotation, uint16_t class_id,
                             int16_t value) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return {false, 0};
    ctx.game.spawn_counters[0] = wrapping_add(ctx.game.spawn_counters[0], uint64_t{1});
    {
        const MobyRecord& from = ctx.table[parent];
        MobyRecord& m = ctx.table[s.slot];
        m.render_word = from.render_word;
        m.colour = from.colour;
    }
    const int32_t h20 = scaled_frames(ctx, 20);
    pvar_write_u32(ctx.table, s.slot, 0, wrapping_cast<uint32_t>(wrapping_add(parent, uint64_t{1})));
    {
        MobyRecord& m = ctx.table[s.slot];
        m.spawn_mark = 126;
        m.activation_distance = 255;
        m.always_active = 1;
        m.state = 0;
    }
    // Drawn into the rotation and replaced below: they only move the sequence.
    for (int i = 0; i < 3; ++i) ctx.table[s.slot].rotation[i] = ps2_rand_angle(ctx.seed);
    // Up to 360 degrees either way. The conversion further down to radians and sixtieths makes the
    // largest turn about 0.105, or 6 degrees a step.
    const float bx = h(ps2_rand_signed(ctx.seed, ps2::kZero, f(360)));
    const float by = h(ps2_rand_signed(ctx.seed, ps2::kZero, f(360)));
    // One factor serves twice: drawn as 2, it doubles the class scale and stores 0.5 at offset 8.
    const float d = h(ps2_rand_float(ctx.seed, f(size_low), f(size_high)));

    MobyRecord& m = ctx.table[s.slot];
    m.position = position;
    m.rotation = rotation;
    pvar_write_vec4(ctx.table, s.slot, 16, velocity);
    // Keeps the starting height apart from the position, which can change later.
    pvar_write_f32(ctx.table, s.slot, 4, position.z);
    pvar_write_u16(ctx.table, s.slot, 14, wrapping_cast<uint16_t>(h20));
    pvar_write_f32(ctx.table, s.slot, 32, ps2::kZero);
    pvar_write_f32(ctx.table, s.slot, 36, f(bx * kPi180 * kSixtieth));
    pvar_write_f32(ctx.table, s.slot, 40, f(by * kPi180 * kSixtieth));
    pvar_write_f32(ctx.table, s.slot, 44, ps2::kZero);
    ctx.table[s.slot].scale = f(h(ctx.table[s.slot].scale) * d);
    pvar_write_f32(ctx.table, s.slot, 8, f(d * 0.25f));
    pvar_write_u16(ctx.table, s.slot, 12, wrapping_cast<uint16_t>(value));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    return {true, s.slot};
}

std::array<float, 4> random_dir_scaled(ServicesContext& ctx, float low, float high) {
    const float az = h(ps2_rand_angle(ctx.seed));
    const float el = h(ps2_rand_angle(ctx.seed));
    const float len = h(ps2_rand_float(ctx.seed, f(low), f(high)));
    // The squares of the direction factors add up to 1, so the vector is as long as len. An
    // elevation of 0 keeps it flat, and a quarter turn points it along z.
    return {(host::cos_f32(az) * len) * host::cos_f32(el), (host::sin_f32(az) * len) * host::cos_f32(el),
            host::sin_f32(el) * len, 0.0f};
}

void jitter_point(ServicesContext& ctx, float x, Ps2Vec& point) {
    // The three axes are drawn separately, so the point moves within a cube of half-width x and
    // can end up farther than x from where it began. The w word is left alone.
    const float dx = h(ps2_rand_float(ctx.seed, f(-x), f(x)));
    const float dy = h(ps2_rand_float(ctx.seed, f(-x), f(x)));
    const float dz = h(ps2_rand_float(ctx.seed, f(-x), f(x)));
    point.x = f(h(point.x) + dx);
    point.y = f(h(point.y) + dy);
    point.z = f(h(point.z) + dz);
}

}  // namespace qz::game
