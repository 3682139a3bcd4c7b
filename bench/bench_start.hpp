// The program's start as the benchmarks time it: the record store opened and the main window
// shown, up to its first frame on screen.
#pragma once
#include "core/paths.hpp"
#include "ui/dialogs.hpp"

namespace pitamaru::bench {

// Answers nothing and asks nothing: a benchmark never waits on a box.
struct SilentDialogs final : ui::Dialogs {
    void info(const std::string&, const std::string&) override {}
    void error(const std::string&, const std::string&) override {}
    bool ask_yes_no(const std::string&, const std::string&, Default) override { return false; }
    std::vector<std::string> open_files(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> open_file(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> save_file(const std::string&, const std::string&, const std::string&,
                                         const std::string&) override {
        return {};
    }
    std::optional<std::string> ask_text(const std::string&, const std::string&) override { return {}; }
};

// Seconds from opening the store in `paths` to the main window's first frame on screen.
double start_to_first_frame(const core::Paths& paths, ui::Dialogs& dialogs);

}  // namespace pitamaru::bench
