/*
 * Runs the energy curtains of one level as three cooperating kinds of moby. The curtain stands
 * while watched mobys block it, hurts what touches its plane, then fades its partner and despawns.
 * The sheet is the visible part: in states 1 and 2 it refreshes its distance fade and queues a
 * deferred draw, and it keeps a sound voice. The strands moby animates the drifting lines that the
 * sheet shows. They share state only through private blocks in the moby table: the draw hook reads
 * the sheet's block, follows its link to the strands' block and changes neither. Each kind starts
 * in state 0, whose tick only sets up or despawns.
 */
#include "qz-game/src/moby_update/classes/units/dodiv/curtain.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <vector>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dcv = dodiv_curtain_pvar;
namespace dcf = dodiv_curtain_flag;
namespace dsv = dodiv_curtain_sheet_pvar;
namespace dtv = dodiv_curtain_strands_pvar;
using host_words::f;
using host_words::h;

using DodivCurtainRows = std::array<std::array<float, 3>, 3>;

int32_t dodiv_curtain_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void dodiv_curtain_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
float dodiv_curtain_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
uint8_t dodiv_curtain_byte(const MobyArray& t, uint64_t slot, uint64_t offset) { return at(t[slot].pvars, offset); }

// The row an index names, when it lies in the table.
bool dodiv_curtain_valid(const MobyArray& t, int32_t index) { return index >= 0 && uint64_t(index) < t.size(); }

// Rows of the console's Euler matrix of the rotation, each angle whose
// exponent field is all ones as the largest finite value of its sign.
DodivCurtainRows dodiv_curtain_rows(const Ps2Vec& rotation) {
    const Ps2Vec r = to_ieee_lanes(rotation);
    const Ps2Mat34 m = formats::euler_to_matrix(r.x, r.y, r.z);
    DodivCurtainRows rows{};
    for (uint64_t i = 0; i < 3; ++i) {
        const Ps2Vec& v = at(m, i);
        rows[i] = {formats::ps2_to_ieee(v.x).to_host(), formats::ps2_to_ieee(v.y).to_host(),
                   formats::ps2_to_ieee(v.z).to_host()};
    }
    return rows;
}

std::array<float, 3> dodiv_curtain_xyz(const Ps2Vec& v) { return {h(v.x), h(v.y), h(v.z)}; }

Ps2Vec dodiv_curtain_point(const std::array<float, 3>& p, Ps2Float w) { return {f(p[0]), f(p[1]), f(p[2]), w}; }

float dodiv_curtain_dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A watched entry blocks while its moby exists with the class it had at
// set-up, is not destroyed and has not reached its expected state.
bool dodiv_curtain_blocks(const ServicesContext& ctx, uint64_t slot, uint64_t w) {
    // Each watched entry takes 8 bytes: an index at 0, the class noted at set-up at 4 and the
    // expected state at 6. The class test stops an entry from blocking once its slot holds a moby
    // of another class.
    const uint64_t base = dcv::kWatched + 8 * w;
    const int32_t index = dodiv_curtain_i32(ctx.table, slot, base);
    // An index that is negative or past the table counts as not blocking, so unused entries never
    // hold the curtain shut.
    if (!dodiv_curtain_valid(ctx.table, index)) return false;
    const MobyRecord& o = ctx.table[uint64_t(index)];
    if (o.class_id != pvar_read_u16(ctx.table, slot, base + 4)) return false;
    if (moby_state::is_removed(o.state)) return false;
    if (key_set_find(ctx.game, wrapping_cast<int32_t>(ctx.game.current_level), o.spawn_id) != 0) return false;
    const uint8_t expected = dodiv_curtain_byte(ctx.table, slot, base + 6);
    // 255 stands for no expected state: such an entry blocks until its moby is gone. With 3
    // expected, the entry blocks in states 0 to 2 and stops blocking once the state is 3.
    return expected == 255 || expected != o.state;
}

// With no blocking entry the count is 0, which opens the curtain on the first tick after set-up.
uint64_t dodiv_curtain_blocking(const ServicesContext& ctx, uint64_t slot) {
    uint64_t n = 0;
    for (uint64_t w = 0; w < dcv::kWatchedCount; ++w) n += dodiv_curtain_blocks(ctx, slot, w) ? 1 : 0;
    return n;
}

