// The fire field's cost: one rebuild of update_fire_field_meshes over the
// whole table of 1,200 cells (twelve fields of 100 cells, every tenth an
// ember) with their static quads, the cells' scroll moving every tick so
// that every group mesh is rewritten (budget 1.5 ms a rebuild); beside it,
// the same rebuild when nothing moved (the comparison only).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <memory>

#include "platform/src/camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/water_render/fire_field.hpp"

namespace qz::engine::fire_field_benches {
namespace {

Ps2Float ffb(float v) { return Ps2Float::from_host(v); }

// Writes the low n bytes of v at offset at, lowest byte first: the value 90 in two bytes becomes
// 5A 00. The checked access throws if an offset lies past the end of the block.
void ffb_put(std::vector<uint8_t>& p, size_t at, uint32_t v, size_t n) {
    for (size_t k = 0; k < n; ++k) p.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

// A world ready for repeated rebuilds. The order in the constructor matters: the level goes in
// before setup_fire_field, and the play state and the camera before the first rebuild.
struct FireFieldBenchWorld {
    platform::World w;
    FireFieldBenchWorld() {
        FireFieldTable t;
        for (size_t k = 0; k < 4; ++k) {
            // The corners form a square in the y-z plane: the low bit of k picks the side in y and
            // the high bit the side in z, so k = 1 is (0, 1, -1). The texture coordinates follow
            // the same bits, with 0 and 1.
            t.corners[k] = {ffb(0.0f), ffb(k % 2 ? 1.0f : -1.0f), ffb(k / 2 ? 1.0f : -1.0f), ffb(1.0f)};
            t.corner_uvs[k] = {ffb(float(k % 2)), ffb(float(k / 2))};
        }
        for (size_t i = 0; i < 12; ++i) {
            t.points_a[i] = {ffb(float(i % 3)), ffb(float(i / 3)), ffb(0.5f), ffb(1.0f)};
            t.points_b[i] = {ffb(float(i / 4)), ffb(float(i % 4)), ffb(1.0f), ffb(1.0f)};
            t.uvs_a[i] = {ffb(0.1f * float(i)), ffb(0.2f)};
            t.uvs_b[i] = {ffb(0.3f), ffb(0.05f * float(i))};
        }
        // Six quads of four indices each, all of them below 12, the number of points set above.
        t.quads = {{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {1, 3, 5, 7}, {0, 2, 4, 6}, {11, 10, 9, 8}}};
        t.corner_alpha = {1, 1, 1, 1};
        t.point_alpha.fill(0x40);
        LevelData level;
        level.water.fire_field = t;
        level.particles.banks.emplace();
        level.particles.banks->fx_records.resize(42);
        level.particles.banks->fx_textures.resize(42);
        // Of the 42 entries only the last two get a picture: 4 by 4 pixels of four bytes, 64 bytes
        // each.
        level.particles.banks->fx_textures[40] = formats::RgbaPicture{std::vector<uint8_t>(64, 200), 4, 4};
        level.particles.banks->fx_textures[41] = formats::RgbaPicture{std::vector<uint8_t>(64, 100), 4, 4};
        w.insert_resource(std::move(level));
        setup_fire_field(w);

        gameplay::Play play;
        auto record = std::make_shared<game::SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        game::FireCellTable& cells = play.game.game.fire_cells;
        // Each pass adds a cuboid, a record and a field entry, so the three lists stay in step and
        // f is the index in each.
        for (uint64_t f = 0; f < 12; ++f) {
            formats::LevelShape s;
            // The last four values are the position, which matches the record's position below:
            // the fields stand in a row 20 units apart, from x = 0 to x = 220.
            const float m[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 20.0f * float(f), 50, 0, 1};
            std::memcpy(s.bytes.data(), m, sizeof m);
            shapes->cuboids.push_back(s);
            game::MobyRecord moby;
            moby.position = {ffb(20.0f * float(f)), ffb(50.0f), ffb(0.0f), ffb(1.0f)};
            moby.pvars.assign(96, 0);
            // The numbers at offsets 0, 2 and 64 must agree with the cell loop below: field f
            // begins at cell 100 f and has 90 plain cells followed by 10 embers.
            ffb_put(moby.pvars, 0, uint32_t(100 * f), 2);
            ffb_put(moby.pvars, 2, 90, 2);
            ffb_put(moby.pvars, 4, uint32_t(f), 4);
            ffb_put(moby.pvars, 56, 0x4080C0u, 4);
            ffb_put(moby.pvars, 64, 10, 2);
            // Floats are stored by their bit pattern, not converted to integers.
            ffb_put(moby.pvars, 72, std::bit_cast<uint32_t>(2.0f), 4);
            ffb_put(moby.pvars, 76, std::bit_cast<uint32_t>(1.0f), 4);
            ffb_put(moby.pvars, 88, 1, 4);
            moby.pvars[92] = 2;
            moby.pvars[93] = 0x80;
            play.game.tick.mobys.records.push_back(std::move(moby));
            cells.fields.push_back({0, f});
        }
        record->shapes = shapes;
        play.game.game.shared_level_record = record;
        // The values vary with i but are not random, so each run measures the same cells. The
        // remainders keep the jitter between -0.5 and 0.5.
        for (size_t i = 0; i < 1200; ++i) {
            game::FireCell c;
            c.jitter = {float(i % 7) / 7.0f - 0.5f, float(i % 5) / 5.0f - 0.5f, 0.0f};
            c.weight = 1.0f;
            c.size_a = 1.0f + float(i % 3);
            c.size_b = 2.0f;
            c.scroll_speed = 0.01f;
            c.intensity = 100;
            c.fade_in = int16_t(i % 4);
            c.hold = int16_t(i % 50);
            c.flip = uint8_t(i & 1);
            // The last ten cells of each hundred, such as 90 to 99, are embers, 120 in all.
            c.ember = i % 100 >= 90 ? 1 : 0;
            cells.cells.push_back(c);
        }
        cells.fire_fade_out = 60;
        cells.fire_fade_in_rate = 1.0f / 60.0f;
        cells.fire_fade_out_rate = 1.0f / 60.0f;
        play.game.tick.frame = 1;
        w.insert_resource(std::move(play));
        const platform::Entity camera = w.spawn();
        w.insert(camera, platform::Camera{});
        w.insert(camera, platform::Camera3d{});
        // Game (x, y, z) is (x, z, -y) in render axes, so the fields at y = 50 lie 50 units ahead
        // of this camera, which stands near the middle of the row.
        w.insert(camera, platform::Transform::from_translation({120.0f, 10.0f, 0.0f}));
        // The first rebuild and the commands it queues are dealt with here, outside the timed
        // loops.
        update_fire_field_meshes(w);
        w.apply_commands();
    }
    gameplay::Play& play() { return *w.resource_mut<gameplay::Play>(); }
};

// Tells whether there are twelve slots with each of their groups shown. Without this check a
// rebuild that skipped its work would pass as a fast one.
bool ffb_all_drawn(FireFieldBenchWorld& f) {
    const FireFieldDraw& d = f.w.res<FireFieldDraw>();
    if (d.slots.size() != 12) return false;
    for (const FireFieldSlot& s : d.slots)
        for (bool shown : s.shown)
            if (!shown) return false;
    return true;
}

void BM_FireFieldRebuild1200Cells(benchmark::State& state) {
    FireFieldBenchWorld f;
    for (auto _ : state) {
        gameplay::Play& play = f.play();
        play.game.tick.frame += 1;
        // Moving each cell's scroll changes the data behind each group, so no mesh can be kept
        // from the pass before. These subtractions are inside the timed loop and count towards the
        // result.
        for (game::FireCell& c : play.game.game.fire_cells.cells) c.scroll -= c.scroll_speed;
        play.game.game.fire_cells.fire_scroll -= 0.0025f;
        update_fire_field_meshes(f.w);
        // Makes the compiler treat memory as read here, so it cannot drop the rebuild's writes as
        // unused.
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, so it adds nothing to the measured time.
    if (!ffb_all_drawn(f)) state.SkipWithError("not every group was drawn");
    // Counts cells rather than rebuilds, so the reported rate is cells per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1200);
    state.SetLabel("target: 1.5 ms a rebuild");
}
BENCHMARK(BM_FireFieldRebuild1200Cells)->Unit(benchmark::kMicrosecond);

void BM_FireFieldRebuild1200CellsStill(benchmark::State& state) {
    FireFieldBenchWorld f;
    for (auto _ : state) {
        // Only the frame number advances, so the rebuild sees a new tick with unchanged cells. The
        // gap to the other benchmark is the cost of moving the scroll and rewriting the meshes.
        f.play().game.tick.frame += 1;
        update_fire_field_meshes(f.w);
        benchmark::ClobberMemory();
    }
    if (!ffb_all_drawn(f)) state.SkipWithError("not every group was drawn");
    state.SetItemsProcessed(int64_t(state.iterations()) * 1200);
    state.SetLabel("peer: nothing moved, the comparison only");
}
BENCHMARK(BM_FireFieldRebuild1200CellsStill)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz::engine::fire_field_benches
