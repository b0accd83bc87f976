// The water zone controller (see water_zone.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/water_zone.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/particles/colour_blend.hpp"

namespace qz::game {

namespace {

namespace wzp = water_zone_pvar;

constexpr std::array<uint8_t, 3> kWaterZoneMurkColour{73, 83, 12};
// Written in the record's order: near, far, intensity at near, intensity at far. The block keeps
// the two middle values the other way round.
constexpr FogRecord kWaterZoneMurkFog{0.0f, 33792.0f, 255.0f, 0.0f, kWaterZoneMurkColour};

// The hero's point in the frame of level cuboid `box` when it lies inside
// its unit box (every coordinate at most 1.0 in magnitude); none for a
// missing cuboid.
std::optional<std::array<float, 3>> water_zone_inside(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    // Read as signed, so that a stored -1 stays negative.
    const int32_t box = static_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
    // A negative index or one past the list finds no shape.
    if (ctx.game.shared_level_record == nullptr) return std::nullopt;
    // The pointer leads into the level record's shape list, so nothing here owns the shape.
    const formats::LevelShape* shape =
        formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, box);
    if (shape == nullptr) return std::nullopt;
    const Ps2Vec& h = ctx.hero.position;
    const std::array<float, 3> p = formats::point_to_shape_space(*shape, {h.x.to_host(), h.y.to_host(), h.z.to_host()});
    // Points exactly on a face count as inside. The local point is returned, not just a yes,
    // because the tint blend needs its x.
    if (std::fabs(p[0]) <= 1.0f && std::fabs(p[1]) <= 1.0f && std::fabs(p[2]) <= 1.0f) return p;
    return std::nullopt;
}

float water_zone_f(const MobyArray& t, uint64_t row, uint64_t at) { return pvar_read_word(t, row, at).to_host(); }
uint8_t water_zone_byte(const MobyArray& t, uint64_t row, uint64_t at) { return qz::at(t[row].pvars, at); }

// Fog record X of the block (floats at `word`, colour at `byte`) becomes the
// fog in force and the fog change request of this frame.
void water_zone_apply_fog(ServicesContext& ctx, uint64_t row, uint64_t word, uint64_t byte) {
    const MobyArray& t = ctx.table;
    // Word + 8 comes before word + 4 because the block interleaves distances and intensities while
    // the record groups them. This must mirror water_zone_store_fog.
    FogRecord fog{water_zone_f(t, row, word), water_zone_f(t, row, word + 8), water_zone_f(t, row, word + 4),
                  water_zone_f(t, row, word + 12),
                  {water_zone_byte(t, row, byte), water_zone_byte(t, row, byte + 1), water_zone_byte(t, row, byte + 2)}};
    ctx.game.reported_fog.flag = 1;
    ctx.game.reported_fog.fog = fog;
    ctx.game.fog_request.flag = 1;
    // The request carries the current frame number, so it has to be made anew for each switch.
    ctx.game.fog_request.frame = ctx.frame;
    ctx.game.fog_request.fog = fog;
}

}  // namespace

uint32_t water_zone_tint_word(const UnderwaterLook& look) {
    // The bytes (0x70, 0x80, 0x40, 0x40) pack to 0x40408070. The loop at the end of the update
    // unpacks in the same order.
    return uint32_t{look.tint[0]} | uint32_t{look.tint[1]} << 8 | uint32_t{look.tint[2]} << 16 |
           uint32_t{look.tint[3]} << 24;
}

void water_zone_store_fog(MobyArray& table, uint64_t row, uint64_t word, uint64_t byte, const FogRecord& fog) {
    pvar_write_f32(table, row, word, Ps2Float::from_host(fog.near));
    pvar_write_f32(table, row, word + 4, Ps2Float::from_host(fog.near_value));
    pvar_write_f32(table, row, word + 8, Ps2Float::from_host(fog.far));
    pvar_write_f32(table, row, word + 12, Ps2Float::from_host(fog.far_value));
    for (uint64_t c = 0; c < 3; ++c) pvar_write_u8(table, row, byte + c, qz::at(fog.colour, c));
}

void rorive_water_zone_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Runs before any read, so the fixed offsets below always lie inside the block. A box word
    // gained by growing is 0, which names cuboid 0 and not "none".
    pvar_extend(t, slot, wzp::kBlock);
    // Done on every tick and in every state, unlike the fog, which changes only on a switch.
    if (water_zone_inside(ctx, slot, wzp::kSurfaceBox)) {
        HeroSnapshot& snapshot = hero_snapshot_refresh(ctx);
        snapshot.water_height = Ps2Float::from_host(kWaterZoneSurface);
    }
    switch (t[slot].state) {
        case 0:
            // With no fog reported, fog A keeps whatever the block already holds.
            if (ctx.game.reported_fog.flag != 0)
                water_zone_store_fog(t, slot, wzp::kFogA, wzp::kColourA, ctx.game.reported_fog.fog);
            water_zone_store_fog(t, slot, wzp::kFogB, wzp::kColourB, kWaterZoneMurkFog);
            pvar_write_u32(t, slot, wzp::kTintFar, kWaterZoneFarTint);
            // The tint has to be saved before the blend at the end of this function, which writes
            // over the very look it is read from.
            pvar_write_u32(t, slot, wzp::kTintStart, water_zone_tint_word(ctx.game.underwater_look));
            t[slot].state = 1;
            break;
        case 1:
            // The state change makes the fog apply once per entry. Leaving this cuboid does not
            // bring fog A back; only entering the surface cuboid does, so the hero can move
            // between the two without flicker.
            if (water_zone_inside(ctx, slot, wzp::kFogBox)) {
                water_zone_apply_fog(ctx, slot, wzp::kFogB, wzp::kColourB);
                t[slot].state = 2;
            }
            break;
        case 2:
            if (water_zone_inside(ctx, slot, wzp::kSurfaceBox)) {
                water_zone_apply_fog(ctx, slot, wzp::kFogA, wzp::kColourA);
                t[slot].state = 1;
            }
            break;
        default:
            break;
    }
    // Comes after the switch so that both end tints are already stored on the first tick. Outside
    // the cuboid the tint keeps its last value.
    if (const std::optional<std::array<float, 3>> local = water_zone_inside(ctx, slot, wzp::kTintBox)) {
        // Maps local x from -1..1 to 0..1: x = 0.5 gives 0.75, three quarters of the way to the
        // far tint.
        const float along = ((*local)[0] + 1.0f) * 0.5f;
        const uint32_t tint = rgba_lerp_ps2(Ps2Float::from_host(along), pvar_read_u32(t, slot, wzp::kTintStart),
                                            pvar_read_u32(t, slot, wzp::kTintFar));
        for (uint64_t c = 0; c < 4; ++c)
            qz::at(ctx.game.underwater_look.tint, c) = static_cast<uint8_t>(tint >> (8 * c));
    }
}

}  // namespace qz::game
