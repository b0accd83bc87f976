// The level-18 grind-rail section (see grind_rail.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/grind_rail.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_links.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vgr_p = vuduza_grind_rail_pvar;
namespace vgr_s = vuduza_grind_rail_state;
namespace vgr_h = creature_host;

// Moves one rail section through its life and carries its attached pieces along. Set-up stores the
// start pose and collects the pieces from the moby's group; sliding drives a progress value, which
// vgr_place turns into a pose between start and goal; falling lowers the section until it is
// despawned. The state shared between frames sits in the section's block. The update does not
// leave the intact state by itself, so the slide begins when something else sets the state. In a
// frame the state branch runs first, then the section's placement, then its pieces, then the
// rubble.
constexpr int32_t kVgrMostPieces = 16;
// The slide: quick toward 1.5, then slowly on toward 2.0.
constexpr float kVgrFirstGoal = 1.5f, kVgrFirstRate = 0.00083333347f, kVgrFirstTop = 0.033333335f;
// vgr_place halves the progress, so 1.5 is three quarters of the way to the goal and 2.0 is the
// goal itself. The last quarter has a tenth of the top speed.
constexpr float kVgrLastGoal = 2.0f, kVgrLastRate = 2.7777782e-5f, kVgrLastTop = 0.0033333336f;
constexpr float kVgrRubbleFrom = 0.1525f, kVgrRubbleStart = 10.0f, kVgrRubbleStep = 0.25f;
constexpr float kVgrFallEnd = 1.0f;
constexpr float kVgrGravity = 0.001388889f;  // 1/720 per frame
constexpr float kVgrGone = 20.0f;
constexpr int32_t kVgrLeaveFrames = 30;
constexpr float kVgrRubbleCone = 1.0471976f;  // 60 degrees either side of the view
constexpr float kVgrRubbleReach = 20.0f, kVgrRubbleHeight = 15.0f;
constexpr int32_t kVgrRubbleLife = 240;

int32_t vgr_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The clamp guards the block layout: sixteen entries of 48 bytes from offset 48 end at 816, where
// the progress is stored. A larger count would treat the fields behind as attachments, and a
// negative one becomes 0.
int32_t vgr_count(const MobyArray& t, uint64_t row) {
    return std::clamp(vgr_h::pvar_i32(t, row, vgr_p::kCount), 0, kVgrMostPieces);
}

// The recorded piece rows (negative: none), in order.
std::vector<int32_t> vgr_pieces(const MobyArray& t, uint64_t row) {
    std::vector<int32_t> out;
    const int32_t n = vgr_count(t, row);
    for (int32_t j = 0; j < n; ++j)
        out.push_back(vgr_h::pvar_i32(t, row, vgr_p::kPieces + vgr_p::kPieceStride * uint64_t(j) + vgr_p::kPieceRow));
    return out;
}

// Recorded rows are plain numbers kept over many frames, so the row is tested for range, removal
// and class before it is treated as one of our pieces.
bool vgr_live_piece(const MobyArray& t, int32_t r) {
    return r >= 0 && uint64_t(r) < t.size() && t[uint64_t(r)].state < moby_state::kRemovedStatic &&
           t[uint64_t(r)].class_id == kVuduzaRailPieceClass;
}

// Set-up: false (and nothing recorded) when the group byte names no group in use.
bool vgr_setup(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The start pose is stored before the group is checked. When the check fails the state stays
    // at set-up, so the next frame stores the pose and tries again.
    pvar_write_vec4(t, row, vgr_p::kStart, t[row].position);
    pvar_write_vec4(t, row, vgr_p::kStartRotation, t[row].rotation);
    const uint8_t g = t[row].group;
    const auto& groups = ctx.game.groups.groups;
    if (g >= 128 || g >= groups.size() || !at(groups, g)) return false;
    uint32_t n = 0;
    for (const uint16_t word : *at(groups, g)) {
        if (n >= uint32_t(kVgrMostPieces)) break;
        // The top bit of a group word is not part of the row: 0x8012 names row 18.
        const uint64_t member = word & 0x7fffu;
        if (member >= t.size() || t[member].state >= moby_state::kRemovedStatic ||
            t[member].class_id != kVuduzaRailPieceClass)
            continue;
        // The counter moves on for accepted members alone, so the entries are packed without gaps.
        // The third piece (n = 2) has its row at 48 + 96 + 32 = 176.
        pvar_write_u32(t, row, vgr_p::kPieces + vgr_p::kPieceStride * n + vgr_p::kPieceRow, uint32_t(member));
        ++n;
    }
    pvar_write_u32(t, row, vgr_p::kBoarded, 0);
    pvar_write_u32(t, row, vgr_p::kLeave, wrapping_cast<uint32_t>(vgr_frames(ctx, kVgrLeaveFrames)));
    pvar_write_u32(t, row, vgr_p::kCount, n);
    // The pieces are captured while the section still stands in its start pose, before a placement
    // can move it; the count may be 0.
    moby_capture_attached(ctx, row, vgr_p::kPieces, n);
    t[row].state = vgr_s::kIntact;
    return true;
}

