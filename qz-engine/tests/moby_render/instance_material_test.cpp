// An instance's material switch: which requests switch and which do not,
// what the row and the alternative exchange (the variant byte only for a
// single-variant row), the rebuilt draw batches, the change byte, and that
// switching back restores the row.
#include "qz-engine/src/moby_render/instance_material.hpp"

#include <gtest/gtest.h>

namespace qz::engine {
namespace {

MobyMaterialSet set_of(uint32_t first, uint8_t variant) {
    MobyMaterialSet s;
    for (uint32_t k = 0; k < 5; ++k) s.handles[k] = first + k;
    s.mesh_words = {first * 10, first * 10 + 1, first * 10 + 2};
    s.variant = variant;
    s.batches = {first, first + 100};
    return s;
}

// Two instances: row 0 draws set 10 and can take 20 or 30; row 1 has no
// alternatives.
MobyOcclusion store_with(uint8_t variants, size_t change_bytes) {
    MobyOcclusion s;
    MobyMaterialRow row;
    row.active = set_of(10, 1);
    row.variants = variants;
    row.alternatives = {set_of(20, 2), set_of(30, 3)};
    row.batches = row.active.batches;
    s.material_rows = {row, MobyMaterialRow{set_of(40, 4), 1, {}, {}}};
    s.row_changes.assign(change_bytes, 0);
    return s;
}

TEST(InstanceMaterial, WhichRequestsSwitch) {
    struct Case {
        const char* what;
        uint64_t instance;
        uint32_t handle;
        bool switched;
    };
    const Case cases[] = {
        {"an alternative's first handle", 0, 20, true},
        {"the other alternative", 0, 30, true},
        {"the handle the row already uses", 0, 10, false},
        {"a later handle of an alternative names nothing", 0, 21, false},
        {"no alternative has it", 0, 99, false},
        {"a row without alternatives", 1, 20, false},
        {"an instance past the rows", 2, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MobyOcclusion s = store_with(1, 2);
        const std::vector<MobyMaterialRow> before = s.material_rows;
        EXPECT_EQ(instance_use_material(s, c.instance, c.handle), c.switched);
        if (!c.switched) {
            EXPECT_EQ(s.material_rows, before);
            EXPECT_EQ(s.row_changes, (std::vector<uint8_t>{0, 0}));
        } else {
            EXPECT_EQ(s.material_rows[c.instance].active.handles[0], c.handle);
            EXPECT_EQ(s.row_changes[c.instance], 2);
        }
    }
}

TEST(InstanceMaterial, TheRowAndItsAlternativeChangePlaces) {
    for (const uint8_t variants : {uint8_t{1}, uint8_t{2}}) {
        SCOPED_TRACE(int(variants));
        MobyOcclusion s = store_with(variants, 2);
        ASSERT_TRUE(instance_use_material(s, 0, 30));
        const MobyMaterialRow& row = s.material_rows[0];
        EXPECT_EQ(row.active.handles, set_of(30, 0).handles);
        EXPECT_EQ(row.active.mesh_words, set_of(30, 0).mesh_words);
        EXPECT_EQ(row.batches, set_of(30, 0).batches) << "the draw batches come from the new set";
        EXPECT_EQ(row.alternatives[1].handles, set_of(10, 0).handles);
        EXPECT_EQ(row.alternatives[1].mesh_words, set_of(10, 0).mesh_words);
        EXPECT_EQ(row.alternatives[0], set_of(20, 2)) << "the other alternative is untouched";
        // Only a single-variant row takes the alternative's variant byte.
        EXPECT_EQ(row.active.variant, variants == 1 ? 3 : 1);
        EXPECT_EQ(row.alternatives[1].variant, variants == 1 ? 1 : 3);
        // Switching back restores the row as it was.
        ASSERT_TRUE(instance_use_material(s, 0, 10));
        EXPECT_EQ(s.material_rows, store_with(variants, 2).material_rows);
    }
    // A row past the change bytes still switches; nothing is marked.
    MobyOcclusion s = store_with(1, 0);
    EXPECT_TRUE(instance_use_material(s, 0, 20));
    EXPECT_TRUE(s.row_changes.empty());
}

}  // namespace
}  // namespace qz::engine
