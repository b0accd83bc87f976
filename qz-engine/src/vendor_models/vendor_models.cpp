/*
 * Draws the models of the vendor screen. Each frame the feed's source fills VendorModelsInput from
 * the open menu, the models become ScreenMoby entries, and their joints and instance records are
 * written into copies of the group's buffers, which are uploaded if they changed. Render entities
 * are spawned the first time a slot shows a class, then kept in VendorModelsGfx and only moved,
 * shown or hidden. The slot number ties this together, choosing the palette range, the instance
 * record and the canvas. A new level generation or the level unload discards VendorModelsGfx and
 * with it every cached list.
 */
#include "qz-engine/src/vendor_models/vendor_models.hpp"

#include <algorithm>
#include <cstring>

#include "core/src/checked.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_frame.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/menu_render/frame_mobys.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/screen_canvas/same_transform.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"

namespace qz::engine::vendor_models {

namespace {

using formats::Ps2Float;
using formats::Ps2Vec;
using platform::Entity;
using platform::World;

constexpr const char* kScreenMobyName = "vendor screen moby";

Ps2Vec screen_models_row(const std::array<Ps2Float, 3>& r) { return {r[0], r[1], r[2], formats::ps2::kZero}; }

// Queues a command only when the value differs, so a model that stays visible costs nothing per
// frame. The cached lists can outlast their entities, hence the test for a live one.
void screen_models_show(World& w, Entity e, platform::Visibility v) {
    if (!w.alive(e)) return;
    if (const platform::Visibility* now = w.get<platform::Visibility>(e); now && *now == v) return;
    w.commands().insert(e, v);
}

// Identities rather than zeros: a zero matrix would collapse every point it moves onto the origin,
// while an identity leaves it in place. Each matrix is 64 bytes, sixteen floats.
std::vector<uint8_t> screen_models_identities() {
    std::vector<uint8_t> bytes(kScreenPaletteMatrices * 64);
    for (size_t k = 0; k < kScreenPaletteMatrices; ++k)
        std::memcpy(bytes.data() + k * 64, kIdentityMatrix.data(), 64);
    return bytes;
}

// The vendor's buffers: six zeroed instance records and 768 identities.
std::shared_ptr<MobyGroupRenderState> screen_models_group(World& w, const LevelData& level) {
    platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>();
    if (!buffers) return nullptr;
    // Lights and occlusion are both optional: without them the group gets a null light pointer and
    // a default fog handle. Only missing storage buffers prevent the group.
    const MobyOcclusion* occlusion = w.resource<MobyOcclusion>();
    return std::make_shared<MobyGroupRenderState>(moby_render_state_new(
        level.mobys.lights ? &*level.mobys.lights : nullptr,
        std::vector<uint8_t>(game::vendor::kScreenSlots * kMobyInstanceBytes, 0), screen_models_identities(),
        *buffers, occlusion ? occlusion->cache.fog : platform::Handle<platform::StorageBuffer>{}));
}

// The render entities of a (slot, class) drawn for the first time: on the
// slot's canvas layer, the slot's per-instance word reset.
std::vector<Entity> screen_models_spawn(World& w, VendorModelsGfx& gfx, const LevelData& level,
                                        const ScreenMoby& moby, const vendor_render::VendorGfx& vendor) {
    std::vector<Entity> entities;
    if (std::optional<MobySpawnAssets> assets =
            gfx.group ? moby_spawn_assets(w, level.textures) : std::optional<MobySpawnAssets>{}) {
        entities = spawn_moby_render_entities(gfx.group->cache, *assets, level.mobys, *moby.cls, moby.slot,
                                              platform::Transform{}, kScreenMobyName);
    }
    if (gfx.group)
        if (platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>()) {
            const std::array<uint8_t, 4> zero{};
            write_buffer_bytes(*buffers, gfx.group->lod_buffer, moby.slot, 12, zero);
        }
    if (const std::optional<size_t> canvas = screen_slot_canvas(moby.slot)) {
        const screen_canvas::Canvases* canvases = w.resource<screen_canvas::Canvases>();
        const uint64_t index = at(vendor.canvases, *canvas);
        // When the slot has no canvas, or the index lies past the end of the list, the entities
        // keep the layers they were spawned with.
        if (canvases && index < canvases->list.size()) {
            const uint64_t layer = at(canvases->list, index).layer;
            for (const Entity e : entities)
                w.commands().insert(e, platform::RenderLayers::layer(static_cast<unsigned>(layer)));
        }
    }
    return entities;
}

}  // namespace

std::vector<ScreenGadgetClass> screen_gadget_classes(std::span<const formats::GadgetClass> gadgets) {
    std::vector<ScreenGadgetClass> out;
    for (const formats::GadgetClass& g : gadgets) {
        ScreenGadgetClass c;
        // Wrapped as a level class so that ScreenMoby can point at a gadget's class or a level's
        // class through one type.
        c.entry = formats::LevelMobyClass{g.cls, g.class_entry, g.class_id};
        // Stays empty when the sequences do not parse. The pose is still built, so the gadget
        // keeps its place in the result.
        std::vector<std::optional<formats::MobySequence>> sequences;
        if (auto read = formats::parse_moby_sequences(g.bytes, g.cls.sequence_pointers)) sequences = std::move(*read);
        c.pose = std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(g.cls, std::move(sequences)));
        out.push_back(std::move(c));
    }
    return out;
}

