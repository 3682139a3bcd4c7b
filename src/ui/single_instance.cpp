// The lock file, the local socket and the short exchange between a later start and the first.
#include "ui/single_instance.hpp"

#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QWidget>

#include "core/paths.hpp"
#include "core/platform.hpp"
#include "look/text.hpp"

namespace pitamaru::ui {

namespace fs = std::filesystem;

namespace {

constexpr char LOCK_NAME[] = "pitamaru.lock";
constexpr char ASK[] = "activate\n";
constexpr char ANSWER[] = "ok\n";
constexpr qint64 LONGEST_LINE = 64;
constexpr char LOCK_BLOCKED[] =
    "ロックファイルを読むことも消すこともできないぬん。\n"
    "ぴたまるがほかに動いていないことを確かめてから、このファイルを手で消して、もう一度起動してほしいぬん。";
// A first program busy with a long job still answers within this; one that does not is stuck.
constexpr int ANSWER_WITHIN_MS = 5000;

QString _q(const fs::path& p) { return look::qs(core::path_to_utf8(p)); }

}  // namespace

SingleInstance::SingleInstance(const fs::path& data_dir, QObject* parent)
    : QObject(parent), data_dir_(data_dir), activate_([] { bring_to_front(nullptr); }) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::server_name(const fs::path& data_dir) {
    std::error_code ec;
    fs::path p = fs::absolute(data_dir, ec);
    if (ec) p = data_dir;
    // Links resolved where the folder exists, so two spellings of one folder meet.
    if (fs::path real = fs::weakly_canonical(p, ec); !ec) p = real;
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(core::path_to_utf8(p)), QCryptographicHash::Sha256);
    return QStringLiteral("pitamaru-") + QString::fromLatin1(hash.toHex().left(32));
}

void SingleInstance::on_activate(std::function<void()> activate) { activate_ = std::move(activate); }

SingleInstance::Claim SingleInstance::claim() {
    std::error_code ec;
    fs::create_directories(data_dir_, ec);
    const fs::path lock_path = data_dir_ / LOCK_NAME;
    lock_ = std::make_unique<QLockFile>(_q(lock_path));
    // Held for the whole run: with Qt's default a lock older than 30 s would count as stale and be
    // taken over. Only an owner that is gone makes it stale.
    lock_->setStaleLockTime(0);
    // The toolkit knows an owner is gone only for a readable lock of this machine; any other lock
    // is stale when no program answers on the socket and none keeps the file open.
    for (bool removed = false; !lock_->tryLock(0); removed = true) {
        // No lock can be made here (a read-only folder): no one to share it with is known, and
        // the folder checks at start have told what is wrong with it.
        if (lock_->error() != QLockFile::LockFailedError) return FIRST;
        if (const auto answer = _ask_holder()) return *answer;
        // Removed once already: another start took the folder and has not opened its socket yet.
        if (removed) return UNREACHABLE;
        const core::platform::LockRemoval removal = core::platform::remove_unheld_lock(lock_path);
        if (removal.kind == core::platform::LockRemoval::HELD) return UNREACHABLE;
        if (removal.kind == core::platform::LockRemoval::FAILED) {
            blocked_text_ = std::string(LOCK_BLOCKED) + "\nファイルの場所: " + core::path_to_utf8(lock_path) +
                            "\n詳しく: " + removal.why;
            return BLOCKED;
        }
    }
    const QString name = server_name(data_dir_);
    // A socket left by a killed program would refuse listen(); the lock says it is no one's.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) _answer(socket);
    });
    // Without the socket the program still runs; a later start then says ALREADY_RUNNING.
    server_->listen(name);
    return FIRST;
}

void SingleInstance::_answer(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > LONGEST_LINE) socket->abort();
            return;
        }
        if (socket->readLine(LONGEST_LINE + 1) == ASK && activate_) activate_();
        socket->write(ANSWER);
        socket->disconnectFromServer();
    });
}

std::optional<SingleInstance::Claim> SingleInstance::_ask_holder() {
    core::platform::let_others_come_forward();
    QLocalSocket socket;
    QEventLoop loop;
    QByteArray reply;
    // An event loop rather than the blocking waits: the answer needs the first program's events,
    // and in one process (the tests) those are this thread's.
    bool connected = false;
    connect(&socket, &QLocalSocket::connected, &loop, [&] {
        connected = true;
        socket.write(ASK);
    });
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        reply += socket.readAll();
        if (reply.contains('\n') || reply.size() > LONGEST_LINE) loop.quit();
    });
    connect(&socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(ANSWER_WITHIN_MS, &loop, &QEventLoop::quit);
    socket.connectToServer(server_name(data_dir_));
    if (socket.state() != QLocalSocket::UnconnectedState && !reply.contains('\n')) loop.exec();
    if (socket.bytesAvailable() > 0) reply += socket.readAll();  // an answer that came with the hang-up
    if (reply == ANSWER) return SIGNALLED;
    // Refused or not there: no program listens, so the lock's owner cannot be shown to live. A
    // call still being put through after the wait is a program too busy to take it.
    if (!connected && socket.state() == QLocalSocket::UnconnectedState) return std::nullopt;
    return UNREACHABLE;
}

void bring_to_front(QWidget* window) {
    if (window && window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = window;
    if (!w)
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) {
                w = top;
                break;
            }
    if (!w) return;
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace pitamaru::ui
