// The hologram terminal of the props.
#include <cstdint>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/props.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

using creature_host::finite_or_limit;

// The half and full turn used to fold the facing angle in terminal_usable.
constexpr float kTermPi = 3.1415927f;
constexpr float kTermTwoPi = 6.2831855f;
constexpr uint16_t kHidden = 0x0001;  // the moby is not drawn

float terminal_read(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return pvar_read_word(t, slot, offset).to_host();
}
void terminal_write(MobyArray& t, uint64_t slot, uint64_t offset, float v) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(v));
}

// The hologram's slot when the terminal's word names one in the table.
std::optional<uint64_t> terminal_hologram(const MobyArray& t, uint64_t slot) {
    // The private word holds the slot plus one, so 0 can mean that there is no hologram: word 1 is
    // slot 0. A word past the end of the table also gives nothing, so callers need only test the
    // optional.
    const uint32_t word = pvar_read_u32(t, slot, terminal_pvar::kHologram);
    if (word == 0 || uint64_t{word} - 1 >= t.size()) return std::nullopt;
    return uint64_t{word} - 1;
}

// Runs once, from the update's start state. The state goes to idle before the spawn is tried, so a
// failed spawn is not tried again on the next tick; the hologram word is then 0 and the later
// ticks work without one.
void terminal_start(ServicesContext& ctx, uint64_t slot) {
    using namespace terminal_pvar;
    MobyArray& t = ctx.table;
    t[slot].state = terminal_state::kIdle;
    terminal_write(t, slot, kSpareA, 0.0f);
    terminal_write(t, slot, kSpareB, 0.0f);
    const SlotSpawn s = spawn_moby(ctx, kHologramClass);
    if (!s.taken) {
        pvar_write_u32(t, slot, kHologram, 0);
        return;
    }
    pvar_write_u32(t, slot, kHologram, wrapping_cast<uint32_t>(strict_add(s.slot, uint64_t{1})));
    MobyRecord& h = t[s.slot];
    h.flags = static_cast<uint16_t>(h.flags | moby_flag::kNoUpdate);
    h.spawn_mark = 64;
    const Ps2Vec& p = t[slot].position;
    // The hologram hangs 2.95 above the terminal. Its size word starts at 0, so it grows from
    // nothing when the terminal first wakes.
    t[s.slot].position = {p.x, p.y, Ps2Float::from_host(p.z.to_host() + 2.95f), Ps2Float::from_host(p.w.to_host() + 0.0f)};
    t[s.slot].reserved_byte = 32;
    terminal_write(t, slot, kSize, 0.0f);
    joint_manip_install(ctx, s.slot, 0, slot, kJoint0);
    joint_manip_install(ctx, s.slot, 1, slot, kJoint1);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
}

// The hero may use the terminal: on foot and free to act, close in front
// of it, its prompt shown, the terminal in its awake pose and Triangle
// pressed.
bool terminal_usable(ServicesContext& ctx, uint64_t slot, float dx, float dy, float h, float v) {
    const HeroRecord& hero = ctx.hero;
    if (hero.state == 50 || hero.state == 29) return false;
    if (hero.active_body != 0) return false;
    if (!(hero.state_kind < 2 || hero.state == 3)) return false;
    // Both tests are written so that a NaN distance fails them. These limits lie well inside the
    // waking range of the update.
    if (!(v <= 2.0f && h <= 4.0f)) return false;
    // dx and dy run from the hero to the terminal, so this is the angle between his yaw and the
    // way to it. The remainder may be negative, so it is first lifted into one turn, then folded
    // to 0..pi: yaw 3.0 against direction -3.0 gives 6.0, folded to about 0.28. Up to a quarter
    // turn passes.
    float d = host::fmod_f32(finite_or_limit(hero.rotation.z.to_host()) - host::atan2_f32(dy, dx), kTermTwoPi);
    if (d < 0.0f) d = d + kTermTwoPi;
    if (d > kTermPi) d = kTermTwoPi - d;
    if (!(d <= 1.5707964f)) return false;
    // Asking for the prompt has an effect of its own, so it comes after the state, range and
    // facing tests. The pose and button tests follow it, so the prompt can show before the
    // terminal may be used.
    if (show_message_text(ctx.game, 1, kTerminalPromptText) == 0) return false;
    if (ctx.table[slot].anim.current_sequence != 1) return false;
    return (hero.input.pad.pressed & 0x10u) != 0;
}

// Setting the used state last is what makes this happen once: the next update takes its early
// return for that state and never reaches the usable test again.
void terminal_use(ServicesContext& ctx, uint64_t slot) {
    ctx.game.message_requests.push_back({0, 0, 1, slot});
    flow_close_help(ctx.game.help_state);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    HeroOverride o;
    o.kind = flow_override::kState;
    o.byte_arg = 1;
    o.word_arg = 100;
    hero_snapshot_add_override(s, o);
    // Holds the hero's camera while the scene takes him over.
    HeroSnapshot& held = hero_snapshot_refresh(ctx);
    held.camera_flag = 1;
    held.camera_flag_value = 1;
    ctx.table[slot].state = terminal_state::kUsed;
}

}  // namespace

