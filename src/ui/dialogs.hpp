// Every message box, yes/no question, file picker and text input of the program goes through
// this seam: the real one shows Qt dialogs, tests script the answers and record the questions.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

namespace pitamaru::ui {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void info(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    // Which answer Return gives. A question before something is removed defaults to No, so that
    // Return does not remove it.
    enum class Default { yes, no };
    // Yes / No; the program's questions are titled "確認".
    virtual bool ask_yes_no(const std::string& title, const std::string& text, Default answer = Default::yes) = 0;
    // Filters like "CSV (*.csv);;すべて (*)". Empty result / nullopt when cancelled.
    virtual std::vector<std::string> open_files(const std::string& title, const std::string& filters) = 0;
    virtual std::optional<std::string> open_file(const std::string& title, const std::string& filters) = 0;
    virtual std::optional<std::string> save_file(const std::string& title, const std::string& default_name,
                                                 const std::string& default_suffix, const std::string& filters) = 0;
    // The same, where the filters are the choices of a kind of file: also which one was chosen
    // (its place among the filters, from 0).
    struct Saving {
        std::string path;
        int filter = 0;
    };
    virtual std::optional<Saving> save_file_choosing(const std::string& title, const std::string& default_name,
                                                     const std::string& default_suffix, const std::string& filters) {
        auto path = save_file(title, default_name, default_suffix, filters);
        if (!path) return std::nullopt;
        return Saving{std::move(*path), 0};
    }
    virtual std::optional<std::string> ask_text(const std::string& title, const std::string& prompt) = 0;
    // A folder; nullopt when cancelled (and from dialogs that never pick one).
    virtual std::optional<std::string> open_folder(const std::string& title) {
        (void)title;
        return std::nullopt;
    }

    // The window the boxes belong to (shown over it); nullptr for none. Tests ignore it.
    virtual QWidget* owner() const { return nullptr; }
    virtual void set_owner(QWidget*) {}
};

// Boxes shown while this lives belong to `window`, then to the previous owner again.
class OwnedBy {
public:
    OwnedBy(Dialogs& dialogs, QWidget* window) : dialogs_(dialogs), back_(dialogs.owner()) {
        dialogs_.set_owner(window);
    }
    ~OwnedBy() { dialogs_.set_owner(back_); }
    OwnedBy(const OwnedBy&) = delete;
    OwnedBy& operator=(const OwnedBy&) = delete;

private:
    Dialogs& dialogs_;
    QWidget* back_;
};

// A file the user chose, read or written whole; when that fails the reason is shown (titled
// APP_NAME) and nothing is returned. A file larger than `max_bytes` is refused before it is
// read, naming its size, the limit and the `kind` of file it would have to be.
std::optional<std::string> read_file_or_tell(Dialogs& dialogs, const std::filesystem::path& path,
                                             std::uintmax_t max_bytes, std::string_view kind);
bool write_file_or_tell(Dialogs& dialogs, const std::filesystem::path& path, std::string_view bytes);

// Qt's standard dialogs over `parent` (nullptr: no visible parent).
// A message of more lines than this shows in a box of its own that scrolls, so that the box fits
// a 720-pixel screen with its button.
inline constexpr int LONG_MESSAGE_LINES = 24;

class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void info(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& text, Default answer = Default::yes) override;
    std::vector<std::string> open_files(const std::string& title, const std::string& filters) override;
    std::optional<std::string> open_file(const std::string& title, const std::string& filters) override;
    std::optional<std::string> open_folder(const std::string& title) override;
    std::optional<std::string> save_file(const std::string& title, const std::string& default_name,
                                         const std::string& default_suffix, const std::string& filters) override;
    std::optional<Saving> save_file_choosing(const std::string& title, const std::string& default_name,
                                             const std::string& default_suffix, const std::string& filters) override;
    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt) override;
    QWidget* owner() const override { return parent_; }
    void set_owner(QWidget* window) override { parent_ = window; }

private:
    static bool _long(const std::string& text);
    void _show_long(const std::string& title, const std::string& text);

    QWidget* parent_;
};

}  // namespace pitamaru::ui
