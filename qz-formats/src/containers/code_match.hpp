// Matching code between two builds of a level's program. Routines are found
// again by the shape of their code: MIPS words are normalised so that what
// depends on the link addresses (jump targets, address-forming immediates,
// global-pointer offsets) drops out, while the addresses that the code forms
// are reconstructed. Data addresses are then found again through the code
// that refers to them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/mips.hpp"
#include "qz-formats/src/containers/overlay.hpp"

namespace qz::formats {

struct CodeWindow {
    std::array<uint32_t, 4> words{};
    friend bool operator==(const CodeWindow&, const CodeWindow&) = default;
};
struct CodeWindowHash {
    size_t operator()(const CodeWindow& w) const;
};

struct CodeMatch {
    const LoadedOverlay* reference = nullptr;
    const LoadedOverlay* loaded = nullptr;
    bool identical = false;
    // Four normalised words -> the loaded addresses where they start, ascending.
    std::unordered_map<CodeWindow, std::vector<uint32_t>, CodeWindowHash> windows;
    // For each loaded code word, how many zero words run from it. A zero word
    // normalises to zero and no other word does, so a routine that opens with
    // z zero words can only start where exactly z zeros run (at least z when
    // it is nothing but zeros): long empty stretches are passed over at once.
    std::vector<uint32_t> zero_run;
    // Built on the first translation: a data address formed by the reference
    // code -> (routine entry, instruction index in its body) pairs.
    std::optional<std::unordered_map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>> reference_map;
};

// The overlays must outlive the match.
CodeMatch code_match_new(const LoadedOverlay& reference, const LoadedOverlay& loaded);
std::vector<uint32_t> code_match_candidates(const CodeMatch& match, uint32_t reference_address);
bool code_match_unique(const CodeMatch& match, uint32_t reference_address);
// The loaded address of a reference routine: the address itself for identical
// images, the only candidate otherwise.
std::optional<uint32_t> code_match_single(const CodeMatch& match, uint32_t reference_address);
bool overlay_code_lookup(const CodeMatch& match, uint32_t reference_address, uint32_t loaded_address);
std::optional<uint32_t> code_match_translate(CodeMatch& match, uint32_t reference_data_address);

// The routine body at `address`: its first word index and length in words.
std::optional<std::pair<size_t, size_t>> routine_body(const LoadedOverlay& overlay, uint32_t address);

// The water code's fixed address groups, translated into the loaded overlay.
struct RippleZoneAddresses {
    uint32_t body_count = 21;
    uint32_t zone_count = 7;
    std::array<uint32_t, 7> addresses{};
};
std::optional<RippleZoneAddresses> ripple_zone_addresses(CodeMatch& match);
std::optional<std::array<uint32_t, 6>> ripple_param_addresses(CodeMatch& match);

// The level's water and effect tables, found at the call sites of one routine.
struct WaterCallSite {
    uint64_t argument = 0;  // the call's first argument
    uint32_t address = 0;   // the last address the caller formed before the call
    uint16_t key = 0;       // the first 16-bit field of the handler's section-3 record
    uint8_t kind = 0;
    friend bool operator==(const WaterCallSite&, const WaterCallSite&) = default;
};
std::vector<WaterCallSite> scan_water_call_sites(const CodeMatch& match);

}  // namespace qz::formats
