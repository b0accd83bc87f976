// The force-field beams, the searchlight's beam and the fighters' contrails
// (see other_level_fx.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/other_level_fx.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/ship_fighter.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/force_field.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/colour_blend.hpp"

namespace qz::game {

namespace {

namespace olh = creature_host;
using OlfV3 = std::array<float, 3>;

// Common start of all three hooks' batches: one texture and one pair of flags, with no quads yet.
FxPrimBatch olf_batch() {
    FxPrimBatch b;
    b.texture = kOtherLevelFxTexture;
    b.flag_a = 1;
    b.flag_b = 0;
    return b;
}

// The member list of the group, or none when the group is past the table
// or not in use.
const std::vector<uint16_t>* olf_group(const GameState& game, uint64_t group) {
    // The result points into the game state's own table, so it holds only while that table is
    // unchanged. Callers must tell null, an unusable group, from an empty list.
    const auto& groups = game.groups.groups;
    if (group >= groups.size()) return nullptr;
    const std::optional<std::vector<uint16_t>>& members = at(groups, group);
    return members ? &*members : nullptr;
}

OlfV3 olf_point(const Ps2Vec& p) { return {p.x.to_host(), p.y.to_host(), p.z.to_host()}; }

// ---- Force-field beams ------------------------------------------------------

void olf_field_beams(FxPrimBatch& out, const OlfV3& m, const OlfV3& p) {
    const OlfV3 d{p[0] - m[0], p[1] - m[1], p[2] - m[2]};
    for (uint32_t k = 0; k < 4; ++k) {
        // Four beams stacked at 0.25, 0.916, 1.582 and 2.248 above the emitter.
        const float h = (m[2] + 0.25f) + static_cast<float>(k) * 0.666f;
        FxPrim q;
        // Each beam is an upright strip 0.1 high. The far end adds d[2], so it sits at the same
        // offset above the partner even when the two stand at different heights.
        q.corners = {{{m[0], m[1], h - 0.05f},
                      {m[0], m[1], h + 0.05f},
                      {m[0] + d[0], m[1] + d[1], h + d[2] - 0.05f},
                      {m[0] + d[0], m[1] + d[1], h + d[2] + 0.05f}}};
        q.uv = {{{0.5f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}}};
        q.colours = {kFieldBeamColour, kFieldBeamColour, kFieldBeamColour, kFieldBeamColour};
        out.prims.push_back(q);
    }
}

// ---- Searchlight beam ------------------------------------------------------

// (v, v, 128, alpha) of step k: v from 112 and alpha from 64 down by a tenth
// of 48 and of 64 a step, each truncated and held to a byte.
uint32_t olf_beam_colour(uint32_t k) {
    // Step 5 gives v = 112 - 24 = 88 and alpha 32, packed with alpha in the top byte as
    // 0x20805858. Step 10 has alpha 0, so the beam's far end fades out completely.
    const float s = static_cast<float>(k) * 0.1f;
    const uint32_t v = saturating_cast<uint8_t>(112.0f - s * 48.0f);
    const uint32_t a = saturating_cast<uint8_t>(64.0f - s * 64.0f);
    return v | v << 8 | 128u << 16 | a << 24;
}

struct OlfFrame {
    OlfV3 r0, r1, r2, origin;
};

OlfFrame olf_frame(const MobyTransform& m) {
    // Takes the first three numbers of a matrix row and drops the fourth; row 3 is the origin.
    const auto row = [&m](size_t r) {
        return OlfV3{at(m, 4 * r).to_host(), at(m, 4 * r + 1).to_host(), at(m, 4 * r + 2).to_host()};
    };
    return {row(0), row(1), row(2), row(3)};
}

// O + w R0 + 0 R1 + d R2.
OlfV3 olf_beam_point(const OlfFrame& f, float w, float d) {
    OlfV3 p{};
    // The R1 term has factor 0, so for finite values the beam stays in the plane of R0 and R2.
    for (size_t c = 0; c < 3; ++c) at(p, c) = f.origin[c] + w * f.r0[c] + 0.0f * f.r1[c] + d * f.r2[c];
    return p;
}

// One layer's quad of step i: half-widths (k 0.1) gain + base at both ends,
// `length` a step along R2.
FxPrim olf_beam_quad(const OlfFrame& f, uint32_t i, float gain, float base, float length) {
    // Step i ends with the width, distance and colour that step i + 1 starts with, so the quads
    // join without gaps. For gain 8, base 0.8 and length 10, step 9 widens from 8.0 to 8.8 between
    // distances 90 and 100.
    const float w0 = (static_cast<float>(i) * 0.1f) * gain + base;
    const float w1 = (static_cast<float>(i + 1) * 0.1f) * gain + base;
    const float d0 = length * static_cast<float>(i), d1 = length * static_cast<float>(i) + length;
    const uint32_t near = olf_beam_colour(i), far = olf_beam_colour(i + 1);
    FxPrim q;
    // Corners run near, far on the positive side, then near, far on the negative side; the uv and
    // colour lists must keep this order.
    q.corners = {olf_beam_point(f, w0, d0), olf_beam_point(f, w1, d1), olf_beam_point(f, -w0, d0),
                 olf_beam_point(f, -w1, d1)};
    q.uv = {{{0.5f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.5f, 0.0f}}};
    q.colours = {near, far, near, far};
    return q;
}

// ---- Fighter contrails -----------------------------------------------------

bool olf_fighter_class(uint16_t c) { return c == kShipFighterClass || c == kShipFighterFleetClass; }

void olf_fighter_trails(FxPrimBatch& out, const MobyArray& table, uint64_t f, float c, float e) {
    namespace sp = ship_fighter_pvar;
    // The sample count is capped at the slot limit, and zero or a negative count draws nothing.
    const int32_t count = std::min(olh::pvar_i32(table, f, sp::kSamples), kFighterTrailSlots);
    const uint32_t head = pvar_read_u32(table, f, sp::kRingIndex);
    for (int32_t h = 0; h < count; ++h) {
        const uint32_t back = static_cast<uint32_t>(h);
        // The ring has 16 entries, and the mask wraps the unsigned subtraction: with head 0 and h
        // 0 the newer sample is 0 and the older one 15.
        const uint64_t older = (head - back - 1u) & 15u, newer = (head - back) & 15u;
        // With c = 5 and e = 0, h = 2 blends from 0.4 at the newer end to 0.6 at the older. That
        // 0.6 is also the newer end of h = 3, so colours meet at the joints; the cap at 1 holds
        // the far colour.
        const float t_old = std::min(static_cast<float>(h + 1) / c + e, 1.0f);
        const float t_new = std::min(static_cast<float>(h) / c + e, 1.0f);
        const uint32_t c_old = rgba_lerp_ps2(olh::w(t_old), kFighterTrailNear, kFighterTrailFar);
        const uint32_t c_new = rgba_lerp_ps2(olh::w(t_new), kFighterTrailNear, kFighterTrailFar);
        // Both rings use the same indices and colours, so each step adds two quads, one per trail.
        for (const uint64_t ring : {sp::kRingA, sp::kRingB}) {
            const olh::Vec4 a = olh::pvar_vec(table, f, ring + 16 * older);
            const olh::Vec4 b = olh::pvar_vec(table, f, ring + 16 * newer);
            FxPrim q;
            // An upright strip 0.5 high, the older sample's two corners first, matching the colour
            // order below.
            q.corners = {{{a[0], a[1], a[2] + 0.25f},
                          {a[0], a[1], a[2] - 0.25f},
                          {b[0], b[1], b[2] + 0.25f},
                          {b[0], b[1], b[2] - 0.25f}}};
            q.uv = {{{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.5f}, {1.0f, 0.5f}}};
            q.colours = {c_old, c_old, c_new, c_new};
            out.prims.push_back(q);
        }
    }
}

}  // namespace

FxBatch vazida_beams_fx_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const std::vector<uint16_t>* members = olf_group(game, table[row].group);
    if (members == nullptr) return std::nullopt;
    FxPrimBatch out = olf_batch();
    std::set<uint64_t> drawn;
    for (const uint16_t entry : *members) {
        // The low 15 bits of a group entry are the row; the top bit is masked off before the range
        // test.
        const uint64_t m = entry & 0x7FFFu;
        if (m >= table.size()) continue;
        const MobyRecord& me = table[m];
        // The block size is tested along with the class because the partner field is read from it
        // next.
        if (me.class_id != kVazidaFieldEmitterClass || me.pvars.size() < vazida_field_emitter_pvar::kBlock) continue;
        if (drawn.contains(m)) continue;
        const int64_t link = olh::pvar_i32(table, m, vazida_field_emitter_pvar::kPartner);
        if (link == 0) continue;
        // The partner is stored as row + 1, with 0 for none. Only its range is checked, not its
        // class.
        const int64_t p = link - 1;
        if (p < 0 || static_cast<uint64_t>(p) >= table.size()) continue;
        const uint64_t partner = static_cast<uint64_t>(p);
        // Both ends are noted, so two emitters that name each other get four beams instead of
        // eight.
        drawn.insert(m);
        drawn.insert(partner);
        olf_field_beams(out, olf_point(me.position), olf_point(table[partner].position));
    }
    return out;
}