// Runs once, in state 0, and brings curtain and partner into line before the first damage tick. It
// notes the watched classes, without which the class test of the blocking check would have nothing
// valid to compare with.
void dodiv_curtain_set_up(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint32_t flags = pvar_read_u32(t, slot, dcv::kFlags);
    const int32_t partner = dodiv_curtain_i32(t, slot, dcv::kPartner);
    if (dodiv_curtain_valid(t, partner)) {
        MobyRecord& p = t[uint64_t(partner)];
        MobyRecord& m = t[slot];
        pvar_write_u16(t, slot, dcv::kPartnerClass, p.class_id);
        // The partner's alpha is kept from before any fading, because the fade scales this stored
        // value each tick and not the alpha it wrote last.
        pvar_write_f32(t, slot, dcv::kPartnerAlpha, f(static_cast<float>(p.alpha)));
        // When both position flags are set, the partner moves to the curtain. For rotation the
        // priority is the other way round: the curtain takes the partner's. Only x, y and z are
        // copied, so w stays as it was.
        if ((flags & dcf::kPartnerTakesPosition) != 0) {
            p.position.x = m.position.x, p.position.y = m.position.y, p.position.z = m.position.z;
        } else if ((flags & dcf::kTakePosition) != 0) {
            m.position.x = p.position.x, m.position.y = p.position.y, m.position.z = p.position.z;
        }
        if ((flags & dcf::kTakeRotation) != 0) {
            m.rotation.x = p.rotation.x, m.rotation.y = p.rotation.y, m.rotation.z = p.rotation.z;
        } else if ((flags & dcf::kPartnerTakesRotation) != 0) {
            p.rotation.x = m.rotation.x, p.rotation.y = m.rotation.y, p.rotation.z = m.rotation.z;
        }
    }
    for (uint64_t w = 0; w < dcv::kWatchedCount; ++w) {
        const uint64_t base = dcv::kWatched + 8 * w;
        const int32_t index = dodiv_curtain_i32(t, slot, base);
        if (dodiv_curtain_valid(t, index)) pvar_write_u16(t, slot, base + 4, t[uint64_t(index)].class_id);
    }
    const float width = dodiv_curtain_f32(t, slot, dcv::kWidth);
    const float height = dodiv_curtain_f32(t, slot, dcv::kHeight);
    const float size = height != height ? width : std::max(width, height);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[slot].class_id);
    // Without a spawn template the base scale is 0, and so is the curtain's. With width 4, height
    // 6 and a template scale of 0.5 the scale becomes 3.
    const float base_scale = tpl ? h(formats::ps2_to_ieee(tpl->scale)) : 0.0f;
    t[slot].scale = f(size * base_scale);
    t[slot].state = 1;
}

// The change from standing to fading. The countdown must be loaded before the fade state first
// runs, since that state reads it at once; damage still goes out in this tick.
void dodiv_curtain_open(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t partner = dodiv_curtain_i32(t, slot, dcv::kPartner);
    const uint8_t open_state = dodiv_curtain_byte(t, slot, dcv::kOpenState);
    if (dodiv_curtain_valid(t, partner) && open_state != 255) t[uint64_t(partner)].state = open_state;
    dodiv_curtain_put_i32(t, slot, dcv::kFade, dodiv_curtain_i32(t, slot, dcv::kFadeLength));
    t[slot].state = 2;
    dodiv_curtain_damage(ctx, slot, pvar_read_u32(t, slot, dcv::kFlags));
}

