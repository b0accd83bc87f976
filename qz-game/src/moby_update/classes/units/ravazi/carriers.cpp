// The carrier's conversations, wreck and smoke, and the train car's own
// tick while no engine pulls it.
#include "qz-game/src/moby_update/classes/units/ravazi/carriers.hpp"

#include <bit>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace carf = carriers_field;
namespace cars = carriers_state;
namespace crh = creature_host;

// Runs the carrier as a small state machine kept in the moby's state byte, and the train car as a
// one-time set-up followed by its motion step. A carrier tick first grows its block and closes any
// finished conversation, then settles whether it is a wreck, and only then acts on its state.
// Waiting and talked hand over to each other for as long as the carrier stands, while nothing here
// leads out of wrecked. Damage arrives through the table's shared ring of records, and the smoke
// draws from the context's shared random seed.
constexpr float kCarrierPi = 3.1415927f;
constexpr float kCarrierSpotReach = 2.7f;
constexpr float kCarrierShadowRange = 26.0f;
constexpr uint8_t kCarrierShadowByte = 21;
constexpr uint8_t kCarrierWreckSequence = 1;
constexpr uint32_t kSmokeColourA = 0x20202020u, kSmokeColourB = 0x007F7F7Fu;
constexpr float kSmokeSize = 157500.0f;

// A console sine or cosine with an infinite or undefined result replaced by
// the largest float of its sign.
float carrier_trig(Ps2Float v) { return crh::finite_or_limit(v.to_host()); }

// Source kind 2 never wrecks, and kind 0 does so only with the low bit of byte_a set; other kinds
// skip that bit test. The hit type must then match, and a carrier whose spawn id is already marked
// is refused, so the blast and story flag come once.
bool carrier_hit_wrecks(const ServicesContext& ctx, uint64_t m, const DamageRecord& r) {
    if (r.source_kind == 2) return false;
    if (r.source_kind == 0 && (r.byte_a & 0x01u) == 0) return false;
    if (r.byte_b != kCarrierWreckHitType) return false;
    return !moby_spawn_id_marked(ctx.game, ctx.table, m);
}

void carrier_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const uint8_t slot = t[m].damage_slot;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    // Slot 255 means no hit this tick. The bounds test has to come before the ring is indexed, and
    // the target test rejects a record that belongs to another moby.
    if (slot != 255 && slot < ring.size() && ring[slot].target == m && ring[slot].hit_kind != 0 &&
        carrier_hit_wrecks(ctx, m, ring[slot])) {
        story_flag_raise(ctx, kCarrierStoryFlag);
        const crh::Vec4 p = crh::vec(t[m].position);
        // The blast sits 1 unit above the carrier's own point, so a carrier at height 10 explodes
        // at height 11.
        explode_at(ctx, kCarrierBlast, m, crh::words({p[0], p[1], p[2] + 1.0f, p[3]}), 0);
        t[m].state = cars::kWrecked;
        moby_set_anim_frame(ctx, m, kCarrierWreckSequence, 0);
        moby_mark_destroyed(ctx, m);
    }
    // Cleared whether or not the hit counted, so one record is judged only once.
    t[m].damage_slot = 255;
}

void carrier_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The look is copied from the hero once, at set-up; with no valid hero slot both values become
    // zero.
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[m].render_word = t[ctx.hero_slot].render_word;
        t[m].colour = t[ctx.hero_slot].colour;
    } else {
        t[m].render_word = 0;
        t[m].colour = {0, 0, 0, 0};
    }
    t[m].state = cars::kWaiting;
    (void)interact_script_fetch(ctx, m, carf::kInteraction);
    const std::vector<uint8_t>& flags = ctx.game.level_bytes;
    // An array of 25 bytes or fewer has no flag 25 and counts as not visited. Both words written
    // below lie inside the 64-byte interaction block handed to the fetch, so they are written
    // after it.
    if (flags.size() > kCarrierVisitFlag && at(flags, kCarrierVisitFlag) != 0) {
        pvar_write_u16(t, m, carf::kMode, 1);
        pvar_write_u16(t, m, carf::kDialog, 2);
    }
}