FxBatch rorive_beam_fx_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const auto& frames = game.deferred.transforms;
    // The beam's frame is looked up by row in the deferred transforms; without an entry there is
    // no beam this time.
    const auto entry = frames.find(row);
    if (entry == frames.end()) return std::nullopt;
    const OlfFrame f = olf_frame(entry->second);
    FxPrimBatch out = olf_batch();
    out.prims.reserve(20);
    for (uint32_t i = 0; i < 10; ++i) {
        // Two layers of ten steps make the 20 quads reserved above. This wide one is 100 long, and
        // the narrow one below is 120 long and ends at half-width 6.4.
        out.prims.push_back(olf_beam_quad(f, i, 8.0f, 0.8f, 10.0f));
        out.prims.push_back(olf_beam_quad(f, i, 6.0f, 0.4f, 12.0f));
    }
    return out;
}

FxBatch ship_fighter_trails_fx_hook(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& me = table[row];
    if (!olf_fighter_class(me.class_id) || me.pvars.size() < ship_fighter_pvar::kBlock) return std::nullopt;
    // The group byte is read as signed, so 128 and up turn negative and mean no group; 255 is -1.
    const int8_t group = static_cast<int8_t>(me.group);
    if (group < 0) return std::nullopt;
    const std::vector<uint16_t>* members = olf_group(game, static_cast<uint64_t>(group));
    if (members == nullptr) return std::nullopt;
    // The number of samples over which a trail goes from the near to the far colour.
    const float c = game.trail_length_switch != 0 ? 16.0f : 5.0f;
    const uint32_t phase = pvar_read_u32(table, row, ship_fighter_pvar::kHookFrame);
    // A quarter-step offset that moves the blend on between whole steps. With c = 5, phase 1 gives
    // 0 and phase 4 gives 0.15, below the 0.2 of one sample. Phase 0 wraps and counts as 3
    // quarters.
    const float e = static_cast<float>((phase - 1u) & 3u) / (c * 4.0f);
    FxPrimBatch out = olf_batch();
    for (const uint16_t entry : *members) {
        const uint64_t f = entry & 0x7FFFu;
        if (f >= table.size()) continue;
        const MobyRecord& fighter = table[f];
        // This one moby draws the trails of its whole group, limited to active fighters of its own
        // class, all with the phase read from its own row.
        if (fighter.always_active == 0 || fighter.class_id != me.class_id) continue;
        if (fighter.pvars.size() < ship_fighter_pvar::kBlock) continue;
        olf_fighter_trails(out, table, f, c, e);
    }
    return out;
}

}  // namespace qz::game
