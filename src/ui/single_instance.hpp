// One program per data folder. The first start holds a lock file in the folder and listens on a
// local socket named after the folder's path; a later start on the same folder asks it to come
// to the front and ends, so that two windows never write one record database. A lock no program
// answers for (left by a killed program, copied from another machine, empty or garbled) is stale.
#pragma once
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

namespace pitamaru::ui {

inline constexpr std::string_view ALREADY_RUNNING = "ぴたまるはもう起動しているぬん。";

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum Claim {
        FIRST,        // the folder is this program's: go on
        SIGNALLED,    // the program on the folder was asked to come forward and said so: end
        UNREACHABLE,  // a live program holds the folder but did not answer: say ALREADY_RUNNING, end
        BLOCKED,      // a stale lock that cannot be read or removed: say blocked_text(), end
    };

    explicit SingleInstance(const std::filesystem::path& data_dir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the folder, or asks the program that has it to come forward. A lock whose owner does
    // not answer on the folder's socket and does not keep the file open is taken over. Needs a Qt
    // application object.
    Claim claim();
    // After BLOCKED: what the player reads, naming the lock file and what to do.
    const std::string& blocked_text() const { return blocked_text_; }
    // Runs when a later start on the same folder asks this one to come forward.
    void on_activate(std::function<void()> activate);

    // The local socket name of a data folder: the same for every spelling of one folder,
    // different for two folders.
    static QString server_name(const std::filesystem::path& data_dir);

private:
    // SIGNALLED or UNREACHABLE from a program on the socket; nothing when none took the call.
    std::optional<Claim> _ask_holder();
    void _answer(QLocalSocket* socket);

    std::filesystem::path data_dir_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    std::function<void()> activate_;
    std::string blocked_text_;
};

// Brings the box the user must answer first to the front, else `window`, else any window shown.
void bring_to_front(QWidget* window);

}  // namespace pitamaru::ui
