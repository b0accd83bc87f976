// What the engine's spawn step needs besides the class data: the spaceship
// file (the hero's ship, two class blocks and their textures), the
// instances' group entries, and the spawn rules that hide, move or start
// particular classes in a particular state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/moby/spawn_rule.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::formats {

struct SpaceshipFile {
    RgbaPicture texture0;  // 256 x 256
    RgbaPicture texture1;  // 128 x 128
    Bytes class0, class1;  // moby class blocks inside the file
};

FResult<SpaceshipFile> read_spaceship_file(Bytes bytes);

// One group entry per instance (the first `count`), in order.
std::vector<SpawnEntry> instance_group_entries(std::span<const MobyInstanceRecord> instances, size_t count,
                                               SpawnProgress& groups);

// Whether an active instance of the mission NPC classes (730, 790) has a
// mission that is still open: a mission index above 15, or a table byte
// other than 0xff.
bool mission_npc_open(std::span<const MobyInstanceRecord> instances, std::span<const SpawnEntry> entries,
                      const std::array<uint8_t, 16>& mission_table);

// The state a placed moby starts in, 36 bytes as the console lays it out.
struct MobySpawnState {
    uint32_t time_override_set = 0;  // 1: the load pass sets the speed to `time_override`
    Ps2Float time_override;
    uint32_t moved = 0;  // 1: the instance's position becomes `position`
    std::array<Ps2Float, 3> position{};
    uint8_t blend = 0;  // 0: the sequence change is a hard cut
    uint8_t blend_length = 0;
    uint16_t flags = 0;  // 0x40: the engine does not advance the animation
    uint16_t extra = 0;  // copied into the first-update record
    uint8_t hidden = 0;
    uint8_t deleted = 0;
    uint8_t advance = 0;               // 1: the load pass advances the animation once
    uint8_t sequence_when = kNoSequenceChange;  // 0 creation, 1 load pass, 2 first update
    uint8_t sequence = 0;
    uint8_t reserved = 0;
    static constexpr uint8_t kNoSequenceChange = 255;
    // The 36 bytes in their console order.
    std::array<uint8_t, 36> to_bytes() const;
    friend bool operator==(const MobySpawnState&, const MobySpawnState&) = default;
};
static_assert(sizeof(MobySpawnState) == 36);

// What the class rules may ask of the level.
struct SpawnContext {
    // The points of a path; empty when there is no such path.
    std::function<std::vector<Ps2Vec>(int32_t index)> path_points;
    // The ground height below a point.
    std::function<Ps2Float(Ps2Float x, Ps2Float y, Ps2Float z)> ground_probe;
    // The position of the index-th created instance, or nothing.
    std::function<std::optional<Ps2Vec>(int32_t index)> spawned_position;
};

// 0x40 for a class whose only sequence is a still one (at most one frame)
// with bit 7 of its flags set.
uint16_t class_animation_flag(const MobyBindPose& cls);

MobySpawnState ship_spawn_rule(int32_t class_id, const MobyBindPose& ship, bool npc_hidden);
// `data` is the instance's private bytes, or nothing.
MobySpawnState class_spawn_rule(int32_t class_id, const MobyInstanceRecord& instance, std::optional<Bytes> data,
                               const MobyBindPose& cls, const SpawnContext& context);

}  // namespace qz::formats
