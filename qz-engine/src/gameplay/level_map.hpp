// The inputs of the pause-menu map, found when a level starts: the per-level
// map tables in the level's overlay (found again through its code), the
// level's map picture from the global map-picture lumps and the level's map
// bytes from the start state. The map logic itself (fog, markers, drawing)
// belongs to the HUD; `MapLogic` is what this side hands them to.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "qz-engine/src/start_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/map/map_condition.hpp"
#include "qz-game/src/game_state/map_state.hpp"
#include "qz-game/src/menus/pause/map_page/map_page.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-formats/src/containers/overlay.hpp"
#include "qz-formats/src/containers/overlay_image.hpp"

namespace qz::engine::gameplay {

inline constexpr size_t kMapLevels = 19;
inline constexpr uint32_t kMapSourcesAddress = 0x182c90;  // 32 bytes a level
inline constexpr uint32_t kMapTablesAddress = 0x183020;   // 256 bytes a level
inline constexpr uint32_t kMapPairsAddress = 0x184370;    // 8 bytes a level
inline constexpr uint32_t kMapPixels = 262144;
inline constexpr const char* kMapPictureSection = "unknown_0820";

// The straight line from world to picture, per axis. A factor that is not
// finite is handed on as the largest finite float of its sign.
struct MapProjection {
    float x_offset = 0, x_scale = 0, y_offset = 0, y_scale = 0;
    friend bool operator==(const MapProjection&, const MapProjection&) = default;
};
struct MapLevelTables {
    MapProjection projection;
    std::array<uint32_t, 64> table{};
    std::array<uint32_t, 2> pair{};
    friend bool operator==(const MapLevelTables&, const MapLevelTables&) = default;
};
using MapTables = std::array<MapLevelTables, kMapLevels>;

// One map-picture lump, kept whole, with its eight section offsets.
using MapPicture = game::MapFileView;

// The level's overlay image and where the reference addresses lie in it.
using MenuData = formats::OverlayImage;
// The image of the level's overlay and the map addresses found through the
// code match with the reference overlay (level 1's); addresses the match
// cannot place stay out of the map. Fails when the level's overlay does
// not parse.
Res<MenuData> load_menu_data(std::span<const uint8_t> overlay, std::span<const uint8_t> reference);
// The image of one overlay alone: every address reads untranslated.
Res<MenuData> load_overlay_image(std::span<const uint8_t> overlay);

// `count` words from `address` through the image; none when any lies outside.
std::optional<std::vector<uint32_t>> read_overlay_words(const MenuData& menu, uint32_t address, size_t count);
// The 19 levels' tables; none when any word cannot be read.
std::optional<MapTables> find_map_tables(const MenuData& menu);
// The projection of a level from its eight source floats.
MapProjection map_projection(const std::array<float, 8>& s);

std::optional<MapPicture> parse_map_picture(std::span<const uint8_t> bytes);
// "global/unknown_0820/NNN.bin", unpacked when packed; none when missing,
// unpackable or malformed.
std::optional<MapPicture> read_map_picture(const std::filesystem::path& data_dir, uint32_t file_number);
// The same, with the reason a file is refused; the error names the file.
Res<MapPicture> load_map_picture(const std::filesystem::path& data_dir, uint32_t file_number);

// The map page's map files, read from the data folder on demand. A file
// that cannot be read is reported once on standard error ("menus: ...",
// naming the file); the page keeps the miss.
class DataFolderMapFiles final : public game::MapFileLoader {
public:
    explicit DataFolderMapFiles(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
    std::optional<game::MapFileView> load(uint32_t number) override;

private:
    std::filesystem::path data_dir_;
};
uint64_t count_set_bits(std::span<const uint8_t> bytes);

// The map tables block of the map logic: the 19 levels' colour rules, then
// their projections, then their initial view words.
std::vector<uint8_t> map_tables_block(const MapTables& tables);

// What the map step hands the map logic each tick: the hero's position
// (a component that is not finite as the largest finite float of its sign),
// the level, the game state's map byte, the hero's movement kind, the hero's
// map byte and 16-bit map word, and the start state's 128 progress bytes.
struct MapStepRecord {
    std::array<float, 3> position{};
    uint32_t level = 0;
    uint8_t game_byte = 0;
    uint32_t hero_kind = 0;
    uint8_t hero_byte = 0;
    uint16_t hero_word = 0;
    std::array<uint8_t, 128> progress{};
    friend bool operator==(const MapStepRecord&, const MapStepRecord&) = default;
};

class MapLogic {
public:
    virtual ~MapLogic() = default;
    virtual game::MapState map_load(const MapTables& tables, uint32_t level, uint8_t second_map,
                                    std::optional<MapPicture> picture, std::span<const uint8_t> level_bytes) = 0;
    // Advances the level map by one tick (uncovers the hero's surroundings).
    virtual void map_step(game::MapState& state, const MapStepRecord& record) = 0;
};
// The game's level map, with the map predicates it is handed.
class GameMapLogic final : public MapLogic {
public:
    explicit GameMapLogic(std::shared_ptr<game::MapConditions> conditions =
                              std::make_shared<game::GameMapConditions>())
        : conditions_(std::move(conditions)) {}
    game::MapState map_load(const MapTables& tables, uint32_t level, uint8_t second_map,
                            std::optional<MapPicture> picture, std::span<const uint8_t> level_bytes) override;
    void map_step(game::MapState& state, const MapStepRecord& record) override;

private:
    std::shared_ptr<game::MapConditions> conditions_;
};

// The map logic of the whole run; the map itself is the game state's.
struct LevelMap {
    std::shared_ptr<MapLogic> logic = std::make_shared<GameMapLogic>();
};

// The second-map flag of the progress record.
uint8_t second_map_flag(const game::StartState& progress);

// The map step's record of this tick (see MapStepRecord); 128 zero bytes
// without a start state. The condition word is the map state's own: the
// game byte is handed on as 0.
MapStepRecord map_step_record(const game::HeroRecord& hero, uint32_t level, const StartState* start);
// Whether the map moves this tick: only after a normal tick, and not while
// the hero in his own body rides the hoverboard or is held (state 50).
bool map_step_due(const game::TickOutcome& outcome, const game::HeroRecord& hero);

// The level start's map set-up into the game state's map; prints one line
// (standard error when there is no map, and the map is left as it was).
void install_level_map(LevelMap& map, game::MapState& out, const std::filesystem::path& data_dir, uint32_t level,
                       const StartState* start);

}  // namespace qz::engine::gameplay
