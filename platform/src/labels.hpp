// Typed names for schedules, systems and system sets.
//
// A label is a constant declared once, beside what it names
// (`inline constexpr SetLabel Physics{"Physics"};`), and can only be built
// from a string literal at compile time: a schedule cannot be asked for by a
// run-time string, and a set cannot be passed where a system is meant. Two
// labels of one kind with the same text are the same label.
#pragma once

#include <compare>
#include <string_view>

namespace qz::platform {

template <class Kind>
class Label {
public:
    consteval explicit Label(const char* name) : name_(name) {}
    constexpr std::string_view name() const { return name_; }
    friend constexpr bool operator==(Label a, Label b) { return a.name_ == b.name_; }
    friend constexpr auto operator<=>(Label a, Label b) { return a.name_ <=> b.name_; }

private:
    std::string_view name_;
};

using ScheduleLabel = Label<struct ScheduleLabelKind>;
using SystemLabel = Label<struct SystemLabelKind>;
using SetLabel = Label<struct SetLabelKind>;

}  // namespace qz::platform
