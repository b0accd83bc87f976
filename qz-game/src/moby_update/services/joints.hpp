// Joint positions of class code: joint list b of a class (the game state's
// class_joints) posed alone, giving the first joint's offset in model space,
// its world position or its world matrix; two tests of the hero against the
// level's cuboids, and the point in front of a moby.
//
// Offsets, world positions and the front point are host single precision;
// the joint matrix is composed in console arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/core/console_float.hpp"

namespace qz::game {

struct GameState;
struct MobyArray;
struct MobyRecord;
struct ServicesContext;

using HostVec4 = std::array<float, 4>;

// The first joint of list b posed with the moby's animation, its translation
// times scale / 1024 (w as posed); (0, 0, 0, 1) when the class lacks the
// list or its animation data.
HostVec4 class_joint_offset(const ServicesContext& ctx, uint64_t slot, uint32_t b);
// position + o.x row 0 + o.y row 1 + o.z row 2 of the world matrix; the
// moby's position when the class lacks the list.
HostVec4 moby_joint_world(const ServicesContext& ctx, uint64_t slot, uint32_t b);
// moby_joint_world of every list in bs, from one pose of the skeleton.
std::vector<HostVec4> moby_joints_world(const ServicesContext& ctx, uint64_t slot, std::span<const uint32_t> bs);
// The posed joint composed with the moby's rotation, position and scale
// (console arithmetic); the moby's own rows and (position, 1.0) without a
// usable list or class data. `cls` replaces the provider's data when given.
Ps2Mat4 moby_class_joint_pose(const ServicesContext& ctx, uint64_t slot, uint32_t b,
                              const formats::MobyBindPose* cls);
// moby_class_joint_pose of every list in bs (the provider's class data),
// from one pose of the skeleton.
std::vector<Ps2Mat4> moby_class_joint_poses(const ServicesContext& ctx, uint64_t slot, std::span<const uint32_t> bs);

// The model-space first joints of the lists bs, posed together, into out
// (at least one per list; none for a list the class lacks, or for all
// without class data); then the world position and one of the three rotation
// rows (0..2) of the composed pose of one of them at the moby's matrix and
// position of the moment: what moby_joints_world and moby_class_joint_poses
// give, from one pose the caller may keep while the moby's animation stays
// where it was.
// With `rows` (a mask per list, bit r for row r) only those rows of each
// joint are taken, the others left zero.
void moby_posed_joints(const ServicesContext& ctx, uint64_t slot, std::span<const uint32_t> bs,
                       std::span<std::optional<Ps2Mat4>> out, std::span<const uint8_t> rows = {});
HostVec4 posed_joint_world(const MobyRecord& m, const std::optional<Ps2Mat4>& joint);
Ps2Vec posed_joint_pose_row(const MobyRecord& m, const std::optional<Ps2Mat4>& joint, uint32_t row);
// The whole composed pose of such a joint (what moby_class_joint_poses gives).
Ps2Mat4 posed_joint_pose(const MobyRecord& m, const std::optional<Ps2Mat4>& joint);

// Whether the hero stands inside level cuboid j (each coordinate in its space
// within [-1, 1]); false for j < 0 or a missing cuboid.
bool hero_in_cuboid(const ServicesContext& ctx, int32_t j);
// The same test for any point.
bool point_in_level_cuboid(const ServicesContext& ctx, int32_t j, const std::array<float, 3>& point);
// With the private byte at n + 8 equal to 1 and the cuboid named by the
// private i32 at k holding the hero: 255.0 at private offset n + 12, else the
// default.
void hero_in_cuboid_store(ServicesContext& ctx, uint64_t slot, uint64_t n, uint64_t k, Ps2Float fallback);

// Writes the game state's front point: 2.5 units ahead of the moby along
// its heading, facing back (heading + pi, wrapped into [-pi, pi)).
void moby_front_point(GameState& game, const MobyArray& table, uint64_t slot);

}  // namespace qz::game
