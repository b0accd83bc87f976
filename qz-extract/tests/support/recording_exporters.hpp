// An exporter table that records each call (kind, which of the row's two
// exporters, level) and then does what the test asks of it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "qz-extract/src/export/export_job.hpp"

namespace qz::extract::testing {

struct ExportCall {
    ExportItemKind kind = ExportItemKind::Textures;
    bool then = false;  // the row's second exporter
    uint32_t level = 0;
    bool operator==(const ExportCall&) const = default;
};

struct ExportCallLog {
    std::mutex mu;
    std::vector<ExportCall> calls;
    std::vector<ExportCall> copy() {
        std::lock_guard lock(mu);
        return calls;
    }
};

using ExportAct = std::function<XResult<void>(const ExportCall&, ExportContext&)>;

// Both exporters of every row record; `act` (when given) gives each call's result.
inline ExporterTable recording_exporters(std::shared_ptr<ExportCallLog> log, ExportAct act = {}) {
    ExporterTable t;
    for (size_t k = 0; k < kExportItemKindCount; ++k) {
        for (const bool then : {false, true}) {
            Exporter e = [log, act, kind = static_cast<ExportItemKind>(k), then](const fs::path&, ExportContext& ctx,
                                                                                  uint32_t level) -> XResult<void> {
                const ExportCall call{kind, then, level};
                {
                    std::lock_guard lock(log->mu);
                    log->calls.push_back(call);
                }
                return act ? act(call, ctx) : XResult<void>{};
            };
            (then ? t.rows.at(k).then : t.rows.at(k).run) = std::move(e);
        }
    }
    return t;
}

}  // namespace qz::extract::testing
