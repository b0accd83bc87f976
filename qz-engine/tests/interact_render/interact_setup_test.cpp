// The interaction's set-up over a written data folder: the boot executable
// with its item records, the level overlay with the item code, the vendor's
// pattern tables and layout, and global/vendor.bin with the salesman's
// sequences; the salesman's failures leave the vendor working without him.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/tests/support/vendor_bin_bytes.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine::interact_render {
namespace {

namespace fs = std::filesystem;
namespace fx = formats::testing;

void setup_test_put(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

fs::path setup_test_folder(const char* name, bool vendor_bin, bool patterns = true) {
    // One folder a test: the tests run side by side in their own processes.
    const fs::path root =
        fs::temp_directory_path() / (std::string(name) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    setup_test_put(root / "boot/SCUS_010.01", fx::item_boot_executable());
    std::vector<fx::OverlaySectionSpec> sections = fx::item_overlay_sections(
        fx::give_item_site(fx::kFixtureVendorAt, fx::kFixtureDefinitionsAt), fx::item_definition_bytes());
    if (patterns) {
        sections.push_back(fx::vendor_pattern_section());
        for (fx::OverlaySectionSpec& s : fx::vendor_layout_sections()) sections.push_back(std::move(s));
    }
    setup_test_put(root / "levels/01/overlay.bin", fx::overlay_file(sections));
    if (vendor_bin) {
        formats::test::SequenceSpec two;
        two.frames.resize(2);
        for (formats::test::FrameSpec& f : two.frames) f.quats = {{0, 0, 0, 0x7FFF}};
        setup_test_put(root / "global/vendor.bin", test_support::vendor_bin_bytes({std::nullopt, two}));
    }
    return root;
}

TEST(InteractSetup, TheTablesTheSalesmanAndThePopup) {
    const struct {
        const char* what;
        bool vendor_bin;
        std::optional<uint64_t> salesman_sequences;
        bool popup;
        const char* err;  // the start of the salesman's failure, or empty
    } cases[] = {
        {"everything", true, 3, true, ""},
        {"no vendor.bin", false, 3, false, "interact: no salesman (reading "},
        {"no salesman class", true, std::nullopt, true, "interact: no salesman (moby class 12 is not in the level)\n"},
    };
    for (const auto& c : cases) {
        const fs::path root = setup_test_folder("interact_setup_tables", c.vendor_bin);
        VendorInteract s;
        std::string out, err;
        VendorSetupInputs in{root, 1, c.salesman_sequences, std::nullopt};
        if (c.popup) in.popup = game::vendor::VendorClassAnim{{{5, 1.0f, {}}}};
        vendor_interact_setup(s, in, "true", out, err);
        EXPECT_FALSE(s.trace);
        ASSERT_TRUE(s.tables.has_value()) << c.what << ": " << err;
        ASSERT_TRUE(s.boot_tables.has_value()) << c.what;
        const bool salesman = std::string_view(c.err).empty();
        EXPECT_EQ(out, fmt::format("interact: vendor tables: 24 ticker lines, item names [21083, 21084, 30012, 30013, "
                                   "30014, 30015, 30016, 30017, 30018, 30019], layout true, salesman {}, popup {}\n"
                                   "interact: vendor joint lists 0, popup joint lists 0\n",
                                   salesman, c.popup))
            << c.what;
        EXPECT_TRUE(err.starts_with(c.err)) << c.what << ": " << err;
        ASSERT_TRUE(s.tables->classes != nullptr);
        EXPECT_EQ(s.tables->classes->popup.has_value(), c.popup) << c.what;
        ASSERT_EQ(s.tables->classes->salesman.has_value(), salesman) << c.what;
        if (salesman) {
            // Entry 0 empty, entry 1 the two-frame sequence, entry 2 empty
            // (below the class's 3), nothing after.
            ASSERT_EQ(s.tables->classes->salesman->sequences.size(), 3u);
            EXPECT_EQ(s.tables->classes->salesman->sequences[0].frames, 0u);
            EXPECT_EQ(s.tables->classes->salesman->sequences[1].frames, 2u);
        }
        fs::remove_all(root);
    }
}

// The boot tables read but an overlay without the vendor's patterns: no
// vendor, and the reason.
TEST(InteractSetup, AnOverlayWithoutThePatternsHasNoVendorTables) {
    const fs::path root = setup_test_folder("interact_setup_no_patterns", true, false);
    VendorInteract s;
    std::string out, err;
    vendor_interact_setup(s, {root, 1, 3, std::nullopt}, std::nullopt, out, err);
    EXPECT_EQ(out, "interact: vendor joint lists 0, popup joint lists 0\n");
    EXPECT_EQ(err, "interact: no vendor (vendor tables not found)\n");
    EXPECT_FALSE(s.tables.has_value());
    fs::remove_all(root);
}

// A class blob with `count` joint lists.
std::vector<uint8_t> setup_test_class(size_t count) {
    formats::test::ClassSpec spec;
    for (size_t k = 0; k < count; ++k) spec.joint_lists.push_back({{uint8_t(k)}, {}});
    spec.collision = std::vector<uint8_t>(16, 0);
    return formats::test::encode_class(spec);
}

// With the tables or without them, the set-up keeps the vendor machine's
// first 24 joint lists and the pop-up's first 3, and says how many.
TEST(InteractSetup, TheJointListsOfTheVendorAndThePopup) {
    const struct {
        bool patterns;
        size_t vendor, popup;  // lists in the blobs (0: no blob)
        size_t kept_vendor, kept_popup;
    } cases[] = {{true, 30, 2, 24, 2}, {false, 30, 2, 24, 2}, {true, 0, 5, 0, 3}, {false, 7, 0, 7, 0}};
    for (const auto& c : cases) {
        const fs::path root = setup_test_folder("interact_setup_joints", true, c.patterns);
        VendorInteract s;
        std::string out, err;
        VendorSetupInputs in{root, 1, 3, std::nullopt};
        if (c.vendor != 0) in.vendor_class = setup_test_class(c.vendor);
        if (c.popup != 0) in.popup_class = setup_test_class(c.popup);
        vendor_interact_setup(s, in, std::nullopt, out, err);
        EXPECT_EQ(s.tables.has_value(), c.patterns);
        EXPECT_EQ(s.vendor_joint_lists.size(), c.kept_vendor);
        EXPECT_EQ(s.popup_joint_lists.size(), c.kept_popup);
        EXPECT_TRUE(out.ends_with(fmt::format("interact: vendor joint lists {}, popup joint lists {}\n", c.kept_vendor,
                                              c.kept_popup)))
            << out;
        if (c.kept_vendor > 0) {
            EXPECT_EQ(s.vendor_joint_lists.back().first, std::vector<uint8_t>{uint8_t(c.kept_vendor - 1)});
        }
        fs::remove_all(root);
    }
}

}  // namespace
}  // namespace qz::engine::interact_render
