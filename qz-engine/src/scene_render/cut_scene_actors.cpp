/*
 * Brings a cut-scene's actors into the level, poses them each frame and removes them again.
 * Spawning resolves each actor's class through the host, reserves it a range of the joint palette
 * and a sequence slot, makes its entities and, given a moby table, takes it a moby slot. Posing
 * then streams in the current chunk's sequences and rebuilds the palette and instance bytes,
 * reading scale, light and joint manipulators back from the live moby slots. Two list functions
 * export the actors for other code, and release gives back the slots and entities. Actors are
 * matched to scene records and poses by index, so their order must not change.
 */
#include "qz-engine/src/scene_render/cut_scene_actors.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine {

namespace {

constexpr uint32_t kActorAsksFading = 0x8, kActorAsksAdditive = 0x200;

// The result is only the word for a warning, and null means nothing special was asked. With both
// bits set (0x208) the answer is Additive.
const char* scene_actor_mode_asked(uint32_t flags) {
    // As the moby renderer reads the flags: Additive before Fading.
    if ((flags & kActorAsksAdditive) != 0) return "Additive";
    if ((flags & kActorAsksFading) != 0) return "Fading";
    return nullptr;
}

// The index is checked against the table on each use because the table can change while the scene
// runs, and a slot whose moby was removed no longer counts.
bool scene_actor_slot_live(const game::MobyArray* table, const SceneActor& a) {
    return table && a.moby && *a.moby < table->size() && table->records[*a.moby].state < game::moby_state::kRemovedStatic;
}

// The lighting fields of a moby slot: its light selector and colour.
struct SceneActorLight {
    uint32_t selector = 0;
    std::array<uint8_t, 3> colour = kSceneActorColour;
};

SceneActorLight scene_actor_light_of(const game::MobyRecord& m) {
    return {m.render_word, {m.colour[0], m.colour[1], m.colour[2]}};
}

void scene_actors_take_slots(SceneActorSet& set, const SceneActorGame& game, std::vector<std::string>& warnings) {
    game::MobyArray& table = *game.table;
    SceneActorLight light;
    // Copied by value before the loop, since the spawns below write into the same table. If the
    // hero's index is outside it, the default light stays.
    if (game.hero_moby < table.size()) light = scene_actor_light_of(table.records[game.hero_moby]);
    for (SceneActor& a : set.actors) {
        if (a.class_id == 0) continue;
        game::SlotSpawn spawn;
        // A wider id is not cast, since cutting it to 16 bits would spawn a moby of some other
        // class.
        if (a.class_id <= 0xFFFF) {
            const auto id = static_cast<uint16_t>(a.class_id);
            spawn = game::moby_slot_spawn(table, id, game.spawn_template ? game.spawn_template(id) : std::nullopt,
                                          game.frame);
        }
        if (!spawn.taken) {
            warnings.push_back(fmt::format("no free moby slot for actor class {}", a.class_id));
            continue;
        }
        game::MobyRecord& m = table[spawn.slot];
        // Sets the low three bits and keeps the other flags the spawn gave the record.
        m.flags = static_cast<uint16_t>(m.flags | 0x7);
        m.state = 0;
        m.render_word = light.selector;
        std::copy(light.colour.begin(), light.colour.end(), m.colour.begin());
        a.moby = spawn.slot;
    }
}

}  // namespace

std::array<float, 16> scene_actor_root(float scale, const std::array<float, 3>& p) {
    // The 1024 is divided out here, so at scale 1 a mesh point (0, 0, 1024) ends one unit up the
    // render y axis. A position (1, 2, 3) becomes (1, 3, -2).
    const float k = scale / 1024.0f;
    // The columns: console x, y and z in render axes, then the position.
    return {k, 0, 0, 0, 0, 0, -k, 0, 0, k, 0, 0, p[0], p[2], -p[1], 1};
}

