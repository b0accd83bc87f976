/*
 * Sets up the hero's items once per level and places them on his joints. AttachSetupRun::run waits
 * for the level, animation and occlusion resources, then build_attached_items finds the hero,
 * collects item classes from the level and the gadget table, and gives each item a range in a
 * shared joint palette. attach_spawn_items places the items in the hero's current pose, makes the
 * buffers and entities, and publishes MobyAttach. An item's index ties together its class record,
 * instance number and entities, so the order fixed during set-up must hold. place_hero_items works
 * from the same joint lists whenever the items are placed again.
 */
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/log.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_render/moby_render_state.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/convert.hpp"

namespace qz::engine {

using formats::Ps2Float;
using formats::Ps2Mat34;
using formats::Ps2Mat4;
using formats::Ps2Vec;

namespace {

// One row of the item table.
struct AttachRow {
    const char* label;
    int16_t class_id;
    // An index into kSlotJointLists, not the number of the joint list itself.
    uint64_t slot;
    ItemKind kind;
    // Non-zero makes place_hero_items bring the item's axes to unit length.
    uint8_t normalise;
};

// Where an item's class comes from.
struct AttachClass {
    // One of `level` and `gadget` is set and the other is null. Both point into lists owned
    // elsewhere, so a row must not outlive the set-up that made it.
    const formats::LevelMobyClass* level = nullptr;  // a level class
    const formats::GadgetClass* gadget = nullptr;    // a gadget-table class
    std::shared_ptr<const MobyClassAnim> anim;
};

// The first entry with the id wins, and null means the table has none.
const formats::GadgetClass* attach_gadget_of(std::span<const formats::GadgetClass> gadgets, int32_t id) {
    for (const formats::GadgetClass& g : gadgets)
        if (g.class_id == id) return &g;
    return nullptr;
}

Res<std::shared_ptr<const MobyClassAnim>> attach_gadget_anim(const formats::GadgetClass& g) {
    auto sequences = formats::parse_moby_sequences(g.bytes, g.cls.sequence_pointers);
    if (!sequences) return Err{Error(sequences.error())};
    return std::make_shared<const MobyClassAnim>(formats::moby_class_bind_pose(g.cls, std::move(sequences).value()));
}

// Puts a gadget's class into the form of a level class, so that the item loop and the spawning
// handle both alike. Fields not set here keep their defaults.
formats::LevelMobyClass attach_gadget_record(const formats::GadgetClass& g) {
    formats::LevelMobyClass c;
    c.cls = g.cls;
    c.entry = g.class_entry;
    c.class_id = g.class_id;
    return c;
}

// Keeps the first half of what read_joint_list returns. An empty block, an unreadable list and an
// empty list all come back empty, so callers must treat them the same.
std::vector<uint8_t> attach_list_first(formats::Bytes bytes, const std::array<uint8_t, 72>& header, int64_t n) {
    if (bytes.empty()) return {};
    auto list = formats::read_joint_list(bytes, header, n);
    return list ? std::move(list->first) : std::vector<uint8_t>{};
}

// Reads three consecutive 32-bit words as raw float bits, at `at`, `at + 4` and `at + 8`, and
// leaves the fourth component zero.
Ps2Vec attach_vec3_at(const formats::MobyInstanceRecord& r, size_t at) {
    return {Ps2Float::from_bits(r.u32(at)), Ps2Float::from_bits(r.u32(at + 4)), Ps2Float::from_bits(r.u32(at + 8)),
            Ps2Float{}};
}

}  // namespace

Res<GadgetClassSet> level_gadget_classes(const std::filesystem::path& root, uint32_t level) {
    QZ_TRY(gameplay::LevelCore core, gameplay::open_level_core(root, level));
    auto hero = gameplay::class_block(core, 0);
    if (!hero) return Err{Error(hero.error())};
    // A block that cannot be read and a block that does not exist are separate failures. Either
    // one ends the load, since the hero's joint lists come from this block.
    if (!*hero) return Err{Error("no moby_class/0000 block")};
    GadgetClassSet out;
    // Copied because `core` ends with this function while the result goes on.
    out.hero_block.assign((*hero)->begin(), (*hero)->end());
    const formats::Bytes data = core.data ? formats::Bytes(*core.data) : formats::Bytes{};
    auto gadgets = formats::load_gadget_classes(core.header, data);
    if (!gadgets) return Err{Error(gadgets.error()).context("parsing gadget classes")};
    out.gadgets = std::move(gadgets).value();
    return out;
}

Res<LevelClassFound> find_level_class(std::span<const formats::LevelMobyClass> classes,
                                      std::span<const std::shared_ptr<const MobyClassAnim>> class_data,
                                      uint32_t class_id) {
    for (size_t i = 0; i < classes.size(); ++i) {
        // Negative ids are skipped before the unsigned comparison, where -1 would match
        // 4294967295.
        if (classes[i].class_id < 0 || static_cast<uint32_t>(classes[i].class_id) != class_id) continue;
        // A matching class without animation data ends the search, so it is reported like an
        // absent one, and later entries with the same id are not tried.
        if (i >= class_data.size() || !qz::at(class_data, i)) break;
        return LevelClassFound{&classes[i], qz::at(class_data, i), i};
    }
    return Err{Error(fmt::format("class {} not on this level", class_id))};
}

// Works from the view alone and does not touch the world. On an error the caller gets no partial
// set-up. The wrench, the back pack (607), Zinko and the vure redar must be found; the other item
// classes are left out when absent.
Res<AttachSetup> build_attached_items(const AttachLevelView& level) {
    // The hero: the first class-0 placed instance drawn animated.
    const size_t n = std::min(level.placed.size(), level.render.size());
    std::optional<uint64_t> hero;
    for (size_t j = 0; j < n && !hero; ++j)
        if (level.placed[j].i32(moby_instance::kClassId) == 0 && level.render[j].kind != MobyLightKind::NoClass)
            hero = j;
    if (!hero) return Err{Error("no placed class-0 instance")};
    const uint64_t j = *hero;
    // Turns the placed instance number j into the animation slot a. The two are different indexes:
    // j picks the placement and render record, a the pose state and snapshot.
    if (j >= level.anim_links.size() || !level.anim_links[j]) return Err{Error("Brannik has no animation slot")};
    const uint64_t a = *level.anim_links[j];
    if (!level.anim) return Err{Error("Brannik has no animation slot")};
    const MobyAnim& anim = *level.anim;
    if (a < anim.hidden.size() && anim.hidden[a] != 0) return Err{Error("Brannik is hidden after the load pass")};

    if (!level.gadget_classes) return Err{Error("no moby_class/0000 block")};
    // `gadget_set` has to stay alive to the end of the function, because the rows below keep
    // pointers into its gadgets.
    QZ_TRY(GadgetClassSet gadget_set, level.gadget_classes());
    const std::vector<formats::GadgetClass>& gadgets = gadget_set.gadgets;

    // The hero's slot joint lists.
    const uint64_t c = level.render[j].class_index;
    const formats::LevelMobyClass& hero_class = qz::at(level.classes, c);
    AttachSetup out;
    MobyAttach& attach = out.attach;
    for (uint64_t k = 0; k < kSlotJointLists.size(); ++k) {
        std::vector<uint8_t> joints = attach_list_first(gadget_set.hero_block, hero_class.cls.header, kSlotJointLists[k]);
        // Empty lists are left out, so a position in slot_joints is not a slot number. If slot 1
        // has no joints, slot_joints[1] may hold slot 2, which is why the number is stored along
        // with the list.
        if (!joints.empty()) attach.slot_joints.push_back(SlotJoints{k, std::move(joints)});
    }

    // The classes, in the order of the item table.
    std::vector<std::pair<AttachRow, AttachClass>> rows;
    // For optional items: a class that is not found yields nothing and its row is skipped.
    auto level_class = [&](uint32_t id) -> std::optional<AttachClass> {
        auto found = find_level_class(level.classes, level.class_data, id);
        if (!found) return std::nullopt;
        return AttachClass{found->cls, nullptr, found->anim};
    };
    // For items the set-up cannot do without: a missing gadget or unreadable sequences end it with
    // an error that names the item.
    auto required_gadget = [&](int32_t id, const char* what, const char* context) -> Res<AttachClass> {
        const formats::GadgetClass* g = attach_gadget_of(gadgets, id);
        if (!g) return Err{Error(fmt::format("no {} (class {}) in the gadget table", what, id))};
        auto anim_data = attach_gadget_anim(*g);
        if (!anim_data) return Err{Error(anim_data.error()).context(context)};
        return AttachClass{nullptr, g, std::move(anim_data).value()};
    };
    QZ_TRY(AttachClass wrench, required_gadget(kWrenchClass, "wrench", "wrench sequences"));
    auto pack = find_level_class(level.classes, level.class_data, 607);
    if (!pack) return Err{Error(pack.error())};
    const std::optional<AttachClass> pack_a = level_class(608), pack_b = level_class(609);
    auto zinko = find_level_class(level.classes, level.class_data, kZinkoClass);
    if (!zinko) return Err{Error(zinko.error())};
    QZ_TRY(AttachClass redar, required_gadget(192, "vure redar", "vure redar sequences"));

    // The order of these rows becomes the order of the items, and with it their palette offsets
    // and instance numbers.
    rows.push_back({{"wrench", kWrenchClass, 0, ItemKind::Hand, 1}, wrench});
    rows.push_back({{"vure redar", 192, 6, ItemKind::Hand, 0}, redar});
    rows.push_back({{"back pack", 607, 5, ItemKind::Back, 1}, AttachClass{pack->cls, nullptr, pack->anim}});
    if (pack_a) rows.push_back({{"Radiveza-Vava", 608, 5, ItemKind::Back, 1}, *pack_a});
    if (pack_b) rows.push_back({{"Doviv-Oviv", 609, 5, ItemKind::Back, 1}, *pack_b});
    rows.push_back({{"Zinko", kZinkoClass, 5, ItemKind::Back, 1}, AttachClass{zinko->cls, nullptr, zinko->anim}});
    if (const auto antenna = level_class(1204)) rows.push_back({{"Zinko antenna", 1204, 5, ItemKind::Antenna, 0}, *antenna});
    for (const WornItemClass& w : kWornItemClasses) {
        const auto found = level_class(w.class_id);
        if (!found) continue;
        const int16_t id = game::narrow<int16_t>(w.class_id);
        if (w.kind == ItemKind::Head) {
            rows.push_back({{"head item", id, 4, ItemKind::Head, 0}, *found});
        } else {
            // A boot class makes two rows, on slots 2 and 3, which share one animation data object
            // but get separate states and joint ranges.
            rows.push_back({{"left boot", id, 2, ItemKind::Boot, 0}, *found});
            rows.push_back({{"right boot", id, 3, ItemKind::Boot, 0}, *found});
        }
    }
    for (const auto& [label, id, kind] : {std::tuple{"Vivavezev", int16_t{208}, ItemKind::Hand},
                                          std::tuple{"Vivavezev hook", int16_t{209}, ItemKind::Hook}}) {
        // The gadget table comes first, and the level's classes are asked when the table lacks the
        // id. A table entry whose sequences do not parse adds no row here.
        if (const formats::GadgetClass* g = attach_gadget_of(gadgets, id)) {
            if (auto anim_data = attach_gadget_anim(*g))
                rows.push_back({{label, id, 1, kind, 1}, AttachClass{nullptr, g, std::move(anim_data).value()}});
        } else if (const auto found = level_class(static_cast<uint32_t>(id))) {
            rows.push_back({{label, id, 1, kind, 1}, *found});
        }
    }
    for (const auto& [label, id, slot] : {std::tuple{"Riv-o-Verer", int16_t{614}, uint64_t{7}},
                                          std::tuple{"Roda Dadorod", int16_t{618}, uint64_t{7}},
                                          std::tuple{"Zuvudevir", int16_t{407}, uint64_t{8}}})
        if (const auto found = level_class(static_cast<uint32_t>(id)))
            rows.push_back({{label, id, slot, ItemKind::Gadget, 1}, *found});
    for (const formats::GadgetClass& g : gadgets) {
        // Skips gadgets that already have a row, such as the wrench. Since the check also sees
        // rows added by this loop, a class listed twice in the table gets one hand item.
        const bool taken = std::any_of(rows.begin(), rows.end(),
                                       [&](const auto& r) { return r.first.class_id == g.class_id; });
        if (taken) continue;
        auto anim_data = attach_gadget_anim(g);
        if (!anim_data) continue;
        rows.push_back({{"hand item", game::narrow<int16_t>(g.class_id), 0, ItemKind::Hand, 1},
                        AttachClass{nullptr, &g, std::move(anim_data).value()}});
    }

    // Every item's slot must have a hero joint list.
    for (const auto& row : rows) {
        const uint64_t slot = row.first.slot;
        // Without a list, place_hero_items would have no joint for the slot and would leave its
        // items where they are, so a single missing list fails the whole set-up.
        const bool kept = std::any_of(attach.slot_joints.begin(), attach.slot_joints.end(),
                                      [&](const SlotJoints& s) { return s.slot == slot; });
        if (!kept) return Err{Error(fmt::format("Brannik's class has no joint list {}", qz::at(kSlotJointLists, slot)))};
    }

    // The items.
    uint32_t offset = 0;
    // `offset` runs through the items and hands out adjoining palette ranges: joint counts of 20,
    // 12 and 5 give the offsets 0, 20 and 32 and a total of 37.
    for (const auto& [row, cls] : rows) {
        AttachedItem item;
        item.anim = cls.anim;
        formats::LevelMobyClass record = cls.gadget ? attach_gadget_record(*cls.gadget) : *cls.level;
        std::vector<uint8_t> block;
        if (cls.gadget) {
            block.assign(cls.gadget->bytes.begin(), cls.gadget->bytes.end());
        } else if (level.class_block) {
            // A level class without a block keeps `block` empty. Its two joint lists are then
            // empty too, and a gadget-kind item gets no pivot.
            if (auto b = level.class_block(static_cast<uint32_t>(row.class_id))) block = std::move(*b);
        }
        item.joint_list0 = attach_list_first(block, record.cls.header, 0);
        item.joint_list1 = attach_list_first(block, record.cls.header, 1);
        if (row.kind == ItemKind::Gadget && !item.joint_list0.empty()) {
            item.pivot = 1;
            item.pivot_joint = item.joint_list0.front();
        }
        // The mesh may name joints beyond the animation's count, and each needs a matrix. With 6
        // animated joints and a highest mesh index of 8, the item reserves 9.
        const uint32_t joints = std::max<uint32_t>(item.anim->joint_count, uint32_t{moby_max_joint_index(record.cls)} + 1);
        item.joint_count = joints;
        item.joint_offset = offset;
        // Added in 64 bits, so the sum cannot wrap before it is narrowed.
        offset = game::narrow<uint32_t>(uint64_t{offset} + joints);

        formats::MobyAnimState& s = item.state;
        s.speed = Ps2Float::from_host(1.0f);
        s.step = Ps2Float::from_host(1.0f);
        // A lone sequence of at most one frame has nothing to play: its speed becomes zero and bit
        // 7 of its flags gives the hold value, so flags of 0x80 give 1.
        if (item.anim->sequences.size() == 1 && qz::at(item.anim->sequences, 0) &&
            qz::at(item.anim->sequences, 0)->frame_count() <= 1) {
            s.speed = Ps2Float{};
            s.hold = (qz::at(item.anim->sequences, 0)->flags() >> 7) & 1;
        }
        if (row.kind == ItemKind::Hand) formats::anim_play(s, *item.anim, 1, 0, 1, nullptr);

        const uint32_t glow = moby_class::glow_word(record);
        if (row.kind == ItemKind::Gadget) {
            item.glow_word = glow;
            // A zero glow word leaves the override off. A non-zero one is picked up by
            // animate_hero_items when it differs from the colour last applied.
            if (glow != 0) item.colour_on = 1, item.colour = glow;
        }
        item.scale = moby_class::scale(record);
        // The antenna is drawn 1.3 times the size in its class record: 2.0 becomes 2.6.
        if (row.kind == ItemKind::Antenna) item.scale = Ps2Float::from_host(item.scale.to_host() * 1.3f);
        item.hero_instance = j;
        item.slot = row.slot;
        item.kind = row.kind;
        item.normalise = row.normalise;
        item.label = row.label;
        item.gadget = row.class_id == 614 ? 33 : row.class_id == 618 ? 34 : row.class_id == 407 ? 35 : 0;
        item.class_id = row.class_id;
        const std::string label = item.label;
        // The starting visibility depends on the label text, so renaming one of these three rows
        // would also change whether its item starts shown.
        item.shown = (label == "wrench" || label == "Zinko" || label == "back pack") ? 1 : 0;
        attach.items.push_back(std::move(item));
        // Pushed together with the item, so records[i] describes items[i]; the spawning relies on
        // that.
        out.records.push_back(std::move(record));
    }

    // Zinko's joints from his core block.
    if (level.class_block) {
        if (const auto block = level.class_block(kZinkoClass)) {
            if (auto parsed = formats::parse_moby_class(*block)) {
                // Reads up to 16 lists and stops at the first unreadable one, so zinko_remap may
                // be shorter than 16. Its index is the list number.
                for (int64_t i = 0; i < 16; ++i) {
                    auto list = formats::read_joint_list(*block, parsed->header, i);
                    if (!list) break;
                    // 255 stands for a list whose second part is empty, which keeps the later
                    // entries at their own numbers.
                    attach.zinko_remap.push_back(list->second.empty() ? uint8_t{255} : list->second.front());
                }
                attach.zinko_joints = attach_list_first(*block, parsed->header, 6);
            }
        }
    }

    const formats::MobyInstanceRecord& placed = level.placed[j];
    attach.hero_anim = a;
    attach.hero_class = c;
    // update_hero_items and the spawning index these arrays with the stored numbers, so the set-up
    // fails here if any of them is out of range or the class has no animation data.
    if (a >= anim.instances.size() || a >= anim.snapshots.size() || c >= level.class_data.size() || !level.class_data[c])
        return Err{Error("Brannik has no animation slot")};
    attach.hero_matrix = formats::moby_rotation_matrix(attach_vec3_at(placed, moby_instance::kRotation),
                                                       placed.u16(moby_instance::kModeBits));
    attach.hero_position = attach_vec3_at(placed, moby_instance::kPosition);
    attach.hero_scale = level.render[j].scale;
    attach.hero_light = placed.u32(moby_instance::kLightWord);
    // Each colour is a 32-bit word of which the low byte is kept: 0x180 becomes 0x80.
    attach.hero_colour = {game::wrapping_cast<uint8_t>(placed.u32(moby_instance::kRed)),
                          game::wrapping_cast<uint8_t>(placed.u32(moby_instance::kGreen)),
                          game::wrapping_cast<uint8_t>(placed.u32(moby_instance::kBlue))};
    attach.joint_total = offset;
    out.hero = j;
    return out;
}

std::vector<std::string> describe_attached_items(std::span<const AttachedItem> items, std::span<const SlotJoints> slots) {
    std::vector<std::string> out;
    for (const AttachedItem& item : items) {
        // Reports the last joint of the slot's list, or 0 when the slot has no list.
        uint8_t joint = 0;
        for (const SlotJoints& s : slots)
            if (s.slot == item.slot && !s.joints.empty()) joint = s.joints.back();
        out.push_back(fmt::format("{} (list {} -> joint {})", item.label, qz::at(kSlotJointLists, item.slot), joint));
    }
    return out;
}

// Evaluates the hero's pose at the slot joints, moves those matrices into the world with his own
// matrix, position and scale, and copies each slot's result to its items. The advance flags also
// step the animation of the back items and the wrench; the states of other items are left alone
// here.
void place_hero_items(MobyAttach& attach, const MobyClassAnim& hero, const formats::MobyAnimState& state,
                      const formats::MobyFrame* snapshot, bool advance_back, bool advance_wrench,
                      std::span<const formats::AnimLayer> layers,
                      std::span<const formats::JointManipulator> manipulators, const ItemSquash& squash) {
    std::vector<formats::PoseJointList> lists;
    lists.reserve(attach.slot_joints.size());
    for (const SlotJoints& s : attach.slot_joints) lists.push_back(s.joints);
    const std::vector<Ps2Mat4> joints = formats::pose_joint_matrices(hero, state, snapshot, lists, layers, manipulators);

    // Works on a copy, so the squash does not build up in hero_matrix from one call to the next.
    Ps2Mat34 axes = attach.hero_matrix;
    if (squash.on)
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 3; ++i) axes[r][i] = Ps2Float::from_host(axes[r][i].to_host() / squash.factor);

