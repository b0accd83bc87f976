/*
 * Builds, once for each level generation, what the menus' 3D models need: canvases, joint lists,
 * the roster's parts with their poses, the matrix palette and, when the render stores exist,
 * hidden mesh entities. menu_models_system does this in PreUpdate and leaves the result as the
 * PreviewRt resource. gadgets_preview_system copies the menu's requests in FixedUpdate, and the
 * posing system runs in PostUpdate. LevelUnload clears both the requests and PreviewRt, so nothing
 * of the old level reaches the next one.
 */
#include "qz-engine/src/menu_models/menu_models.hpp"

#include <memory>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/menu_render/menu_setup.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/containers/overlay_menu.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/hand_items.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/kep2_play/play_mode.hpp"
#include "qz-engine/src/menu_models/gadgets_preview.hpp"
#include "qz-engine/src/menu_models/menu_models_pose.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/screen_canvas/canvases.hpp"
#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "platform/src/visibility.hpp"

namespace qz::engine::menu_models {

namespace {


// Flushes at once, so a line is not held back in the buffer when the output goes to a file or
// pipe.
void menu_models_say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Takes the larger of the joint count and the highest joint index plus one, so that every index
// the class uses has a matrix: 20 joints with a highest index of 22 give 23.
uint32_t menu_model_class_palette(const formats::MobyClass& cls) {
    return std::max<uint32_t>(cls.joint_count(), uint32_t{moby_max_joint_index(cls)} + 1);
}

// The size check must come before the copy, which takes 72 bytes unconditionally. A shorter block
// and a list that does not read both give nullopt.
std::optional<formats::JointList> menu_models_joint_list(formats::Bytes block, int64_t n) {
    std::array<uint8_t, 72> header{};
    if (block.size() < header.size()) return std::nullopt;
    std::copy_n(block.begin(), header.size(), header.begin());
    auto list = formats::read_joint_list(block, header, n);
    if (!list) return std::nullopt;
    return std::move(*list);
}

// One roster class: the level's own (the first of its id) before a gadget
// class of the same id.
struct MenuModelsClass {
    formats::LevelMobyClass record;
    // May be the level's own pose object, so it must be copied before its sequences are changed.
    std::shared_ptr<const formats::MobyBindPose> pose;
};

}  // namespace

// Starts a part at the beginning of `sequence` at normal speed. Current and target are the same,
// so no change of sequence is pending. The part's pose must already have its final sequences,
// because their number decides whether the part stands still.
void preview_part_anim_start(PreviewPart& part, uint8_t sequence) {
    formats::MobyAnimState s;
    s.phase = formats::ps2::kZero;
    s.step = formats::ps2::kOne;
    s.speed = formats::ps2::kOne;
    s.current_sequence = sequence;
    s.target_sequence = sequence;
    part.hold = false;
    // A lone sequence of at most one frame has nothing to advance through, so its speed is zero.
    // Bit 0x80 of its flag then decides whether the part is held.
    if (part.pose && part.pose->sequences.size() == 1 && part.pose->sequences[0] &&
        part.pose->sequences[0]->frames.size() <= 1) {
        s.speed = formats::ps2::kZero;
        part.hold = (formats::sequence_flag(*part.pose, 0) & 0x80) != 0;
    }
    part.anim = s;
}

// A list that does not read, or reads empty, gives the default value instead of a joint.
HeroJointFirst first_joint_of_list(formats::Bytes hero_block, int64_t list) {
    const std::optional<formats::JointList> read = menu_models_joint_list(hero_block, list);
    if (!read || read->first.empty()) return {};
    return {true, read->first.front()};
}

std::vector<HeroAttachment> hero_attachments(formats::Bytes hero_block) {
    std::vector<HeroAttachment> out;
    // The id is the position in kHeroAttachmentLists, not in the result. If list 1 does not read,
    // the ids run 0, 2 and so on, so attachments have to be found by id and not by index.
    for (size_t id = 0; id < kHeroAttachmentLists.size(); ++id)
        if (std::optional<formats::JointList> read = menu_models_joint_list(hero_block, kHeroAttachmentLists[id]))
            out.push_back({game::narrow<uint8_t>(id), std::move(read->first)});
    return out;
}

// Shrinks the models 128 times, so that 256 model units span 2 scene units, and places them at
// (256, 64, -256), turned to look along +X with +Y up.
platform::Mat4 menu_scene_matrix() {
    const platform::Transform t{{256.0f, 64.0f, -256.0f},
                                platform::Quat::look_to({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}),
                                {1.0f / 128.0f, 1.0f / 128.0f, 1.0f / 128.0f}};
    return t.matrix();
}

// Reads four consecutive words, at offsets 0, 4, 8 and 12 from the base that the lookup gives for
// `address`. A word that cannot be read becomes 0, so the result always has four values.
std::array<uint32_t, 4> preview_light_words(const formats::OverlayImage& overlay, uint32_t address) {
    std::array<uint32_t, 4> out{};
    const uint32_t base = formats::overlay_lookup(overlay, address);
    for (uint32_t k = 0; k < 4; ++k)
        at(out, k) = formats::overlay_u32(overlay, game::wrapping_add(base, 4 * k)).value_or(0);
    return out;
}

// Level 1's overlay serves as the reference for the menu data. A level without an overlay of its
// own goes on with empty bytes, so the reference can still supply an image; without the reference,
// the level's bytes are loaded alone.
std::optional<formats::OverlayImage> menu_models_overlay(const std::filesystem::path& root, uint32_t level) {
    const auto own = read_level_file(root, level, "overlay.bin");
    const std::vector<uint8_t> none;
    const formats::Bytes bytes = own ? formats::Bytes(*own) : formats::Bytes(none);
    const auto reference = read_level_file(root, 1, "overlay.bin");
    auto image = reference ? formats::load_menu_data(bytes, *reference) : formats::load_overlay_image(bytes);
    if (!image) return std::nullopt;
    return std::move(*image);
}

// Puts menu sequence k at `base + k`. The list only ever grows: 10 own sequences, base 10 and 3
// menu sequences give 13 entries. An empty menu entry leaves its slot as it was, so the numbering
// of the later ones does not shift.
void menu_hero_sequences(MenuSequenceList& hero, size_t base, MenuSequenceList menu) {
    hero.resize(std::max(hero.size(), base + menu.size()));
    for (size_t k = 0; k < menu.size(); ++k)
        if (menu[k]) at(hero, base + k) = std::move(menu[k]);
}

// Gives nullopt, and so no 3D widgets, when the gadget classes failed to load or the level has no
// class 0, the hero. Messages go into `lines` for the caller to print. With a null `render` the
// poses, palette and records are still built, but no render group and no entities.
std::optional<PreviewRt> menu_models_setup(const LevelData& level, const Res<GadgetClassSet>& gadgets,
                                           const std::filesystem::path& root, screen_canvas::Canvases& canvases,
                                           platform::Commands& commands, platform::Images& images,
                                           std::vector<std::string>& lines, const formats::OverlayImage* overlay,
                                           MenuModelsRender* render) {
    PreviewRt rt;
    // A part's canvas number indexes this list, so its order must stay that of kMenuCanvasNames.
    // The canvases are made before the checks below and exist even when the set-up gives up.
    for (const char* name : kMenuCanvasNames)
        rt.canvases.push_back(screen_canvas::create_canvas(canvases, commands, images, name, true));
    if (!gadgets) {
        lines.push_back(fmt::format("menu models: no classes ({}): no 3D widgets", gadgets.error().message()));
        return std::nullopt;
    }
    const auto& classes = level.mobys.classes;
    const auto find_index = [&](int32_t id) -> std::optional<size_t> {
        const auto it = std::find_if(classes.begin(), classes.end(),
                                     [id](const formats::LevelMobyClass& c) { return c.class_id == id; });
        if (it == classes.end()) return std::nullopt;
        return static_cast<size_t>(it - classes.begin());
    };
    const std::optional<size_t> hero = find_index(0);
    if (!hero) return std::nullopt;
    // The hero's joint lists: his attachment points and three first joints.
    const formats::Bytes hero_block(gadgets->hero_block);
    rt.attachments = hero_attachments(hero_block);
    for (size_t k = 0; k < kHeroFirstJointLists.size(); ++k)
        at(rt.hero_joints, k) = first_joint_of_list(hero_block, kHeroFirstJointLists[k]);
    // The hero's menu sequences after his own.
    if (*hero < level.class_data.size() && at(level.class_data, *hero))
        rt.hero_seqs = at(level.class_data, *hero)->sequences;
    // Taken before the menu's sequences are appended, so it is the number of the first of them:
    // with 40 own sequences, menu sequence 0 plays as 40. It has to fit in a byte.
    rt.hero_seq_base = game::narrow<uint8_t>(rt.hero_seqs.size());
    menu_hero_sequences(rt.hero_seqs, rt.hero_seq_base,
                        load_sequence_set(root, "brannik_seqs", 0, kHeroMenuSequences, lines));

    // Each roster class once: the level's, else the gadget class (its
    // sequences parsed; one that does not parse keeps none).
    std::vector<int32_t> gadget_ids;
    for (const formats::GadgetClass& g : gadgets->gadgets) gadget_ids.push_back(g.class_id);
    std::map<int32_t, MenuModelsClass> found;
    // Resolves a class on first use and keeps it in `found`. The returned pointers stay valid
    // while more classes are added, because a std::map does not move its entries. A class that
    // neither the level nor the gadgets have gives null.
    const auto roster_class = [&](int32_t id) -> const MenuModelsClass* {
        if (const auto it = found.find(id); it != found.end()) return &it->second;
        MenuModelsClass c;
        if (const std::optional<size_t> k = find_index(id)) {
            c.record = at(classes, *k);
            if (*k < level.class_data.size() && at(level.class_data, *k)) c.pose = at(level.class_data, *k);
        } else {
            const auto g = std::find_if(gadgets->gadgets.begin(), gadgets->gadgets.end(),
                                        [id](const formats::GadgetClass& x) { return x.class_id == id; });
            if (g == gadgets->gadgets.end()) return nullptr;
            c.record = formats::LevelMobyClass{g->cls, g->class_entry, g->class_id};
            if (auto seqs = formats::parse_moby_sequences(g->bytes, g->cls.sequence_pointers))
                c.pose = std::make_shared<const formats::MobyBindPose>(
                    formats::moby_class_bind_pose(g->cls, std::move(seqs).value()));
        }
        // Guarantees that a class that was found has a pose, if need be one without sequences, so
        // the code below can dereference it unchecked.
        if (!c.pose) c.pose = std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(c.record.cls, {}));
        return &found.emplace(id, std::move(c)).first->second;
    };
    rt.roster = menu_model_roster([&](int32_t id) { return find_index(id).has_value(); }, gadget_ids);
    rt.parts = menu_model_parts(
        rt.roster,
        [&](int32_t id) -> uint32_t {
            // A class found nowhere takes no matrices, and its scale below is 0.
            const MenuModelsClass* c = roster_class(id);
            return c ? menu_model_class_palette(c->record.cls) : 0;
        },
        [&](int32_t id) -> float {
            const MenuModelsClass* c = roster_class(id);
            return c ? moby_class::scale(c->record).to_host() : 0.0f;
        });
    rt.palette_total = menu_model_palette_total(rt.parts);
    // The parts' own animation data: the hero's with his menu sequences, the
    // Helpdesk girl's with her three when they read.
    std::optional<MenuSequenceList> girl;
    for (size_t i = 0; i < rt.roster.size(); ++i) {
        const MenuModelEntry& entry = rt.roster[i];
        const MenuModelsClass* c = roster_class(entry.class_id);
        PreviewPart part;
        // Each part gets its own copy, since the lines below replace sequences and would otherwise
        // change the pose for every user of the class. A missing class gets an empty pose, which
        // keeps `models[i]` in step with `roster[i]`.
        part.pose = std::make_shared<formats::MobyBindPose>(c ? *c->pose : formats::MobyBindPose{});
        // Only role 0 of the hero's class plays the combined list; other entries of that class
        // keep the level's sequences.
        if (entry.class_id == 0 && entry.role == 0) part.pose->sequences = rt.hero_seqs;
        if (entry.class_id == kHelpdeskGirlClass) {
            // Loaded at the first entry of her class and reused for later ones. If the load fails,
            // she keeps the sequences of her class.
            if (!girl) girl = load_helpdesk_girl_seqs(root, part.pose->sequences, lines);
            if (girl) part.pose->sequences = *girl;
        }
        part.class_id = entry.class_id;
        part.role = entry.role;
        part.canvas = entry.canvas;
        // Has to follow the sequence changes above, because it looks at how many sequences the
        // pose has.
        preview_part_anim_start(part, 0);
        rt.models.push_back(std::move(part));
    }
    // Step 9: the instance records and the palette of identities.
    const size_t matrices = std::max<size_t>(rt.palette_total, 1);
    rt.palette_bytes.resize(matrices * 64);
    for (size_t k = 0; k < matrices; ++k) std::memcpy(rt.palette_bytes.data() + k * 64, kIdentityMatrix.data(), 64);
    rt.instance_bytes.assign(rt.parts.size() * kMobyInstanceBytes, 0);
    if (render) {
        // The render state is made from the instance and palette bytes, so both must have their
        // full size and first contents by now.
        rt.group = std::make_shared<MobyGroupRenderState>(moby_render_state_new(
            level.mobys.lights ? &*level.mobys.lights : nullptr, rt.instance_bytes, rt.palette_bytes, render->buffers,
            render->fog));
        // Step 10: every part's meshes, hidden, on its canvas's layer.
        if (render->assets)
            for (size_t i = 0; i < rt.models.size(); ++i) {
                PreviewPart& part = rt.models[i];
                const MenuModelsClass* c = roster_class(part.class_id);
                if (!c) continue;
                part.entities = spawn_moby_render_entities(rt.group->cache, *render->assets, level.mobys, c->record,
                                                           game::narrow<uint32_t>(i), platform::Transform{},
                                                           "menu 3D widget");
                // The canvas's layer keeps the part out of views that draw other layers. The
                // entities start hidden, so a model does not show before something asks for it.
                const uint64_t layer = at(canvases.list, at(rt.canvases, part.canvas)).layer;
                for (const platform::Entity e : part.entities) {
                    commands.insert(e, platform::RenderLayers::layer(static_cast<unsigned>(layer)));
                    commands.insert(e, platform::Visibility::Hidden);
                }
            }
    }
    // Step 12: the lights and the menu light's words.
    if (level.mobys.lights) {
        rt.lights = level.mobys.lights->lights;
        if (overlay) {
            rt.light_words_a = preview_light_words(*overlay, kPreviewLightWordsA);
            rt.light_words_b = preview_light_words(*overlay, kPreviewLightWordsB);
        }
    } else {
        // Without level lights the first word is the bit pattern of 1.0 and the other three are
        // zero.
        rt.light_words_b = {formats::ps2::kOne.bits, 0, 0, 0};
    }
    lines.push_back(menu_models_line(rt.parts.size(), rt.palette_total));
    // Steps 15 to 17: the hero page's script and the sequences it swaps in.
    std::optional<game::MenuModelAnimTables> tables;
    if (overlay) tables = game::read_menu_model_anim(*overlay);
    // The slot is made even without tables, then with empty ones.
    rt.slot = game::preview_slot_new(tables ? std::move(*tables) : game::MenuModelAnimTables{});
    rt.hud_seqs = load_sequence_set(root, "hud_seqs", 0, kHudSequences, lines);
    return rt;
}

