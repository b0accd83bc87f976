/*
 * Splits the spaceship file into its blocks and works out the state in which placed mobies start.
 * Group entries are made first, since mission_npc_open pairs them with the instances by index and
 * looks at those that spawn. Both state rules begin from default fields and class_animation_flag,
 * then overwrite what the class needs; to_bytes lays the result out. Nothing is kept between calls
 * except the group progress the caller passes in.
 */
#include "qz-formats/src/moby/moby_spawn.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/src/checked.hpp"

namespace qz::formats {

FResult<SpaceshipFile> read_spaceship_file(Bytes bytes) {
    uint32_t w[4];
    for (int i = 0; i < 4; ++i) {
        QZ_TRY(w[i], read_u32_at(bytes, 4 * i));
    }
    // The strict order keeps both class blocks non-empty and their length subtractions from
    // wrapping. Words 0x10, 0x300, 0x200, 0x400 give class0 0x1f0 bytes at 0x10 and class1 0x100
    // bytes at 0x200.
    if (!(w[0] < w[2] && w[2] < w[1] && w[1] < w[3] && w[3] < bytes.size()))
        return FormatError::msg(fmt::format("spaceship file: unexpected block order {:#x} {:#x} {:#x} {:#x}", w[0],
                                            w[1], w[2], w[3]));
    SpaceshipFile f;
    QZ_TRY(f.texture0, read_spaceship_texture(bytes, w[1], 256));
    QZ_TRY(f.texture1, read_spaceship_texture(bytes, w[3], 128));
    f.class0 = bytes.subspan(w[0], w[2] - w[0]);
    f.class1 = bytes.subspan(w[2], w[1] - w[2]);
    return f;
}

std::vector<SpawnEntry> instance_group_entries(std::span<const MobyInstanceRecord> instances, size_t count,
                                               SpawnProgress& groups) {
    return spawn_rule_entries(instances.first(std::min(count, instances.size())), groups);
}

bool mission_npc_open(std::span<const MobyInstanceRecord> instances, std::span<const SpawnEntry> entries,
                      const std::array<uint8_t, 16>& mission_table) {
    const size_t n = std::min(instances.size(), entries.size());
    for (size_t i = 0; i < n; ++i) {
        const int32_t id = instances[i].i32(24);
        const uint8_t mission = instances[i].u8(4);
        // A mission above 15 must be tested first, since the table has only 16 bytes.
        if (entries[i].spawn == 1 && (id == 730 || id == 790) && (mission > 15 || mission_table[mission] != 0xff))
            return true;
    }
    return false;
}

uint16_t class_animation_flag(const MobyBindPose& cls) {
    if (cls.sequences.size() != 1 || !cls.sequences[0]) return 0;
    const MobySequence& s = *cls.sequences[0];
    return s.frame_count() <= 1 && (s.flags() & 0x80) ? 0x40 : 0;
}

std::array<uint8_t, 36> MobySpawnState::to_bytes() const {
    std::array<uint8_t, 36> out{};
    // Shifting writes the low byte first on any host; the two 16-bit fields below follow suit, so
    // flags 0x1041 become 0x41, 0x10.
    auto word = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) qz::at(out, at + k) = static_cast<uint8_t>(v >> (8 * k));
    };
    word(0, time_override_set);
    word(4, time_override.bits);
    word(8, moved);
    for (size_t k = 0; k < 3; ++k) word(12 + 4 * k, qz::at(position, k).bits);
    out[24] = blend;
    out[25] = blend_length;
    out[26] = static_cast<uint8_t>(flags);
    out[27] = static_cast<uint8_t>(flags >> 8);
    out[28] = static_cast<uint8_t>(extra);
    out[29] = static_cast<uint8_t>(extra >> 8);
    out[30] = hidden;
    out[31] = deleted;
    out[32] = advance;
    out[33] = sequence_when;
    out[34] = sequence;
    out[35] = reserved;
    return out;
}

MobySpawnState ship_spawn_rule(int32_t class_id, const MobyBindPose& ship, bool npc_hidden) {
    MobySpawnState r;
    const uint16_t f = class_animation_flag(ship);
    r.flags = f;
    r.advance = class_id != 0;
    r.sequence_when = 0;
    r.sequence = 1;
    if (npc_hidden) {
        r.hidden = 1;
        // A hidden ship keeps its animation flag, so 0x40 becomes 0x43, and loses the advance set
        // above.
        r.flags = f | 3;
        r.advance = 0;
    } else {
        r.extra = 2;
    }
    return r;
}

namespace {

struct Position {
    Ps2Float x, y, z;
};

void put(MobySpawnState& r, const Position& p) {
    r.moved = 1;
    r.position = {p.x, p.y, p.z};
}

// The first point of a path, when the path has one.
std::optional<Position> path_start(const SpawnContext& c, int32_t index) {
    // An unset std::function throws when called, so a context without paths counts as having no
    // point.
    if (!c.path_points) return std::nullopt;
    const std::vector<Ps2Vec> points = c.path_points(index);
    if (points.empty()) return std::nullopt;
    return Position{points[0].x, points[0].y, points[0].z};
}

// "a > b" as the console compares floats.
bool greater(Ps2Float a, Ps2Float b) { return ps2_order_value(a) > ps2_order_value(b); }

}  // namespace

