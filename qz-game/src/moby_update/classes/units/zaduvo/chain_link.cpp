/*
 * Drives the pieces of a hanging chain as small state machines: state 0 sets a piece up, 1 hangs,
 * 2 counts down a release and 3 explodes and despawns it. Pieces refer to one another by table
 * indices kept in their pvars, so an index is range-checked before the table is read with it. A
 * scene_state of 1 is the release signal: a hanging piece that sees it enters state 2, and the end
 * of that countdown raises it on the neighbours, which carries the break along the chain. Damage
 * to the anchor feeds the same signal.
 */
#include "qz-game/src/moby_update/classes/units/zaduvo/chain_link.hpp"

#include <optional>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

using host_words::f;
namespace zcl = zaduvo_chain_link_pvar;
namespace zca = zaduvo_chain_anchor_pvar;

constexpr Ps2Float kZaduvoChainSpacing = f(1.3f);

// The blasts of a link and of the anchor.
constexpr ExplosionRecord kZaduvoChainLinkBlast{0.0f, 0.0f, 2.0f, 1.0f, 10.0f, 1.0f, 10.0f, 10, 5, 8, 1, 0, 0};
constexpr ExplosionRecord kZaduvoChainAnchorBlast{0.0f, 0.0f, 10.0f, 7.0f, 20.0f, 2.0f, 40.0f, 20, 9, 32, 1, 0, 0};

int32_t zaduvo_chain_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
int32_t zaduvo_chain_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
bool zaduvo_chain_class(uint16_t c) {
    return c == kZaduvoChainAnchorClass || c == kZaduvoChainLinkClass || c == kZaduvoChainHungClass;
}
bool zaduvo_chain_valid(const MobyArray& t, int32_t n) { return n >= 0 && uint64_t(n) < t.size(); }
bool zaduvo_chain_gone(const MobyArray& t, int32_t n) { return moby_state::is_removed(t[uint64_t(n)].state); }

Ps2Vec zaduvo_chain_words(const HostVec4& v) { return {f(v[0]), f(v[1]), f(v[2]), f(v[3])}; }

Ps2Float zaduvo_chain_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const Ps2Float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return ps2_sqrt((dx * dx + dy * dy) + dz * dz);
}

// The progress byte sits 57 past the removal number: removal 3 looks at byte 60. The sum is made
// in 64 bits so it cannot overflow, and a number that lands outside level_bytes counts as not
// removed.
bool zaduvo_chain_removed_before(const ServicesContext& ctx, int32_t removal) {
    if (removal == -1) return false;
    const int64_t at = int64_t(removal) + 57;
    return at >= 0 && uint64_t(at) < ctx.game.level_bytes.size() && ctx.game.level_bytes[uint64_t(at)] != 0;
}

// A valid, present chain piece gets the release and the full update distance.
void zaduvo_chain_pass_release(MobyArray& t, int32_t n) {
    if (!zaduvo_chain_valid(t, n) || zaduvo_chain_gone(t, n) || !zaduvo_chain_class(t[uint64_t(n)].class_id)) return;
    t[uint64_t(n)].scene_state = 1;
    t[uint64_t(n)].activation_distance = 255;
}

// The moby a release is handed to, when it waits in state 1.
void zaduvo_chain_hand_on(MobyArray& t, int32_t n) {
    // Unlike zaduvo_chain_pass_release this takes a moby of any class, but one in another state
    // keeps its scene_state.
    if (zaduvo_chain_valid(t, n) && t[uint64_t(n)].state == 1) t[uint64_t(n)].scene_state = 1;
}

// The link's end flag as its upper neighbour reads it.
bool zaduvo_chain_pulls(const MobyArray& t, uint64_t n) {
    // 105 is kEnd + 1: a moby whose pvars are too short to hold the end byte counts as pulling,
    // and the size test comes first to keep the read in range.
    return t[n].pvars.size() < 105 || t[n].pvars[zcl::kEnd] == 0;
}

bool zaduvo_chain_working_tick(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    // Within 32 of the view an always-active link works on each tick; the others take one tick in
    // eight, picked by spawn_id so the work is spread. A spawn_id of 13 gives 13 & 7 = 5, so
    // frames 5, 13 and 21.
    if (m.always_active != 0 && !(zaduvo_chain_gap(m.position, ctx.view_position) > f(32.0f))) return true;
    return (ctx.frame & 7u) == (wrapping_cast<uint32_t>(int32_t{m.spawn_id}) & 7u);
}

