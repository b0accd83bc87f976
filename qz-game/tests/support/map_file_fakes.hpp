// The recording fake of the map file loader: the files by number (`every`
// for a number without one of its own, none when unset), every number asked
// for kept in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "qz-game/src/menus/pause/map_page/map_page.hpp"

namespace qz::game::test {

struct RecordingMapFiles final : MapFileLoader {
    std::map<uint32_t, MapFileView> files;
    std::optional<MapFileView> every;
    std::vector<uint32_t> asked;
    std::optional<MapFileView> load(uint32_t number) override {
        asked.push_back(number);
        const auto f = files.find(number);
        if (f == files.end()) return every;
        return f->second;
    }
};

}  // namespace qz::game::test
