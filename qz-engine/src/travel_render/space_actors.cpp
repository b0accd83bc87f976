/*
 * Builds, poses, hides and removes the mobys shown during space travel. travel_actors_system
 * drives the work: when the scene or the flight kind changes it has load_ship_class turn the
 * scene's actor slots into classes, joint ranges and entities, all kept in a SpaceActorBlock. On
 * later frames it turns the travel's key frames into actor states and animates them through the
 * SceneMobySet held by TravelActorSet, which is kept in step with the block. travel_layer_switch
 * works apart from this, changing cameras and layers when the flight overlay value changes.
 */
#include "qz-engine/src/travel_render/space_actors.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/log.hpp"
#include "platform/src/material.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_anim/scene_mobys.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/moby_render/moby_commands.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/scene_render/cut_scene_actors.hpp"
#include "qz-engine/src/travel_render/travel_hide.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_spawn.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::engine::travel_render {

using platform::Entity;
using platform::Visibility;
using platform::World;
namespace fs = std::filesystem;

namespace {

// Ship classes run from 530 to 537 with 534 left out. The ids below the gap use the first blob of
// a ship file, those above it the second.
constexpr uint32_t kSpaceShipFirstClass = 530, kSpaceShipSecondBlobClass = 535, kSpaceShipLastClass = 537;
constexpr uint32_t kSpaceShipGapClass = 534;

// One slot's class as the build resolved it: a record of the level's class
// list, or a gadget's record of its own.
struct SpaceActorResolved {
    // An index, not a pointer, because adding a ship appends to the level's classes and may move
    // their storage. A resolved slot has either this or gadget_record set, not both.
    std::optional<size_t> level_record;
    std::optional<formats::LevelMobyClass> gadget_record;
    // Shared with the level's class data for level and ship classes, and made afresh for a gadget.
    std::shared_ptr<const formats::MobyBindPose> anim;
    bool variant = false;
    bool gadget() const { return gadget_record.has_value(); }
};

// The level's last class record of the id that has joint data.
std::optional<size_t> space_actor_level_class(const LevelData& level, uint32_t class_id) {
    const std::vector<formats::LevelMobyClass>& classes = level.mobys.classes;
    // The walk from the end stops at the first record with this id. If that one has no joint data
    // the answer is none, even when an earlier record of the same id has some.
    for (size_t i = classes.size(); i-- > 0;) {
        // Negative ids are skipped before the cast, since -1 would become 4294967295 and could
        // match a large class_id.
        if (classes[i].class_id < 0 || static_cast<uint32_t>(classes[i].class_id) != class_id) continue;
        if (i < level.class_data.size() && level.class_data[i]) return i;
        return std::nullopt;
    }
    return std::nullopt;
}

// The ship's class block parsed with its sequences, its texture added to the
// level's moby textures (always a new entry, one above the largest index in
// use) and the class appended to the level's classes; its index there.
Res<size_t> space_actor_add_ship(LevelData& level, const fs::path& data_dir, uint32_t class_id,
                                 const SpaceShipSource& source) {
    // The file number is padded to three digits: file 2 is read from global/spaceships/002.bin.
    QZ_TRY(std::vector<uint8_t> bytes,
           read_data_file(data_dir, data_dir / fmt::format("global/spaceships/{:03}.bin", source.file)));
    QZ_TRY(formats::SpaceshipFile parts, with_context(formats::read_spaceship_file(bytes), "reading the spaceship file"));
    QZ_TRY(uint64_t index, add_ship_class(std::move(parts), source.blob, game::narrow<int32_t>(class_id), level));
    return game::narrow<size_t>(index);
}

// The level's placed hero (the first instance of class 0): its light word
// and the low bytes of its colour words.
SpaceActorTint space_actor_hero_tint(const LevelData& level) {
    // Only the first class 0 instance counts. A colour word keeps its low 8 bits, so 0x180 gives
    // 0x80. A level without such an instance gives a default tint.
    for (const formats::MobyInstanceRecord& r : level.moby_instances) {
        if (r.i32(moby_instance::kClassId) != 0) continue;
        return {r.u32(moby_instance::kLightWord),
                {static_cast<uint8_t>(r.u32(moby_instance::kRed) & 0xff),
                 static_cast<uint8_t>(r.u32(moby_instance::kGreen) & 0xff),
                 static_cast<uint8_t>(r.u32(moby_instance::kBlue) & 0xff)}};
    }
    return {};
}

// Takes the larger of the class's own count and its highest joint index plus one. A count of 20
// with a highest index of 24 gives 25, which keeps that index inside the actor's own joint range.
uint32_t space_actor_joint_count(const formats::MobyClass& cls) {
    return std::max<uint32_t>(cls.joint_count(), uint32_t{moby_max_joint_index(cls)} + 1);
}

// The spawned entities of one actor: hidden until posed, of the mesh kind the
// travel hiding leaves shown, on the given layers.
std::vector<Entity> space_actor_spawn(World& world, MobyGroupRenderState& state, const LevelData& level,
                                      const formats::LevelMobyClass& record, uint64_t slot,
                                      const std::optional<platform::RenderLayers>& layers) {
    std::optional<MobySpawnAssets> assets = moby_spawn_assets(world, level.textures);
    // Without the spawn assets the actor stays in the block with an empty entity list, and the
    // build is not treated as failed.
    if (!assets) return {};
    platform::Commands& commands = world.commands();
    std::vector<Entity> entities =
        spawn_moby_render_entities(state.cache, *assets, level.mobys, record, game::narrow<uint32_t>(slot),
                                   platform::Transform{}, fmt::format("space actor {}", slot));
    for (const Entity e : entities) {
        // These inserts go through the command queue, which is why travel_actors_system waits
        // until each entity has a Visibility before it poses them.
        commands.insert(e, Visibility::Hidden);
        commands.insert(e, MobyMeshKind{kTravelShownMeshKind});
        if (layers) commands.insert(e, *layers);
    }
    return entities;
}

// A tint's colour as a light colour: red + green x 256 + blue x 65536.
uint32_t space_actor_tint_colour(const SpaceActorTint& tint) {
    // For example, colour bytes 0x10, 0x20, 0x30 give 0x302010. Each byte is widened first so the
    // shifts work on 32 bits.
    return uint32_t{tint.colour[0]} | uint32_t{tint.colour[1]} << 8 | uint32_t{tint.colour[2]} << 16;
}

// A value that already matches is not written again. An entity without a Visibility is given one
// through the command queue.
void space_actor_set_visibility(World& world, const SpaceActor& a, Visibility v) {
    for (const Entity e : a.entities) {
        if (Visibility* now = world.get_mut<Visibility>(e)) {
            if (*now != v) *now = v;
        } else {
            world.commands().insert(e, v);
        }
    }
}

}  // namespace