    const size_t pairs = std::min(lists.size(), joints.size());
    std::vector<std::optional<Ps2Mat4>> by_slot(kSlotJointLists.size());
    // Matrices come back in the order of slot_joints, so each one is filed under its stored slot
    // number for the lookup below.
    for (size_t k = 0; k < pairs; ++k)
        qz::at(by_slot, attach.slot_joints[k].slot) =
            formats::ps2_matrix_compose_offset(joints[k], axes, attach.hero_position, attach.hero_scale);

    for (AttachedItem& item : attach.items) {
        // Hooks and antennas do not follow a hero joint here and keep the position and axes they
        // had.
        if (item.kind == ItemKind::Hook || item.kind == ItemKind::Antenna) continue;
        const std::optional<Ps2Mat4>& m = qz::at(by_slot, item.slot);
        if (!m) continue;
        item.position = (*m)[3];
        const bool wrench_like = (item.kind == ItemKind::Hand || item.kind == ItemKind::Gadget) &&
                                 item.class_id == kWrenchClass && advance_wrench;
        if ((item.kind == ItemKind::Back && advance_back) || wrench_like) formats::anim_advance(item.state, *item.anim);
        item.world = {(*m)[0], (*m)[1], (*m)[2]};
        // Unit axes drop the scale that came in with the hero's matrix, so the item's size depends
        // on its own scale.
        if (item.normalise != 0) formats::ps2_normalize_axes(item.world);
    }
}

