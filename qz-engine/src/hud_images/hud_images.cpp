/*
 * Finds HUD pictures in the global data files, decodes them and keeps the ones in use in fixed
 * slots of a shared atlas image. hud_images_get is the entry point: it looks for a resident slot,
 * then for a decoded picture, and otherwise goes through hud_image_decode, which uses
 * global_file_at for the file and hud_image_from_bytes for the pixels. HudImages carries the state
 * between calls: the slots, the decoded pictures and the stamp that tells which slots are in
 * current use.
 */
#include "qz-engine/src/hud_images/hud_images.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::engine {

// Entries are 8 bytes each and a section's range excludes its end. With toc_offset 100 and count 3
// a section covers 100 to 123, so offset 116 gives file 2, and an offset inside an entry rounds
// down to it.
std::optional<GlobalFile> global_file_at(int64_t entry_offset) {
    for (const GlobalSection& s : global_sections()) {
        const int64_t from = s.toc_offset, to = from + 8 * int64_t{s.count};
        if (entry_offset >= from && entry_offset < to)
            return GlobalFile{&s, static_cast<uint64_t>(entry_offset - from) / 8};
    }
    return std::nullopt;
}

// Slots fill a grid two columns wide, row by row from base_row: slot 3 sits in the right column,
// one slot side below base_row.
std::array<uint32_t, 2> hud_image_slot_origin(const HudImages& images, size_t slot) {
    const uint32_t s = static_cast<uint32_t>(slot);
    return {kHudImageSlotSide * (s % 2), images.base_row + kHudImageSlotSide * (s / 2)};
}

std::shared_ptr<const formats::RgbaPicture> hud_image_decode(const std::filesystem::path& data_dir, HudImageKey key) {
    // The entry offset set + 8 x index; an index too large for it lies past every section.
    if (key.index > static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 16)) return nullptr;
    // The limit above keeps 8 x index to about half the int64 range, which leaves room to add the
    // set. Set 4096 with index 3 gives 4120.
    const int64_t offset = int64_t{key.set} + 8 * static_cast<int64_t>(key.index);
    const std::optional<GlobalFile> at = global_file_at(offset);
    if (!at) return nullptr;
    const std::string_view name = at->section->name;
    auto bytes = read_file_bytes(data_dir / "global" / std::string(name) / fmt::format("{:03}.bin", at->file));
    if (!bytes.ok()) {
        std::fputs(fmt::format("hud images: {} {}: {}\n", name, at->file, bytes.error().alternate()).c_str(), stderr);
        return nullptr;
    }
    std::string error;
    std::optional<formats::RgbaPicture> picture = hud_image_from_bytes(*bytes, error);
    if (!picture) {
        // A failed unpacking leaves error empty, so it goes unreported here, while a picture that
        // cannot be read or converted is logged.
        if (!error.empty()) std::fputs(fmt::format("hud images: {} {}: {}\n", name, at->file, error).c_str(), stderr);
        return nullptr;
    }
    return std::make_shared<const formats::RgbaPicture>(std::move(*picture));
}

std::optional<formats::RgbaPicture> hud_image_from_bytes(formats::Bytes bytes, std::string& error) {
    error.clear();
    // Declared outside the if block because view points into this buffer after unpacking, and the
    // readers below still use it.
    formats::ByteBuffer unpacked;
    formats::Bytes view = bytes;
    if (formats::is_wad(view)) {
        auto u = formats::wad_decompress(view);
        if (!u.ok()) return std::nullopt;
        unpacked = std::move(u).value();
        view = unpacked;
    }
    auto image = formats::read_pif2_plain(view);
    if (!image.ok()) {
        error = image.error().message();
        return std::nullopt;
    }
    auto rgba = formats::texture_record_rgba(*image);
    if (!rgba.ok()) {
        error = rgba.error().message();
        return std::nullopt;
    }
    return std::move(rgba).value();
}

