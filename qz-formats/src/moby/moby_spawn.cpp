#include "qz-formats/src/moby/moby_spawn.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qz::formats {

FResult<SpaceshipFile> read_spaceship_file(Bytes bytes) {
    uint32_t w[4];
    for (int i = 0; i < 4; ++i) {
        QZ_TRY(w[i], read_u32_at(bytes, 4 * i));
    }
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

MobySpawnRule ship_spawn_rule(int32_t class_id, const MobyBindPose& ship, bool npc_hidden) {
    MobySpawnRule r;
    const uint16_t f = class_animation_flag(ship);
    r.flags = f;
    r.has_class = class_id != 0;
    r.state_pair = 0x0100;
    if (npc_hidden) {
        r.hidden = 1;
        r.flags = f | 3;
        r.has_class = 0;
    } else {
        r.mode = 2;
    }
    return r;
}

namespace {

struct Position {
    Ps2Float x, y, z;
};

Position floats_at(Bytes b) {
    return {Ps2Float{*read_u32_at(b, 0)}, Ps2Float{*read_u32_at(b, 4)}, Ps2Float{*read_u32_at(b, 8)}};
}

void put(MobySpawnRule& r, const Position& p) {
    r.position_override = 1;
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
}

// A record of the context with room for its position.
std::optional<Position> record_position(const SpawnContext& c, int32_t index) {
    if (!c.record) return std::nullopt;
    const std::optional<Bytes> rec = c.record(index);
    if (!rec || rec->size() < 12) return std::nullopt;
    return floats_at(*rec);
}

// "a > b" as the console compares floats.
bool greater(Ps2Float a, Ps2Float b) { return ps2_order_value(a) > ps2_order_value(b); }

}  // namespace

MobySpawnRule class_spawn_rule(int32_t class_id, const MobyInstanceRecord& instance, std::optional<Bytes> data,
                               const MobyBindPose& cls, const SpawnContext& context) {
    MobySpawnRule r;
    const uint16_t f = class_animation_flag(cls);
    r.flags = f;
    r.state_pair = 0x00ff;
    r.has_class = class_id != 0;
    const Position p{Ps2Float{instance.u32(48)}, Ps2Float{instance.u32(52)}, Ps2Float{instance.u32(56)}};
    const size_t length = data ? data->size() : 0;
    auto holds = [&](size_t n) { return data.has_value() && length >= n; };
    auto i32 = [&](size_t at) { return *read_i32_at(*data, at); };
    auto u32 = [&](size_t at) { return *read_u32_at(*data, at); };
    auto u16 = [&](size_t at) { return *read_u16_at(*data, at); };

    switch (class_id) {
    case 459: {
        if (!holds(360)) break;
        const int32_t m = i32(356);
        if (m == -1) break;
        int32_t t = i32(308);
        bool raise = false;
        if (t < 0) {
            t = m;
            raise = holds(440) && i32(436) == 0;
        }
        std::optional<Position> at = record_position(context, t);
        if (!at) break;
        if (raise) at->z = ps2_add(at->z, Ps2Float::from_host(20.0f));
        put(r, *at);
        r.flags |= 0x1000;
        const Ps2Float ground = context.ground_height ? context.ground_height(at->x, at->y, at->z) : ps2::kZero;
        if (greater(ps2_sub(at->z, ground), ps2::kHalf)) {
            r.hidden = 1;
            r.flags |= 0x41;
        }
        break;
    }
    case 572:
    case 865:
    case 866:
        if ((holds(604) && i32(600) != 0) || (holds(564) && i32(560) != 0)) {
            r.flags = f | 0x1000;
            r.state_pair = 0x0102;
            r.start_pair = 0x0501;
            break;
        }
        if (!data) break;
        r.hidden = 1;
        r.flags = f | 1;
        r.mode = 0x1000;
        r.first_word = 1;
        put(r, {p.x, p.y, ps2_add(p.z, Ps2Float::from_host(-20.0f))});
        break;
    case 577:
        if (!holds(524)) break;
        if (u16(522) != 0) {
            r.state_pair = 0x0401;
            r.start_pair = 1;
            break;
        }
        put(r, {p.x, p.y, ps2_add(p.z, Ps2Float::from_host(6.0f))});
        break;
    case 666:
        if (holds(372) && i32(368) == -1) {
            r.state_pair = 0x0501;
            r.start_pair = 1;
            break;
        }
        if (holds(374) && u16(372) == 0) {
            r.hidden = 1;
            r.flags = 0x41;
        }
        break;
    case 730:
    case 790:
        if (!holds(4)) break;
        put(r, {p.x, p.y, ps2_add(p.z, Ps2Float{u32(0)})});
        r.hidden = 1;
        r.flags = 0x41;
        break;
    case 750:
        if (holds(4) && i32(0) == 0) {
            r.hidden = 1;
            r.flags = 0x41;
        }
        if (holds(116) && i32(80) == -1 && u32(112) != 0xffffffffu) {
            if (const auto at = record_position(context, i32(112))) put(r, *at);
        }
        break;
    case 1818: {
        if (!holds(76)) break;
        if (i32(72) == -1) {
            r.hidden = 1;
            r.held = 1;
            break;
        }
        const std::optional<Ps2Vec> at = context.position ? context.position(i32(72)) : std::nullopt;
        if (at) put(r, {at->x, at->y, ps2_add(at->z, Ps2Float{0x3ca3d70a})});
        break;
    }
    default:
        break;
    }
    return r;
}

}  // namespace qz::formats
