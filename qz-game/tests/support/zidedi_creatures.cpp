/*
 * Puts creatures, rockets, bolts, fixtures and trigger mobys into rows, ready for unit tests. A
 * placing method sets the class and state, zeroes the block and then writes the words a test cares
 * about, so placing a row again starts it afresh. The field's methods work in an arena whose
 * collision is replaced here, while the free functions need no more than a moby table. A region,
 * path or link that names nothing is written as all ones, since zero is a valid index. Some
 * classes need their animation set up by a separate call, as tower_animated does.
 */
#include "qz-game/tests/support/zidedi_creatures.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/flying_biter.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/lift.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/ring_beast.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fire_pod.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/group_trigger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/help.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hinge.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/trigger.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/tower.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/fixture_parts.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/launcher.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast_wave.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

namespace {

// Floor, pad and wall have different surface numbers, so a test can tell from a hit which of them
// was met.
constexpr uint8_t kZidediFloorSurface = 5, kZidediPadSurface = 11, kZidediWallSurface = 2;

// Cells are 4 units wide, so cell 20 starts at 80 and cell 39 ends at 160. The floor's last three
// columns along x carry the pad surface at the same height, z 8. The wall stands on the edge y 160
// and the slope lies apart from the floor, in the cell at x 44 to 48 and y 84 to 88.
formats::LevelCollision zidedi_creature_collision() {
    LevelBuilder b;
    b.floor(20, 36, 20, 39, 8, kZidediFloorSurface);
    b.floor(37, 39, 20, 39, 8, kZidediPadSurface);
    for (int16_t x = 20; x <= 39; ++x) {
        const double x0 = 4.0 * x;
        // The wall is two quads high because a cell is 4 units tall: z 8 to 12 belongs to cell 2
        // and z 12 to 16 to cell 3. Each quad is filed under the cell it borders.
        b.quad({x, 39, 2}, {x0 + 4, 160, 8}, {x0, 160, 8}, {x0, 160, 12}, {x0 + 4, 160, 12}, kZidediWallSurface);
        b.quad({x, 39, 3}, {x0 + 4, 160, 12}, {x0, 160, 12}, {x0, 160, 16}, {x0 + 4, 160, 16}, kZidediWallSurface);
    }
    // A 45-degree slope off the floor, rising along +x.
    b.quad({11, 21, 2}, {44, 88, 8}, {48, 88, 12}, {48, 84, 12}, {44, 84, 8}, kZidediFloorSurface);
    return b.build();
}

// Makes a class in memory, encodes it to bytes and parses it back, so the tower gets its pose
// through the same parsers as a class read from data. It has four joints, the last three hanging
// from joint 0, and two sequences of 2 and 24 frames.
formats::MobyBindPose zidedi_tower_class_data() {
    formats::test::ClassSpec spec;
    spec.joint_count = 4;
    // The skeleton matrices are all identity, which leaves the joint offsets below as the sole
    // source of position.
    for (int j = 0; j < 4; ++j) spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    spec.common.push_back({});
    for (int k = 1; k <= 3; ++k) {
        const float s = static_cast<float>(k);
        // Joint k sits at k times (32, 64, 128): joint 1 at (32, 64, 128), joint 3 at (96, 192,
        // 384). No two joints or axes share an offset within a joint, so a mix-up shows in the
        // result.
        spec.common.push_back({32.0f * s, 64.0f * s, 128.0f * s, formats::test::parent_word(0)});
    }
    for (const int frames : {2, 24}) {
        formats::test::SequenceSpec sequence;
        for (int k = 0; k < frames; ++k) {
            formats::test::FrameSpec frame;
            // The rotations are identity, 0x7fff being one in 16-bit fixed point, and the
            // translations below repeat the joint offsets. Every frame thus holds the same pose,
            // and joint positions do not depend on the frame or sequence playing.
            frame.quats.assign(4, {0, 0, 0, 0x7fff});
            for (int16_t j = 1; j <= 3; ++j)
                frame.translations.push_back({static_cast<int16_t>(32 * j), static_cast<int16_t>(64 * j),
                                              static_cast<int16_t>(128 * j), j});
            frame.word4 = static_cast<uint16_t>(16 * k);
            sequence.frames.push_back(frame);
        }
        spec.sequences.push_back(sequence);
    }
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    // Bytes that do not parse give an empty pose instead of stopping the test, so a broken class
    // shows up later as a tower without joints.
    if (!cls.ok()) return {};
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    if (!parsed.ok()) return {};
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

}  // namespace

ZidediCreatureField::ZidediCreatureField(int statics) : UnitArena(statics) {
    // Takes the place of the collision the base arena made; the heights used by the methods below,
    // such as z 8 for ground creatures, refer to this floor.
    level.world->level = zidedi_creature_collision();
    animated(kFlyingBiterClass, 11, 20);
    animated(kRingBeastClass, 9, 20);
    GameState& g = game();
    // Grown only when too short, so paths already in the table are kept. The patrol path itself is
    // three points at z 14, 6 units above the floor, around one corner.
    if (g.path_table.size() <= static_cast<size_t>(kBiterPatrolPath)) g.path_table.resize(kBiterPatrolPath + 1);
    g.path_table[kBiterPatrolPath] = {creature_host::point(100, 100, 14), creature_host::point(110, 100, 14),
                                      creature_host::point(110, 110, 14)};
}

void ZidediCreatureField::biter(uint64_t row, float x, float y, float z, bool perched) {
    namespace fbp = flying_biter_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kFlyingBiterClass;
    m.state = 0;
    // The block is assigned first because it wipes whatever the row held; a value written earlier
    // would be lost.
    m.pvars.assign(624, 0);
    // The row doubles as the spawn id, which keeps ids distinct between creatures placed in
    // different rows.
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, fbp::kRange, 10.0f);
    creature_host::set_pvar_f32(t, row, fbp::kAlertRange, 20.0f);
    creature_host::set_pvar_f32(t, row, fbp::kGroundSpeed, 3.0f);
    creature_host::set_pvar_f32(t, row, fbp::kApproachDegrees, 20.0f);
    pvar_write_u16(t, row, fbp::kStayPerched, perched ? 1 : 0);
    pvar_write_u16(t, row, fbp::kLeash, 6);
    // All ones means no home path, no patrol path and no region. A test that wants the patrol
    // writes kBiterPatrolPath here after this call.
    for (uint64_t at : {fbp::kHomePath, fbp::kPatrolPath, fbp::kRegion}) pvar_write_u32(t, row, at, 0xFFFFFFFFu);
    pvar_write_u32(t, row, 320, 514);
    creature_host::set_pvar_f32(t, row, 328, 0.5f);
}

