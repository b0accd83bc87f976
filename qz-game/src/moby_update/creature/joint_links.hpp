// Points and mobys tied to joints and to each other: the joints of posed
// scene and effect models, the leg joints of walker creatures, a gunner's
// weapon held at its parent's joint, three children set onto their parent,
// and an animation switched straight to a sequence.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::game {

struct ServicesContext;

// A posed model of the scene and effect code: the class it shows, its joint
// lists (each a list of joints), its animation state, position and scale.
struct PosedModel {
    uint32_t word_a = 0;
    uint32_t word_b = 0;
    const formats::MobyBindPose* model_class = nullptr;
    std::vector<std::vector<uint8_t>> joint_lists;
    formats::MobyAnimState anim{};
    std::array<float, 3> position{};
    float scale = 0.0f;
};

// The model's position plus joint list n's translation times scale / 1024,
// and the translation's fourth word; the position itself (fourth word 1.0)
// for a list past the model's lists or an empty one.
std::array<float, 4> joint_world_position(const PosedModel& model, uint64_t n);
// Rows 0 to 2 the list's rotation rows (not scaled), row 3 as above.
formats::Ps2Mat4 joint_pose_matrix(const PosedModel& model, uint64_t n);

// The six joint numbers of a leg set: the private bytes at base + each
// offset (all six positions checked against the block first).
std::array<uint64_t, 6> leg_joint_ids(const std::array<uint64_t, 6>& offsets, const ServicesContext& ctx, uint64_t moby,
                                      uint64_t base);
// The world positions of six joints of the moby, in order.
std::array<std::array<float, 4>, 6> leg_joint_positions(const std::array<uint64_t, 6>& joints,
                                                        const ServicesContext& ctx, uint64_t moby);

// The class-499 child named by the link word at `link_offset` (index + 1)
// placed at joint 1 of the parent, or spawned there when the link names no
// moby of the array.
void joint_child_follow(ServicesContext& ctx, uint64_t parent, uint64_t link_offset);

// Records where the carrier's attached mobys are relative to it: the
// `count` 48-byte entries at `offset` (as moby_place_attached reads them)
// get each named moby's position in the carrier's axes, its fourth position
// word less the carrier's and its rotation relative to the carrier. Entries
// naming no moby are skipped; the loop stops quietly at the block's end.
void moby_capture_attached(ServicesContext& ctx, uint64_t carrier, uint64_t offset, uint32_t count);

// The three children named by the link words at 20, 24 and 28 set onto the
// parent, pushed out along their forward axes and pitched by the private
// parameters at 32 and 36.
void place_child_trio(ServicesContext& ctx, uint64_t parent);

// The moby's animation straight on sequence s of its class, without a blend.
void moby_set_anim_sequence(ServicesContext& ctx, uint64_t moby, uint8_t sequence);

}  // namespace qz::game