Res<SceneActorSpawnReport> scene_actors_spawn(SceneActorSet& set, const formats::CutScene& scene,
                                              SceneActorHost& host, const SceneActorGame& game) {
    // The reset only drops the records, so a set that still owns entities or moby slots must go
    // through scene_actors_release first. All class lookups come before the first entity is made,
    // so a ship that fails to load returns with the set empty and no entity to undo.
    set = SceneActorSet{};
    SceneActorSpawnReport report;
    std::vector<SceneActor> actors;
    std::vector<std::optional<SceneActorClass>> classes;
    std::map<uint32_t, SceneActorClass> ships;
    std::map<uint32_t, uint32_t> per_class;  // actors set up so far, by class
    uint32_t total = 0;
    const std::vector<formats::SceneActor>& records = qz::at(scene.chunks, 0).actors;
    for (const formats::SceneActor& record : records) {
        const uint32_t c = record.class_id;
        std::optional<SceneActorClass> cls;
        if (const SceneActorClass* found = host.level_class(c)) {
            cls = *found;
        } else if (c >= kSceneShipFirst && c <= kSceneShipLast) {
            // Ships are remembered by class for this call, so two actors of one ship load its file
            // once.
            if (auto it = ships.find(c); it != ships.end()) {
                cls = it->second;
            } else {
                QZ_TRY(SceneActorClass ship, host.ship_class(c));
                cls = ships.emplace(c, std::move(ship)).first->second;
            }
        }
        SceneActor a;
        a.class_id = c;
        if (cls && cls->data) {
            if (const char* mode = scene_actor_mode_asked(cls->flags))
                report.warnings.push_back(fmt::format("actor class {} asks for {}; drawn plain", c, mode));
            std::shared_ptr<formats::MobyBindPose>& shared = set.class_map[c];
            // A copy of the level's bind pose, shared by the actors of the class: the scene's
            // sequences are written into it and must not end up in the level's own data.
            if (!shared) shared = std::make_shared<formats::MobyBindPose>(*cls->data);
            a.class_record = shared;
            // Each actor streams into a slot of its own past the class's
            // sequences, so that two actors of a class never share one.
            const uint64_t slot = uint64_t{cls->data->sequences.size()} + per_class[c]++;
            // With 12 sequences in the class, its first actor gets slot 12 and its second slot 13,
            // and the list grows to 14 entries. Slot numbers are 8 bits wide: 254 is the last one
            // handed out, and later actors are given 255 without the list growing for them.
            if (slot < 255) {
                a.sequence_slot = static_cast<uint8_t>(slot);
                if (shared->sequences.size() <= slot) shared->sequences.resize(static_cast<size_t>(slot) + 1);
            } else {
                a.sequence_slot = 255;
            }
            a.scale = cls->scale.to_host();
            // The larger of the two counts, so that the actor's palette range covers each joint
            // the mesh refers to as well as each one the pose produces.
            a.joint_count = std::max(cls->mesh_joints, cls->data->joint_count);
        } else {
            report.warnings.push_back(fmt::format("actor class {} is not on this level: not drawn", c));
            // An actor that cannot be drawn still gets a record and an empty pose, because leaving
            // it out would shift the later actors against their poses. The reset also covers a
            // class found without data, so the host is given no class for it.
            a.class_record = std::make_shared<formats::MobyBindPose>();
            cls.reset();
        }
        // The running total gives each actor its own palette range: actors of 40 and 25 joints
        // start at 0 and 40, and the total is 65.
        a.joint_base = total;
        total = game::strict_add(total, a.joint_count);
        actors.push_back(std::move(a));
        classes.push_back(std::move(cls));
    }
    // Room for at least one record, so a scene without actors still has a non-empty instance
    // buffer.
    set.instances.assign(std::max<size_t>(actors.size(), 1) * kSceneActorRecordBytes, 0);
    set.palette = identity_matrix_vec(total);
    for (size_t k = 0; k < actors.size(); ++k) {
        SceneActor& a = actors[k];
        const SceneActorClass* cls = classes[k] ? &*classes[k] : nullptr;
        a.entities = std::make_shared<const std::vector<platform::Entity>>(host.spawn_entities(k, cls));
        report.lines.push_back(fmt::format("scene: actor {}: class {} ({} joints, streamed sequence in slot {}), {} entities\n",
                                           k, a.class_id, a.joint_count, a.sequence_slot, a.entities->size()));
    }
    set.actors = std::move(actors);
    set.joint_total = total;
    // Done after the actors have moved into the set, since the slot indices are written to the
    // set's own records.
    if (game.table) scene_actors_take_slots(set, game, report.warnings);
    return report;
}