void ZidediCreatureField::spitter(uint64_t row, float x, float y, float z, bool started_out, int32_t spit_delay,
                                  uint16_t sweep) {
    namespace fsp = flying_biter_spitter_pvar;
    // The animation is set up here with every spitter, so no separate call is needed, unlike the
    // wave beast and the tower.
    animated(kFlyingBiterSpitterClass, 5, 20);
    MobyRecord& m = moby(row);
    m.class_id = kFlyingBiterSpitterClass;
    m.state = 0;
    m.pvars.assign(fsp::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    m.matrix = {};
    // Index 5 * k walks the diagonal of a 4 by 4 matrix: 0, 5 and 10. The spitter therefore starts
    // facing along the world axes, and the last diagonal value, 15, stays zero.
    for (size_t k = 0; k < 3; ++k) m.matrix[5 * k] = creature_host::w(1.0f);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, fsp::kHealth, 1.0f);
    // The two regions are different cuboids of the base arena, so a hero can be inside the sense
    // region without being in the aim region, if the boxes do not overlap there.
    pvar_write_u32(t, row, fsp::kAimRegion, static_cast<uint32_t>(kUnitCuboidB));
    pvar_write_u32(t, row, fsp::kSenseRegion, static_cast<uint32_t>(kUnitCuboidA));
    pvar_write_u32(t, row, fsp::kSpitDelay, static_cast<uint32_t>(spit_delay));
    pvar_write_u16(t, row, fsp::kEmerge, started_out ? 1 : 0);
    pvar_write_u16(t, row, fsp::kSweepDirection, sweep);
}