std::optional<size_t> hud_images_get(HudImages& images, HudImageKey key, platform::Images& assets,
                                     const formats::RgbaPicture* handed) {
    // (1) Already resident.
    for (size_t s = 0; s < kHudImageSlots; ++s) {
        HudImageSlot& slot = qz::at(images.slots, s);
        if (slot.occupied && slot.key == key) {
            // Refreshing the stamp on a hit also protects the slot from being evicted by a later
            // request under the same stamp.
            slot.last_used = images.stamp;
            return s;
        }
    }
    // (2) The picture.
    std::shared_ptr<const formats::RgbaPicture> kept;
    const formats::RgbaPicture* picture = nullptr;
    if (auto it = images.decoded.find(key); it != images.decoded.end()) {
        picture = it->second.get();
    } else if (key.set == -1) {
        // Set -1 has no file behind it: the caller hands over the pixels, and they are not stored
        // in decoded. Once such a picture has lost its slot, the caller must hand it over again.
        picture = handed;
    } else {
        kept = hud_image_decode(images.data_dir, key);
        // A null result is stored as well, so a missing or unreadable file is tried, and logged,
        // only once per key while the entry stays.
        images.decoded.emplace(key, kept);
        picture = kept.get();
    }
    if (picture == nullptr) return std::nullopt;
    // (3) The victim: a free slot, else the least recently used (lowest first).
    size_t victim = 0;
    bool free_found = false;
    for (size_t s = 0; s < kHudImageSlots && !free_found; ++s) {
        if (!qz::at(images.slots, s).occupied) {
            victim = s;
            free_found = true;
        }
    }
    if (!free_found) {
        // The strict comparison keeps the lowest slot on a tie: with last_used 5, 3, 3, 9 slot 1
        // is taken.
        for (size_t s = 1; s < kHudImageSlots; ++s)
            if (qz::at(images.slots, s).last_used < qz::at(images.slots, victim).last_used) victim = s;
        // If even the oldest slot carries the current stamp, evicting it would overwrite a picture
        // already handed out under that stamp, so the request is refused.
        if (qz::at(images.slots, victim).last_used == images.stamp) return std::nullopt;
    }
    // (4) The atlas.
    const platform::Image* atlas_view = assets.get(images.atlas);
    if (atlas_view == nullptr) return std::nullopt;
    // No slot has been changed yet, so the same key can simply be requested again later.
    if (atlas_view->pixels.empty()) {
        assets.mark_modified(images.atlas);
        return std::nullopt;
    }
    // (5) The rows, clipped to the slot.
    const uint32_t w = std::min(picture->width, kHudImageSlotSide), h = std::min(picture->height, kHudImageSlotSide);
    const auto [ox, oy] = hud_image_slot_origin(images, victim);
    const uint64_t atlas_stride = uint64_t{atlas_view->width} * 4;
    const uint64_t src_stride = uint64_t{picture->width} * 4;
    // Rows the picture holds in full, and an area inside the atlas: a shorter
    // picture gives only its whole rows, an atlas too small for the slot nothing.
    const uint64_t rows = std::min<uint64_t>(h, src_stride == 0 ? 0 : picture->rgba.size() / src_stride);
    if (uint64_t{ox} + w > atlas_view->width || (uint64_t{oy} + h) * atlas_stride > atlas_view->pixels.size())
        return std::nullopt;
    // Mutable access is taken only after the checks have passed, so a refused request leaves both
    // atlas and slots as they were.
    platform::Image* atlas = assets.get_mut(images.atlas);
    for (uint64_t y = 0; y < rows; ++y)
        std::memcpy(atlas->pixels.data() + (oy + y) * atlas_stride + uint64_t{ox} * 4,
                    picture->rgba.data() + y * src_stride, uint64_t{w} * 4);
    // (6)
    qz::at(images.slots, victim) = HudImageSlot{true, key, w, h, images.stamp};
    // Counts copies into the atlas; a resident hit returns earlier and does not raise it.
    images.uploads += 1;
    return victim;
}

}  // namespace qz::engine
