/*
 * Draws the three-ring lock as flat HUD quads from the rotations, cells and lamps in the moby's
 * private block. trespasser_lock_draw gathers dial, beams, ring bands, squares and lamp arcs in a
 * local list and appends it to the game's HUD list at the end. Drawing also changes the block: the
 * beam pass lights lamps and marks the cells that light them, and the later passes pick their
 * looks from those marks. The passes must therefore keep their order: lamps put out, beams cast,
 * rings drawn, lamps drawn.
 */
#include "qz-game/src/moby_update/classes/units/trespasser_lock.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/core/host_words.hpp"

namespace qz::game {

namespace {

namespace lch = creature_host;

constexpr float kLockDegree = 0.017453292f;
constexpr float kLockCell = 0.5235988f;   // 30 degrees
constexpr float kLockHalfCell = 0.2617994f;  // 15 degrees
// More than half a 30-degree cell: a ring turned past this counts as standing on the next place
// for the beams.
constexpr float kLockSnap = 0.31415927f;  // 18 degrees
constexpr uint32_t kLockPieceColour = 0x60808080u;

// Indexed by ring, the outermost first; each radius lies between the ring's inner and outer band
// edges.
constexpr std::array<float, 3> kPieceRadius{135.0f, 96.0f, 59.0f};
constexpr std::array<float, 3> kBandOuter{138.0f, 100.0f, 61.0f};
constexpr std::array<float, 3> kBandInner{132.0f, 95.0f, 56.0f};

// r x sin / cos of the angle truncated to sixteenths: a point of a band.
std::array<float, 2> lock_band_point(float theta, float r) {
    // The dial's centre is (256, 208). Angle 0 points to smaller y and growing angles go toward
    // larger x first: angle 0 at radius 135 gives (256, 73).
    return {256.0f + static_cast<float>(saturating_cast<int32_t>(r * host::sin_f32(theta) * 16.0f)) / 16.0f,
            208.0f - static_cast<float>(saturating_cast<int32_t>(r * host::cos_f32(theta) * 16.0f)) / 16.0f};
}

float lock_trunc(float v) { return static_cast<float>(saturating_cast<int32_t>(v)); }

// The twelve-cell index (q mod 12), none for a negative remainder.
std::optional<uint64_t> lock_cell_index(int64_t q) {
    // The remainder keeps the sign of q: 13 gives 1, but -1 gives -1 and so no cell.
    const int64_t m = q % 12;
    if (m < 0) return std::nullopt;
    return static_cast<uint64_t>(m);
}

// Access to the block's words: rotations at 20, 24 and 28, then three rings of twelve cells from
// 32 to 175, then twelve lamps from 176 to 223. A cell is 0 when empty, 2 for a piece that casts a
// beam and 3 for one whose beam has just lit a lamp; other nonzero values block beams but cast
// none. A lamp is 0 when absent, 1 unlit and 2 lit.
struct LockView {
    MobyArray& t;
    uint64_t moby;
    uint64_t cell_at(uint64_t ring, uint64_t c) const { return 32 + 48 * ring + 4 * c; }
    int32_t cell(uint64_t ring, uint64_t c) const { return lch::pvar_i32(t, moby, cell_at(ring, c)); }
    void set_cell(uint64_t ring, uint64_t c, int32_t v) {
        pvar_write_u32(t, moby, cell_at(ring, c), static_cast<uint32_t>(v));
    }
    int32_t lamp(uint64_t k) const { return lch::pvar_i32(t, moby, 176 + 4 * k); }
    void set_lamp(uint64_t k, int32_t v) { pvar_write_u32(t, moby, 176 + 4 * k, static_cast<uint32_t>(v)); }
    int32_t rotation(uint64_t ring) const { return lch::pvar_i32(t, moby, 20 + 4 * ring); }
};

// A square of half side 17 about the ring's point at phi, turned by phi so that it keeps its side
// to the centre. The cell's value picks the part of the texture.
void lock_square(std::vector<HudQuad>& out, float phi, float radius, uint64_t texture, int32_t cell) {
    const std::array<float, 2> c = lock_band_point(phi, radius);
    const float co = host::cos_f32(phi), si = host::sin_f32(phi);
    struct Rect {
        float u0, v0, u1, v1;
    };
    const Rect r = cell >= 3 ? Rect{0, 0, 32, 32} : cell == 2 ? Rect{32, 0, 64, 32} : Rect{0, 32, 64, 64};
    HudQuad q;
    q.texture = texture;
    q.colour = kLockPieceColour;
    q.mode = 0;
    const std::array<std::array<float, 2>, 4> offsets{{{-17, -17}, {-17, 17}, {17, -17}, {17, 17}}};
    const std::array<std::array<float, 2>, 4> uv{{{r.u0, r.v0}, {r.u0, r.v1}, {r.u1, r.v0}, {r.u1, r.v1}}};
    for (size_t k = 0; k < 4; ++k) {
        const float dx = offsets[k][0], dy = offsets[k][1];
        q.corners[k] = {c[0] + dx * co - dy * si, c[1] + dx * si + dy * co};
        q.uv[k] = uv[k];
    }
    // Each square goes in twice, so a filled cell adds two quads to the list.
    out.push_back(q);
    out.push_back(q);
}

void lock_dial(std::vector<HudQuad>& out, uint64_t texture) {
    using C = std::array<std::array<float, 2>, 4>;
    const std::array<C, 4> quadrants{{
        {{{448, 400}, {448, 208}, {256, 400}, {256, 208}}},
        {{{64, 16}, {64, 208}, {256, 16}, {256, 208}}},
        {{{448, 16}, {448, 208}, {256, 16}, {256, 208}}},
        {{{64, 400}, {64, 208}, {256, 400}, {256, 208}}},
    }};
    for (const C& corners : quadrants) {
        HudQuad q;
        q.texture = texture;
        q.corners = corners;
        // Texel (128, 128) falls on the dial's centre in all four quadrants, so one quarter
        // picture is mirrored into the whole dial.
        q.uv = {{{0, 0}, {0, 128}, {128, 0}, {128, 128}}};
        q.colour = kLockPieceColour;
        q.mode = 0;
        out.push_back(q);
    }
}

}  // namespace

// Splits the arc from a to b into five flat quads. Neighbours take their shared corners from the
// same step angle, so no gap opens between them.
void lock_band_quads(std::vector<HudQuad>& out, float a, float b, float outer, float inner, uint32_t colour) {
    const float step = (b - a) / 5.0f;
    // The six step angles' sines and cosines, each worked out once.
    std::array<float, 6> si{}, co{};
    for (int i = 0; i < 6; ++i) {
        const float th = step * static_cast<float>(i) + a;
        si[i] = host::sin_f32(th);
        co[i] = host::cos_f32(th);
    }
    const auto at = [&](int i, float r) {
        return std::array<float, 2>{
            256.0f + static_cast<float>(saturating_cast<int32_t>(r * si[i] * 16.0f)) / 16.0f,
            208.0f - static_cast<float>(saturating_cast<int32_t>(r * co[i] * 16.0f)) / 16.0f};
    };
    for (int i = 0; i < 5; ++i) {
        HudQuad q;
        q.texture = 16;
        q.corners = {at(i, outer), at(i, inner), at(i + 1, outer), at(i + 1, inner)};
        q.uv = {{{32, 16}, {0, 16}, {32, 16}, {0, 16}}};
        q.colour = colour;
        q.mode = 0;
        out.push_back(q);
    }
}

// A beam along theta from radius a to radius b, as a narrow and a wide quad. A negative radius
// lies beyond the centre, on the opposite side.
void lock_beam_quads(std::vector<HudQuad>& out, float theta, float a, float b, uint32_t colour, uint64_t frame) {
    const float s = host::sin_f32(theta), c = host::cos_f32(theta);
    // Runs from 0 to 31 and starts again every 32 frames, sliding the narrow quad's texture along
    // the beam.
    const float f = static_cast<float>((frame & 31u) * 16u) / 16.0f;
    for (const float half : {2.0f, 5.0f}) {
        HudQuad q;
        q.texture = 7;
        q.colour = colour;
        q.mode = 1;
        q.corners = {{{256.0f + lock_trunc(a * s + half * c), 208.0f - lock_trunc(a * c - half * s)},
                      {256.0f + lock_trunc(a * s - half * c), 208.0f - lock_trunc(a * c + half * s)},
                      {256.0f + lock_trunc(b * s + half * c), 208.0f - lock_trunc(b * c - half * s)},
                      {256.0f + lock_trunc(b * s - half * c), 208.0f - lock_trunc(b * c + half * s)}}};
        if (half == 2.0f) q.uv = {{{32, f}, {0, f + 32.0f}, {32, f}, {0, f}}};
        else q.uv = {{{32, 16}, {0, 16}, {32, 16}, {0, 16}}};
        out.push_back(q);
    }
}

void trespasser_lock_draw(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    if (t[moby].pvars.size() < kTrespasserLockBlock) return;
    LockView v{t, moby};
    const uint64_t texture = ps2_global_read(ctx.game.console_globals, kLockDialTextureWord);
    const uint64_t frame = ctx.frame;
    std::vector<HudQuad> out;
    // Dial, bands, squares and lamps come to at most 4 + 180 + 72 + 60 = 316 quads; each piece's
    // beam adds 2, or 4 when blocked.
    out.reserve(420);
    lock_dial(out, texture + 40);
    // Puts out every lamp lit by an earlier drawing, so a lamp stays lit only while a beam still
    // reaches it.
    for (uint64_t k = 0; k < 12; ++k)
        if (v.lamp(k) != 0) v.set_lamp(k, 1);

    const float turn = lch::pvar_f32(t, moby, 228);
    const uint64_t turning = static_cast<uint64_t>(std::clamp(lch::pvar_i32(t, moby, 224), 1, 3)) - 1;
    std::array<int64_t, 3> snap{};
    if (turn > kLockSnap) snap[turning] = 1;
    else if (turn < -kLockSnap) snap[turning] = -1;
    std::array<int64_t, 3> eff{};
    // With rotation 3 and a turn of 24 degrees the ring counts as rotation 2, the value
    // lock_ring_input stores when that turn ends.
    for (uint64_t r = 0; r < 3; ++r) eff[r] = int64_t{v.rotation(r)} - snap[r];
    // The cell of ring k at place q; a negative remainder reads as empty.
    const auto at_place = [&](uint64_t k, int64_t q) -> int32_t {
        const std::optional<uint64_t> c = lock_cell_index(q + eff[k]);
        return c ? v.cell(k, *c) : 0;
    };

    for (uint64_t r = 0; r < 3; ++r) {
        for (int64_t j = 0; j < 12; ++j) {
            const std::optional<uint64_t> own = lock_cell_index(j + v.rotation(r));
            if (!own || v.cell(r, *own) != 2) continue;
            const int64_t p = j + snap[r];
            std::optional<float> end;
            // The beam runs inward first, so the nearest filled inner ring at the same place stops
            // it. Past the centre it meets the opposite places from the innermost ring outward,
            // and these ends are negative radii.
            for (uint64_t k = r + 1; k < 3 && !end; ++k)
                if (at_place(k, p) != 0) end = kPieceRadius[k];
            for (uint64_t k = 3; k-- > 0 && !end;)
                if (at_place(k, p + 6) != 0) end = -kPieceRadius[k];
            const bool blocked = end.has_value();
            uint32_t colour = 0x2000c0ffu;
            if (!blocked) {
                end = -160.0f;
                // An unblocked beam ends at the place opposite the piece: from place 2 it reaches
                // lamp 8.
                const std::optional<uint64_t> lamp = lock_cell_index(p + 6);
                if (lamp && v.lamp(*lamp) != 0) {
                    v.set_cell(r, *own, 3);
                    v.set_lamp(*lamp, 2);
                    colour = 0x2000ff40u;
                }
            }
            // Drawn at the ring's true angle, while blocking and lamps go by whole places.
            const float angle = host::one_turn_wrap(static_cast<float>(j) * kLockCell + (r == turning ? turn : 0.0f));
            lock_beam_quads(out, angle, kPieceRadius[r], *end, colour, frame);
            if (blocked) lock_beam_quads(out, angle, *end, kPieceRadius[r], 0x200000ffu, frame);
        }
    }

    // One sine wave in 60 frames: the alpha is 48 at frame 0, about 0 at frame 15 and about 96 at
    // frame 45.
    const float wv = host::sin_f32(static_cast<float>((frame % 60u) * 6u) * kLockDegree) * 0.5f + 0.5f;
    const uint32_t alpha = wrapping_cast<uint32_t>(saturating_cast<int32_t>((1.0f - wv) * 96.0f)) & 0xffu;
    const uint32_t pulse = 0x0000d0ffu | alpha << 24;
    for (uint64_t r = 0; r < 3; ++r) {
        const bool pulsing = turn != 0.0f && r == turning;
        // Half a cell back, so that each band segment is centred on its place.
        const float base = pulsing ? host::one_turn_wrap(turn - kLockHalfCell) : -kLockHalfCell;
        for (int64_t j = 0; j < 12; ++j) {
            const float angle = static_cast<float>(j) * kLockCell + base;
            lock_band_quads(out, angle, angle + kLockCell, kBandOuter[r], kBandInner[r], pulsing ? pulse : 0u);
            const std::optional<uint64_t> own = lock_cell_index(j + v.rotation(r));
            if (!own) continue;
            const int32_t cell = v.cell(r, *own);
            if (cell == 0) continue;
            lock_square(out, angle + kLockHalfCell, kPieceRadius[r], texture + 41, cell);
            // Back to 2 once its square is drawn; otherwise the beam pass, which takes only cells
            // equal to 2, would pass this piece over next time.
            if (cell >= 3) v.set_cell(r, *own, 2);
        }
    }

    for (uint64_t k = 0; k < 12; ++k) {
        const int32_t lamp = v.lamp(k);
        if (lamp == 0) continue;
        const float mid = static_cast<float>(k) * kLockCell;
        // An unlit lamp switches between two colours every 32 frames, a lit one keeps its colour.
        const uint32_t colour = lamp == 2 ? 0x80008000u : 0x80000080u | ((frame >> 5) & 1u) << 14;
        lock_band_quads(out, mid - 5.0f * kLockDegree, mid + 5.0f * kLockDegree, 185.0f, 180.0f, colour);
    }
    std::vector<HudQuad>& list = ctx.game.hud_quads;
    list.insert(list.end(), out.begin(), out.end());
}

}  // namespace qz::game