// Takes one tick of the fade. A length of 60 gives 60 ticks here, and damage goes out in each of
// them, the last included, unless its flag turns it off.
void dodiv_curtain_fade(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint32_t flags = pvar_read_u32(t, slot, dcv::kFlags);
    const int32_t partner = dodiv_curtain_i32(t, slot, dcv::kPartner);
    const bool valid = dodiv_curtain_valid(t, partner);
    const int32_t fade = dodiv_curtain_i32(t, slot, dcv::kFade);
    if (valid && (flags & dcf::kNoPartnerFade) == 0) {
        // The floor of 1 prevents a division by zero. With length 60, countdown 30 and a stored
        // alpha of 128 the partner gets 64; since the countdown drops only afterwards, the first
        // fade tick still shows the full alpha.
        const int32_t length = std::max(dodiv_curtain_i32(t, slot, dcv::kFadeLength), int32_t{1});
        const float alpha =
            static_cast<float>(fade) * dodiv_curtain_f32(t, slot, dcv::kPartnerAlpha) / static_cast<float>(length);
        t[uint64_t(partner)].alpha = static_cast<uint8_t>(wrapping_cast<uint32_t>(saturating_cast<int32_t>(alpha)));
    }
    // The partner can end the fade early by reaching this state; 255 turns the test off.
    const uint8_t end_state = dodiv_curtain_byte(t, slot, dcv::kEndState);
    if (valid && end_state != 255 && (flags & dcf::kNoEndState) == 0 && t[uint64_t(partner)].state == end_state)
        t[slot].state = 3;
    // With the countdown switched off, the alpha stays at its first value and only the partner's
    // end state can finish the fade.
    if ((flags & dcf::kNoCountdown) == 0) {
        if (fade > 1) {
            dodiv_curtain_put_i32(t, slot, dcv::kFade, fade - 1);
        } else {
            dodiv_curtain_put_i32(t, slot, dcv::kFade, 0);
            t[slot].state = 3;
        }
    }
    dodiv_curtain_damage(ctx, slot, flags);
}

// The partner goes first, unless its flag keeps it, and the curtain last, because the partner
// index and the flags are read from the curtain's own block.
void dodiv_curtain_remove(ServicesContext& ctx, uint64_t slot) {
    const uint32_t flags = pvar_read_u32(ctx.table, slot, dcv::kFlags);
    const int32_t partner = dodiv_curtain_i32(ctx.table, slot, dcv::kPartner);
    if (dodiv_curtain_valid(ctx.table, partner) && (flags & dcf::kKeepPartner) == 0)
        despawn_moby(ctx, uint64_t(partner));
    despawn_moby(ctx, slot);
}

}  // namespace

void dodiv_curtain_damage(ServicesContext& ctx, uint64_t slot, uint32_t flags) {
    // Works in two passes: a wide query gathers candidates, then each candidate is tested again
    // with a small query around the point of the curtain's plane that belongs to it. This turns
    // sphere queries into a test against a thin rectangle.
    if ((flags & dcf::kNoDamage) != 0) return;
    MobyArray& t = ctx.table;
    const DodivCurtainRows r = dodiv_curtain_rows(t[slot].rotation);
    const float width = dodiv_curtain_f32(t, slot, dcv::kWidth);
    const float height = dodiv_curtain_f32(t, slot, dcv::kHeight);
    const float w = width / 2.0f, hh = height / 2.0f;
    const float thick = dodiv_curtain_f32(t, slot, dcv::kThickness);
    const float tol = dodiv_curtain_f32(t, slot, dcv::kTolerance);
    const Ps2Float damage = pvar_read_word(t, slot, dcv::kDamage);
    const float reach = std::max(width, height) / 2.0f;
    const std::array<float, 3> c = dodiv_curtain_xyz(t[slot].position);
    const Ps2Float cw = t[slot].position.w;
    const std::array<float, 3> centre{c[0] + r[2][0] * reach, c[1] + r[2][1] * reach, c[2] + r[2][2] * reach};
    const std::vector<uint64_t> found =
        collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, f(reach),
                                dodiv_curtain_point(centre, cw), 16, 1, slot, std::nullopt);
    for (const uint64_t o : found) {
        // Indices and states are checked again for each candidate, as submitted attacks may act on
        // the table while the loop runs.
        if (o >= t.size()) continue;
        if (moby_state::is_removed(t[o].state)) continue;
        const std::array<float, 3> p = dodiv_curtain_xyz(t[o].position);
        const std::array<float, 3> d{p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        // The offset is split along the first and third rotation rows, the width and height axes.
        // The part along the second row is dropped, which puts the test point in the plane.
        float a = dodiv_curtain_dot(d, r[0]);
        // An offset is pulled back to the edge only when it lies beyond the edge plus the margin.
        // With w 2 and thick 0.5, an offset of 2.4 stays 2.4, while 3 becomes 2.
        if (a < -(w + thick)) a = -w;
        else if (a > w + thick) a = w;
        float b = dodiv_curtain_dot(d, r[2]);
        if (b < -(hh + tol)) b = -hh;
        else if (b > hh + tol) b = hh;
        const std::array<float, 3> fp{c[0] + a * r[0][0] + b * r[2][0], c[1] + a * r[0][1] + b * r[2][1],
                                      c[2] + a * r[0][2] + b * r[2][2]};
        const Ps2Vec point = dodiv_curtain_point(fp, cw);
        const std::vector<uint64_t> near =
            collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world, f(thick), point, 16, 1, slot,
                                    std::nullopt);
        // Only an object that the small query finds again is hit, with the plane point as the
        // place of the hit. This repeats every tick that the object stays in touch.
        if (std::find(near.begin(), near.end(), o) != near.end())
            attack_submit(ctx, o, slot, damage, 0x10001, point, {});
    }
}

