/*
 * Writes text blocks and a language file in memory and checks how they are read, looked up and
 * escaped. A block is a count and a size, then 16-byte entries whose offsets lead to
 * NUL-terminated text, and the size in the block, not the buffer's, limits the reads of entries
 * and text. The language test goes one step further out: a slot number picks an offset from the
 * file's table, and the block found there is read in the same way.
 */
#include "qz-formats/src/ui/text_block.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

std::string str(std::span<const uint8_t> b) { return {b.begin(), b.end()}; }

TEST(TextBlock, ReadsEntriesInOrderAndLooksUpById) {
    const TextEntry entries[] = {{0x100, 7, "Hello"}, {0x200, 0, ""}, {0x100, 9, "second with same id"},
                                 {0x300, 1, "caf\xe9~\\"}};
    auto m = read_text_block(text_block_bytes(entries));
    ASSERT_TRUE(m.ok()) << m.error().message();
    ASSERT_EQ(m->size(), 4u);
    EXPECT_EQ(str((*m)[0].text), "Hello");
    EXPECT_EQ((*m)[0].audio, 7u);
    EXPECT_TRUE((*m)[1].text.empty());  // the offset points at a NUL
    EXPECT_EQ(str(message_text(*m, 0x100)), "Hello");  // the first of two with one id
    EXPECT_EQ(str(message_text(*m, 0x999)), "Paradox! This message does not exist");
    // The fallback text is 36 characters long, so its NUL is not part of the result.
    EXPECT_EQ(message_text(*m, 0x999).size(), 36u);
    // The backslash is escaped as well, so an escaped byte cannot be confused with text that
    // merely looks like one. The tilde, 0x7E, is the last character kept as it is; 0x7F below is
    // escaped.
    EXPECT_EQ(escape_text((*m)[3].text), "caf\\xe9~\\x5c");
    const uint8_t nl[] = {'a', 0x0A, 0x7F, 0x1F, ' '};
    EXPECT_EQ(escape_text(nl), "a\\x0a\\x7f\\x1f ");
}

TEST(TextBlock, Failures) {
    const TextEntry one[] = {{1, 2, "abc"}};
    const auto good = text_block_bytes(one);  // 8 + 16 + 4 = 28 bytes
    auto with = [&](size_t at, uint32_t v) {
        ByteWriter s{good};
        s.put_u32(at, v);
        return s.bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        FormatError want;
    };
    // The entry starts at 8, so a size of 18 covers its first two words and cuts the third, which
    // needs bytes 16 to 20. With size 27 the text "abc" at 24 fits but its NUL at 27 does not; the
    // byte is in the buffer, yet it must not be used.
    const Case cases[] = {
        {"3 bytes", {1, 0, 0}, FormatError::range("u32", 0, 4, 3)},
        {"7 bytes", {1, 0, 0, 0, 0, 0, 0}, FormatError::range("u32", 4, 4, 7)},
        {"count 65537", with(0, 65537), FormatError::msg("implausible text block count")},
        {"size past the buffer", with(4, 29), FormatError::range("text block", 0, 29, 28)},
        {"size 0 reads as 8", with(4, 0), FormatError::range("u32", 8, 4, 8)},
        {"entry past the size", with(4, 18), FormatError::range("u32", 16, 4, 18)},
        {"negative text offset", with(8, 0xFFFFFFF0u), FormatError::msg("negative text offset")},
        {"text offset past the size", with(8, 29), FormatError::range("message text", 29, 0, 28)},
        {"text offset at the size", with(8, 28), FormatError::msg("message text without NUL")},
        {"NUL beyond the size", with(4, 27), FormatError::msg("message text without NUL")},
    };
    for (const auto& c : cases) expect_outcome(read_text_block(c.block), c.want, c.what);
    // 65,536 entries are allowed (they must then fit, of course).
    ByteWriter big;
    big.u32(65536).u32(0);
    big.zeros(16 * 65536).u8(0);
    // The size can be written only now that the block is complete: 8 + 16 * 65536 + 1 = 1,048,585
    // bytes. Every entry then points at the single NUL at the end, so all the texts are empty.
    big.put_u32(4, static_cast<uint32_t>(big.size()));
    for (uint32_t i = 0; i < 65536; ++i) big.put_u32(8 + 16 * i, static_cast<uint32_t>(big.size() - 1));
    auto r = read_text_block(big.bytes);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->size(), 65536u);
    EXPECT_TRUE(read_text_block(with(0, 0))->empty());
}

TEST(LanguageText, PicksTheSlotsBlock) {
    const TextEntry en[] = {{5, 0, "Go"}};
    const TextEntry fr[] = {{5, 0, "Allez"}};
    const std::vector<uint8_t> blocks[] = {text_block_bytes(en), {}, text_block_bytes(fr)};
    const auto file = language_file_bytes(blocks);
    EXPECT_EQ(str(message_text(*read_language_text(file, 0), 5)), "Go");
    EXPECT_EQ(str(message_text(*read_language_text(file, 2), 5)), "Allez");
    EXPECT_EQ(read_language_text(file, 8).error(), FormatError::msg("language out of range"));
    ByteWriter past{file};
    // The table of offsets starts at 16, so slot 3 is the word at 28. Slot 4 is at 32, out of
    // reach of the 30 bytes used further down.
    past.put_u32(16 + 4 * 3, static_cast<uint32_t>(file.size() + 1));
    EXPECT_EQ(read_language_text(past.bytes, 3).error(),
              FormatError::range("text block", file.size() + 1, 0, file.size()));
    EXPECT_EQ(read_language_text(Bytes(file).first(30), 4).error(), FormatError::range("u32", 32, 4, 30));
}

}  // namespace
}  // namespace qz::formats
