// The core readers over any core index and core data: never a fault, every
// class block inside the core data, at most 256 joint lists a class, and the
// compact form keeps exactly the lists it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "qz-engine/src/gameplay/level_core.hpp"

using namespace qz::engine::gameplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first two bytes say how long the index is; the rest is the core data.
    const size_t index_size = std::min<size_t>(size - 2, size_t{data[0]} | size_t{data[1]} << 8);
    const qz::formats::Bytes index(data + 2, index_size);
    auto core_bytes = std::make_shared<const qz::formats::ByteBuffer>(data + 2 + index_size, data + size);
    auto core = level_core_of(core_bytes, index);
    if (!core) return 0;

    std::vector<uint32_t> ids;
    for (const auto& entry : core->header.moby_classes) ids.push_back(entry.u32(4));
    for (uint32_t id : ids) {
        auto block = class_block(*core, id);
        if (!block || !*block) continue;
        const uint8_t* begin = core_bytes->data();
        if ((*block)->data() < begin || (*block)->data() + (*block)->size() > begin + core_bytes->size()) std::abort();
        if (class_joint_lists(**block).size() > 256) std::abort();
    }
    auto lists = joint_lists_of(*core, ids, [](uint32_t) { return true; });
    if (lists) {
        const CompactJointMap compact = compact_joint_lists(*lists);
        if (compact.size() != lists->size()) std::abort();
        for (const auto& [id, entries] : *lists)
            if (compact.at(id).size() != entries.size()) std::abort();
    }
    (void)moby_collision_of(*core);
    (void)ship_collision_of(531, qz::formats::Bytes(data, size));
    return 0;
}
