// The level-6 ring door of eight blades (see ring_door.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/ring_door.hpp"

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rdp = ring_door_pvar;
namespace rds = ring_door_state;
using host_words::f;
using host_words::h;

// From rest, 0.075 degree a tick squared needs 40 ticks and about 60 degrees to reach the 3-degree
// top speed. That is the whole opening angle, so a single opening hardly meets the cap.
constexpr float kRingDoorAccel = 0.0013089972f;   // 0.075 degree a tick squared
constexpr float kRingDoorBrake = 0.0017453295f;   // 0.1 degree a tick squared
constexpr float kRingDoorTop = 0.052359883f;      // 3 degrees a tick
constexpr float kRingDoorStep = 0.017453292f;     // a degree
constexpr float kRingDoorHeroReach = 6.0f;
constexpr float kRingDoorNearReach = 20.0f;
constexpr uint16_t kRingDoorHidden = 0x0001;
constexpr uint8_t kRingDoorAux = 64;

float ring_door_f32(const MobyArray& t, uint64_t row, uint64_t at) { return h(pvar_read_word(t, row, at)); }

// The moby a link word (row + 1) names, when it lies in the table.
bool ring_door_link(const MobyArray& t, uint32_t word, uint64_t& out) {
    // Widening to 64 bits before the subtraction keeps it from overflowing. Word 0 gives -1 and is
    // refused, word 1 gives row 0.
    const int64_t c = int64_t{wrapping_cast<int32_t>(word)} - 1;
    if (c < 0 || static_cast<uint64_t>(c) >= t.size()) return false;
    out = static_cast<uint64_t>(c);
    return true;
}

// Height is left out, so the hero counts as near at any level above or below the door.
float ring_door_flat_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Must run before the first ring_door_place, which overwrites the position. Taking the centre from
// the position afterwards would carry it 3.109 further out.
void ring_door_remember(MobyArray& t, uint64_t row) {
    pvar_write_f32(t, row, rdp::kBase, t[row].rotation.x);
    pvar_write_vec4(t, row, rdp::kCentre, t[row].position);
}

void ring_door_spawn_pieces(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    for (uint64_t i = 0; i < rdp::kPieceCount; ++i) {
        const uint64_t at = rdp::kPieces + 4 * i;
        const SlotSpawn s = spawn_moby(ctx, kRingDoorClass);
        if (!s.taken) {
            // Clears whatever the block held, so the link resolves to no moby and
            // ring_door_piece_busy keeps reporting the gap.
            pvar_write_u32(t, row, at, 0);
            continue;
        }
        pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(s.slot + 1));
        const MobyRecord& door = t[row];
        MobyRecord& p = t[s.slot];
        // ring_door_update ignores a moby whose block is under 64 bytes, so without this a piece
        // would never leave its setup state.
        if (p.pvars.size() < rdp::kBlock) p.pvars.assign(rdp::kPieceBlock, 0);
        p.activation_distance = kRingDoorAux;
        p.always_active = 1;
        p.spawn_mark = kRingDoorAux;
        p.render_word = door.render_word;
        p.colour = door.colour;
        p.flags = door.flags;
        p.position = door.position;
        p.rotation = door.rotation;
        // The door itself is the blade at 0, so i = 0 gives 45 degrees and i = 6 gives 315, which
        // closes the ring of eight.
        const float turn = static_cast<float>(45 * (i + 1)) * kRingDoorStep;
        p.rotation.x = f(wrap_angle(turn + h(door.rotation.x)));
        // Pieces share the door's class and update. Left in state 0, a piece would take itself for
        // a door and spawn seven more.
        p.state = rds::kPieceSetup;
        // The piece's first update calls ring_door_place, which takes its direction from this
        // matrix, so it has to match the new rotation already.
        const formats::Ps2Mat34 rows = formats::euler_to_matrix(p.rotation.x, p.rotation.y, p.rotation.z);
        for (size_t r = 0; r < 3; ++r) {
            p.matrix[4 * r] = rows[r].x;
            p.matrix[4 * r + 1] = rows[r].y;
            p.matrix[4 * r + 2] = rows[r].z;
            p.matrix[4 * r + 3] = rows[r].w;
        }
    }
}

bool ring_door_triggered(const ServicesContext& ctx, uint64_t row) {
    const MobyArray& t = ctx.table;
    // A plain row, unlike the piece links with their + 1: 0 names the first moby of the table and
    // a negative number means no trigger.
    const int32_t trigger = wrapping_cast<int32_t>(pvar_read_u32(t, row, rdp::kTrigger));
    const Ps2Vec& hero = ctx.hero.position;
    if (trigger < 0 || static_cast<uint64_t>(trigger) >= t.size())
        return ring_door_flat_gap(t[row].position, hero) < kRingDoorHeroReach;
    const MobyRecord& m = t[static_cast<uint64_t>(trigger)];
    if (m.class_id == kRingDoorSignalTrigger) return m.scene_state != 0;
    if (m.class_id == kRingDoorNearTrigger) return ring_door_flat_gap(m.position, hero) < kRingDoorNearReach;
    return m.state >= 3;
}

