// The level-12 curtain (see curtain.hpp).
#include "qz-game/src/moby_update/classes/units/rerer/curtain.hpp"

#include <array>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace cur_pv = rerer_curtain_pvar;
namespace cur_s = rerer_curtain_state;
using host_words::f;
using host_words::h;

// Keeps a barrier standing until its linked moby switches it off, and supplies its flickering
// picture. The update moves from start to standing to off, with nothing left to do once off. While
// standing in view it queues two deferred calls, one that rolls new random offsets into the block
// and one that builds quads from them. The block is thus the link between the two: the draw takes
// no random numbers itself and gives the same quads until the hook runs again.
constexpr uint32_t kCurtainLevel = 12;
constexpr uint32_t kCurtainHooksAddress = 0x308350;
constexpr float kCurtainViewReach = 48.0f;
constexpr uint8_t kCurtainNoGroup = 255;
constexpr uint8_t kCurtainLinkOff = 7;
constexpr int32_t kCurtainHumSound = 4;
// Five bands of 28 bytes (one offset and six jitters, 4 bytes each) after a start of 16 end
// exactly at the block's 156 bytes.
constexpr uint64_t kCurtainBandCount = 5, kCurtainEdges = 6;
constexpr uint32_t kCurtainColour = 0x405050ffu;
constexpr uint64_t kCurtainTexture = 14;

int32_t cur_i(const MobyArray& t, uint64_t row, uint64_t at) { return wrapping_cast<int32_t>(pvar_read_u32(t, row, at)); }
uint64_t cur_offset(uint64_t band) { return cur_pv::kBands + cur_pv::kBandStride * band; }
// Band 1, edge 2 lies at 16 + 28 + 4 + 8 = 56.
uint64_t cur_jitter(uint64_t band, uint64_t edge) { return cur_offset(band) + 4 + 4 * edge; }

bool cur_in_view(const ServicesContext& ctx, const MobyRecord& m) {
    // Without view data the curtain counts as out of view, so no hooks are queued.
    if (ctx.view == nullptr) return false;
    const Ps2Float scale = f(1.0f / 1024.0f);
    const Ps2Vec sphere{formats::ps2_mul(m.bounds.x, scale), formats::ps2_mul(m.bounds.y, scale),
                        formats::ps2_mul(m.bounds.z, scale), formats::ps2_mul(m.bounds.w, scale)};
    return !sphere_outside_view(*ctx.view, f(kCurtainViewReach), sphere);
}

void cur_queue_hooks(ServicesContext& ctx, uint64_t slot) {
    const std::optional<uint16_t> record = unit_record_at(kCurtainLevel, kCurtainHooksAddress);
    if (!record) return;
    // The call word carries the record number in its upper half and the kind in its lower half. If
    // the frame hook finds no place in the queue, the draw is not queued either.
    if (!deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kFrameHook, slot)))
        return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
}

void cur_stand(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (cur_in_view(ctx, t[slot])) cur_queue_hooks(ctx, slot);
    // A stored -1 asks for the hum; if the event returns -1 again, the next standing update asks
    // once more.
    if (cur_i(t, slot, cur_pv::kVoice) == -1) {
        const int32_t voice = push_moby_event(ctx, 0, kCurtainHumSound, slot);
        pvar_write_u32(t, slot, cur_pv::kVoice, wrapping_cast<uint32_t>(voice));
    }
    const int32_t link = cur_i(t, slot, cur_pv::kLink);
    // A curtain without a link stands for good, since the switch-off below depends on the linked
    // moby's state.
    if (link < 0) return;
    const int32_t voice = cur_i(t, slot, cur_pv::kVoice);
    if (voice != -1 && ctx.sound != nullptr) {
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
        pvar_write_u32(t, slot, cur_pv::kVoice, 0xFFFFFFFFu);
    }
    // A link past the end of the table counts as not switched off yet.
    if (static_cast<uint64_t>(link) >= t.size() || t[static_cast<uint64_t>(link)].state != kCurtainLinkOff) return;
    // Group 255 stands for no group, so such a curtain switches off without a level request and
    // its removal test at start is skipped.
    if (t[slot].respawn_group != kCurtainNoGroup) level_request_2(ctx, t[slot].respawn_group);
    push_moby_event(ctx, 1, 0, slot);
    t[slot].kept_in_grid = 0;
    t[slot].state = cur_s::kOff;
}

}  // namespace

