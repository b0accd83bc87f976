// The vendor's tables in the boot executable: item prices, the item texts
// the ticker shows, the ticker lines, the placement of the models on the
// vendor, each weapon's demonstration scene and the geometry of the vendor's
// screens. Three tables are found by byte patterns, the rest are read at
// fixed addresses through the executable's address map. Read once, when the
// vendor is prepared; every vendor menu starts as a copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-formats/src/level/boot_tables.hpp"
#include "qz-formats/src/moby/joints.hpp"

namespace qz::game::vendor {

inline constexpr size_t kVendorItems = 37;

// One item's prices (24 bytes of the boot item table).
struct ItemPriceRecord {
    int32_t price = 0;
    int32_t alt_price = 0;                        // taken once item 35 is owned
    std::array<uint16_t, 3> ammo_unit_price{};    // per vendor mode
    uint16_t max_ammo = 0;
    std::array<uint8_t, 8> rest{};
    friend bool operator==(const ItemPriceRecord&, const ItemPriceRecord&) = default;
};
std::vector<ItemPriceRecord> item_price_records(const formats::BootTables& boot);

using VendorPoint = std::array<float, 3>;

struct WeaponPlacement {
    VendorPoint rotation{};
    float offset_x = 0, offset_y = 0, height = 0, second_height = 0;
    friend bool operator==(const WeaponPlacement&, const WeaponPlacement&) = default;
};
struct AmmoPlacement {
    float rotation_x = 0, rotation_y = 0;
    VendorPoint offset{};
    int32_t model_class = 0;  // 0: none
    friend bool operator==(const AmmoPlacement&, const AmmoPlacement&) = default;
};
struct ItemPlacement {
    float rotation_x = 0, rotation_y = 0;
    VendorPoint pivot{};
    VendorPoint offset{};
    friend bool operator==(const ItemPlacement&, const ItemPlacement&) = default;
};

struct VendorScreenLayout {
    std::array<uint64_t, 16> indices{};  // each below 9
    std::array<std::array<uint32_t, 2>, 9> pairs{};
    std::array<VendorPoint, 9> points{};
    std::array<uint32_t, 9> words{};
    friend bool operator==(const VendorScreenLayout&, const VendorScreenLayout&) = default;
};

struct VendorLayout {
    std::array<WeaponPlacement, kVendorItems> weapons{};
    std::array<AmmoPlacement, kVendorItems> ammo{};
    std::array<ItemPlacement, kVendorItems> items{};
    std::array<int32_t, kVendorItems> demo_scenes{};  // negative: none
    VendorPoint p6{}, p7{};
    std::array<uint32_t, 4> words_w{};
    std::array<uint32_t, 6> talk_thresholds{};
    // Per screen: offsets along its first and second edge, margins along both.
    std::array<std::array<float, 4>, 6> screen_insets{};
    VendorScreenLayout screen1;
    VendorScreenLayout screen2;  // all zero when it cannot be read
    std::array<VendorPoint, 6> points{};  // P0 .. P5
    friend bool operator==(const VendorLayout&, const VendorLayout&) = default;
};

// A class's animation as the vendor reads it: per sequence its frame count,
// the speed of its first frame and each frame's time value.
struct VendorSequence {
    uint32_t frames = 0;
    float speed = 0;
    std::vector<float> times;
    friend bool operator==(const VendorSequence&, const VendorSequence&) = default;
};
struct VendorClassAnim {
    std::vector<VendorSequence> sequences;
    // The class's sequences as read, which the animation services play and
    // advance; none when they were not loaded (every sequence then counts as
    // missing).
    std::shared_ptr<const formats::MobyBindPose> pose;
    friend bool operator==(const VendorClassAnim&, const VendorClassAnim&) = default;
};
// The popup's and the salesman's class animations, filled by the engine
// when the vendor's classes are loaded; every copy of the tables shares it.
struct VendorClassCell {
    std::optional<VendorClassAnim> popup;
    std::optional<VendorClassAnim> salesman;
};
std::shared_ptr<VendorClassCell> new_vendor_class_cell();

struct VendorTables {
    std::vector<ItemPriceRecord> prices;
    std::vector<int32_t> item_field_a;
    std::vector<uint16_t> item_model_class;
    std::vector<uint16_t> item_field_c;
    std::vector<int32_t> item_ticker_texts;
    std::vector<int32_t> ticker_lines;  // 24
    std::vector<uint32_t> table_f;      // 64
    std::vector<uint32_t> table_g;      // 64
    std::optional<VendorLayout> layout;
    std::shared_ptr<VendorClassCell> classes;
};

// The item definitions are at `definitions` (not translated); none when a
// pattern is not found or a required word cannot be read.
std::optional<VendorTables> find_vendor_tables(const formats::OverlayImage& executable, uint32_t definitions,
                                               std::vector<ItemPriceRecord> prices);
std::optional<VendorLayout> read_vendor_layout(const formats::OverlayImage& executable);
// The address's own replacement, else the address shifted as the anchor is,
// else the address.
uint32_t translate_with_anchor(const formats::OverlayImage& executable, uint32_t address, uint32_t anchor);
std::optional<VendorPoint> read_point(const formats::OverlayImage& executable, uint32_t address);
std::optional<VendorScreenLayout> read_screen_layout(const formats::OverlayImage& executable, uint32_t a, uint32_t b,
                                                     uint32_t c, uint32_t d);
// The first address, in section order and lowest offset first, of a section
// (not a hidden one) whose bytes there equal `pattern`.
std::optional<uint32_t> find_vendor_pattern(const formats::OverlayImage& executable,
                                            std::span<const uint8_t> pattern);

}  // namespace qz::game::vendor