void ZidediCreatureField::rider(uint64_t row, float x, float y, float z, const std::array<float, 3>& velocity) {
    constexpr uint64_t kJ = kFlyingBiterRiderJump;
    animated(kFlyingBiterRiderClass, 2, 20);
    MobyRecord& m = moby(row);
    m.class_id = kFlyingBiterRiderClass;
    // The rider starts in state 1 with its jump record already filled in, so a test can follow the
    // jump from its first tick without an owner to launch it.
    m.state = 1;
    m.pvars.assign(kFlyingBiterRiderBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    // Target and current sequence are set together, so no change of sequence is pending when the
    // first tick runs.
    m.anim.target_sequence = 1;
    m.anim.current_sequence = 1;
    MobyArray& t = ctx.table;
    // The jump record starts at kJ with the velocity as a vector whose w is 0; the other writes
    // are offsets from the same base and must move with it.
    creature_host::set_pvar_vec(t, row, kJ, {velocity[0], velocity[1], velocity[2], 0.0f});
    creature_host::set_pvar_f32(t, row, kJ + 16, 0.0027f);
    pvar_write_u32(t, row, kJ + 32, 512);
    creature_host::set_pvar_f32(t, row, kJ + 40, 0.5f);
    creature_host::set_pvar_f32(t, row, kJ + 80, -1.0f);
    creature_host::set_pvar_f32(t, row, kJ + 84, -1.0f);
}

void ZidediCreatureField::ring_beast(uint64_t row, float x, float y) {
    namespace rbp = ring_beast_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kRingBeastClass;
    m.state = 0;
    m.pvars.assign(rbp::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, 8);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, rbp::kRangeCalm, 12.0f);
    creature_host::set_pvar_f32(t, row, rbp::kRangeCooldown, 20.0f);
    // No sense region, move region or volume: left at zero, these words would all name entry 0.
    for (uint64_t at : {rbp::kSenseRegion, rbp::kMoveRegion, rbp::kVolume}) pvar_write_u32(t, row, at, 0xFFFFFFFFu);
}

// Places the beast with a block of zeros and no animation. wave_beast builds on it; a test that
// needs just an owner for a wave can use it alone.
void ZidediCreatureField::wave_caster(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kWaveBeastClass;
    m.state = 0;
    m.pvars.assign(wave_beast_pvar::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, 8);
}

void ZidediCreatureField::wave_beast_animated() { animated(kWaveBeastClass, 10, 20); }

void ZidediCreatureField::wave_beast(uint64_t row, float x, float y) {
    namespace wvp = wave_beast_pvar;
    // Must come first, since it zeroes the block and would erase the all-ones words written below.
    wave_caster(row, x, y);
    MobyArray& t = ctx.table;
    for (uint64_t at : {wvp::kSenseRegion, wvp::kMovePath, wvp::kTrigger, wvp::kRunPath})
        pvar_write_u32(t, row, at, 0xFFFFFFFFu);
}

