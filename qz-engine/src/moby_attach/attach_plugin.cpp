/*
 * Brings the hero's worn and held items from the game state to the renderer, in stages that share
 * the MobyAttach resource. Set-up runs in PreUpdate. After a fixed step, update_hero_items gathers
 * the hero record into HeroItemInputs and gives it to hero_items_pass. In PostUpdate,
 * animate_hero_items compares the pass counter with the last one it drew, poses the items and
 * writes one shared palette and one shared instance buffer, both laid out in item order. A last
 * system hides unshown items again before visibility propagates. The systems return early while
 * the resource is absent, and level unload removes it.
 */
#include "qz-engine/src/moby_attach/attach_plugin.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/src/checked.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/hero_layers.hpp"
#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"
#include "qz-engine/src/moby_render/moby_commands.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/shadows/scene_presence.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine {

namespace {

// A model layer of the hero record as the pass reads it: its pose snapshot
// and its state (the record keeps no place for it: the hero's joints give it).
ItemBlock worn_layer_block(const game::ModelLayer& layer, int16_t class_id) {
    ItemBlock b;
    // Points into the hero record instead of copying the frame, so the block must not be kept
    // after the record's layer changes or goes away.
    b.snapshot = layer.snapshot ? &*layer.snapshot : nullptr;
    b.state = layer.anim;
    b.class_id = class_id;
    return b;
}

// The class level start found for a pack item (none: 0, which no item has).
int16_t worn_pack_class(const std::optional<gameplay::BackItemRecord>& back_items, uint32_t pack_item) {
    // The first entry with the item wins. A missing table and an unknown item both fall through to
    // 0, so a caller cannot tell them apart.
    if (back_items)
        for (const gameplay::BackItemEntry& e : back_items->back_packs)
            if (e.item == pack_item) return game::wrapping_cast<int16_t>(e.class_id);
    return 0;
}

}  // namespace

