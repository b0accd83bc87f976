// The trespasser lock's drawing against a plainly written model of the
// dial, beams, bands, pieces and lamps for random ring states; the snap of a
// turning ring past 18 degrees; a blocked piece's short beam and back beam;
// the missing dial texture; a negative rotation word, whose cells read as
// empty; and the deferred call that runs the drawing from the first queue.
#include "qz-game/src/moby_update/classes/units/trespasser_lock.hpp"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace lch = creature_host;
// Index of the lock's record in the rig's table; load, read and the draw calls must all use the
// same one.
constexpr uint64_t kLock = 1;

// The lock's state as plain numbers.
struct LockState {
    // Shifts which cell shows at a dial place: place j shows cell (j + rotation) % 12, so rotation
    // 2 puts cell 2 at place 0.
    std::array<int32_t, 3> rotation{};
    // 0 is empty. 2 is a piece that sends a beam. Other non-zero values block beams but send none;
    // 3 and up is drawn with the lit picture and set back to 2 once drawn.
    std::array<std::array<int32_t, 12>, 3> cells{};
    // 0 is off and any other value is on. A drawing first brings the on values to 1, then raises
    // to 2 the lamps that a free beam reaches.
    std::array<int32_t, 12> lamps{};
    // Counts from 1, so 1 to 3 name rings 0 to 2; the model clamps values outside that range.
    int32_t turning = 1;
    // Radians by which the turning ring is drawn away from its resting angle.
    float turn = 0.0f;
};

// An arena whose lock has a zeroed block of full size. Tests call load, then draw, then read,
// because the drawing writes cells and lamps back to the block.
struct LockRig : test::UnitArena {
    LockRig() : UnitArena(3) {
        MobyRecord& m = moby(kLock);
        m.class_id = kTrespasserLockClass;
        m.state = 2;
        m.pvars.assign(kTrespasserLockBlock, 0);
    }
    // Writes the words at the byte offsets that read must mirror. The areas follow one another:
    // the last cell, ring 2 cell 11, is at 32 + 96 + 44 = 172, and the first lamp is at 176.
    void load(const LockState& s) {
        MobyArray& t = ctx.table;
        for (uint64_t r = 0; r < 3; ++r) {
            pvar_write_u32(t, kLock, 20 + 4 * r, static_cast<uint32_t>(s.rotation[r]));
            for (uint64_t c = 0; c < 12; ++c)
                pvar_write_u32(t, kLock, 32 + 48 * r + 4 * c, static_cast<uint32_t>(s.cells[r][c]));
        }
        for (uint64_t k = 0; k < 12; ++k) pvar_write_u32(t, kLock, 176 + 4 * k, static_cast<uint32_t>(s.lamps[k]));
        pvar_write_u32(t, kLock, 224, static_cast<uint32_t>(s.turning));
        lch::set_pvar_f32(t, kLock, 228, s.turn);
    }
    // Reads the words back as signed, so a rotation of -13 or a lamp of -1 survives the trip
    // through the unsigned writes in load.
    LockState read() const {
        LockState s;
        const MobyArray& t = ctx.table;
        for (uint64_t r = 0; r < 3; ++r) {
            s.rotation[r] = lch::pvar_i32(t, kLock, 20 + 4 * r);
            for (uint64_t c = 0; c < 12; ++c) s.cells[r][c] = lch::pvar_i32(t, kLock, 32 + 48 * r + 4 * c);
        }
        for (uint64_t k = 0; k < 12; ++k) s.lamps[k] = lch::pvar_i32(t, kLock, 176 + 4 * k);
        s.turning = lch::pvar_i32(t, kLock, 224);
        s.turn = lch::pvar_f32(t, kLock, 228);
        return s;
    }
};

// ---- The model ----------------------------------------------------------------