void carrier_wait(ServicesContext& ctx, uint64_t m) {
    if (!moby_interact_step(ctx, m, carf::kInteraction).started) return;
    set_level_byte(ctx.game, kCarrierVisitFlag, 1);
    const MobyRecord& me = ctx.table[m];
    const float h = crh::f(me.rotation.z);
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    // With the carrier at (10, 20) and heading 0 the spot is (12.7, 20) at the same height. Half a
    // turn is added to the heading, so the hero placed there faces the carrier.
    spot.position = {crh::w(crh::f(me.position.x) + kCarrierSpotReach * host::cos_f32(h)),
                     crh::w(crh::f(me.position.y) + kCarrierSpotReach * host::sin_f32(h)), me.position.z};
    spot.heading = crh::w(host::one_turn_wrap(h + kCarrierPi));
    ctx.table[m].state = cars::kTalked;
}

void carrier_after_talk(ServicesContext& ctx, uint64_t m) {
    // Flow mode 2 keeps the carrier in the talked state; the first tick in another mode lets it go
    // back to waiting and commits the checkpoint if its mode word is 2.
    if (ctx.game.flow_mode == 2) return;
    MobyArray& t = ctx.table;
    t[m].state = cars::kWaiting;
    const int32_t cuboid = crh::pvar_i32(t, m, carf::kCheckpointCuboid);
    if (pvar_read_u16(t, m, carf::kMode) == 2) checkpoint_commit_at_cuboid(ctx, cuboid);
}

}  // namespace

void carriers_wreck_smoke(ServicesContext& ctx, uint64_t m) {
    uint32_t& seed = ctx.seed;
    const Ps2Float zero = crh::w(0.0f), quarter = crh::w(0.25f), half = crh::w(0.5f), one = crh::w(1.0f);
    // All ten draws are made before the chance step, so a tick without a puff moves the shared
    // seed through them as well. Reordering or skipping one changes the numbers that later users
    // of the seed get.
    const formats::Ps2SinCos a1 = formats::ps2_sincos(ps2_rand_angle(seed));
    const float m1 = ps2_rand_float(seed, zero, quarter).to_host();
    const formats::Ps2SinCos a2 = formats::ps2_sincos(ps2_rand_angle(seed));
    const float m2 = ps2_rand_float(seed, zero, quarter).to_host();
    const formats::Ps2SinCos a3 = formats::ps2_sincos(ps2_rand_angle(seed));
    const float k1 = ps2_rand_float(seed, zero, half).to_host();
    const float j1 = ps2_rand_float(seed, zero, one).to_host();
    const formats::Ps2SinCos a4 = formats::ps2_sincos(ps2_rand_angle(seed));
    const float k2 = ps2_rand_float(seed, zero, half).to_host();
    const float j2 = ps2_rand_float(seed, zero, one).to_host();
    // Only multiples of 3 go on: 9 gives a puff, 10 and 11 do not. The life draw stands after this
    // return and so is taken only for a real puff.
    if (rand_field15(rand_next(seed)) % 3u != 0) return;
    const crh::Vec4 p = crh::vec(ctx.table[m].position);
    // Each axis has its own angle and its own strength of up to 0.25. The division by 60 leaves at
    // most about 0.0042 per axis, with no upward part.
    const crh::Vec4 v{carrier_trig(a1.cos) * (m1 * 0.016666668f), carrier_trig(a2.sin) * (m2 * 0.016666668f), 0.0f,
                     0.0f};
    // The offset is a product of two draws, at most 0.5 on each axis and mostly much nearer the
    // centre. A cosine of 1 with k1 0.4 and j1 0.5 shifts x by 0.2.
    const crh::Vec4 at_point{p[0] + j1 * (carrier_trig(a3.cos) * k1), p[1] + j2 * (carrier_trig(a4.sin) * k2), p[2],
                            p[3]};
    // Gives 60 to 120 frames before scaling: a field of 61 leaves remainder 0 and so 60, a field
    // of 121 leaves 60 and so 120.
    const int32_t life = crh::scaled_frames(ctx, static_cast<int32_t>(rand_field15(rand_next(seed)) % 61u + 60u));
    Type22Request q;
    // Point and drift go over as raw float bits in words 0 to 7, as does the size in word 8; the
    // life in word 11 stays a plain integer.
    for (size_t i = 0; i < 4; ++i) {
        at(q.words, i) = std::bit_cast<uint32_t>(at(at_point, i));
        at(q.words, 4 + i) = std::bit_cast<uint32_t>(at(v, i));
    }
    q.words[8] = std::bit_cast<uint32_t>(kSmokeSize);
    q.words[9] = kSmokeColourA;
    q.words[10] = kSmokeColourB;
    q.words[11] = std::bit_cast<uint32_t>(life);
    spawn_particle_type22(ctx, q);
}