// Three outcomes: an error for 534, a source for a ship, and an empty optional for other classes,
// which the caller then looks up among the gadgets. Class 532 gives file 2 with blob 0 and class
// 536 gives file 2 with blob 1, while file 0 is reached only through 530.
Res<std::optional<SpaceShipSource>> space_ship_source(uint32_t class_id) {
    if (class_id == kSpaceShipGapClass)
        return Err{Error(fmt::format("class {} is not a spaceship class", class_id))};
    if (class_id >= kSpaceShipFirstClass && class_id < kSpaceShipGapClass)
        return std::optional<SpaceShipSource>{SpaceShipSource{class_id - kSpaceShipFirstClass, 0, 256}};
    if (class_id >= kSpaceShipSecondBlobClass && class_id <= kSpaceShipLastClass)
        return std::optional<SpaceShipSource>{SpaceShipSource{class_id - kSpaceShipGapClass, 1, 128}};
    return std::optional<SpaceShipSource>{};
}

// Resolves the slots, lays out their joints, then spawns, and returns how many slots resolved. The
// block is written only at the end, so an error leaves its old contents in place, though ship
// classes already added to the level stay there.
Res<uint64_t> load_ship_class(World& world, SpaceActorBlock& block, LevelData& level,
                              std::span<const formats::SceneActor> actors, std::span<const uint32_t> overrides,
                              std::optional<platform::RenderLayers> layers, std::optional<SpaceActorTint> tint,
                              const SpaceActorVariant& variant, const SpaceActorLoad& load) {
    const fs::path data_dir = load.data_dir.empty() ? data_root() : load.data_dir;
    const SpaceActorTint lighting = tint ? *tint : space_actor_hero_tint(level);

    std::vector<std::optional<SpaceActorResolved>> resolved;
    // Read when the first slot needs it and then kept, failure included: a failed read is not
    // tried again, but each slot that needs it warns.
    std::optional<Res<GadgetClassSet>> gadgets;
    for (size_t i = 0; i < actors.size(); ++i) {
        // Overrides go by slot and may be fewer than the actors. With two overrides and three
        // actors, slot 2 keeps the class named in the scene.
        const uint32_t c = i < overrides.size() ? overrides[i] : actors[i].class_id;
        std::optional<SpaceActorResolved> found;
        // The level's own classes come first, then ship files, then gadgets. A ship added for an
        // earlier slot is in the level's list by now, so a second slot of the same class can find
        // it here without reading the file again.
        if (const std::optional<size_t> at = space_actor_level_class(level, c)) {
            found = SpaceActorResolved{at, std::nullopt, qz::at(level.class_data, *at), false};
        } else {
            Res<std::optional<SpaceShipSource>> ship = space_ship_source(c);
            // Class 534 or an unreadable ship file ends the whole build, while a class found
            // nowhere only warns and leaves its slot empty.
            if (!ship.ok()) return Err{Error(ship.error()).context(fmt::format("space actor {}", i))};
            if (*ship) {
                Res<size_t> added = space_actor_add_ship(level, data_dir, c, **ship);
                if (!added.ok())
                    return Err{Error(added.error()).context(fmt::format("space actor {}: ship class {}", i, c))};
                found = SpaceActorResolved{*added, std::nullopt, qz::at(level.class_data, *added), false};
            } else {
                if (!gadgets) gadgets = level_gadget_classes(data_dir, level.level);
                if (!gadgets->ok()) {
                    load.warn(fmt::format("travel: gadget classes: {}\n", gadgets->error().alternate()));
                } else {
                    for (const formats::GadgetClass& g : gadgets->value().gadgets) {
                        if (g.class_id < 0 || static_cast<uint32_t>(g.class_id) != c) continue;
                        auto sequences = formats::parse_moby_sequences(g.bytes, g.cls.sequence_pointers);
                        if (!sequences) {
                            load.warn(fmt::format("travel: gadget {} sequences: {}\n", c, sequences.error().message()));
                            // Leaves found empty, so the warning that the class is not drawn
                            // follows this one.
                            break;
                        }
                        formats::LevelMobyClass record;
                        record.cls = g.cls;
                        record.entry = g.class_entry;
                        record.class_id = g.class_id;
                        found = SpaceActorResolved{
                            std::nullopt, std::move(record),
                            std::make_shared<const formats::MobyBindPose>(
                                formats::moby_class_bind_pose(g.cls, std::move(sequences).value())),
                            variant ? variant(c) : false};
                        break;
                    }
                }
                if (!found)
                    load.warn(fmt::format("travel: space actor class {} is not on this level: not drawn\n", c));
            }
        }
        // Unresolved slots are pushed too, which keeps the index here equal to the actor slot that
        // the key frames use.
        resolved.push_back(std::move(found));
    }

    // The actors' joints, one run over the shared joint buffer.
    std::vector<SpaceActor> made;
    // Each resolved actor starts where the one before it ended, and an unresolved slot takes no
    // joints. Counts of 20, none and 12 give bases 0 and 20 for the first and third slots and a
    // total of 32.
    uint32_t joint_total = 0;
    for (size_t i = 0; i < resolved.size(); ++i) {
        SpaceActor a;
        a.slot = i;
        if (const std::optional<SpaceActorResolved>& r = resolved[i]) {
            const formats::LevelMobyClass& record =
                r->gadget() ? *r->gadget_record : qz::at(level.mobys.classes, *r->level_record);
            a.class_id = static_cast<uint32_t>(record.class_id);
            a.anim = r->anim;
            a.joint_count = space_actor_joint_count(record.cls);
            a.joint_base = joint_total;
            joint_total = game::strict_add(joint_total, a.joint_count);
            a.scale = moby_class::scale(record).to_host();
            // The 16 mode bits are stored low byte first: 0x1234 becomes 0x34, 0x12.
            const uint16_t mode = moby_class::mode_bits(record);
            a.flags = {static_cast<uint8_t>(mode & 0xff), static_cast<uint8_t>(mode >> 8)};
            a.variant = r->variant;
        }
        made.push_back(std::move(a));
    }

    std::shared_ptr<MobyGroupRenderState> state;
    platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>();
    const MobyOcclusion* occlusion = world.resource<MobyOcclusion>();
    // If either resource is absent the state stays null. The actors are still recorded and
    // counted, but no entities are spawned for them.
    if (buffers && occlusion) {
        // Room for at least one record, so an empty actor list does not ask for a buffer of zero
        // bytes.
        std::vector<uint8_t> instances(std::max<size_t>(made.size(), 1) * kSceneActorRecordBytes, 0);
        state = std::make_shared<MobyGroupRenderState>(
            moby_render_state_new(level.mobys.lights ? &*level.mobys.lights : nullptr, std::move(instances),
                                  identity_matrix_vec(joint_total), *buffers, occlusion->cache.fog));
    }
    uint64_t drawn = 0;
    for (size_t i = 0; i < made.size(); ++i) {
        SpaceActor& a = made[i];
        const std::optional<SpaceActorResolved>& r = resolved[i];
        if (!r) continue;
        ++drawn;
        if (!state) continue;
        const formats::LevelMobyClass& record =
            r->gadget() ? *r->gadget_record : qz::at(level.mobys.classes, *r->level_record);
        a.entities = space_actor_spawn(world, *state, level, record, a.slot, layers);
    }
    // A gadget actor takes its variant once all are spawned: a gold weapon's
    // reflecting metal parts switch to their alternate map.
    if (state)
        for (size_t i = 0; i < made.size(); ++i)
            if (resolved[i] && resolved[i]->gadget() && made[i].class_id)
                switch_metal_variant(world.commands(), state->cache, game::narrow<uint32_t>(made[i].slot),
                                     *made[i].class_id, made[i].variant);
    // Only these four fields are replaced. The marks for what was built and posed are left to
    // travel_actors_system.
    block.actors = std::move(made);
    block.render_state = std::move(state);
    block.joint_total = joint_total;
    block.tint = lighting;
    return drawn;
}

