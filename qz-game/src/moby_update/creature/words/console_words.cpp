/*
 * Two services live here, both working on the game state and the moby table. The first moves
 * falling objects named by slot words in the console globals: level_global_slot_random fills a
 * slot's motion values in the owner's private variables, and level_global_sync uses them on each
 * call to move the object. The second keeps visit records, in which a reader notes the value it
 * saw at a place in another moby; link_class1012_record sets a word in a linked moby and can note
 * it through the same path.
 */
#include "qz-game/src/moby_update/creature/words/console_words.hpp"

#include <algorithm>
#include <bit>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using creature_host::pvar_f32;
using creature_host::set_pvar_f32;
namespace fs = falling_slots;

// The first three classes pick their own rotation in level_global_sync; other classes take its
// default case.
constexpr uint16_t kClassTilting = 1274;
constexpr uint16_t kClassTurningLeft = 1277;
constexpr uint16_t kClassTurningRight = 1280;
constexpr uint16_t kClassLinked = 1012;
constexpr float kFallSideStep = 0.06666667f;  // 1/15 a tick
// Without the private-variable flag, these are the only two positions a visit can read.
constexpr uint16_t kRecordState = 32;
constexpr uint16_t kRecordSceneState = 188;

// Written low byte first whatever the host's order, to match the load_le16 calls that read it
// back.
void cw_put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

float cw_word_float(uint32_t w) { return std::bit_cast<float>(w); }
uint32_t cw_float_word(Ps2Float v) { return v.bits; }

// A block is eight words, four bytes apart: position at +0 to +12, rotation at +16 to +28. The raw
// bits are stored, so cw_vec_of gets the same values back without rounding.
void cw_write_block(GameState& game, uint32_t address, const MobyRecord& m) {
    const Ps2Vec* vecs[2] = {&m.position, &m.rotation};
    for (uint32_t v = 0; v < 2; ++v) {
        const Ps2Vec& p = *vecs[v];
        const uint32_t base = address + 16 * v;
        game.console_globals[base] = cw_float_word(p.x);
        game.console_globals[base + 4] = cw_float_word(p.y);
        game.console_globals[base + 8] = cw_float_word(p.z);
        game.console_globals[base + 12] = cw_float_word(p.w);
    }
}

Ps2Vec cw_vec_of(const std::array<uint32_t, 4>& w) {
    return {Ps2Float{w[0]}, Ps2Float{w[1]}, Ps2Float{w[2]}, Ps2Float{w[3]}};
}