constexpr float kPi = 3.1415927f;
// Brings an angle into [-pi, pi) with a single turn at most, so the input must lie in [-3 pi, 3
// pi). The largest one here is place 11 with turn 3.0, about 8.76, which becomes about 2.48.
float wrapped(float a) { return a >= kPi ? a - 6.2831855f : a < -kPi ? a + 6.2831855f : a; }
// The remainder takes the sign of q: -13 gives -1, not 11. Callers must test for a negative result
// before using it as an index.
int mod12(int64_t q) { return static_cast<int>(q % 12); }  // may be negative
// Cuts to sixteenths toward zero, so 1.99 becomes 1.9375 and -1.99 becomes -1.9375. Rounding down
// instead would move points on the negative side.
float t16(float v) { return std::trunc(v * 16.0f) / 16.0f; }

// Works on its own copy of the state and collects quads in drawing order: dial, beams, bands with
// their pieces, lamps. The order matters because the comparison goes index by index, and because
// beams set marks that the pieces and lamps are drawn from.
struct Model {
    LockState s;
    uint64_t frame = 0;
    uint64_t tex = 0;
    std::vector<HudQuad> q;

    // Approximates an arc from angle a to b with five flat quads between radii ro and ri. Angle 0
    // points up from the centre (256, 208) and grows clockwise, since screen y grows downward.
    void band(float a, float b, float ro, float ri, uint32_t colour) {
        for (int i = 0; i < 5; ++i) {
            // The result is compared bit for bit, so regrouping this arithmetic, even into an
            // equal formula, can change the last bit and fail the test.
            const float t0 = (b - a) / 5.0f * static_cast<float>(i) + a;
            const float t1 = (b - a) / 5.0f * static_cast<float>(i + 1) + a;
            HudQuad h;
            h.texture = 16;
            auto at = [](float th, float r) {
                return std::array<float, 2>{256.0f + t16(r * std::sin(th)), 208.0f - t16(r * std::cos(th))};
            };
            h.corners = {at(t0, ro), at(t0, ri), at(t1, ro), at(t1, ri)};
            h.uv = {{{32, 16}, {0, 16}, {32, 16}, {0, 16}}};
            h.colour = colour;
            q.push_back(h);
        }
    }
    // Draws one line along angle th from signed radius a to b as two quads, with half widths 2 and
    // 5. A negative radius lies beyond the centre: at th = 0, b = -160 gives y = 208 + 160 = 368.
    void beam(float th, float a, float b, uint32_t colour) {
        const float s = std::sin(th), c = std::cos(th);
        const float f = static_cast<float>(frame % 32);
        for (float h : {2.0f, 5.0f}) {
            HudQuad x;
            x.texture = 7;
            x.colour = colour;
            x.mode = 1;
            // The offset from the centre is cut to whole pixels before the centre is added. The
            // first two corners are at radius a and the last two at b, which is why the tests read
            // corner 2 for a beam's end.
            x.corners = {{{256 + std::trunc(a * s + h * c), 208 - std::trunc(a * c - h * s)},
                          {256 + std::trunc(a * s - h * c), 208 - std::trunc(a * c + h * s)},
                          {256 + std::trunc(b * s + h * c), 208 - std::trunc(b * c - h * s)},
                          {256 + std::trunc(b * s - h * c), 208 - std::trunc(b * c + h * s)}}};
            // The narrow quad's texture rows move with the frame while the wide quad's stay at 16.
            // beams_of tells the two apart by this.
            x.uv = h == 2.0f ? std::array<std::array<float, 2>, 4>{{{32, f}, {0, f + 32}, {32, f}, {0, f}}}
                             : std::array<std::array<float, 2>, 4>{{{32, 16}, {0, 16}, {32, 16}, {0, 16}}};
            q.push_back(x);
        }
    }
    // Looks up what a ring holds at a dial place under the effective rotations e. A negative index
    // counts as empty, so such a cell never stops a beam.
    int cell_at(int ring, int64_t place, const std::array<int64_t, 3>& e) const {
        const int c = mod12(place + e[ring]);
        return c < 0 ? 0 : s.cells[ring][c];
    }
    // The steps share s: lamps are reset, beams mark cells 3 and lamps 2, pieces are drawn from
    // the marks and clear them, and lamps come last. Drawing pieces or lamps before the beams
    // would show the state without this frame's hits.
    void run() {
        // Beams start at radius and pieces are centred on it; outer and inner bound the ring's
        // band.
        const float radius[3] = {135, 96, 59}, outer[3] = {138, 100, 61}, inner[3] = {132, 95, 56};
        const std::array<std::array<std::array<float, 2>, 4>, 4> dial{{
            {{{448, 400}, {448, 208}, {256, 400}, {256, 208}}},
            {{{64, 16}, {64, 208}, {256, 16}, {256, 208}}},
            {{{448, 16}, {448, 208}, {256, 16}, {256, 208}}},
            {{{64, 400}, {64, 208}, {256, 400}, {256, 208}}},
        }};
        for (const auto& corners : dial) {
            HudQuad h;
            h.texture = tex + 40;
            h.corners = corners;
            h.uv = {{{0, 0}, {0, 128}, {128, 0}, {128, 128}}};
            h.colour = 0x60808080u;
            q.push_back(h);
        }
        // Drops the 2 left by an earlier drawing, so a lamp whose beam is now blocked goes back to
        // 1. Odd values such as -1 or 3 also become 1.
        for (int32_t& l : s.lamps)
            if (l != 0) l = 1;
        const int turning = std::min(std::max(s.turning, 1), 3) - 1;
        std::array<int64_t, 3> step{}, e{};
        // The limit is 18 degrees of a 30 degree cell and the comparison is strict, so a turn of
        // exactly 0.31415927f does not step.
        if (s.turn > 0.31415927f) step[turning] = 1;
        if (s.turn < -0.31415927f) step[turning] = -1;
        // Subtracting the step keeps a piece with its cell: one at j moves to place j + step, and
        // (j + step) + (rotation - step) is the same cell as before.
        for (int r = 0; r < 3; ++r) e[r] = s.rotation[r] - step[r];
        for (int r = 0; r < 3; ++r) {
            for (int j = 0; j < 12; ++j) {
                // Uses the stored rotation, not e, because j is the place before the step. Cells
                // with a negative index are skipped.
                const int own = mod12(int64_t{j} + s.rotation[r]);
                if (own < 0 || s.cells[r][own] != 2) continue;
                const int64_t p = j + step[r];
                float end = 0;
                bool blocked = false;
                // The beam first runs inward through the rings inside its own, at the same place,
                // then past the centre through rings 2, 1 and 0 at the opposite place. The first
                // non-empty cell ends it, with a negative radius on the far side: ring 2 there
                // gives -59.
                for (int k = r + 1; k <= 2 && !blocked; ++k)
                    if (cell_at(k, p, e) != 0) blocked = true, end = radius[k];
                for (int k = 2; k >= 0 && !blocked; --k)
                    if (cell_at(k, p + 6, e) != 0) blocked = true, end = -radius[k];
                uint32_t colour = 0x2000c0ffu;
                if (!blocked) {
                    end = -160;
                    // p lies between -1 and 12, so p + 6 is between 5 and 18 and the lamp index is
                    // never negative, whatever the rotation.
                    const int lamp = mod12(p + 6);
                    if (s.lamps[lamp] != 0) {
                        // The mark 3 selects the lit picture below. It is non-zero, so the cell
                        // still blocks beams handled later in this pass.
                        s.cells[r][own] = 3;
                        s.lamps[lamp] = 2;
                        colour = 0x2000ff40u;
                    }
                }
                // Blocking is decided on whole places, but the beam is drawn at the ring's true
                // angle, so it moves smoothly while the hit changes at the 18 degree step.
                const float th = wrapped(static_cast<float>(j) * 0.5235988f + (r == turning ? s.turn : 0.0f));
                beam(th, radius[r], end, colour);
                // A blocked beam gets a second one over the same stretch with its ends swapped, so
                // its far corners lie at the piece's own radius.
                if (blocked) beam(th, end, radius[r], 0x200000ffu);
            }
        }
        // w swings between 0 and 1 over 60 frames, and the top byte of the colour follows (1 - w)
        // * 96. At frame 0, w is 0.5 and the byte is 48, giving 0x3000d0ff.
        const float w = std::sin(static_cast<float>((frame % 60) * 6) * 0.017453292f) * 0.5f + 0.5f;
        const uint32_t pulse = 0xffu | 0xd0u << 8 | (static_cast<uint32_t>(std::trunc((1 - w) * 96)) & 0xff) << 24;
        for (int r = 0; r < 3; ++r) {
            // Any non-zero turn makes the ring pulse and shift, even one below the 18 degree step.
            const bool turns = s.turn != 0.0f && r == turning;
            // Starts 15 degrees early so that the 30 degree band of place j is centred on j * 30
            // degrees; phi below adds the half cell back.
            const float base = turns ? wrapped(s.turn - 0.2617994f) : -0.2617994f;
            for (int j = 0; j < 12; ++j) {
                const float a = static_cast<float>(j) * 0.5235988f + base;
                band(a, a + 0.5235988f, outer[r], inner[r], turns ? pulse : 0u);
                const int own = mod12(int64_t{j} + s.rotation[r]);
                if (own < 0 || s.cells[r][own] == 0) continue;
                const int v = s.cells[r][own];
                const float phi = a + 0.2617994f;
                const float cx = 256.0f + t16(radius[r] * std::sin(phi)), cy = 208.0f - t16(radius[r] * std::cos(phi));
                // Picks the piece's part of the texture: 3 and up takes (0,0) to (32,32), 2 takes
                // (32,0) to (64,32), and the rest take (0,32) to (64,64).
                const float u0 = v >= 3 ? 0 : v == 2 ? 32 : 0, v0 = v >= 3 ? 0 : v == 2 ? 0 : 32;
                const float u1 = v >= 3 ? 32 : 64, v1 = v >= 3 ? 32 : v == 2 ? 32 : 64;
                HudQuad h;
                h.texture = tex + 41;
                h.colour = 0x60808080u;
                const float co = std::cos(phi), si = std::sin(phi);
                const float d[4][2] = {{-17, -17}, {-17, 17}, {17, -17}, {17, 17}};
                const float uv[4][2] = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v1}};
                for (int k = 0; k < 4; ++k) {
                    // Turns a 34 by 34 square by phi about its centre. Only the centre was cut to
                    // sixteenths; the corners keep full precision.
                    h.corners[k] = {cx + d[k][0] * co - d[k][1] * si, cy + d[k][0] * si + d[k][1] * co};
                    h.uv[k] = {uv[k][0], uv[k][1]};
                }
                // Each piece goes in twice, so counts of piece quads are double the number of
                // pieces.
                q.push_back(h);
                q.push_back(h);
                // Ends the mark with the drawing, so the next one finds a 2 and sends the beam
                // again. A cell that came in as 5 sends no beam this time, is drawn lit, and
                // becomes 2.
                if (v >= 3) s.cells[r][own] = 2;
            }
        }
        for (int k = 0; k < 12; ++k) {
            if (s.lamps[k] == 0) continue;
            const float mid = static_cast<float>(k) * 0.5235988f;
            // A lamp not hit changes colour every 32 frames through bit 14: 0x80000080 for frames
            // 0 to 31, then 0x80004080 for 32 to 63.
            const uint32_t colour = s.lamps[k] == 2 ? 0x80008000u : 0x80000080u | ((frame >> 5) & 1) << 14;
            band(mid - 5 * 0.017453292f, mid + 5 * 0.017453292f, 185, 180, colour);
        }
    }
};