// One entry is made for each actor, unresolved ones included, so that an entry's index is also its
// slot. Without a render state the buffer handles keep their defaults.
SceneMobySet space_actor_scene_set(const SpaceActorBlock& block) {
    SceneMobySet set;
    for (const SpaceActor& a : block.actors) {
        SceneMobyEntry e;
        e.entities = a.entities;
        e.default_scale = a.scale;
        e.joint_offset = a.joint_base;
        e.joint_count = a.joint_count;
        set.entries.push_back(std::move(e));
    }
    set.palette_size = block.joint_total;
    set.default_light_word = block.tint.light;
    set.default_colour = space_actor_tint_colour(block.tint);
    if (block.render_state) {
        set.instance_buffer = block.render_state->instance_buffer;
        set.palette_buffer = block.render_state->palette_buffer;
        set.lod_buffer = block.render_state->lod_buffer;
    }
    return set;
}

// Rebuilds the set only when the block no longer matches it, so an unchanged set keeps what it
// holds. The tint is not compared, because travel_actors_system writes the light word and colour
// after this call.
void space_actor_set_follow(SceneMobySet& set, const SpaceActorBlock& block) {
    // The sizes are compared first, which keeps the indexing of set.entries in the loop below
    // within range.
    bool same = set.entries.size() == block.actors.size() && set.palette_size == block.joint_total;
    if (same && block.render_state)
        same = set.instance_buffer == block.render_state->instance_buffer &&
               set.palette_buffer == block.render_state->palette_buffer &&
               set.lod_buffer == block.render_state->lod_buffer;
    for (size_t k = 0; same && k < block.actors.size(); ++k) {
        const SpaceActor& a = block.actors[k];
        const SceneMobyEntry& e = set.entries[k];
        same = e.entities == a.entities && e.joint_offset == a.joint_base && e.joint_count == a.joint_count &&
               e.default_scale == a.scale;
    }
    if (!same) set = space_actor_scene_set(block);
}

