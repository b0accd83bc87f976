// The laser gate (see laser_gate.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/laser_gate.hpp"

#include <array>
#include <map>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/unit_helpers.hpp"

namespace qz::game {

namespace {

namespace lgp = laser_gate_pvar;
namespace lgs = laser_gate_state;

// Runs a gate's three-state tick and builds the quads for its beams. An active gate first asks for
// the frame's beams, then tends the shared voice, then looks at its linked moby to see whether it
// must go off. Gates cooperate through two shared stores: a console word holding the last
// requested frame, and a voice number kept in the marker buffer. Drawing happens apart from the
// tick: laser_gate_beams reads the same console word for its pulse and skips gates that are not
// active by then.
constexpr float kLaserGatePhaseTurn = 6.28318f;
// A fifth of a full turn, so the five beams sit evenly spread over one pulse.
constexpr float kLaserGateBeamStep = 1.2566371f;

// The 3-D distance of a moby to the camera.
float laser_gate_reach(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const float dx = ctx.view_position.x.to_host() - m.position.x.to_host();
    const float dy = ctx.view_position.y.to_host() - m.position.y.to_host();
    const float dz = ctx.view_position.z.to_host() - m.position.z.to_host();
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// The voice entry's offset when its four bytes lie inside the marker buffer.
std::optional<uint64_t> laser_gate_voice_entry(const ServicesContext& ctx, uint64_t row) {
    const int32_t at = static_cast<int32_t>(pvar_read_u32(ctx.table, row, lgp::kVoiceSlot));
    if (at < 0) return std::nullopt;
    const uint64_t offset = static_cast<uint64_t>(at);
    // All four bytes must fit: with a buffer of 16 bytes, offset 12 is the last one accepted.
    if (offset + 4 > ctx.game.marker_buffer.size()) return std::nullopt;
    return offset;
}

// Puts the entry together lowest byte first and returns it signed, so the -1 written at set-up
// reads back as a negative number, meaning no voice yet.
int32_t laser_gate_entry_read(const ServicesContext& ctx, uint64_t offset) {
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{at(ctx.game.marker_buffer, offset + i)} << (8 * i);
    return static_cast<int32_t>(v);
}

void laser_gate_entry_write(ServicesContext& ctx, uint64_t offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (uint64_t i = 0; i < 4; ++i) at(ctx.game.marker_buffer, offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Lets one gate a frame queue the draw call. A word not yet stored counts as 0, and the frame is
// stored before the record lookup, so later gates of the same frame return early even if that
// lookup finds nothing.
void laser_gate_request(ServicesContext& ctx, uint64_t row) {
    const uint32_t frame = static_cast<uint32_t>(ctx.frame);
    std::map<uint32_t, uint32_t>& words = ctx.game.console_globals;
    const auto found = words.find(kLaserGateFrameWord);
    if ((found == words.end() ? 0u : found->second) == frame) return;
    words[kLaserGateFrameWord] = frame;
    if (const std::optional<uint16_t> record = unit_record_at(kLaserGateLevel, kLaserGateAddress))
        deferred_push(ctx.game.deferred,
                      deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, row));
}

void laser_gate_start_voice(ServicesContext& ctx, uint64_t row, const std::optional<uint64_t>& entry) {
    const int32_t voice = push_moby_event(ctx, 0, 4, row);
    if (entry) laser_gate_entry_write(ctx, *entry, voice);
}

// Keeps one voice among the gates that share an entry. A gate out of reach leaves the voice alone;
// one in reach starts it if it is missing, or takes it over if it has the better claim.
void laser_gate_sound(ServicesContext& ctx, uint64_t row) {
    const float reach = laser_gate_reach(ctx, row);
    if (!(reach < kLaserGateSoundReach)) return;
    const std::optional<uint64_t> entry = laser_gate_voice_entry(ctx, row);
    const int32_t voice = entry ? laser_gate_entry_read(ctx, *entry) : 0;
    if (voice < 0 || ctx.sound == nullptr) {
        laser_gate_start_voice(ctx, row, entry);
        return;
    }
    const VoiceQuery q = ctx.sound->query_voice(static_cast<uint32_t>(voice));
    const MobyArray& t = ctx.table;
    // A stored number may outlive its voice or come to belong to something else, so it counts only
    // while it is active and owned by a gate. The size test must come before the owner's row is
    // read.
    if (!q.active || q.owner >= t.size() || t[q.owner].class_id != kLaserGateClass) {
        laser_gate_start_voice(ctx, row, entry);
        return;
    }
    if (q.owner == row) return;
    // An owner that is no longer active loses the voice at once; otherwise only a strictly nearer
    // gate takes it. With the owner 30 away and this gate 20 away it moves here, while equal
    // distances leave it where it is.
    if (t[q.owner].state != lgs::kActive || reach < laser_gate_reach(ctx, q.owner)) {
        const Ps2Vec& p = t[row].position;
        ctx.sound->set_voice_owner(static_cast<uint32_t>(voice), static_cast<uint32_t>(row), {p.x, p.y, p.z});
    }
}

void laser_gate_switch_off(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t link = static_cast<int32_t>(pvar_read_u32(t, row, lgp::kLink));
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return;
    // A signal byte of zero keeps the gate running. The first nonzero value plays the sound once,
    // because the state set below keeps this function from being called again.
    if (t[static_cast<uint64_t>(link)].scene_state == 0) return;
    push_moby_event(ctx, 1, 0, row);
    t[row].kept_in_grid = 0;
    t[row].state = lgs::kOff;
}

// The packed colour of a beam: its red, no green or blue, the alpha.
uint32_t laser_gate_colour(uint32_t red, uint32_t alpha) { return red | alpha << 24; }

// Adds one flat quad reaching 5 either way along matrix row 1 and from a to b along row 2. Corners
// run left a, left b, right a, right b, and the texture coordinates follow that order, so changing
// one means changing the other.
void laser_gate_quad(FxPrimBatch& batch, const MobyRecord& m, float a, float b, uint32_t colour) {
    const std::array<float, 3> p{m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
    const std::array<float, 3> u{m.matrix[4].to_host(), m.matrix[5].to_host(), m.matrix[6].to_host()};
    const std::array<float, 3> w{m.matrix[8].to_host(), m.matrix[9].to_host(), m.matrix[10].to_host()};
    FxPrim q;
    q.uv = {{{0.5f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}}};
    for (size_t c = 0; c < 3; ++c) {
        const float left = at(p, c) - 5.0f * at(u, c);
        const float right = at(p, c) + 5.0f * at(u, c);
        at(q.corners, 0)[c] = left + a * at(w, c);
        at(q.corners, 1)[c] = left + b * at(w, c);
        at(q.corners, 2)[c] = right + a * at(w, c);
        at(q.corners, 3)[c] = right + b * at(w, c);
    }
    q.colours = {colour, colour, colour, colour};
    batch.prims.push_back(q);
}

}  // namespace

void laser_gate_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < lgp::kBlock) return;
    switch (t[slot].state) {
        case lgs::kSetUp: {
            t[slot].state = lgs::kActive;
            t[slot].always_active = 0;
            t[slot].flags |= 0x1;
            // Marks the shared entry as empty, so that the first active gate in reach starts a
            // fresh voice.
            if (const std::optional<uint64_t> entry = laser_gate_voice_entry(ctx, slot))
                laser_gate_entry_write(ctx, *entry, -1);
            return;
        }
        case lgs::kOff:
            if (t[slot].kept_in_grid == 1) t[slot].kept_in_grid = 0;
            return;
        case lgs::kActive:
            laser_gate_request(ctx, slot);
            laser_gate_sound(ctx, slot);
            // Comes last, so a gate may request the frame's beams and go off in the same tick. The
            // others are still drawn, since the requesting row only supplies the group and class.
            laser_gate_switch_off(ctx, slot);
            return;
        default: return;
    }
}

std::optional<FxPrimBatch> laser_gate_beams(const MobyArray& table, const GameState& game, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& self = table[row];
    const uint8_t g = self.group;
    if (g >= game.groups.groups.size()) return std::nullopt;
    const std::optional<std::vector<uint16_t>>& members = at(game.groups.groups, g);
    if (!members) return std::nullopt;
    const auto found = game.console_globals.find(kLaserGateFrameWord);
    const uint32_t word = found == game.console_globals.end() ? 0u : found->second;
    std::array<uint32_t, 5> outer{};
    std::array<uint32_t, 5> inner{};
    // The low six bits run from 0 to 63 and map onto a whole turn, so the pulse repeats every 64
    // frames.
    float phase = static_cast<float>(word & 63u) / 63.0f * kLaserGatePhaseTurn;
    for (size_t k = 0; k < 5; ++k) {
        if (k > 0) {
            phase = phase + kLaserGateBeamStep;
            // One full turn off is enough: the phase starts at no more than a turn and gains a
            // fifth, so it ends below half a turn.
            if (phase >= host::kPi) phase = phase - host::kPi - host::kPi;
        }
        const float s = (host::sin_f32(phase) + 1.0f) * 0.5f;
        // Red swings between 128 at the sine's top and 255 at its bottom; a phase of 0 gives the
        // middle, 191.5 before conversion.
        const uint32_t red = saturating_cast<uint32_t>(s * 128.0f + (1.0f - s) * 255.0f);
        at(outer, k) = laser_gate_colour(red, 32);
        at(inner, k) = laser_gate_colour(red, 48);
    }
    FxPrimBatch batch;
    batch.texture = kLaserGateTexture;
    batch.flag_a = 1;
    for (uint64_t s : member_slots_masked(*members, table)) {
        const MobyRecord& m = table[s];
        if (m.class_id != self.class_id || m.state != lgs::kActive) continue;
        for (size_t k = 1; k <= 5; ++k) {
            const float beam = static_cast<float>(k);
            // The wide faint quad goes in before the narrow stronger one. Beam 2 spans 1.9 to 2.1,
            // with its core from 1.95 to 2.05.
            laser_gate_quad(batch, m, beam - 0.1f, beam + 0.1f, at(outer, k - 1));
            laser_gate_quad(batch, m, beam - 0.05f, beam + 0.05f, at(inner, k - 1));
        }
    }
    return batch;
}

}  // namespace qz::game