// Compares floats by their bits, so even 0.0 and -0.0 differ. Order counts, and why receives the
// first difference only; it is left alone on a match.
bool same_quads(const std::vector<HudQuad>& a, const std::vector<HudQuad>& b, std::string& why) {
    if (a.size() != b.size()) {
        why = "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t k = 0; k < 4; ++k)
            for (size_t c = 0; c < 2; ++c)
                if (std::bit_cast<uint32_t>(a[i].corners[k][c]) != std::bit_cast<uint32_t>(b[i].corners[k][c]) ||
                    std::bit_cast<uint32_t>(a[i].uv[k][c]) != std::bit_cast<uint32_t>(b[i].uv[k][c])) {
                    why = "quad " + std::to_string(i) + " corner " + std::to_string(k);
                    return false;
                }
        if (a[i].texture != b[i].texture || a[i].colour != b[i].colour || a[i].mode != b[i].mode) {
            why = "quad " + std::to_string(i) + " texture, colour or mode";
            return false;
        }
    }
    return true;
}

// ---- Tests --------------------------------------------------------------------

TEST(TrespasserLockDraw, MatchesThePlainModelForRandomRingStates) {
    // A fixed seed repeats the same sequence on each run, so a reported round can be found again.
    // next takes the high half of the word because the low bits of such a generator repeat
    // quickly.
    uint32_t seed = 0x51a7e5u;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Has values at and on both sides of the 18 degree limit in both directions, and 3.0, which
    // from place 1 on passes pi and needs wrapping.
    const float turns[] = {0.0f, 0.1f, -0.2f, 0.31415927f, 0.32f, -0.33f, 0.5f, -0.52f, 3.0f};
    for (int round = 0; round < 200; ++round) {
        LockState s;
        for (int r = 0; r < 3; ++r) {
            s.rotation[r] = static_cast<int32_t>(next(12));
            for (int c = 0; c < 12; ++c) {
                const uint32_t k = next(10);
                // Half the cells are empty, three in ten send beams, one in ten only blocks, and
                // one in ten holds 5 to reach the path for 3 and up.
                s.cells[r][c] = k < 5 ? 0 : k < 8 ? 2 : k == 8 ? 1 : 5;
            }
        }
        for (int32_t& l : s.lamps) l = static_cast<int32_t>(next(4)) - (next(5) == 0 ? 1 : 0);
        s.turning = static_cast<int32_t>(next(5));  // 0 and 4 are clamped
        s.turn = turns[next(9)];
        LockRig rig;
        // Steps of 7 share no factor with 32 or 60, so 200 rounds pass through every phase of the
        // beam texture and of the pulse.
        rig.ctx.frame = 1000 + static_cast<uint64_t>(round) * 7;
        const uint32_t texture = round % 3 == 0 ? 0u : 100u + static_cast<uint32_t>(round);
        if (texture != 0) rig.game().console_globals[kLockDialTextureWord] = texture;
        rig.load(s);
        trespasser_lock_draw(rig.ctx, kLock);
        // Starts from s and not from the rig, whose block the drawing has already changed.
        Model m{s, rig.ctx.frame, texture, {}};
        m.run();
        std::string why;
        ASSERT_TRUE(same_quads(rig.game().hud_quads, m.q, why)) << "round " << round << ": " << why;
        const LockState after = rig.read();
        EXPECT_EQ(after.cells, m.s.cells) << "round " << round;
        EXPECT_EQ(after.lamps, m.s.lamps) << "round " << round;
    }
}