// Turns the game's z-up axes into y-up ones by mapping (x, y, z) to (x, z, -y). Each world row
// fills four consecutive values of the result, and the position goes last.
std::array<float, 16> item_render_matrix(const Ps2Mat34& world, const Ps2Vec& position, Ps2Float scale) {
    // A scale of 1024 leaves the axes at full size and 512 halves them.
    const float k = scale.to_host() / 1024.0f;
    std::array<float, 16> m{};
    for (int c = 0; c < 3; ++c) {
        const Ps2Vec& r = world[static_cast<size_t>(c)];
        qz::at(m, 4 * c + 0) = r.x.to_host() * k;
        qz::at(m, 4 * c + 1) = r.z.to_host() * k;
        qz::at(m, 4 * c + 2) = -r.y.to_host() * k;
    }
    // The position changes axes but is not scaled: (10, 20, 30) becomes (10, 30, -20).
    m[12] = position.x.to_host();
    m[13] = position.z.to_host();
    m[14] = -position.y.to_host();
    m[15] = 1.0f;
    return m;
}

platform::Transform item_transform(const Ps2Mat34& world, const Ps2Vec& position, Ps2Float scale) {
    const std::array<float, 16> m = item_render_matrix(world, position, scale);
    std::array<uint8_t, 64> bytes{};
    // Passed on as bytes because moby_record_transform takes the matrix in its 64-byte form.
    std::memcpy(bytes.data(), m.data(), 64);
    return moby_record_transform(bytes);
}