// Makes one row for each item definition, in their order, so an item's number is its row. Any
// failed read adds a message and gives an empty table, which leaves the rest of the menu models
// working.
std::vector<std::array<uint32_t, 4>> menu_models_item_table(const std::filesystem::path& root, uint32_t level,
                                                            std::vector<std::string>& lines) {
    const auto fail = [&](const std::string& why) {
        lines.push_back(fmt::format("menu models: no item table ({}): the hero holds no items", why));
        return std::vector<std::array<uint32_t, 4>>{};
    };
    const auto boot = read_data_file(root, root / "boot/SCUS_010.01");
    if (!boot) return fail(boot.error().alternate());
    const auto overlay = read_level_file(root, level, "overlay.bin");
    if (!overlay) return fail(overlay.error().alternate());
    const auto tables = gameplay::item_definition_tables(*boot, *overlay);
    if (!tables) return fail(tables.error().alternate());
    std::vector<std::array<uint32_t, 4>> out;
    for (const gameplay::ItemDef& d : tables->item_defs) out.push_back({d.slot, d.attach, d.o_class, 0});
    return out;
}

void menu_models_system(platform::World& w) {
    const LevelGeneration* generation = w.resource<LevelGeneration>();
    const uint64_t current = generation ? generation->value : 0;
    MenuModelsRun& run = w.res_mut<MenuModelsRun>();
    // One build for each generation: when the value goes from 3 to 4, the next run builds once and
    // later runs return here.
    if (run.done_for == current) return;
    const LevelData* level = w.resource<LevelData>();
    // Returns without marking the generation as done, so the build is tried again in the next run
    // until both resources exist.
    if (!w.resource<screen_canvas::Canvases>() || !level) return;
    // Marked before the build, so a set-up that fails is not repeated, with its file reads and
    // messages, on every run.
    run.done_for = current;
    // Removed first, so that a failed set-up does not leave an earlier result in place.
    w.remove_resource<PreviewRt>();
    const std::filesystem::path root = data_root();
    std::vector<std::string> lines;
    const std::optional<formats::OverlayImage> overlay = menu_models_overlay(root, level->level);
    // Passed when no overlay loads, so the set-up always gets a pointer from here. It must live
    // until that call returns.
    const formats::OverlayImage empty;
    // The renderer's stores, when it runs.
    platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>();
    const MobyOcclusion* occlusion = w.resource<MobyOcclusion>();
    platform::Meshes* meshes = w.resource_bypass_change<platform::Meshes>();
    MobyMaterials* materials = w.resource_bypass_change<MobyMaterials>();
    MobyMetalMaterials* metal = w.resource_bypass_change<MobyMetalMaterials>();
    platform::Images& images = w.res_mut<platform::Images>();
    std::optional<MobySpawnAssets> assets;
    if (meshes && materials && metal)
        assets.emplace(MobySpawnAssets{w.commands(), *meshes, images, *materials, *metal, level->textures});
    std::optional<MenuModelsRender> render;
    // Buffers and occlusion are enough for the render group; the meshes also need all three stores
    // checked above. `render` points into `assets`, so `assets` has to outlive it.
    if (buffers && occlusion) render.emplace(MenuModelsRender{*buffers, occlusion->cache.fog, assets ? &*assets : nullptr});
    std::optional<PreviewRt> rt =
        menu_models_setup(*level, level_gadget_classes(root, level->level), root, w.res_mut<screen_canvas::Canvases>(),
                          w.commands(), images, lines, overlay ? &*overlay : &empty, render ? &*render : nullptr);
    if (rt) rt->item_table = menu_models_item_table(root, level->level, lines);
    // Printed whether or not the set-up succeeded, as the lines also say why there are no widgets.
    for (const std::string& line : lines) menu_models_say(line + "\n");
    if (rt) w.insert_resource(std::move(*rt));
}