void scene_actors_pose(SceneActorSet& set, const formats::CutScene& scene,
                       std::span<const game::SceneActorKey> poses, const game::MobyArray* table,
                       const SceneActorLighting& lighting) {
    // Starts as identity for all joints of the set, so an actor left without a pose this frame has
    // identity matrices and not stale ones.
    std::vector<uint8_t> palette = identity_matrix_vec(set.joint_total);
    std::vector<uint8_t> instances;
    const size_t count = std::min(poses.size(), set.actors.size());
    instances.reserve(count * kSceneActorRecordBytes);
    const formats::MobyLightMatrix frame = scene_actor_light_frame(0.0f);
    for (size_t k = 0; k < count; ++k) {
        SceneActor& a = set.actors[k];
        const game::SceneActorKey& key = poses[k];
        formats::MobyBindPose& cls = *a.class_record;
        // The sequence is copied only when the actor's chunk changes. Its frames then index that
        // copy, so the copy has to be in place before the pose is evaluated.
        if (a.cached_chunk != key.chunk) {
            const formats::SceneChunk& chunk = qz::at(scene.chunks, static_cast<size_t>(key.chunk));
            const formats::SceneActor& record = qz::at(chunk.actors, static_cast<size_t>(key.actor));
            if (a.sequence_slot < cls.sequences.size()) cls.sequences[a.sequence_slot] = record.sequence;
            a.cached_chunk = key.chunk;
        }
        // Current and target name the same sequence, so the weight blends between two frames of
        // one sequence: frames 3 and 4 with weight 0.5 give the pose halfway.
        a.pose = formats::MobyAnimState{};
        a.pose.phase = key.weight;
        a.pose.speed = formats::Ps2Float::from_host(1.0f);
        a.pose.current_sequence = a.sequence_slot;
        a.pose.target_sequence = a.sequence_slot;
        a.pose.current_frame = key.key;
        a.pose.next_frame = key.next_key;
        // A live moby slot's joint manipulators (the game logic's) go into
        // the pose, its scale and lighting into the record.
        const game::MobyRecord* slot = scene_actor_slot_live(table, a) ? &table->records[*a.moby] : nullptr;
        std::vector<formats::JointManipulator> manips;
        if (slot)
            for (const game::JointManipulator& m : slot->manipulators) manips.push_back(gameplay::pose_manipulator(m));
        if (a.joint_count > 0)
            scene_actor_put_matrices(palette, a.joint_base, a.joint_count,
                                     formats::evaluate_pose(cls, a.pose, nullptr, {}, manips));

        // Without a live slot the actor gets the default light and keeps the last scale it had.
        SceneActorLight light;
        if (slot) {
            a.scale = slot->scale.to_host();
            light = scene_actor_light_of(*slot);
        }
        std::optional<formats::MobyLightMatrices> lit;
        if (lighting.lights) {
            // Packed with the first channel in the low byte: (0x10, 0x20, 0x30) becomes 0x302010.
            const uint32_t ambient = uint32_t{light.colour[0]} | uint32_t{light.colour[1]} << 8 |
                                     uint32_t{light.colour[2]} << 16;
            lit = formats::light_matrices(frame, *lighting.lights, light.selector, ambient, 128);
        }
        a.position = {key.x, key.y, key.z};
        const std::array<float, 16> root =
            scene_actor_root(a.scale, {key.x.to_host(), key.y.to_host(), key.z.to_host()});
        const std::array<uint8_t, kSceneActorRecordBytes> r = scene_actor_record(root, a.joint_base, lit ? &*lit : nullptr);
        instances.insert(instances.end(), r.begin(), r.end());
    }
    // Both buffers are built aside and replaced together, so the joint bases in the records always
    // go with the palette beside them.
    set.palette = std::move(palette);
    set.instances = std::move(instances);
}