// The moby a slot word names: an index of at least 1 inside the array.
std::optional<uint64_t> cw_slot_object(const MobyArray& table, uint32_t word) {
    // The signed reading turns 0xFFFFFFFF into -1, so the mark of a despawned object names no
    // moby, and neither does 0.
    const int32_t index = static_cast<int32_t>(word);
    if (index < 1 || static_cast<uint64_t>(index) >= table.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// The lowest matching row wins when several share both ids, and rows in the free state are passed
// over.
std::optional<uint64_t> cw_first_live_of(const MobyArray& table, uint16_t class_id, uint16_t spawn_id) {
    for (uint64_t row = 0; row < table.size(); ++row) {
        const MobyRecord& m = table.records[row];
        if (m.class_id == class_id && wrapping_cast<uint16_t>(m.spawn_id) == spawn_id && m.state != moby_state::kFree)
            return row;
    }
    return std::nullopt;
}

}  // namespace

// An absent word reads as 0, just like a stored 0. The lookup adds no entry, so reading cannot
// make an empty map look filled to level_global_sync.
uint32_t ps2_global_read(const std::map<uint32_t, uint32_t>& words, uint32_t address) {
    const auto it = words.find(address);
    return it == words.end() ? 0 : it->second;
}

std::array<uint32_t, 4> console_words_read4(const GameState& game, uint32_t address) {
    std::array<uint32_t, 4> out{};
    for (uint32_t i = 0; i < 4; ++i) out[i] = ps2_global_read(game.console_globals, strict_add(address, 4 * i));
    return out;
}

// The turning speed lives in the owner's private variables while the angle belongs to the object,
// so the speed carries over between calls. Owner and object may be the same moby.
void moby_turn_toward_pvar(MobyArray& table, uint64_t owner, uint64_t object, Ps2Float target, Ps2Float rate,
                           uint64_t speed_offset) {
    Ps2Float speed = pvar_read_word(table, owner, speed_offset);
    Ps2Float angle = table[object].rotation.y;
    formats::ps2_turn_toward(target, rate, Ps2Float::from_host(0.3f), Ps2Float{}, angle, speed, 0);
    table[object].rotation.y = angle;
    pvar_write_f32(table, owner, speed_offset, speed);
}

void level_global_sync(ServicesContext& ctx, uint64_t owner) {
    GameState& game = ctx.game;
    // With no global words stored there are no slots to move.
    if (game.console_globals.empty()) return;
    MobyArray& table = ctx.table;
    (void)table[owner];
    for (uint32_t i = 0; i < fs::kCount; ++i) {
        const uint32_t slot_address = fs::kSlotWords + 4 * i;
        const uint32_t word = ps2_global_read(game.console_globals, slot_address);
        const bool owner_slot = i == fs::kOwnerSlot;
        // A word of 0 is an empty slot and 0xFFFFFFFF one whose object was despawned below. The
        // owner's slot ignores that mark, since its object is the owner itself and not looked up
        // by the word.
        if (word == 0 || (word == 0xFFFFFFFFu && !owner_slot)) continue;
        uint64_t object = owner;
        if (owner_slot) {
            // A first word of -1.0 marks a block not yet filled, so the owner's present place goes
            // in. The second block then gets the owner's place before the first block is loaded
            // over it; swapping these steps would lose that place.
            if (cw_word_float(ps2_global_read(game.console_globals, fs::kFirstBlock)) == -1.0f)
                cw_write_block(game, fs::kFirstBlock, table[owner]);
            cw_write_block(game, fs::kSecondBlock, table[owner]);
            table[owner].position = cw_vec_of(console_words_read4(game, fs::kFirstBlock));
            table[owner].rotation = cw_vec_of(console_words_read4(game, fs::kFirstBlock + 16));
        } else {
            const auto named = cw_slot_object(table, word);
            if (!named) continue;
            object = *named;
        }
        // Below a height of 20 the fall ends. For the owner the whole call ends and later slots
        // are not moved; another object is despawned and its slot marked, so the next call skips
        // it.
        if (table[object].position.z.to_host() < 20.0f) {
            if (owner_slot) return;
            despawn_moby(ctx, object);
            game.console_globals[slot_address] = 0xFFFFFFFFu;
            continue;
        }
        // The speed changes before it is applied: from 0 with an acceleration of 0.001, the first
        // call moves the object by -0.001 and the second by -0.002.
        const float speed = pvar_f32(table, owner, fs::vertical_speed(i)) - pvar_f32(table, owner, fs::fall_acceleration(i));
        set_pvar_f32(table, owner, fs::vertical_speed(i), speed);
        MobyRecord& m = table[object];
        m.position.z = Ps2Float::from_host(m.position.z.to_host() + speed);
        const auto side_step = [&m] { m.position.y = Ps2Float::from_host(m.position.y.to_host() - kFallSideStep); };
        // The slot's turn variable has a different role in each case: the tilting class takes it
        // as the angle itself, the two turning classes as the turning speed that
        // moby_turn_toward_pvar updates, and the default as a step added on each call. The turning
        // classes also make no side step.
        switch (m.class_id) {
        case kClassTilting:
            m.rotation.x = Ps2Float::from_host(wrap_angle(m.rotation.x.to_host() - 0.014544412f));
            m.rotation.y = pvar_read_word(table, owner, fs::turn(i));
            side_step();
            break;
        case kClassTurningLeft:
            m.rotation.x = pvar_read_word(table, owner, fs::pitch(i));
            moby_turn_toward_pvar(table, owner, object, Ps2Float::from_host(-1.5707964f),
                                  pvar_read_word(table, owner, fs::turn_rate(i)), fs::turn(i));
            break;
        case kClassTurningRight:
            m.rotation.x = Ps2Float::from_host(0.0058177644f);
            moby_turn_toward_pvar(table, owner, object, Ps2Float::from_host(1.5707964f), Ps2Float::from_host(0.002f),
                                  fs::turn(i));
            break;
        default:
            side_step();
            m.rotation.x = pvar_read_word(table, owner, fs::pitch(i));
            m.rotation.y = Ps2Float::from_host(wrap_angle(m.rotation.y.to_host() + pvar_f32(table, owner, fs::turn(i))));
            break;
        }
        // The next call loads the owner from this block, so without this write it would be put
        // back where it was before the move.
        if (owner_slot) cw_write_block(game, fs::kFirstBlock, table[object]);
        // The refresh comes after the move, so that it works from the new position.
        moby_refresh_grid(game, table, ctx.classes, object);
    }
}

void level_global_slot_random(ServicesContext& ctx, uint64_t owner, uint32_t slot) {
    // The offsets below are computed from the slot, so a slot out of range must stop here.
    if (slot >= fs::kCount) index_out_of_bounds(fs::kCount, slot);
    MobyArray& table = ctx.table;
    const auto f = [](float v) { return Ps2Float::from_host(v); };
    // These three draws come before the object is looked up, so an empty slot steps the seed too.
    // The vertical speed is left alone, and an object already falling keeps it.
    pvar_write_f32(table, owner, fs::fall_acceleration(slot),
                   ps2_rand_float(ctx.seed, f(0.0010277779f), f(0.0013888890f)));
    pvar_write_f32(table, owner, fs::pitch(slot), ps2_rand_signed(ctx.seed, f(0.0008726647f), f(0.0023271057f)));
    pvar_write_f32(table, owner, fs::turn(slot), ps2_rand_signed(ctx.seed, f(0.0008726647f), f(0.0029088822f)));
    std::optional<uint64_t> object;
    if (slot == fs::kOwnerSlot) object = owner;
    else object = cw_slot_object(table, ps2_global_read(ctx.game.console_globals, fs::kSlotWords + 4 * slot));
    if (!object) return;
    const uint16_t class_id = table[*object].class_id;
    // The class values replace the acceleration just drawn: at most about 0.0014 in general,
    // 0.0015 to 0.0025 for the left-turning class and a fixed 0.0036 for the right-turning one.
    // The drawn turn stays and serves both as the starting turning speed.
    if (class_id == kClassTurningLeft) {
        pvar_write_f32(table, owner, fs::turn_rate(slot), ps2_rand_float(ctx.seed, f(0.0010f), f(0.0045f)));
        pvar_write_f32(table, owner, fs::fall_acceleration(slot),
                       ps2_rand_float(ctx.seed, f(0.0015277780f), f(0.0025000004f)));
    } else if (class_id == kClassTurningRight) {
        pvar_write_f32(table, owner, fs::fall_acceleration(slot), f(0.0036111115f));
    }
}

// ---- Visit records ------------------------------------------------------------

uint64_t VisitPlace::code() const {
    // Each field is widened before its shift, as a 16-bit value promoted to int could not be
    // shifted by 48. Position 140, class 1012, spawn id 7 and flags 1 give 0x008C03F400070001.
    return uint64_t{position} << 48 | uint64_t{class_id} << 32 | uint64_t{spawn_id} << 16 | flags;
}

VisitPlace VisitPlace::from_code(uint64_t code) {
    // The narrowing casts drop the fields above, so no masks are needed.
    return {static_cast<uint16_t>(code >> 48), static_cast<uint16_t>(code >> 32), static_cast<uint16_t>(code >> 16),
            static_cast<uint16_t>(code)};
}

// Bytes 0..1 the place flags (byte 0 the replay's kind), 2..3 the target's
// spawn id, 4..5 its class id, 6..7 the position, 8..11 the reader's spawn
// and class ids, 12..13 the tag, 14..17 the data, 18 the count.
VisitEntryBytes visit_entry_pack(const VisitFields& v) {
    VisitEntryBytes e{};
    uint8_t* p = e.data();
    cw_put16(p, v.place.flags);
    cw_put16(p + 2, v.place.spawn_id);
    cw_put16(p + 4, v.place.class_id);
    cw_put16(p + 6, v.place.position);
    cw_put16(p + 8, v.reader_spawn_id);
    cw_put16(p + 10, v.reader_class_id);
    cw_put16(p + 12, v.tag);
    // Byte 14 is not a multiple of four, so the data goes through the byte helper and not a plain
    // word write.
    formats::store_le32(p + 14, v.data);
    p[18] = v.count;
    return e;
}

VisitFields visit_entry_unpack(const VisitEntryBytes& e) {
    const uint8_t* p = e.data();
    VisitFields v;
    // The initializer follows the order position, class, spawn id, flags, the reverse of the byte
    // order, hence the falling offsets.
    v.place = {formats::load_le16(p + 6), formats::load_le16(p + 4), formats::load_le16(p + 2), formats::load_le16(p)};
    v.reader_spawn_id = formats::load_le16(p + 8);
    v.reader_class_id = formats::load_le16(p + 10);
    v.tag = formats::load_le16(p + 12);
    v.data = formats::load_le32(p + 14);
    v.count = p[18];
    return v;
}

void visit_record_read(ServicesContext& ctx, uint64_t reader, uint64_t place_code, uint8_t count, uint16_t tag) {
    const MobyRecord& reading = ctx.table[reader];
    const VisitPlace place = VisitPlace::from_code(place_code);
    // The data is one 32-bit word, so at most four bytes are read.
    const uint8_t n = std::min<uint8_t>(count, 4);
    std::optional<uint32_t> data;
    if (const auto target = cw_first_live_of(ctx.table, place.class_id, place.spawn_id)) {
        const MobyRecord& m = ctx.table.records[*target];
        if ((place.flags & 1) != 0) {
            // The sum is made in size_t and cannot wrap in 16 bits. Position 140 with a count of 4
            // needs at least 144 bytes; a shorter block leaves the visit unmapped.
            if (size_t{place.position} + n <= m.pvars.size()) {
                uint32_t word = 0;
                // The first byte becomes the lowest: bytes 01 02 00 00 give 0x201.
                for (uint8_t b = 0; b < n; ++b) word |= uint32_t{m.pvars[place.position + b]} << (8 * b);
                data = word;
            }
        } else if (place.position == kRecordState) {
            // The two record fields are taken whole, whatever the count.
            data = m.state;
        } else if (place.position == kRecordSceneState) {
            data = m.scene_state;
        }
    }
    // A missing target, a range past the block and an unknown position end here alike: counted,
    // with no entry added or changed.
    if (!data) {
        ctx.game.named_counters[kVisitUnmapped] += 1;
        return;
    }
    VisitFields fields{place, wrapping_cast<uint16_t>(reading.spawn_id), reading.class_id, tag, *data, n};
    std::vector<VisitEntryBytes>& entries = ctx.game.visit_record.entries;
    for (VisitEntryBytes& e : entries) {
        const VisitFields old = visit_entry_unpack(e);
        // A repeated visit by the same reader to the same place with the same count refreshes the
        // data in place and keeps the first tag. Entries with tag 0 never match, so a repeat of
        // one is added as a new entry.
        if (old.tag != 0 && old.place == place && old.count == n && old.reader_spawn_id == fields.reader_spawn_id &&
            old.reader_class_id == fields.reader_class_id) {
            fields.tag = old.tag;
            e = visit_entry_pack(fields);
            return;
        }
    }
    // Once the list is full a new visit is dropped without a count, while the loop above still
    // refreshes old ones.
    if (entries.size() < kVisitLimit) entries.push_back(visit_entry_pack(fields));
}

void link_class1012_record(ServicesContext& ctx, uint64_t reader, uint64_t link_offset, bool record) {
    const int32_t linked = static_cast<int32_t>(pvar_read_u32(ctx.table, reader, link_offset));
    // The link is a row number: a negative one, or one past the table, means no moby. The class
    // test then catches a row that holds something else.
    if (linked < 0 || static_cast<uint64_t>(linked) >= ctx.table.size()) return;
    const uint64_t row = static_cast<uint64_t>(linked);
    if (ctx.table[row].class_id != kClassLinked) return;
    // The length is ensured before the write, which needs bytes 140 to 143.
    pvar_ensure_len(ctx, row, 164);
    pvar_write_u32(ctx.table, row, 140, 1);
    if (!record) return;
    const MobyRecord& m = ctx.table[row];
    // Flag 1 selects the private variables, so the record reads back the word just written, with
    // data 1. The target is found again by class and spawn id, not by its row.
    const VisitPlace place{140, m.class_id, wrapping_cast<uint16_t>(m.spawn_id), 1};
    visit_record_read(ctx, reader, place.code(), 4, 2);
}

}  // namespace qz::game
