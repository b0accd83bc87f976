// A console that keeps what the reporter writes, and a sink that keeps events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qz-extract/src/report.hpp"

namespace qz::extract::testing {

// Copies share the same two strings, since the members are shared pointers.
struct Captured {
    std::shared_ptr<std::string> out = std::make_shared<std::string>();
    std::shared_ptr<std::string> err = std::make_shared<std::string>();
    Console console() const {
        // The callbacks hold their own pointers, so a console may outlive the Captured it came
        // from.
        auto o = out, e = err;
        return Console{[o](std::string_view s) { o->append(s); }, [e](std::string_view s) { e->append(s); }};
    }
};

// The sink stores the address of this object, so it must stay in place for as long as the sink may
// be called. infos() and progress() pick out one kind of event each and keep the order of arrival.
struct Events {
    std::vector<ExtractEvent> all;
    EventSink sink() {
        return [this](ExtractEvent e) { all.push_back(std::move(e)); };
    }
    std::vector<std::string> infos() const {
        std::vector<std::string> out;
        for (const auto& e : all)
            if (const auto* i = std::get_if<InfoEvent>(&e)) out.push_back(i->message);
        return out;
    }
    std::vector<ProgressEvent> progress() const {
        std::vector<ProgressEvent> out;
        for (const auto& e : all)
            if (const auto* p = std::get_if<ProgressEvent>(&e)) out.push_back(*p);
        return out;
    }
};

std::vector<std::string> lines_of(const std::string& text);

}  // namespace qz::extract::testing