void dodiv_curtain_update(ServicesContext& ctx, uint64_t slot) {
    // The block must have its full size before any state reads or writes its fields.
    pvar_extend(ctx.table, slot, dcv::kBlock);
    MobyRecord& m = ctx.table[slot];
    // Group 255 means no group. A pending request for the group opens a standing curtain even
    // while watched mobys still block it.
    const bool triggered = m.respawn_group != 255 && level_request_pending(ctx, m.respawn_group);
    switch (m.state) {
        case 0: dodiv_curtain_set_up(ctx, slot); return;
        case 1:
            if (triggered || dodiv_curtain_blocking(ctx, slot) == 0)
                dodiv_curtain_open(ctx, slot);
            else
                dodiv_curtain_damage(ctx, slot, pvar_read_u32(ctx.table, slot, dcv::kFlags));
            return;
        case 2: dodiv_curtain_fade(ctx, slot); return;
        case 3: dodiv_curtain_remove(ctx, slot); return;
        default: return;
    }
}

// ---- The sheet ----------------------------------------------------------------------

std::array<uint8_t, 10> dodiv_curtain_display_order(uint32_t& seed) {
    // Shuffles 0 to 8 in ten passes and leaves 9 fixed at the end. Each pass moves the first entry
    // to a drawn place and closes the gap: with place 3, 0 1 2 3 4 becomes 1 2 3 0 4. The result
    // is always a permutation.
    std::array<uint8_t, 9> list{0, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto draw = [&seed] { return rand_field15(rand_next(seed)) % 9u; };
    for (int pass = 0; pass < 10; ++pass) {
        const uint8_t x = list[1];
        // A first draw of 0 leaves the list as it was.
        if (draw() == 0) continue;
        // The place the old first entry moves to.
        uint64_t place = 0;
        // The chance of stopping grows with j: a draw below 2 gives place 1, a draw below 3 then
        // gives place 2, and so on up to place 7. The number of draws in a pass therefore varies.
        for (uint32_t j = 2; j <= 8 && place == 0; ++j)
            if (draw() < j) place = j - 1;
        if (place == 0) {
            // The drawn value is dropped, but the call still advances the seed; leaving it out
            // would shift every later random number taken from it.
            draw();
            place = 8;
        }
        const uint8_t first = list[0];
        // x leaves place 1; the entries from place 2 to `place` move one place forward.
        for (uint64_t i = 1; i < place; ++i) at(list, i) = at(list, i + 1);
        list[0] = x;
        at(list, place) = first;
    }
    std::array<uint8_t, 10> out{};
    std::copy(list.begin(), list.end(), out.begin());
    out[9] = 9;
    return out;
}

void dodiv_curtain_sheet_request(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const std::array<float, 3> p = dodiv_curtain_xyz(t[slot].position);
    const std::array<float, 3> hero = dodiv_curtain_xyz(ctx.hero.position);
    const float dx = p[0] - hero[0], dy = p[1] - hero[1], dz = p[2] - hero[2];
    const float dist = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // Full strength up to 48 units from the hero, then linear down to 0 at 80, as 0.03125 is 1/32.
    // At 64 units the fade is 0.5. Past 80 the value turns negative, but no draw is queued then.
    pvar_write_f32(t, slot, dsv::kFade, f(dist > 48.0f ? (80.0f - dist) * 0.03125f : 1.0f));
    // Written as a negated comparison so that a distance that is not a number also ends here.
    if (!(dist < 80.0f)) return;
    if (ctx.view != nullptr) {
        // The bounding sphere is centred half the stack's height above the position, because the
        // strands are stacked upwards from there. Strand width 6, count 8 and spacing 1 give
        // halves of 3 and 4 and a radius of 5. Without a view the test is skipped and the draw is
        // queued.
        const float half_width = dodiv_curtain_f32(t, slot, dsv::kStrandWidth) / 2.0f;
        const float half_height = static_cast<float>(dodiv_curtain_i32(t, slot, dsv::kCount)) *
                                  dodiv_curtain_f32(t, slot, dsv::kSpacing) / 2.0f;
        const float radius = host::sqrt_f32(std::abs(half_width * half_width + half_height * half_height));
        if (sphere_outside_view(*ctx.view, f(80.0f), {f(p[0]), f(p[1]), f(p[2] + half_height), f(radius)})) return;
    }
    const std::optional<uint16_t> row = unit_record_at(kDodivCurtainLevel, kDodivCurtainDrawAddress);
    if (!row) return;
    // The call word holds the unit row in its upper 16 bits and the kind of call in the lower
    // ones.
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBatches, slot));
}

