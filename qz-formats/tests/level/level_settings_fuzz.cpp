// The level settings of a first-game gameplay file and the second game's
// lump table, gameplay sections, placed mobys and armour table, of any shape.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/level/kep2_level.hpp"
#include "qz-formats/src/level/level_settings.hpp"

using namespace qz::formats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes all(data, size);
    (void)read_background_colour(all);
    (void)read_level_fog(all);
    (void)read_death_height(all);
    for (uint8_t lump = 0; lump <= 10; ++lump) {
        if (auto l = kep2_level_lump(all, lump); l.ok() && l->has_value()) (void)(*l)->size();
    }
    if (auto s = kep2_gameplay_sections(all); s.ok()) {
        for (const auto& section : *s) (void)kep2_gameplay_section(all, section.name);
    }
    (void)kep2_level_settings(all);
    if (auto mobys = kep2_moby_instances(all); mobys.ok()) {
        for (const auto& m : *mobys) (void)m.instance.u32(0);
    }
    if (auto header = kep2::parse_kep2_hdr(all); header.ok()) (void)kep2_armour_table(*header);
    return 0;
}