// Door and pieces get their opening states in the same pass, so the blades start together. The
// piece check comes last and is only made once the trigger has fired.
void ring_door_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].scene_state == 0 && ring_door_triggered(ctx, row) &&
        !ring_door_piece_busy(0, rdp::kPieceCount, t, row)) {
        push_moby_event(ctx, 0, 0, row);
        t[row].state = rds::kDoorOpening;
        pvar_write_f32(t, row, rdp::kOpened, f(0.0f));
        pvar_write_f32(t, row, rdp::kOpening, f(0.0f));
        for (uint64_t i = 0; i < rdp::kPieceCount; ++i) {
            uint64_t piece = 0;
            if (ring_door_link(t, pvar_read_u32(t, row, rdp::kPieces + 4 * i), piece))
                t[piece].state = rds::kPieceOpening;
        }
    }
    // The opening states turn the blade but do not place it, so it pivots about the spot this last
    // call leaves it at.
    ring_door_place(ctx, row);
}

}  // namespace

// The opening angle is stored unwrapped, so callers can compare it with the target. Only the
// rotation is wrapped: base 0 at full opening gives -pi/3.
float ring_door_turn(MobyArray& t, uint64_t row, float target) {
    float angle = ring_door_f32(t, row, rdp::kOpening);
    float speed = ring_door_f32(t, row, rdp::kSpeed);
    angle_seek_accel(target, kRingDoorAccel, kRingDoorBrake, kRingDoorTop, angle, speed);
    pvar_write_f32(t, row, rdp::kOpening, f(angle));
    pvar_write_f32(t, row, rdp::kSpeed, f(speed));
    t[row].rotation.x = f(wrap_angle(ring_door_f32(t, row, rdp::kBase) - angle));
    return angle;
}

void ring_door_place(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec centre = pvar_read_vec4(t, row, rdp::kCentre);
    const MobyRecord& m = t[row];
    const float rx = h(m.matrix[8]), ry = h(m.matrix[9]), rz = h(m.matrix[10]);
    const float length = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
    float ux = 0.0f, uy = 0.0f, uz = 0.0f;
    // Dividing by the length keeps a scaled matrix from changing the radius: a row (0, 0, 2) still
    // puts the blade 3.109 above the centre. A zero row skips the division and leaves the blade at
    // the centre.
    if (length != 0.0f) {
        ux = rx / length;
        uy = ry / length;
        uz = rz / length;
    }
    t[row].position = {f(h(centre.x) + kRingDoorRadius * ux), f(h(centre.y) + kRingDoorRadius * uy),
                       f(h(centre.z) + kRingDoorRadius * uz), centre.w};
}

bool ring_door_piece_busy(uint64_t first, uint64_t last, const MobyArray& t, uint64_t row) {
    for (uint64_t i = first; i < last; ++i) {
        uint64_t piece = 0;
        // Piece 6 has its link at 0x24 + 24 = 0x3c, the last word of the 64-byte block, so last
        // must not exceed 7.
        if (!ring_door_link(t, pvar_read_u32(t, row, strict_add(rdp::kPieces, strict_mul(uint64_t{4}, i))), piece))
            return true;
        if (t[piece].state != rds::kPieceReady) return true;
    }
    return false;
}

void ring_door_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < rdp::kBlock) return;
    switch (t[row].state) {
        case rds::kDoorSetup:
            ring_door_remember(t, row);
            t[row].state = rds::kDoorWaiting;
            // The door still stands at the centre here, as it is first placed in the waiting
            // state. The pieces copy that position and later remember it as their own centre.
            ring_door_spawn_pieces(ctx, row);
            break;
        case rds::kPieceSetup:
            ring_door_remember(t, row);
            t[row].state = rds::kPieceReady;
            ring_door_place(ctx, row);
            break;
        case rds::kDoorWaiting: ring_door_wait(ctx, row); break;
        case rds::kPieceReady: ring_door_place(ctx, row); break;
        case rds::kDoorOpening:
        case rds::kPieceOpening:
            if (ring_door_turn(t, row, kRingDoorOpenAngle) < kRingDoorOpenAngle) break;
            t[row].always_active = 0;
            t[row].flags |= kRingDoorHidden;
            // Door and piece share this branch, so the old state decides which open state follows.
            // Neither open state has a case here, so the blade then rests.
            t[row].state = t[row].state == rds::kDoorOpening ? rds::kDoorOpen : rds::kPieceOpen;
            break;
        case rds::kDoorClosing:
        case rds::kPieceClosing:
            if (ring_door_turn(t, row, 0.0f) > 0.0f) break;
            // A door back in waiting can be triggered again, but ring_door_wait holds it until the
            // pieces are ready too.
            t[row].state = t[row].state == rds::kDoorClosing ? rds::kDoorWaiting : rds::kPieceReady;
            break;
        default: break;
    }
}

}  // namespace qz::game
