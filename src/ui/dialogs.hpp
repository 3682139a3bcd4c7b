// Every message box, yes/no question, file picker and text input of the program goes through
// this seam: the real one shows Qt dialogs, tests script the answers and record the questions.
#pragma once
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pitamaru::ui {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void info(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    // Yes / No; the program's questions are titled "確認".
    virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
    // Filters like "CSV (*.csv);;すべて (*)". Empty result / nullopt when cancelled.
    virtual std::vector<std::string> open_files(const std::string& title, const std::string& filters) = 0;
    virtual std::optional<std::string> open_file(const std::string& title, const std::string& filters) = 0;
    virtual std::optional<std::string> save_file(const std::string& title, const std::string& default_name,
                                                 const std::string& default_suffix, const std::string& filters) = 0;
    virtual std::optional<std::string> ask_text(const std::string& title, const std::string& prompt) = 0;
};

// Qt's standard dialogs over `parent` (nullptr: no visible parent).
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void set_parent(QWidget* parent) { parent_ = parent; }
    void info(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text) override;
    std::vector<std::string> open_files(const std::string& title, const std::string& filters) override;
    std::optional<std::string> open_file(const std::string& title, const std::string& filters) override;
    std::optional<std::string> save_file(const std::string& title, const std::string& default_name,
                                         const std::string& default_suffix, const std::string& filters) override;
    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt) override;

private:
    QWidget* parent_;
};

}  // namespace pitamaru::ui