// One piece of ring 0 at cell 0 (dial place 0, so its beam crosses to lamp 6).
LockState one_piece() {
    LockState s;
    s.cells[0][0] = 2;
    s.lamps[6] = 1;
    return s;
}

struct Beam {
    uint32_t colour;
    float end_y;  // the y of the first beam's far corners
};

// Returns one entry per beam by keeping the narrow quad. This needs a frame with frame % 32 other
// than 16, where the narrow quad's first row would also be 16.
std::vector<Beam> beams_of(const std::vector<HudQuad>& q) {
    std::vector<Beam> out;
    for (const HudQuad& h : q)
        if (h.texture == 7 && h.uv[0][1] != 16.0f) out.push_back({h.colour, h.corners[2][1]});
    return out;
}

TEST(TrespasserLockDraw, TheBeamsOfOnePiece) {
    struct Case {
        const char* what;
        void (*setup)(LockState&);
        std::vector<Beam> beams;
        int32_t lamp6;
        int32_t cell;  // the piece after the drawing
    };
    // The piece is at angle 0, so each end is 208 minus a radius: 208 + 160 = 368 when free, 208 -
    // 96 = 112 at ring 1, 208 + 59 = 267 at ring 2 across, and 208 - 135 = 73 for the back beam.
    const Case cases[] = {
        {"free: lights lamp 6", [](LockState&) {}, {{0x2000ff40u, 368.0f}}, 2, 2},
        {"free, lamp off", [](LockState& s) { s.lamps[6] = 0; }, {{0x2000c0ffu, 368.0f}}, 0, 2},
        {"blocked by ring 1 inward", [](LockState& s) { s.cells[1][0] = 1; },
         {{0x2000c0ffu, 112.0f}, {0x200000ffu, 73.0f}}, 1, 2},
        {"blocked across by ring 2", [](LockState& s) { s.cells[2][6] = 2; },
         {{0x2000c0ffu, 267.0f}, {0x200000ffu, 73.0f}}, 1, 2},
    };
    for (const Case& c : cases) {
        LockState s = one_piece();
        c.setup(s);
        LockRig rig;
        rig.load(s);
        trespasser_lock_draw(rig.ctx, kLock);
        const std::vector<Beam> got = beams_of(rig.game().hud_quads);
        // Rings are handled from 0 up, so ring 0's beams come first. The cut is needed when ring 2
        // holds a 2, since that piece sends beams of its own.
        std::vector<Beam> ring0;
        for (const Beam& b : got)
            if (ring0.size() < c.beams.size()) ring0.push_back(b);
        ASSERT_EQ(ring0.size(), c.beams.size()) << c.what;
        for (size_t i = 0; i < c.beams.size(); ++i) {
            EXPECT_EQ(ring0[i].colour, c.beams[i].colour) << c.what << " beam " << i;
            EXPECT_EQ(ring0[i].end_y, c.beams[i].end_y) << c.what << " beam " << i;
        }
        EXPECT_EQ(rig.read().lamps[6], c.lamp6) << c.what;
        EXPECT_EQ(rig.read().cells[0][0], c.cell) << c.what << ": lit cells go back to 2";
    }
}