bool attach_switch_off() { return env_counts_as("QZ_ATTACH", "0"); }

namespace {

// Spawning and the report, after a set-up that held.
void attach_spawn_items(platform::World& world, AttachSetup& setup, const LevelData& level, MobyOcclusion& occlusion,
                        const MobyAnim& anim) {
    MobyAttach& attach = setup.attach;
    const MobyClassAnim& hero = *qz::at(level.class_data, attach.hero_class);
    const formats::MobyFrame* snapshot =
        qz::at(anim.snapshots, attach.hero_anim) ? &*anim.snapshots[attach.hero_anim] : nullptr;
    // Placed once before spawning so that the entities start on the hero's joints. Both advance
    // flags are off, so the animations do not step.
    place_hero_items(attach, hero, qz::at(anim.instances, attach.hero_anim).state, snapshot, false, false, {}, {}, {});

    platform::StorageBuffers* buffers = world.resource_bypass_change<platform::StorageBuffers>();
    if (buffers) {
        std::vector<uint8_t> palette;
        const uint32_t matrices = std::max<uint32_t>(attach.joint_total, 1);
        palette.reserve(size_t{matrices} * 64);
        for (uint32_t k = 0; k < matrices; ++k)
            palette.insert(palette.end(), reinterpret_cast<const uint8_t*>(kIdentityMatrix.data()),
                           reinterpret_cast<const uint8_t*>(kIdentityMatrix.data()) + 64);
        // The instance records start as zeros and the palette as identity matrices;
        // animate_hero_items writes the real contents. Without storage buffers `group` stays null.
        attach.group = std::make_shared<MobyGroupRenderState>(
            moby_render_state_new(level.mobys.lights ? &*level.mobys.lights : nullptr,
                                  std::vector<uint8_t>(attach.items.size() * kMobyInstanceBytes, 0), std::move(palette),
                                  *buffers, occlusion.cache.fog));
    }
    // With no group or no spawn assets, no entities are made, but the resource is still published
    // and the items can be placed.
    if (std::optional<MobySpawnAssets> assets =
            attach.group ? moby_spawn_assets(world, level.textures) : std::optional<MobySpawnAssets>{}) {
        for (size_t i = 0; i < attach.items.size(); ++i) {
            AttachedItem& item = attach.items[i];
            // The index i serves as the instance number, and it also picks the class record that
            // belongs to the item.
            item.entities = spawn_moby_render_entities(attach.group->cache, *assets, level.mobys, setup.records[i],
                                                       game::narrow<uint32_t>(i),
                                                       item_transform(item.world, item.position, item.scale), item.label);
            for (const platform::Entity e : item.entities)
                world.commands().insert(e, AttachedTo{item.hero_instance, item.slot, item.kind, item.normalise});
        }
    }
    std::string said;
    for (const std::string& t : describe_attached_items(attach.items, attach.slot_joints))
        said += (said.empty() ? "" : ", ") + t;
    std::fputs(fmt::format("moby attach: on Brannik (gameplay instance {}): {}\n", setup.hero, said).c_str(), stdout);
    std::fflush(stdout);
    // Must be last: the move empties setup.attach, which `attach` refers to, and systems that find
    // the resource expect the entity lists to be filled.
    world.insert_resource(std::move(attach));
}

}  // namespace

