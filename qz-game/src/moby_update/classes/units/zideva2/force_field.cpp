// The level-18 force field (see force_field.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/force_field.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace vffp = vuduza_force_field_pvar;
namespace vffs = vuduza_force_field_state;
namespace vffh = creature_host;

// Runs one barrier moby through set-up, on and off, and builds the quads it is drawn with. While
// on, a tick requests the effect hook, advances the pulse, limits the drawn intensity by distance
// and keeps the hum going, then looks at the linked moby to decide whether to switch off. Update
// and hook share the moby's row and its block: vff_pulse writes phase and intensity there, and the
// hook reads them back. No branch here leads out of the off state.
constexpr uint32_t kVffLevel = 18;
constexpr uint32_t kVffBandsAddress = 0x2f1fd8;
constexpr float kVffStep = 0.033333335f;  // a thirtieth: the pulse and the fall-off per tick
constexpr float kVffReach = 48.0f;        // no band from here on
constexpr float kVffFalloff = 0.25f;      // full within 44
constexpr int32_t kVffNoVoice = -1;
constexpr uint64_t kVffTexture = 14;

void vff_set_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}

// The record goes into the upper 16 bits and the batch kind is or-ed in below, so record 5 gives
// 0x50000 plus the kind.
void vff_request_bands(ServicesContext& ctx, uint64_t slot, uint16_t record) {
    (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{record} << 16 | deferred_kind::kBatches, slot));
}

// The pulse and the intensity the bands are drawn with: the field level, but
// no more than a quarter of what is left of the 48 units to the view.
void vff_pulse(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const hv::Vec3 view{vffh::finite_or_limit(vffh::f(ctx.view_position.x)),
                        vffh::finite_or_limit(vffh::f(ctx.view_position.y)),
                        vffh::finite_or_limit(vffh::f(ctx.view_position.z))};
    const MobyRecord& m = t[slot];
    const hv::Vec3 here{vffh::f(m.position.x), vffh::f(m.position.y), vffh::f(m.position.z)};
    const float d = vffh::gap3(here, view);
    // Thirty ticks make one cycle. Taking 1 off instead of resetting to 0 keeps the overshoot
    // (0.98 steps to about 1.013 and wraps to 0.013), so the pulse runs at an even pace.
    float phase = vffh::pvar_f32(t, slot, vffp::kPhase) + kVffStep;
    if (phase > 1.0f) phase -= 1.0f;
    vffh::set_pvar_f32(t, slot, vffp::kPhase, phase);
    const float level = vffh::pvar_f32(t, slot, vffp::kLevel);
    // At level 1, a view 46 units away gives 0.5 and so half intensity; at 40 units the limit is 2
    // and the level wins; at 50 units it is -0.5, which is cut to 0.
    const float f = (kVffReach - d) * kVffFalloff;
    // A NaN limit gives no band.
    const float intensity = level < f ? level : (f > 0.0f ? f : 0.0f);
    vffh::set_pvar_f32(t, slot, vffp::kIntensity, intensity);
}

// Called every tick the field is on, so it must not start a second hum over a playing one. With a
// sound service the test is whether this slot still owns the stored voice, which restarts a hum
// that was lost; without one, the stored -1 is the sole sign of silence.
void vff_hum(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t voice = vffh::pvar_i32(t, slot, vffp::kVoice);
    const bool silent = ctx.sound != nullptr
                            ? !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))
                            : voice == kVffNoVoice;
    if (silent) vff_set_i32(t, slot, vffp::kVoice, push_moby_event(ctx, 0, 4, slot));
}

void vff_stop_hum(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t voice = vffh::pvar_i32(t, slot, vffp::kVoice);
    if (ctx.sound == nullptr) {
        if (voice != kVffNoVoice) vff_set_i32(t, slot, vffp::kVoice, kVffNoVoice);
        return;
    }
    const uint32_t owner = wrapping_cast<uint32_t>(slot);
    // The stored number may by now belong to another owner, so ownership is checked here and again
    // against what is playing before the release. A voice that is not ours is left alone.
    if (!ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), owner)) return;
    const VoiceOwner playing = sound_voice_query(ctx, voice);
    if (playing.found && playing.owner == owner) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), owner);
    vff_set_i32(t, slot, vffp::kVoice, kVffNoVoice);
}

// A link that is negative or past the table counts as not released, so such a field stays on. The
// class is tested as well as the state, because the row alone does not prove that it holds the
// expected moby.
bool vff_released(const ServicesContext& ctx, uint64_t slot) {
    const MobyArray& t = ctx.table;
    const int32_t link = vffh::pvar_i32(t, slot, vffp::kLink);
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return false;
    const MobyRecord& l = t[static_cast<uint64_t>(link)];
    return l.class_id == kVuduzaForceFieldLinkClass && l.state >= 3;
}