TEST(TrespasserLockDraw, ATurningRingSnapsPastEighteenDegrees) {
    // Ring 1 blocks the piece at place 0 only once it counts one cell on:
    // its fixed piece sits at cell 1 with rotation 2, so a +1 step (the
    // effective rotation 1) brings it to place 0; a -1 step takes cell 3.
    struct Case {
        float turn;
        bool blocked;
    };
    const Case cases[] = {{0.0f, false}, {0.31415927f, false}, {0.3141593f, true}, {0.5f, true}, {-0.5f, false}};
    for (const Case& c : cases) {
        LockState s = one_piece();
        s.cells[1][1] = 1;
        s.rotation[1] = 2;
        s.turning = 2;
        s.turn = c.turn;
        LockRig rig;
        rig.load(s);
        trespasser_lock_draw(rig.ctx, kLock);
        const std::vector<Beam> b = beams_of(rig.game().hud_quads);
        ASSERT_FALSE(b.empty());
        // The piece on ring 1 is a 1 and sends nothing, so two beams can only be ring 0's beam and
        // its back beam.
        EXPECT_EQ(b[0].colour == 0x2000c0ffu && b.size() == 2, c.blocked) << c.turn;
        EXPECT_EQ(rig.read().lamps[6], c.blocked ? 1 : 2) << c.turn;
    }
}