// Searches the level's classes first and the gadgets second, and appends nothing when no class or
// no pose is found. The appended entry points into the context's class lists, so those lists must
// stay alive and unmoved for as long as `out` is used.
void push_screen_moby(std::vector<ScreenMoby>& out, const ScreenMobyContext& context, uint32_t slot,
                      const game::vendor::ScreenMobyRecord& record, uint8_t sequence) {
    const formats::LevelMobyClass* entry = nullptr;
    const formats::MobyBindPose* pose = nullptr;
    const auto level = std::find_if(context.level_classes.begin(), context.level_classes.end(),
                                    [&](const formats::LevelMobyClass& c) { return c.class_id == record.class_id; });
    if (level != context.level_classes.end()) {
        entry = &*level;
        // This class keeps the level's class entry but takes its pose from `class12`, which
        // VendorSceneModelsSource::fill sets from the menu's salesman class.
        if (record.class_id == kScreenOverrideClass) {
            pose = context.class12.get();
        } else {
            // The pose list runs parallel to the class list, so the position of the class picks
            // its pose. A shorter pose list leaves the pose null.
            const auto k = static_cast<size_t>(level - context.level_classes.begin());
            if (k < context.level_poses.size()) pose = at(context.level_poses, k).get();
        }
        // A class the level lists without a usable pose is dropped here; the gadgets are not tried
        // as a second choice.
        if (pose == nullptr) return;
    } else {
        const auto gadget = std::find_if(context.gadgets.begin(), context.gadgets.end(),
                                         [&](const ScreenGadgetClass& c) { return c.entry.class_id == record.class_id; });
        if (gadget == context.gadgets.end() || !gadget->pose) return;
        entry = &gadget->entry;
        pose = gadget->pose.get();
    }
    ScreenMoby m;
    m.slot = slot;
    m.joints = game::vendor::screen_moby_pose(*pose, record, sequence);
    m.cls = entry;
    m.rotation = record.rotation;
    m.position = record.position;
    m.scale = moby_class::scale(*entry);
    m.colour = game::vendor::screen_moby_colour(record.colour);
    out.push_back(std::move(m));
}

// Works on a copy, so the level's own lights stay as they are for the rest of the scene. Without
// level lights there is nothing to alter, and a vendor light alone gives none.
std::optional<formats::DirectionalLights> vendor_screen_lights(const std::optional<formats::DirectionalLights>& level,
                                                               const std::optional<VendorModelLight>& vendor) {
    if (!level) return std::nullopt;
    formats::DirectionalLights lights = *level;
    if (vendor) {
        formats::HostMat34 axes{};
        for (size_t c = 0; c < 3; ++c)
            for (size_t k = 0; k < 3; ++k) at(at(axes, c), k) = at(at(vendor->matrix, c), k);
        // With a zero offset the affine transform only applies the three axes to the vector, which
        // suits a direction: it must turn but not shift.
        const formats::HostVec3 turned = formats::transform_point_affine(axes, {0.0f, 0.0f, 0.0f}, vendor->vector);
        formats::LightRecord& r = at(lights.records, kScreenLightRecord);
        r.rows[1] = {Ps2Float::from_host(turned[0]), Ps2Float::from_host(turned[1]), Ps2Float::from_host(turned[2]),
                     formats::ps2::kZero};
        // Clears what the level's record held in these rows, so that only the vendor's turned
        // vector remains beside row 0, which is kept from the level.
        r.rows[2] = Ps2Vec{};
        r.rows[3] = Ps2Vec{};
    }
    return lights;
}

