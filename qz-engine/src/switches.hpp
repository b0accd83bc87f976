// The table of every QZ_* switch that `quelm` reads: its name, the rule its
// value must follow, what an unset or invalid value gives, and a line of
// help. The values themselves are read once at start into the process's
// snapshot (core/src/switches.hpp); the help and the one report of invalid
// values come from this table.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/switches.hpp"

namespace qz::engine {

struct SwitchSpec {
    const char* name;
    // The value's form, for the help ("0 or 1", "path", ...).
    const char* form;
    // True when a set value follows the rule; null: any value is taken (paths,
    // and switches whose readers word their own message for a bad value).
    bool (*valid)(std::string_view value);
    // What an unset or invalid value gives.
    const char* fallback;
    const char* description;
};

std::span<const SwitchSpec> switch_table();
// The entry of a name; null when the table has none.
const SwitchSpec* find_switch(std::string_view name);

// One line per set switch whose value breaks its rule (a value that is not
// UTF-8 breaks every rule): "warning: QZ_FOG=\"yes\" is not 0 or 1; using on".
std::vector<std::string> invalid_switch_lines(const SwitchValues& values);

// The text of `quelm --help`: the command line, then one line per switch.
std::string quelm_help();

// Takes the snapshot of the environment and prints the invalid values' lines
// on standard error, once, at the program's start.
void read_switches_at_start();

}  // namespace qz::engine