namespace {

void dodiv_curtain_sheet_set_up(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The whole order is drawn whatever the count, so the number of random draws does not depend
    // on how many strands the sheet has.
    const std::array<uint8_t, 10> order = dodiv_curtain_display_order(ctx.seed);
    const int32_t count = dodiv_curtain_i32(t, slot, dsv::kCount);
    for (int32_t k = 0; k < std::min(count, int32_t{10}); ++k)
        pvar_write_u8(t, slot, dsv::kOrder + uint64_t(k), at(order, uint64_t(k)));
    MobyRecord& m = t[slot];
    // Turns the heading by a quarter and brings it back into -pi to pi with a single step. A
    // heading of 3 becomes 4.571 and then -1.712.
    float heading = h(formats::ps2_to_ieee(m.rotation.z)) + host::kPi / 2.0f;
    if (!(heading < host::kPi)) heading -= host::kTwoPi;
    else if (heading < -host::kPi) heading += host::kTwoPi;
    m.rotation.z = f(heading);
    m.state = 1;
    m.activation_distance = 96;
    m.flags |= 0x41;
    dodiv_curtain_put_i32(t, slot, dsv::kVoice, -1);
    // The draw hook scales the same 27 ticks for its divisor; both must match for the white fade
    // to start from an alpha of 255.
    dodiv_curtain_put_i32(t, slot, dsv::kCountdown, formats::ps2_scale_frames(ctx.game.frame_time_factor, 27));
}

void dodiv_curtain_sheet_hum(ServicesContext& ctx, uint64_t slot) {
    // Keeps one voice alive for the sheet. Since a voice number can pass to another owner, finding
    // the voice is not enough and the owner must be this slot; otherwise a new sound event is
    // pushed. Without a sound service, any stored number other than -1 counts as playing, so the
    // event is not pushed every tick.
    const int32_t voice = dodiv_curtain_i32(ctx.table, slot, dsv::kVoice);
    if (ctx.sound != nullptr) {
        const VoiceOwner v = sound_voice_query(ctx, voice);
        if (v.found && v.owner == slot) return;
    } else if (voice != -1) {
        return;
    }
    dodiv_curtain_put_i32(ctx.table, slot, dsv::kVoice, push_moby_event(ctx, 0, 4, slot));
}

}  // namespace

