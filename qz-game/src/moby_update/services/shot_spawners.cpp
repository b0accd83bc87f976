/*
 * Spawns projectile mobys and the type-26 glows pinned to mobys. Both shot spawners work in three
 * stages: shot_begin takes a table row and fills the private block from offset 32 on, the spawner
 * itself writes the velocity at offset 0, and shot_finish reads that velocity back to move the
 * moby one step ahead before it sets the scale, the grid and the glow. The stages can't be
 * swapped, because the last one reads the words the first two wrote. Owner and target are kept in
 * the block as table index plus one, which leaves 0 free to mean no moby.
 */
#include "qz-game/src/moby_update/services/shot_spawners.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/vector_sanitize.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/type26.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint16_t kShotGlowClass = 295;
constexpr uint16_t kShot82Class = 82;
constexpr uint32_t kShotGlowColour = 0x60808080u;
constexpr float kShotGlowSize = 500000.0f;

Ps2Float shot_word(float v) { return Ps2Float::from_host(v); }
float shot_host(Ps2Float v) { return v.to_host(); }

bool shot_glow(ServicesContext& ctx, const Type26Glow& glow) {
    if (ctx.particles == nullptr) {
        // The seed moves on even with nothing to draw into; without this step, the random numbers
        // drawn afterwards would differ.
        rand_next(ctx.seed);
        return false;
    }
    const bool made = particle_type26_fill(*ctx.particles, ctx.seed, glow).first;
    if (!made) particle_spawn_failed(ctx.game);
    return made;
}

// The joint's world point pulled 0.4 toward the hero.
std::array<float, 3> shot_glow_point(const ServicesContext& ctx, uint64_t moby, uint16_t joint) {
    const HostVec4 j = moby_joint_world(ctx, moby, joint);
    std::array<float, 3> p{j[0], j[1], j[2]};
    const Ps2Vec& hero = ctx.hero.position;
    const std::array<float, 3> d{shot_host(hero.x) - p[0], shot_host(hero.y) - p[1], shot_host(hero.z) - p[2]};
    // Float addition depends on its grouping in the last bits, so z squared is added to the
    // finished sum of the other two.
    const float q = d[2] * d[2] + (d[0] * d[0] + d[1] * d[1]);
    // A hero exactly on the joint gives no direction to pull in and would divide by zero, so the
    // point stays put.
    if (q != 0.0f) {
        // The shift has a fixed length whatever the distance. With the joint at the origin and the
        // hero at (3, 0, 4), q is 25, k is 0.08 and the point moves to (0.24, 0, 0.32), which is
        // 0.4 away.
        const float k = 0.4f / host::sqrt_f32(q);
        for (uint32_t c = 0; c < 3; ++c) at(p, c) = at(p, c) + at(d, c) * k;
    }
    return p;
}

// A class the provider does not know gives 0, which spawn_shot_of_class tests for before it
// divides.
float shot_class_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    return t ? shot_host(t->scale) : 0.0f;
}

// What both spawners share up to the velocity: the moby, its block and its
// words. The new row, or none when no moby could be made.
std::optional<uint64_t> shot_begin(ServicesContext& ctx, uint16_t class_id, float speed, uint64_t owner,
                                   const Ps2Vec& position, uint32_t target_flag, uint64_t target,
                                   const Ps2Vec& rotation, int32_t life) {
    const SlotSpawn s = spawn_moby(ctx, class_id);
    if (!s.taken) return std::nullopt;
    const uint64_t row = s.slot;
    MobyArray& t = ctx.table;
    // The highest word written is at offset 60, so the block must reach 64 bytes before the writes
    // below.
    pvar_extend(t, row, 64);
    MobyRecord& m = t[row];
    m.state = 0;
    // The update range and the visible byte as one word (511), and the
    // render range before the flags.
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.position = position;
    m.rotation = rotation;
    const bool aimed = (target_flag & 1u) != 0;
    // Row 4 is stored as 5. Without the added one, an owner or target in row 0 would look like
    // none.
    pvar_write_u32(t, row, 32, wrapping_cast<uint32_t>(strict_add(owner, uint64_t{1})));
    pvar_write_u32(t, row, 36, aimed ? wrapping_cast<uint32_t>(strict_add(target, uint64_t{1})) : 0u);
    // With bit 0 of the flag set, target must be a row of the table, since its record is read
    // here; with the bit clear, target is not used at all.
    if (aimed && class_id == kShotGlowClass) pvar_write_u32(t, row, 60, t[target].class_id);
    if (aimed) {
        const PvarOffset header = moby_target_offsets(t, target)[0];
        // The marked byte lies 30 bytes into the part of the target's block that the first offset
        // names. An offset of 64 gives byte 94, so a block shorter than 95 bytes is left alone.
        // The OR keeps the byte's other seven bits.
        const uint64_t marked = uint64_t{header.offset} + 30;
        if (header.present && marked < t[target].pvars.size()) {
            uint8_t& b = at(t[target].pvars, marked);
            b = static_cast<uint8_t>(b | 0x80u);
        }
    }
    pvar_write_u32(t, row, 40, wrapping_cast<uint32_t>(life));
    pvar_write_f32(t, row, 44, shot_word(speed));
    pvar_write_u32(t, row, 48, 0);
    pvar_write_u32(t, row, 52, 0);
    return row;
}

