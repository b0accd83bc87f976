// The pause menu's map page: the picture of the chosen planet (explored
// parts from the detailed plane, the rest from the fogged one), its markers,
// the zoom and scroll from the sticks, and what the page draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/game_state/progress.hpp"
#include "qz-game/src/menus/pause/menu_draw.hpp"
#include "qz-game/src/menus/pause/pause_menu.hpp"

namespace qz::game {

inline constexpr uint32_t kMapPageUpdate = 0x28f868;
inline constexpr uint32_t kDrawMapHeader = 0x292980;
inline constexpr uint32_t kDrawMap = 0x292d38;

// Reads a map file by number; none when it is missing or malformed.
class MapFileLoader {
public:
    virtual ~MapFileLoader() = default;
    virtual std::optional<MapFileView> load(uint32_t number) = 0;
};

// What the page reads of the game's progress.
struct MapPagePlanet {
    std::array<uint8_t, kMapSaveBytes> fog{};  // the saved fog block
    std::array<uint8_t, 4> special{};
    uint8_t has_map_data = 0;
};
struct MapTrackedObject {
    float x = 0, y = 0, heading = 0;
    int32_t state = 0;
};
struct MapPageProgress {
    std::vector<MapPagePlanet> planets;
    uint8_t second_map = 0;
    std::array<MapTrackedObject, 121> tracked{};
};

// From the start state: each level's saved fog block, its gold bolts as the
// special flags and whether it was ever entered as its map data; the second
// map from the flag byte that the level start reads too; the 121 tracked
// objects from the interaction records (x, y and heading as floats, then
// the state word).
MapPageProgress map_page_progress_from(const StartState& start);

struct MapSticks {
    float zoom = 0;
    float scroll_x = 0, scroll_y = 0;
};
inline constexpr uint32_t kMapInputHeld = 0x100 | 0x400;

// The map file of a number, loaded and kept on a miss (a miss is kept too).
std::optional<MapFileView> map_file_for(MapFileCache& cache, MapFileLoader& loader, uint32_t number);

// Rebuilds the picture when the selected planet is not the shown one.
void map_page_refresh(PauseMenu& menu, MapFileLoader& loader, const MapPageProgress& progress);
// Places the planet's markers; with `centre`, also scrolls the current
// level's view onto the hero.
void update_map_markers(PauseMenu& menu, const MapPageProgress& progress, int32_t planet, bool centre);
// Zoom and scroll of the shown planet; 1 while the input holds the page, else 0.
int32_t map_view_input(PauseMenu& menu, const MapSticks& sticks, uint32_t input);

// Return 8.
int32_t draw_map_header(PauseMenu& menu, uint32_t key, const HudData& source, const MapPageProgress& progress,
                        MenuDrawList& list);
int32_t draw_map(const PauseMenu& menu, uint32_t key, const HudData& source, const MapPageProgress& progress,
                 MenuDrawList& list);

// The cache key of the map picture's quad: a new one for every rebuilt picture.
inline uint64_t map_picture_key(const MapPageState& page) { return page.generation | uint64_t{0x6d6170} << 40; }

}  // namespace qz::game
