// Explosions: what every exploding object throws. explode_at hits the mobys
// near the point, throws sparks, debris mobys, fire sprites and embers,
// raises blast shells, queues a shake, plays a class sound and lights a
// glow; spawn_explosion_fx is the lighter form of three fire sprites, two
// shells, a shake, a sound and a glow. Neither keeps state of its own.
//
// Plain single precision with the host-maths sine and cosine; only the frame
// counts and the random draws follow the console. The draws (and the
// replacement draws without a particle system) come in a fixed order so the
// run keeps step with the console whether or not effects are drawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct ServicesContext;
struct ScatterTemplate;

// A class's explosion, in the order the callers' records hold it.
struct ExplosionRecord {
    float blast_radius = 0.0f;   // above 0 with a source: the mobys within it are hit
    float blast_damage = 0.0f;   // carried by the hit, bit for bit
    float shell_size = 0.0f;     // the main shell and the two far shells; 0 or less: none
    float flash_size = 0.0f;     // the white flash shell; 0 or less: none
    float far_distance = 0.0f;   // the far shells only while the hero is farther than this
    float effect_scale = 0.0f;   // particle sizes and speeds, the shells' rise
    float glow_size = 0.0f;      // 0: no glow; negative: 15
    int32_t spark_count = 0;     // type-15 sparks
    int32_t fire_count = 0;      // fire pairs (type 11), fewer near the hero
    int32_t ember_count = 0;     // type-8 embers
    int32_t debris_count = 0;    // class-122 debris mobys (not 0: the aimed piece is tried)
    int32_t blast_sound = -1;    // class sound of the source; -1: none
    uint8_t shake = 0;           // not 0: a shake request
    friend bool operator==(const ExplosionRecord&, const ExplosionRecord&) = default;
};

// The lighter form's record.
struct ExplosionFxRecord {
    float shell1_size = 0.0f;
    std::array<uint8_t, 3> shell1_colour{};
    uint8_t shell1_alpha = 0;
    int32_t shell1_frames = 0;
    float shell2_size = 0.0f;
    std::array<uint8_t, 3> shell2_colour{};
    uint8_t shell2_alpha = 0;
    int32_t shell2_frames = 0;
    float fire_size = 0.0f;
    uint8_t fire_variant = 0;
    uint8_t shake = 0;
    uint8_t with_sound = 0;
    friend bool operator==(const ExplosionFxRecord&, const ExplosionFxRecord&) = default;
};

// The records shared by many callers.
namespace explosion_records {
// The common small object's blast.
inline constexpr ExplosionRecord kCommon{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, -1, 1};
// The burning wreck's.
inline constexpr ExplosionRecord kWreck{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 9, 1, 0, 1};
// A level unit's damaging blast.
inline constexpr ExplosionRecord kDamaging{2.0f, 1.0f, 4.0f, 3.0f, 1.0f, 2.0f, 20.0f, 12, 4, 18, 1, 0, 1};
// A large blast without the far shells.
inline constexpr ExplosionRecord kLarge{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, -1, 1};
// The cut-scene blast, the largest.
inline constexpr ExplosionRecord kCutScene{0.0f, 0.0f, 5.0f, 2.5f, 9.0f, 1.0f, 60.0f, 3, 200, 200, 60, -1, 0};

inline constexpr ExplosionFxRecord kFxStandard{4.0f, {127, 64, 0}, 48, 20, 3.0f, {96, 32, 0}, 32, 29,
                                               400000.0f, 0, 1, 1};
inline constexpr ExplosionFxRecord kFxQuietGreen{4.0f, {127, 64, 0}, 48, 20, 3.0f, {96, 32, 0}, 32, 29,
                                                 500000.0f, 1, 0, 0};
inline constexpr ExplosionFxRecord kFxPurple{2.0f, {127, 0, 64}, 48, 20, 1.5f, {32, 0, 32}, 0, 29,
                                             400000.0f, 0, 0, 1};
}  // namespace explosion_records

// The fire colours: row 0 the start colours, row 1 the end colours, packed
// RGBA (byte 0 red).
inline constexpr std::array<std::array<uint32_t, 6>, 2> kFireColours{
    {{0x4f008fffu, 0x4f008fffu, 0x4f007fffu, 0x4f006fffu, 0x2fffffffu, 0x2fffffffu},
     {0x2f005f7fu, 0x2f004f7fu, 0x2f003f7fu, 0x2f00004fu, 0x2f000000u, 0x3f000000u}}};

// The fire variant's permutation of a packed colour's red, green and blue
// (alpha kept): bit 0 swaps the first two bytes, then bit 1 the second and
// third, then bit 2 the outer two. Variant 0 keeps the colour.
uint32_t fire_variant_colour(uint32_t colour, uint8_t variant);

// The blast shell: a class-112 effect moby grown over its lead-in frames.
inline constexpr uint16_t kBlastShellClass = 112;
inline constexpr uint16_t kExplosionDebrisClass = 122;

// The class-122 chunk the explosion throws, as its scatter template (other
// blasts throw the same chunk).
const ScatterTemplate& explosion_chunk_template();

void explode_at(ServicesContext& ctx, const ExplosionRecord& record, std::optional<uint64_t> source,
                const Ps2Vec& point, uint8_t variant);

// `glow` 0: none; negative: 13. `sound` -1: none.
void spawn_explosion_fx(ServicesContext& ctx, const ExplosionFxRecord& record, float scale, float glow,
                        std::optional<uint64_t> source, const Ps2Vec& point, int32_t sound);

// The blast shells of a path enemy's explosion: `shell` and `flash` sizes,
// with the enemy's count n (the two grey outer shells only when n > 9 and
// the frame's load is below 0.95), its source, point and velocity.
void spawn_shell_set(ServicesContext& ctx, float shell, float flash, int32_t n, uint64_t source, const Ps2Vec& point,
                     const Ps2Vec& velocity);

// The chunk classes thrown by blast_with_chunks (the random ones pick 355 or
// 356 by one generator step).
inline constexpr uint16_t kBlastChunkClass = 354;
inline constexpr uint16_t kBlastChunkClassLow = 355;
inline constexpr uint16_t kBlastChunkClassHigh = 356;

// One chunk thrown out of the blast at `point` by `source`: from a random
// spot above the point, away from it, at a random speed, its size drawn in
// [min_size, max_size]. False when no slot was free.
bool throw_blast_chunk(ServicesContext& ctx, uint64_t source, const Ps2Vec& point, float min_size, float max_size,
                       bool random_class);

// A blast that throws chunks: six smoke puffs, eight chunks, the fire pairs
// when `with_fire` (more the farther the hero is, ten from 8.0 on) and five
// shells owned by `source`.
void blast_with_chunks(ServicesContext& ctx, uint64_t source, const Ps2Vec& point, bool with_fire);

}  // namespace qz::game