void vgr_slide(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float progress = vgr_h::pvar_f32(t, row, vgr_p::kProgress);
    float speed = vgr_h::pvar_f32(t, row, vgr_p::kSpeed);
    // The goal is chosen from the progress before this frame's step, and the speed carries over
    // from the first stretch into the slower one.
    if (progress < kVgrFirstGoal) {
        seek_with_braking(kVgrFirstGoal, kVgrFirstRate, kVgrFirstRate, kVgrFirstTop, progress, speed);
    } else {
        seek_with_braking(kVgrLastGoal, kVgrLastRate, kVgrLastRate, kVgrLastTop, progress, speed);
    }
    vgr_h::set_pvar_f32(t, row, vgr_p::kProgress, progress);
    vgr_h::set_pvar_f32(t, row, vgr_p::kSpeed, speed);
    // The counter doubles as the rubble switch: 0 means off, and the test for 0 makes sure it is
    // started once and not set back on later frames.
    if (progress > kVgrRubbleFrom && vgr_h::pvar_f32(t, row, vgr_p::kRubble) == 0.0f)
        vgr_h::set_pvar_f32(t, row, vgr_p::kRubble, kVgrRubbleStart);
    // A progress of 1.0 is half the way to the goal, so a section with this flag set falls from
    // about there.
    if (progress > kVgrFallEnd && pvar_read_u32(t, row, vgr_p::kFallAtEnd) != 0) t[row].state = vgr_s::kFalling;

    const HeroRecord& hero = ctx.hero;
    const std::vector<int32_t> pieces = vgr_pieces(t, row);
    const bool on = hero.ground_hit_kind != 0 &&
                    std::find(pieces.begin(), pieces.end(), wrapping_cast<int32_t>(hero.ground_hit_moby)) != pieces.end();
    // Boarded is not cleared during the slide, so the countdown below can run once the hero has
    // been on a piece, however long ago.
    if (on) pvar_write_u32(t, row, vgr_p::kBoarded, 1);
    if (hero.ground_hit_moby < t.size() && t[hero.ground_hit_moby].class_id == kVuduzaRailChildClass) return;
    if (on || pvar_read_u32(t, row, vgr_p::kBoarded) == 0 || hero.ground_hold != 0) return;
    // The countdown is not refilled when the hero steps back on; it just pauses. A start value of
    // 30 therefore means 30 frames off the section in total: 29 that count down to 1, and the one
    // that starts the fall.
    const int32_t left = vgr_h::pvar_i32(t, row, vgr_p::kLeave);
    if (left >= 2) {
        pvar_write_u32(t, row, vgr_p::kLeave, wrapping_cast<uint32_t>(left - 1));
    } else {
        pvar_write_u32(t, row, vgr_p::kLeave, 0);
        t[row].state = vgr_s::kFalling;
    }
}

// True when the section has gone (with its pieces and their children).
bool vgr_fall(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float fall = vgr_h::pvar_f32(t, row, vgr_p::kFallSpeed);
    // The position takes the old speed before gravity is added. From rest, 60 frames drop the
    // section 60 * 59 / 2 / 720, about 2.5 units.
    const float z = t[row].position.z.to_host() + fall;
    t[row].position.z = vgr_h::w(z);
    vgr_h::set_pvar_f32(t, row, vgr_p::kFallSpeed, fall - kVgrGravity);
    if (!(z < kVgrGone)) return false;
    for (const int32_t r : vgr_pieces(t, row)) {
        if (!vgr_live_piece(t, r)) continue;
        const uint64_t piece = uint64_t(r);
        // The child's number must be read before its piece is despawned. It is stored as row + 1,
        // so 0 means no child and 8 means row 7; a piece with a shorter block counts as having
        // none.
        int32_t child = 0;
        if (t[piece].pvars.size() >= vgr_p::kPieceChild + 4) child = vgr_h::pvar_i32(t, piece, vgr_p::kPieceChild);
        despawn_moby(ctx, piece);
        if (child > 0 && uint64_t(child - 1) < t.size()) despawn_moby(ctx, uint64_t(child - 1));
    }
    despawn_moby(ctx, row);
    return true;
}