// Reads the record without changing it. Parts the hero does not have (back item, head layer, held
// item, hook) stay unset in the result. The blocks inside the result point into `play`, so the
// result is meant for the step that built it.
HeroItemInputs hero_item_inputs(const gameplay::Play& play) {
    const game::HeroRecord& hero = play.game.tick.hero;
    HeroItemInputs in;
    // The item-class list: each item id's class (the item definitions'
    // 16-bit class, signed).
    if (play.item_classes) {
        std::vector<int32_t> classes;
        for (const auto& [item, class_id] : play.item_classes->entries) {
            // The list is indexed by item id and grows on demand, with 0 in the gaps: a single
            // entry of item 3 with class 607 gives {0, 0, 0, 607}.
            if (item >= classes.size()) classes.resize(size_t{item} + 1, 0);
            // The class wraps to 16 signed bits before it is widened again, so 65535 is stored as
            // -1.
            classes[item] = game::wrapping_cast<int16_t>(class_id);
        }
        // Must come before the head item below, whose class is looked up in this list.
        in.item_classes = std::move(classes);
    }
    // The back item: its first part is the pack worn (the class of the pack
    // item its channel shows; on while the channel is not idle), its second
    // part Zinko riding on the back.
    if (hero.back_item) {
        const game::BackItem& b = *hero.back_item;
        BackBlock back;
        back.on = b.back_item_kind;
        back.colour = b.back_item_colour;
        back.class_id = worn_pack_class(play.back_items, b.back_item_variant);
        back.block = worn_layer_block(b.part_a, back.class_id);
        in.back = back;
        in.zinko = worn_layer_block(b.part_b, kZinkoClass);
    }
    // The boots (slot A) and the head item (slot B): the item each channel
    // shows and, for the head, the channel's state and its model layer.
    in.boots_item = hero.boots_item;
    in.head_item = hero.head_item;
    in.head_mode = hero.head_channel_state;
    if (hero.head_anim_layer) {
        // A head item without a class still gets its block, with class 0.
        const std::optional<uint32_t> head = worn_item_class(hero.head_anim_layer->item_id, in.item_classes);
        in.head = worn_layer_block(hero.head_anim_layer->layer, head ? game::wrapping_cast<int16_t>(*head) : int16_t{0});
    }
    // The hero's row: his light, and the manipulators on his joints that the
    // items placed on those joints follow.
    if (play.hero_moby < play.game.tick.mobys.size()) {
        // When hero_moby lies past the table, the light word, colour and manipulators keep their
        // defaults. The rest of the inputs come from the hero record and do not depend on the row.
        const game::MobyRecord& row = play.game.tick.mobys[play.hero_moby];
        in.light_word = row.render_word;
        in.colour = {row.colour[0], row.colour[1], row.colour[2]};
        for (const game::JointManipulator& m : row.manipulators) in.manipulators.push_back(gameplay::pose_manipulator(m));
    }
    // The layers laid over his pose: the five layer slots of his record over
    // the level's joint lists and holding classes.
    std::array<game::HeroLayerOverride, 2> holding;
    // `holding` is a local of this function, so it is still alive while the slots are collected
    // over the tables made with it.
    in.layers = game::collect_render_entries(game::hero_layer_slots(hero), gameplay::hero_layer_tables(play, holding));
    // The poses the held model's attachment slots put on its own joints.
    for (const game::JointManipulator& m : hero.equipment.attachments)
        in.manipulator_records.push_back(gameplay::pose_manipulator_record(m));
    if (hero.held_item) {
        const game::HeldItem& h = *hero.held_item;
        // The held item brings its own rows, position and class from the record, where the worn
        // layers have only a snapshot and a state. The fourth component of the position is left at
        // zero.
        ItemBlock b;
        b.snapshot = h.layer.snapshot ? &*h.layer.snapshot : nullptr;
        b.state = h.layer.anim;
        b.world = h.held_item_rows;
        b.position = {h.held_item_position[0], h.held_item_position[1], h.held_item_position[2], formats::Ps2Float{}};
        b.class_id = game::wrapping_cast<int16_t>(h.held_item_class);
        b.flag = h.held_item_mode;
        in.hand = b;
    }
    // The Vivavezev's hook, out while its model layer is: the layer's pose,
    // the hook's own rows and position.
    if (hero.vivavezev_state.rope_pose) {
        const game::VivavezevHook& hook = hero.equipment.vivavezev.hook;
        // The rope pose decides whether there is a hook at all, while the rows and position come
        // from the equipment part of the record. The class is passed as 0.
        ItemBlock b = worn_layer_block(*hero.vivavezev_state.rope_pose, 0);
        b.world = hook.rows;
        b.position = {hook.position[0], hook.position[1], hook.position[2], formats::Ps2Float{}};
        in.hook = b;
    }
    in.owned = hero.owned_items;
    in.variants = hero.equipment.aim.item_upgrade;
    in.hide_held = hero.held_item_hidden;
    in.active_body = hero.active_body;
    in.scene_state = play.game.game.scene_state;
    // Keeps the low 32 bits of the frame number: frame 4294967301 reads as 5. `tick` below is
    // assigned without this cast.
    in.frame_counter = game::wrapping_cast<uint32_t>(play.game.tick.frame);
    in.tick = play.game.tick.frame;
    // The hero moby's hidden request, which the tick copies to bit 0 of his
    // row's flags.
    in.hidden = hero.moby_flag_request;
    return in;
}

// Adds to inputs that hero_item_inputs has already filled, and touches just actor_count and actor.
// In the other scene states both stay as they were.
void scene_actor_inputs(const gameplay::Play& play, const ActiveScene& scene, HeroItemInputs& in) {
    const uint32_t state = play.game.game.scene_state;
    if (state != 2 && state != 6) return;
    const game::MobyArray& table = play.game.tick.mobys;
    for (const SceneActorEntry& e : state == 2 ? scene.actors_a : scene.actors_b) {
        if (e.moby >= table.size()) continue;
        const game::MobyRecord& row = table[e.moby];
        // Class 0 is the hero's. With three listed class-0 rows in states 10, 253 and 20, the
        // middle one is skipped, the count becomes 2 and the third row is the one followed.
        if (row.class_id != 0 || row.state >= kSceneActorGone) continue;
        ++in.actor_count;
        SceneActorBody actor;
        actor.cls = e.class_record;
        actor.state = row.anim;
        for (const game::JointManipulator& m : row.manipulators)
            actor.manipulators.push_back(gameplay::pose_manipulator(m));
        // The row's matrix is flat, four values to a row, so element (2, 1) comes from index 9.
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c) actor.world[r][static_cast<int>(c)] = qz::at(row.matrix, 4 * r + c);
        actor.position = row.position;
        actor.scale = row.scale;
        // Each accepted row replaces the one before it, which is how the last row ends up being
        // followed.
        in.actor = std::move(actor);
    }
}