void dodiv_curtain_sheet_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, dsv::kBlock);
    // A sheet without strands has nothing to show and goes away in whatever state it is.
    if (dodiv_curtain_i32(ctx.table, slot, dsv::kStrands) == -1) {
        despawn_moby(ctx, slot);
        return;
    }
    switch (ctx.table[slot].state) {
        case 0:
            // The strands moby makes the same test in its own state 0, so both disappear under the
            // same condition.
            if (ctx.game.current_level == kDodivCurtainLevel && hero_body_override(ctx) == 1) {
                despawn_moby(ctx, slot);
                return;
            }
            dodiv_curtain_sheet_set_up(ctx, slot);
            return;
        case 1:
            dodiv_curtain_sheet_request(ctx, slot);
            dodiv_curtain_sheet_hum(ctx, slot);
            return;
        case 2: {
            const int32_t n = dodiv_curtain_i32(ctx.table, slot, dsv::kCountdown);
            // The countdown stops at 0, where the white has alpha 0. It drops before the draw is
            // queued, so with 27 ticks the first white frame has an alpha of about 245.
            dodiv_curtain_put_i32(ctx.table, slot, dsv::kCountdown, std::max(strict_sub(n, int32_t{1}), int32_t{0}));
            const int32_t voice = dodiv_curtain_i32(ctx.table, slot, dsv::kVoice);
            if (voice != -1 && ctx.sound != nullptr)
                ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
            // Clearing the number makes the release happen only once, although this state runs
            // every tick.
            dodiv_curtain_put_i32(ctx.table, slot, dsv::kVoice, -1);
            dodiv_curtain_sheet_request(ctx, slot);
            return;
        }
        default: return;
    }
}

// ---- The strands --------------------------------------------------------------------

namespace {

// Start timers are a group base plus a strand offset, in steps of about a quarter and a tenth of
// the 45-tick life. This spreads the renewals so that the strands do not all restart together.
// Group 1, strand 2 starts at 11 + 9 = 20.
constexpr std::array<int32_t, 4> kDodivCurtainTimerBases{0, 11, 23, 34};
constexpr std::array<int32_t, 10> kDodivCurtainTimerOffsets{0, 4, 9, 13, 18, 22, 27, 31, 36, 40};
constexpr int32_t kDodivCurtainStrandLife = 45;

// Starts a strand afresh: a straight line along y, point 0 at -1.25 and point 10 at 0, with a new
// small velocity for each inner point.
void dodiv_curtain_strand_lay(ServicesContext& ctx, uint64_t slot, uint64_t g, uint64_t s) {
    MobyArray& t = ctx.table;
    std::array<std::array<float, 3>, dtv::kPoints> r{};
    for (uint64_t p = 0; p < dtv::kPoints; ++p) {
        pvar_write_vec4(t, slot, dtv::point(g, s, p),
                        {ps2::kZero, f(static_cast<float>(p) * 0.125f - 1.25f), ps2::kZero, ps2::kOne});
        Ps2Vec v{};
        // The end points draw a random vector too, since the averages of their neighbours need it.
        ps2_rand_direction(ctx.seed, ps2::kZero, f(1.0f / 150.0f), v);
        at(r, p) = dodiv_curtain_xyz(to_ieee_lanes(v));
    }
    for (uint64_t p = 1; p + 1 < dtv::kPoints; ++p) {
        Ps2Vec v{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kZero};
        std::array<float, 3> sum{};
        // Averaging with both neighbours makes adjacent points drift alike, so the strand bends
        // smoothly and does not turn jagged.
        for (uint64_t l = 0; l < 3; ++l) sum[l] = (at(r, p - 1)[l] + at(r, p)[l] + at(r, p + 1)[l]) * 0.333f;
        v.x = f(sum[0]), v.y = f(sum[1]), v.z = f(sum[2]);
        pvar_write_vec4(t, slot, dtv::kVelocities + dtv::point(g, s, p), v);
    }
    dodiv_curtain_put_i32(t, slot, dtv::timer(g, s), kDodivCurtainStrandLife);
}

void dodiv_curtain_strand_drift(MobyArray& t, uint64_t slot, uint64_t g, uint64_t s) {
    // The two end points are skipped, which keeps the strand's ends pinned. The loop adds all four
    // lanes; w stays 1 because the laid velocities have w 0.
    for (uint64_t p = 1; p + 1 < dtv::kPoints; ++p)
        for (uint64_t l = 0; l < 4; ++l) {
            const uint64_t at_point = dtv::point(g, s, p) + 4 * l;
            const float v = dodiv_curtain_f32(t, slot, dtv::kVelocities + at_point);
            pvar_write_f32(t, slot, at_point, f(dodiv_curtain_f32(t, slot, at_point) + v));
        }
}

}  // namespace

