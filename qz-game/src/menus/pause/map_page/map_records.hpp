// The level's map records, read out of its program by the labels the first
// level's program knows them by, and the merge of two cell byte lists under
// a bit mask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qz-formats/src/containers/code_match.hpp"

namespace qz::game {

// A map record's label: its address in the first level's program, and the
// tag that goes with the record read there.
struct MapRecordSource {
    uint32_t address = 0;
    uint64_t tag = 0;
};

struct MapRecord {
    std::array<uint8_t, 64> bytes{};
    uint64_t tag = 0;
    friend bool operator==(const MapRecord&, const MapRecord&) = default;
};

// The records read before the first label that could not be used, and that
// label's message.
struct CollectedMapRecords {
    std::vector<MapRecord> records;
    std::optional<std::string> error;
};

// Each label translated into the loaded program and its 64 bytes read there,
// in order. The first label that does not translate, or whose 64 bytes no
// section holds, ends the collection with "label 0x<address> not found".
CollectedMapRecords collect_map_records(formats::CodeMatch& match, std::span<const MapRecordSource> sources);

// first[i] where bit i % 8 of mask byte i / 8 is set, else second[i], for
// each i in [start, end). The range must lie within both lists and the mask.
std::vector<uint8_t> merge_map_bytes(std::span<const uint8_t> mask, std::span<const uint8_t> first,
                                     std::span<const uint8_t> second, size_t start, size_t end);

}  // namespace qz::game
