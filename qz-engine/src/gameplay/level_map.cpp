/*
 * Gathers what the pause-menu map needs at level start and feeds the map logic on each due tick.
 * install_level_map runs the set-up: it locates the table addresses by matching the level's
 * overlay against level 1's, reads and converts the tables, loads the picture file and passes the
 * lot to MapLogic::map_load. During play, map_step_due decides whether the map moves,
 * map_step_record takes a snapshot of the hero, and map_step turns it into the record that
 * map_reveal takes. The changing map state belongs to the caller.
 */
#include "qz-engine/src/gameplay/level_map.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/tick_system.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/containers/code_match.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::engine::gameplay {

namespace {

// Adds no newline, so the text must bring its own. The void result lets install_level_map report
// and leave in one return statement.
void map_say_err(const char* line) {
    std::fputs(line, stderr);
    std::fflush(stderr);
}

}  // namespace

// address_map stays empty, which makes find_map_tables use the reference addresses as they stand.
Res<MenuData> load_overlay_image(std::span<const uint8_t> overlay) {
    auto level = formats::read_level_overlay(overlay);
    if (!level) return Err{Error(level.error().message()).context("parsing the level's overlay")};
    MenuData menu;
    menu.overlay = std::move(level).value();
    return menu;
}

Res<MenuData> load_menu_data(std::span<const uint8_t> overlay, std::span<const uint8_t> reference) {
    auto image = load_overlay_image(overlay);
    if (!image.ok()) return image;
    MenuData menu = std::move(image).value();
    auto ref = formats::load_level_overlay(reference);
    // A reference that does not load is no failure: the image goes back without translations, just
    // as from load_overlay_image.
    if (!ref) return menu;
    const formats::LoadedOverlay loaded = formats::load_overlay(menu.overlay);
    formats::CodeMatch match = formats::code_match_new(*ref, loaded);
    for (const uint32_t a : {kMapSourcesAddress, kMapTablesAddress, kMapPairsAddress})
        if (const auto at = formats::code_match_translate(match, a)) menu.address_map[a] = *at;
    return menu;
}

std::optional<std::vector<uint32_t>> read_overlay_words(const MenuData& menu, uint32_t address, size_t count) {
    std::vector<uint32_t> words;
    words.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // The sum is done in 64 bits so that a range running past the top of the address space is
        // refused instead of wrapping: from 0xfffffffc the second word would lie at 0x100000000.
        const uint64_t at = uint64_t{address} + 4 * uint64_t{i};
        if (at > UINT32_MAX) return std::nullopt;
        const auto w = formats::overlay_u32_at(menu.overlay.sections, static_cast<uint32_t>(at));
        if (!w) return std::nullopt;
        words.push_back(*w);
    }
    return words;
}

// Fits a line through two point pairs per axis: world x in s[0] and s[2] against picture x in s[4]
// and s[6], and the odd indices likewise for y. With world 100 and 300 against picture 70 and 170,
// the scale is -100 / -200 = 0.5 and the offset 70 - 100 * 0.5 = 20; world 300 then lands on 170.
MapProjection map_projection(const std::array<float, 8>& s) {
    const float x_scale = (s[4] - s[6]) / (s[0] - s[2]);
    const float x_offset = s[4] - s[0] * x_scale;
    const float y_scale = (s[5] - s[7]) / (s[1] - s[3]);
    const float y_offset = s[5] - s[1] * y_scale;
    // Two equal world coordinates make the division above infinite or not a number, so the values
    // are made finite on the way out. The offsets were computed from the raw scales.
    return {finite_or_largest(x_offset), finite_or_largest(x_scale), finite_or_largest(y_offset),
            finite_or_largest(y_scale)};
}

std::optional<MapTables> find_map_tables(const MenuData& menu) {
    // An address the code match did not place falls back to the reference address itself.
    const auto address = [&](uint32_t reference) {
        const auto hit = menu.address_map.find(reference);
        return hit == menu.address_map.end() ? reference : hit->second;
    };
    const uint32_t sources = address(kMapSourcesAddress), tables = address(kMapTablesAddress),
                   pairs = address(kMapPairsAddress);
    MapTables out{};
    for (uint32_t c = 0; c < kMapLevels; ++c) {
        // The strides match the counts read: 8, 64 and 2 words of four bytes. Level 2 therefore
        // starts at sources + 64, tables + 512 and pairs + 16.
        const auto s = read_overlay_words(menu, sources + 32 * c, 8);
        const auto t = read_overlay_words(menu, tables + 256 * c, 64);
        const auto p = read_overlay_words(menu, pairs + 8 * c, 2);
        if (!s || !t || !p) return std::nullopt;
        std::array<float, 8> f{};
        // The words hold the raw bits of floats; a numeric conversion would give different values.
        for (size_t k = 0; k < 8; ++k) f[k] = std::bit_cast<float>((*s)[k]);
        out[c].projection = map_projection(f);
        std::copy(t->begin(), t->end(), out[c].table.begin());
        std::copy(p->begin(), p->end(), out[c].pair.begin());
    }
    return out;
}