std::optional<HeroItemInputs> PlayHeroItemSource::inputs(const platform::World& world) {
    const gameplay::Play* play = world.resource<gameplay::Play>();
    if (!play) return std::nullopt;
    HeroItemInputs in = hero_item_inputs(*play);
    // Runs after the hero's inputs are built because it adds the actor to them. Without a running
    // scene they go on unchanged.
    if (const ActiveScene* scene = world.resource<ActiveScene>()) scene_actor_inputs(*play, *scene, in);
    return in;
}

void update_hero_items(platform::World& world, HeroItemSource& game, ItemPoseBuilder& poses) {
    MobyAttach* attach = world.resource_mut<MobyAttach>();
    const MobyAnim* anim = world.resource<MobyAnim>();
    const LevelData* level = world.resource<LevelData>();
    if (!attach || !anim || !level) return;
    // The pointer is set for the level the attach was built from: build_attached_items refuses a
    // hero whose class has no animation data.
    const MobyClassAnim& hero = *qz::at(level->class_data, attach->hero_class);
    const MobyAnimInstance& instance = qz::at(anim->instances, attach->hero_anim);
    const std::optional<formats::MobyFrame>& snapshot = qz::at(anim->snapshots, attach->hero_anim);
    // Held in a local so that the pointer given to the pass stays valid during the call. Without a
    // game the pass gets null.
    const std::optional<HeroItemInputs> inputs = game.inputs(world);
    hero_items_pass(*attach, hero, instance.state, snapshot ? &*snapshot : nullptr, inputs ? &*inputs : nullptr, poses);
}

// The top byte of the colour is dropped and bit 24 takes its place: 0x80FF4020 becomes 0x01FF4020
// with glow on. With glow off the result is 0 whatever the colour.
uint32_t attached_item_colour_word(uint32_t rgba, bool glow) { return glow ? (rgba & 0xFFFFFFu) | 0x1000000u : 0; }

// The first 192 bytes come from encode_moby_instance, then four bytes of joint offset and four of
// light mode. Without level lights the encoder gets a null block and the mode says unlit, so both
// must follow the same `block`.
std::array<uint8_t, kMobyInstanceBytes> attached_item_record(const AttachedItem& item, const LevelLights* lights,
                                                             uint32_t light_word, const std::array<uint8_t, 3>& colour,
                                                             std::span<const PointLight> point_lights) {
    std::optional<formats::MobyLightMatrices> block;
    if (lights) {
        const formats::MobyLightMatrix m = {item.world[0], item.world[1], item.world[2]};
        // Red goes in the low byte: the colour {0x10, 0x20, 0x30} packs to 0x302010.
        const uint32_t ambient = uint32_t{colour[0]} | uint32_t{colour[1]} << 8 | uint32_t{colour[2]} << 16;
        block = item.variant != 0 ? formats::moby_light_setup(m, lights->lights, light_word, ambient, 0x80)
                                  : formats::light_matrices(m, lights->lights, light_word, ambient, 0x80);
    }
    std::array<float, 9> rows{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) rows[3 * r + c] = item.world[r][static_cast<int>(c)].to_host();
    const std::array<float, 3> position = {item.position.x.to_host(), item.position.y.to_host(),
                                           item.position.z.to_host()};
    const std::array<uint8_t, 192> head =
        encode_moby_instance(position, rows, item.scale.to_host(), block ? &*block : nullptr);
    // Starts as zeros, so without point lights the bytes from 200 on stay zero.
    std::array<uint8_t, kMobyInstanceBytes> record{};
    std::copy(head.begin(), head.end(), record.begin());
    const uint32_t mode = block ? 0 : 2;  // 2: unlit
    std::memcpy(record.data() + 192, &item.joint_offset, 4);
    std::memcpy(record.data() + 196, &mode, 4);
    if (!point_lights.empty())
        write_point_light(record, accumulate_point_light(point_lights, point_lights.size(), position, rows));
    return record;
}