void AttachSetupRun::run(platform::World& world) {
    const LevelGeneration* generation = world.resource<LevelGeneration>();
    const std::optional<uint64_t> now = generation ? std::optional<uint64_t>(generation->value) : std::nullopt;
    // A new level generation, or one appearing or going away, allows another attempt.
    if (now != seen) {
        seen = now;
        done = false;
    }
    MobyOcclusion* occlusion = world.resource_mut<MobyOcclusion>();
    const MobyAnim* anim = world.resource<MobyAnim>();
    const LevelData* level = world.resource<LevelData>();
    // While a resource is missing, `done` stays false and the next run looks again.
    if (done || !occlusion || !anim || !level) return;
    // Set before the work, so a switched-off or failed set-up is not repeated, with its message,
    // on each later run of the same level.
    done = true;

    if (attach_switch_off()) {
        std::fputs("moby attach: QZ_ATTACH=0: no items on Brannik\n", stdout);
        std::fflush(stdout);
        return;
    }
    if (!anim->enabled) {
        std::fputs("moby attach: animation disabled (QZ_ANIM=0 / QZ_MOBY_CPU_LIGHT=1): no items on Brannik\n", stdout);
        std::fflush(stdout);
        return;
    }
    // The view borrows from the level and occlusion resources and serves this one call.
    AttachLevelView view;
    view.placed = level->mobys.instances;
    view.render = level->mobys.light_records;
    view.classes = level->mobys.classes;
    view.class_data = level->class_data;
    view.anim_links = occlusion->anim_links;
    view.anim = anim;
    view.gadget_classes = gadget_classes;
    // A callback given from outside takes precedence. The default captures the level number by
    // value and opens the level's files when it is called.
    if (!view.gadget_classes)
        view.gadget_classes = [at = level->level] { return level_gadget_classes(data_root(), at); };
    view.class_block = class_block;
    if (!view.class_block)
        view.class_block = [at = level->level](uint32_t id) -> std::optional<std::vector<uint8_t>> {
            auto block = gameplay::load_level_core(data_root(), at, id);
            // A load error becomes a missing block, which costs the item its joint lists but does
            // not stop the set-up.
            if (!block) return std::nullopt;
            return std::move(block).value();
        };
    auto setup = build_attached_items(view);
    // A failure is logged and the level goes on without items; no MobyAttach is inserted, so the
    // systems that need it return early.
    if (!setup) {
        log_warn("moby attach", "no items on Brannik: {}", setup.error().alternate());
        return;
    }
    attach_spawn_items(world, *setup, *level, *occlusion, *anim);
}

}  // namespace qz::engine
