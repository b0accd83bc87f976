/*
 * Builds the gameplay side of a level at its start: the hero's place, items and meshes, the
 * cameras, the game state's tables and the first pass over the mobys. The steps read the level,
 * start and travel resources from the world and leave their results in the shared Play, where
 * later steps pick them up; the item classes from hand_items, for one, feed the inventory of
 * run_load_pass. Data that cannot be read mostly costs a message and the feature that needed it,
 * while the start goes on. Helpers that take plain values instead of the world hold the rules for
 * picking classes, ships and cameras.
 */
#include "qz-engine/src/gameplay/start_steps.hpp"

#include "core/src/checked.hpp"
#include "qz-engine/src/gameplay/hero_items.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "core/src/text_format.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-formats/src/level/paths.hpp"
#include "qz-formats/src/moby/moby_instances.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/hero/tick_side.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_cameras.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-engine/src/gameplay/help_voice.hpp"
#include "qz-engine/src/gameplay/hero_anim_entry.hpp"
#include "qz-engine/src/gameplay/interaction_tables.hpp"
#include "qz-engine/src/gameplay/level_map.hpp"
#include "qz-engine/src/gameplay/level_pause_start.hpp"
#include "qz-engine/src/gameplay/level_state.hpp"
#include "qz-engine/src/gameplay/level_state_seed.hpp"
#include "qz-engine/src/gameplay/services/moby_routines.hpp"
#include "qz-engine/src/gameplay/services/unported_hook.hpp"
#include "qz-game/src/inventory/inventory_view.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/moby_update/registry_maps.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

