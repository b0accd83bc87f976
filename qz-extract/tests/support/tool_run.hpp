// Runs of the whole tool that a fault could hang or flood: in a child process
// with a deadline and a memory ceiling, so that the test reports the fault
// instead of waiting for it or taking the machine's memory with it.
#pragma once

#include <string>
#include <vector>

#include "qz-extract/src/builds.hpp"

namespace qz::extract::testing {

struct ToolRun {
    int status = -1;         // the exit status; -1 when the run did not end by itself
    bool timed_out = false;  // killed at the deadline
    std::string out, err;
};

// extract_tool_run on `args` with `db` (nullptr: the built-in database).
ToolRun run_tool(const std::vector<std::string>& args, const BuildDb* db, int seconds = 30);

// The program itself, `quelm-extract <args>` (each argument passed as it is).
ToolRun run_program_binary(const std::vector<std::string>& args, int seconds = 30);

}  // namespace qz::extract::testing
