// The level's water data: the ripple zone tables, water strips, water bodies
// and managers that the level overlay holds at console addresses, and the
// cuboid volumes and word lists of located sections.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::formats {

// ---- Ripple zone tables -----------------------------------------------------------

inline constexpr size_t kRippleElements = 46;

// Console addresses of the six tables.
struct RippleDescriptor {
    uint32_t params = 0;          // 9 floats
    uint32_t pairs = 0;           // 46 x two words
    uint32_t words = 0;           // 46 words
    uint32_t colour_order = 0;    // 46 x i16, multiples of 12
    uint32_t env_uv_order = 0;    // 46 x i16, multiples of 4
    uint32_t position_order = 0;  // 46 x i16, multiples of 8
};

struct RippleTables {
    std::array<std::array<uint32_t, 2>, kRippleElements> pairs{};
    std::array<uint32_t, kRippleElements> words{};
    std::array<uint16_t, kRippleElements> order{};  // sub-block index of each element
    std::array<Ps2Float, 9> params{};
};

FResult<RippleTables> read_ripple_tables(const EeImage& image, const RippleDescriptor& descriptor);

// ---- Water strips -------------------------------------------------------------------

// One setup call of the level's code, as the overlay scanner finds it.
struct StripList {
    uint32_t count = 0;
    uint32_t first = 0;  // console address of the first 96-byte record
    uint16_t class_id = 0;
    uint8_t kind = 0;
};

struct WaterStrip {
    std::vector<std::array<uint32_t, 4>> vertices;
    std::vector<std::array<uint32_t, 2>> pairs;
    std::array<Ps2Float, 4> block{};
    // The carried fields, by their offset in the record.
    uint32_t word_16 = 0, word_20 = 0;
    Ps2Float float_24;
    uint32_t word_28 = 0;
    Ps2Float float_32, float_36;
    uint32_t word_40 = 0, word_44 = 0, word_48 = 0, word_52 = 0, word_56 = 0;
    uint16_t half_60 = 0;
    std::array<Ps2Float, 4> floats_64{};
    uint32_t word_80 = 0;
    Ps2Float float_92;
    uint32_t address = 0;  // of the record itself
};

struct StripGroup {
    std::vector<WaterStrip> strips;
    uint32_t first = 0;
    uint16_t class_id = 0;
    uint8_t kind = 0;
};

FResult<WaterStrip> read_water_strip(const EeImage& image, uint32_t address);
FResult<std::vector<StripGroup>> read_water_strip_groups(const EeImage& image, std::span<const StripList> lists);

// ---- Water bodies and managers ---------------------------------------------------

struct ManagerDescriptor {
    uint32_t body_count = 0;
    uint32_t manager_count = 0;
    uint32_t bodies = 0;
    uint32_t manager_a = 0, manager_b = 0, manager_c = 0;
    uint32_t body_tags = 0;
    uint32_t quads = 0;
    uint32_t block = 0;
};

inline constexpr uint32_t kWaterBodyStride = 4496;

// The 80-byte header of a water body record, by field offset.
struct BodyHeader {
    std::array<Ps2Float, 2> floats_0{};
    Ps2Float float_8;
    std::array<uint32_t, 2> words_12{};
    uint32_t word_20 = 0;
    uint32_t word_24 = 0;
    uint8_t byte_28 = 0;
    uint8_t byte_29 = 0;
    uint16_t half_30 = 0;
    uint32_t word_68 = 0;
};

struct WaterManagerData {
    std::vector<BodyHeader> bodies;
    std::vector<std::array<uint32_t, 3>> managers;
    std::vector<uint16_t> body_tags;
    std::array<std::array<uint32_t, 4>, 5> quads{};
    std::array<uint8_t, 20> block{};
    RippleTables ripple;
    uint32_t bodies_address = 0;
};

FResult<std::vector<BodyHeader>> read_body_headers(const EeImage& image, uint32_t first, uint32_t count);
FResult<WaterManagerData> read_water_manager_data(const EeImage& image, const ManagerDescriptor& descriptor,
                                                  const RippleDescriptor& ripple);
RippleTables clone_ripple_tables(const WaterManagerData& data);

// ---- Look and masks -----------------------------------------------------------------

// The water colours and the four look values of a level's 24-byte look record
// (byte 7 is not read), with the values a level without one keeps.
struct WaterLook {
    std::array<uint8_t, 4> colour_a{24, 48, 144, 64};  // bytes 0-3: r, g, b, a
    std::array<Ps2Float, 4> values{Ps2Float{0x00000000u}, Ps2Float{0x47000000u}, Ps2Float{0x437f0000u},
                                   Ps2Float{0x42400000u}};  // bytes 8-23: 0, 32768, 255, 48
    std::array<uint8_t, 3> colour_b{24, 48, 144};       // bytes 4-6: r, g, b
    friend bool operator==(const WaterLook&, const WaterLook&) = default;
};

FResult<WaterLook> read_water_look(const EeImage& image, uint32_t address);
// `count` 16-bit masks, mask i at address + i x stride.
FResult<std::vector<uint16_t>> read_water_masks(const EeImage& image, uint32_t address, uint64_t count,
                                                uint64_t stride);

// ---- Cuboids and word lists ---------------------------------------------------------

// The first 112 bytes of one 128-byte cuboid record, as 28 stored words.
struct WaterCuboid {
    std::array<uint32_t, 28> words{};
};

// The gameplay file's cuboids section (its offset is the header word at byte 96).
FResult<std::vector<WaterCuboid>> read_water_cuboids(Bytes gameplay);
// `count` little-endian words from the start of `bytes`.
FResult<std::vector<uint32_t>> read_u32_list(Bytes bytes, uint64_t count);

// The descriptors above, found in a level's program through its code match
// with the reference build: the water-strip setup calls (empty when the
// program lacks the setup routine), and the two fixed address groups (nothing
// unless their guard routine matches once and every address translates).
std::vector<StripList> find_water_strip_lists(const CodeMatch& match);
std::optional<RippleDescriptor> find_ripple_descriptor(CodeMatch& match);
std::optional<ManagerDescriptor> find_water_manager_descriptor(CodeMatch& match);

}  // namespace qz::formats