namespace {

void say_out(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    // Flushed at once, so the line is out even if a later step stops the program.
    std::fflush(stdout);
}

void say_err(const std::string& line) {
    // Standard output goes first, so that when both streams end in one place the error follows the
    // lines said before it.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

// The joint bytes of each list, empty for an absent one.
game::JointGroups joint_bytes(std::span<const std::optional<formats::JointList>> lists) {
    game::JointGroups out;
    out.reserve(lists.size());
    // An absent list still takes a place, so positions match the source: {A, none, B} gives three
    // entries with the middle one empty.
    for (const auto& l : lists) out.push_back(l ? l->first : std::vector<uint8_t>{});
    return out;
}

// The item model set of the tick: per item id its attach slot, model class
// and class flags from its definition, the hand's nine joint lists, and the
// gadget classes with their poses and scales.
game::ItemModel item_model_set(const HandItemTables& tables) {
    game::ItemModel m;
    // Ids 0 to 36 have a slot. Definitions past 36 are ignored, and an id without a definition
    // keeps a default slot.
    m.slots.resize(37);
    for (size_t i = 0; i < tables.item_defs.size() && i < m.slots.size(); ++i) {
        const ItemDef& d = tables.item_defs[i];
        // The attach value is capped before the cast, so 0xFFFFFFFF becomes 2147483647 and not -1.
        // A class above 16 bits becomes 0 instead of losing its high bits: 0x10047 gives 0, not
        // 0x47.
        m.slots[i] = {static_cast<int32_t>(std::min<uint32_t>(d.attach, INT32_MAX)),
                      static_cast<uint16_t>(d.o_class <= 0xFFFF ? d.o_class : 0), d.b18};
    }
    m.attach_joints = joint_bytes(tables.wrench_lists);
    auto classes = std::make_shared<std::vector<game::ItemClassRecord>>();
    for (const GadgetClassRecord& g : tables.gadgets) {
        game::ItemClassRecord r;
        r.class_id = g.class_id;
        if (g.pose) r.pose = *g.pose;
        // Sequences that came with the pose win. The separate list fills in only while there are
        // none, so the first list with content for the class is the one kept.
        for (const auto& [id, sequences] : tables.gadget_lists)
            if (id == g.class_id && r.pose.sequences.empty()) r.pose.sequences = sequences;
        r.attach_points = g.attach_points;
        r.scale = g.value;
        classes->push_back(std::move(r));
    }
    m.classes = std::move(classes);
    return m;
}

// The class of a definition's o_class as a 16-bit value, when positive.
std::optional<uint16_t> positive_class(uint32_t o_class) {
    // The low word is read as signed: 0x0047 gives 71, 0x10047 gives 71 too, while 0 and 0x8000
    // give none.
    const auto c = static_cast<int16_t>(static_cast<uint16_t>(o_class & 0xffff));
    if (c <= 0) return std::nullopt;
    return static_cast<uint16_t>(c);
}

// Merges a class's lists into the game state's two class tables (the joint
// table and the byte-list table of first joints), where the class is not
// there yet.
void merge_class_tables(game::GameState& state, const JointListMap& lists) {
    for (const auto& [id, entries] : lists) {
        // The two tables are tested apart, so a class already in one can still be added to the
        // other. An entry that is present is never replaced, which makes the order of the merges a
        // priority: the first source wins.
        if (!state.class_joints.contains(id)) {
            std::vector<std::vector<uint8_t>> compact;
            for (const formats::JointList& l : entries) compact.push_back(l.first);
            state.class_joints.emplace(id, std::move(compact));
        }
        if (!state.class_map_c.contains(id)) {
            std::vector<uint8_t> firsts;
            // 0xff stands for an empty list, so entry k still belongs to joint list k.
            for (const formats::JointList& l : entries) firsts.push_back(l.first.empty() ? 0xff : l.first[0]);
            state.class_map_c.emplace(id, std::move(firsts));
        }
    }
}

}  // namespace

std::vector<float> parse_hero_at(std::string_view value) { return read_number_list(value).numbers; }

std::string float_list_text(std::span<const float> values) { return debug_list(values); }

// The three low bytes of `packed`, lowest first, are indices into the table: 0x030201 picks lists
// 1, 2 and 3. An index past the table leaves its list empty, and the top byte is not used.
std::array<std::vector<uint8_t>, 3> pick_byte_lists(uint32_t packed, std::span<const std::vector<uint8_t>> table) {
    std::array<std::vector<uint8_t>, 3> out;
    for (size_t k = 0; k < 3; ++k) {
        const size_t at = (packed >> (8 * k)) & 0xff;
        if (at < table.size()) out[k] = table[at];
    }
    return out;
}

// Builds three lists that run in step: entry k of the records and of the values belongs to
// class_ids[k]. A class without a template therefore still adds a null record and a default value.
HandItemLevel StartSources::hand_item_level() const {
    HandItemLevel out;
    out.class_ids = class_ids;
    for (uint32_t id : class_ids) {
        const game::ClassTemplate* t = nullptr;
        // Templates are keyed by 16 bits. Without the range test, id 0x10001 would be cut to 1 and
        // find the template of class 1.
        if (templates && id <= 0xffff) {
            const auto hit = templates->find(static_cast<uint16_t>(id));
            if (hit != templates->end()) t = &hit->second;
        }
        out.class_records.push_back(t ? t->class_data : nullptr);
        out.class_values.push_back(t ? t->spawn.scale : formats::Ps2Float{});
    }
    return out;
}

// A class without a template counts as having no update, and so does every class when there is no
// template table. joint_lists hands this test to the joint list and gait readers.
bool StartSources::class_has_update(uint16_t class_id) const {
    if (!templates) return false;
    const auto hit = templates->find(class_id);
    return hit != templates->end() && hit->second.spawn.has_update != 0;
}

// Gathers the readers' inputs anew at each call, so a change of level in Play or the world is
// seen. A root set on the steps goes before data_root(), and without LevelData the class list
// stays empty.
StartSources GameplayStartSteps::sources(const World& w, const Play& play) const {
    StartSources s;
    s.root = root_ ? *root_ : data_root();
    s.level = play.level;
    if (const LevelData* level = w.resource<LevelData>()) s.class_ids = level->moby_class_ids;
    s.templates = play.class_templates;
    return s;
}

void GameplayStartSteps::hero_placement(World& w, Play& play) {
    const LevelGeneration* generation = w.resource<LevelGeneration>();
    // The variable applies to generation 0 only; a level start with another generation number
    // leaves the hero where he is.
    if (!generation || generation->value != 0) return;
    const std::optional<std::string> value = env_text("QZ_HERO_AT");
    if (!value) return;
    const std::vector<float> numbers = parse_hero_at(*value);
    // Fewer than three numbers move nothing. Three set the position and keep the yaw, a fourth
    // sets the yaw, and further ones are ignored.
    if (numbers.size() < 3) return;
    game::MobyRecord& hero = play.game.tick.mobys[play.hero_moby];
    hero.position.x = formats::Ps2Float::from_host(numbers[0]);
    hero.position.y = formats::Ps2Float::from_host(numbers[1]);
    hero.position.z = formats::Ps2Float::from_host(numbers[2]);
    if (numbers.size() >= 4) hero.rotation.z = formats::Ps2Float::from_host(numbers[3]);
    say_out(fmt::format("gameplay: QZ_HERO_AT: Brannik placed at {}, yaw {}\n",
                        float_list_text(std::span<const float>(numbers).first(3)),
                        debug_f32(hero.rotation.z.to_host())));
}

namespace {

// The hero's animation state from his class record, with the kept joint
// lists, the two holding classes whose frames his layers may take and the
// kept animation byte.
void start_hero_anim(World& w, Play& play, const HoldingClasses& holding) {
    // The record stays null without a level or when the hero's class slot is past class_data, and
    // hero_anim_state_for_level is still called. pose_byte_lists is read here, so hand_items has
    // to fill it before this call.
    const LevelData* level = w.resource<LevelData>();
    const formats::MobyBindPose* record =
        level && play.hero_class_slot < level->class_data.size() ? level->class_data[play.hero_class_slot].get()
                                                                 : nullptr;
    play.hero_anim = hero_anim_state_for_level(record, play.pose_byte_lists, holding, play.kept_anim_byte);
}

}  // namespace

void GameplayStartSteps::hand_items(World& w, Play& play) {
    const StartSources src = sources(w, play);
    auto tables = read_hand_item_tables(src.root, src.level, src.hand_item_level());
    // The back items, with or without the item table.
    const auto back_items = [&] {
        // Called on both ways out of hand_items. Without LevelData the header list is empty,
        // find_back_items answers none and install_back_packs still stores the level number.
        const LevelData* level = w.resource<LevelData>();
        play.back_items = find_back_items(level ? level_class_headers(*level) : std::vector<LevelClassHeader>{},
                                          play.item_classes);
        const auto [line, to_err] = back_items_line(play.back_items);
        if (to_err) {
            say_err(line);
        } else {
            say_out(line);
        }
        install_back_packs(play.game.tick, play.back_items, play.level);
    };
    if (!tables) {
        // Without the tables the hero gets no new joint lists, item model or ammunition table. The
        // held weapon, his animation and the back items are still set up, the last with the
        // fallback classes when play.item_classes is unset.
        say_err(fmt::format("gameplay: no hand items ({}): the wrench is not created and \u25a1 does nothing\n",
                            tables.error().alternate()));
        w.commands().insert_resource(HeldWeapon{});
        start_hero_anim(w, play, read_holding_classes(src.core()));
        back_items();
        return;
    }
    game::HeroRecord& hero = play.game.tick.hero;
    // The hand list and the hero's own joint lists; the three kept sequences.
    hero.equipment_joint_groups = game::SharedBox<game::JointGroups>::make(joint_bytes(tables->wrench_lists));
    // 0x180D0C picks lists 12, 13 and 24 of the sequence table. start_hero_anim reads them further
    // down.
    play.pose_byte_lists = pick_byte_lists(0x180D0C, tables->sequence_table);
    hero.joint_groups = game::SharedBox<game::JointGroups>::make(tables->sequence_table);
    // The gadget classes' sequences, by class.
    std::vector<game::ClassSequences> class_sequences;
    for (const auto& [id, sequences] : tables->gadget_lists) class_sequences.push_back({id, sequences});
    hero.class_sequences = game::SharedBox<std::vector<game::ClassSequences>>::make(std::move(class_sequences));

    // The back packs' joint lists, for the classes items 2, 3 and 4 name.
    std::vector<uint16_t> packs;
    // An item past the definitions or without a positive class is left out, so there can be fewer
    // than three packs, or none.
    for (size_t item : {2, 3, 4})
        if (item < tables->item_defs.size())
            if (const auto c = positive_class(at(tables->item_defs, item).o_class)) packs.push_back(*c);
    auto pack_lists = read_back_pack_joint_lists(src.core(), packs);
    if (pack_lists) {
        std::vector<game::ModelJointGroups> models;
        for (const auto& [id, lists] : *pack_lists)
            models.push_back(game::ModelJointGroups{formats::Ps2Float::from_host(1024.0f), id, lists});
        hero.model_joint_groups = game::SharedBox<std::vector<game::ModelJointGroups>>::make(std::move(models));
    } else {
        say_err(fmt::format(
            "gameplay: no back pack joint lists ({}): the Doviv-Oviv's jets start at the pack's origin\n",
            pack_lists.error().alternate()));
    }

    const bool wrench = std::any_of(tables->gadgets.begin(), tables->gadgets.end(),
                                    [](const GadgetClassRecord& g) { return g.class_id == 71; });
    const std::string def10 =
        tables->item_defs.size() > 10 ? fmt::format("Some({})", item_def_text(tables->item_defs[10])) : "None";
    say_out(fmt::format("gameplay: hand items: {} item definitions, {} gadget classes (wrench 71: {}, vure redar "
                        "def {})\n",
                        tables->item_defs.size(), tables->gadgets.size(), wrench, def10));

    AmmoTable ammo;
    ammo.records = tables->item_records;
    w.commands().insert_resource(std::move(ammo));
    ItemClassTable classes;
    // Entries go in by rising item id with none left out, so position i is item i. find_back_items
    // relies on this when it indexes the entries by item. The class is cut to its low 16 bits.
    for (size_t i = 0; i < tables->item_defs.size(); ++i)
        classes.entries.emplace_back(static_cast<uint32_t>(i), static_cast<uint16_t>(tables->item_defs[i].o_class));
    classes.second_list = tables->item_list;
    play.item_classes = std::move(classes);
    // The tick's copy of the table, and its item model: with the item
    // classes loaded the item steps run.
    play.game.tick.level_tables.item_classes = play.item_classes;
    play.game.tick.item_model = item_model_set(*tables);
    w.commands().insert_resource(HeldWeapon{});
    // Comes after pose_byte_lists is filled, and the back items come after play.item_classes,
    // since each reads what was stored above.
    start_hero_anim(w, play, read_holding_classes(src.core()));
    back_items();
}

// Covers both the joints the class declares and the highest joint index moby_max_joint_index finds
// for it. With 40 joints and a highest index of 44 the answer is 45, so index 44 still falls
// inside the palette.
uint32_t hero_joint_palette_size(const formats::MobyClass& cls) {
    return std::max<uint32_t>(cls.joint_count(), uint32_t{moby_max_joint_index(cls)} + 1);
}

namespace {

// The hero's own meshes at his moby's place; then his placed instance's
// render entities (when he has his own) and those of the instances the table
// did not create are hidden.
void spawn_start_meshes(World& w, Play& play, const LevelData& level) {
    // Without the occlusion resource nothing is spawned and nothing is hidden, so the placed
    // instances stay as they are.
    MobyOcclusion* occlusion = w.resource_bypass_change<MobyOcclusion>();
    if (!occlusion) return;
    if (std::optional<MobySpawnAssets> assets = moby_spawn_assets(w, level.textures)) {
        const game::MobyRecord& moby = play.game.tick.mobys[play.hero_moby];
        // The hero's start transform is taken from the first 64 bytes of a full 208-byte instance
        // record, built from his moby row and scale, so the meshes start where that record puts
        // him.
        const std::array<uint8_t, 208> record = hero_instance_record(moby, play.hero_scale, nullptr, {});
        spawn_hero_meshes(play.hero_mesh, *occlusion, level.mobys, level.mobys.classes[play.hero_class_slot], *assets,
                          moby_record_transform(std::span<const uint8_t>(record).subspan(0, 64)));
    }
    // His placed instance is hidden only when his own meshes exist. If the spawn assets were
    // missing the list is empty and the placed instance stays in view, so he does not disappear.
    if (!play.hero_mesh.entities.empty())
        play.hero_mesh.hero_entities_hidden = hide_instance_entities(*occlusion, play.hero_instance, w.commands());
    for (uint64_t instance : play.not_created)
        play.hero_mesh.not_created_hidden += hide_instance_entities(*occlusion, instance, w.commands());
}

}  // namespace

void GameplayStartSteps::hero_meshes(World& w, Play& play) {
    // The hero's render assets: a palette of identity matrices (one at
    // least), an instance record and a LOD record, and the parents of his
    // two mesh sets, when his class slot names one of the level's classes.
    // The meshes themselves, and the hiding of the placed instance's and the
    // not-created instances' render entities, wait for the moby spawners.
    const LevelData* level = w.resource<LevelData>();
    if (level && play.hero_class_slot < level->mobys.classes.size()) {
        play.joint_palette_size = hero_joint_palette_size(level->mobys.classes[play.hero_class_slot].cls);
        constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        play.hero_mesh.joint_palette.assign(std::max<uint32_t>(play.joint_palette_size, 1), kIdentity);
        // Runs before the spawn, because spawn_hero_meshes is given play.hero_mesh with the
        // records and parents made here.
        make_hero_render_assets(w, play.hero_mesh, play.joint_palette_size);
        spawn_start_meshes(w, play, *level);
    }
    // The dynamic mobys' buffers, sized for the table's dynamic slots.
    start_item_run(w, play);
    // The animation entries of the instances the table did not create are
    // marked changed and become kind 2; so does the hero's entry, which
    // changes the animation resource.
    MobyOcclusion* occlusion = w.resource_bypass_change<MobyOcclusion>();
    if (occlusion && w.has_resource<MobyAnim>()) {
        // Taken without marking the resource as changed. The resource_mut call in the hero's
        // branch below is there for the mark alone, which is why its result is not used.
        MobyAnim& anim = *w.resource_bypass_change<MobyAnim>();
        // Instances past the link table or without an animation link have no entry to change and
        // are passed over.
        for (uint64_t instance : play.not_created)
            if (instance < occlusion->anim_links.size() && occlusion->anim_links[instance]) {
                at(anim.changed, *occlusion->anim_links[instance]) = 1;
                at(anim.entry_data, *occlusion->anim_links[instance]).kind = 2;
            }
        if (play.hero_instance < occlusion->anim_links.size() && occlusion->anim_links[play.hero_instance]) {
            at(anim.entry_data, *occlusion->anim_links[play.hero_instance]).kind = 2;
            w.resource_mut<MobyAnim>();
        }
    }
    // The level's ship, when the table adopted one for an adopted instance:
    // its placed instance is drawn again.
    if (play.adopted.present != 0 && w.has_resource<AdoptedInstance>()) {
        play.adopted_list.push_back(play.adopted.moby);
        // Comes after spawn_start_meshes, so that if the same instance was hidden there among
        // those not created, showing it has the last word.
        if (occlusion) show_instance_entities(*occlusion, play.adopted.instance, w.commands());
    }
}

std::vector<LevelClassHeader> level_class_headers(const LevelData& level) {
    std::vector<LevelClassHeader> out;
    out.reserve(level.mobys.classes.size());
    for (size_t k = 0; k < level.mobys.classes.size(); ++k) {
        const formats::LevelMobyClass& c = level.mobys.classes[k];
        // The scale is stored as raw bits; install_back_packs later reads such a word back as a
        // float. A class past the end of class_data still gets a header, with a null record.
        out.push_back({c.class_id, moby_class::scale(c).bits, k < level.class_data.size() ? level.class_data[k] : nullptr});
    }
    return out;
}

namespace {

// When two headers have the same class the first one counts. The header's id is compared at 32
// bits, so one above 0xFFFF cannot match by its low word.
const LevelClassHeader* first_header(std::span<const LevelClassHeader> headers, uint16_t class_id) {
    for (const LevelClassHeader& h : headers)
        if (static_cast<uint32_t>(h.class_id) == class_id) return &h;
    return nullptr;
}

}  // namespace

// There are two kinds of nothing here: no value means the level has no such class, while a value
// holding a null pointer means the class is there without a record. Callers must test both before
// they read through it.
std::optional<std::shared_ptr<const formats::MobyBindPose>> class_record_lists(std::span<const LevelClassHeader> headers,
                                                                              uint16_t class_id) {
    const LevelClassHeader* h = first_header(headers, class_id);
    if (!h) return std::nullopt;
    return h->record;
}

// Finds the classes of the hero's packs, head items and companion among the level's headers. Packs
// or head items the level lacks are left out one by one, but without the pack of item 2 or the
// companion's class the whole result is none.
std::optional<BackItemRecord> find_back_items(std::span<const LevelClassHeader> headers,
                                              const std::optional<ItemClassTable>& items) {
    // The item table decides when its entry is positive as a signed 16-bit number, otherwise the
    // fallback does. For item 2 an entry of 620 gives 620, while 0, 0x8001 or a table too short
    // gives 607.
    const auto class_of = [&](uint32_t item, uint16_t fallback) -> uint16_t {
        if (!items || item >= items->entries.size()) return fallback;
        const auto c = static_cast<int16_t>(items->entries[item].second);
        return c > 0 ? static_cast<uint16_t>(c) : fallback;
    };
    const auto add = [&](std::vector<BackItemEntry>& to, uint32_t item, uint16_t fallback) {
        const uint16_t c = class_of(item, fallback);
        if (auto record = class_record_lists(headers, c)) to.push_back({item, c, std::move(*record)});
    };
    BackItemRecord r;
    for (const auto& [item, fallback] : {std::pair<uint32_t, uint16_t>{2, 607}, {3, 608}, {4, 609}})
        add(r.back_packs, item, fallback);
    // Packs for items 3 and 4 do not make up for a missing item 2, and the head items are then not
    // looked for.
    if (std::none_of(r.back_packs.begin(), r.back_packs.end(), [](const BackItemEntry& e) { return e.item == 2; }))
        return std::nullopt;
    for (const auto& [item, fallback] : {std::pair<uint32_t, uint16_t>{5, 433}, {6, 1289}, {7, 1290}})
        add(r.head_items, item, fallback);
    r.zinko_class = class_of(1, 601);
    const LevelClassHeader* zinko = first_header(headers, r.zinko_class);
    // The header must exist, but its record may be null; install_back_packs then uses an empty
    // pose.
    if (!zinko) return std::nullopt;
    r.zinko_record = zinko->record;
    r.zinko_found = 1;
    r.zinko_word = zinko->word180;
    return r;
}

// The flag beside the text tells the caller where to print it: true for the error output, false
// for the normal one.
std::pair<std::string, bool> back_items_line(const std::optional<BackItemRecord>& found) {
    if (!found) return {"gameplay: no pack / Zinko (601) classes on this level: no back items (no Zinko fidgets)\n", true};
    const auto pairs = [](const std::vector<BackItemEntry>& entries) {
        std::string s = "[";
        for (size_t i = 0; i < entries.size(); ++i)
            s += fmt::format("{}({}, {})", i ? ", " : "", entries[i].item, entries[i].class_id);
        return s + "]";
    };
    return {fmt::format("gameplay: back packs (item, class) {} and Zinko 601; head items {}\n", pairs(found->back_packs),
                        pairs(found->head_items)),
            false};
}

namespace {

// A set entry per back item: the item, its class id in the 16-bit place
// the hero's frame update starts the item's layer with (as the sequence
// byte, the id's low byte; a sequence the class does not have leaves the
// layer still until the equipment code plays one) and a copy of its class's
// lists.
std::vector<game::EquipmentAnimRecord> anim_records(const std::vector<BackItemEntry>& entries) {
    std::vector<game::EquipmentAnimRecord> out;
    out.reserve(entries.size());
    // A null record becomes an empty pose, so each back item keeps its place in the set. The pose
    // is copied, so the set does not share the level's record.
    for (const BackItemEntry& e : entries)
        out.push_back({e.item, e.class_id, e.record ? *e.record : formats::MobyBindPose{}});
    return out;
}

}  // namespace

// Puts a newly made set in place of the hero's pack animations. The companion's pose travels in
// this set, while the head items' set is given an empty one.
void hero_set_back_packs(game::HeroRecord& hero, std::vector<game::EquipmentAnimRecord> back_packs,
                         formats::MobyBindPose companion) {
    hero.pack_anim_set = game::SharedBox<game::EquipmentAnimSet>::make({std::move(back_packs), std::move(companion)});
}

void hero_set_head_items(game::HeroRecord& hero, std::vector<game::EquipmentAnimRecord> head_items) {
    hero.head_anim_set = game::SharedBox<game::EquipmentAnimSet>::make({std::move(head_items), {}});
}

void install_back_packs(game::TickState& tick, const std::optional<BackItemRecord>& back_items, uint32_t level) {
    // With no back items the hero's two sets and the companion's scale keep what they held; only
    // the level number is stored.
    if (back_items) {
        hero_set_back_packs(tick.hero, anim_records(back_items->back_packs),
                            back_items->zinko_record ? *back_items->zinko_record : formats::MobyBindPose{});
        hero_set_head_items(tick.hero, anim_records(back_items->head_items));
        // The companion's class header word, read as a float, is his scale
        // when it is above zero.
        const formats::Ps2Float scale{back_items->zinko_word};
        // A word of 0x3F800000 reads as 1.0 and is taken; a word of 0 leaves the companion's scale
        // as it was.
        if (back_items->zinko_found != 0 && scale > formats::Ps2Float{})
            tick.hero.companion_scale = scale;
    }
    tick.hero.level = level;
}

// The level cameras are on unless the variable is exactly "0". An unset variable or another value,
// such as "00", leaves them on.
bool level_cameras_enabled() {
    const std::optional<std::string> v = env_raw("QZ_LEVEL_CAMERAS");
    return !(v && *v == "0");
}

// Builds the camera list and stores the shared handle beside it. install_level_cameras passes the
// level record as the handle, so that record lives at least as long as the set that holds it.
CameraBlock level_camera_block(std::span<const formats::LevelCamera> records, std::shared_ptr<const void> handle,
                               formats::SharedLevelShapes level_views) {
    CameraBlock block;
    block.set.cameras = game::level_camera_list_build(records);
    block.set.handle = std::move(handle);
    block.set.level_views = std::move(level_views);
    return block;
}

std::optional<int32_t> instance_moby(std::span<const std::optional<uint64_t>> instance_map, int32_t instance) {
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (instance < 0 || static_cast<uint64_t>(instance) >= instance_map.size()) return std::nullopt;
    const std::optional<uint64_t>& row = instance_map[static_cast<size_t>(instance)];
    // A row must fit a signed 32-bit number, as the links that take it are that wide. An instance
    // that got no moby answers none as well.
    if (!row || *row > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<int32_t>(*row);
}

void GameplayStartSteps::level_cameras(World& w, Play& play) {
    steps_run_.emplace_back("level cameras");
    const LevelData* level = w.resource<LevelData>();
    if (!level) return;
    // The switch is acted on only after the records are read, so records that cannot be read are
    // reported even with the cameras turned off.
    const bool enabled = level_cameras_enabled();
    auto records = formats::read_level_cameras(level->gameplay);
    if (!records) {
        say_err(fmt::format("gameplay: no camera records ({}): the follow camera only\n", records.error().message()));
        return;
    }
    if (!enabled) {
        say_out("gameplay: QZ_LEVEL_CAMERAS=0: the level's camera records not loaded\n");
        return;
    }
    const CameraInstall done = install_level_cameras(play, *records, level->gameplay);
    if (done.remap_error) say_err(fmt::format("gameplay: camera moby links not remapped ({})\n", *done.remap_error));
    say_out(fmt::format("gameplay: {} camera records, {} class-17 regions (ported: {})\n", records->size(),
                        done.class17_regions, done.ported));
}

CameraInstall install_level_cameras(Play& play, std::vector<formats::LevelCamera>& records,
                                    std::span<const uint8_t> gameplay) {
    CameraInstall out;
    // The links hold pointers into the records' own data, so `records` must not grow, shrink or be
    // moved while they are in use.
    std::vector<formats::PvarMoby> links;
    for (formats::LevelCamera& c : records)
        if (c.pvar) links.push_back(formats::PvarMoby{static_cast<int32_t>(c.words[7]), &*c.pvar});
    const std::vector<std::optional<uint64_t>>& map = play.instance_map;
    // Turns the placed instance numbers in the camera data into moby rows through the instance
    // map. This has to come before the camera list is built from the same records. A failure is
    // returned for the message and the cameras are installed all the same.
    auto remapped =
        formats::apply_pvar_fixups(links, gameplay, [&](int32_t instance) { return instance_moby(map, instance); });
    if (!remapped) out.remap_error = remapped.error().message();
    const std::shared_ptr<const game::SharedLevelRecord>& level_record = play.game.game.shared_level_record;
    CameraBlock block = level_camera_block(records, level_record, level_record ? level_record->shapes : nullptr);
    out.class17_regions = block.class17_regions;
    out.ported = block.ported;
    // The set is moved into the follow camera here. The two report values are copied out before,
    // and the kinds below are read from the camera and no longer from the block.
    game::reset_from_spawn_point(play.game.tick.camera, std::move(block.set));
    // The units see the level cameras only as their kinds, a byte each in
    // the follow camera's order.
    std::vector<uint8_t> kinds;
    // Only the low byte of a kind is kept: 17 is stored as 17, and 256 would be stored as 0.
    for (const game::LevelCamera& c : play.game.tick.camera.level_cameras)
        kinds.push_back(static_cast<uint8_t>(c.kind() & 0xffu));
    play.game.game.unit_maps.lists[game::kLevelCameraKinds] = {std::move(kinds)};
    return out;
}

// The first word of the gameplay data is an offset, and the three words lie 60 bytes past it: an
// offset of 256 reads at 316, 320 and 324. An offset that is missing, zero or negative as a signed
// number leaves all three at -1, and a word past the end leaves only its own place at -1. The sum
// is made in 64 bits so it cannot wrap.
std::array<int32_t, 3> gameplay_header_triple(std::span<const uint8_t> gameplay) {
    std::array<int32_t, 3> out{-1, -1, -1};
    const auto d = formats::read_u32_at(gameplay, 0);
    if (!d.ok() || static_cast<int32_t>(d.value()) <= 0) return out;
    for (size_t k = 0; k < 3; ++k)
        if (const auto word = formats::read_u32_at(gameplay, uint64_t{d.value()} + 60 + 4 * k); word.ok())
            out[k] = static_cast<int32_t>(word.value());
    return out;
}

// Three sources are tried in turn. A QZ_SHIP that parses wins, then a travel ship number that is
// not negative, capped at 2, and last the level: 7 gives 0, 8 and 13 give 1, 14 gives 2. A QZ_SHIP
// that does not parse counts as unset.
uint32_t ship_env_override(uint32_t level) {
    if (const auto v = env_text("QZ_SHIP"))
        if (const auto n = parse_ship_kind(*v)) return *n;
    if (const int32_t travel = travel_ship_number.load(std::memory_order_relaxed); travel >= 0)
        return static_cast<uint32_t>(std::min(travel, 2));
    return level <= 7 ? 0 : level <= 13 ? 1 : 2;
}

// QZ_SHIP_ADOPTED has an effect only while no travel load has started; after that the answer is
// false whatever the variable says.
bool ship_adopted_env() {
    return travel_load_started.load(std::memory_order_relaxed) == 0 && env_counts_as("QZ_SHIP_ADOPTED", "1");
}

// Position x, y, z, w and then rotation x, y, z, w, read from the hero record and not from his
// moby row. The conversion replaces non-finite values, as it does for the sound listener.
std::array<formats::Ps2Float, 8> hero_start_pose(const game::HeroRecord& hero) {
    using formats::ps2_to_ieee;
    return {ps2_to_ieee(hero.position.x), ps2_to_ieee(hero.position.y), ps2_to_ieee(hero.position.z),
            ps2_to_ieee(hero.position.w), ps2_to_ieee(hero.rotation.x), ps2_to_ieee(hero.rotation.y),
            ps2_to_ieee(hero.rotation.z), ps2_to_ieee(hero.rotation.w)};
}

game::ShipRecord level_ship_record(const AdoptedMoby& adopted, const game::HeroRecord& hero,
                                   std::span<const uint8_t> gameplay, uint32_t level) {
    game::ShipRecord ship;
    ship.present = adopted.present != 0 ? 1 : 0;
    // Without a ship the slot is 0, which is also a number a moby row can have, so `present` has
    // to be tested before the slot is used.
    ship.slot = adopted.present != 0 ? adopted.moby : 0;
    ship.fixed_words = {{{0xC0, 0xA0, 0x80, 0x38, 0xB0, 0x58, 0x20, 0x00},
                         {0xC0, 0xA0, 0x80, 0x38, 0xB0, 0x58, 0x20, 0x00},
                         {0x80, 0xC0, 0x80, 0x38, 0x30, 0x80, 0x30, 0x00}}};
    ship.fixed_one = 1;
    ship.placement = hero_start_pose(hero);
    ship.saved_private = gameplay_header_triple(gameplay);
    ship.ship_number = ship_env_override(level);
    ship.adopted = ship_adopted_env() ? 1 : 0;
    return ship;
}

// Fills the game state for a level, from the entry mode and the ship down to the trigger volumes.
// The steps before the level test also run without LevelData; those after it read the level's own
// data and are skipped then.
void GameplayStartSteps::game_state_seeding(World& w, Play& play) {
    // The list starts afresh here. level_cameras, joint_lists and load_pass append to it, so what
    // they noted before this call is lost.
    steps_run_.clear();
    const auto step = [&](const char* name) { steps_run_.emplace_back(name); };
    game::GameState& state = play.game.game;
    const LevelData* level = w.resource<LevelData>();
    const StartState* start = w.resource<StartState>();

    step("game state");
    state.current_level = play.level;
    if (level) state.level_seed.death_height = formats::Ps2Float::from_host(level->death_height);
    if (start) apply_start_level_flags(state, start->progress);
    step("level entry");
    // flow_mode is written only for a landing; on another kind of entry it keeps its value.
    if (entered_by_ship_landing(w.resource<TravelState>(), travel_landing_latched()))
        state.flow_mode = kShipLandingEntry;
    step("ship record");
    // Takes the hero's pose as it is now, so a later move of the hero does not change the ship's
    // placement.
    state.ship = level_ship_record(play.adopted, play.game.tick.hero,
                                   level ? std::span<const uint8_t>(level->gameplay) : std::span<const uint8_t>{},
                                   play.level);
    // Works on the record stored just above, so the order matters. It needs the class templates
    // and is left out without them.
    if (play.class_templates) {
        const game::TemplateClassProvider classes(play.class_templates);
        adopt_level13_ship(play.game.tick.mobys, state.ship, play.level, classes);
    }
    step("help log table");
    install_help_log_table(state, sources(w, play).root, play.level,
                           level ? level->level_block : std::optional<LevelBlock>{});
    step("level map");
    // Inserted at once and not through commands, because the next statement already reads through
    // the resource.
    if (!w.has_resource<LevelMap>()) w.insert_resource(LevelMap{});
    install_level_map(*w.resource_bypass_change<LevelMap>(), play.game.game.map_state, sources(w, play).root,
                      play.level, start);
    const LevelPauseStart* pause = w.resource<LevelPauseStart>();
    // Without the resource or its maker the pause is null, which also drops the one Play held
    // before.
    play.pause = pause && pause->make ? pause->make(sources(w, play).root, play.level) : nullptr;
    step("address set");
    state.level_seed.address_set = level_address_set();
    step("level value");
    state.level_seed.level_value = level_value_record();
    if (!level) return;
    if (level->ripple) {
        step("ripple module");
        // The module is built from a clone, so the data in LevelData stays as it was read.
        state.level_seed.ripple = ripple_module_new(clone_ripple_data(*level->ripple));
    }
    if (level->water.water_world) {
        step("water world");
        state.water_state.water_world = level->water.water_world;
    }
    // The gadgetbot bubble's mesh for its draw hook; none on a level without
    // one, so no mesh outlives its level.
    const auto& fx = level->water.fx_meshes;
    state.bots.bubble_mesh =
        fx && fx->bubble_mesh ? std::make_shared<const game::BubbleMesh>(*fx->bubble_mesh) : nullptr;
    // The glass panes for their draw hook, shared as read (none elsewhere).
    state.glass_meshes = fx ? fx->glass_meshes : nullptr;
    // The pool meshes for the pools' mesh draws, shared as read (none elsewhere).
    state.pool_meshes = fx ? fx->pool_meshes : nullptr;
    // The pools' water strips for their wave draws (none elsewhere).
    state.water_strips =
        fx && fx->water_strips ? std::make_shared<const game::WaterStrips>(*fx->water_strips) : nullptr;
    step("reset blocks");
    seed_life(state, level_respawn_block(*level), play.tick());
    install_level_assets(state, *level);
    // The paths and the shared data (each empty, without a message, when it
    // cannot be read), then the trigger volumes.
    step("paths");
    if (auto paths = formats::read_paths(level->gameplay)) install_paths(state, *paths);
    step("shared data");
    install_shared_data(state, level->gameplay);
    step("trigger volumes");
    auto shapes = formats::read_level_shapes(level->gameplay);
    // Trigger volumes come last, so the early return on a failure skips no other step.
    if (!shapes) {
        say_err(fmt::format("gameplay: no trigger volumes ({}): every volume test is false\n",
                            shapes.error().message()));
        return;
    }
    install_level_shapes(play.game, *shapes);
}

// Reads the joint lists of several groups of classes into the game state. Each source fails on its
// own: a message says what will look wrong and the next one is still read.
void GameplayStartSteps::joint_lists(World& w, Play& play) {
    steps_run_.emplace_back("joint lists");
    const StartSources src = sources(w, play);
    const CoreSource core = src.core();
    const ClassHasUpdate has_update = [&](uint16_t id) { return src.class_has_update(id); };
    game::GameState& state = play.game.game;

    if (auto lists = read_class_joint_lists(core, has_update)) {
        // This assignment replaces an entry for the same class, while merge_class_tables further
        // down only adds missing ones. Lists read here therefore win over those of the bodies,
        // scene actors and ships.
        for (auto& [id, entries] : *lists) state.class_joints[id] = std::move(entries);
    } else {
        say_err(fmt::format("gameplay: no class joint lists ({}): the Ririz flyers' exhaust sits at the flyer origin\n",
                            lists.error().alternate()));
    }
    if (auto gaits = read_gait_records(core, has_update)) {
        // Only a successful read replaces the table; on a failure it keeps what it held.
        state.gait_table = std::move(gaits).value();
    } else {
        say_err(fmt::format("gameplay: no gait records ({}): the leg walkers stand still\n", gaits.error().alternate()));
    }
    if (auto body = read_body_joint_lists(core)) {
        std::vector<game::BodyJointGroups> groups;
        for (const auto& [id, entries] : *body) {
            game::BodyJointGroups g;
            g.class_id = id;
            for (const formats::JointList& l : entries) g.groups.push_back(l.first);
            groups.push_back(std::move(g));
        }
        merge_class_tables(state, *body);
        play.game.tick.hero.body_joint_groups =
            game::SharedBox<std::vector<game::BodyJointGroups>>::make(std::move(groups));
    } else {
        say_err(fmt::format("gameplay: no body joint lists ({}): Zinko / Giant Zinko's joint points sit at the body's "
                            "origin\n",
                            body.error().alternate()));
    }
    if (auto actors = read_scene_actor_joint_lists(core)) {
        merge_class_tables(state, *actors);
    } else {
        say_err(fmt::format("gameplay: the scene actors' classes: no joint lists ({})\n", actors.error().alternate()));
    }
    // Kept past its own branch, because the adopted ship's class is looked up in it below.
    auto ships = read_ship_joint_lists(core);
    if (ships) {
        merge_class_tables(state, *ships);
    } else {
        say_err(fmt::format("gameplay: the level's ship classes: no joint lists ({})\n", ships.error().alternate()));
    }
    // The level's ship, when the table adopted one: its class's joint list,
    // and the hero's word pair that ends with the moby colour.
    if (play.adopted.present != 0 && play.adopted.moby < play.game.tick.mobys.size()) {
        game::MobyRecord& ship = play.game.tick.mobys[play.adopted.moby];
        const uint16_t id = ship.class_id;
        // Assigned over the present entry on purpose: merge_class_tables keeps an older list of
        // the same class, and for the adopted ship the one from the ship lists has to count. When
        // those lists were not read at all, this second message follows the first.
        if (ships && ships->contains(id)) {
            std::vector<std::vector<uint8_t>> compact;
            for (const formats::JointList& l : ships->at(id)) compact.push_back(l.first);
            state.class_joints[id] = std::move(compact);
        } else {
            say_err(fmt::format("gameplay: ship class {}: no joint lists (the canopy glass at the ship's origin)\n", id));
        }
        // The pair is the render word and the colour bytes.
        const game::MobyRecord& hero_moby = play.game.tick.mobys[play.hero_moby];
        ship.render_word = hero_moby.render_word;
        ship.colour = hero_moby.colour;
    }
}

// Runs the first pass over the mobys and stores a report of it. The services see a copy of the
// hero record, so what a routine writes to the hero through them does not reach tick.hero. The
// particles and the start state may be null; the pass then goes without them.
void run_load_pass(Play& play, ParticleSim* particles, const StartState* start, uint32_t palette_matrices,
                   const game::MobyRoutines* routines) {
    game::TickState& tick = play.game.tick;
    LoadPassReport report;
    report.seed_before = tick.seed;

    // The services context, over a copy of the hero record.
    game::HeroRecord hero = tick.hero;
    // The spans below point at these two locals, so they have to live until the inventory is
    // built. The empty list stands in when there is no item table.
    std::vector<game::ItemListEntry> no_list;
    std::vector<uint32_t> values;
    for (const ItemValueRecord& r : play.item_records) values.push_back(r[0]);
    // No item table gives no value here, which differs from a table with no records, where the
    // span is present but empty.
    const std::optional<std::span<const uint32_t>> item_values =
        play.item_classes ? std::optional<std::span<const uint32_t>>(values) : std::nullopt;
    const std::optional<game::ItemPair> selection =
        start ? std::optional<game::ItemPair>(start->selection) : std::nullopt;
    const game::InventoryCopy inventory = game::load_pass_inventory(
        play.item_classes ? std::span<const game::ItemListEntry>(play.item_classes->second_list)
                          : std::span<const game::ItemListEntry>(no_list),
        item_values, selection, hero);
    // A missing template table is replaced by an empty one, so the provider is not built on a null
    // pointer.
    const game::TemplateClassProvider classes(play.class_templates ? play.class_templates
                                                                   : std::make_shared<const game::ClassTemplateTable>());
    // Empty maps, so the level's own class-routine maps are not used in this pass. The hook refers
    // to them instead of copying, so they must outlive it.
    static const game::RegistryMaps no_maps = game::registry_maps_empty();
    // Refers to play.unported_routines too, which is why load_pass fills that table before calling
    // this function. The level number is passed as the emitter mode.
    EngineUnportedRoutineHook unported(no_maps, play.unported_routines,
                                       play.view_record ? &*play.view_record : nullptr, play.level);
    game::ServicesContext ctx =
        game::services_context_new(tick.mobys, hero, tick.seed, classes, play.game.game, tick.frame);
    // From here on the context points at locals of this function as well as at Play, so it must
    // not be kept after the return.
    ctx.inventory = &inventory;
    if (play.level_groups) ctx.level_groups = &*play.level_groups;
    ctx.unported = &unported;
    ctx.collision_world = play.collision.get();
    ctx.particles = particles ? &particles->system : nullptr;
    ctx.routines = routines;

    report.mobys_run = game::moby_initial_pass(play.moby_run, ctx);
    // The frame number goes up only after the pass, so the mobys run with the old one. A cached
    // hero snapshot is restamped below to match the new number.
    tick.frame += 1;
    if (play.game.game.hero_snapshot_cache) play.game.game.hero_snapshot_cache->first = tick.frame;
    if (particles) particles->load_pass_done = 1;
    report.seed_after = tick.seed;
    report.tick = tick.frame;
    // These are the counts Play held before the pass; bind_scheduler_statics replaces them in the
    // report afterwards.
    for (const auto& [id, n] : play.class_counts) report.statics[id] = n;
    for (const auto& g : play.game.game.groups.groups) report.groups += g ? 1 : 0;
    for (const game::MobyRecord& m : tick.mobys.records) report.class27_emitters += m.class_id == 27 ? 1 : 0;
    const std::optional<game::RippleModule>& ripple = play.game.game.level_seed.ripple;
    report.ripple_initialised = ripple && ripple->state != game::kRippleNotInitialised;
    report.palette_matrices = palette_matrices;
    // Stored whole at the end, so Play keeps the previous report while the pass runs.
    play.load_pass = std::move(report);
}

// Bytes and states both begin as the same 16 flags saved for the level. Without a start state, or
// for a level past the saved ones, only the level number is set.
game::LevelGroupRecords level_group_table(uint32_t level, const StartState* start) {
    game::LevelGroupRecords table;
    table.level = level;
    if (start && level < start->progress.levels.size()) {
        const std::array<uint8_t, 16>& missions = start->progress.levels[level].flags_3004;
        table.bytes = missions;
        table.states = missions;
    }
    return table;
}

// Works out which placed instance each static moby draws through, then counts the bound mobys by
// class. It may run without a load pass report, in which case only Play is updated.
void bind_scheduler_statics(Play& play, const MobyAnim* instance_store) {
    const game::MobyArray& mobys = play.game.tick.mobys;
    // Static rows lie below first_dynamic; the bound is cut to the table's size so that a short
    // table is not read past its end.
    const uint64_t statics = std::min<uint64_t>(mobys.first_dynamic, mobys.size());
    // UINT64_MAX marks a row that no placed instance took.
    std::vector<uint64_t> slot_to_instance(statics, UINT64_MAX);
    // Turns the instance map around: if instance 5 took row 2, entry 2 becomes 5. Should two
    // instances name one row, the later one stays. Rows in the dynamic part are left out.
    for (uint64_t i = 0; i < play.instance_map.size(); ++i)
        if (const auto& row = play.instance_map[i]; row && *row < statics) slot_to_instance[*row] = i;
    play.instance_bindings = instanced_moby_bindings(mobys, 0, statics, slot_to_instance, instance_store);
    // An ordered map, so class_counts comes out by rising class id. It is moved into the report
    // last, after the counts are copied from it.
    std::map<uint16_t, uint64_t> per_class;
    for (const InstanceBinding& b : play.instance_bindings) ++per_class[mobys[b.slot].class_id];
    play.class_counts.clear();
    for (const auto& [id, n] : per_class) play.class_counts.emplace_back(id, static_cast<uint32_t>(n));
    if (play.load_pass) play.load_pass->statics = std::move(per_class);
}

// The largest palette among the level's classes, so one size fits each of them. It starts at 1,
// which is also the answer without a level.
uint32_t level_palette_matrices(const LevelData* level) {
    uint32_t palette = 1;
    if (level)
        for (const formats::LevelMobyClass& c : level->mobys.classes)
            palette = std::max(palette, hero_joint_palette_size(c.cls));
    return palette;
}

// Prepares what the first pass reads, runs it and binds the static mobys. The group lists,
// collision, emitter rows, group table and owned items all have to be in place before
// run_load_pass, because its services read them from Play.
void GameplayStartSteps::load_pass(World& w, Play& play) {
    const auto step = [&](const char* name) { steps_run_.emplace_back(name); };
    const StartSources src = sources(w, play);
    const LevelData* level = w.resource<LevelData>();

    // The group lists of the gameplay file, by the placed mobys' spawn ids.
    step("group lists");
    // Skipped without a level; the group lists the game state already holds are then left alone.
    if (level) install_group_lists(play.game.game, play.game.tick.mobys, level->gameplay);
    step("talk tables");
    {
        const InteractionInstall talk = install_interaction_tables(
            play.game.game, src.root, src.level,
            level ? std::span<const formats::MobyInstanceRecord>(level->moby_instances)
                  : std::span<const formats::MobyInstanceRecord>{},
            play.instance_map, w.resource<StartState>(), level ? level->level_block : std::optional<LevelBlock>{});
        if (!talk.err.empty()) say_err(talk.err);
        if (!talk.out.empty()) say_out(talk.out);
        install_level_text(play.game.game, level && level->hud ? std::span<const formats::TextMessage>(level->hud->messages)
                                                               : std::span<const formats::TextMessage>{});
    }
    note_adopted_moby_value(play.game.game, play.adopted, ship_adopted_env());

    // What the progress play begins with gives the level, and the placed
    // instances' groups.
    const StartState* start = w.resource<StartState>();
    if (start) {
        step("start-state values");
        seed_start_state_values(play.game.game, start->progress, play.level);
    }
    step("instance groups");
    seed_instance_groups(play.game.game,
                         level ? std::span<const formats::MobyInstanceRecord>(level->moby_instances)
                               : std::span<const formats::MobyInstanceRecord>{},
                         w.resource<AdoptedInstance>(), start, play.level);

    step("moby collision");
    // If the read fails, neither the class collisions nor the grid is touched, and the rest of the
    // load pass still goes on.
    if (auto collision = read_moby_collision(src.root, src.level); !collision) {
        say_err(fmt::format("gameplay: no moby collision ({}): the collision queries see no mobys\n",
                            collision.error().alternate()));
    } else {
        // An adopted ship whose class the level holds no blob of brings its
        // own, from its spaceship file.
        if (play.adopted.present != 0 && play.adopted.moby < play.game.tick.mobys.size()) {
            const int32_t id = play.game.tick.mobys[play.adopted.moby].class_id;
            // A class the level already has a blob for is not added again, so the level's own one
            // counts.
            const bool held = std::ranges::any_of(collision->classes, [id](const auto& c) { return c.class_id == id; });
            if (!held) {
                // Three results are possible: an error is reported, a file read without a
                // collision is passed over in silence, and a blob is added to the level's.
                if (auto ship = read_ship_collision(src.root, static_cast<uint32_t>(id)); !ship) {
                    say_err(fmt::format("gameplay: the ship class {}'s collision not loaded: {}\n", id,
                                        ship.error().alternate()));
                } else if (*ship) {
                    collision->classes.push_back({id, std::move(**ship)});
                }
            }
        }
        // Comes after the ship's blob is added, since the classes are installed from this list in
        // one call.
        game::install_class_collisions(play.game.game, collision->classes);
        rebuild_spatial_grid(play.game.game, play.game.tick.mobys);
        // Adds up the members of the cells, so a moby listed in several cells counts once for
        // each.
        uint64_t entries = 0;
        if (play.game.game.spatial_grid)
            for (const auto& cell : play.game.game.spatial_grid->cells) entries += cell.size();
        say_out(fmt::format("gameplay: moby collision: {} class blobs, {} grid entries\n", collision->classes.size(),
                            entries));
    }

    // The unported-routine table and the level's group table.
    step("unported routines");
    ParticleSim* particles = w.has_resource<ParticleSim>() ? w.resource_mut<ParticleSim>() : nullptr;
    // Rows belong to one level, so entries left from an earlier start must go even when there are
    // no particles now.
    play.unported_routines.clear();
    if (particles) {
        // emplace keeps the first entry of a row, so the routine list goes before the emitters
        // added below. Among emitters that share a row, the one with the lowest index stays.
        for (const auto& [row, record] : particles->routine_list) play.unported_routines.emplace(row, record);
        // Every emitter record's moby: the row its placed instance took.
        const std::vector<game::EmitterRecord>& emitters = particles->system.emitters;
        for (uint64_t k = 0; k < emitters.size(); ++k) {
            // An emitter whose instance is past the map or got no moby is left out; its index k is
            // otherwise the record number the hook hands to the emitter step.
            const uint64_t instance = emitters[k].instance;
            if (instance < play.instance_map.size() && play.instance_map[instance])
                play.unported_routines.emplace(*play.instance_map[instance], k);
        }
    }
    // Set before the pass, because run_load_pass gives the context a pointer to this table.
    play.level_groups = level_group_table(play.level, w.resource<StartState>());

    // The hero's owned items and ammunition from the progress play begins with.
    if (start) {
        // The items must be on the hero before the pass, since run_load_pass copies his record at
        // its start and builds the inventory from that copy. Without a start state he keeps what
        // he had.
        step("start-state items");
        play.game.tick.hero.owned_items = start->progress.owned_items;
        play.game.tick.hero.item_counts = start->progress.ammo;
    }

    step("load pass");
    run_load_pass(play, particles, start, level_palette_matrices(level), &engine_moby_routines(w));
    step("scheduler-driven statics");
    // Runs after the pass, so the bindings and counts reflect the mobys as it left them, and the
    // report it corrects already exists.
    bind_scheduler_statics(play, w.resource<MobyAnim>());
}

}  // namespace qz::engine::gameplay
