/*
 * Runs the table command on a disc and puts its rows, as TSV text, into a one-row build database.
 */
#include "qz-extract/tests/support/test_db.hpp"

#include <cstdio>
#include <cstdlib>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/identify.hpp"

namespace qz::extract::testing {

BuildDb db_from_disc(const std::filesystem::path& iso) {
    const EventSink quiet = [](ExtractEvent) {};
    auto t = table_command(iso, {}, 2, quiet);
    // The return type carries no error, so a disc that gives no table ends the whole test process.
    if (!t.ok()) {
        std::fprintf(stderr, "table of the fixture disc failed: %s\n", t.error().message.c_str());
        std::abort();
    }
    const DiscIdentity& id = t->identity;
    Build b = new_row(id);
    b.supported = true;
    b.table = format_table_tsv(id.serial, id.version, t->rows);
    return {b};
}

}  // namespace qz::extract::testing
