// The dialogs seam for tests: records every box and question, answers as told, never blocks.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "ui/dialogs.hpp"

namespace pitamaru::ui::test {

class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        std::string kind;  // "info", "error", "ask", "open", "save", "text"
        std::string title;
        std::string text;
    };
    std::vector<Shown> shown;
    std::deque<bool> yes_no;  // answers to questions; No when empty
    std::deque<std::optional<std::string>> texts;

    void info(const std::string& t, const std::string& x) override { shown.push_back({"info", t, x}); }
    void error(const std::string& t, const std::string& x) override { shown.push_back({"error", t, x}); }
    bool ask_yes_no(const std::string& t, const std::string& x) override {
        shown.push_back({"ask", t, x});
        if (yes_no.empty()) return false;
        const bool a = yes_no.front();
        yes_no.pop_front();
        return a;
    }
    std::vector<std::string> open_files(const std::string& t, const std::string&) override {
        shown.push_back({"open", t, ""});
        return {};
    }
    std::optional<std::string> open_file(const std::string& t, const std::string&) override {
        shown.push_back({"open", t, ""});
        return std::nullopt;
    }
    std::optional<std::string> save_file(const std::string& t, const std::string&, const std::string&,
                                         const std::string&) override {
        shown.push_back({"save", t, ""});
        return std::nullopt;
    }
    std::optional<std::string> ask_text(const std::string& t, const std::string& x) override {
        shown.push_back({"text", t, x});
        if (texts.empty()) return std::nullopt;
        auto a = texts.front();
        texts.pop_front();
        return a;
    }
};

}  // namespace pitamaru::ui::test