void hide_space_actors(World& world, const SpaceActorBlock& block) {
    for (const SpaceActor& a : block.actors) space_actor_set_visibility(world, a, Visibility::Hidden);
}

void despawn_space_actors(World& world, SpaceActorBlock& block) {
    platform::Commands& commands = world.commands();
    for (const SpaceActor& a : block.actors)
        for (const Entity e : a.entities) commands.despawn(e);
    for (const Entity e : block.dropped_entities) commands.despawn(e);
    // The light word outlives the reset and the colour does not. Every other field goes back to
    // its default, the built and posed marks among them.
    const SpaceActorTint tint{block.tint.light, {}};
    block = SpaceActorBlock{};
    block.tint = tint;
}

// Resets the records alone. It has no World to queue commands on; removing the entities is the
// work of despawn_space_actors.
void clear_space_actors(gameplay::TravelState& travel) {
    travel.actors = SpaceActorBlock{};
    travel.key_frames.clear();
}

// Runs in three stages: remove the actors when there is no scene, rebuild them when the scene or
// flight kind has changed, then pose them if there is a new pose.
void travel_actors_system(World& world) {
    gameplay::TravelState* travel = world.resource_mut<gameplay::TravelState>();
    if (!travel) return;
    SpaceActorBlock& block = travel->actors;
    if (!travel->scene || !*travel->scene) {
        if (!block.actors.empty() || !block.dropped_entities.empty()) despawn_space_actors(world, block);
        return;
    }
    const bool flight = travel->space.kind == game::space_kind::kFlight;
    // The flight kind is part of the test because the render layers are given at spawn: the same
    // scene going into or out of flight needs new entities.
    if (!block.built_layer26 || block.built_scene != travel->scene_id || *block.built_layer26 != flight) {
        despawn_space_actors(world, block);
        // Marked before the build and after the despawn, which clears these fields. A build that
        // fails is therefore logged once and not repeated on each frame.
        block.built_scene = travel->scene_id;
        block.built_layer26 = flight;
        const std::optional<platform::RenderLayers> layers =
            flight ? std::optional<platform::RenderLayers>(platform::RenderLayers::layer(kSpaceActorLayer))
                   : std::nullopt;
        std::vector<uint32_t> overrides;
        for (const game::SpaceActorSlot& s : travel->space.actor_slots) overrides.push_back(s.class_id);
        const gameplay::Play* play = world.resource<gameplay::Play>();
        const SpaceActorVariant variant = [play](uint32_t c) {
            if (!play || !play->item_classes) return false;
            for (const auto& [item, class_id] : play->item_classes->entries) {
                // Only items below 37 are considered, and the first one with this class decides.
                // An item past the end of the flags counts as not gold.
                if (class_id != c || item >= 37) continue;
                const std::vector<uint8_t>& flags = play->game.game.gold_weapon_flags;
                return item < flags.size() && flags[item] != 0;
            }
            return false;
        };
        const formats::CutScene& scene = **travel->scene;
        LevelData* level = world.resource_mut<LevelData>();
        if (level && !scene.chunks.empty()) {
            // The actors come from the scene's first chunk. No tint is passed, so the block takes
            // that of the level's placed hero.
            Res<uint64_t> made = load_ship_class(world, block, *level, qz::at(scene.chunks, 0).actors, overrides,
                                                 layers, std::nullopt, variant);
            if (!made.ok()) log_warn("travel", "travel: space actors not drawn: {}", made.error().alternate());
        }
    }
    if (travel->key_frames.empty()) {
        hide_space_actors(world, block);
        return;
    }
    // An unchanged stamp means this pose has already been applied, so new key frames take effect
    // only once pose_stamp changes.
    if (block.posed && block.posed_stamp == block.pose_stamp) return;
    // Actors built this frame are posed once their entities exist.
    for (const SpaceActor& a : block.actors)
        for (const Entity e : a.entities)
            if (!world.get<Visibility>(e)) return;
    // Marked only after the wait above, so a frame that returned early tries the same pose again
    // on the next run.
    block.posed = true;
    block.posed_stamp = block.pose_stamp;
    SpaceActorTint hero = block.tint;
    const gameplay::Play* play = world.resource<gameplay::Play>();
    const game::MobyArray* table = play ? &play->game.tick.mobys : nullptr;
    // The test of play must come first, because table is null without it. If the hero's index is
    // outside the table, the block's tint is used.
    if (play && play->hero_moby < table->size()) {
        const game::MobyRecord& m = (*table)[play->hero_moby];
        hero = {m.render_word, {m.colour[0], m.colour[1], m.colour[2]}};
    }
    // The travel's actors are the moby table's: each posed from the pose the
    // step handed out for its moby (else its class's), as its moby plays it.
    const gameplay::PlayView* view = world.resource<gameplay::PlayView>();
    const LevelData* level = world.resource<LevelData>();
    // Holds one item for each drawn actor, in step with states, so two actors of one class have
    // two items here.
    std::vector<std::shared_ptr<const MobyClassAnim>> classes;
    std::vector<SceneActorState> states;
    // Indexed by moby number, hence as long as the moby table. It stays empty when there is no
    // Play.
    std::vector<std::vector<JointManipulatorRecord>> manipulators(table ? table->size() : 0);
    for (const game::SpaceActorDraw& d : travel->key_frames) {
        if (d.actor >= block.actors.size()) continue;
        const SpaceActor& a = qz::at(block.actors, static_cast<size_t>(d.actor));
        if (!a.class_id) continue;
        std::shared_ptr<const MobyClassAnim> data = a.anim;
        // The loop has no break, so the last matching pose that is not null wins; with no match
        // the actor's class pose stays.
        if (view)
            for (const game::ActorPoseOut& o : view->space_actor_poses)
                if (o.moby == d.moby && o.pose) data = o.pose;
        SceneActorState s;
        s.entry = d.actor;
        s.class_index = classes.size();
        classes.push_back(std::move(data));
        s.position = {d.position[0].to_host(), d.position[1].to_host(), d.position[2].to_host()};
        s.heading = d.heading.to_host();
        s.glow_on = d.has_tint;
        s.glow_rgba = d.tint;
        // A draw whose moby lies outside the table keeps the default scale, sequence and frame of
        // SceneActorState.
        if (table && d.moby < table->size()) {
            const game::MobyRecord& m = (*table)[d.moby];
            s.in_table = true;
            s.moby = d.moby;
            s.own_scale = 1;
            s.scale = m.scale.to_host();
            s.sequence = m.anim.current_sequence;
            s.frame = m.anim.current_frame;
            std::vector<JointManipulatorRecord>& rows = qz::at(manipulators, static_cast<size_t>(d.moby));
            // Cleared first so that two draws of one moby do not add its manipulators twice.
            rows.clear();
            for (const game::JointManipulator& j : m.manipulators) rows.push_back(gameplay::pose_manipulator_record(j));
        }
        states.push_back(s);
    }
    if (!world.has_resource<TravelActorSet>()) world.insert_resource(TravelActorSet{});
    SceneMobySet& set = world.resource_bypass_change<TravelActorSet>()->set;
    space_actor_set_follow(set, block);
    // Must follow space_actor_set_follow, which on a rebuild sets both values from the block's
    // tint and not from the live hero.
    set.default_light_word = hero.light;
    set.default_colour = space_actor_tint_colour(hero);
    SceneLighting lighting;
    lighting.lights = level && level->mobys.lights ? &*level->mobys.lights : nullptr;
    ScenePoseFrameBuilder poses;
    animate_scene_mobys(world, set, classes, states, table ? &manipulators : nullptr, poses, lighting);
}