void ZidediCreatureField::fire_pod(uint64_t row, float x, float y, float health) {
    namespace zfp = zidedi_fire_pod_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kZidediFirePodClass;
    m.state = 0;
    m.pvars.assign(zfp::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    m.alpha = 128;
    place(row, x, y, 8);
    // Health is a parameter so that a test can choose how much damage the pod takes before it is
    // destroyed.
    creature_host::set_pvar_f32(ctx.table, row, zfp::kHealth, health);
    pvar_write_u32(ctx.table, row, zfp::kFlash + 12, 0x00040004u);
}

// Gives the tower's class its parsed joints and the hit box class a template of scale 0.5. It is
// called once per level; tower() does not call it, so a tower placed without it has no joints from
// here.
void ZidediCreatureField::tower_animated() {
    level.level.classes->data[kZidediTowerClass] = zidedi_tower_class_data();
    // One list per joint, each naming that joint alone, in step with the four joints of the class
    // built above.
    game().class_joints[kZidediTowerClass] = {{0}, {1}, {2}, {3}};
    MobySpawnTemplate box;
    box.scale = creature_host::w(0.5f);
    level.level.classes->templates[kZidediTowerHitBoxClass] = box;
}

void ZidediCreatureField::tower(uint64_t row, float x, float y, float z, float health, uint32_t entry) {
    namespace ztp = zidedi_tower_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kZidediTowerClass;
    m.state = 0;
    m.pvars.assign(ztp::kBlock, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, z);
    m.matrix = {};
    // The diagonal is 1, 2 and 4, since 1u << k doubles each time. With a different factor on each
    // axis, a swapped row or column changes the result, which an identity matrix would hide.
    for (size_t k = 0; k < 3; ++k) m.matrix[5 * k] = creature_host::w(static_cast<float>(1u << k));
    m.scale = creature_host::w(32.0f);
    m.anim.current_sequence = m.anim.target_sequence = 0;
    creature_host::set_pvar_f32(ctx.table, row, ztp::kHealth, health);
    pvar_write_u32(ctx.table, row, ztp::kFlash + 12, 0x00040004u);
    pvar_write_u32(ctx.table, row, ztp::kTableEntry, entry);
}

// A bare owner for rockets: standing in state 1, with 64 zero bytes for a block and no health or
// animation set.
void ZidediCreatureField::rocket_owner(uint64_t row, float x, float y, float z) {
    MobyRecord& o = moby(row);
    o.class_id = kZidediLauncherOwnerClass;
    o.state = 1;
    o.pvars.assign(64, 0);
    place(row, x, y, z);
}

// The rocket is not placed, so it stays where the row already was until its own update or the test
// moves it. Its 40-byte block holds the owner and joint; fire_rocket lengthens it for the launch
// fields.
void ZidediCreatureField::held_rocket(uint64_t row, uint32_t owner_link, uint8_t joint) {
    MobyRecord& m = moby(row);
    m.class_id = kZidediLauncherClass;
    m.state = kZidediLauncherHeld;
    m.pvars.assign(40, 0);
    m.always_active = 1;
    pvar_write_u32(ctx.table, row, zidedi_launcher_pvar::kOwner, owner_link);
    // The joint is a single byte, so it is stored straight into the block and the bytes beside it
    // keep their zeros.
    m.pvars.at(zidedi_launcher_pvar::kJoint) = joint;
}

// Turns a rocket that is already in a row into a launched one. It leaves the class, owner and
// position alone, so it works both after held_rocket and at the end of flying_rocket.
void ZidediCreatureField::fire_rocket(uint64_t row, const std::array<float, 4>& velocity, uint16_t ray_mode,
                                      float range, uint32_t target_link) {
    namespace zlp = zidedi_launcher_pvar;
    MobyRecord& m = moby(row);
    m.state = 0;
    // Clears bit 0 and leaves the other flags: 0x3 becomes 0x2.
    m.flags = static_cast<uint16_t>(m.flags & ~1u);
    // The block is resized, not assigned, because the owner and joint written while the rocket was
    // held must survive. A block that is already long enough is left as it is.
    if (m.pvars.size() < zlp::kBlock) m.pvars.resize(zlp::kBlock, 0);
    MobyArray& t = ctx.table;
    // The launch point is the position at this moment, so the rocket has to be where it should
    // start before this is called.
    pvar_write_vec4(t, row, zlp::kLaunch, m.position);
    pvar_write_vec4(t, row, zlp::kVelocity, creature_host::words(velocity));
    pvar_write_u16(t, row, zlp::kRayMode, ray_mode);
    creature_host::set_pvar_f32(t, row, zlp::kRange, range);
    pvar_write_u32(t, row, zlp::kTarget, target_link);
}

void ZidediCreatureField::flying_rocket(uint64_t row, uint32_t owner_link, float x, float y, float z,
                                        const std::array<float, 4>& velocity, uint32_t target_link, float range,
                                        uint16_t ray_mode, bool visible) {
    MobyRecord& m = moby(row);
    m.class_id = kZidediLauncherClass;
    m.pvars.assign(zidedi_launcher_pvar::kBlock, 0);
    // What the caller names visible is given through always_active; with false the rocket has to
    // be found active in some other way.
    m.always_active = visible ? 1 : 0;
    m.damage_slot = 255;
    place(row, x, y, z);
    pvar_write_u32(ctx.table, row, zidedi_launcher_pvar::kOwner, owner_link);
    // Comes last: the launch point is copied from the position that place() has just set, and the
    // owner must be in the zeroed block by then.
    fire_rocket(row, velocity, ray_mode, range, target_link);
}

void ZidediCreatureField::light_fixture(uint64_t row, float x, float y, float z, uint8_t state, float facing) {
    MobyRecord& g = moby(row);
    g.class_id = kZidediFixtureClass;
    g.state = state;
    g.pvars.assign(128, 0);
    place(row, x, y, z);
    // The facing angle lives at byte 84 of the 128-byte block, given here as a plain offset.
    creature_host::set_pvar_f32(ctx.table, row, 84, facing);
}

void ZidediCreatureField::fixture_bolt(uint64_t row, uint32_t owner_link, float x, float y, float z,
                                       const std::array<float, 4>& velocity, float range, uint32_t ticks,
                                       bool visible) {
    namespace zbp = zidedi_bolt_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kZidediBoltClass;
    // Starts in state 1, already in flight, with velocity, launch point, range and ticks filled in
    // as a launch would leave them.
    m.state = 1;
    m.pvars.assign(128, 0);
    m.always_active = visible ? 1 : 0;
    place(row, x, y, z);
    MobyArray& t = ctx.table;
    pvar_write_vec4(t, row, zbp::kVelocity, creature_host::words(velocity));
    // Read after place(), so the bolt starts at its launch point with no distance covered.
    pvar_write_vec4(t, row, zbp::kLaunch, m.position);
    pvar_write_u32(t, row, zbp::kOwner, owner_link);
    pvar_write_u32(t, row, zbp::kRayMode, 1);
    creature_host::set_pvar_f32(t, row, zbp::kRange, range);
    pvar_write_u32(t, row, zbp::kTicks, ticks);
}

void ZidediCreatureField::fixture_guard(uint64_t row, float x, float y, float z, float health, uint32_t gun_link) {
    namespace zgp = zidedi_guard_pvar;
    MobyRecord& m = moby(row);
    m.class_id = kZidediGuardClass;
    m.state = 1;
    m.pvars.assign(zgp::kBlock, 0);
    // Replaces all the flags, so any set on the row earlier are dropped.
    m.flags = moby_flag::kCollected;
    place(row, x, y, z);
    creature_host::set_pvar_f32(ctx.table, row, zgp::kHealth, health);
    pvar_write_u32(ctx.table, row, zgp::kFixture, gun_link);
}

// Works on a bare table, without an arena: it fills in position and matrix itself instead of
// calling place(). The row must exist, as at() throws otherwise.
void zidedi_lift(MobyArray& table, uint64_t row, uint16_t class_id, float x, float y, float z, float a, float b) {
    MobyRecord& m = table.records.at(row);
    m.class_id = class_id;
    m.state = 0;
    m.scene_state = 0;
    m.spawn_id = static_cast<int16_t>(row);
    m.position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
    m.rotation = {};
    m.matrix = {};
    // Just the three axis entries are set, at 0, 5 and 10; the translation part of the matrix
    // stays zero although the position is not.
    for (size_t i = 0; i < 3; ++i) m.matrix.at(5 * i) = Ps2Float::from_host(1.0f);
    m.pvars.assign(136, 0);
    pvar_write_f32(table, row, zidedi_lift_pvar::kHeightA, Ps2Float::from_host(a));
    pvar_write_f32(table, row, zidedi_lift_pvar::kHeightB, Ps2Float::from_host(b));
}

ZidediStateList zidedi_state_list(std::initializer_list<uint8_t> states) {
    // Unused places hold 255, so 255 cannot be given as a real state. The list {3, 7} becomes 3,
    // 7, 255, 255, 255, 255; a seventh state makes at() throw.
    ZidediStateList list{255, 255, 255, 255, 255, 255};
    size_t k = 0;
    for (const uint8_t s : states) list.at(k++) = s;
    return list;
}

namespace {

// Shared first step of the trigger builders below. It puts the row in state 0 and zeroes the whole
// block, so the builders call it before they write anything, and those that need state 1 set it
// afterwards. Position and rotation are left as they were.
void zidedi_trigger_moby(MobyArray& table, uint64_t row, uint16_t class_id, uint64_t block) {
    MobyRecord& m = table.records.at(row);
    m.class_id = class_id;
    m.state = 0;
    m.scene_state = 0;
    m.spawn_id = static_cast<int16_t>(row);
    m.pvars.assign(block, 0);
}

void zidedi_put_list(MobyArray& table, uint64_t row, uint64_t at, const ZidediStateList& list) {
    // Writes all six bytes, the 255 fillers too, because a zero left in the block would count as
    // state 0.
    for (size_t k = 0; k < list.size(); ++k) pvar_write_u8(table, row, at + k, list.at(k));
}

}  // namespace

void zidedi_fade_panel(MobyArray& table, uint64_t row, int32_t link, const ZidediStateList& show,
                       const ZidediStateList& hide, bool start_hidden) {
    namespace zfp = zidedi_fade_panel_pvar;
    zidedi_trigger_moby(table, row, kZidediFadePanelClass, zfp::kBlock);
    pvar_write_u32(table, row, zfp::kLink, static_cast<uint32_t>(link));
    zidedi_put_list(table, row, zfp::kListA, show);
    zidedi_put_list(table, row, zfp::kListB, hide);
    // The flag takes a full word here, whereas the relay's start flag is a single byte.
    pvar_write_u32(table, row, zfp::kStartHidden, start_hidden ? 1u : 0u);
}

void zidedi_relay(MobyArray& table, uint64_t row, int32_t link, int32_t target, const ZidediStateList& on_a,
                  const ZidediStateList& on_b, const std::array<uint8_t, 8>& values, bool start_on_b) {
    namespace zrp = zidedi_relay_pvar;
    zidedi_trigger_moby(table, row, kZidediRelayClass, zrp::kBlock);
    pvar_write_u32(table, row, zrp::kLink, static_cast<uint32_t>(link));
    zidedi_put_list(table, row, zrp::kListA, on_a);
    zidedi_put_list(table, row, zrp::kListB, on_b);
    pvar_write_u32(table, row, zrp::kTarget, static_cast<uint32_t>(target));
    // The eight values are consecutive bytes from kTargetState on, so values[2] lands at
    // kTargetState + 2.
    for (size_t k = 0; k < values.size(); ++k) pvar_write_u8(table, row, zrp::kTargetState + k, values.at(k));
    pvar_write_u8(table, row, zrp::kStartOnB, start_on_b ? 1 : 0);
}

// The four watched rows are always written. A place that watches nothing needs a value from the
// caller, since none is filled in here.
void zidedi_watcher(MobyArray& table, uint64_t row, int32_t threshold, const std::array<int32_t, 4>& watched) {
    namespace zwp = zidedi_watch_pvar;
    zidedi_trigger_moby(table, row, kZidediWatchClass, zwp::kBlock);
    pvar_write_u32(table, row, zwp::kThreshold, static_cast<uint32_t>(threshold));
    for (size_t k = 0; k < watched.size(); ++k)
        pvar_write_u32(table, row, zwp::kRows + 4 * k, static_cast<uint32_t>(watched.at(k)));
}

void zidedi_help_trigger(MobyArray& table, uint64_t row, int32_t help_region, int32_t link, int32_t outside_region) {
    namespace zhh = zidedi_help_pvar;
    zidedi_trigger_moby(table, row, kZidediHelpClass, 12);
    // Overrides the state 0 just set, so the trigger starts past its first state and these words
    // are used as written.
    table.records.at(row).state = 1;
    pvar_write_u32(table, row, zhh::kHelpRegion, static_cast<uint32_t>(help_region));
    pvar_write_u32(table, row, zhh::kLink, static_cast<uint32_t>(link));
    pvar_write_u32(table, row, zhh::kOutsideRegion, static_cast<uint32_t>(outside_region));
}

void zidedi_group_trigger(MobyArray& table, uint64_t row, std::initializer_list<int32_t> groups, int32_t state,
                          int32_t control, int32_t volume) {
    namespace zgt = zidedi_group_trigger_pvar;
    zidedi_trigger_moby(table, row, kZidediGroupTriggerClass, zgt::kBlock);
    table.records.at(row).state = 1;
    // Every slot is first set to all ones, so slots without a group name none. With groups {2, 5}
    // the first two slots hold 2 and 5 and the rest stay at -1.
    for (uint64_t k = 0; k < zgt::kGroupSlots; ++k) pvar_write_u32(table, row, zgt::kGroups + 4 * k, ~0u);
    uint64_t k = 0;
    // There is no check on the count: the caller must give at most kGroupSlots groups, or the
    // writes run on past the slots.
    for (const int32_t g : groups) pvar_write_u32(table, row, zgt::kGroups + 4 * k++, static_cast<uint32_t>(g));
    pvar_write_u32(table, row, zgt::kState, static_cast<uint32_t>(state));
    pvar_write_u32(table, row, zgt::kControl, static_cast<uint32_t>(control));
    pvar_write_u32(table, row, zgt::kVolume, static_cast<uint32_t>(volume));
}

// Takes the class as a parameter, so that hinge classes with the same block layout can share this
// setup.
void zidedi_hinge(MobyArray& table, uint64_t row, uint16_t class_id, const ZidediHingeSetup& setup) {
    namespace zhg = zidedi_hinge_pvar;
    zidedi_trigger_moby(table, row, class_id, zhg::kBlock);
    MobyRecord& m = table.records.at(row);
    m.respawn_group = 255;
    // The turn is given as angles for the unit to apply, so the hinge starts from a zero rotation
    // and a test can compare its later rotation with the turn directly.
    m.rotation = {};
    pvar_write_u32(table, row, zhg::kController, static_cast<uint32_t>(setup.controller));
    pvar_write_u32(table, row, zhg::kOutState, static_cast<uint32_t>(setup.out_state));
    pvar_write_u32(table, row, zhg::kBackState, static_cast<uint32_t>(setup.back_state));
    for (uint64_t k = 0; k < 3; ++k)
        pvar_write_f32(table, row, zhg::kTurn + 4 * k, Ps2Float::from_host(setup.turn.at(k)));
    pvar_write_f32(table, row, zhg::kDuration, Ps2Float::from_host(setup.duration));
    pvar_write_u32(table, row, zhg::kEventA, static_cast<uint32_t>(setup.event_a));
    pvar_write_u32(table, row, zhg::kEventB, static_cast<uint32_t>(setup.event_b));
}

}  // namespace qz::game::test
