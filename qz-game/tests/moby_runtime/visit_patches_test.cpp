// A visit's private-variable patches on a rebuilt table: which moby takes
// the bytes, where, and what happens without a live source or target.
#include "qz-game/src/moby_runtime/visit_patches.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qz::game {
namespace {

// Builds a moby from the fields that matter to patches: class and spawn id identify it, and the
// state tells whether it is still alive.
MobyRecord moby(uint16_t class_id, int16_t spawn_id, uint8_t state, std::vector<uint8_t> pvars) {
    MobyRecord m;
    m.class_id = class_id;
    m.spawn_id = spawn_id;
    m.state = state;
    m.pvars = std::move(pvars);
    return m;
}

PvarPatch patch(uint8_t kind, uint16_t source_class, int16_t source_spawn, uint16_t target_class,
                int16_t target_spawn, uint32_t offset, std::vector<uint8_t> bytes) {
    PvarPatch p;
    p.kind = kind;
    p.source_class = source_class;
    p.source_spawn = source_spawn;
    p.target_class = target_class;
    p.target_spawn = target_spawn;
    p.offset = offset;
    // The length must be read before the bytes are moved out on the next line, or it would be 0.
    p.length = static_cast<uint32_t>(bytes.size());
    p.bytes = std::move(bytes);
    return p;
}

// Rows: 0 class 5 spawn 1 (four bytes), 1 class 5 spawn 2 despawned, 2
// class 6 spawn 2 (two bytes), 3 class 5 spawn 2 alive.
MobyArray table() {
    MobyArray t;
    // Rows 1 and 3 share class and spawn id, so a lookup has to pass over the despawned row 1 to
    // reach row 3. States 252 and 253 sit on either side of the limit between alive and despawned.
    t.records = {moby(5, 1, 0, {1, 2, 3, 4}), moby(5, 2, 253, {9}), moby(6, 2, 100, {7, 7}), moby(5, 2, 252, {})};
    return t;
}

TEST(VisitPatches, WhoTakesTheBytes) {
    struct Case {
        const char* what;
        PvarPatch p;
        uint64_t written;
        std::vector<std::vector<uint8_t>> pvars;  // rows 0, 1, 2, 3 after
    };
    // With kind 0 the target fields are ignored, hence their zeros. In the growth case offset 4
    // lies beyond a block of two bytes, so bytes 2 and 3 become 0 before the 5 is written. In the
    // last case spawn 1 exists, but under class 5.
    const Case cases[] = {
        {"kind 0 writes into the source itself", patch(0, 5, 1, 0, 0, 1, {8, 8}), 1,
         {{1, 8, 8, 4}, {9}, {7, 7}, {}}},
        {"past the block's end it grows with zeros", patch(0, 6, 2, 0, 0, 4, {5}), 1,
         {{1, 2, 3, 4}, {9}, {7, 7, 0, 0, 5}, {}}},
        {"another kind writes into the target", patch(1, 5, 1, 6, 2, 0, {3}), 1,
         {{1, 2, 3, 4}, {9}, {3, 7}, {}}},
        {"a despawned moby is neither source nor target: the live one of the id takes it",
         patch(2, 6, 2, 5, 2, 0, {4}), 1, {{1, 2, 3, 4}, {9}, {7, 7}, {4}}},
        {"no live source: nothing", patch(1, 5, 9, 6, 2, 0, {3}), 0, {{1, 2, 3, 4}, {9}, {7, 7}, {}}},
        {"no live target: nothing", patch(1, 5, 1, 6, 3, 0, {3}), 0, {{1, 2, 3, 4}, {9}, {7, 7}, {}}},
        {"the source's class must match too", patch(0, 6, 1, 0, 0, 0, {3}), 0, {{1, 2, 3, 4}, {9}, {7, 7}, {}}},
    };
    for (const Case& c : cases) {
        MobyArray t = table();
        // The result counts patches that landed, not bytes: the first case writes two bytes and
        // returns 1.
        EXPECT_EQ(moby_visit_patches(t, std::span(&c.p, 1)), c.written) << c.what;
        std::vector<std::vector<uint8_t>> got;
        // Every row is compared, so a write to the wrong moby shows up too.
        for (const MobyRecord& m : t.records) got.push_back(m.pvars);
        EXPECT_EQ(got, c.pvars) << c.what;
    }
}

TEST(VisitPatches, PatchesApplyInOrderAndNeverReadPastTheirBytes) {
    MobyArray t = table();
    PvarPatch first = patch(0, 5, 1, 0, 0, 0, {10, 11});
    PvarPatch second = patch(0, 5, 1, 0, 0, 1, {20});
    PvarPatch long_length = patch(0, 5, 1, 0, 0, 3, {30});
    long_length.length = 1000;  // more than it carries: only its one byte goes
    const std::vector<PvarPatch> list = {first, second, long_length};
    EXPECT_EQ(moby_visit_patches(t, list), 3u);
    // The block goes from 1, 2, 3, 4 to 10, 11, 3, 4, then to 10, 20, 3, 4, and ends as 10, 20, 3,
    // 30. In reverse order the 20 would be lost under the 11.
    EXPECT_EQ(t.records[0].pvars, (std::vector<uint8_t>{10, 20, 3, 30}));
    PvarPatch short_length = patch(0, 5, 1, 0, 0, 0, {40, 41, 42});
    short_length.length = 1;
    EXPECT_EQ(moby_visit_patches(t, std::span(&short_length, 1)), 1u);
    EXPECT_EQ(t.records[0].pvars, (std::vector<uint8_t>{40, 20, 3, 30})) << "only `length` bytes";
}

}  // namespace
}  // namespace qz::game