// Moves the link toward q so that it ends 1.3 from it (0.7 of the way).
void zaduvo_chain_pull(MobyRecord& m, const Ps2Vec& q) {
    const Ps2Vec e{q.x - m.position.x, q.y - m.position.y, q.z - m.position.z, ps2::kZero};
    const Ps2Float len = ps2_sqrt((e.x * e.x + e.y * e.y) + e.z * e.z);
    if (len == ps2::kZero) return;
    // With len 2.3 the excess is 1.0, so the link moves 0.7 and ends 1.6 away. Below 1.3 the
    // factor turns negative and pushes the link off: from 0.3 it ends at 1.0.
    const Ps2Float k = ((len - kZaduvoChainSpacing) * f(0.7f)) / len;
    m.position.x = m.position.x + e.x * k;
    m.position.y = m.position.y + e.y * k;
    m.position.z = m.position.z + e.z * k;
}

void zaduvo_chain_link_place(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (zaduvo_chain_removed_before(ctx, static_cast<int8_t>(t[row].pvars[zcl::kRemoval]))) {
        despawn_moby(ctx, row);
        return;
    }
    // The upper neighbour is sought where this link's joint 0 stands, against the other pieces'
    // positions; the search below mirrors it, from this link's position to the others' joint 0. An
    // index other than -1 already in the pvars is kept.
    if (zaduvo_chain_i32(t, row, zcl::kPrevious) == -1) {
        const ZaduvoChainFound p = zaduvo_chain_link_find(ctx, row, zaduvo_chain_words(moby_joint_world(ctx, row, 0)),
                                                          false, 0);
        if (p.found) pvar_write_u32(t, row, zcl::kPrevious, wrapping_cast<uint32_t>(p.index));
        else bump_named_counter(ctx.game, kZaduvoChainNoPrevious);
    }
    if (zaduvo_chain_i32(t, row, zcl::kNext) == -1) {
        const ZaduvoChainFound n = zaduvo_chain_link_find(ctx, row, t[row].position, true, 0);
        if (n.found) pvar_write_u32(t, row, zcl::kNext, wrapping_cast<uint32_t>(n.index));
        else bump_named_counter(ctx.game, kZaduvoChainNoNext);
    }
    // The state moves on even when a search failed, so the index stays -1 and the search is not
    // repeated.
    t[row].state = 1;
}

void zaduvo_chain_link_hang(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Everything below waits for a working tick, so a release raised in between is noticed at the
    // next one.
    if (!zaduvo_chain_working_tick(ctx, row)) return;
    const int32_t p = zaduvo_chain_i32(t, row, zcl::kPrevious);
    const int32_t n = zaduvo_chain_i32(t, row, zcl::kNext);
    const bool p_counts = zaduvo_chain_valid(t, p) && !zaduvo_chain_gone(t, p);
    bool n_counts = false;
    if (n != -1) {
        if (!zaduvo_chain_valid(t, n) || zaduvo_chain_gone(t, n)) {
            t[row].pvars[zcl::kEnd] = 0;
        } else {
            n_counts = true;
            // Pulling spreads upward: once the link below pulls, this one drops its end flag and
            // may pull too.
            if (zaduvo_chain_pulls(t, uint64_t(n))) t[row].pvars[zcl::kEnd] = 0;
        }
    }
    // A link works between a present upper neighbour and a present link below it. With the hung
    // object, a removed piece or nothing below, it takes the else branch, marks itself as an end
    // and keeps its place.
    if (p_counts && t[row].pvars[zcl::kEnd] == 0 && n_counts && t[uint64_t(n)].class_id == kZaduvoChainLinkClass) {
        if (zaduvo_chain_pulls(t, uint64_t(n))) {
            const Ps2Vec above = t[uint64_t(p)].position, below = t[uint64_t(n)].position;
            // The pull toward the lower neighbour starts from where the first pull left the link,
            // so swapping the two gives another resting place.
            zaduvo_chain_pull(t[row], above);
            zaduvo_chain_pull(t[row], below);
            t[row].position.z = t[row].position.z - f(0.0027222226f);
        }
        zaduvo_chain_link_aim(t, row, t[uint64_t(p)].position, f(0.1f));
    } else {
        t[row].pvars[zcl::kEnd] = 1;
    }
    if (t[row].scene_state != 1) return;
    // The kPasses moby is signalled at once, while the neighbours wait until the countdown in
    // zaduvo_chain_link_fall ends.
    zaduvo_chain_hand_on(t, zaduvo_chain_i32(t, row, zcl::kPasses));
    pvar_write_u16(t, row, zcl::kFall, wrapping_cast<uint16_t>(zaduvo_chain_frames(ctx, 10)));
    t[row].state = 2;
    t[row].activation_distance = 255;
}