void gadgets_preview_system(platform::World& w) {
    if (!w.resource<GadgetsPreview>()) return;
    const gameplay::Play* play = w.resource<gameplay::Play>();
    // Stays null while any link of the chain is missing; the three copies below then mark their
    // parts absent.
    const game::PauseMenu* menu = play && play->pause && play->pause->menu ? &*play->pause->menu : nullptr;
    GadgetsPreview& out = w.res_mut<GadgetsPreview>();
    gadgets_preview_item_from_menu(out, menu);
    gadgets_preview_hero_from_menu(out, menu);
    gadgets_preview_girl_from_menu(out, menu);
    // Counts every run, also those without a menu, so a reader can tell a new request block from
    // one it has seen. It wraps to 0 after the largest value.
    out.frame = game::wrapping_add(out.frame, uint64_t{1});
}

void MenuModelsPlugin::build(platform::App& app) {
    using platform::make_system;
    app.insert_resource(GadgetsPreview{});
    // A fresh block marks every request absent and restarts the frame counter at 0.
    app.add_system(level_schedule::LevelUnload, make_system("gadgets_preview_reset_system", [](platform::World& w) {
        w.insert_resource(GadgetsPreview{});
    }));
    app.add_system(level_schedule::LevelUnload, make_system("menu_models_unload_system", [](platform::World& w) {
        w.remove_resource<PreviewRt>();
    }));
    // Outside play mode only the empty request block and the unload systems exist: no models are
    // built and no requests are copied.
    if (!play_mode_enabled()) return;
    app.insert_resource(MenuModelsRun{});
    app.add_system(platform::schedule::PreUpdate, make_system("menu_models_system", menu_models_system));
    // Runs after the menus' frame system when that is present, so it copies the requests of this
    // step and not those of the step before.
    app.add_system(platform::schedule::FixedUpdate,
                   make_system("gadgets_preview_system", gadgets_preview_system)
                       .in_set(gameplay::MenuFrameSet)
                       .after_if_present(menu_render::kMenusFrameSystem));
    // Runs before visibility propagation, so that what the posing shows or hides counts in the
    // same frame, and before the canvas targets are resized. The joints sit behind a shared
    // pointer, so they persist from one run to the next.
    app.add_system(platform::schedule::PostUpdate,
                   make_system(kMenuModelsPoseSystem,
                               [joints = std::make_shared<ItemPoseFromHeroJoints>()](platform::World& w) {
                                   menu_models_pose_system(w, *joints);
                               })
                       .before(screen_canvas::kResizeTargets)
                       .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine::menu_models