// Turns game axes into render axes by mapping (x, y, z) to (x, z, -y): position (1, 2, 3) becomes
// (1, 3, -2). The rows of the rotation become the columns of the matrix, each multiplied by scale
// / 1024. With no rotation and scale 512, column 0 is (0.5, 0, 0), column 1 is (0, 0, -0.5) and
// column 2 is (0, 0.5, 0). The position is not scaled.
platform::Mat4 screen_moby_matrix(const ScreenMoby& moby) {
    const float k = moby.scale.to_host() / 1024.0f;
    const auto column = [&](size_t r) {
        const std::array<Ps2Float, 3>& v = at(moby.rotation, r);
        return platform::Vec4{v[0].to_host() * k, v[2].to_host() * k, -(v[1].to_host() * k), 0.0f};
    };
    const std::array<Ps2Float, 3>& p = moby.position;
    return platform::Mat4::from_columns(column(0), column(1), column(2),
                                        {p[0].to_host(), p[2].to_host(), -p[1].to_host(), 1.0f});
}

// Fills the slot's part of both byte arrays and returns the world matrix. Either array may be
// empty, as when there is no render group: the bounds tests then skip the writing, and the matrix
// is still returned for placing the entities.
platform::Mat4 write_screen_moby(std::vector<uint8_t>& palette, std::vector<uint8_t>& instances,
                                 const ScreenMoby& moby, const formats::DirectionalLights* lights) {
    const size_t base = size_t{moby.slot} * kScreenJointsPerSlot;
    for (size_t m = 0; m < moby.joints.size(); ++m) {
        const size_t offset = (base + m) * 64;
        if (offset + 64 > palette.size()) break;
        for (size_t r = 0; r < 4; ++r)
            for (size_t c = 0; c < 4; ++c) {
                // The bit pattern is copied without a float conversion, so the joint value reaches
                // the buffer exactly as computed. Row 2, column 1 lands 36 bytes into its matrix.
                const uint32_t bits = at(at(moby.joints, m), r)[static_cast<int>(c)].bits;
                std::memcpy(palette.data() + offset + 16 * r + 4 * c, &bits, 4);
            }
    }
    const platform::Mat4 world = screen_moby_matrix(moby);
    std::optional<formats::MobyLightMatrices> light;
    if (lights) {
        // Lighting takes the plain rotation in game axes. The columns of `world` would not do, as
        // they carry the scale and the swapped axes.
        const formats::MobyLightMatrix rows{screen_models_row(moby.rotation[0]), screen_models_row(moby.rotation[1]),
                                            screen_models_row(moby.rotation[2])};
        // Packs the colour with its first component in the lowest byte: {0x10, 0x20, 0x30} becomes
        // 0x302010.
        const uint32_t ambient = uint32_t{moby.colour[0]} | uint32_t{moby.colour[1]} << 8 | uint32_t{moby.colour[2]} << 16;
        light = formats::light_matrices(rows, *lights, moby.light_word, ambient, kScreenLightFactor);
    }
    // `base` counts matrices, not bytes: it is the index of the slot's first joint in the palette.
    const std::array<uint8_t, kMobyInstanceBytes> record = menu_render::moby_instance_record_bytes(
        world, light ? &*light : nullptr, game::narrow<uint32_t>(base));
    const size_t at_byte = size_t{moby.slot} * kMobyInstanceBytes;
    if (at_byte + kMobyInstanceBytes <= instances.size())
        std::copy(record.begin(), record.end(), instances.begin() + static_cast<std::ptrdiff_t>(at_byte));
    return world;
}

// Gives a position in VendorGfx::canvases, not a render layer; screen_models_spawn goes from there
// to the canvas and its layer. Slots 0 and 1 share the first canvas, and a slot not named here has
// none.
std::optional<size_t> screen_slot_canvas(uint32_t slot) {
    switch (slot) {
        case 0:
        case 1: return 0;
        case game::vendor::kScreenSalesmanSlot: return 1;
        case game::vendor::kScreenPopupSlot: return 2;
        default: return std::nullopt;
    }
}

