/*
 * Builds a small level in code for unit tests and drives its hero and its frame count. The
 * constructor shares one shapes object between the rig and the level's record, so cuboids added
 * later need no further hookup. Adding a shape or path returns its index, which a test can write
 * into a unit's block with the word helpers at the end. A tick begins with context(); once the
 * unit has written its movement record, carry_hero moves a hero whom stand_on put on that row.
 */
#include "qz-game/tests/support/voruziz_level.hpp"

#include <bit>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

namespace {
Ps2Float word(float v) { return Ps2Float::from_host(v); }
// Puts the word together from its lowest byte up, so bytes 01 02 00 00 read as 0x201. A block that
// ends before at + 4 throws.
uint32_t load(const MobyRecord& m, uint64_t at) {
    uint32_t w = 0;
    for (uint64_t i = 0; i < 4; ++i) w |= uint32_t{m.pvars.at(at + i)} << (8 * i);
    return w;
}
void store(MobyRecord& m, uint64_t at, uint32_t w) {
    // Unlike load, a store past the end grows the block with zeros, so a test may write fields in
    // any order.
    if (m.pvars.size() < at + 4) m.pvars.resize(at + 4, 0);
    for (uint64_t i = 0; i < 4; ++i) m.pvars.at(at + i) = uint8_t(w >> (8 * i));
}
}  // namespace

VoruzizLevel::VoruzizLevel() : VoruzizLevel(8, 8) {}

VoruzizLevel::VoruzizLevel(uint64_t statics, uint64_t dynamic) : level(MobyRunLevel::plain(statics, dynamic)) {
    level.game.current_level = kVoruzizLevel;
    groups.level = kVoruzizLevel;
    auto record = std::make_shared<SharedLevelRecord>();
    record->shapes = shapes;
    level.game.shared_level_record = record;
}

int32_t VoruzizLevel::add_cuboid(float x, float y, float z, float half) {
    formats::ShapeRecord r = cuboid_at(x, y, z);
    // Bytes 64, 84 and 104 are a diagonal that holds one over the half-size: 2 gives 0.5. A half
    // of zero would give infinity.
    for (size_t at : {size_t{64}, size_t{84}, size_t{104}}) put_shape_float(r, at, 1.0f / half);
    shapes->cuboids.push_back(r);
    return static_cast<int32_t>(shapes->cuboids.size() - 1);
}

int32_t VoruzizLevel::add_station(const std::array<float, 3>& at, const std::array<float, 3>& rotation) {
    const int32_t index = add_cuboid(at[0], at[1], at[2]);
    // The angles go to bytes 112, 116 and 120 of the cuboid just added, which is still the last
    // one.
    for (size_t k = 0; k < 3; ++k) put_shape_float(shapes->cuboids.back(), 112 + 4 * k, rotation[k]);
    return index;
}

int32_t VoruzizLevel::add_anchor(const std::array<std::array<float, 3>, 3>& axes, const std::array<float, 3>& at,
                                 const std::array<float, 3>& rotation) {
    const int32_t index = add_station(at, rotation);
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) put_shape_float(shapes->cuboids.back(), 16 * r + 4 * k, axes[r][k]);
    return index;
}

void VoruzizLevel::put_group(uint32_t n, const std::vector<uint16_t>& rows) {
    auto& groups_of = level.game.groups.groups;
    // The table grows but never shrinks. Groups skipped over stay empty, and a second call for the
    // same n replaces its rows.
    if (groups_of.size() <= n) groups_of.resize(n + 1);
    groups_of[n] = rows;
}

int32_t VoruzizLevel::add_path(const std::vector<std::array<float, 3>>& points) {
    PathPoints p;
    for (const auto& q : points) p.push_back({word(q[0]), word(q[1]), word(q[2]), word(0.0f)});
    level.game.path_table.push_back(p);
    return static_cast<int32_t>(level.game.path_table.size() - 1);
}

ServicesContext VoruzizLevel::context() {
    ServicesContext ctx = level.context(frame++);
    ctx.level_groups = &groups;
    return ctx;
}

void VoruzizLevel::stand_on(uint64_t row) {
    level.hero.ground_hit_kind = 1;
    level.hero.ground_hit_moby = row;
}

void VoruzizLevel::step_off() {
    level.hero.ground_hit_kind = 0;
    level.hero.ground_hit_moby = 0;
}

void VoruzizLevel::put_hero(float x, float y, float z) { level.hero.position = {word(x), word(y), word(z), word(1.0f)}; }

void VoruzizLevel::carry_hero(uint64_t row, uint64_t record) {
    // The kind is tested as well as the row, because step_off leaves row 0 behind and row 0 would
    // otherwise match.
    if (level.hero.ground_hit_kind == 0 || level.hero.ground_hit_moby != row) return;
    Ps2Vec& p = level.hero.position;
    const MobyRecord& m = moby(row);
    p.x = word(p.x.to_host() + f32_of(m, record + 16));
    p.y = word(p.y.to_host() + f32_of(m, record + 20));
    p.z = word(p.z.to_host() + f32_of(m, record + 24));
}

void RecordingFerryCamera::scene_request_10(ServicesContext& ctx, Ps2Float a, Ps2Float b, uint8_t flag) {
    requests.push_back({a.to_host(), b.to_host(), flag, ctx.frame});
}

void put_i32(MobyRecord& m, uint64_t at, int32_t v) { store(m, at, static_cast<uint32_t>(v)); }
// The float's bits are kept, not its value converted: 1.0f is stored as 0x3F800000.
void put_f32(MobyRecord& m, uint64_t at, float v) { store(m, at, std::bit_cast<uint32_t>(v)); }
void put_vec(MobyRecord& m, uint64_t at, const std::array<float, 4>& v) {
    for (uint64_t k = 0; k < 4; ++k) put_f32(m, at + 4 * k, v[k]);
}
int32_t i32_of(const MobyRecord& m, uint64_t at) { return static_cast<int32_t>(load(m, at)); }
float f32_of(const MobyRecord& m, uint64_t at) { return std::bit_cast<float>(load(m, at)); }

}  // namespace qz::game::test
