/*
 * Encodes shadow records, wraps them into class blocks, packs the blocks into a level core and
 * sets up a world on which the shadow systems can run. Data flows one way: record bytes go into
 * shadow_class_block, its blocks into shadow_core_of, and the core into build_shadow_world, where
 * shadow_game_for_level makes the shadow state from it. A world has to go through
 * build_shadow_world before shadow_world_tick, which advances the play state inserted there.
 */
#include "qz-engine/tests/support/shadow_level.hpp"

#include <fmt/format.h>

#include "platform/src/math.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"
#include "qz-engine/src/shadows/shadow_casters.hpp"
#include "qz-engine/src/shadows/shadow_slabs.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine::test_support {

namespace enc = formats::test;

// The 16-bit word after the two flag bytes is the record's own length: 16 bytes of head and four
// floats make 32. `last` marks the end of a class's list, so it belongs on the final record.
std::vector<uint8_t> shadow_sphere_record(int32_t joint, int32_t segments, std::array<float, 4> centre, bool last) {
    enc::ByteWriter w;
    w.u8(0).u8(last ? 1 : 0).u16(32).i32(joint).i32(segments).u32(0);
    for (float f : centre) w.f32(f);
    return w.bytes;
}

// The two joints share the four bytes where the sphere has its one joint, so the head stays at 16
// bytes. With two points of four floats the length is 48.
std::vector<uint8_t> shadow_capsule_record(uint16_t joint_a, uint16_t joint_b, int32_t segments_a, int32_t segments_b,
                                           std::array<float, 4> a, std::array<float, 4> b, bool last) {
    enc::ByteWriter w;
    w.u8(1).u8(last ? 1 : 0).u16(48).u16(joint_a).u16(joint_b).i32(segments_a).i32(segments_b);
    for (float f : a) w.f32(f);
    for (float f : b) w.f32(f);
    return w.bytes;
}

std::vector<uint8_t> shadow_class_block(const std::vector<std::vector<uint8_t>>& records, uint8_t joints) {
    enc::ClassSpec spec;
    spec.joint_count = joints;
    for (uint8_t j = 0; j < joints; ++j) {
        spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        // Joint 0 is the root and the other joints hang directly from it, so a class with more
        // joints is a fan and not a chain.
        spec.common.push_back({0, 0, 0, j == 0 ? 0u : enc::parent_word(0)});
    }
    // Without records the spec's shadow field is left untouched, which is how the fixture's third
    // class comes to have no shadow block.
    if (!records.empty()) {
        std::vector<uint8_t> block;
        // The block is filled up to a multiple of 16. Sphere and capsule records (32 and 48 bytes)
        // already end on one, so this matters for hand-made records of other lengths.
        for (const auto& r : records) block.insert(block.end(), r.begin(), r.end());
        while (block.size() % 16) block.push_back(0);
        spec.shadow = block;
    }
    return enc::encode_class(spec);
}

gameplay::LevelCore shadow_core_of(const std::vector<std::vector<uint8_t>>& class_blocks) {
    enc::ByteWriter core;
    // The leading zeros keep the first class off offset 0.
    core.zeros(16);
    gameplay::LevelCore out;
    for (size_t i = 0; i < class_blocks.size(); ++i) {
        core.align(16);
        // The offset is taken after the alignment, because the block entry and the class table
        // entry both have to name the byte where the block really starts.
        const uint64_t at = core.size();
        core.raw(class_blocks[i]);
        // Class ids follow the order of the blocks: index 0 becomes 11, index 1 becomes 12 and
        // index 2 becomes 13.
        const auto id = static_cast<int32_t>(kShadowSphereClass + i);
        out.header.blocks.push_back({fmt::format("moby_class/{:04}", id), at, class_blocks[i].size()});
        out.header.moby_classes.push_back(enc::class_table_entry(static_cast<int64_t>(at), id));
    }
    out.data = std::make_shared<const formats::ByteBuffer>(core.bytes.begin(), core.bytes.end());
    return out;
}

gameplay::LevelCore shadow_fixture_core() {
    return shadow_core_of({
        shadow_class_block({shadow_sphere_record(0, 8, {0, 0, 0.5f, 0.5f}, true)}),
        shadow_class_block({shadow_capsule_record(0, 1, 4, 4, {0, 0, 0.4f, 0.3f}, {0.6f, 0, 0.4f, 0.3f}, false),
                            shadow_capsule_record(0, 1, -64, 0, {0, 0, 0.4f, 0.25f}, {0, 0.8f, 0.4f, 0.25f}, true)}),
        shadow_class_block({}),
    });
}

