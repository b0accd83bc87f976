/*
 * Gives actor slots private copies of their class's animation data, so that a scene animation can
 * be installed without touching the shared class. The copies live in travel.pose_cache, indexed by
 * slot and valid for one travel.chunk. actor_pose builds or reuses an entry, patch_actor_pose then
 * swaps the installed sequence in place, and actor_joint_matrix goes through actor_pose again, so
 * it sees the patched pose while the chunk stays the same.
 */
#include "qz-game/src/travel/space/actor_poses.hpp"

#include <vector>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/services/bounds.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/travel/pose_frames.hpp"

namespace qz::game {

namespace {

// The scene's own class table wins, but an entry there without animation data falls through to the
// provider. Null when neither has the class.
const formats::MobyBindPose* class_anim_of(const SpaceTravel& travel, const MobyClassProvider& classes,
                                           uint16_t class_id) {
    const auto found = travel.scene_classes.find(class_id);
    if (found != travel.scene_classes.end() && found->second.anim) return found->second.anim.get();
    return classes.class_data(class_id);
}

}  // namespace

// class_id and scene_animation count only while the entry is being built. A later call for the
// same chunk gets the entry as it stands, patched or not.
std::optional<ActorPose> actor_pose(SpaceTravel& travel, const MobyClassProvider& classes, uint64_t slot,
                                    uint32_t class_id, const formats::MobySequence* scene_animation) {
    if (travel.pose_cache.size() <= slot) travel.pose_cache.resize(strict_add(slot, uint64_t{1}));
    ActorPoseEntry& entry = qz::at(travel.pose_cache, slot);
    if (entry.state == pose_entry::kEmpty || entry.chunk != travel.chunk) {
        const uint16_t id = wrapping_cast<uint16_t>(class_id);
        const formats::MobyBindPose* source = class_anim_of(travel, classes, id);
        if (!source) return std::nullopt;
        // The class data is copied because the next steps resize and overwrite its sequences.
        auto copy = std::make_shared<formats::MobyBindPose>(*source);
        const std::optional<MobySpawnTemplate> spawn = classes.class_spawn_template(id);
        // With five sequences and no template the animation goes to index 5 and the list grows to
        // six; with a template naming 2 it replaces sequence 2.
        const uint64_t sequence = spawn ? uint64_t{spawn->anim_mode} : uint64_t{copy->sequences.size()};
        if (copy->sequences.size() <= sequence) copy->sequences.resize(strict_add(sequence, uint64_t{1}));
        qz::at(copy->sequences, sequence) =
            scene_animation ? std::optional<formats::MobySequence>(*scene_animation) : std::nullopt;
        // State kBuilt makes the next patch install its key, even key 0, which equals the stored
        // patched_key.
        entry = ActorPoseEntry{std::move(copy), travel.chunk, narrow<uint8_t>(sequence), pose_entry::kBuilt, 0};
    }
    if (entry.state == pose_entry::kEmpty || !entry.pose) return std::nullopt;
    return entry.pose;
}

void attach_actor_pose(MobyArray& table, GameState& game, uint64_t moby, const ActorPose& pose) {
    MobyRecord& m = table[moby];
    moby_update_bounds(m, pose.get());
    spatial_grid_make_mut(game.spatial_grid);
    moby_grid_upkeep(game, m, moby);
}

// The slot must already be in the cache, since this does not grow it as actor_pose does.
void patch_actor_pose(SpaceTravel& travel, uint64_t slot, std::span<const formats::MobyFrame> key_frames, uint64_t key) {
    ActorPoseEntry& entry = qz::at(travel.pose_cache, slot);
    if (!entry.pose) return;
    if (entry.state == pose_entry::kPatched && entry.patched_key == key) return;
    std::optional<formats::MobySequence> frame = scene_actor_frame_pose(*entry.pose, key_frames, key);
    // The engine may hold the copy: it is changed only when held here alone.
    if (entry.pose.use_count() != 1) entry.pose = std::make_shared<formats::MobyBindPose>(*entry.pose);
    if (entry.sequence < entry.pose->sequences.size()) qz::at(entry.pose->sequences, entry.sequence) = std::move(frame);
    entry.state = pose_entry::kPatched;
    entry.patched_key = key;
}

std::optional<Ps2Mat4> actor_joint_matrix(SpaceTravel& travel, ServicesContext& ctx, uint64_t slot, uint32_t class_id,
                                          const formats::MobySequence* scene_animation, uint64_t moby, uint64_t list) {
    const uint16_t id = wrapping_cast<uint16_t>(class_id);
    const std::vector<std::vector<uint8_t>>* lists = nullptr;
    const auto scene = travel.scene_classes.find(id);
    // A class found in the scene table uses that table's lists alone: a list absent there is not
    // looked up in the game state.
    if (!travel.scene_classes.empty() && scene != travel.scene_classes.end()) {
        lists = &scene->second.joint_lists;
    } else {
        const auto level = ctx.game.class_joints.find(id);
        if (level != ctx.game.class_joints.end()) lists = &level->second;
    }
    // The empty test also protects joints.back() below, which needs at least one joint.
    if (!lists || list >= lists->size() || qz::at(*lists, list).empty()) return std::nullopt;
    const formats::PoseJointList joints = qz::at(*lists, list);

    const std::optional<ActorPose> pose = actor_pose(travel, ctx.classes, slot, class_id, scene_animation);
    if (!pose) return std::nullopt;
    // A list ending on a joint the class lacks poses nothing: no matrix, as
    // for a missing list.
    if (joints.back() >= (*pose)->joint_count) return std::nullopt;
    const MobyRecord& m = ctx.table[moby];
    const Ps2Mat4 posed = formats::pose_joints_in_lists(**pose, m.anim, nullptr, joints);
    const Ps2Mat34 rows{Ps2Vec{m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]},
                        Ps2Vec{m.matrix[4], m.matrix[5], m.matrix[6], m.matrix[7]},
                        Ps2Vec{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]}};
    return formats::ps2_matrix_compose_offset(posed, rows, m.position, m.scale);
}

}  // namespace qz::game
