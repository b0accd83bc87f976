// The menus' records in a level overlay, read by console address: the
// 64-entry menu tables, the 132-byte menu pages, the small table readers,
// and the translation of a level's overlay against the reference overlay
// (level 1's): fixed addresses found through the code match, then the two
// menu graphs walked together from their root pages, which places every
// page, widget and menu table and pairs the widgets' routine words.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/overlay_image.hpp"

namespace qz::formats {

// The routine words of a list widget (reference addresses).
inline constexpr uint32_t kListUpdateRoutine = 0x28E600;
inline constexpr uint32_t kListDrawRoutine = 0x28EBD0;

inline constexpr size_t kMenuTableEntries = 64;
inline constexpr uint32_t kMenuTableStride = 12;
inline constexpr size_t kMenuPageSlots = 14;
inline constexpr uint32_t kMenuPageSize = 132;

struct MenuTableEntry {
    uint32_t target = 0;
    int16_t id = 0;
    int16_t kind = 0;
    int16_t param_a = 0;
    int16_t param_b = 0;
    friend bool operator==(const MenuTableEntry&, const MenuTableEntry&) = default;
};

struct MenuPage {
    std::array<uint32_t, kMenuPageSlots> words{};  // page words, carried as read
    std::array<uint32_t, kMenuPageSlots> slots{};  // widget addresses, 0 = empty
    uint32_t address = 0;
    uint32_t link = 0;
    uint32_t shape = 0;
    uint32_t focus = 0;
    uint32_t pending_focus = 0;
    friend bool operator==(const MenuPage&, const MenuPage&) = default;
};

extern const std::array<uint32_t, 83> kFixedOverlayAddresses;
extern const std::array<uint32_t, 20> kMenuRootPages;

// Up to 64 entries from `address`, ended by an unreadable or zero id.
std::vector<MenuTableEntry> read_overlay_menu_table(const OverlayImage& image, uint32_t address);
// The page at `address`; none unless its link, shape, focus and pending
// focus words are readable (other words read 0 when they are not).
std::optional<MenuPage> read_menu_page(const OverlayImage& image, uint32_t address);
// A widget is a list by its words +0 and +4 (read from `image`).
bool overlay_is_list_widget(const OverlayImage& image, uint32_t widget);

struct MenuGraphMatch {
    std::map<uint32_t, uint32_t> pairs;     // reference address -> loaded address
    std::map<uint32_t, uint32_t> handlers;  // loaded routine word -> reference routine word
    friend bool operator==(const MenuGraphMatch&, const MenuGraphMatch&) = default;
};
// Walks both menu graphs together from the root pairs (reference, loaded).
MenuGraphMatch match_menu_graph(const OverlayImage& reference, const OverlayImage& loaded,
                                const std::vector<std::pair<uint32_t, uint32_t>>& roots);

// One overlay file, every address read untranslated.
FResult<OverlayImage> load_overlay_image(Bytes overlay);
// The level's overlay translated against the reference overlay; the first
// parse error of either file otherwise.
FResult<OverlayImage> load_menu_data(Bytes overlay, Bytes reference);

// Records at base + stride x i for i in [first, end).
// (i16 at +2) << 16 | (u16 at +0); stops at the first unreadable record.
std::vector<int32_t> collect_overlay_u16_pairs(const OverlayImage& image, uint32_t base, uint32_t first, uint32_t end);
// The i16 at +column of 76-byte records; none when any is unreadable.
std::optional<std::vector<int32_t>> collect_overlay_column76(const OverlayImage& image, uint32_t base, uint32_t column,
                                                             uint32_t first, uint32_t end);
// The i16 at +6 of 10-byte records (0 when unreadable).
std::vector<int16_t> collect_overlay_column10(const OverlayImage& image, uint32_t base, uint32_t first, uint32_t end);
struct OverlayRow16 {
    uint32_t word = 0;
    std::array<int16_t, 6> values{};
    friend bool operator==(const OverlayRow16&, const OverlayRow16&) = default;
};
void extend_overlay_rows16(std::vector<OverlayRow16>& out, const OverlayImage& image, uint32_t base, uint32_t first,
                           uint32_t end);
using OverlayRow10 = std::array<int16_t, 5>;
void extend_overlay_rows10(std::vector<OverlayRow10>& out, const OverlayImage& image, uint32_t base, uint64_t first,
                           uint64_t end);
// The i16 at base(i) + 10 i: the first base for i < 6, the second for
// i < 9, the third for i < 12, the fourth beyond.
void extend_overlay_grouped_column10(std::vector<int16_t>& out, const OverlayImage& image,
                                     const std::array<uint32_t, 4>& bases, uint32_t first, uint32_t end);

// The pairs (a, t) of the addresses that the code match places, in order.
std::vector<std::pair<uint32_t, uint32_t>> translate_addresses(CodeMatch& match, const std::vector<uint32_t>& addresses);
// Reference addresses translated through the image's address map.
std::array<uint32_t, 6> translate_six(const OverlayImage& image, const std::array<uint32_t, 6>& words);
std::array<uint32_t, 8> translate_eight(const OverlayImage& image, const std::array<uint32_t, 8>& words);

}  // namespace qz::formats