namespace {

namespace lw = formats::testing;
using formats::Ps2Float;

// Cells are 4 units wide and vertices are relative to the cell's centre, 32 steps standing for 2
// units. Cell 0 thus covers 0 to 4, eight cells reach 32, and layer 2 with vertex height 0 gives 2
// * 4 + 2 = 10.
formats::LevelCollision shadow_world_floor() {
    std::vector<lw::CollisionCellSpec> cells;
    for (int16_t y = 0; y < 8; ++y)
        for (int16_t x = 0; x < 8; ++x)
            cells.push_back({x, y, 2,
                             {lw::pack_collision_vertex(-32, -32, 0), lw::pack_collision_vertex(-32, 32, 0),
                              lw::pack_collision_vertex(32, 32, 0), lw::pack_collision_vertex(32, -32, 0)},
                             {{0, 1, 2, 10}},
                             {3}});
    auto c = formats::read_collision_block(lw::collision_block(lw::collision_mesh(cells)));
    if (!c.ok()) std::abort();
    return std::move(c).value();
}

game::MobyRecord shadow_world_moby(uint16_t class_id, float x, float y) {
    game::MobyRecord m;
    m.state = 0;
    m.flags = 0x0400;
    m.always_active = 1;
    m.class_id = class_id;
    m.spawn_mark = 64;
    m.render_word = 0x800100;  // lights 0 and 1, half each
    m.scale = Ps2Float::from_host(1024.0f);
    m.position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(10.0f), {}};
    // Bounds are in 1024ths of a unit while the position is in whole units, so x 16 is stored here
    // as 16384.
    m.bounds = {Ps2Float::from_host(x * 1024), Ps2Float::from_host(y * 1024), Ps2Float::from_host(10.8f * 1024),
                Ps2Float::from_host(1.2f * 1024)};
    // Elements 0, 5 and 10 become 1, the diagonal of the rotation part.
    for (size_t r = 0; r < 3; ++r) m.matrix[4 * r + r] = Ps2Float::from_host(1.0f);
    return m;
}

}  // namespace

void build_shadow_world(platform::World& world, const gameplay::LevelCore& core, uint16_t hero_class,
                        uint16_t actor_class, size_t actors) {
    LevelData level;
    formats::test::ByteWriter lights;
    lights.i32(2).zeros(12);
    for (float x : {0.6f, -0.3f})
        for (int i = 0; i < 16; ++i) lights.f32(i == 4 ? x : i == 5 ? 0.4f : i == 6 ? -1.0f : 0.0f);
    level.gameplay = formats::world_test::gameplay_file({{4, lights.bytes}});
    level.collision = shadow_world_floor();
    // The class table: the core's classes in order (no class data: the pose is the identity).
    for (const formats::Record32& entry : core.header.moby_classes) {
        formats::LevelMobyClass c;
        c.class_id = entry.i32(4);
        level.mobys.classes.push_back(c);
    }
    // This needs the level and its class list complete, and it has to come before the level is
    // moved into the world below.
    const ShadowLevelLoad load = shadow_game_for_level(level, core);
    gameplay::Play play;
    play.collision = std::make_shared<const game::CollisionWorld>(game::CollisionWorld{*level.collision});
    play.game.tick.mobys.records.push_back(shadow_world_moby(hero_class, 16, 16));
    ActiveScene scene;
    for (size_t i = 1; i <= actors; ++i) {
        // The integer division pairs the actors: 1 and 2 stand 4 units away, 3 and 4 stand 8 away.
        // Eight actors reach x 0 and 32, the edges of the floor, so larger crowds close up to
        // steps of 0.7.
        const float away = (actors > 8 ? 0.7f : 4.0f) * float((i + 1) / 2);
        play.game.tick.mobys.records.push_back(shadow_world_moby(actor_class, i % 2 ? 16 - away : 16 + away, 16));
        // The hero has row 0, so actor i is also moby row i.
        scene.actors_b.push_back({i, nullptr});
    }
    play.hero_moby = 0;
    // The same height as the floor built above; the two have to change together.
    play.game.tick.hero.ground_height = Ps2Float::from_host(10.0f);
    world.insert_resource(std::move(level));
    world.insert_resource(load.game);
    world.insert_resource(std::move(play));
    world.insert_resource(ShadowSettings{});
    world.insert_resource(ShadowVolumes{});
    world.insert_resource(std::move(scene));
    const platform::Entity camera = world.spawn();
    world.insert(camera, ShadowCamera{});
    // The platform's axes have the height second, so the level's (16, 0, 14) is written as (16,
    // 14, 0).
    world.insert(camera, platform::Transform::from_translation({16.0f, 14.0f, 0.0f}));
}

void shadow_world_tick(platform::World& world) {
    world.resource_mut<gameplay::Play>()->game.tick.frame += 1;
    update_shadow_slabs(world);
    update_shadow_volumes(world);
}

}  // namespace qz::engine::test_support
