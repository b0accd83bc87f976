// Any bytes as a space scene file and as the transition lump's flight
// variants: never a fault; a scene read has its number and at least one
// chunk, and every variant kept is numbered by its place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qz-engine/src/travel_render/travel_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace tr = qz::engine::travel_render;
    const auto quiet = [](const std::string&) {};
    const auto scene = tr::parse_space_scene(qz::formats::Bytes(data, size), 6, quiet);
    if (scene && (scene->second != 6 || scene->first->number != 6 || scene->first->chunks.empty())) std::abort();
    const std::vector<uint8_t> lump(data, data + size);
    const tr::FlightSceneVariants variants = tr::flight_scene_variants_of(&lump, quiet);
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants.at(i) && (*variants.at(i))->number != i) std::abort();
    return 0;
}
