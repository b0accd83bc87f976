// The animated textures of the liquid surfaces: runs of 64 x 64 palette
// pictures of the level's FX bank that the console cycled through, blending
// each picture into the next. At level load the pictures of every animated
// texture that the level's sea records name are copied out of the bank once;
// each frame the two current pictures of a texture are blended into an RGBA
// image that the sea draws bind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/src/render_target.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/raw_record.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/world/liquid.hpp"
#include "qz-game/src/water/world/sea_records.hpp"

namespace qz::engine {

// One animated texture: bits 0..15 the first picture's number in the level's
// FX texture table, 16..23 the number of pictures, 24..31 the game ticks each
// picture is shown.
struct FxAnimKey {
    uint32_t word = 0;

    static constexpr FxAnimKey of(uint16_t first, uint8_t count, uint8_t ticks) {
        return {uint32_t{first} | uint32_t{count} << 16 | uint32_t{ticks} << 24};
    }
    constexpr uint16_t first() const { return static_cast<uint16_t>(word & 0xFFFFu); }
    constexpr uint8_t count() const { return static_cast<uint8_t>(word >> 16 & 0xFFu); }
    constexpr uint8_t ticks() const { return static_cast<uint8_t>(word >> 24); }
    friend constexpr bool operator==(FxAnimKey, FxAnimKey) = default;
};
struct FxAnimKeyHash {
    size_t operator()(FxAnimKey key) const noexcept { return std::hash<uint32_t>{}(key.word); }
};

inline constexpr uint32_t kFxFrameSide = 64;
inline constexpr size_t kFxFramePixels = 64 * 64;
inline constexpr size_t kFxPaletteBytes = 1024;

// One picture: its palette numbers row by row and its 256 palette entries
// (red, green, blue, alpha), both as the bank holds them.
struct FxFrame {
    std::array<uint8_t, kFxFramePixels> pixels{};
    std::array<uint8_t, kFxPaletteBytes> palette{};
};

// The level's animated textures, each with its pictures in order; empty
// when the level has none.
using SeaFxBank = std::unordered_map<FxAnimKey, std::vector<FxFrame>, FxAnimKeyHash>;

// The grid's own texture: first picture at byte 60 of its record, the count
// at 62, the ticks at 51.
FxAnimKey liquid_grid_fx_key(const formats::LiquidGrid& grid);
// The key of a strip pass whose texture kind is 1 (an animated texture):
// its 32-bit texture value, the low half then the high half.
FxAnimKey strip_pass_fx_key(const game::SeaLayer& pass);
// The key of a set of grids (its four key bytes, first picture first).
FxAnimKey grid_set_fx_key(const game::SeaVazeraLiquids& set);

// The (sea-kind row, key) pairs of the records in list order: a grid's own
// key and then the animated passes of its strip groups, a grid set's key, a
// strip group's animated passes.
std::vector<std::pair<uint64_t, FxAnimKey>> sea_fx_keys(std::span<const game::SeaRecord> records);

// `count` 16-byte records at `offset` of `data`; an error naming `name`, the
// offset, count x 16 and the data's length when they do not lie wholly inside.
formats::FResult<std::vector<formats::Record16>> read_fx_texture_table(formats::Bytes data, uint64_t offset,
                                                                       uint64_t count, const char* name);

// The bank of the level: the header's FX texture table read from `tables`
// (the core index; empty when its count or offset is below 1 or it does not
// read), the pictures from the core data's "fx_bank" block. Each line of a
// texture that cannot be drawn goes to `log` (without its line break).
SeaFxBank sea_fx_bank_from(const formats::CoreHeader& header, formats::Bytes tables, formats::Bytes core,
                           std::span<const game::SeaRecord> records,
                           const std::function<void(const std::string&)>& log);

// What one run of the sea draw keeps for the animated textures: the keys
// already blended this run, the level's bank and the game frame counter.
struct SeaFxRun {
    std::vector<FxAnimKey> done;
    const SeaFxBank* bank = nullptr;
    uint64_t frame = 0;
};

// What the sea draw keeps across frames for them: the blend's work buffer
// (it trades places with an image's pixels once blended) and one 64 x 64
// image per key.
struct SeaFxImages {
    std::vector<uint8_t> pixel_scratch;
    std::unordered_map<FxAnimKey, platform::ImageHandle, FxAnimKeyHash> fx_images;
};

// The blend of the frame for pictures of `ticks` ticks each: (picture A,
// picture B, weight k of B) with step = frame / ticks, A = pictures[step
// mod n], B = pictures[(step + 1) mod n], k = frame / ticks - step in single
// precision. None when ticks or the picture count is 0.
struct FxBlendStep {
    size_t a = 0, b = 0;
    float k = 0.0f;
};
std::optional<FxBlendStep> fx_blend_step(uint64_t frame, uint8_t ticks, size_t pictures);
// The blended RGBA pixels of two pictures appended to `out`: each colour
// channel B x k + A x (1 - k), truncated and clamped to 0..255; alpha 128.
void blend_fx_frames(const FxFrame& a, const FxFrame& b, float k, std::vector<uint8_t>& out);

// Makes the key's image ready for this frame: true at once when the run has
// already blended it, false when the bank has no pictures for it; otherwise
// blends the frame's pictures into the key's image (made on first use) and
// marks the image modified. A key of 0 ticks or without pictures leaves the
// image's pixels as they were.
bool update_fx_texture(SeaFxRun& run, FxAnimKey key, SeaFxImages& state, platform::Images& images);

}  // namespace qz::engine
