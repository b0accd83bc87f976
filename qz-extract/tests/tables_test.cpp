/*
 * Checks the two text formats behind the build database: the tab-separated file table and the
 * one-line build rows. Each format is tested in both directions, with the writer's output fed back
 * to the parser, and malformed input is matched against the exact error text, line number
 * included.
 */
#include <gtest/gtest.h>

#include "qz-extract/src/builds.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/tables.hpp"

namespace qz::extract {
namespace {

// A well-formed hash of 40 hex digits; the error cases shorten, lengthen or spoil it by one
// character.
const std::string kA = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

TEST(Tables, ParsesRows) {
    // The rows cover a plus sign before the size, upper-case hex, a CR before the line feed, the
    // largest 64-bit size and a last line without a line feed.
    const std::string text = "# comment\n\nboot/SYSTEM.CNF\t59\t" + kA + "\ntoc.bin\t+5\t" +
                             std::string("DA39A3EE5E6B4B0D3255BFEF95601890AFD80709") + "\r\nlast\t18446744073709551615\t" + kA;
    auto rows = parse_tier0_table(text);
    ASSERT_TRUE(rows.ok()) << rows.error();
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].path, "boot/SYSTEM.CNF");
    EXPECT_EQ((*rows)[0].size, 59u);
    EXPECT_EQ((*rows)[1].size, 5u);
    EXPECT_EQ((*rows)[1].sha1, (*rows)[0].sha1);
    EXPECT_EQ((*rows)[0].sha1[0], 0xda);
    EXPECT_EQ((*rows)[2].size, UINT64_MAX);
    std::string crlf;
    // The toc.bin line already ends in CR LF, so here it ends in two CRs and must still give the
    // same row.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parse_tier0_table(crlf).value(), rows.value());
    EXPECT_TRUE(parse_tier0_table("# only\n# comments\n").value().empty());
}

TEST(Tables, Errors) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"# c\na\t1\t" + kA + "\t\n", "table line 2: expected 3 tab-separated fields"},
        {" # not a comment\n", "table line 1: expected 3 tab-separated fields"},
        {"a\t1\n", "table line 1: expected 3 tab-separated fields"},
        {"a\t-5\t" + kA, "table line 1: bad size"},
        {"a\t+\t" + kA, "table line 1: bad size"},
        {"a\t\t" + kA, "table line 1: bad size"},
        {"a\t 5\t" + kA, "table line 1: bad size"},
        {"a\t18446744073709551616\t" + kA, "table line 1: bad size"},
        {"a\tx\tnothex", "table line 1: bad size"},
        {"a\t1\t" + kA.substr(1), "table line 1: bad SHA-1"},
        {"a\t1\t" + kA + "0", "table line 1: bad SHA-1"},
        {"a\t1\t" + kA.substr(1) + "g", "table line 1: bad SHA-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_tier0_table(c.text).error(), c.error) << c.text;

    // A build without a table and a build whose table does not parse both give code 99; the second
    // message wraps the parser's own.
    Build b{"SCUS_010.01", "1.00", "NTSC-U", 0, kA, 0, true, std::nullopt};
    EXPECT_EQ(load_build_table(b).error(), xerr("build SCUS_010.01 v1.00 has no file table", 99));
    b.table = "x\n";
    EXPECT_EQ(load_build_table(b).error(),
              xerr("built-in table for SCUS_010.01: table line 1: expected 3 tab-separated fields", 99));
}

TEST(Tables, FormattedTableParsesBack) {
    // The sizes 10, 0 and 5 give the 15 bytes of the heading. Rows with an all-zero hash must
    // survive the round trip as well.
    const std::vector<TableRow> rows = {{"a", 10, {}}, {"b", 0, *sha1_from_hex(kA)}, {"c/d", 5, {}}};
    const std::string text = format_table_tsv("SCUS_010.01", "1.00", rows);
    EXPECT_EQ(text.substr(0, text.find('\n')), "# Quelm Tier 0 table: SCUS_010.01 v1.00. 3 files, 15 bytes.");
    // The leading line feed ties the match to the start of a line.
    EXPECT_NE(text.find("\nb\t0\t" + kA + "\n"), std::string::npos);
    EXPECT_NE(text.find("# Regenerate: quelm-extract table --iso <image> --output qz-extract/data/<serial>.tsv\n"),
              std::string::npos);
    EXPECT_EQ(parse_tier0_table(text).value(), rows);
}

TEST(BuildDatabase, DeveloperLinesParseBack) {
    Build b{"SCUS_010.01", "1.00", "NTSC-U", 123, kA, 456, false, std::nullopt};
    const std::string line = build_row_line(b);
    EXPECT_EQ(line, "Build { serial: \"SCUS_010.01\", version: \"1.00\", region: \"NTSC-U\", elf_size: 123, elf_sha1: \"" +
                        kA + "\", image_sectors: 456, supported: false, table: None },");
    // Stands in for the table files: one name is known, any other gives nothing.
    auto tables = [](std::string_view name) -> std::optional<std::string> {
        if (name == "SCUS_010.01.tsv") return std::string("rows");
        return std::nullopt;
    };
    std::string supported = line;
    // 29 is the length of the text being replaced, and 15 further down that of the file name; both
    // must follow the literals if these change.
    supported.replace(supported.find("supported: false, table: None"), 29,
                      "supported: true, table: \"SCUS_010.01.tsv\"");
    // The comment and the blank line yield no row, and the CR after the second row is dropped.
    auto db = parse_build_db("# c\n" + line + "\n\n" + supported + "\r\n", tables);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_EQ(db->size(), 2u);
    EXPECT_EQ((*db)[0].elf_size, 123u);
    EXPECT_EQ((*db)[0].image_sectors, 456u);
    EXPECT_FALSE((*db)[0].supported);
    EXPECT_FALSE((*db)[0].table);
    EXPECT_TRUE((*db)[1].supported);
    EXPECT_EQ((*db)[1].table, "rows");
    // The serial is present, so the first field found missing is the version.
    EXPECT_EQ(parse_build_db("Build { serial: \"x\", }", tables).error(), "build database line 1: bad version");
    std::string missing = supported;
    missing.replace(missing.find("SCUS_010.01.tsv"), 15, "NONE.tsv");
    EXPECT_EQ(parse_build_db(missing, tables).error(), "build database line 1: no table file NONE.tsv");
}

}  // namespace
}  // namespace qz::extract
