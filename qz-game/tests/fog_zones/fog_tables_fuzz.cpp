// Fog zones and glow circles from any bytes: zone circles and records, glow
// circles and a cell table as a level's gameplay file could hold them, asked
// at positions taken from the same bytes. Broken tables must find nothing,
// never read past a table or stop.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qz-game/src/fog_zones/fog_zones.hpp"

namespace {

using namespace qz;
using namespace qz::game;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4 && at < size; ++i) w |= uint32_t(data[at++]) << (8 * i);
        return w;
    }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    template <class R>
    R record() {
        R r{};
        for (auto& b : r.bytes) b = byte();
        return r;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    const uint8_t counts = in.byte();
    FogZoneSet set;
    for (int i = 0; i < (counts & 7); ++i) set.circles.push_back(in.record<formats::Record16>());
    for (int i = 0; i < ((counts >> 3) & 7); ++i) set.records.push_back(in.record<formats::Record128>());
    GlowGrid grid;
    for (int i = 0; i < in.byte() % 16; ++i) {
        formats::PointLight light;
        for (auto& w : light.words) w = in.word();
        grid.lights.push_back(light);
    }
    const size_t cells = in.byte();
    for (size_t i = 0; i < cells; ++i) grid.grid.push_back(in.word());
    while (in.at < in.size) {
        const Ps2Vec p{Ps2Float::from_bits(in.word()), Ps2Float::from_bits(in.word()), Ps2Float::from_bits(in.word()),
                       ps2::kZero};
        FogParams params;
        fog_zone_lookup(params, set, p);
        uint32_t base = in.word(), parameter = 0, out = 0;
        fog_tint_sample((counts & 0x40) ? &set : nullptr, grid, p, base, parameter, out);
        for (const formats::Record128& zone : set.records) {
            fog_zone_params(params, zone, p.x);
            fog_zone_tint(zone, p.y);
        }
    }
    return 0;
}
