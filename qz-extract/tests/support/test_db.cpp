#include "qz-extract/tests/support/test_db.hpp"

#include <gtest/gtest.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/identify.hpp"

namespace qz::extract::testing {

BuildDb db_from_disc(const std::filesystem::path& iso) {
    const EventSink quiet = [](ExtractEvent) {};
    auto t = table_command(iso, {}, 2, quiet);
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
    if (!t.ok()) return {};
    const DiscIdentity& id = t->identity;
    Build b;
    b.serial = id.serial;
    b.version = id.version;
    b.region = id.region;
    b.elf_size = id.elf_size;
    b.elf_sha1 = hex_lower(id.elf_sha1);
    b.image_sectors = id.image_sectors;
    b.supported = true;
    b.table = format_table_tsv(id.serial, id.version, t->rows);
    return {b};
}

}  // namespace qz::extract::testing