void dodiv_curtain_strands_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, dtv::kBlock);
    MobyArray& t = ctx.table;
    if (t[slot].state == 0) {
        if (ctx.game.current_level == kDodivCurtainLevel && hero_body_override(ctx) == 1) {
            despawn_moby(ctx, slot);
            return;
        }
        for (uint64_t g = 0; g < dtv::kGroups; ++g)
            for (uint64_t s = 0; s < dtv::kStrands; ++s)
                dodiv_curtain_put_i32(t, slot, dtv::timer(g, s),
                                      at(kDodivCurtainTimerBases, g) + at(kDodivCurtainTimerOffsets, s));
        t[slot].state = 1;
        return;
    }
    if (t[slot].state != 1) return;
    // Adds a thirtieth per tick, so the texture runs through once in about 30 ticks. Taking off
    // exactly 1 keeps the fraction, and with it the place within the texture.
    float phase = dodiv_curtain_f32(t, slot, dtv::kPhase) + 0.033333335f;
    if (phase > 1.0f) phase = phase - 1.0f;
    pvar_write_f32(t, slot, dtv::kPhase, f(phase));
    for (uint64_t g = 0; g < dtv::kGroups; ++g)
        for (uint64_t s = 0; s < dtv::kStrands; ++s) {
            const int32_t timer = dodiv_curtain_i32(t, slot, dtv::timer(g, s));
            // A laid strand starts at 45, drifts for 44 ticks and is laid again on the 45th. Start
            // timers of 0 and 1 both lead to a lay on the first tick.
            if (timer > 1) {
                dodiv_curtain_put_i32(t, slot, dtv::timer(g, s), timer - 1);
                dodiv_curtain_strand_drift(t, slot, g, s);
            } else {
                dodiv_curtain_strand_lay(ctx, slot, g, s);
            }
        }
}

// ---- The draw hook ------------------------------------------------------------------

namespace {

// Puts the word together byte by byte, lowest first, so neither the alignment of the block nor the
// host's byte order matters.
float dodiv_curtain_block_f32(std::span<const uint8_t> block, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(block, offset + i)} << (8 * i);
    return h(formats::ps2_to_ieee(Ps2Float::from_bits(bits)));
}

int32_t dodiv_curtain_block_i32(std::span<const uint8_t> block, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(block, offset + i)} << (8 * i);
    return std::bit_cast<int32_t>(bits);
}

// Keeps only the low byte, so the value has to lie within 0 to 255 already: 256 would come out as
// 0.
uint32_t dodiv_curtain_alpha_byte(float v) { return wrapping_cast<uint32_t>(saturating_cast<int32_t>(v)) & 0xffu; }

}  // namespace