void terminal_update(ServicesContext& ctx, uint64_t slot) {
    using namespace terminal_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, kLength);

    // The pulse is one value in the game state, not one per terminal, so each terminal updated in
    // a tick moves it on by another 0.05. It jumps from 3.14 to -3.14, where the sine is near 0 on
    // both sides, so the colour shows no step.
    float pulse = ctx.game.terminal_pulse.to_host() + 0.05f;
    if (pulse > 3.14f) pulse = -3.14f;
    ctx.game.terminal_pulse = Ps2Float::from_host(pulse);
    // The level lies in -48..48 and is added to 0x60 in each of the three low bytes, which keeps
    // them equal and within 0x30..0x90 without a carry between them. Level 48 gives 0x80909090.
    const int32_t level = saturating_cast<int32_t>(host::sin_f32(pulse) * 48.0f);
    t[slot].colour_override =
        wrapping_cast<uint32_t>(strict_add(strict_mul(level, int32_t{0x010101}), int32_t{0x606060})) | 0x80000000u;

    if (t[slot].state == terminal_state::kStart) {
        terminal_start(ctx, slot);
        // Only a failed spawn ends the tick here; after a good one the new hologram is handled
        // below in the same tick.
        if (pvar_read_u32(t, slot, kHologram) == 0) return;
    }
    const std::optional<uint64_t> hologram = terminal_hologram(t, slot);
    // A used terminal keeps its hologram at scale 0 and leaves before the deferred call and the
    // waking test, so nothing here wakes it again.
    if (t[slot].state == terminal_state::kUsed) {
        terminal_write(t, slot, kSize, 0.0f);
        if (hologram) {
            t[*hologram].scale = ps2::kZero;
            moby_refresh_grid(ctx.game, ctx.table, ctx.classes, *hologram);
        }
        return;
    }
    if (t[slot].state != terminal_state::kIdle && t[slot].state != terminal_state::kAwake) return;

    // The size moves by 0.1 a tick, down when idle and up when awake, so a full change takes about
    // ten ticks. It is tested before the step and may pass either end by less than one step.
    // Hiding waits until the shrinking is done, and comes before the waking test below, which can
    // clear the flag again in the same tick.
    float size = terminal_read(t, slot, kSize);
    if (t[slot].state == terminal_state::kIdle) {
        if (size > 0.0f) size = size - 0.1f;
        if (size <= 0.0f && hologram) t[*hologram].flags = static_cast<uint16_t>(t[*hologram].flags | kHidden);
    } else if (size < 1.0f) {
        size = size + 0.1f;
    }
    terminal_write(t, slot, kSize, size);

    const Ps2Vec& p = t[slot].position;
    const float dx = p.x.to_host() - finite_or_limit(ctx.hero.position.x.to_host());
    const float dy = p.y.to_host() - finite_or_limit(ctx.hero.position.y.to_host());
    const float h = host::sqrt_f32(dx * dx + dy * dy);
    const float dz = p.z.to_host() - finite_or_limit(ctx.hero.position.z.to_host());
    const float v = dz < 0.0f ? -dz : dz;

    // The range is looked at on every eighth frame only. Waking needs 16 flat and 8 in height,
    // falling idle needs more than 18 or 10, so a hero standing at 17 changes nothing and the
    // terminal does not flip back and forth at the border.
    if (ctx.frame % 8 == 0) {
        if (t[slot].state == terminal_state::kIdle) {
            if (v <= 8.0f && h <= 16.0f) {
                t[slot].state = terminal_state::kAwake;
                moby_play_anim_if_new(ctx, slot, 1, 0, 10);
                if (hologram)
                    t[*hologram].flags = static_cast<uint16_t>(t[*hologram].flags & ~kHidden);
            }
        } else if (v > 10.0f || h > 18.0f) {
            t[slot].state = terminal_state::kIdle;
            moby_play_anim_if_new(ctx, slot, 0, 0, 10);
            return;
        }
    }

    deferred_push(ctx.game.deferred, deferred_call_of(deferred_kind::kTerminal, slot));

    if (hologram) {
        // Both angles are shared through the game state and turn in opposite directions. They are
        // applied first and advanced after, wrapped so that they stay within one turn.
        std::array<Ps2Float, 2>& spin = ctx.game.spin_angles;
        moby_set_joint_axis_rotation(ctx, *hologram, slot, kJoint0, spin[0].to_host(), 2);
        moby_set_joint_axis_rotation(ctx, *hologram, slot, kJoint1, spin[1].to_host(), 2);
        spin[0] = Ps2Float::from_host(host::one_turn_wrap(spin[0].to_host() + 0.01f));
        spin[1] = Ps2Float::from_host(host::one_turn_wrap(spin[1].to_host() - 0.01f));
        const float s = ctx.classes.template_scale(kHologramClass);
        // At size 0.5 the hologram has 1.25 times its template scale. The grid is refreshed after
        // the scale is written, as after the other scale changes.
        t[*hologram].scale = Ps2Float::from_host(size * s * 2.5f);
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, *hologram);
    }

    // The state is tested first, so an idle terminal never asks for the prompt.
    if (t[slot].state == terminal_state::kAwake && terminal_usable(ctx, slot, dx, dy, h, v)) terminal_use(ctx, slot);
}

}  // namespace qz::game
