// The readers of the developer texts (file tables, build database) and of the
// disc's table-of-contents header, on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qz-extract/src/builds.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/tables.hpp"
#include "qz-extract/src/toc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto rows = qz::extract::parse_tier0_table(text); rows.ok()) {
        // A table that parses is written and read back unchanged.
        const std::string again = qz::extract::format_table_tsv("S", "1", rows.value());
        if (qz::extract::parse_tier0_table(again).value() != rows.value()) std::abort();
    }
    (void)qz::extract::parse_build_db(text, [](std::string_view) { return std::optional<std::string>("t"); });
    (void)qz::extract::parse_toc_header(std::span<const uint8_t>(data, size));
    (void)qz::extract::is_pal_variant(text);
    return 0;
}