// Without a unit record there are no bands and the pulse stands still, but the hum and the release
// test still run. The release test comes last, so the tick that switches the field off has still
// requested its bands.
void vff_on(ServicesContext& ctx, uint64_t slot) {
    if (const std::optional<uint16_t> record = unit_record_at(kVffLevel, kVffBandsAddress)) {
        vff_request_bands(ctx, slot, *record);
        vff_pulse(ctx, slot);
    }
    vff_hum(ctx, slot);
    if (!vff_released(ctx, slot)) return;
    MobyRecord& m = ctx.table[slot];
    m.kept_in_grid = 0;
    m.state = vffs::kOff;
    vff_stop_hum(ctx, slot);
}

// Moves the level toward 0 from either side and lands on it exactly: whatever lies within one
// step, and NaN too, becomes 0. From 1.0 this takes about thirty ticks.
void vff_fall(MobyArray& t, uint64_t slot) {
    const float level = vffh::pvar_f32(t, slot, vffp::kLevel);
    float next = 0.0f;
    if (level > kVffStep) next = level - kVffStep;
    else if (level < -kVffStep) next = level + kVffStep;
    vffh::set_pvar_f32(t, slot, vffp::kLevel, next);
}

// byte(): truncated toward zero, 255 above, 0 below and for NaN.
uint8_t vff_byte(float x) { return saturating_cast<uint8_t>(x); }

// One quad reaching 5 times r1 to either side of p. Across r2 it spans 0.24 - a to 0.24 + a, so it
// opens from a line at a = 0 to a width of 2 as a nears 1.
FxPrim vff_band(const hv::Vec3& p, const hv::Vec3& r1, const hv::Vec3& r2, float a, float u, float h, float g) {
    const float s0 = 0.24f - a, s1 = 0.24f + a;
    const hv::Vec3 left = hv::sub(p, hv::scale(r1, 5.0f)), right = hv::add(p, hv::scale(r1, 5.0f));
    const auto corner = [&](const hv::Vec3& end, float across) {
        hv::Vec3 c = hv::add(end, hv::scale(r2, across));
        c[2] = c[2] + h;
        return c;
    };
    FxPrim q;
    q.corners = {corner(left, s0), corner(left, s1), corner(right, s0), corner(right, s1)};
    q.uv = {{{u, 0.0f}, {u, 1.0f}, {u + 7.0f, 0.0f}, {u + 7.0f, 1.0f}}};
    const uint32_t red = vff_byte(a * 255.0f);
    // Green fades toward red while the alpha drops to 0, so a band vanishes at its widest. With a
    // = 0.5 and g = 1: red 127, green 223, alpha 24.
    const uint32_t green = vff_byte(a * 192.0f + (1.0f - a) * 255.0f);
    const float faded = static_cast<float>(vff_byte((1.0f - a) * 48.0f)) * g;
    const uint32_t alpha = wrapping_cast<uint8_t>(saturating_cast<int32_t>(faded));
    const uint32_t colour = red | green << 8 | alpha << 24;
    q.colours = {colour, colour, colour, colour};
    return q;
}

}  // namespace

void vuduza_force_field_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Must come before the switch, since the branches read and write block offsets without
    // checking the size.
    pvar_extend(t, slot, vffp::kBlock);
    switch (t[slot].state) {
        case vffs::kSetup:
            t[slot].state = vffs::kOn;
            vffh::set_pvar_f32(t, slot, vffp::kLevel, 1.0f);
            break;
        case vffs::kOff: vff_fall(t, slot); break;
        case vffs::kOn: vff_on(ctx, slot); break;
        default: break;
    }
}

FxBatch vuduza_force_field_fx_hook(const MobyArray& table, uint64_t slot) {
    // The table is const here, so the block cannot be grown as the update does; a short one yields
    // no batch.
    if (slot >= table.size() || table[slot].pvars.size() < vffp::kBlock) return std::nullopt;
    const MobyRecord& m = table[slot];
    const auto row = [&](size_t r) {
        return hv::Vec3{hv::load(at(m.matrix, 4 * r)), hv::load(at(m.matrix, 4 * r + 1)),
                        hv::load(at(m.matrix, 4 * r + 2))};
    };
    const hv::Vec3 p = hv::point(m.position), r1 = row(1), r2 = row(2);
    const float phase = vffh::pvar_f32(table, slot, vffp::kPhase);
    const float g = vffh::pvar_f32(table, slot, vffp::kIntensity);
    FxPrimBatch batch;
    for (const float h : {2.035f, 4.07f}) {
        for (int k = 0; k < 4; ++k) {
            // The four bands run a quarter cycle apart, and the whole part is dropped. Phase 0.6
            // gives 0.6, 0.85, 0.1 and 0.35, the same in both layers.
            const float x = phase + static_cast<float>(k) * 0.25f;
            const float a = x - host::trunc_f32(x);
            batch.prims.push_back(vff_band(p, r1, r2, a, static_cast<float>(k) * 0.25f, h, g));
        }
    }
    batch.texture = kVffTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    return batch;
}

}  // namespace qz::game