void rerer_curtain_update(ServicesContext& ctx, uint64_t slot) {
    // The block is grown before any state runs, so the fixed offsets used below exist.
    pvar_ensure_len(ctx, slot, cur_pv::kBlock);
    MobyRecord& m = ctx.table[slot];
    if (m.state == cur_s::kStart) {
        if (m.respawn_group != kCurtainNoGroup && level_request_pending(ctx, m.respawn_group)) {
            despawn_moby(ctx, slot);
            return;
        }
        m.state = cur_s::kStanding;
    } else if (m.state == cur_s::kStanding) {
        cur_stand(ctx, slot);
    }
}

void rerer_curtain_frame_hook(ServicesContext& ctx, uint64_t slot) {
    // The hook gets just a slot number from the queue, so the slot and the block length are
    // checked again here.
    if (slot >= ctx.table.size() || ctx.table[slot].pvars.size() < cur_pv::kBlock) return;
    for (uint64_t k = 0; k < kCurtainBandCount; ++k) {
        // The draws come from the shared seed, 7 a band and 35 a call; changing their number or
        // order would change every later draw from that seed.
        pvar_write_f32(ctx.table, slot, cur_offset(k), ps2_rand_float(ctx.seed, f(-0.5f), f(0.5f)));
        for (uint64_t e = 0; e < kCurtainEdges; ++e)
            pvar_write_f32(ctx.table, slot, cur_jitter(k, e), ps2_rand_float(ctx.seed, f(-0.2f), f(0.2f)));
    }
}

std::optional<FxPrimBatch> rerer_curtain_draw(const MobyArray& table, uint64_t slot) {
    if (slot >= table.size() || table[slot].pvars.size() < cur_pv::kBlock) return std::nullopt;
    const MobyRecord& m = table[slot];
    const std::array<float, 3> p{h(m.position.x), h(m.position.y), h(m.position.z)};
    std::array<float, 3> y{}, z{};
    for (size_t k = 0; k < 3; ++k) {
        // Elements 4 to 6 and 8 to 10 of the matrix are the moby's y and z axes, so the curtain
        // spreads along y and rises along z, following the moby's rotation.
        y[k] = h(at(m.matrix, 4 + k));
        z[k] = h(at(m.matrix, 8 + k));
    }
    const auto corner = [&](float across, float up) {
        std::array<float, 3> out{};
        for (size_t k = 0; k < 3; ++k) out[k] = p[k] + across * y[k] + up * z[k];
        return out;
    };
    FxPrimBatch batch;
    batch.texture = kCurtainTexture;
    batch.flag_a = 1;
    batch.prims.reserve(kCurtainBandCount * kCurtainEdges);
    for (uint64_t k = 0; k < kCurtainBandCount; ++k) {
        // Each band is 0.4 high around k + 1: band 0 spans 0.8 to 1.2 and band 4 spans 4.8 to 5.2,
        // with gaps of 0.6 between them.
        const float lower = static_cast<float>(k) + 0.8f, upper = static_cast<float>(k) + 1.2f;
        const float c = h(pvar_read_word(table, slot, cur_offset(k)));
        // A quad's left edge takes the jitter of the right edge before it, so neighbours meet
        // without a crack. The first left edge stays at -3, while the last right edge flickers
        // around 3.
        float from = 0.0f;
        for (uint64_t e = 0; e < kCurtainEdges; ++e) {
            const float j = static_cast<float>(e) - 3.0f;
            const float jitter = h(pvar_read_word(table, slot, cur_jitter(k, e)));
            FxPrim q;
            q.corners = {corner(j + from, lower), corner(j + from, upper), corner(j + 1.0f + jitter, lower),
                         corner(j + 1.0f + jitter, upper)};
            // Each quad covers one full texture width however far its edges have moved; the band's
            // offset slides the picture sideways.
            q.uv = {{{c, 0.0f}, {c, 1.0f}, {c + 1.0f, 0.0f}, {c + 1.0f, 1.0f}}};
            q.colours = {kCurtainColour, kCurtainColour, kCurtainColour, kCurtainColour};
            batch.prims.push_back(q);
            from = jitter;
        }
    }
    return batch;
}

}  // namespace qz::game