TEST(TrespasserLockDraw, ANegativeRotationWordReadsAsEmptyCells) {
    // Ring 1's rotation -13: its cells at places q with (q - 13) mod 12 < 0
    // are empty, and the drawing neither skips ahead nor stops.
    LockState s = one_piece();
    s.rotation[1] = -13;
    // Filled with 1 so that any cell wrongly read would block, while ring 1 adds no beams to the
    // list. Across the dial, place 6 gives (6 - 13) % 12 = -7, also empty.
    for (int32_t& c : s.cells[1]) c = 1;
    LockRig rig;
    rig.load(s);
    trespasser_lock_draw(rig.ctx, kLock);
    const std::vector<Beam> b = beams_of(rig.game().hud_quads);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b[0].colour, 0x2000ff40u) << "ring 1 reads empty at place 0: the beam runs free";
    // Of ring 1 only j = 1 draws ((1 - 13) mod 12 = 0); the other indexes
    // are negative and skipped.
    size_t pieces = 0;
    for (const HudQuad& h : rig.game().hud_quads) pieces += h.texture == 41 ? 1 : 0;
    EXPECT_EQ(pieces, 4u) << "ring 0's piece and one of ring 1, each pushed twice";
}

TEST(TrespasserLockDraw, ThePulseAndTheTextures) {
    struct Case {
        const char* what;
        float turn;
        uint32_t texture;  // 0: absent
        size_t pulsing_bands;
    };
    // The 60 is one ring's 12 bands of five quads each; the other two rings keep colour 0.
    const Case cases[] = {{"at rest, no texture", 0.0f, 0, 0}, {"turning, texture 9", 0.2f, 9, 60}};
    for (const Case& c : cases) {
        LockState s = one_piece();
        s.turning = 3;
        s.turn = c.turn;
        LockRig rig;
        rig.ctx.frame = 15;  // w = 1: alpha 0
        if (c.texture != 0) rig.game().console_globals[kLockDialTextureWord] = c.texture;
        rig.load(s);
        trespasser_lock_draw(rig.ctx, kLock);
        const auto& q = rig.game().hud_quads;
        EXPECT_EQ(q.front().texture, c.texture + 40u) << c.what;
        size_t pulsing = 0;
        for (const HudQuad& h : q) pulsing += h.texture == 16 && h.colour == 0x0000d0ffu ? 1 : 0;
        EXPECT_EQ(pulsing, c.pulsing_bands) << c.what;
    }
}