void vendor_screen_models_frame(World& w) {
    const vendor_render::VendorGfx* vendor = w.resource<vendor_render::VendorGfx>();
    const LevelData* level = w.resource<LevelData>();
    if (!vendor || !level || !w.resource<gameplay::Play>()) return;
    const LevelGeneration* generation = w.resource<LevelGeneration>();
    const uint64_t current = generation ? generation->value : 0;
    // Replacing the whole resource drops the cache, the group and the record of the last frame
    // together, so nothing built for an earlier generation is reused. The gadget classes are
    // parsed here, once per generation, rather than every frame.
    if (!w.has_resource<VendorModelsGfx>() || w.resource<VendorModelsGfx>()->generation != current) {
        VendorModelsGfx fresh;
        fresh.generation = current;
        if (vendor->gadget_classes) fresh.gadgets = screen_gadget_classes(*vendor->gadget_classes);
        w.insert_resource(std::move(fresh));
    }
    // The source needs an input to write into, so one is created if missing. With no feed or no
    // source, the input is used as it stands.
    if (VendorModelsFeed* feed = w.resource_bypass_change<VendorModelsFeed>(); feed && feed->source) {
        if (!w.has_resource<VendorModelsInput>()) w.insert_resource(VendorModelsInput{});
        feed->source->fill(w, *w.resource_bypass_change<VendorModelsInput>());
    }
    // Gives the reference below something lasting to bind to when no input exists. An empty model
    // list still has to run through the steps, so that models drawn last frame get hidden.
    static const VendorModelsInput kNoModels;
    const VendorModelsInput* found = w.resource<VendorModelsInput>();
    const VendorModelsInput& input = found ? *found : kNoModels;
    // Cannot be null: the generation test above inserts the resource whenever it is missing.
    VendorModelsGfx& gfx = *w.resource_bypass_change<VendorModelsGfx>();

    // Steps 1 and 2: the lights and the entries.
    const std::optional<formats::DirectionalLights> lights = vendor_screen_lights(
        level->mobys.lights ? std::optional(level->mobys.lights->lights) : std::nullopt, input.light);
    const ScreenMobyContext context{level->mobys.classes, level->class_data, gfx.gadgets, input.class12};
    std::vector<ScreenMoby> mobys;
    for (const game::vendor::ScreenModelEntry& e : game::vendor::screen_model_entries(input.models))
        push_screen_moby(mobys, context, e.slot, *e.record, e.sequence);
    // The buffers are made on the first frame that has a model to draw. The flag is set before the
    // attempt, so a failure is not repeated until the next generation.
    if (!mobys.empty() && !gfx.group_tried) {
        gfx.group_tried = true;
        gfx.group = screen_models_group(w, *level);
    }

    // Step 3: the working copies, each model written and placed.
    std::vector<uint8_t> palette, instances;
    // Starting from the last stored bytes leaves the slots that are not drawn unchanged, and keeps
    // the originals for the comparison in step 5.
    if (gfx.group) {
        palette = gfx.group->palette_bytes;
        instances = gfx.group->instance_bytes;
    }
    std::map<uint32_t, uint16_t> drawn;
    for (const ScreenMoby& m : mobys) {
        // Slot and class together form the key, so a slot that changes its model gets a second set
        // of entities while the first stays cached for its return.
        const auto key = std::pair{m.slot, static_cast<uint16_t>(m.cls->class_id)};
        auto entry = gfx.cache.find(key);
        if (entry == gfx.cache.end())
            entry = gfx.cache.emplace(key, screen_models_spawn(w, gfx, *level, m, *vendor)).first;
        const platform::Mat4 world = write_screen_moby(palette, instances, m, lights ? &*lights : nullptr);
        std::array<uint8_t, 64> head{};
        std::memcpy(head.data(), world.m.data(), 64);
        const platform::Transform placed = moby_record_transform(head);
        for (const Entity e : entry->second) {
            const platform::Transform* now = w.alive(e) ? w.get<platform::Transform>(e) : nullptr;
            // A model that stands still queues no command.
            if (now && same_transform(*now, placed)) continue;
            w.commands().insert(e, placed);
        }
        // Holds one class per slot; if two entries named the same slot, the later one would win
        // and only its entities would be shown.
        drawn[m.slot] = key.second;
    }

    // Step 4: what is drawn is shown, what was drawn last frame and is not
    // now is hidden.
    for (const auto& [key, entities] : gfx.cache) {
        // If slot 0 goes from class 40 to class 41, the pair (0, 41) matches `drawn` and is shown,
        // while (0, 40) matches only `previous` and is hidden. Pairs found in neither are left
        // alone, having been hidden earlier.
        const auto now = drawn.find(key.first);
        const bool shown = now != drawn.end() && now->second == key.second;
        const auto before = gfx.previous.find(key.first);
        const bool was = before != gfx.previous.end() && before->second == key.second;
        if (shown) {
            for (const Entity e : entities) screen_models_show(w, e, platform::Visibility::Inherited);
        } else if (was) {
            for (const Entity e : entities) screen_models_show(w, e, platform::Visibility::Hidden);
        }
    }
    // Must follow the loop, which still compares against the frame before.
    gfx.previous = std::move(drawn);

    // Step 5: the upload, only when the bytes changed.
    if (gfx.group && (palette != gfx.group->palette_bytes || instances != gfx.group->instance_bytes)) {
        gfx.group->palette_bytes = std::move(palette);
        gfx.group->instance_bytes = std::move(instances);
        if (platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>()) {
            write_storage_buffer_if_changed(*buffers, gfx.group->palette_buffer, gfx.group->palette_bytes);
            write_storage_buffer_if_changed(*buffers, gfx.group->instance_buffer, gfx.group->instance_bytes);
        }
    }
}