void zaduvo_chain_link_fall(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].activation_distance = 255;
    const int32_t p = zaduvo_chain_i32(t, row, zcl::kPrevious);
    const uint16_t timer = pvar_read_u16(t, row, zcl::kFall);
    if (zaduvo_chain_valid(t, p) && !zaduvo_chain_gone(t, p)) {
        const Ps2Vec q = t[uint64_t(p)].position;
        MobyRecord& m = t[row];
        // Puts the link back at 1.3 from its upper neighbour along the line they already form, so
        // it stays attached while sinking. When both share one point the step is skipped, since
        // there is no direction to keep.
        const Ps2Vec d{m.position.x - q.x, m.position.y - q.y, m.position.z - q.z, ps2::kZero};
        const Ps2Float len = ps2_sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
        if (len != ps2::kZero) {
            const Ps2Float k = kZaduvoChainSpacing / len;
            m.position.x = q.x + d.x * k;
            m.position.y = q.y + d.y * k;
            m.position.z = q.z + d.z * k;
        }
        // The drop grows as the timer runs down: with 10 scaled frames it is 3 at timer 10 and 12
        // at timer 1, which lowers the link by about 0.016 and 0.065.
        const int32_t drop = zaduvo_chain_frames(ctx, 10) - int32_t(timer) + 3;
        m.position.z = m.position.z - f(0.005444445f) * ps2_int_to_float(drop);
        zaduvo_chain_link_aim(t, row, q, f(0.5f));
    }
    if (timer > 1) {
        pvar_write_u16(t, row, zcl::kFall, uint16_t(timer - 1));
        return;
    }
    pvar_write_u16(t, row, zcl::kFall, 0);
    // Both directions get the release, so a break at any point runs up and down the chain. A
    // neighbour already in state 2 or 3 is unaffected, as those states do not read scene_state.
    zaduvo_chain_pass_release(t, p);
    zaduvo_chain_pass_release(t, zaduvo_chain_i32(t, row, zcl::kNext));
    t[row].state = 3;
}

void zaduvo_chain_blow(ServicesContext& ctx, uint64_t row, const ExplosionRecord& blast) {
    explode_at(ctx, blast, row, ctx.table[row].position, 0);
    despawn_moby(ctx, row);
}

void zaduvo_chain_stop_hum(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = zaduvo_chain_i32(ctx.table, row, zca::kVoice);
    if (voice >= 0 && ctx.sound != nullptr) {
        // The voice is released only while this row still owns it, since the number alone could by
        // now name another moby's sound. The stored word becomes -1 in either case.
        const VoiceOwner o = sound_voice_query(ctx, voice);
        if (o.found && o.owner == row) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    }
    pvar_write_u32(ctx.table, row, zca::kVoice, wrapping_cast<uint32_t>(-1));
}

}  // namespace

ZaduvoChainFound zaduvo_chain_link_find(const ServicesContext& ctx, uint64_t self, const Ps2Vec& point, bool by_joint,
                                        uint32_t joint) {
    const MobyArray& t = ctx.table;
    Ps2Float best = f(1e9f);
    ZaduvoChainFound nearest;
    for (uint64_t s = 0; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        if (s == self || m.state > 252 || !zaduvo_chain_class(m.class_id)) continue;
        const Ps2Vec at = by_joint ? zaduvo_chain_words(moby_joint_world(ctx, s, joint)) : m.position;
        const Ps2Float d = zaduvo_chain_gap(point, at);
        if (d < best) {
            best = d;
            nearest = {true, s};
        }
    }
    if (!nearest.found) return {};
    // The distance test is applied to the nearest piece alone: a link at 0.8 hides a hung object
    // at 5, and the result is not found although 5 is within 10. A failed result may still carry
    // the nearest index, so callers must look at found.
    const bool close = best < f(0.5f) || (t[nearest.index].class_id == kZaduvoChainHungClass && best < f(10.0f));
    return close ? nearest : ZaduvoChainFound{false, nearest.index};
}

void zaduvo_chain_link_aim(MobyArray& table, uint64_t row, const Ps2Vec& point, Ps2Float factor) {
    MobyRecord& m = table[row];
    const Ps2Float dx = point.x - m.position.x, dy = point.y - m.position.y, dz = point.z - m.position.z;
    const Ps2Float across = ps2_sqrt(dx * dx + dy * dy);
    const Ps2Float pitch_to = -ps2_atan2(across, dz);
    // The difference is wrapped before it is scaled, which makes the turn take the short way
    // round: from 3.0 toward -3.0 it is 0.28, not -6.0, and a factor of 0.1 gives 3.03.
    m.rotation.y = wrap_angle_pi(m.rotation.y + factor * wrap_angle_pi(pitch_to - m.rotation.y));
    const Ps2Float heading_to = ps2_atan2(dx, dy);
    m.rotation.z = wrap_angle_pi(m.rotation.z + factor * wrap_angle_pi(heading_to - m.rotation.z));
}

