#include "qz-game/tests/support/bolt_level.hpp"

#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

BoltLevel::BoltLevel(uint64_t statics, uint64_t dynamic, float hero_x, float hero_y)
    : level(MobyRunLevel::plain(statics, dynamic)) {
    level.world->level = LevelBuilder().floor(0, 11, 0, 11, kBoltFloor, 0x0a).build();
    for (uint16_t c = 13; c <= 16; ++c) {
        MobySpawnTemplate t;
        t.has_update = 1;
        t.routine_address = kBoltRoutine;
        t.scale = formats::ps2::kOne;
        level.classes->templates[c] = t;
    }
    level.table.records[0].state = 1;
    hero_at(hero_x, hero_y, 0.0f);
    moby_free_slots_recount(level.table, 0);
}

void BoltLevel::place(uint64_t slot, uint16_t class_id, float x, float y, float z) {
    MobyRecord& m = level.table.records[slot];
    m.class_id = class_id;
    m.state = 0;
    m.has_update = 1;
    m.routine_address = kBoltRoutine;
    m.position = {f32(x), f32(y), f32(kBoltFloor + z), f32(0)};
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
    m.pvars.assign(128, 0);
    m.spawn_id = static_cast<int16_t>(slot);
}

void BoltLevel::hero_at(float x, float y, float z) {
    const Ps2Vec p{f32(x), f32(y), f32(kBoltFloor + z), f32(0)};
    level.hero.position = p;
    level.hero.head_point = {f32(x), f32(y), f32(kBoltFloor + z + 1.0f), f32(0)};
    level.view_position = p;
    level.table.records[0].position = p;
}

}  // namespace qz::game::test
