// The creatures of level 13 on the unit arena with a floor of their own:
//   floor        z 8 over x 80..148, y 80..160, surface 5 (seen by the flying
//                biters' downward probes, which skip surface 1, and safe to
//                a ring beast)
//   burning pad  z 8 over x 148..160, y 80..160, surface 11 (deadly to a ring
//                beast)
//   wall         the plane y = 160 from z 8 to 16, facing -y
//   patrol path  path 2: (100, 100, 14), (110, 100, 14), (110, 110, 14)
//   slope        45 degrees over x 44..48, y 84..88, rising along +x from
//                z 8 to 12 (apart from the floor, surface 5)
// Void lies around the floor. Class 63 (the flying biter) has 11 sequences
// of 20 frames, class 1262 (the ring beast) 9 of 20.
// Rows for the rockets of the class-101 owners and for the swivel gun's
// bolts and guard are set up on request.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game::test {

inline constexpr int32_t kBiterPatrolPath = 2;
inline constexpr float kZidediPadX = 148.0f;

struct ZidediCreatureField : UnitArena {
    explicit ZidediCreatureField(int statics);
    // A class-63 biter in state 0 at the point with a 624-byte block (its
    // joint manipulator's record included): ranges 10 (base) and 20
    // (alerted), ground speed 3 a second, approach angle 20 degrees, no
    // region, no paths, no leader (leash 6), a jump sphere of radius
    // 514/1024 at 0.5 above the feet; perched when `perched`; spawn id = the
    // row, drawn.
    void biter(uint64_t row, float x, float y, float z, bool perched);
    // A class-1262 ring beast in state 0 on the floor at the point, facing
    // +x, with a 1088-byte block: ranges 12 (calm) and 20 (cooldown), no
    // regions and no activation volume; spawn id = the row, drawn.
    void ring_beast(uint64_t row, float x, float y);
    // A class-1068 wave beast on the floor at the point, facing +x, with its
    // 1120-byte block and no wave; spawn id = the row, drawn. Nothing else of
    // its record is set: enough to cast and step a wave.
    void wave_caster(uint64_t row, float x, float y);
    // A class-1068 wave beast in state 0 on the floor at the point, facing
    // +x, with its 1120-byte block: no perception region, no movement path,
    // no trigger volume and no run path; spawn id = the row, drawn. Call
    // wave_beast_animated() first for the class's 10 sequences of 20 frames.
    void wave_beast(uint64_t row, float x, float y);
    void wave_beast_animated();
    // A class-1261 fire pod standing in state 0 on the floor at the point
    // with its 116-byte block: the health, hit flashes of 4 ticks; spawn id
    // = the row, alpha 128. The level's pods have health 2 or 5.
    void fire_pod(uint64_t row, float x, float y, float health);
    // Class 170's data (four joints: 0 at the origin, joint k = 1..3 at 2k
    // along every axis at scale 32; sequence 0 of 2 frames and the collapse,
    // sequence 1, of 24 frames), its four joint lists, and class 1632's spawn
    // template of scale 0.5.
    void tower_animated();
    // A class-170 tower in state 0 at the point, scale 32, its rows along
    // the axes stretched 1, 2 and 4 (so its joints differ on every axis),
    // with its 120-byte block: the health and the destroyed-tower entry, hit
    // flashes of 4 ticks; spawn id = the row, drawn.
    void tower(uint64_t row, float x, float y, float z, float health, uint32_t entry);

    // A class-30 spitter of level 14 in state 0 at the point, facing +x
    // with identity world rows, and its 160-byte block: health 1, the aim region cuboid 1 and the
    // sensing region cuboid 0 (around (140, 140, 8)), the spit delay and
    // the sweep direction; started out (the emerge request set) when
    // `started_out`; spawn id = the row, drawn. Class 30 gets 5 sequences
    // of 20 frames.
    void spitter(uint64_t row, float x, float y, float z, bool started_out, int32_t spit_delay, uint16_t sweep);
    // A class-1371 thrown rider at the point playing sequence 1, its
    // 128-byte block holding a jump record at 32 moving by the velocity
    // (gravity 0.0027 a tick, a body radius of 0.5 and height 0.5, no
    // frame timing).
    void rider(uint64_t row, float x, float y, float z, const std::array<float, 3>& velocity);