// The pose is worked out afresh from the stored start, so no error adds up over the slide. With
// progress 1.0 a start height of 40 and a goal height of 60 give 50. Without a goal cuboid the
// section keeps its present pose.
void vgr_place(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const formats::LevelShape* goal = formats::level_shape(
        ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, vgr_h::pvar_i32(t, row, vgr_p::kGoalCuboid));
    if (goal == nullptr) return;
    const float g = vgr_h::pvar_f32(t, row, vgr_p::kProgress) * 0.5f;
    const vgr_h::Vec4 start = vgr_h::pvar_vec(t, row, vgr_p::kStart);
    const vgr_h::Vec4 turn = vgr_h::pvar_vec(t, row, vgr_p::kStartRotation);
    const std::array<float, 3> centre = formats::shape_centre(*goal);
    const std::array<float, 3> angles = formats::shape_euler(*goal);
    MobyRecord& m = t[row];
    m.position.x = vgr_h::w(start[0] + (centre[0] - start[0]) * g);
    m.position.y = vgr_h::w(start[1] + (centre[1] - start[1]) * g);
    m.position.z = vgr_h::w(start[2] + (centre[2] - start[2]) * g);
    // Angles are blended as plain numbers, not the short way round: from 3.0 to -3.0 the halfway
    // angle is 0.
    m.rotation.x = vgr_h::w(turn[0] + (angles[0] - turn[0]) * g);
    m.rotation.y = vgr_h::w(turn[1] + (angles[1] - turn[1]) * g);
    m.rotation.z = vgr_h::w(turn[2] + (angles[2] - turn[2]) * g);
}

void vgr_rubble(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float counter = vgr_h::pvar_f32(t, row, vgr_p::kRubble) + kVgrRubbleStep;
    vgr_h::set_pvar_f32(t, row, vgr_p::kRubble, counter);
    // The counter's whole part is the bound of the draw, and a piece falls when the draw is 0. It
    // starts at 10 and gains 1 every four frames, so rubble grows rarer: after 40 frames the bound
    // is 20.
    const int32_t every = formats::ps2_float_to_int(pvar_read_word(t, row, vgr_p::kRubble));
    if (ps2_randi(ctx.seed, every) != 0) return;
    // The draws for chance, angle and distance share one seed, so their order affects every later
    // random result.
    const float a = wrap_angle(rand_float_host(ctx.seed, -kVgrRubbleCone, kVgrRubbleCone) + ctx.camera_yaw.to_host());
    const float d = rand_float_host(ctx.seed, 0.0f, kVgrRubbleReach);
    const Ps2Vec hero = to_ieee_lanes(ctx.hero.position);
    DebrisSpin piece;
    piece.scale = 0.1f;
    piece.gravity = 2.0f;
    piece.spin = 1.0f;
    piece.life_seconds = 0.75f;
    piece.position = {hero.x.to_host() + host::cos_f32(a) * d, hero.y.to_host() + host::sin_f32(a) * d,
                      hero.z.to_host() + kVgrRubbleHeight, 0.0f};
    piece.velocity = {};
    piece.class_id = kVuduzaRubbleClass;
    piece.value = vgr_frames(ctx, kVgrRubbleLife);
    piece.extra = 0;
    spawn_debris_spin(ctx, piece);
}

}  // namespace

// One state branch a frame (a section the branch turns to falling falls from
// the next frame on); placement, the pieces and the rubble read the state the
// branch leaves.
void vuduza_grind_rail_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The helpers below use offsets up to 847 unchecked; this test is what makes that valid.
    if (t[row].pvars.size() < vgr_p::kBlock) return;
    switch (t[row].state) {
        case vgr_s::kSetup:
            if (!vgr_setup(ctx, row)) return;
            break;
        case vgr_s::kSliding: vgr_slide(ctx, row); break;
        case vgr_s::kFalling:
            // The section's own row has been despawned by now, so nothing below may touch it.
            if (vgr_fall(ctx, row)) return;
            break;
        default: break;
    }
    const uint8_t s = t[row].state;
    // A falling section is left out because placing it would overwrite the height that vgr_fall
    // has just lowered.
    if (s == vgr_s::kIntact || s == vgr_s::kSliding) vgr_place(ctx, row);
    // Runs after the section has moved, so the pieces follow in the same frame, also during the
    // fall.
    moby_place_attached(ctx, row, vgr_p::kPieces, uint32_t(vgr_count(t, row)));
    if (t[row].state != vgr_s::kFalling && vgr_h::pvar_f32(t, row, vgr_p::kRubble) != 0.0f) vgr_rubble(ctx, row);
}

}  // namespace qz::game