void carriers_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Must come before any field is read, since the checkpoint cuboid fills the last four of the
    // 80 bytes.
    pvar_extend(t, m, carf::kCarrierBlock);
    conversation_end(ctx, m);
    if (t[m].always_active != 0 && creature_distance_to_view(ctx, m) < kCarrierShadowRange) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = kCarrierShadowByte;
    }
    // Catches a carrier recorded destroyed earlier, even in its start state, so its set-up is
    // skipped. The state test keeps the animation from being restarted every tick.
    if (moby_spawn_id_marked(ctx.game, t, m) && t[m].state != cars::kWrecked) {
        t[m].state = cars::kWrecked;
        moby_set_anim_frame(ctx, m, kCarrierWreckSequence, 0);
    }
    // Stands ahead of the hero gate below, so hits still count and the damage slot is still
    // cleared while that gate is set. A fresh wreck also smokes in this same tick.
    carrier_take_hit(ctx, m);
    if (ctx.hero.hero_gate_c != 0 && t[m].state != cars::kWrecked) return;
    switch (t[m].state) {
        case cars::kStart: carrier_start(ctx, m); break;
        case cars::kWaiting: carrier_wait(ctx, m); break;
        case cars::kTalked: carrier_after_talk(ctx, m); break;
        case cars::kWrecked: carriers_wreck_smoke(ctx, m); break;
        default: break;
    }
}

void carriers_car_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Unlike the carrier, the car does not grow its block: one that is too small is left alone, as
    // is a car with the skip-update flag.
    if (t[m].pvars.size() < ravazi_train_field::kCarBlock || (t[m].flags & moby_flag::kNoUpdate) != 0) return;
    if (t[m].state == 0) {
        const HostVec4 j = moby_joint_world(ctx, m, 0);
        pvar_write_u32(t, m, carf::kCarHeaderA, 0);
        pvar_write_u16(t, m, carf::kCarHeaderB, 0);
        pvar_write_u8(t, m, carf::kCarHeaderC, 4);
        pvar_write_u16(t, m, carf::kCarHeaderD, 13);
        const crh::Vec4 p = crh::vec(t[m].position);
        const float dx = j[0] - p[0], dy = j[1] - p[1], dz = j[2] - p[2];
        // The coupling is the straight distance from the car's origin to joint 0; an offset of (3,
        // 4, 0) gives 5.
        crh::set_pvar_f32(t, m, ravazi_train_field::kCoupling, host::sqrt_f32(dx * dx + dy * dy + dz * dz));
        // Last position and rotation start at the present pose, before the motion step below runs
        // in the same tick.
        pvar_write_vec4(t, m, ravazi_train_field::kLastPosition, t[m].position);
        pvar_write_vec4(t, m, ravazi_train_field::kLastRotation, t[m].rotation);
        pvar_write_u32(t, m, carf::kCarMark, 3);
        t[m].activation_distance = 255;
        t[m].spawn_mark = 255;
    }
    ravazi_train_car_motion(ctx, m);
}

}  // namespace qz::game