MobySpawnState class_spawn_rule(int32_t class_id, const MobyInstanceRecord& instance, std::optional<Bytes> data,
                                const MobyBindPose& cls, const SpawnContext& context) {
    MobySpawnState r;
    const uint16_t f = class_animation_flag(cls);
    r.flags = f;
    r.sequence_when = MobySpawnState::kNoSequenceChange;
    r.advance = class_id != 0;
    const Position p{Ps2Float{instance.u32(48)}, Ps2Float{instance.u32(52)}, Ps2Float{instance.u32(56)}};
    const size_t length = data ? data->size() : 0;
    auto holds = [&](size_t n) { return data.has_value() && length >= n; };
    // These readers dereference the result unchecked, so a holds() covering the last byte read
    // must come first: i32(356) needs holds(360).
    auto i32 = [&](size_t at) { return *read_i32_at(*data, at); };
    auto u32 = [&](size_t at) { return *read_u32_at(*data, at); };
    auto u16 = [&](size_t at) { return *read_u16_at(*data, at); };
    auto change = [&](uint8_t when, uint8_t sequence, uint8_t blend, uint8_t blend_length) {
        r.sequence_when = when;
        r.sequence = sequence;
        r.blend = blend;
        r.blend_length = blend_length;
    };

    switch (class_id) {
    case 459: {
        if (!holds(360)) break;
        const int32_t m = i32(356);
        if (m == -1) break;
        int32_t t = i32(308);
        bool raise = false;
        // A negative path index at 308 falls back to the one at 356; only then can the start be
        // raised, when the word at 436 is zero.
        if (t < 0) {
            t = m;
            raise = holds(440) && i32(436) == 0;
        }
        std::optional<Position> at = path_start(context, t);
        if (!at) break;
        if (raise) at->z = ps2_add(at->z, Ps2Float::from_host(20.0f));
        put(r, *at);
        r.flags |= 0x1000;
        // Without a probe the ground is at height 0. A start at 10 raised to 30 over ground at 10
        // is 20 above it, more than a half, so the moby is hidden with flags 0x1041.
        const Ps2Float ground = context.ground_probe ? context.ground_probe(at->x, at->y, at->z) : ps2::kZero;
        if (greater(ps2_sub(at->z, ground), ps2::kHalf)) {
            r.hidden = 1;
            r.flags |= 0x41;
        }
        break;
    }
    case 572:
    case 865:
    case 866:
        // Either word being non-zero starts sequence 1 at the first update. Otherwise private data
        // of any length hides the moby 20 lower, with its speed overridden to the default 0;
        // without data the defaults stand.
        if ((holds(604) && i32(600) != 0) || (holds(564) && i32(560) != 0)) {
            r.flags = f | 0x1000;
            change(2, 1, 1, 5);
            break;
        }
        if (!data) break;
        r.hidden = 1;
        r.flags = f | 1;
        r.extra = 0x1000;
        r.time_override_set = 1;
        put(r, {p.x, p.y, ps2_add(p.z, Ps2Float::from_host(-20.0f))});
        break;
    case 577:
        if (!holds(524)) break;
        if (u16(522) != 0) {
            change(1, 4, 1, 0);
            break;
        }
        put(r, {p.x, p.y, ps2_add(p.z, Ps2Float::from_host(6.0f))});
        break;
    case 666:
        if (holds(372) && i32(368) == -1) {
            change(1, 5, 1, 0);
            break;
        }
        if (holds(374) && u16(372) == 0) {
            r.hidden = 1;
            // Plain assignment loses nothing: f is 0 or 0x40, and 0x41 already contains that bit.
            r.flags = 0x41;
        }
        break;
    case 730:
    case 790:
        if (!holds(4)) break;
        // The first private word is itself a console float, so its bits are added to the height
        // without conversion.
        put(r, {p.x, p.y, ps2_add(p.z, Ps2Float{u32(0)})});
        r.hidden = 1;
        r.flags = 0x41;
        break;
    case 750:
        if (holds(4) && i32(0) == 0) {
            r.hidden = 1;
            r.flags = 0x41;
        }
        // Independent of the test above, so a moby can be both hidden and moved. A path index of
        // -1 means no move.
        if (holds(116) && i32(80) == -1 && u32(112) != 0xffffffffu) {
            if (const auto at = path_start(context, i32(112))) put(r, *at);
        }
        break;
    case 1818: {
        if (!holds(76)) break;
        if (i32(72) == -1) {
            r.hidden = 1;
            r.deleted = 1;
            break;
        }
        const std::optional<Ps2Vec> at = context.spawned_position ? context.spawned_position(i32(72)) : std::nullopt;
        // The constant is about 0.02, which puts the moby just above the instance it refers to;
        // when no position is found it stays where it was placed.
        if (at) put(r, {at->x, at->y, ps2_add(at->z, Ps2Float{0x3ca3d70a})});
        break;
    }
    default:
        break;
    }
    return r;
}

}  // namespace qz::formats
