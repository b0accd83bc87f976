/*
 * Gathers tagged 64-byte records out of a loaded overlay and blends two byte arrays under a bit
 * mask; the two functions share no state.
 */
#include "qz-game/src/menus/pause/map_page/map_records.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qz-formats/src/containers/overlay.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

CollectedMapRecords collect_map_records(formats::CodeMatch& match, std::span<const MapRecordSource> sources) {
    CollectedMapRecords out;
    for (const MapRecordSource& source : sources) {
        // An untranslated address and an unreadable slice both leave `bytes` empty, so one check
        // below handles both.
        const std::optional<uint32_t> address = formats::code_match_translate(match, source.address);
        std::optional<formats::Bytes> bytes;
        if (address) bytes = formats::overlay_slice_at(match.loaded->overlay.sections, *address, 64);
        if (!bytes) {
            // Names the address before translation; records collected so far stay in the result
            // beside the error.
            out.error = fmt::format("label {:#x} not found", source.address);
            break;
        }
        MapRecord record;
        std::copy(bytes->begin(), bytes->end(), record.bytes.begin());
        record.tag = source.tag;
        out.records.push_back(record);
    }
    return out;
}

std::vector<uint8_t> merge_map_bytes(std::span<const uint8_t> mask, std::span<const uint8_t> first,
                                     std::span<const uint8_t> second, size_t start, size_t end) {
    std::vector<uint8_t> out;
    for (size_t i = start; i < end; ++i) {
        // One mask bit per byte, lowest bit first: i = 10 tests bit 2 of mask byte 1.
        const bool from_first = ((at(mask, i / 8) >> (i % 8)) & 1u) != 0;
        // Indices stay absolute, so out[0] holds byte `start`.
        out.push_back(from_first ? at(first, i) : at(second, i));
    }
    return out;
}

}  // namespace qz::game
