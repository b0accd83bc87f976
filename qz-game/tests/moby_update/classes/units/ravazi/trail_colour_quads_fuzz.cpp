// The trail's colour quads from any length factor, phase and segment range:
// one quad for each segment from start up to end (none when start is not
// below end), the near pair and the far pair each one colour; for a length
// factor and phase of the trail's own kind (a positive factor, a phase of
// 0 to 3), every channel between the trail's near and far colours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qz-game/src/moby_update/classes/units/ravazi/small_units.hpp"

namespace {

struct TrailFuzzReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t(byte()) << (8 * i);
        return w;
    }
    float real() {
        const uint32_t w = word();
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
};

bool trail_channel_between(uint32_t c, uint32_t a, uint32_t b) {
    for (int k = 0; k < 32; k += 8) {
        const uint32_t x = (c >> k) & 0xFF, lo = std::min((a >> k) & 0xFF, (b >> k) & 0xFF),
                       hi = std::max((a >> k) & 0xFF, (b >> k) & 0xFF);
        if (x < lo || x > hi) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrailFuzzReader in{data, size};
    while (in.at < in.size) {
        qz::game::TrailColourRequest r;
        // The factors: any word now and then, else the trail's own values
        // and their neighbours.
        const uint8_t how = in.byte();
        const bool own_kind = (how & 3) == 0;
        r.a = (how & 1) ? in.real() : float(in.byte() % 33) * 0.5f;
        r.b = (how & 2) ? in.real() : float(in.byte() % 4);
        const bool blended = own_kind && r.a > 0.0f;
        // A start anywhere, the end within a few hundred segments of it.
        r.start = static_cast<int32_t>(in.word());
        const int32_t span = int32_t(in.byte() % 200) - 40;
        const int64_t end = int64_t{r.start} + span;
        r.end = static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
        std::vector<qz::game::TrailQuad> out(in.byte() % 3);
        const size_t before = out.size();
        qz::game::trail_colour_quads(r, out);
        const size_t want = r.start < r.end ? size_t(int64_t{r.end} - r.start) : 0;
        if (out.size() != before + want) std::abort();
        for (size_t i = before; i < out.size(); ++i) {
            const qz::game::TrailQuad& q = out[i];
            if (q[0] != q[1] || q[2] != q[3]) std::abort();
            if (!blended) continue;
            for (uint32_t c : q)
                if (!trail_channel_between(c, qz::game::kTrailNear, qz::game::kTrailFar)) std::abort();
        }
    }
    return 0;
}
