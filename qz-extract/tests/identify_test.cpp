/*
 * Checks how a disc image is identified from its SYSTEM.CNF and boot executable. The first test
 * calls the text helpers directly. The second builds an image from each row of a table, runs
 * identify_disc on it against a build database, and compares the verdict together with the events
 * caught through an Events sink. Digests and sector counts are worked out at run time, so rows
 * carry {elf} and {sectors} placeholders that the loop fills in. The last test pins the event
 * sequence of one supported disc.
 */
#include <cctype>

#include <gtest/gtest.h>

#include "qz-extract/src/identify.hpp"
#include "qz-extract/tests/support/capture.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/test_db.hpp"

namespace qz::extract {
namespace {

using namespace testing;

// Serials are read without regard to letter case, whereas SYSTEM.CNF keys and VMODE values are
// matched exactly.
TEST(Identify, CnfValues) {
    const std::string cnf = "VMODE = NTSC\r\nVER = 1.00\r\nBOOT2 = cdrom0:\\SCUS_010.01;1\r\n";
    EXPECT_EQ(cnf_value(cnf, "BOOT2"), "cdrom0:\\SCUS_010.01");
    EXPECT_EQ(cnf_value(cnf, "VER"), "1.00");
    EXPECT_EQ(cnf_value(cnf, "VMODE"), "NTSC");
    EXPECT_EQ(cnf_value(cnf, "Boot2"), std::nullopt);
    // The first matching line wins and is split at its first equals sign, so x=y survives whole.
    EXPECT_EQ(cnf_value("BOOT2=x=y\nBOOT2=second\n", "BOOT2"), "x=y");
    // A line without an equals sign is passed over. Blanks around key and value are trimmed, the
    // no-break space included, and the value ends at the first semicolon, leaving just a.
    EXPECT_EQ(cnf_value("no equals\n \u00a0BOOT2\t= a ; b ;c\n", "BOOT2"), "a");
    // A key with nothing after the equals sign gives an empty string, which stays distinct from
    // the nullopt of an absent key.
    EXPECT_EQ(cnf_value("BOOT2 =", "BOOT2"), "");
    EXPECT_EQ(alnum_lower("SCUS_010.01"), "scus01001");
    EXPECT_EQ(alnum_lower("scus-010.01"), "scus01001");
    // In the four samples that have a region, the third letter goes with it: U, P, K and E. ABC
    // and XXXX_1 fit none and give nullopt, not a default.
    EXPECT_EQ(region_of_serial("slus_123"), "NTSC-U");
    EXPECT_EQ(region_of_serial("PAPX_1"), "NTSC-J");
    EXPECT_EQ(region_of_serial("SLKA"), "NTSC-K");
    EXPECT_EQ(region_of_serial("TCES_0"), "PAL");
    EXPECT_EQ(region_of_serial("ABC"), std::nullopt);
    EXPECT_EQ(region_of_serial("XXXX_1"), std::nullopt);
    EXPECT_EQ(region_from_vmode("PAL"), "PAL");
    EXPECT_EQ(region_from_vmode("ntsc"), "unknown");
    const std::string both = "Brannik & Zinko: Far Reach ... Iron Tide";
    // The text also contains the series title and Far Reach, so the title shared by the series
    // must not decide before the more specific one.
    EXPECT_EQ(game_from_elf(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(both.data()), both.size())),
              GameId::Kep3);
}

// One row of the table: the files on the disc, the expected verdict and the expected events. The
// last two members have defaults, so a row may stop after infos.
struct DiscCase {
    std::string name;
    std::map<std::string, std::string> files;
    int code;            // 0 for success
    std::string message; // the error, with {elf} for the boot file's digest
    // Expected info messages, in order. Each entry must contain {sectors}, since the loop replaces
    // that text without testing that it was found. The sector note of a supported disc is added by
    // the loop and not listed here.
    std::vector<std::string> infos;
    // False for discs refused before a boot file was found; refusals that come later still report
    // the disc.
    bool disc_event = true;
    std::optional<BuildDb> db;  // the table's database when not given
};

std::string cnf(const std::string& boot, const std::string& ver = "1.00", const std::string& vmode = "NTSC") {
    return "BOOT2 = " + boot + "\nVER = " + ver + "\nVMODE = " + vmode + "\n";
}

// Replaces {elf} until none is left. The replacement must not itself contain {elf}, or the loop
// would not end; a hex digest cannot.
std::string fill(std::string s, const std::string& elf) {
    for (size_t at; (at = s.find("{elf}")) != std::string::npos;) s.replace(at, 5, elf);
    return s;
}

TEST(Identify, DiscsAndVerdicts) {
    const std::string support = kSupportSentence;
    // The literal is split because a hex escape swallows all hex digits that follow, and the E of
    // ELF is one. The text is 20 bytes long, the elf_size expected in the PAL row; the 8 bytes of
    // " patched" make it 28.
    const std::string k1 = "\x7f" "ELF Brannik & Zinko";
    // The database: one supported build of the first game and one known but
    // unsupported, keyed by the digests of the boot files below.
    const std::string k1_sha = hex_lower(sha1_digest(k1));
    // A row's digest may be written in either case; messages show it in lower case.
    const std::string k2_sha = hex_lower(sha1_digest(std::string("Far Reach good")));
    std::string k2_sha_upper = k2_sha;
    for (char& ch : k2_sha_upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The supported build has to stay at index 0, which the loop checks. The two unsupported rows
    // give an ELF size of 1 though their files are longer, so recognising them does not depend on
    // the size.
    BuildDb db = {
        Build{"SCUS_010.01", "1.00", "NTSC-U", k1.size(), k1_sha, 0, true, std::string()},
        Build{"SCUS_010.02", "9.99", "NTSC-U", 1, hex_lower(sha1_digest(std::string("demo Brannik & Zinko"))), 0,
              false, std::nullopt},
        Build{"SCUS_010.01", "1.00", "NTSC-U", 1, hex_lower(sha1_digest(k1 + " no table")), 0, false, std::nullopt},
    };
    // A refused build that the support sentence names lacks only its table.
    const auto no_table = [](const std::string& serial, const std::string& version) {
        // Callers pass the serial in the known build's spelling, so a disc that says scus_010.01
        // is still pointed to SCUS_010.01.tsv.
        return "this copy of Quelm has no known-good file table of " + serial + " v" + version +
               " yet; to make one from a known-good dump, run `quelm-extract table --iso <image> --output "
               "qz-extract/data/" +
               serial + ".tsv` and add it with the build row to qz-extract/data/builds.txt (the steps are at the top "
               "of that file)";
    };
    // Code 20 means not a disc of the series, 21 an unknown or unsupported build, 40 a boot file
    // that differs from the known-good one. A row is recognised by serial and digest together: k1
    // passes under scus_010.01 even with version 0.1 and PAL, but is unknown under SCES_010.04. If
    // serial and version match a known build and the digest does not, the dump counts as damaged:
    // the patched file gives 40 at version 1.00, but 21 at version 1.01 or with an empty database.
    const std::vector<DiscCase> cases = {
        {"no-cnf", {{"/OTHER.TXT", "x"}}, 20, "no SYSTEM.CNF: not a PlayStation 2 game disc", {}, false},
        {"no-boot2", {{"/SYSTEM.CNF", "VER = 1\n"}}, 20, "SYSTEM.CNF has no BOOT2 line: not a PlayStation 2 game disc",
         {}, false},
        {"boot-missing",
         {{"/SYSTEM.CNF", cnf("CDROM0:\\X")}},
         20,
         "SYSTEM.CNF boots CDROM0:/X, which is not on the disc",
         {},
         false},
        {"cnf-too-long",
         {{"/SYSTEM.CNF", std::string(70000, ' ')}},
         20,
         "SYSTEM.CNF is 70000 bytes long, too long for a PlayStation 2 game disc",
         {},
         false},
        {"supported", {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_010.01;1")}, {"/SCUS_010.01", k1}}, 0, "", {}},
        {"lower-case-serial",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\scus_010.01;1", "0.1", "PAL")}, {"/SCUS_010.01", k1}},
         0,
         "",
         {}},
        {"no-prefix",
         {{"/SYSTEM.CNF", cnf("\\NAME.ELF")}, {"/NAME.ELF", "nothing of the series"}},
         20,
         "NAME.ELF (SYNTHETIC) is not a Brannik & Zinko disc",
         {}},
        // A known serial and version whose boot executable is not the
        // known-good one: a damaged dump, never a new build to table.
        {"damaged-dump",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_010.01;1")}, {"/SCUS_010.01", k1 + " patched"}},
         40,
         "the boot executable SCUS_010.01 of this image does not match the known-good one of SCUS_010.01 v1.00 "
         "(SHA-1 {elf} here, " + k1_sha + " in the known-good dump): the dump may be damaged; dump the disc again",
         {}},
        {"damaged-dump-of-the-second-game",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_020.02;1", "2.00")}, {"/SCUS_020.02", "Far Reach"}},
         40,
         "the boot executable SCUS_020.02 of this image does not match the known-good one of SCUS_020.02 v2.00 "
         "(SHA-1 {elf} here, " + k2_sha + " in the known-good dump): the dump may be damaged; dump the disc again",
         {},
         true,
         BuildDb{Build{"SCUS_020.02", "2.00", "NTSC-U", 9, k2_sha_upper, 0, true, std::string()}}},
        // Without a row of its serial and version, a build is only unknown.
        {"unknown-first-game-build",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_010.01;1")}, {"/SCUS_010.01", k1 + " patched"}},
         21,
         "unknown Brannik & Zinko build SCUS_010.01 v1.00 (NTSC-U; boot ELF SHA-1 {elf}); " +
             no_table("SCUS_010.01", "1.00"),
         {"new build DB row: Build { serial: \"SCUS_010.01\", version: \"1.00\", region: \"NTSC-U\", elf_size: 28, "
          "elf_sha1: \"{elf}\", image_sectors: {sectors}, supported: false, table: None },"},
         true,
         BuildDb{}},
        {"unknown-first-game-build-of-another-version",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_010.01;1", "1.01")}, {"/SCUS_010.01", k1 + " patched"}},
         21,
         "unknown Brannik & Zinko build SCUS_010.01 v1.01 (NTSC-U; boot ELF SHA-1 {elf}); " + support,
         {"new build DB row: Build { serial: \"SCUS_010.01\", version: \"1.01\", region: \"NTSC-U\", elf_size: 28, "
          "elf_sha1: \"{elf}\", image_sectors: {sectors}, supported: false, table: None },"}},
        {"damaged-dump-serial-spelt-otherwise",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\scus_010.01;1")}, {"/SCUS_010.01", k1 + " patched"}},
         40,
         "the boot executable scus_010.01 of this image does not match the known-good one of SCUS_010.01 v1.00 "
         "(SHA-1 {elf} here, " + k1_sha + " in the known-good dump): the dump may be damaged; dump the disc again",
         {}},
        {"unknown-first-game-build-serial-spelt-otherwise",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\scus_010.01;1")}, {"/SCUS_010.01", k1 + " patched"}},
         21,
         "unknown Brannik & Zinko build scus_010.01 v1.00 (NTSC-U; boot ELF SHA-1 {elf}); " +
             no_table("SCUS_010.01", "1.00"),
         {"new build DB row: Build { serial: \"scus_010.01\", version: \"1.00\", region: \"NTSC-U\", elf_size: 28, "
          "elf_sha1: \"{elf}\", image_sectors: {sectors}, supported: false, table: None },"},
         true,
         BuildDb{}},
        {"known-first-game-build-without-table",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_010.01;1")}, {"/SCUS_010.01", k1 + " no table"}},
         21,
         "Brannik & Zinko SCUS_010.01 v1.00 (NTSC-U, first press / reissue) is recognised but not supported yet; " +
             no_table("SCUS_010.01", "1.00"),
         {}},
        {"second-game-named-build",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_020.02;1", "2.00")}, {"/SCUS_020.02", "Far Reach"}},
         21,
         "Brannik & Zinko: Far Reach (SCUS_020.02, NTSC-U) is not supported; " + no_table("SCUS_020.02", "2.00"),
         {"new build DB row: Build { serial: \"SCUS_020.02\", version: \"2.00\", region: \"NTSC-U\", elf_size: 9, "
          "elf_sha1: \"{elf}\", image_sectors: {sectors}, supported: false, table: None },"}},
        {"pal-first-game",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCES_010.04;1", "1.10", "PAL")}, {"/SCES_010.04", k1}},
         21,
         "unknown Brannik & Zinko build SCES_010.04 v1.10 (PAL; boot ELF SHA-1 {elf}); " + support,
         {"new build DB row: Build { serial: \"SCES_010.04\", version: \"1.10\", region: \"PAL\", elf_size: 20, "
          "elf_sha1: \"{elf}\", image_sectors: {sectors}, supported: false, table: None },"}},
        {"known-unsupported",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_010.02;1")}, {"/SCUS_010.02", "demo Brannik & Zinko"}},
         21,
         "Brannik & Zinko SCUS_010.02 v9.99 (NTSC-U, demo 1) is recognised but not supported yet; " + support,
         {}},
        {"pal-second-game",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCES_020.03;1", "2.00", "PAL")}, {"/SCES_020.03", "x"}},
         21,
         "Brannik & Zinko: Far Reach (SCES_020.03, PAL) is not supported; " + support,
         {"new build DB row: Build { serial: \"SCES_020.03\", version: \"2.00\", region: \"PAL\", elf_size: 1, "
          "elf_sha1: \"{elf}\", image_sectors: {sectors}, supported: false, table: None },"}},
        {"unlisted-far-reach",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SLUS_999.99;1")}, {"/SLUS_999.99", "...Far Reach..."}},
         21,
         "Brannik & Zinko: Far Reach (SLUS_999.99, NTSC-U) is not supported; " + support,
         {"new build DB row: Build { serial: \"SLUS_999.99\", version: \"1.00\", region: \"NTSC-U\", elf_size: 15, "
          "elf_sha1: \"{elf}\", image_sectors: {sectors}, supported: false, table: None },"}},
        {"third-game",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\SCUS_030.06;1", "1", "")}, {"/SCUS_030.06", "x"}},
         21,
         "Brannik & Zinko: Iron Tide (SCUS_030.06, NTSC-U) is not supported; " + support,
         {}},
        {"vmode-region",
         {{"/SYSTEM.CNF", cnf("cdrom0:\\ABCD_123.45;1", "1", "PAL")}, {"/ABCD_123.45", "Blackfall"}},
         21,
         "Brannik: Blackfall (ABCD_123.45, PAL) is not supported; " + support,
         {}},
    };
    for (const auto& c : cases) {
        const fs::path dir = fresh_dir("identify-" + c.name);
        IsoTree t;
        t.files = c.files;
        const fs::path iso = make_iso(dir, t);
        Events ev;
        // A database given by the row replaces the shared one even when it is empty: BuildDb{}
        // means no known builds, an unset db means the shared table.
        auto r = identify_disc(iso, c.db ? *c.db : db, ev.sink());
        std::string elf;
        // The boot file is taken to be whatever is not SYSTEM.CNF, so a row that uses {elf} can
        // hold just one other file.
        for (const auto& [p, content] : c.files)
            if (p != "/SYSTEM.CNF") elf = hex_lower(sha1_digest(content));
        const std::string sectors = std::to_string(fs::file_size(iso) / 2048);
        if (c.code == 0) {
            // A failed assertion ends the whole test, because the value or error read next exists
            // in only one outcome. The expectations let the remaining cases run.
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
            EXPECT_TRUE(r->supported);
            EXPECT_EQ(r->build, 0u);
            EXPECT_EQ(r->version, "1.00") << c.name;  // the build's, not the disc's
            EXPECT_EQ(r->region, "NTSC-U") << c.name;
        } else {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().code, c.code) << c.name;
            EXPECT_EQ(r.error().message, fill(c.message, elf)) << c.name;
        }
        std::vector<std::string> infos;
        for (auto s : c.infos) {
            s = fill(s, elf);
            s.replace(s.find("{sectors}"), 9, sectors);
            infos.push_back(s);
        }
        // The supported build's reference dump has 0 sectors: the sector note.
        if (c.code == 0)
            infos.push_back("note: this image has " + sectors +
                            " sectors, the reference dump 0; every file is still checked by SHA-1");
        // Compares the complete list, so an extra message fails the case as much as an absent one.
        // This is how the table shows that known builds, and the Iron Tide and Blackfall discs,
        // get no suggested database row.
        EXPECT_EQ(ev.infos(), infos) << c.name;
        size_t discs = 0;
        for (const auto& e : ev.all) discs += std::holds_alternative<DiscEvent>(e);
        EXPECT_EQ(discs, c.disc_event ? 1u : 0u) << c.name;
    }
}

TEST(Identify, EventsOfASupportedDisc) {
    const fs::path dir = fresh_dir("identify-events");
    const fs::path iso = make_kep1_disc(dir, {});
    BuildDb db = db_from_disc(iso);
    ASSERT_EQ(db.size(), 1u);
    Events ev;
    auto r = identify_disc(iso, db, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto elf_size = fs::file_size(dir / "stage" / "SCUS_010.01");
    // Exactly three events are expected: progress at 0 bytes, progress at the full size of the
    // boot file, then the disc. The lookups by index below depend on this order, and std::get
    // throws if the third event is of another kind.
    ASSERT_EQ(ev.all.size(), 3u);
    const auto p = ev.progress();
    EXPECT_EQ(p[0].done, 0u);
    EXPECT_EQ(p[0].total, elf_size);
    EXPECT_EQ(p[0].file, "SCUS_010.01");
    EXPECT_EQ(p[1].done, elf_size);
    const auto& d = std::get<DiscEvent>(ev.all[2]);
    EXPECT_EQ(d.elf_sha1, sha1sum_of(dir / "stage" / "SCUS_010.01"));
    EXPECT_TRUE(d.supported);
    EXPECT_EQ(d.title, "Brannik & Zinko");
    EXPECT_EQ(d.game, GameId::Kep1);
    EXPECT_EQ(r->image_sectors, fs::file_size(iso) / 2048);
    // No sector note here: the database was made from this same image, unlike the table's row with
    // 0 reference sectors.
    EXPECT_TRUE(ev.infos().empty());
}

}  // namespace
}  // namespace qz::extract
