// Random collision blocks, classes, mobys and shapes through every query:
// nothing may crash, hang or trip a sanitizer. The input drives a generator
// of well-formed data (leaf vertices and faces, class blobs, views, poses)
// and also reaches the collision reader raw; query points take any bit
// pattern, infinities and NaNs included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qz-formats/src/level/collision.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/collision_query/segment_query.hpp"
#include "qz-game/src/collision_query/shape_query.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace {

using namespace qz::game;
using qz::formats::Ps2Float;

// Hands out the fuzz input as small integers and coordinates, front to back. Reading past the end
// gives zeros instead of failing, so a generator can always finish its current item. Loops that
// should stop with the input ask empty().
class Stream {
public:
    Stream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    // A coordinate: mostly inside the world near the cells, sometimes any pattern.
    Ps2Float coordinate() {
        // The mode byte splits the 256 values: 0 to 15 take the next four bytes as a raw bit
        // pattern, 16 to 127 add 60, the rest add nothing. With mode 20 and a u16 of 640 the
        // result is 640 / 64 + 60 = 70.
        const uint8_t mode = u8();
        if (mode < 16) return Ps2Float{u32()};
        return test::f32(static_cast<float>(u16()) / 64.0f + (mode < 128 ? 60.0f : 0.0f));
    }
    Ps2Vec point() { return {coordinate(), coordinate(), coordinate(), {}}; }
    // Like coordinate(), but the ordinary values are small and never negative: a u16 of 2048 gives
    // 1.0, and the largest stays just below 32. Raw patterns can still be negative, infinite or
    // NaN.
    Ps2Float length() {
        const uint8_t mode = u8();
        if (mode < 16) return Ps2Float{u32()};
        return test::f32(static_cast<float>(u16()) / 2048.0f);
    }
    bool empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Builds up to 23 cells with x and y in 14 to 19 and z in 0 to 5, a range small enough that
// neighbours and repeated positions are common.
qz::formats::LevelCollision random_level(Stream& in) {
    test::LevelBuilder b;
    const int cells = in.u8() % 24;
    std::vector<test::Cell> used;
    for (int i = 0; i < cells; ++i) {
        qz::formats::testing::CollisionCellSpec s;
        s.x = static_cast<int16_t>(14 + in.u8() % 6);
        s.y = static_cast<int16_t>(14 + in.u8() % 6);
        s.z = static_cast<int16_t>(in.u8() % 6);
        const test::Cell cell{s.x, s.y, s.z};
        // A repeated position is dropped, so each cell is given to the builder once. Only its
        // three coordinate bytes have been consumed by then.
        if (std::find(used.begin(), used.end(), cell) != used.end()) continue;
        used.push_back(cell);
        // At least one vertex, so the "% verts" below never divides by zero and each index names
        // an existing vertex.
        const int verts = 1 + in.u8() % 16;
        for (int v = 0; v < verts; ++v) s.vertices.push_back(in.u32());
        const int faces = in.u8() % 12;
        for (int f = 0; f < faces; ++f)
            s.faces.push_back({static_cast<uint8_t>(in.u8() % verts), static_cast<uint8_t>(in.u8() % verts),
                               static_cast<uint8_t>(in.u8() % verts), in.u8()});
        // Never more quad entries than faces: with 5 faces, a byte of 13 gives 13 % 6 = 1.
        const int quads = faces == 0 ? 0 : in.u8() % (faces + 1);
        for (int q = 0; q < quads; ++q) s.quads.push_back(static_cast<uint8_t>(in.u8() % verts));
        b.raw_cell(s);
    }
    return b.build();
}

test::ClassCollisionSpec random_class(Stream& in) {
    test::ClassCollisionSpec c;
    c.pose_count_a = static_cast<uint16_t>(in.u8() * 2);
    c.pose_count_b = in.u8();
    // Up to 39 primitives, so some classes have more than the 32 that a moby's primitive_mask has
    // bits for.
    const int prims = in.u8() % 40;
    for (int j = 0; j < prims; ++j) {
        test::PrimitiveSpec p;
        p.kind = in.u8() % 6;
        p.set_mask = in.u16() & 0x7FFF;
        p.word4 = in.u32();
        // The bits are copied rather than converted, so the radii and the centre can hold any
        // float pattern.
        const uint32_t r12 = in.u32();
        std::memcpy(&p.radius12, &r12, 4);
        for (float& v : p.centre) {
            const uint32_t w = in.u32();
            std::memcpy(&v, &w, 4);
        }
        const uint32_t r = in.u32();
        std::memcpy(&p.radius28, &r, 4);
        c.primitives.push_back(p);
    }
    const int verts = in.u8() % 24;
    for (int v = 0; v < verts; ++v)
        c.vertices.push_back({static_cast<int16_t>(in.u16()), static_cast<int16_t>(in.u16()),
                              static_cast<int16_t>(in.u16())});
    // Without vertices there can be no faces; the test also keeps the "% verts" below from
    // dividing by zero.
    const int faces = verts == 0 ? 0 : in.u8() % 24;
    for (int f = 0; f < faces; ++f)
        c.faces.push_back({static_cast<uint8_t>(in.u8() % verts), static_cast<uint8_t>(in.u8() % verts),
                           static_cast<uint8_t>(in.u8() % verts), in.u8()});
    return c;
}

// Runs at most 24 queries and ignores their results, since only a crash, a hang or a sanitizer
// report counts. A null ctx leaves the mobys out. The input is checked between queries, so the
// last one may be completed with zeros.
void run_queries(const qz::formats::LevelCollision& level, const MobyCollisionContext* ctx, Stream& in) {
    for (int q = 0; q < 24 && !in.empty(); ++q) {
        const uint32_t flags = in.u32();
        const uint64_t ignore_flag = in.u8() % 3, ignore = in.u8();
        switch (in.u8() % 3) {
            case 0: collision_query_segment(level, ctx, in.point(), in.point(), flags, ignore_flag, ignore); break;
            case 1: collision_query_sphere(level, ctx, in.point(), in.length(), flags, ignore_flag, ignore); break;
            default:
                collision_query_capsule(level, ctx, in.point(), in.length(), in.length(), flags, ignore_flag, ignore);
        }
    }
}

}  // namespace