// Accepts a file only if its eight little-endian offsets describe sections that lie in order
// inside it. The offsets stay relative to the start of the file, which is why the bytes are kept
// whole, header included.
std::optional<MapPicture> parse_map_picture(std::span<const uint8_t> bytes) {
    if (bytes.size() < 32) return std::nullopt;
    MapPicture p;
    for (size_t k = 0; k < 8; ++k) p.offsets[k] = formats::load_le32(bytes.data() + 4 * k);
    const auto& o = p.offsets;
    // Ascending order here, together with the check of the last offset below, puts all eight
    // within the file. Equal neighbours are allowed and mean an empty section.
    for (size_t k = 0; k + 1 < 8; ++k)
        if (o[k] > o[k + 1]) return std::nullopt;
    if (o[7] > bytes.size()) return std::nullopt;
    // Minimum lengths: section 0 needs 520 bytes, and sections 2 and 3 need 0x40000 each, the
    // number of map pixels. With o[0] at 32, o[1] must be at least 552. The sums are widened so
    // that they cannot wrap.
    if (uint64_t{o[1]} < uint64_t{o[0]} + 520 || uint64_t{o[3]} < uint64_t{o[2]} + 0x40000 ||
        uint64_t{o[4]} < uint64_t{o[3]} + 0x40000)
        return std::nullopt;
    p.bytes = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    return p;
}

Res<MapPicture> load_map_picture(const std::filesystem::path& data_dir, uint32_t file_number) {
    const std::filesystem::path path = data_dir / "global" / kMapPictureSection / fmt::format("{:03}.bin", file_number);
    const std::string name = fmt::format("map file {}", path.string());
    auto bytes = read_file_bytes(path);
    if (!bytes) {
        // The system's own reason is preferred when there is one; otherwise the reader's message
        // is used.
        const std::error_code& os = bytes.error().os_error();
        return Err{Error(fmt::format("{}: not read ({})", name, os ? os.message() : bytes.error().message()))};
    }
    std::optional<MapPicture> picture;
    // Packed and plain files are told apart by their content, and both end in the same offset
    // check.
    if (formats::is_wad(*bytes)) {
        auto plain = formats::wad_decompress(*bytes);
        if (!plain) return Err{Error(fmt::format("{}: not unpacked ({})", name, plain.error().message()))};
        picture = parse_map_picture(*plain);
    } else {
        picture = parse_map_picture(*bytes);
    }
    if (!picture) return Err{Error(name + ": its eight section offsets do not fit the file")};
    return std::move(*picture);
}

std::optional<MapPicture> read_map_picture(const std::filesystem::path& data_dir, uint32_t file_number) {
    auto picture = load_map_picture(data_dir, file_number);
    if (!picture) return std::nullopt;
    return std::move(picture).value();
}

// Nothing is cached here: every call reads the file again, and every failed call prints its line.
std::optional<game::MapFileView> DataFolderMapFiles::load(uint32_t number) {
    auto picture = load_map_picture(data_dir_, number);
    if (!picture) {
        map_say_err(fmt::format("menus: {}\n", picture.error().message()).c_str());
        return std::nullopt;
    }
    return std::move(picture).value();
}

// Counts bits, not bytes: {0xff, 0x03} gives 10. install_level_map uses it on the fog, where a set
// bit is a fogged pixel.
uint64_t count_set_bits(std::span<const uint8_t> bytes) {
    uint64_t n = 0;
    for (const uint8_t b : bytes) n += static_cast<uint64_t>(std::popcount(b));
    return n;
}

// Lays the tables out grouped by kind, not by level. Word 3 of level 2's colour table, for
// example, goes to byte 2 * 256 + 3 * 4 = 524. Bytes that are not written stay zero.
std::vector<uint8_t> map_tables_block(const MapTables& tables) {
    std::vector<uint8_t> block(game::kMapTablesBlockBytes, 0);
    const auto put = [&block](size_t at, uint32_t w) {
        // Writes the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22
        // 11. The checked access throws if the layout ever outgrows the block size.
        for (size_t k = 0; k < 4; ++k) block.at(at + k) = static_cast<uint8_t>(w >> (8 * k));
    };
    for (size_t c = 0; c < kMapLevels; ++c) {
        for (size_t k = 0; k < 64; ++k) put(256 * c + 4 * k, tables[c].table[k]);
        const MapProjection& p = tables[c].projection;
        const size_t t = game::kMapColourRuleBytes + 16 * c;
        // The order is offset before scale, x before y, each as raw float bits.
        put(t, std::bit_cast<uint32_t>(p.x_offset));
        put(t + 4, std::bit_cast<uint32_t>(p.x_scale));
        put(t + 8, std::bit_cast<uint32_t>(p.y_offset));
        put(t + 12, std::bit_cast<uint32_t>(p.y_scale));
        const size_t v = game::kMapColourRuleBytes + game::kMapTransformBytes + 8 * c;
        put(v, tables[c].pair[0]);
        put(v + 4, tables[c].pair[1]);
    }
    return block;
}