// Acts only when flight_overlay differs from the value last seen, so on other frames the cameras
// and layers are left alone.
void travel_layer_switch(World& world) {
    gameplay::TravelState* travel = world.resource_mut<gameplay::TravelState>();
    if (!travel || travel->flight_overlay == travel->flight_overlay_seen) return;
    travel->flight_overlay_seen = travel->flight_overlay;
    const bool shown = travel->flight_overlay != 0;
    platform::Commands& commands = world.commands();
    // The cameras are gathered first and changed afterwards, so none is altered while the world is
    // being walked. Sky cameras are left out.
    std::vector<Entity> cameras;
    world.each<const FlyCam, const platform::Camera>([&](Entity e, const FlyCam&, const platform::Camera&) {
        if (!world.has<SkyCamera>(e)) cameras.push_back(e);
    });
    for (const Entity e : cameras) {
        platform::Camera* camera = world.get_mut<platform::Camera>(e);
        // While the overlay is shown these cameras draw only the layer given to flight actors, on
        // black. Afterwards the layer component is removed and the clear setting goes back to
        // none.
        if (shown) {
            commands.insert(e, platform::RenderLayers::layer(kSpaceActorLayer));
            camera->clear = platform::ClearColorConfig::custom(platform::ClearColor{0.0f, 0.0f, 0.0f, 1.0f});
        } else {
            commands.remove<platform::RenderLayers>(e);
            camera->clear = platform::ClearColorConfig::none();
        }
    }
    if (shown) {
        // Only entities on exactly layer 1 are changed, and the tag is what lets the other branch
        // find them again. An entity on layer 1 together with another layer is left as it is.
        for (const Entity e : world.entities_with<platform::RenderLayers>(platform::Without<platform::Camera>{})) {
            platform::RenderLayers* layers = world.get_mut<platform::RenderLayers>(e);
            if (*layers != platform::RenderLayers::layer(1)) continue;
            *layers = platform::RenderLayers{0};
            commands.insert(e, TravelLayerHidden{});
        }
    } else {
        // Layer 1 can be restored without a stored copy, because nothing else was tagged. An
        // entity that has lost its layers in the meantime only loses the tag.
        for (const Entity e : world.entities_with<TravelLayerHidden>()) {
            if (platform::RenderLayers* layers = world.get_mut<platform::RenderLayers>(e))
                *layers = platform::RenderLayers::layer(1);
            commands.remove<TravelLayerHidden>(e);
        }
    }
}

}  // namespace qz::engine::travel_render