void animate_hero_items(platform::World& world) {
    MobyAttach* attach = world.resource_mut<MobyAttach>();
    if (!attach) return;
    // Frames drawn between two passes stop here and keep the buffers, transforms and visibility of
    // the last pass.
    if (attach->last_pass == attach->pass) return;
    attach->last_pass = attach->pass;
    platform::Commands& commands = world.commands();
    for (AttachedItem& item : attach->items) {
        // 2 marks an item whose visibility has not been applied yet, so the first pass writes it
        // whatever `shown` is. Afterwards a write happens when the value changes.
        if (item.applied_shown != 2 && item.applied_shown == item.shown) continue;
        item.applied_shown = item.shown;
        const platform::Visibility v = item.shown == 1 ? platform::Visibility::Inherited : platform::Visibility::Hidden;
        for (const platform::Entity e : item.entities) commands.insert(e, v);
    }
    const LevelData* level = world.resource<LevelData>();
    const LevelLights* lights = level && level->mobys.lights ? &*level->mobys.lights : nullptr;
    const PointLightFrame* frame = world.resource<PointLightFrame>();
    const std::span<const PointLight> point_lights =
        frame ? std::span<const PointLight>(frame->lights) : std::span<const PointLight>{};
    // At least one matrix, so the palette is not empty even when the items have no joints: a total
    // of 0 still gives 64 bytes.
    const uint32_t matrices = std::max<uint32_t>(attach->joint_total, 1);
    std::vector<uint8_t> palette(size_t{matrices} * 64);
    // Filled with identity first because an item's joint range can be longer than its pose. Joints
    // the pose does not reach then leave their vertices in place, where zero matrices would
    // collapse them.
    for (uint32_t k = 0; k < matrices; ++k) std::memcpy(palette.data() + size_t{k} * 64, kIdentityMatrix.data(), 64);
    std::vector<uint8_t> instances;
    instances.reserve(attach->items.size() * kMobyInstanceBytes);
    for (size_t i = 0; i < attach->items.size(); ++i) {
        AttachedItem& item = attach->items[i];
        // The item's index is also the instance number its entities were spawned with, so the
        // items must keep their order after set-up.
        const uint32_t slot = game::narrow<uint32_t>(i);
        std::vector<formats::JointManipulator> manips;
        for (const JointManipulatorRecord& r : item.manipulators) manips.push_back(decode_joint_manipulator(r));
        const std::vector<formats::Ps2Mat4> pose = formats::evaluate_pose(
            *item.anim, item.state, item.snapshot ? &*item.snapshot : nullptr, {}, manips);
        // The colour override, written only when a new word is turned on.
        if (item.colour_on == 1 && item.applied_colour != item.colour) {
            item.applied_colour = item.colour;
            if (attach->group)
                set_moby_glow(commands, attach->group->lod_buffer, slot,
                              attached_item_colour_word(item.colour, moby_glow_enabled()));
        }
        // The material variant.
        if (item.applied_variant == 2 || item.applied_variant != item.variant) {
            // As with visibility, 2 means nothing has been applied yet. A negative class id is
            // left out below because it would turn into a huge unsigned one.
            item.applied_variant = item.variant;
            if (attach->group && item.class_id >= 0)
                switch_metal_variant(commands, attach->group->cache, slot, static_cast<uint32_t>(item.class_id),
                                     item.variant != 0);
        }
        // Caps the copy at the item's own range. With a joint count of 5 and a pose of 7 matrices,
        // five are copied; the other two would overwrite the next item's joints.
        const size_t copy = std::min<size_t>(item.joint_count, pose.size());
        for (size_t m = 0; m < copy; ++m) {
            // Byte position of the matrix in the shared palette: joint offset 12 and joint 3 give
            // 15 * 64 = 960.
            const size_t at = (size_t{item.joint_offset} + m) * 64;
            if (at + 64 > palette.size()) qz::index_out_of_bounds(palette.size(), at + 64);
            for (size_t r = 0; r < 4; ++r)
                for (size_t c = 0; c < 4; ++c) {
                    // Moves the raw bits, so the value reaches the palette without a float
                    // conversion.
                    const uint32_t bits = pose[m][r][static_cast<int>(c)].bits;
                    std::memcpy(palette.data() + at + 16 * r + 4 * c, &bits, 4);
                }
        }
        const std::array<uint8_t, kMobyInstanceBytes> record =
            attached_item_record(item, lights, attach->hero_light, attach->hero_colour, point_lights);
        // Records are appended in item order, so item i starts at i * kMobyInstanceBytes and
        // matches its instance number.
        instances.insert(instances.end(), record.begin(), record.end());
        const platform::Transform t = item_transform(item.world, item.position, item.scale);
        for (const platform::Entity e : item.entities)
            if (platform::Transform* now = world.get_mut<platform::Transform>(e)) *now = t;
    }
    // Without a group there are no buffers to fill, but the transforms and visibility above are
    // already up to date.
    if (!attach->group) return;
    if (platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>()) {
        write_storage_buffer_if_changed(*buffers, attach->group->palette_buffer, palette);
        write_storage_buffer_if_changed(*buffers, attach->group->instance_buffer, instances);
    }
}

