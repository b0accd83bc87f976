// The reads of the sea and liquid record build: values of the level's
// program found by their addresses in the reference build, translated into
// the loaded build first. An address that does not translate is the error
// "label {:#x} not found" with the reference address.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/world/liquid.hpp"

namespace qz::game {

using formats::FResult;

// The address the code match moves `address` to, or "label {:#x} not found".
FResult<uint32_t> sea_translate(formats::CodeMatch& match, uint32_t address);

// The f32 at the reference address.
FResult<formats::Ps2Float> sea_read_f32(const formats::EeImage& image, formats::CodeMatch& match, uint32_t address);

// A set of liquid strips: its pair, position, colour and count tables (in
// that order) and the number of strips.
struct StripSetDescriptor {
    std::array<uint32_t, 4> tables{};
    uint32_t count = 0;
};
// The four tables translated in order (the first that fails is the error),
// then the strips read from them.
FResult<std::vector<formats::LiquidStrip>> sea_read_strips(const formats::EeImage& image, formats::CodeMatch& match,
                                                           const StripSetDescriptor& set);

// The floats at A + 8j and A + 8j + 4, each address translated on its own.
FResult<std::array<formats::Ps2Float, 2>> sea_read_f32_pair(const formats::EeImage& image, formats::CodeMatch& match,
                                                            uint32_t a, uint32_t j);

// For each (address, tag) in order, the liquid grid record at the
// translated address with its tag; the first failure ends the list and is
// the result.
FResult<std::vector<std::pair<formats::LiquidGrid, uint32_t>>> sea_collect_records(
    std::span<const std::pair<uint32_t, uint32_t>> addresses, const formats::EeImage& image,
    formats::CodeMatch& match);

}  // namespace qz::game