std::vector<CutSceneActor> scene_actors_cut_list(const SceneActorSet& set) {
    std::vector<CutSceneActor> out;
    out.reserve(set.actors.size());
    for (const SceneActor& a : set.actors) {
        CutSceneActor c;
        // A separate flag, because 0 is also a valid moby index.
        c.has_moby = a.moby ? 1 : 0;
        c.moby = a.moby.value_or(0);
        c.position = a.position;
        c.phase_word = a.pose.phase.bits;
        // Four bytes, lowest first: sequence, frame, target sequence, next frame. Sequence 12
        // going from frame 3 to 4 gives 0x040C030C.
        c.anim_word = uint32_t{a.pose.current_sequence} | uint32_t{a.pose.current_frame} << 8 |
                      uint32_t{a.pose.target_sequence} << 16 | uint32_t{a.pose.next_frame} << 24;
        c.class_record = a.class_record;
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<game::SceneActor> scene_actors_game_list(
    const SceneActorSet& set, const std::map<uint16_t, std::vector<std::vector<uint8_t>>>& class_joints) {
    std::vector<game::SceneActor> out;
    out.reserve(set.actors.size());
    for (const SceneActor& a : set.actors) {
        game::SceneActor g;
        g.moby = a.moby;
        g.class_data = a.class_record;
        g.class_id = game::wrapping_cast<uint16_t>(a.class_id);
        // The id above is wrapped to 16 bits, so 0x10005 would read as 5; the test keeps such an
        // actor from getting class 5's joint lists.
        if (a.class_id <= 0xFFFF)
            if (auto it = class_joints.find(g.class_id); it != class_joints.end())
                g.joint_lists = std::make_shared<const std::vector<std::vector<uint8_t>>>(it->second);
        g.anim = a.pose;
        g.position = {a.position[0].to_host(), a.position[1].to_host(), a.position[2].to_host()};
        g.scale = a.scale;
        out.push_back(std::move(g));
    }
    return out;
}

void scene_actors_release(SceneActorSet& set, SceneActorHost& host, const SceneActorGame& game) {
    for (const SceneActor& a : set.actors) {
        // A slot past the table (the table changed under the scene) is skipped.
        if (a.moby && game.table && game.state && *a.moby < game.table->size())
            game::despawn_moby_at(*game.table, *game.state, *a.moby, game.frame);
    }
    // The actors are taken out of the set before their entities go, so a second release finds none
    // left and despawns nothing twice.
    std::vector<SceneActor> actors = std::exchange(set.actors, {});
    for (const SceneActor& a : actors)
        if (a.entities && !a.entities->empty()) host.despawn_entities(*a.entities);
    set.instances.clear();
    set.palette.clear();
}

namespace {

SceneActorClass scene_actor_class_at(const LevelData& level, size_t index, const SceneActorTemplates& templates) {
    const formats::LevelMobyClass& c = qz::at(level.mobys.classes, index);
    SceneActorClass out;
    out.class_id = game::narrow<uint32_t>(c.class_id);
    out.data = qz::at(level.class_data, index);
    // The highest joint index plus one is the count: a mesh that uses joints up to 31 needs 32
    // matrices.
    out.mesh_joints = uint32_t{moby_max_joint_index(c.cls)} + 1;
    // The class's spawn data: the flags it gives its mobys and its scale.
    if (templates && out.class_id <= 0xFFFF) {
        if (const std::optional<game::MobySpawnTemplate> t = templates(static_cast<uint16_t>(out.class_id))) {
            out.flags = t->extra_flags;
            out.scale = t->scale;
        }
    }
    return out;
}

}  // namespace

const SceneActorClass* LevelSceneActorHost::level_class(uint32_t class_id) {
    // A class that is not found leaves an empty entry, so the level is searched only once per id.
    auto [it, fresh] = found_.try_emplace(class_id);
    if (fresh) {
        // The level's last record of the id, as the moby spawn's class map
        // keeps it, so that an actor is drawn with the class its moby gets;
        // a record without joint data gives none.
        const std::vector<formats::LevelMobyClass>& classes = level_.mobys.classes;
        for (size_t i = classes.size(); i-- > 0;) {
            if (classes[i].class_id < 0 || uint32_t(classes[i].class_id) != class_id) continue;
            if (i < level_.class_data.size() && level_.class_data[i])
                it->second = scene_actor_class_at(level_, i, templates_);
            break;
        }
    }
    return it->second ? &*it->second : nullptr;
}

Res<SceneActorClass> LevelSceneActorHost::ship_class(uint32_t class_id) {
    // Checked first because the subtraction below would wrap for a lower id and name a file that
    // is no ship.
    if (class_id < kSceneShipFirst || class_id > kSceneShipLast)
        return Err{Error(fmt::format("class {} is not a ship (530 to 533)", class_id)).context("parsing the ship class")};
    // The file number counts from 530 but the ship number from 531: class 532 reads 002.bin and is
    // added as ship 1.
    const uint32_t file = class_id - kSceneShipFirst;
    QZ_TRY(std::vector<uint8_t> bytes,
           read_data_file(data_dir_, data_dir_ / fmt::format("global/spaceships/{:03}.bin", file)));
    // The level's ship routine numbers its ships from class 531: the ship
    // of class c is its ship c - 531 (530 wraps to the word below 0).
    QZ_TRY(uint64_t index, add_ship_assets(bytes, class_id - 531u, level_));
    SceneActorClass cls = scene_actor_class_at(level_, static_cast<size_t>(index), templates_);
    // Replaces the empty entry an earlier failed search may have left, so level_class finds the
    // ship from now on.
    found_[class_id] = cls;
    return cls;
}

std::vector<platform::Entity> LevelSceneActorHost::spawn_entities(size_t k, const SceneActorClass* cls) {
    // A host without the callback, or an actor without a class, simply has no entities; the spawn
    // goes on with an empty list.
    if (!cls || !entities_) return {};
    return entities_(k, *cls);
}

void LevelSceneActorHost::despawn_entities(std::span<const platform::Entity> entities) {
    if (despawn_) despawn_(entities);
}

}  // namespace qz::engine
