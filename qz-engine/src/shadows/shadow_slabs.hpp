// The slabs and light directions of the shadow casters that the engine
// computes itself: the hero (or the body the player controls) and the actors
// of a running cut-scene, from floor probes against the level collision; and
// the hero's and the default light directions, turned toward the level
// light that lights the hero.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "qz-engine/src/shadows/shadow_render.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine {

// What the hero slab reads of the hero record.
struct ShadowHeroState {
    uint32_t phase = 0;
    uint32_t state = 0;
    float h1 = 0, h2 = 0, h3 = 0;  // ground heights
    uint16_t stance = 0;
};

// A floor probe from `a` to `b`: the hit height, or nothing on a miss.
class ShadowFloorProbe {
public:
    virtual ~ShadowFloorProbe() = default;
    virtual std::optional<float> hit_height(const ShadowVec3& a, const ShadowVec3& b) const = 0;
};
// The segment query of the level collision with flags 34.
class LevelShadowFloorProbe final : public ShadowFloorProbe {
public:
    explicit LevelShadowFloorProbe(const formats::LevelCollision& level) : level_(&level) {}
    std::optional<float> hit_height(const ShadowVec3& a, const ShadowVec3& b) const override;

private:
    const formats::LevelCollision* level_;
};

// What a slab routine writes of the slab moby besides its slab.
struct ShadowSlabMoby {
    std::array<float, 4> sphere{};  // centre and radius, 1/1024 world units
    uint16_t flags = 0;
    ShadowSlab slab;
};

// Lights i (bits 0-7) and j (bits 8-15) of the list blended by w / 256 (bits 16-23).
ShadowVec3 blend_level_light(std::span<const ShadowDirection> lights, uint32_t selector);
// Direction 0 from the light: (0.14 cos az, 0.14 sin az, -0.99).
void default_shadow_direction(const ShadowVec3& light, std::array<ShadowDirection, 4>& directions);
// One tick of the elevation angle toward `target`, at most 0.052 rad, both ways wrapped into [-pi, pi).
float shadow_elevation_step(float angle, float target);
void hero_shadow_slab(ShadowSlabMoby& moby, float& angle, std::array<ShadowDirection, 4>& directions,
                      const ShadowHeroState& hero, const ShadowVec3& light, const ShadowFloorProbe& probe);
void actor_shadow_slab(ShadowSlabMoby& moby, const ShadowDirection& d, const ShadowFloorProbe& probe);

// The hero record's fields the slab reads: the phase word (the kind of the
// current state: 4 jumping, 18 swimming at the surface, 21 and 22 on the
// board), the state, the ground height under him and the height of the last
// ground he stood on (both made finite). The record keeps no third ground
// height nor a stance word, so those stay 0.
ShadowHeroState shadow_hero_state(const game::HeroRecord& hero);
// A moby's draw distance (units of 1024 bounding-sphere units): the low byte
// of the render range its spawn gave it.
inline uint8_t shadow_draw_distance(const game::MobyRecord& m) { return static_cast<uint8_t>(m.spawn_mark & 0xffu); }

// FixedUpdate, after the game tick and the moby animation.
void update_shadow_slabs(platform::World& world);

}  // namespace qz::engine
