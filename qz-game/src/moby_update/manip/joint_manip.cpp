/*
 * Moves records between an owner's block in its private variables and the manipulator lists of a
 * target moby, and puts scale-only records, scales and a colour pulse on scene actors.
 * joint_manip_update drives the block path: it turns the angles kept in the block, installs the
 * record if byte 1 is clear, writes rotation and scale into the block and has joint_manip_find
 * copy the block over the target's record. The target's records and keys are parallel lists, so a
 * key's position is its record's position and both must change together. The scene functions use
 * no block; they insert records under fixed keys, and flags in the game state keep them from
 * inserting twice.
 */
#include "qz-game/src/moby_update/manip/joint_manip.hpp"

#include <algorithm>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"

namespace qz::game {

namespace {

// Install and remove work on the first 64 bytes; the driver's angles, speeds, targets and stored
// slot lie in the second half and survive a removal.
constexpr uint64_t kBlockHead = 64;
constexpr uint64_t kBlock = 128;
constexpr const char* kTargetListMissing = "manipulator: target joint list not loaded";
constexpr const char* kActorListMissing = "scene actor manipulator: the actor's joint list not loaded";
constexpr const char* kBigHeadListMissing = "scene big head: the actor's joint list 0 not loaded";

// Grows the private variables with zeros and leaves longer ones alone. Growth can move the bytes,
// so callers index through the vector instead of keeping a pointer into it.
std::vector<uint8_t>& block_of(ServicesContext& ctx, uint64_t owner, uint64_t length) {
    std::vector<uint8_t>& b = ctx.table[owner].pvars;
    if (b.size() < length) b.resize(length, 0);
    return b;
}

// Least significant byte first: 01 02 00 00 reads as 513.
uint32_t le_word_at(const std::vector<uint8_t>& b, uint64_t at) {
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{qz::at(b, at + i)} << (8 * i);
    return v;
}
Ps2Float float_at(const std::vector<uint8_t>& b, uint64_t at) { return Ps2Float::from_bits(le_word_at(b, at)); }
void put_word(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
    for (uint64_t i = 0; i < 4; ++i) qz::at(b, at + i) = static_cast<uint8_t>(v >> (8 * i));
}
void put_float(std::vector<uint8_t>& b, uint64_t at, Ps2Float v) { put_word(b, at, v.bits); }

// Slot 3 with offset 64 gives 0x00030040. The offset must stay below 65536, or it runs into the
// slot's bits and keys stop being distinct.
uint32_t key_of(uint64_t owner, uint64_t offset) {
    return wrapping_cast<uint32_t>((owner << 16) | offset);
}

// The key list brought to the record list's length, then the record and
// the key in front of both.
void insert_front(MobyRecord& target, const JointManipulator& record, uint32_t key) {
    // With three records and one key, two fillers go on the end, so the insertions below leave
    // every record at the same index as its key.
    target.manipulator_keys.resize(target.manipulators.size(), kManipFiller);
    target.manipulators.insert(target.manipulators.begin(), record);
    target.manipulator_keys.insert(target.manipulator_keys.begin(), key);
}

void count(GameState& game, const char* text) { game.named_counters[text] += 1; }

// The mask drops the sign bit, so negative zero counts as zero.
bool zero(Ps2Float v) { return (v.bits & 0x7fffffffu) == 0; }

// The scene actors' manipulators.
constexpr uint32_t kActorManipHeroJoint = 24;
constexpr uint32_t kActorManipLevels = 0x2A04;  // levels 2, 9, 11 and 13
constexpr uint32_t kActorManipLastLevel = 13;
constexpr std::array<uint16_t, 3> kActorManipScaled = {1289, 1290, 433};
constexpr int32_t kActorPulseFrames = 100;
constexpr uint16_t kActorPulseLifted = 419;
constexpr uint16_t kActorPulseTall = 1365;
constexpr uint32_t kActorMarkColour = 0x200000c0u;

// The word of one colour channel: base + int(k e), on the whole word.
uint32_t actor_pulse_channel(int32_t base, float k, Ps2Float e) {
    return wrapping_cast<uint32_t>(wrapping_add(base, formats::ps2_float_to_int(ps2_mul(Ps2Float::from_host(k), e))));
}

}  // namespace

// There are three ways to miss: a class without a map, an id past the end of its map, and an entry
// of 255. The 0 returned with a miss is only a placeholder, so test the flag before using the
// index.
std::pair<bool, uint8_t> manip_joint_lookup(const ServicesContext& ctx, uint64_t slot, uint32_t joint_id) {
    const uint16_t class_id = ctx.table[slot].class_id;
    const auto hit = ctx.game.class_map_c.find(class_id);
    if (hit == ctx.game.class_map_c.end() || joint_id >= hit->second.size() || hit->second[joint_id] == 255)
        return {false, 0};
    return {true, hit->second[joint_id]};
}

JointManipulator joint_manip_record(const ServicesContext& ctx, uint64_t owner, uint64_t offset) {
    const std::vector<uint8_t>& b = ctx.table[owner].pvars;
    JointManipulator r;
    // The size is tested first because the unsigned subtraction would wrap for fewer than 60
    // bytes. With 128 bytes, offset 64 passes (64 <= 68) and offset 72 takes the slower path
    // below.
    if (b.size() >= 60 && offset <= b.size() - 60) {
        // The whole record is there: its words read without a check each.
        const uint8_t* p = b.data() + offset;
        const auto word = [p](uint64_t at) {
            return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 | uint32_t{p[at + 3]} << 24;
        };
        for (uint64_t i = 0; i < 4; ++i) at(r.rotation, i) = Ps2Float::from_bits(word(16 + 4 * i));
        r.mode = word(12);
        for (uint64_t i = 0; i < 3; ++i) at(r.scale, i) = Ps2Float::from_bits(word(32 + 4 * i));
        r.reserved = 0;
        for (uint64_t i = 0; i < 3; ++i) at(r.offset, i) = Ps2Float::from_bits(word(48 + 4 * i));
        r.joint = p[4];
        r.extra = p[3];
        return r;
    }
    // A short record stops at its first missing byte, in the order of the reads.
    for (uint64_t i = 0; i < 4; ++i) at(r.rotation, i) = float_at(b, offset + 16 + 4 * i);
    r.mode = le_word_at(b, offset + 12);
    for (uint64_t i = 0; i < 3; ++i) at(r.scale, i) = float_at(b, offset + 32 + 4 * i);
    r.reserved = 0;
    for (uint64_t i = 0; i < 3; ++i) at(r.offset, i) = float_at(b, offset + 48 + 4 * i);
    r.joint = at(b, offset + 4);
    r.extra = at(b, offset + 3);
    return r;
}

void joint_manip_install(ServicesContext& ctx, uint64_t target, uint32_t joint_id, uint64_t owner, uint64_t offset) {
    std::vector<uint8_t>& b = block_of(ctx, owner, offset + kBlockHead);
    // Byte 1 makes repeated installs harmless: a second call would otherwise insert the same key
    // again.
    if (b[offset + 1] == 1) return;
    const auto [found, index] = manip_joint_lookup(ctx, target, joint_id);
    b[offset] = wrapping_cast<uint8_t>(joint_id);
    // Set before the lookup result is tested, so a missing joint is counted once and not retried
    // until byte 1 is cleared.
    b[offset + 1] = 1;
    // This is w of the quaternion at 16. With x, y and z still zero, as a removal leaves them, the
    // rotation is the identity.
    put_float(b, offset + 28, ps2::kOne);
    for (uint64_t i = 0; i < 3; ++i) put_float(b, offset + 32 + 4 * i, ps2::kOne);
    if (!found) {
        b[offset + 4] = 255;
        count(ctx.game, kTargetListMissing);
        return;
    }
    // The index has to be in the block before the record is built, since joint_manip_record reads
    // it from byte 4.
    b[offset + 4] = index;
    insert_front(ctx.table[target], joint_manip_record(ctx, owner, offset), key_of(owner, offset));
}

void joint_manip_remove(ServicesContext& ctx, uint64_t target, uint64_t owner, uint64_t offset) {
    MobyRecord& t = ctx.table[target];
    const uint32_t key = key_of(owner, offset);
    const auto hit = std::find(t.manipulator_keys.begin(), t.manipulator_keys.end(), key);
    if (hit != t.manipulator_keys.end()) {
        // The index is taken before the erase, which invalidates the iterator.
        const size_t i = static_cast<size_t>(hit - t.manipulator_keys.begin());
        t.manipulator_keys.erase(hit);
        if (i < t.manipulators.size()) t.manipulators.erase(t.manipulators.begin() + i);
    }
    // The block is cleared even when the target held no such key, so byte 1 is 0 afterwards in
    // either case.
    std::vector<uint8_t>& b = block_of(ctx, owner, offset + kBlockHead);
    std::fill(b.begin() + offset, b.begin() + offset + kBlockHead, 0);
}

void joint_manip_find(ServicesContext& ctx, uint64_t target, uint64_t owner, uint64_t offset) {
    MobyRecord& t = ctx.table[target];
    const auto hit = std::find(t.manipulator_keys.begin(), t.manipulator_keys.end(), key_of(owner, offset));
    // An absent key is normal here: an install whose joint lookup failed sets byte 1 but inserts
    // nothing, and the driver still calls this.
    if (hit == t.manipulator_keys.end()) return;
    const size_t i = static_cast<size_t>(hit - t.manipulator_keys.begin());
    if (i < t.manipulators.size()) t.manipulators[i] = joint_manip_record(ctx, owner, offset);
}

// Zero angles give (0, 0, 0, 1); a z of pi alone gives about (0, 0, 1, 0).
std::array<float, 4> manip_rotation(float x, float y, float z) {
    const float hx = x * 0.5f, hy = y * 0.5f, hz = z * 0.5f;
    const float sx = host::sin_f32(hx), cx = host::cos_f32(hx);
    const float sy = host::sin_f32(hy), cy = host::cos_f32(hy);
    const float sz = host::sin_f32(hz), cz = host::cos_f32(hz);
    std::array<float, 4> q = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                              cx * cy * cz + sx * sy * sz};
    const float n = host::sqrt_f32(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Guards the division: a zero length leaves the terms undivided.
    if (n > 0.0f)
        for (float& v : q) v = v / n;
    return q;
}

void joint_manip_update(ServicesContext& ctx, uint64_t target, uint64_t owner, uint64_t offset, uint32_t joint_id,
                        Ps2Float gain, Ps2Float damping) {
    std::vector<uint8_t>* b = &block_of(ctx, owner, offset + kBlock);
    // Stored as slot + 1 so that a zero-filled block reads as having no target.
    const uint32_t wanted = wrapping_cast<uint32_t>(target + 1);
    const uint32_t stored = le_word_at(*b, offset + 120);
    if (stored != wanted) {
        const uint64_t previous = uint64_t{stored} - 1;
        // The old record is taken off only if it was installed and the previous slot is in the
        // table with a state of at most 126.
        if (stored != 0 && (*b)[offset + 1] != 0 && previous < ctx.table.size() && ctx.table.records[previous].state <= 126)
            joint_manip_remove(ctx, previous, owner, offset);
        // Byte 1 is cleared even when that removal was skipped, so the install further down runs
        // for the new target. Angles and speeds carry over from the old one.
        b = &block_of(ctx, owner, offset + kBlock);
        (*b)[offset + 1] = 0;
        put_word(*b, offset + 120, wanted);
    }

    std::array<Ps2Float, 3> angles, speeds, targets;
    for (uint64_t i = 0; i < 3; ++i) {
        angles[i] = float_at(*b, offset + 64 + 4 * i);
        speeds[i] = float_at(*b, offset + 80 + 4 * i);
        targets[i] = float_at(*b, offset + 96 + 4 * i);
    }
    const Ps2Float target_scale = float_at(*b, offset + 112);
    const Ps2Float rest = Ps2Float::from_host(0.005f);
    // Rest needs zero targets, a target scale of exactly 1 and angles under 0.005. A block still
    // full of zeros has target scale 0, so it does not count as at rest.
    const bool at_rest = zero(targets[0]) && zero(targets[1]) && zero(targets[2]) && target_scale == ps2::kOne &&
                         formats::ps2_abs(angles[0]) < rest && formats::ps2_abs(angles[1]) < rest &&
                         formats::ps2_abs(angles[2]) < rest;
    if (at_rest) {
        if ((*b)[offset + 1] != 0) joint_manip_remove(ctx, target, owner, offset);
        return;
    }
    for (uint64_t i = 0; i < 3; ++i) {
        // Angle and speed are both advanced and stored back, so the next tick continues the same
        // motion.
        formats::ps2_turn_toward(targets[i], gain, damping, ps2::kZero, angles[i], speeds[i], 0);
        put_float(*b, offset + 64 + 4 * i, angles[i]);
        put_float(*b, offset + 80 + 4 * i, formats::ps2_to_ieee(speeds[i]));
    }
    // Must come before the rotation and scale are written, because the install resets w and the
    // scale to 1 and would overwrite them.
    if ((*b)[offset + 1] == 0) {
        joint_manip_install(ctx, target, joint_id, owner, offset);
        b = &block_of(ctx, owner, offset + kBlock);
    }
    const std::array<float, 4> q = manip_rotation(formats::ps2_to_ieee(angles[0]).to_host(),
                                                  formats::ps2_to_ieee(angles[1]).to_host(),
                                                  formats::ps2_to_ieee(angles[2]).to_host());
    for (uint64_t i = 0; i < 4; ++i) put_float(*b, offset + 16 + 4 * i, Ps2Float::from_host(q[i]));
    for (uint64_t i = 0; i < 3; ++i) put_float(*b, offset + 32 + 4 * i, target_scale);
    // The inputs last one tick. If the caller sets a target of 0.5 once, the next tick already
    // turns back toward 0, and the record goes once the angles are within the rest limit.
    for (uint64_t i = 0; i < 3; ++i) put_float(*b, offset + 96 + 4 * i, ps2::kZero);
    put_float(*b, offset + 112, ps2::kOne);
    // Comes last so that the target's record receives the rotation and scale just written.
    joint_manip_find(ctx, target, owner, offset);
}

// Does not look for an existing record of the key, so each successful call adds another; the
// callers here guard it with a flag.
void scene_actor_manip_apply(ServicesContext& ctx, uint64_t slot, uint32_t joint_id, uint32_t key, Ps2Float scale) {
    const auto [found, index] = manip_joint_lookup(ctx, slot, joint_id);
    if (!found) {
        count(ctx.game, kActorListMissing);
        return;
    }
    JointManipulator r;
    r.scale = {scale, scale, scale};
    r.joint = index;
    insert_front(ctx.table[slot], r, key);
}

void scene_big_head_manip(ServicesContext& ctx, std::span<const uint16_t> classes, uint32_t joint_id, Ps2Float scale) {
    GameState& g = ctx.game;
    if (g.scene_state != 2 || at(g.option_bytes, 0) == 0 || g.big_head_actor || !g.pending_scene) return;
    const std::vector<SceneActor> actors = g.pending_scene->actors;
    for (const SceneActor& a : actors) {
        // Actors without a moby, or with a slot beyond the table, are passed over.
        if (!a.moby || *a.moby >= ctx.table.size()) continue;
        const uint64_t slot = *a.moby;
        if (std::find(classes.begin(), classes.end(), ctx.table[slot].class_id) == classes.end()) continue;
        // Kept before the joint lookup, so a class lacking the joint is counted once and no other
        // actor is tried afterwards.
        g.big_head_actor = slot;
        const auto [found, index] = manip_joint_lookup(ctx, slot, joint_id);
        if (!found) {
            count(g, kBigHeadListMissing);
            return;
        }
        JointManipulator r;
        r.scale = {scale, scale, scale};
        r.joint = index;
        insert_front(ctx.table[slot], r, kBigHeadKey);
        return;
    }
}

void scene_actor_manips_apply(ServicesContext& ctx, uint64_t slot, std::span<const std::optional<uint64_t>> actors) {
    GameState& g = ctx.game;
    Ps2Float s = ctx.hero.head_scale;
    const Ps2Float limit = Ps2Float::from_host(1.33f);
    // A head scale of 2 becomes 1.33 in scene state 6 and stays 2 in the others.
    if (g.scene_state == 6 && s > limit) s = limit;
    if (g.space_scene.manips_done == 0) {
        g.space_scene.manips_done = 1;
        scene_actor_manip_apply(ctx, slot, kActorManipHeroJoint, kHeroHeadKey, s);
    }
    // The level is bounded first because shifting a 32-bit word by 32 or more is undefined. Level
    // 9 shifts the mask to 0x15, whose low bit is set; level 10 gives 0x0A and returns.
    if (g.current_level > kActorManipLastLevel || ((kActorManipLevels >> g.current_level) & 1u) == 0) return;
    for (const std::optional<uint64_t>& actor : actors) {
        if (!actor) continue;
        MobyRecord& m = ctx.table[*actor];
        if (std::find(kActorManipScaled.begin(), kActorManipScaled.end(), m.class_id) == kActorManipScaled.end())
            continue;
        const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(m.class_id);
        // Computed from the template and not from the current scale, so repeated calls do not
        // compound: 0.5 with s = 1.33 gives 0.665 each time.
        m.scale = ps2_mul(t ? t->scale : ps2::kOne, s);
    }
}

void scene_actor_pulse(ServicesContext& ctx, uint64_t slot, const formats::MobyBindPose* cls) {
    GameState& g = ctx.game;
    const int32_t p = formats::ps2_scale_frames(g.frame_time_factor, kActorPulseFrames);
    // Keeps the divisor of the remainder at 1 or more when the scaled period is tiny.
    const int32_t q = p < 2 ? 1 : p;
    const auto step = narrow<int32_t>(ctx.frame % narrow<uint64_t>(q));
    // Maps one period onto -pi to pi. With p = 100, step 25 gives -pi/2 and a sine of -1, step 50
    // gives 0, and step 75 gives 1.
    const Ps2Float phase =
        ps2_sub(ps2_mul(ps2_div(formats::ps2_int_to_float(step), formats::ps2_int_to_float(p)), ps2::kTwoPi), ps2::kPi);
    const Ps2Float e = formats::ps2_sincos(phase).sin;
    MobyRecord& m = ctx.table[slot];
    m.flags |= moby_flag::kColourOverride;
    // With e between -1 and 1 the channels span 44 to 92, 110 to 214 and 52 to 100. They are not
    // clamped, so a larger swing could spill into the neighbouring byte.
    m.colour_override = actor_pulse_channel(68, 24.0f, e) | actor_pulse_channel(0xa2, 52.0f, e) << 8 |
                        actor_pulse_channel(0x4c, 24.0f, e) << 16 | 0x80000000u;

    const uint16_t class_id = m.class_id;
    const bool lifted_class = class_id == kActorPulseLifted;
    const Ps2Mat4 joint = moby_class_joint_pose(ctx, slot, lifted_class ? 6 : 1, cls);
    const Ps2Float drop = Ps2Float::from_host(lifted_class ? 0.07f : 0.007f);
    const Ps2Float foot = ps2_sub(joint[3].z, drop);
    // The sign is dropped, so a joint more than 2 below the moby counts as well. At height 10, a
    // joint at 12.5 puts the foot at about 12.49 and leaves a mark.
    if (formats::ps2_abs(ps2_sub(ctx.table[slot].position.z, foot)) > ps2::kTwo) {
        g.actor_marks.push_back({0, {joint[3].x, joint[3].y, foot},
                                 Ps2Float::from_host(lifted_class ? 0.25f : 0.047f), Ps2Float::from_host(0.15f),
                                 kActorMarkColour});
        if (ctx.hero_found) deferred_push(g.deferred, deferred_call_of(deferred_kind::kMobyCall, ctx.hero_slot));
    }

    // Returns before the flag is touched, so switching the option on later still puts the head
    // record on.
    if (at(g.option_bytes, 0) == 0) return;
    const uint64_t kind = lifted_class ? 1 : class_id == kActorPulseTall ? 2 : 0;
    // Classes other than 419 and 1365 share kind 0 and so one flag: the first such actor to get
    // here uses it up for the rest.
    uint8_t& done = at(g.actor_head_flags, kind + 1);
    if (done != 0) return;
    // Set before the record is applied, so a failed joint lookup is not repeated on later frames.
    done = 1;
    scene_actor_manip_apply(ctx, slot, lifted_class ? 1 : 2, at(kActorHeadKeys, kind), ctx.hero.second_head_scale);
}

}  // namespace qz::game