void zaduvo_chain_anchor_damage(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // State 3 means the blast is already due, so further hits are ignored while the flash keeps
    // ticking.
    if (t[row].state != 3) {
        DamageRecord none;
        none.source_kind = kNoHitKind;
        std::optional<DamageRecord> hit;
        const bool in_ring = t[row].damage_slot < ctx.game.damage_table.records.size();
        if (const std::optional<uint8_t> e =
                in_ring ? damage_current_entry(t, ctx.game.damage_table, row) : std::optional<uint8_t>{}) {
            const DamageRecord& rec = at(ctx.game.damage_table.records, *e);
            // Hits without a bit of this mask are dropped, and the reaction then runs on the blank
            // record, as it does on a tick without a hit.
            if ((wrapping_cast<uint32_t>(rec.hit_kind) & 0x330000u) != 0) hit = rec;
            else t[row].damage_slot = 255;
        }
        HitReaction r;
        creature_hit_react(r, ctx, row, hit ? *hit : none, zca::kHit, 0, 4);
        // Emptying the health first makes the comparison below succeed for a damage of 0 as well.
        if (r.step == 1 || r.step == 2) pvar_write_f32(t, row, zca::kHealth, ps2::kZero);
        if (r.response > 1) {
            const Ps2Float health = pvar_read_word(t, row, zca::kHealth);
            // Damage equal to the health destroys: health 5 with damage 5 ends here, while damage
            // 3 leaves 2.
            if (r.damage >= health) {
                pvar_write_f32(t, row, zca::kHealth, ps2::kZero);
                t[row].flags = uint16_t(t[row].flags & ~uint16_t{0x1000});
                zaduvo_chain_pass_release(t, zaduvo_chain_i32(t, row, zca::kFirstLink));
                moby_on_destroyed(ctx, row, 0, -1);
                pvar_write_u8(t, row, zca::kFlashRed, 120);
                creature_flash_start(ctx, row, zca::kFlash);
                t[row].state = 3;
            } else {
                pvar_write_f32(t, row, zca::kHealth, health - r.damage);
                pvar_write_u8(t, row, zca::kFlashRed, 250);
                pvar_write_u16(t, row, zca::kStagger, wrapping_cast<uint16_t>(zaduvo_chain_frames(ctx, 60)));
                creature_flash_start(ctx, row, zca::kFlash);
            }
        }
        t[row].damage_slot = 255;
    }
    creature_flash_tick(ctx, row, zca::kFlash);
}

void zaduvo_chain_link_update(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < zcl::kBlock) return;
    switch (ctx.table[row].state) {
    case 0: zaduvo_chain_link_place(ctx, row); return;
    case 1: zaduvo_chain_link_hang(ctx, row); return;
    case 2: zaduvo_chain_link_fall(ctx, row); return;
    case 3: zaduvo_chain_blow(ctx, row, kZaduvoChainLinkBlast); return;
    default: return;
    }
}

void zaduvo_chain_anchor_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zca::kBlock) return;
    // A hit that destroys the anchor releases its first link now; the
    // anchor itself explodes on its next tick.
    const uint8_t state = t[row].state;
    zaduvo_chain_anchor_damage(ctx, row);
    switch (state) {
    case 0:
        if (zaduvo_chain_removed_before(ctx, static_cast<int16_t>(pvar_read_u16(t, row, zca::kRemoval)))) {
            despawn_moby(ctx, row);
            return;
        }
        pvar_write_u32(t, row, zca::kVoice, wrapping_cast<uint32_t>(-1));
        t[row].state = 1;
        return;
    case 1:
        // Tried on one tick in eight by row, so a request that returned -1 is repeated eight ticks
        // later. Row 9 gives 8 & 7 = 0, so frames 0, 8 and 16.
        if ((ctx.frame & 7u) == ((row - 1) & 7u) && zaduvo_chain_i32(t, row, zca::kVoice) == -1)
            pvar_write_u32(t, row, zca::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 1, 4, row)));
        if (t[row].scene_state != 1) return;
        zaduvo_chain_hand_on(t, zaduvo_chain_i32(t, row, zca::kPasses));
        pvar_write_u16(t, row, zca::kFall, wrapping_cast<uint16_t>(zaduvo_chain_frames(ctx, 10)));
        zaduvo_chain_stop_hum(ctx, row);
        t[row].state = 2;
        t[row].activation_distance = 255;
        return;
    case 2: {
        const uint16_t timer = pvar_read_u16(t, row, zca::kFall);
        if (timer > 1) {
            pvar_write_u16(t, row, zca::kFall, uint16_t(timer - 1));
            return;
        }
        pvar_write_u16(t, row, zca::kFall, 0);
        // The first link gets its release one tick before the anchor blows, because state 3 is
        // acted on at the next update.
        zaduvo_chain_pass_release(t, zaduvo_chain_i32(t, row, zca::kFirstLink));
        t[row].state = 3;
        return;
    }
    case 3: zaduvo_chain_blow(ctx, row, kZaduvoChainAnchorBlast); return;
    default: return;
    }
}

}  // namespace qz::game
