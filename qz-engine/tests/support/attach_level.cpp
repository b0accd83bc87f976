/*
 * Encodes small class blocks in memory, parses them back with the real parsers, and keeps the
 * results beside matching placed instances, light records and animation links. The constructor
 * sets up the hero; a test then adds the classes and gadgets it needs and takes view() or
 * setup_run() last. The readers in both hold copies made at that moment, so classes added later
 * don't show up in them.
 */
#include "qz-engine/tests/support/attach_level.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::test_support {

namespace enc = formats::test;
using formats::Ps2Float;

std::vector<uint8_t> attach_class_block(size_t lists, size_t sequences, uint32_t glow) {
    enc::ClassSpec spec;
    // The part numbers tell the lists apart: list 3 holds {3} and {43}. They are bytes, so the
    // second one wraps to 0 at list 216.
    for (size_t n = 0; n < lists; ++n)
    spec.joint_lists.push_back({{static_cast<uint8_t>(n)}, {static_cast<uint8_t>(n + 40)}});
    for (size_t s = 0; s < sequences; ++s) {
    enc::SequenceSpec q;
    q.frames.push_back(enc::FrameSpec{});
    spec.sequences.push_back(q);
    }
    // The header takes raw bytes, in the host's order: 1.0f is 0x3F800000, stored as 00 00 80 3F
    // on a little-endian machine.
    const auto one = std::bit_cast<std::array<uint8_t, 4>>(1.0f);
    std::copy(one.begin(), one.end(), spec.header_extra.begin() + 36);
    const auto g = std::bit_cast<std::array<uint8_t, 4>>(glow);
    std::copy(g.begin(), g.end(), spec.header_extra.begin() + 64);
    return enc::encode_class(spec);
}

AttachLevel::AttachLevel(size_t hero_lists) {
    add_class(0, attach_class_block(hero_lists));
    // This needs the add_class call above; before it, blocks[0] would just insert an empty block.
    gadgets.hero_block = blocks[0];
    const MobyAnimSeed seeds[] = {{0, 0, 1}};
    anim = moby_anim_new(seeds, {std::nullopt, 0}, 1, {}, true);
    for (int k = 0; k < 2; ++k) {
        formats::MobyInstanceRecord r{};
        const int32_t id = 0;
        std::memcpy(r.bytes.data() + moby_instance::kClassId, &id, 4);
        const float pos[3] = {10.0f, 20.0f, 3.0f};
        std::memcpy(r.bytes.data() + moby_instance::kPosition, pos, 12);
        const uint32_t light = 0x51, red = 7;
        std::memcpy(r.bytes.data() + moby_instance::kLightWord, &light, 4);
        std::memcpy(r.bytes.data() + moby_instance::kRed, &red, 4);
        placed.push_back(r);
        MobyLightRecord rec;
        rec.kind = k == 0 ? MobyLightKind::NoClass : MobyLightKind::Plain;
        rec.scale = Ps2Float::from_host(1024.0f);
        render.push_back(rec);
    }
    // One link per placed record, in the same order. The hero is placed record 1 but animation
    // instance 0, so mixing up the two indices gives a wrong result.
    links = {std::nullopt, 0};
}

void AttachLevel::add_class(uint32_t id, std::vector<uint8_t> block) {
    auto parsed = formats::parse_moby_class(block);
    // A block that doesn't parse means the fixture itself is broken, so the program stops instead
    // of testing against half a level.
    if (!parsed) std::abort();
    auto sequences = formats::parse_moby_sequences(block, parsed->sequence_pointers);
    if (!sequences) std::abort();
    formats::LevelMobyClass c;
    c.cls = *parsed;
    c.class_id = static_cast<int32_t>(id);
    // classes and data grow together and share an index. Adding an id twice appends to both again,
    // while blocks keeps only the newer bytes.
    classes.push_back(c);
    data.push_back(std::make_shared<const MobyClassAnim>(formats::moby_class_bind_pose(*parsed, *sequences)));
    blocks[id] = std::move(block);
}

void AttachLevel::add_worn_classes(bool extras) {
    add_gadget(71, attach_class_block(2, 2));
    add_gadget(192, attach_class_block(0));
    add_class(607, attach_class_block(0));
    add_class(601, attach_class_block(8));
    if (!extras) return;
    add_class(1204, attach_class_block(1));
    add_class(173, attach_class_block(1));
}

// Gadgets go only into the gadget set, not into blocks, so class_block finds nothing for an id
// added just here.
void AttachLevel::add_gadget(uint32_t id, std::vector<uint8_t> block) {
    auto parsed = formats::parse_moby_class(block);
    if (!parsed) std::abort();
    formats::GadgetClass g;
    g.bytes.assign(block.begin(), block.end());
    g.cls = *parsed;
    g.class_id = static_cast<int32_t>(id);
    gadgets.gadgets.push_back(std::move(g));
}

AttachLevelView AttachLevel::view() const {
    AttachLevelView v;
    v.placed = placed;
    v.render = render;
    v.classes = classes;
    v.class_data = data;
    v.anim_links = links;
    v.anim = &anim;
    // Both readers capture by value, so they stay usable after this AttachLevel is gone.
    v.gadget_classes = [g = gadgets]() -> Res<GadgetClassSet> { return g; };
    v.class_block = [b = blocks](uint32_t id) -> std::optional<std::vector<uint8_t>> {
        const auto it = b.find(id);
        return it == b.end() ? std::nullopt : std::optional(it->second);
    };
    return v;
}

AttachSetupRun AttachLevel::setup_run() const {
    AttachSetupRun run;
    const AttachLevelView v = view();
    run.gadget_classes = v.gadget_classes;
    run.class_block = v.class_block;
    return run;
}
}  // namespace qz::engine::test_support