// The rest: the animation, the step ahead, the target's position, the scale,
// the grid and the glow.
void shot_finish(ServicesContext& ctx, uint64_t row, float scale, bool glow, int32_t life) {
    MobyArray& t = ctx.table;
    // A moby already in sequence 1 is not told to start it again.
    if (t[row].anim.current_sequence != 1) moby_play_anim(ctx, row, 1, 0, 10);
    // This is the velocity the spawner has just written, so the write must come before the call to
    // shot_finish.
    const Ps2Vec v = pvar_read_vec4(t, row, 0);
    MobyRecord& m = t[row];
    m.position = {shot_word(shot_host(m.position.x) + shot_host(v.x)), shot_word(shot_host(m.position.y) + shot_host(v.y)),
                  shot_word(shot_host(m.position.z) + shot_host(v.z)), m.position.w};
    // Undoes the added one: 5 means row 4, and 0 skips the copy, leaving offset 16 as it was.
    const uint32_t aimed = pvar_read_u32(t, row, 36);
    if (aimed != 0 && aimed - 1u < t.size()) pvar_write_vec4(t, row, 16, t[aimed - 1u].position);
    t[row].scale = shot_word(scale);
    // Comes after the position and the scale have their final values.
    moby_refresh_grid(ctx.game, t, ctx.classes, row);
    if (!glow) return;
    // Counted before the fill is tried, so a glow that fails is counted too. The shot itself stays
    // in either case.
    particle_type_count(ctx.game, 26);
    Type26Glow g;
    g.size = kShotGlowSize;
    g.moby = row;
    g.colour = kShotGlowColour;
    g.frames = life;
    g.joint = 0;
    g.position = shot_glow_point(ctx, row, 0);
    shot_glow(ctx, g);
}

// An owner's velocity word: 0 past its block, the console's saturation for
// an infinity or NaN.
float shot82_owner_word(const MobyArray& t, uint64_t owner, uint64_t offset) {
    // The whole word must fit: offset 204 needs a block of at least 208 bytes.
    if (offset + 4 > t[owner].pvars.size()) return 0.0f;
    return sanitize_lane(shot_host(pvar_read_word(t, owner, offset)));
}

}  // namespace

bool spawn_particle_type26(ServicesContext& ctx, float size, uint64_t moby, uint32_t colour, int32_t frames) {
    particle_type_count(ctx.game, 26);
    const Ps2Vec& at_moby = ctx.table[moby].position;
    Type26Glow g;
    g.size = size;
    g.moby = moby;
    g.colour = colour;
    g.frames = frames;
    g.joint = glow26::kOnPosition;
    g.position = {shot_host(at_moby.x), shot_host(at_moby.y), shot_host(at_moby.z)};
    return shot_glow(ctx, g);
}

bool spawn_particle_type26_at(ServicesContext& ctx, float size, uint64_t moby, uint32_t colour, int32_t frames,
                              uint16_t joint) {
    particle_type_count(ctx.game, 26);
    Type26Glow g;
    g.size = size;
    g.moby = moby;
    g.colour = colour;
    g.frames = frames;
    g.joint = joint;
    g.position = shot_glow_point(ctx, moby, joint);
    return shot_glow(ctx, g);
}

int32_t spawn_shot_of_class(ServicesContext& ctx, uint16_t class_id, float speed, uint64_t owner,
                            const Ps2Vec& position, uint32_t target_flag, uint64_t target, const Ps2Vec& rotation,
                            int32_t life) {
    const std::optional<uint64_t> made =
        shot_begin(ctx, class_id, speed, owner, position, target_flag, target, rotation, life);
    if (!made) return 0;
    const uint64_t row = *made;
    // A pitch and heading of 0 fly along positive x. A positive pitch lowers z: at a quarter turn
    // the velocity is close to (0, 0, -speed).
    const float p = shot_host(rotation.y), h = shot_host(rotation.z);
    const float cp = host::cos_f32(p);
    pvar_write_vec4(ctx.table, row, 0,
                    {shot_word(speed * (cp * host::cos_f32(h))), shot_word(speed * (cp * host::sin_f32(h))),
                     shot_word(speed * -host::sin_f32(p)), shot_word(0.0f)});
    // An owner at scale 2 whose class has scale 1 is twice its normal size, so a shot class of
    // scale 0.5 gives a shot of scale 1.
    const float s_new = shot_class_scale(ctx, class_id);
    const float s_owner = shot_class_scale(ctx, ctx.table[owner].class_id);
    // An owner of a class the provider does not know has no scale to be
    // measured against (the quotient would be infinite or NaN): the shot
    // keeps its own class's scale.
    const float scale = s_owner != 0.0f ? shot_host(ctx.table[owner].scale) / s_owner * s_new : s_new;
    shot_finish(ctx, row, scale, class_id == kShotGlowClass, life);
    return 1;
}

// Speed and rotation are only recorded here and do not steer the shot; its motion comes from the
// owner's block.
int32_t spawn_shot82(ServicesContext& ctx, float speed, float value, uint64_t owner, const Ps2Vec& position,
                     uint32_t target_flag, uint64_t target, const Ps2Vec& rotation, int32_t life) {
    const std::optional<uint64_t> made =
        shot_begin(ctx, kShot82Class, speed, owner, position, target_flag, target, rotation, life);
    if (!made) return 0;
    const uint64_t row = *made;
    MobyArray& t = ctx.table;
    pvar_write_f32(t, row, 56, shot_word(value));
    // Each of the owner's four words with a zero exponent is taken as +0.
    const auto word = [&](uint64_t at) {
        const float v = shot82_owner_word(t, owner, at);
        // The mask picks out the exponent bits, so minus zero and denormals both become +0, while
        // 1.0 (0x3F800000) passes unchanged.
        return shot_word((std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0 ? 0.0f : v);
    };
    pvar_write_vec4(t, row, 0, {word(192), word(196), word(200), word(204)});
    shot_finish(ctx, row, shot_class_scale(ctx, kShot82Class), true, life);
    return 1;
}

}  // namespace qz::game
