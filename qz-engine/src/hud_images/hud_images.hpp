// Pictures placed into the HUD atlas during play: four 512 x 512 slots in
// the atlas rows below the level's packed images, filled on demand with
// pictures of the data folder's global sections (read and decoded once per
// level) or with pictures the caller hands in already decoded.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/render_target.hpp"
#include "qz-formats/src/containers/global_sections.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::engine {

inline constexpr uint32_t kHudImageSlotSide = 512;
inline constexpr size_t kHudImageSlots = 4;
inline constexpr uint32_t kHudAtlasWidth = 1024;

// (set, index): a picture of a global section, its table-of-contents entry
// at set + 8 x index; (-1, id): a picture the caller hands in.
struct HudImageKey {
    int32_t set = 0;
    uint64_t index = 0;
    friend auto operator<=>(const HudImageKey&, const HudImageKey&) = default;
};

struct HudImageSlot {
    bool occupied = false;
    HudImageKey key;
    uint32_t width = 0, height = 0;  // at most 512 each
    uint64_t last_used = 0;
    friend bool operator==(const HudImageSlot&, const HudImageSlot&) = default;
};

struct HudImages {
    std::array<HudImageSlot, kHudImageSlots> slots{};
    platform::ImageHandle atlas;
    // Every picture asked for at this level; null: it did not read or decode
    // (never tried again).
    std::map<HudImageKey, std::shared_ptr<const formats::RgbaPicture>> decoded;
    uint64_t stamp = 0;    // the current frame's use stamp
    uint64_t uploads = 0;  // slot uploads made
    uint32_t base_row = 0;
    // The data folder the global sections are read from.
    std::filesystem::path data_dir;
};

using formats::GlobalSection;
using formats::global_sections;
// The section and the file number of a table-of-contents entry offset, none
// outside every section.
struct GlobalFile {
    const GlobalSection* section = nullptr;
    uint64_t file = 0;
};
std::optional<GlobalFile> global_file_at(int64_t entry_offset);

// The top-left atlas pixel of slot s: x = 512 (s mod 2), y = base_row + 512 (s div 2).
std::array<uint32_t, 2> hud_image_slot_origin(const HudImages& images, size_t slot);

// Makes the keyed picture resident in the atlas and returns its slot (the
// caller draws width x height from the slot's origin), or none: the picture
// does not read or decode, four other pictures are already used this frame,
// or the atlas is absent (or has no pixels yet: it is then marked changed).
// `handed` is the picture of a (-1, id) key.
std::optional<size_t> hud_images_get(HudImages& images, HudImageKey key, platform::Images& assets,
                                     const formats::RgbaPicture* handed = nullptr);

// The picture of a (set, index) key read from the data folder, none when it
// cannot be read or decoded (one "hud images: " line on standard error for a
// read or decode failure, none for an unpacking failure or an offset outside
// every section).
std::shared_ptr<const formats::RgbaPicture> hud_image_decode(const std::filesystem::path& data_dir, HudImageKey key);
// The picture of a global file's bytes (unpacked first when they are a WAD
// stream): none with `error` empty when the unpacking fails, none with the
// reader's message in `error` when they are no PIF2 picture.
std::optional<formats::RgbaPicture> hud_image_from_bytes(formats::Bytes bytes, std::string& error);

}  // namespace qz::engine