TEST(TrespasserLockDraw, AShortBlockDrawsNothing) {
    LockRig rig;
    // One unit below the full size is enough to stop the drawing, the dial included.
    rig.moby(kLock).pvars.assign(kTrespasserLockBlock - 1, 0);
    trespasser_lock_draw(rig.ctx, kLock);
    EXPECT_TRUE(rig.game().hud_quads.empty());
}

TEST(TrespasserLockDraw, TheDeferredCallRunsTheDrawingFromTheFirstQueue) {
    LockRig rig;
    rig.ctx.routines = &default_moby_routines();  // the program's neighbours
    rig.load(one_piece());
    ASSERT_TRUE(deferred_push(rig.game().deferred, deferred_call_of(deferred_kind::kTrespasserLock, kLock)));
    deferred_calls_drain(rig.ctx);
    EXPECT_FALSE(rig.game().hud_quads.empty());
}

// The HUD quads are one frame's: each run's drain replaces the last run's
// drawing with its own, and a run without the lock's call leaves none.
TEST(TrespasserLockDraw, EachRunsDrainKeepsOnlyItsOwnDrawing) {
    LockRig rig;
    rig.ctx.routines = &default_moby_routines();
    rig.load(one_piece());
    ASSERT_TRUE(deferred_push(rig.game().deferred, deferred_call_of(deferred_kind::kTrespasserLock, kLock)));
    deferred_calls_drain(rig.ctx);
    const std::vector<HudQuad> first = rig.game().hud_quads;
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(deferred_push(rig.game().deferred, deferred_call_of(deferred_kind::kTrespasserLock, kLock)));
    deferred_calls_drain(rig.ctx);
    std::string why;
    // The frame stays the same and the first drawing leaves cell 0 at 2 and lamp 6 on, so the
    // second must match exactly. If the quads were appended, the sizes would differ.
    EXPECT_TRUE(same_quads(rig.game().hud_quads, first, why)) << why;
    deferred_calls_drain(rig.ctx);
    EXPECT_TRUE(rig.game().hud_quads.empty()) << rig.game().hud_quads.size();
}

// The refused 65th push must leave the 64 entries as they are, and pushes to the second queue must
// not reach the first.
TEST(TrespasserLockDraw, TheSecondQueueTakesAtMost64) {
    DeferredBlock b;
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(deferred_push_second(b, deferred_call_of(0, 1)));
    EXPECT_FALSE(deferred_push_second(b, deferred_call_of(0, 1)));
    EXPECT_EQ(b.second.size(), 64u);
    EXPECT_TRUE(b.calls.empty());
}

}  // namespace
}  // namespace qz::game
