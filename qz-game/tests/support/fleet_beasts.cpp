/*
 * Prepares the level-17 beasts' class, home region and cuboids on the unit arena, and creates
 * beasts there. The constructor encodes a synthetic class and parses it back, then extends the
 * level's paths and shapes. beast() makes a row a beast with no cuboids, and beast_volumes()
 * afterwards links it to the cuboids a test wants; calling beast() again clears those links.
 */
#include "qz-game/tests/support/fleet_beasts.hpp"

#include <bit>
#include <memory>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/beast.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {

// A cuboid of the half-sizes around the centre, its axes the world's.
formats::ShapeRecord fleet_beast_box(float cx, float cy, float cz, float hx, float hy, float hz) {
    // The reciprocals of the half-sizes replace those from cuboid_at(), so a half-size of 16
    // stores 0.0625 and zero is not allowed.
    formats::ShapeRecord r = cuboid_at(cx, cy, cz);
    put_shape_float(r, 64, 1.0f / hx);
    put_shape_float(r, 84, 1.0f / hy);
    put_shape_float(r, 104, 1.0f / hz);
    return r;
}

// The beasts' class: 12 sequences of 40 frames (the idle sequence 0 of 36),
// two ticks a frame (so its strike frame, 17.5, is passed through).
formats::MobyBindPose fleet_beast_class_data() {
    formats::test::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    spec.common = {{}};
    for (int s = 0; s < 12; ++s) {
        formats::test::SequenceSpec sequence;
        for (int k = 0; k < (s == 0 ? 36 : 40); ++k) {
            formats::test::FrameSpec frame;
            // At half a frame a tick, 40 frames last 80 ticks and the 36 of sequence 0 last 72.
            frame.step = 0.5f;
            frame.quats = {{0, 0, 0, 0x7fff}};
            frame.word4 = static_cast<uint16_t>(16 * k);
            sequence.frames.push_back(frame);
        }
        sequence.flags = static_cast<uint8_t>(s);
        spec.sequences.push_back(sequence);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    // A failed parse, here or of the sequences below, yields a default bind pose and raises no
    // error.
    if (!cls.ok()) return {};
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!parsed.ok()) return {};
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

}  // namespace

FleetBeastArena::FleetBeastArena(int statics) : UnitArena(statics) {
    level.level.classes->data[kFleetBeastClass] = fleet_beast_class_data();
    GameState& g = game();
    using creature_host::point;
    g.path_table.resize(3);
    // The outline is closed by repeating its first point as the fifth.
    g.path_table[kFleetBeastRegion] = {point(100, 100, 8, 0), point(124, 100, 8, 0), point(124, 124, 8, 0),
                                       point(100, 124, 8, 0), point(100, 100, 8, 0)};
    auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
    // With the list set to five entries, the cuboids pushed next get the numbers 5 to 9, so their
    // order must follow the header's constants.
    shapes->cuboids.resize(5);
    shapes->cuboids.push_back(fleet_beast_box(112, 112, 8, 16, 16, 8));
    shapes->cuboids.push_back(fleet_beast_box(150, 104, 8, 4, 4, 4));
    shapes->cuboids.push_back(fleet_beast_box(150, 116, 8, 4, 4, 4));
    shapes->cuboids.push_back(fleet_beast_box(150, 92, 8, 4, 4, 4));
    shapes->cuboids.push_back(fleet_beast_box(90, 146, 8, 6, 6, 6));
    record->shapes = shapes;
    g.shared_level_record = record;
}

void FleetBeastArena::beast(uint64_t row, float x, float y, float z) {
    namespace p = fleet_beast_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kFleetBeastClass;
    m.state = fleet_beast_state::kSetup;
    // The block must be assigned before the writes below, as this sets the whole of it to zero.
    m.pvars.assign(p::kBlock, 0);
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, p::kRegion, std::bit_cast<uint32_t>(kFleetBeastRegion));
    pvar_write_u32(t, row, p::kRegionB, std::bit_cast<uint32_t>(int32_t{-1}));
    // The zeroed block would name cuboid 0 four times, so the links are set to -1.
    beast_volumes(row, -1, -1, -1, -1);
    // The radius is an integer at 1024 to the unit, 0.7 being 716.8 cut to 716, while the height
    // after it is a float in world units.
    pvar_write_u32(t, row, p::kMotion + 32, 716);
    creature_host::set_pvar_f32(t, row, p::kMotion + 40, 0.4f);
}

// Writes all four links together, so a test that changes one must pass the other three again.
void FleetBeastArena::beast_volumes(uint64_t row, int32_t wake, int32_t over, int32_t sleep, int32_t sleep_b) {
    namespace p = fleet_beast_pvar;
    MobyArray& t = ctx.table;
    pvar_write_u32(t, row, p::kWakeCuboid, std::bit_cast<uint32_t>(wake));
    pvar_write_u32(t, row, p::kOverrideCuboid, std::bit_cast<uint32_t>(over));
    pvar_write_u32(t, row, p::kSleepCuboid, std::bit_cast<uint32_t>(sleep));
    pvar_write_u32(t, row, p::kSleepCuboidB, std::bit_cast<uint32_t>(sleep_b));
}

}  // namespace qz::game::test