    // A class-101 rocket owner in state 1 at the point with a 64-byte block.
    void rocket_owner(uint64_t row, float x, float y, float z);
    // A class-1233 rocket in row `row` held (state 1) on joint j of the
    // owner named by `owner_link` (row + 1), its block 40 bytes (the rocket
    // grows it); drawn.
    void held_rocket(uint64_t row, uint32_t owner_link, uint8_t joint);
    // What the owner does to fire the rocket: state 0, flag bit 0 cleared,
    // the launch point (its position), the velocity, the ray mode, the range
    // and the target link (row + 1).
    void fire_rocket(uint64_t row, const std::array<float, 4>& velocity, uint16_t ray_mode, float range,
                     uint32_t target_link);
    // A class-1233 rocket flying from the point (state 0, its 48-byte block,
    // no hit): fired by the owner link as fire_rocket does; drawn when
    // `visible`.
    void flying_rocket(uint64_t row, uint32_t owner_link, float x, float y, float z,
                       const std::array<float, 4>& velocity, uint32_t target_link, float range, uint16_t ray_mode,
                       bool visible);
    // A class-29 gun in the state at the point with its 128-byte block, its
    // facing word (84) set.
    void light_fixture(uint64_t row, float x, float y, float z, uint8_t state, float facing);
    // A class-1238 bolt of the gun (owner link) at the point: velocity, launch
    // point there, ray mode 1, range and flight ticks, its 128-byte block;
    // drawn when `visible`.
    void fixture_bolt(uint64_t row, uint32_t owner_link, float x, float y, float z,
                      const std::array<float, 4>& velocity, float range, uint32_t ticks, bool visible);
    // A class-36 guard in state 1 at the point with its 128-byte block: the
    // health and the gun link; collected (flag 0x1000).
    void fixture_guard(uint64_t row, float x, float y, float z, float health, uint32_t gun_link);
};

// A lift of level 13 in state 0 at (x, y, z), facing +x with an identity
// world matrix, its 136-byte block holding heights A and B (the tilt lift's
// base roll 0, the plain lift unarmed); spawn id = the row.
void zidedi_lift(MobyArray& table, uint64_t row, uint16_t class_id, float x, float y, float z, float a, float b);

// The trigger logic of level 13. A state list is six state bytes; unused
// entries are 255, which no linked moby in these tests carries.
using ZidediStateList = std::array<uint8_t, 6>;
ZidediStateList zidedi_state_list(std::initializer_list<uint8_t> states);
// A class-674 fading panel in state 0 linked to `link`, its 32-byte block
// holding the two lists and, when `start_hidden`, the hidden start.
void zidedi_fade_panel(MobyArray& table, uint64_t row, int32_t link, const ZidediStateList& show,
                       const ZidediStateList& hide, bool start_hidden);
// A class-667 relay in state 0, mode 0, linked to `link` with target
// `target`; `values` are its bytes 20..27 (the target's state and group
// control on A and B, then its own), `start_on_b` its byte 29.
void zidedi_relay(MobyArray& table, uint64_t row, int32_t link, int32_t target, const ZidediStateList& on_a,
                  const ZidediStateList& on_b, const std::array<uint8_t, 8>& values, bool start_on_b);
// A class-1577 watcher in state 0 over four rows with its threshold, its
// 64-byte block; the seen classes start at 0.
void zidedi_watcher(MobyArray& table, uint64_t row, int32_t threshold, const std::array<int32_t, 4>& watched);
// A class-558 help trigger: its 12-byte block names the help region, the
// linked row and the outside-test region (level cuboids, -1 none).
void zidedi_help_trigger(MobyArray& table, uint64_t row, int32_t help_region, int32_t link, int32_t outside_region);
// A class-1271 group-cleared trigger in state 1 with its 44-byte block: the
// group indices in order (the rest -1), the state and group-control bytes
// it sets (-1 none) and its cuboid (-1 none).
void zidedi_group_trigger(MobyArray& table, uint64_t row, std::initializer_list<int32_t> groups, int32_t state,
                          int32_t control, int32_t volume);
// A hinged part of the class in state 0 at rest rotation 0, respawn group
// 255 (none), its 64-byte block: the controller row (-1 none), its out and
// back states, the turn in degrees, the duration in seconds and events A
// and B (-1 none); no scale factor, no start turned out.
struct ZidediHingeSetup {
    int32_t controller = -1;
    int32_t out_state = 0, back_state = 0;
    std::array<float, 3> turn{};
    float duration = 1.0f;
    int32_t event_a = -1, event_b = -1;
};
void zidedi_hinge(MobyArray& table, uint64_t row, uint16_t class_id, const ZidediHingeSetup& setup);

}  // namespace qz::game::test
