/*
 * Pairs each moby class of a level with the animation sequences found in the core data and makes a
 * bind pose record of both. A class normally takes its sequences from its own block, through the
 * sequence pointers of its class record. Class 0 takes them from separate numbered blocks when its
 * own pointers are all zero. Read failures cost a class its sequences but not its record.
 */
#include "qz-engine/src/level/class_anims.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "core/src/log.hpp"
#include "qz-formats/src/moby/anim/moby_anim.hpp"

namespace qz::engine {

namespace {

// All three conditions must hold: class 0, separate sequences listed in the header, and no
// non-zero pointer in the class's own table. An empty table passes the last test too.
bool anim_hero_apart(const formats::CoreHeader& header, const formats::LevelMobyClass& c) {
    const std::vector<uint32_t>& table = c.cls.sequence_pointers;
    return c.class_id == 0 && !header.brannik_seqs.empty() &&
           std::all_of(table.begin(), table.end(), [](uint32_t p) { return p == 0; });
}

// Slot i of the result belongs to block i, so a missing or unreadable block leaves an empty slot
// instead of shifting the later ones. For i = 7 the block is "brannik_seq/007".
std::vector<std::optional<formats::MobySequence>> anim_hero_sequences(const formats::CoreHeader& header,
                                                                 formats::Bytes core,
                                                                 const formats::LevelMobyClass& c) {
    std::vector<std::optional<formats::MobySequence>> out(header.brannik_seqs.size());
    const uint32_t packed = header.second_game ? 1 : 0;
    const uint32_t joints = header.second_game ? c.cls.joint_count() : 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const std::string name = fmt::format("brannik_seq/{:03}", i);
        const auto found = std::find_if(header.blocks.begin(), header.blocks.end(),
                                        [&](const formats::CoreBlock& b) { return b.name == name; });
        // Looking the name up first keeps a missing block silent; only a listed block that fails
        // to read is reported.
        if (found == header.blocks.end()) continue;
        auto block = formats::find_core_block(header.blocks, core, name);
        if (!block.ok()) {
            std::fputs(fmt::format("brannik_seq {}: {}\n", i, block.error().message()).c_str(), stderr);
            continue;
        }
        if (!block.value()) continue;
        auto sequence = formats::read_moby_sequence(*block.value(), 0, packed, joints);
        if (sequence.ok())
            qz::at(out, i) = std::move(sequence).value();
        else
            std::fputs(fmt::format("brannik_seq {}: {}\n", i, sequence.error().message()).c_str(), stderr);
    }
    return out;
}

std::vector<std::optional<formats::MobySequence>> anim_class_sequences(const formats::CoreHeader& header,
                                                                  formats::Bytes core,
                                                                  const formats::LevelMobyClass& c) {
    const std::string name = fmt::format("moby_class/{:04}", c.class_id);
    const auto found = std::find_if(header.blocks.begin(), header.blocks.end(),
                                    [&](const formats::CoreBlock& b) { return b.name == name; });
    if (found == header.blocks.end()) return {};
    auto block = formats::find_core_block(header.blocks, core, name);
    if (!block.ok() || !block.value()) return {};
    // The block is parsed as a whole: one error leaves the class with no sequences at all, unlike
    // the slot-by-slot reading above.
    auto sequences = formats::parse_moby_sequences(*block.value(), c.cls.sequence_pointers);
    if (sequences.ok()) return std::move(sequences).value();
    log_warn("moby anim", "moby class {}: sequences not parsed ({}); drawn in the bind pose", c.class_id,
             sequences.error().message());
    return {};
}

}  // namespace

std::vector<std::shared_ptr<const formats::MobyBindPose>> load_moby_class_anims(
    const formats::CoreHeader& header, formats::Bytes core, std::span<const formats::LevelMobyClass> classes) {
    std::vector<std::shared_ptr<const formats::MobyBindPose>> out;
    out.reserve(classes.size());
    for (const formats::LevelMobyClass& c : classes) {
        auto sequences = anim_hero_apart(header, c) ? anim_hero_sequences(header, core, c)
                                                         : anim_class_sequences(header, core, c);
        // Pushed for each class, even with an empty sequence list, so out[i] stays the record of
        // classes[i].
        out.push_back(std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(c.cls, std::move(sequences))));
    }
    return out;
}

}  // namespace qz::engine