// A run is slow, so its inputs (the instructions of the generator) may be long from the start.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, {}, {"-len_control=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stream in(data, size);

    // The raw bytes as a collision block: what the reader accepts, the queries take.
    const size_t raw = in.u16() % 2048;
    // The block starts at the first byte, including the two that chose its length. A length beyond
    // the input skips this part.
    if (raw <= size) {
        auto block = qz::formats::read_collision_block(std::span<const uint8_t>(data, std::min(raw, size)));
        if (block.ok()) {
            // A second stream from the start leaves the position of "in" alone, so the generated
            // scene below doesn't depend on whether the block was accepted.
            Stream q(data, size);
            run_queries(*block, nullptr, q);
        }
    }

    const qz::formats::LevelCollision level = random_level(in);
    ClassCollisionMap classes;
    const int class_count = in.u8() % 4;
    for (int c = 0; c < class_count; ++c) {
        auto blob = qz::formats::read_moby_collision(test::class_block_with_collision(random_class(in)));
        // A rejected blob, or one without collision, leaves its id out of the map. Mobys draw ids
        // 0 to 4 while classes get at most 0 to 2, so lookups of absent classes are exercised too.
        if (blob.ok() && blob->has_value()) classes[static_cast<uint16_t>(c)] = class_collision_from_blob(**blob);
    }
    test::FakeMobySource source;
    const int mobys = in.u8() % 12;
    for (int m = 0; m < mobys; ++m) {
        MobyCollisionView v;
        v.bounds = {in.coordinate(), in.coordinate(), in.coordinate(), in.length()};
        v.bounds = {scale_to_query_units(v.bounds.x), scale_to_query_units(v.bounds.y), scale_to_query_units(v.bounds.z),
                    scale_to_query_units(v.bounds.w)};
        // Drawn independently of the bounds, so the bounding sphere need not enclose the moby.
        v.position = in.point();
        for (auto& row : v.rotation) row = {Ps2Float{in.u32()}, Ps2Float{in.u32()}, Ps2Float{in.u32()}, {}};
        v.scale = in.length();
        v.primitive_mask = in.u32();
        // Only four stamps, so different mobys often share one.
        v.pose_stamp = in.u32() & 0x3;
        v.flags = in.u16();
        v.class_id = in.u8() % 5;
        v.in_grid = in.u8() % 4;
        source.views.push_back(v);
        // The length, 0 to 255, is unrelated to the pose counts of the class, so a pose may be
        // shorter or longer than its class declares.
        std::vector<Ps2Vec> pose(in.u8());
        for (auto& p : pose) p = {Ps2Float{in.u32()}, Ps2Float{in.u32()}, Ps2Float{in.u32()}, {}};
        source.poses.push_back(std::move(pose));
    }
    std::vector<std::vector<uint16_t>> grid(4096);
    // The index in views is the moby's slot, and poses is filled in the same order.
    for (size_t m = 0; m < source.views.size(); ++m) test::grid_enter(grid, static_cast<uint16_t>(m), source.views[m].bounds);
    // Slots beyond the array, and slots in cells they do not cover.
    for (int extra = in.u8() % 4; extra > 0; --extra) grid[in.u16() % 4096].push_back(in.u8());
    // New for each input, so no cached pose carries over from an earlier run, yet shared by all
    // queries of this one.
    PoseCache cache;
    const MobyCollisionContext ctx{source, grid, &classes, cache};
    run_queries(level, &ctx, in);
    return 0;
}
