// The hand-item tables over any level overlay (with the fixtures' boot
// executable) and any definition bytes: never a fault; a table read from an
// overlay always has all 37 definitions and records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "qz-engine/src/gameplay/hand_items.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

using namespace qz::engine::gameplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> boot = qz::formats::testing::item_boot_executable();
    const qz::formats::Bytes bytes(data, size);

    HandItemTables loose;
    read_item_definitions(bytes, loose);
    if (loose.item_defs.size() != std::min<size_t>(kHandItems, size / 76)) std::abort();
    if (loose.item_records.size() != loose.item_defs.size()) std::abort();

    auto tables = item_definition_tables(boot, bytes);
    if (!tables) return 0;
    if (tables->item_defs.size() != kHandItems || tables->item_records.size() != kHandItems) std::abort();
    // The class half over a core that holds nothing: no hero class.
    LevelCore core;
    core.data = std::make_shared<const qz::formats::ByteBuffer>();
    HandItemLevel level;
    level.class_ids = {0, 209};
    level.class_records = {nullptr, nullptr};
    auto added = add_class_tables(*tables, core, level, {});
    if (added.ok()) std::abort();
    return 0;
}
