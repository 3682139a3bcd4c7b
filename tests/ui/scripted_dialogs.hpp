// The dialogs seam for tests: records every box and question, answers as told, never blocks.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/dialogs.hpp"

namespace pitamaru::ui::test {

class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        std::string kind;  // "info", "error", "ask", "open", "save", "text"
        std::string title;
        std::string text;  // the message, prompt, or for file pickers the filters
        std::string default_name = {};  // save_file only
        std::string default_suffix = {};
    };
    std::vector<Shown> shown;
    std::vector<Default> defaults;  // of the questions asked, in order
    std::deque<bool> yes_no;  // answers to questions; No when empty
    std::deque<std::optional<std::string>> texts;
    std::deque<std::vector<std::string>> files;    // answers to open_files; cancelled when empty
    std::deque<std::optional<std::string>> paths;  // answers to open_file, open_folder and save_file
    std::deque<int> filters;  // the filter chosen with a save_file_choosing answer; the first when empty

    // The last box or question of a kind, or nullptr.
    const Shown* last(const std::string& kind) const {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }

    // Called as each information box is shown, as a modal box would be: while it is up.
    std::function<void()> while_info;

    void info(const std::string& t, const std::string& x) override {
        shown.push_back({"info", t, x});
        if (while_info) while_info();
    }
    void error(const std::string& t, const std::string& x) override { shown.push_back({"error", t, x}); }
    bool ask_yes_no(const std::string& t, const std::string& x, Default answer = Default::yes) override {
        shown.push_back({"ask", t, x});
        defaults.push_back(answer);
        if (yes_no.empty()) return false;
        const bool a = yes_no.front();
        yes_no.pop_front();
        return a;
    }
    std::vector<std::string> open_files(const std::string& t, const std::string& f) override {
        shown.push_back({"open", t, f});
        return pop(files, std::vector<std::string>{});
    }
    std::optional<std::string> open_file(const std::string& t, const std::string& f) override {
        shown.push_back({"open", t, f});
        return pop(paths, std::optional<std::string>{});
    }
    std::optional<std::string> open_folder(const std::string& t) override {
        shown.push_back({"folder", t, ""});
        return pop(paths, std::optional<std::string>{});
    }
    std::optional<std::string> save_file(const std::string& t, const std::string& name, const std::string& suffix,
                                         const std::string& f) override {
        shown.push_back({"save", t, f, name, suffix});
        return pop(paths, std::optional<std::string>{});
    }
    std::optional<Saving> save_file_choosing(const std::string& t, const std::string& name, const std::string& suffix,
                                             const std::string& f) override {
        const auto path = save_file(t, name, suffix, f);
        const int filter = pop(filters, 0);
        if (!path) return std::nullopt;
        return Saving{*path, filter};
    }
    std::optional<std::string> ask_text(const std::string& t, const std::string& x) override {
        shown.push_back({"text", t, x});
        return pop(texts, std::optional<std::string>{});
    }

private:
    template <class T>
    static T pop(std::deque<T>& answers, T otherwise) {
        if (answers.empty()) return otherwise;
        T a = std::move(answers.front());
        answers.pop_front();
        return a;
    }
};

}  // namespace pitamaru::ui::test
