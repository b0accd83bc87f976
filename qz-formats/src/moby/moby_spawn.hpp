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

struct MobySpawnRule {
    uint32_t first_word = 0;
    uint32_t second_word = 0;
    uint32_t position_override = 0;  // 1: use x, y, z
    Ps2Float x, y, z;
    uint16_t start_pair = 0;
    uint16_t flags = 0;
    uint16_t mode = 0;
    uint8_t hidden = 0;
    uint8_t held = 0;
    uint8_t has_class = 0;
    uint16_t state_pair = 0;
    uint8_t last = 0;
    friend bool operator==(const MobySpawnRule&, const MobySpawnRule&) = default;
};

// The engine's side of the class rules.
struct SpawnContext {
    // A record whose first three floats are a position, or nothing.
    std::function<std::optional<Bytes>(int32_t index)> record;
    // The ground height below a point.
    std::function<Ps2Float(Ps2Float x, Ps2Float y, Ps2Float z)> ground_height;
    std::function<std::optional<Ps2Vec>(int32_t index)> position;
};

// 0x40 for a class whose only sequence is a still one (at most one frame)
// with bit 7 of its flags set.
uint16_t class_animation_flag(const MobyBindPose& cls);

MobySpawnRule ship_spawn_rule(int32_t class_id, const MobyBindPose& ship, bool npc_hidden);
// `data` is the instance's private bytes, or nothing.
MobySpawnRule class_spawn_rule(int32_t class_id, const MobyInstanceRecord& instance, std::optional<Bytes> data,
                               const MobyBindPose& cls, const SpawnContext& context);

}  // namespace qz::formats