void VendorModelsPlugin::build(platform::App& app) {
    using platform::make_system;
    if (!play_mode_enabled()) return;
    // Existing resources are kept, so a feed or input installed before this plugin is built takes
    // precedence over the defaults.
    if (!app.world().has_resource<VendorModelsInput>()) app.insert_resource(VendorModelsInput{});
    if (!app.world().has_resource<VendorModelsFeed>())
        app.insert_resource(VendorModelsFeed{std::make_shared<VendorSceneModelsSource>()});
    // Once the resource is gone, the next frame that finds a level and a vendor builds a fresh
    // one, even if the generation number is the same.
    app.add_system(level_schedule::LevelUnload, make_system("vendor_models_unload_system", [](World& w) {
        w.remove_resource<VendorModelsGfx>();
    }));
    app.add_system(platform::schedule::Update, make_system(kVendorModelsSystem, vendor_screen_models_frame)
                                                   .after_if_present(vendor_render::kScreenCanvasSystem)
                                                   .before_if_present(kHudBuildSet));
}

game::vendor::VendorTransform vendor_moby_transform(const game::MobyRecord& moby) {
    game::vendor::VendorTransform t;
    t.position = {moby.position.x.to_host(), moby.position.y.to_host(), moby.position.z.to_host()};
    // The record's matrix is flat with four values to a row, so row 2, element 1 is read from
    // index 9. Only the first twelve values are used; the position comes from its own field.
    for (size_t row = 0; row < 3; ++row)
        for (size_t k = 0; k < 4; ++k) at(at(t.matrix, row), k) = at(moby.matrix, 4 * row + k).to_host();
    t.angles = {moby.rotation.x.to_host(), moby.rotation.y.to_host(), moby.rotation.z.to_host()};
    return t;
}

void VendorSceneModelsSource::fill(const platform::World& w, VendorModelsInput& input) {
    // Cleared first, so that each early return below leaves no models, and the frame system then
    // hides what it drew before.
    input = VendorModelsInput{};
    const vendor_render::VendorRt* rt = w.resource<vendor_render::VendorRt>();
    const gameplay::Play* play = w.resource<gameplay::Play>();
    const interact_render::VendorInteract* interact = rt ? rt->interact.get() : nullptr;
    if (!play || !interact || !interact->menu || interact->opened == 0 || !interact->vendor_moby) return;
    const game::MobyArray& mobys = play->game.tick.mobys;
    // The vendor is held as an index into the moby array, so it is checked against the array's
    // present size before use.
    if (*interact->vendor_moby >= mobys.size()) return;
    // Supplies default progress when no StartState resource exists.
    static const StartState kModelsNoGame{};
    const StartState* start = w.resource<StartState>();
    const game::vendor::VendorMenu& menu = *interact->menu;
    input.models = game::vendor::vendor_screen_models(game::vendor::vendor_scene_models(
        menu, vendor_moby_transform(mobys[*interact->vendor_moby]), (start ? *start : kModelsNoGame).progress));
    // Without a salesman class the pose stays null, and push_screen_moby then skips the override
    // class if the level lists it.
    if (menu.tables.classes && menu.tables.classes->salesman) input.class12 = menu.tables.classes->salesman->pose;
}

}  // namespace qz::engine::vendor_models
