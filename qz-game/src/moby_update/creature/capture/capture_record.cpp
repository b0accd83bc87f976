/*
 * Maps a moby's class to a capture kind, the kind to a static profile, and the profile to the
 * place of the capture record in the moby's private variables. The state operations build on that
 * chain: capture_set_held switches the moby's own state, while capture_drop and capture_release
 * end a capture. Two states are involved and must not be confused: the moby's state byte, and the
 * record state at kState inside the private variables. Code that touches the record first asks
 * capture_record_offset, which also proves that the block is long enough.
 */
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::game {

namespace {

// The profiles hold spans over these two arrays, so they need static storage.
constexpr uint8_t kStates7[] = {2, 4, 5, 6, 14, 15, 16, 20};
constexpr uint8_t kStates9[] = {8, 9, 12, 13, 16};

using Anims = std::array<uint8_t, 9>;

CaptureProfile row(uint64_t offset, uint8_t held, uint8_t restore, Anims anims) {
    CaptureProfile p;
    p.record_offset = offset;
    p.held_state = held;
    p.restore_state = restore;
    p.phase_anims = anims;
    return p;
}

// Entries 0 to 13 are indexed by kind. Entry 14 is a second form of kind 1, which
// capture_profile_of_kind reaches by class instead of by number.
std::array<CaptureProfile, 15> build_table() {
    std::array<CaptureProfile, 15> t{};
    t[0] = row(96, 7, 1, {2, 2, 2, 9, 4, 10, 10, 6, 4});
    t[0].fire_event = 2;
    t[1] = row(192, 14, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    t[1].required_class = 866;
    t[1].blocked_state = 8;
    t[2] = row(224, 5, 1, {2, 2, 2, 0, 0, 0, 0, 0, 0});
    t[2].fire_event = 1;
    t[3] = row(208, 9, 5, {4, 4, 4, 0, 0, 0, 0, 0, 0});
    t[4] = row(96, 4, 4, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    t[4].landing_state = 5;
    t[4].restore_saved = true;
    t[4].release_mode = 1;
    t[5] = row(96, 7, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    t[6] = row(96, 5, 1, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    t[6].release_mode = 2;
    t[7] = row(96, 20, 20, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    t[7].allowed_states = kStates7;
    t[7].restore_saved = true;
    t[7].release_mode = 1;
    t[8] = row(96, 9, 1, {0, 0, 0, 10, 2, 11, 11, 7, 2});
    t[8].variant = 1;
    t[9] = row(96, 16, 8, {4, 4, 4, 2, 2, 2, 2, 2, 2});
    t[9].allowed_states = kStates9;
    t[9].release_anim = CaptureProfile::ReleaseAnim{0, 10};
    t[10] = row(96, 8, 1, {3, 3, 3, 10, 11, 11, 11, 11, 11});
    t[10].variant = 2;
    t[11] = row(384, 9, 1, {1, 1, 1, 9, 0, 11, 11, 10, 0});
    t[11].fire_event = 1;
    t[12] = row(96, 12, 6, {9, 9, 9, 11, 12, 11, 11, 11, 2});
    t[12].release_anim = CaptureProfile::ReleaseAnim{7, 10};
    t[13] = row(208, 7, 2, {1, 1, 1, 4, 4, 4, 4, 4, 4});
    t[13].landing_state = 8;
    // Kind 1 for a moby of class 866 itself.
    t[14] = t[1];
    // Copied once kind 1 is complete, so the required class and blocked state carry over; only
    // phases 3 to 8 differ, with sequence 6 in place of 1.
    t[14].phase_anims = {1, 1, 1, 6, 6, 6, 6, 6, 6};
    return t;
}

// Built on first use and kept for the life of the program, so the pointers and the span handed out
// stay valid.
const std::array<CaptureProfile, 15>& table() {
    static const std::array<CaptureProfile, 15> t = build_table();
    return t;
}

// Indexed by the record's variant number, then by phase; these replace the profile's own
// sequences.
constexpr std::array<Anims, 3> kVariantAnims = {{
    {0, 0, 0, 7, 2, 8, 8, 6, 2},
    {5, 5, 5, 7, 3, 8, 8, 2, 3},
    {1, 1, 1, 9, 0, 11, 11, 10, 0},
}};

}  // namespace

std::span<const CaptureProfile> capture_profile_table() { return table(); }

uint8_t capture_kind(const ServicesContext& ctx, uint64_t row) {
    const uint16_t class_id = ctx.table[row].class_id;
    const auto& kinds = ctx.game.capture_kinds;
    // A map with entries replaces the built-in list entirely: if it lacks class 577, that class
    // has no kind, although the list below would give 0.
    if (!kinds.empty()) {
        const auto it = kinds.find(class_id);
        return it == kinds.end() ? kNoCaptureKind : it->second;
    }
    switch (class_id) {
        case 577: return 0;
        case 572:
        case 866: return 1;
        case 270: return 2;
        default: return kNoCaptureKind;
    }
}

const CaptureProfile* capture_profile_of_kind(uint8_t kind, uint16_t class_id) {
    // Turns away kNoCaptureKind (255) and also 14, so the extra row cannot be reached by its
    // index.
    if (kind > 13) return nullptr;
    if (kind == 1 && class_id == 866) return &table()[14];
    return &table()[kind];
}

const CaptureProfile* capture_profile(const ServicesContext& ctx, uint64_t row) {
    return capture_profile_of_kind(capture_kind(ctx, row), ctx.table[row].class_id);
}

std::optional<uint64_t> capture_record_offset(const ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    if (moby_state::is_removed(m.state)) return std::nullopt;
    if (m.pvars.empty() || m.hero_candidate != 1) return std::nullopt;
    const CaptureProfile* p = capture_profile(ctx, row);
    // The whole record must fit: at offset 96 the block needs at least 96 + 176 = 272 bytes, at
    // offset 384 it needs 560.
    if (p == nullptr || m.pvars.size() < p->record_offset + capture_field::kSize) return std::nullopt;
    return p->record_offset;
}

uint8_t capture_anim(const ServicesContext& ctx, uint64_t row, uint32_t phase) {
    const CaptureProfile* p = capture_profile(ctx, row);
    if (p == nullptr) return 0;
    if (const auto base = capture_record_offset(ctx, row)) {
        const uint32_t word = pvar_read_u32(ctx.table, row, *base + capture_field::kVariantWord);
        // A word below the base wraps to a large number, so one comparison checks both ends. The
        // word 0x5E050001 gives v = 1, and phase 3 then reads sequence 7 from the second row.
        const uint32_t v = wrapping_sub(word, kCaptureVariantBase);
        if (v <= 2) return at(at(kVariantAnims, v), phase);
    }
    return at(p->phase_anims, phase);
}

std::optional<uint16_t> capture_state(const ServicesContext& ctx, uint64_t row) {
    const auto base = capture_record_offset(ctx, row);
    if (!base) return std::nullopt;
    return pvar_read_u16(ctx.table, row, *base + capture_field::kState);
}

}  // namespace qz::game

namespace qz::game {

namespace {

using creature_host::scaled_frames;

void play_if_new(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    moby_play_anim_if_new(ctx, row, sequence, 0, blend);
}

}  // namespace

void play_anim_if_new_blend3(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    play_if_new(ctx, row, sequence, scaled_frames(ctx, 3));
}

uint32_t capture_set_held(ServicesContext& ctx, uint64_t row, const CaptureProfile& profile, uint32_t taken) {
    MobyRecord& m = ctx.table[row];
    if (taken != 0) {
        // Saved only on entry. A repeated call while the creature is held would otherwise
        // overwrite the saved state with the held state itself.
        if (!profile.allowed_states.empty() && m.state != profile.held_state) m.scene_state = m.state;
        m.state = profile.held_state;
        return taken;
    }
    // If something else has already moved the moby out of the held state, that newer state is kept
    // and no release animation plays.
    if (m.state == profile.held_state) {
        m.state = profile.restore_saved ? m.scene_state : profile.restore_state;
        if (profile.release_anim)
            play_if_new(ctx, row, profile.release_anim->sequence, scaled_frames(ctx, profile.release_anim->blend_frames));
    }
    return 0;
}

bool capture_drop(ServicesContext& ctx, uint64_t row) {
    const auto base = capture_record_offset(ctx, row);
    if (!base) return false;
    const uint16_t state = pvar_read_u16(ctx.table, row, *base + capture_field::kState);
    // Only the record states pulled, lifted and drawn in (1 to 3) go on to be dropped; the others
    // are left untouched, and stored is the one that answers true.
    if (state == capture_state_value::kFree || state > capture_state_value::kDrawnIn)
        return state == capture_state_value::kStored;
    // A creature being drawn in may have a weapon slot reserved. The slot is freed and the
    // incoming count lowered, but not below zero, so the reservation does not outlive the drop.
    if (state == capture_state_value::kDrawnIn) {
        const uint16_t slot = pvar_read_u16(ctx.table, row, *base + capture_field::kSlot);
        if (slot != 0xFFFF) {
            HeldEnemyState& held = ctx.game.held_enemies;
            if (slot <= 9) held.slots[slot] = 0;
            if (held.incoming_count > 0) held.incoming_count -= 1;
        }
    }
    play_if_new(ctx, row, capture_anim(ctx, row, capture_phase::kDropped), scaled_frames(ctx, 10));
    pvar_write_u16(ctx.table, row, *base + capture_field::kState, capture_state_value::kDropped);
    return false;
}

void release_reset_kind6(ServicesContext& ctx, uint64_t row) {
    if (ctx.table[row].pvars.size() < 564) return;
    ctx.table[row].state = 3;
    pvar_write_f32(ctx.table, row, 512, Ps2Float::from_host(4.0f));
    pvar_write_f32(ctx.table, row, 520, Ps2Float::from_host(0.5f));
    play_if_new(ctx, row, 2, 3);
    // Offset 200 is the kind-6 record's state (96 + 104), so this sets it back to free, replacing
    // the dropped value that capture_drop may have written just before.
    pvar_write_u16(ctx.table, row, 200, 0);
}

void capture_release(ServicesContext& ctx, uint64_t row) {
    const CaptureProfile* profile = capture_profile(ctx, row);
    if (profile == nullptr) return;
    capture_drop(ctx, row);
    MobyRecord& m = ctx.table[row];
    // The drop above has already happened; in these two states the creature merely keeps its own
    // state.
    if (profile->variant == 2 && (m.state == 9 || m.state == 11)) return;
    switch (profile->release_mode) {
        case 0: m.state = profile->held_state; break;
        case 1: break;
        default: release_reset_kind6(ctx, row); break;
    }
}

void capture_land_state(ServicesContext& ctx, uint64_t row, uint8_t state) {
    ctx.table[row].state = state;
    // A moby already heading for sequence 0 is not restarted.
    if (ctx.table[row].anim.target_sequence != 0) moby_play_anim(ctx, row, 0, 0, scaled_frames(ctx, 10));
    MobyRecord& m = ctx.table[row];
    m.always_active = 0;
    m.kept_in_grid = 0;
    // Clears the one flag and sets the other in a single write, leaving the remaining bits as they
    // were.
    m.flags = static_cast<uint16_t>((m.flags & ~moby_flag::kCollected) | moby_flag::kSimple);
}

}  // namespace qz::game