std::optional<FxPrimBatch> dodiv_curtain_sheet_draw(const MobyArray& table, const GameState& game, uint64_t slot) {
    // The slot, the link and both block sizes are checked before any field is read, because the
    // hook works on raw spans and does not extend the blocks itself. A failed check gives no batch
    // at all.
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& sheet = table[slot];
    if (sheet.pvars.size() < dsv::kBlock) return std::nullopt;
    const std::span<const uint8_t> sb = sheet.pvars;
    const int32_t link = dodiv_curtain_block_i32(sb, dsv::kStrands);
    if (!dodiv_curtain_valid(table, link)) return std::nullopt;
    const std::span<const uint8_t> tb = table[uint64_t(link)].pvars;
    if (tb.size() < dtv::kBlock) return std::nullopt;

    // The lower bound matters for the reserve below, where a negative count would turn into a huge
    // unsigned number.
    const int32_t count = std::clamp(dodiv_curtain_block_i32(sb, dsv::kCount), int32_t{0}, int32_t{32});
    const float half = dodiv_curtain_block_f32(sb, dsv::kStrandWidth) * 0.5f;
    const float spacing = dodiv_curtain_block_f32(sb, dsv::kSpacing);
    const float fade = dodiv_curtain_block_f32(sb, dsv::kFade);
    const float phase = dodiv_curtain_block_f32(tb, dtv::kPhase);
    const DodivCurtainRows r = dodiv_curtain_rows(sheet.rotation);
    const float full = std::max(static_cast<float>(formats::ps2_scale_frames(game.frame_time_factor, 27)), 1.0f);
    const bool fading_out = sheet.state == 2;
    const float white_alpha = static_cast<float>(dodiv_curtain_block_i32(sb, dsv::kCountdown)) * 255.0f / full;
    const std::array<float, 3> pos = dodiv_curtain_xyz(sheet.position);

    FxPrimBatch batch;
    batch.texture = kDodivCurtainTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    batch.prims.reserve(dtv::kGroups * (dtv::kPoints - 1) * uint64_t(count));
    // Maps a strand point into the world: scaled by half the strand width, then turned by the
    // sheet's rows. With strand width 4, a point at y 1.25 lies 2.5 units from the base along the
    // second row.
    const auto corner = [&](const std::array<float, 3>& b, float x, float y, float z) {
        std::array<float, 3> out{};
        for (uint64_t i = 0; i < 3; ++i) out[i] = b[i] + half * (x * r[0][i] + y * r[1][i] + z * r[2][i]);
        return out;
    };
    for (uint64_t g = 0; g < dtv::kGroups; ++g)
        for (uint64_t j = 0; j + 1 < dtv::kPoints; ++j)
            for (int32_t k = 0; k < count; ++k) {
                // Each segment covers a quarter of the texture. Segment 3 ends at 1.25 and segment
                // 4 starts at 0.25, exactly one texture width apart.
                const float a = static_cast<float>(j % 4 + 1) * 0.25f;
                // The order byte picks which strand appears at height k, and the remainder keeps
                // it among the ten strands of a group.
                const uint64_t s = at(sb, dsv::kOrder + uint64_t(k)) % 10u;
                const int32_t timer = dodiv_curtain_block_i32(tb, dtv::timer(g, s));
                const float tf = static_cast<float>(timer);
                // The blend factor is 1 for a strand just laid (timer 45), falls to 0 at timer 22
                // and climbs back to about 0.95 at timer 1. The colour thus moves from one end to
                // the other and back within a life.
                const float q = timer < 23 ? 1.0f - tf / 22.0f : (tf - 22.0f) / 23.0f;
                const uint32_t blend = rgba_lerp_ps2(f(q), 0x7FC04070u, 0x00FF0000u);
                const uint32_t colour =
                    fading_out ? (0x00FFFFFFu | dodiv_curtain_alpha_byte(white_alpha) << 24)
                               : ((blend & 0x00FFFFFFu) |
                                  dodiv_curtain_alpha_byte(static_cast<float>(blend >> 24) * (fade * fade)) << 24);
                const uint64_t pp = dtv::point(g, s, j), qq = dtv::point(g, s, j + 1);
                const float px = dodiv_curtain_block_f32(tb, pp), py = dodiv_curtain_block_f32(tb, pp + 4),
                            pz = dodiv_curtain_block_f32(tb, pp + 8);
                const float qx = dodiv_curtain_block_f32(tb, qq), qy = dodiv_curtain_block_f32(tb, qq + 4),
                            qz = dodiv_curtain_block_f32(tb, qq + 8);
                // Strand 0 sits one spacing above the sheet's position. The stacking goes along
                // world z, whatever the sheet's rotation, and all groups share the same heights.
                const std::array<float, 3> base{pos[0], pos[1], pos[2] + static_cast<float>(k + 1) * spacing};
                FxPrim prim;
                prim.uv = {{{phase + a, 0.0f}, {phase + a, 1.0f}, {phase + a + 0.25f, 0.0f}, {phase + a + 0.25f, 1.0f}}};
                // The corners go lower then upper at the first point, then the same at the second,
                // in the order of the uv pairs. The 0.05 offsets are scaled by the half width as
                // well.
                prim.corners = {corner(base, px, py, pz - 0.05f), corner(base, px, py, pz + 0.05f),
                                corner(base, qx, qy, qz - 0.05f), corner(base, qx, qy, qz + 0.05f)};
                prim.colours = {colour, colour, colour, colour};
                batch.prims.push_back(prim);
            }
    return batch;
}

}  // namespace qz::game