game::MapState GameMapLogic::map_load(const MapTables& tables, uint32_t level, uint8_t second_map,
                                      std::optional<MapPicture> picture, std::span<const uint8_t> level_bytes) {
    // The qualified name is needed: a plain map_load would find this member and not the free
    // function.
    return game::map_load(map_tables_block(tables), level, second_map, std::move(picture), level_bytes);
}

// conditions_ is dereferenced, so the logic must not be built with a null pointer.
void GameMapLogic::map_step(game::MapState& state, const MapStepRecord& record) {
    game::MapHeroRecord hero;
    hero.x = formats::Ps2Float::from_host(record.position[0]);
    hero.y = formats::Ps2Float::from_host(record.position[1]);
    hero.z = formats::Ps2Float::from_host(record.position[2]);
    hero.level = record.level;
    hero.state_kind = record.hero_kind;
    hero.map_field = record.hero_word;
    hero.map_flag = record.hero_byte;
    // The rotation comes from the map state itself, since the record does not carry it.
    hero.rotated = state.rotated;
    game::map_reveal(state, hero, *conditions_, record.progress);
}

uint8_t second_map_flag(const game::StartState& progress) { return progress.misc_bytes_4[2]; }

MapStepRecord map_step_record(const game::HeroRecord& hero, uint32_t level, const StartState* start) {
    MapStepRecord r;
    r.position = {finite_or_largest(hero.position.x.to_host()), finite_or_largest(hero.position.y.to_host()),
                  finite_or_largest(hero.position.z.to_host())};
    r.level = level;
    r.hero_kind = hero.state_kind;
    r.hero_byte = hero.map_flag;
    r.hero_word = hero.map_field;
    // Without a start state the bytes keep the zeros they were initialised with.
    if (start) r.progress = start->progress.progress_bytes;
    return r;
}

bool map_step_due(const game::TickOutcome& outcome, const game::HeroRecord& hero) {
    if (outcome.kind != 0) return false;
    // A nonzero active_body lets the map move whatever the hero's state: with state 50,
    // active_body 1 gives true and 0 gives false.
    return hero.active_body != 0 || (hero.state_kind != game::hero_kind::kHoverboard && hero.state != 50);
}

// The early returns all come before out is assigned, so a failure leaves the previous map in
// place. start may be null; map.logic may not.
void install_level_map(LevelMap& map, game::MapState& out, const std::filesystem::path& data_dir, uint32_t level,
                       const StartState* start) {
    auto overlay = read_level_file(data_dir, level, "overlay.bin");
    auto reference = read_level_file(data_dir, 1, "overlay.bin");
    if (!overlay || !reference) return map_say_err("gameplay: overlay not read: no map\n");
    auto menu = load_menu_data(*overlay, *reference);
    if (!menu) return map_say_err("gameplay: map tables not found: no map\n");
    const std::optional<MapTables> tables = find_map_tables(*menu);
    if (!tables) return map_say_err("gameplay: map tables not found: no map\n");
    const uint8_t second = start ? second_map_flag(start->progress) : 0;
    // Second maps follow the 19 first ones in the numbering, so level 3 uses file 3 or file 22.
    const uint32_t file = level + (second != 0 ? 19 : 0);
    // A missing picture does not stop the set-up: the map state is still built, and the line
    // printed below says "missing".
    std::optional<MapPicture> picture = read_map_picture(data_dir, file);
    std::span<const uint8_t> level_bytes;
    // level_bytes is a view of the start state's own data, and it stays empty without a start
    // state or for a level beyond its list.
    if (start && level < start->progress.levels.size()) level_bytes = start->progress.levels[level].area_3002;
    out = map.logic->map_load(*tables, level, second, std::move(picture), level_bytes);
    std::fputs(fmt::format("gameplay: map {} (file {}), {} of {} pixels fogged\n",
                           out.map_file ? "loaded" : "missing", file, count_set_bits(out.fog), kMapPixels)
                   .c_str(),
               stdout);
    std::fflush(stdout);
}

}  // namespace qz::engine::gameplay
