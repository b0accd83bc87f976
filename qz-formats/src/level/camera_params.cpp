/*
 * Copies scalar fields at fixed byte offsets out of a camera block into plain records, one reader
 * per record kind. Each reader first compares the block's length with the end of its furthest
 * field, then pulls the fields through a shared cursor-less helper that remembers a failed read.
 * The finished record comes back only if no read failed, so callers get a whole record or none.
 */
#include "qz-formats/src/level/camera_params.hpp"

namespace qz::formats {
namespace {

// Reads fields out of a block whose length was checked; a field that still
// does not fit turns the whole record into none.
struct Fields {
    Bytes block;
    // Sticky: once a read fails it stays false, and later good reads cannot set it again. The
    // failed field itself reads as 0.
    bool ok = true;
    uint32_t w(uint64_t at) {
        auto v = read_u32_at(block, at);
        ok = ok && v.ok();
        return v.value_or(0);
    }
    Ps2Float f(uint64_t at) { return Ps2Float{w(at)}; }
    uint16_t h(uint64_t at) {
        auto v = read_u16_at(block, at);
        ok = ok && v.ok();
        return v.value_or(0);
    }
    uint8_t b(uint64_t at) {
        auto v = read_u8_at(block, at);
        ok = ok && v.ok();
        return v.value_or(0);
    }
};

// Takes r by reference on purpose: the reads that build value run before the body, so ok already
// reflects them. A copy of r made as an argument could miss a failure.
template <class T>
std::optional<T> done(const Fields& r, T value) {
    return r.ok ? std::optional<T>(value) : std::nullopt;
}

}  // namespace

std::optional<CameraHead> read_camera_head(Bytes block) {
    // The last field starts at 28 and takes 4 bytes, hence 32.
    if (block.size() < 32) return std::nullopt;
    Fields r{block};
    return done(r, CameraHead{r.f(0), r.w(8), r.w(12), r.w(16), r.w(20), r.f(24), r.w(28)});
}

std::optional<CameraParams3> read_camera_params_3(Bytes block) {
    if (block.size() < 60) return std::nullopt;
    Fields r{block};
    // The initialisers are positional, so their order must match the struct, not the offsets: the
    // word at 0 is read twice, and 56 comes before 52 and 54.
    return done(r, CameraParams3{r.f(0), r.w(8), r.w(12), r.w(16), r.w(20), r.f(24), r.f(28), r.f(0), r.w(32),
                                 r.w(36), r.w(40), r.w(44), r.w(48), r.f(56), r.h(52), r.h(54)});
}

std::optional<CameraParams17> read_camera_params_17(Bytes block) {
    if (block.size() < 88) return std::nullopt;
    Fields r{block};
    return done(r, CameraParams17{r.f(0),  r.w(8),  r.w(12), r.w(16), r.w(20), r.f(24), r.f(28), r.f(0),
                                  r.f(32), r.w(36), r.w(40), r.f(48), r.f(56), r.f(60), r.f(64), r.f(68),
                                  r.w(76), r.f(80), r.h(44), r.h(46), r.h(52), r.h(54), r.h(72), r.h(74),
                                  r.w(84)});
}

std::optional<CameraParams18> read_camera_params_18(Bytes block) {
    if (block.size() < 84) return std::nullopt;
    Fields r{block};
    return done(r, CameraParams18{r.f(0),  r.w(8),  r.w(12), r.w(16), r.w(20), r.f(24), r.f(28),
                                  r.f(0),  r.f(36), r.w(40), r.f(44), r.f(48), r.f(52), r.f(56),
                                  r.f(64), r.w(68), r.f(76), r.w(80), r.h(32), r.h(60), r.h(62),
                                  r.b(34)});
}

std::optional<CameraParams23> read_camera_params_23(Bytes block) {
    if (block.size() < 72) return std::nullopt;
    Fields r{block};
    return done(r, CameraParams23{r.f(0),  r.w(8),  r.w(12), r.w(16), r.w(20), r.f(24), r.f(28), r.w(32), r.f(40),
                                  r.f(44), r.f(48), r.w(52), r.f(56), r.f(60), r.f(64), r.h(36), r.h(38), r.w(68)});
}

}  // namespace qz::formats