// Needed because animate_hero_items writes visibility just when `shown` changes: an entity another
// system made visible would otherwise stay so. It has no pass check and writes the component
// directly, without queued commands.
void hide_unshown_items(platform::World& world) {
    const MobyAttach* attach = world.resource<MobyAttach>();
    if (!attach) return;
    for (const AttachedItem& item : attach->items) {
        if (item.shown == 1) continue;
        for (const platform::Entity e : item.entities) {
            const platform::Visibility* v = world.get<platform::Visibility>(e);
            // Looks through the read access first, so an entity that is already hidden is not
            // written again.
            if (v && *v != platform::Visibility::Hidden) *world.get_mut<platform::Visibility>(e) = platform::Visibility::Hidden;
        }
    }
}

// An attach may not exist, for example after a set-up that failed, hence the check. The entities
// are not despawned here.
void remove_moby_attach(platform::World& world) {
    if (world.has_resource<MobyAttach>()) world.remove_resource<MobyAttach>();
}

void spawn_menu_frame_mobys(uint32_t first, uint32_t end, MobyGroupRenderState& group, MobySpawnAssets& assets,
                            const MobyLevelData& level, const formats::LevelMobyClass& cls,
                            std::vector<std::vector<platform::Entity>>& out) {
    // With first 4 and end 7, three lists are appended, for the instance numbers 4, 5 and 6. An
    // empty range appends nothing.
    for (uint32_t j = first; j < end; ++j) {
        std::vector<platform::Entity> spawned =
            spawn_moby_render_entities(group.cache, assets, level, cls, j, platform::Transform{}, "menu frame");
        for (const platform::Entity e : spawned)
            {
            assets.commands.insert(e, platform::RenderLayers::layer(27));
            assets.commands.insert(e, platform::Visibility::Hidden);
        }
        out.push_back(std::move(spawned));
    }
}

void MobyAttachPlugin::build(platform::App& app) {
    app.add_system(level_schedule::LevelUnload, platform::make_system("remove_moby_attach", remove_moby_attach));
    // The run object sits behind a shared pointer because it remembers, between frames, which
    // level it has handled.
    app.add_system(platform::schedule::PreUpdate,
                   platform::make_system("attach_hero_items", [run = std::make_shared<AttachSetupRun>(parts_.setup)](
                                                                  platform::World& w) { run->run(w); }));
    // The closure holds its own shared pointers, so the input source and pose builder live as long
    // as the system does.
    app.add_system(platform::schedule::FixedPostUpdate,
                   platform::make_system("update_hero_items", [game = parts_.game, poses = parts_.poses](
                                                                  platform::World& w) { update_hero_items(w, *game, *poses); }));
    // Has to run before propagation, or a change of visibility would show a frame late.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kAnimateHeroItems, animate_hero_items)
                       .before(platform::visibility_set::Propagate));
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kVivavezevRope, [rope = std::make_shared<VivavezevRope>(VivavezevRope{
                                                              parts_.rope, {}, {}, {}, {}, false, {}})](
                                                             platform::World& w) { rope->run(w); })
                       .before(platform::visibility_set::Propagate));
    // The order matters on both sides: after the systems that may turn an item visible, and before
    // propagation reads the result.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system(kHideUnshownItems, hide_unshown_items)
                       .after(kAnimateHeroItems)
                       .after_if_present(system_labels::kMenuLayerSystem)  // writes visibility on world entities
                       .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine
