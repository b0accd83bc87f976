#include "qz-engine/src/water_render/fire_field_draw.hpp"

#include <utility>

#include "qz-engine/src/level_load.hpp"

namespace qz::engine {

void setup_fire_field(platform::World& world) {
    const LevelData* level = world.resource<LevelData>();
    if (level == nullptr || !level->water.fire_field) return;
    FireFieldDraw draw;
    draw.field = *level->water.fire_field;
    const GameFog* frame_fog = world.resource<GameFog>();
    draw.fog = frame_fog ? frame_fog->uniform : fog_uniform_from_level(level->fog);
    if (level->particles.banks) draw.images.resize(level->particles.banks->fx_records.size());
    world.insert_resource(std::move(draw));
}

}  // namespace qz::engine
