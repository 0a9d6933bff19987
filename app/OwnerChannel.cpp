/*
 * Carries a command line from a second run to the run that owns the data folder, as one request
 * line followed by tagged answer lines. On the sending side, handOver writes encodeRequest's line
 * and copies the "O" and "E" lines to its streams until "X" gives the status. On the owner's side,
 * CommandServer accepts only peers of the same user, and read takes one request per socket and
 * queues it in pending_. runNext works through that queue one request at a time from a timer. No
 * request starts while another is running. While ready() is false, only show requests start. The
 * "muralto.request" property marks a socket whose one request has already been queued or refused.
 */
#include "app/OwnerChannel.h"

#include "app/StopOnSignal.h"
#include "platform/FolderOwner.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <csignal>
#include <ostream>

namespace owner {

namespace {

// The protocol's tag: decodeRequest refuses any line that does not begin with it followed by a
// space.
const QByteArray kHeader = QByteArrayLiteral("MURALTO 1");

// Percent-encoding leaves no space or newline in the text, so each answer is exactly one line: 'O'
// and "a b" give "O a%20b\n".
QByteArray encodeLine(char kind, const std::string& text) {
    QByteArray line(1, kind);
    line += ' ';
    line += QByteArray::fromStdString(text).toPercentEncoding();
    line += '\n';
    return line;
}

// The QPointer is null once the sender's socket has been deleted; writes to a gone or closed
// socket are skipped, so a command still runs to its end.
void send(const QPointer<QLocalSocket>& socket, const QByteArray& bytes) {
    if (socket != nullptr && socket->state() == QLocalSocket::ConnectedState) {
        socket->write(bytes);
    }
}

} // namespace

// {"list", "a b"} gives "MURALTO 1 list a%20b\n"; no arguments give "MURALTO 1\n", which
// decodeRequest refuses for lacking the space.
QByteArray encodeRequest(const std::vector<std::string>& args) {
    QByteArray line = kHeader;
    for (const std::string& arg : args) {
        line += ' ';
        line += QByteArray::fromStdString(arg).toPercentEncoding();
    }
    line += '\n';
    return line;
}

std::optional<Request> decodeRequest(const QByteArray& line, std::string& why) {
    if (!line.startsWith(kHeader + ' ')) {
        why = "not a request";
        return std::nullopt;
    }
    std::vector<std::string> args;
    // split always yields at least one part, so "MURALTO 1 " decodes to one empty argument, which
    // parse rejects as an unknown command.
    for (const QByteArray& part : line.mid(kHeader.size() + 1).split(' ')) {
        args.push_back(QByteArray::fromPercentEncoding(part).toStdString());
    }
    Request request;
    // "show" is tested before parse, which knows no such verb.
    if (args.size() == 1 && args[0] == "show") {
        request.show = true;
        return request;
    }
    using Kind = commandline::Command::Kind;
    request.command = commandline::parse(args);
    // Help, Version and Screenshot are refused: they make no sense in the owner's process.
    switch (request.command.kind) {
    case Kind::Import:
    case Kind::List:
    case Kind::Sizes:
    case Kind::Next:
        return request;
    case Kind::Invalid:
        why = request.command.error;
        return std::nullopt;
    default:
        why = "not a command the running program takes";
        return std::nullopt;
    }
}

CommandServer::CommandServer(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), server_(new QLocalServer(this)) {
    // The socket file is the user's alone; the peer's user is checked besides.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // accept is called for each batch of new connections.
    connect(server_, &QLocalServer::newConnection, this, &CommandServer::accept);
}

CommandServer::~CommandServer() {
    // Aborting pending sockets makes their senders see the connection close before "S", so they
    // run the command themselves.
    close();
}

bool CommandServer::listen(const QString& name, QString& why) {
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        why = server_->errorString();
        return false;
    }
    return true;
}

void CommandServer::close() {
    server_->close();
    for (Pending& p : pending_) {
        if (p.socket != nullptr) {
            p.socket->abort();
        }
    }
    pending_.clear();
}

void CommandServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Checked before any byte is read: another user's connection is dropped without an answer.
        if (!platform::peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // deleteLater on disconnect nulls the QPointer held in pending_, which runNext then skips.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A sender that never finishes its line is let go.
        QPointer<QLocalSocket> guarded(socket);
        // The timeout aborts only a socket that has no request yet, so a queued request that waits
        // long is not cut off.
        QTimer::singleShot(requestTimeoutMs, this, [guarded] {
            if (guarded != nullptr && !guarded->property("muralto.request").toBool()) {
                guarded->abort();
            }
        });
        // Reads at once, in case the request's bytes are already buffered.
        read(socket);
    }
}

void CommandServer::refuse(QLocalSocket* socket, const std::string& why) {
    // Marking the socket makes later reads discard input and keeps the timeout from aborting it
    // before the refusal is sent.
    socket->setProperty("muralto.request", true);
    socket->write(encodeLine('E', "muralto: request refused: " + why));
    // Status 2, the status of a wrong command line.
    socket->write("X 2\n");
    socket->disconnectFromServer();
}

void CommandServer::read(QLocalSocket* socket) {
    if (socket->property("muralto.request").toBool()) {
        socket->readAll(); // one request per connection: anything after it is not read
        return;
    }
    if (!socket->canReadLine()) {
        // Without a newline, more than kMaxRequestBytes buffered is refused; fewer bytes wait for
        // the rest or for the timeout.
        if (socket->bytesAvailable() > kMaxRequestBytes) {
            refuse(socket, "too long");
        }
        return;
    }
    QByteArray line = socket->readLine(kMaxRequestBytes + 2);
    // A line longer than the limit comes back without its newline.
    if (!line.endsWith('\n')) {
        refuse(socket, "too long");
        return;
    }
    line.chop(1);
    std::string why;
    std::optional<Request> request = decodeRequest(line, why);
    if (!request) {
        refuse(socket, why);
        return;
    }
    socket->setProperty("muralto.request", true);
    pending_.push_back({QPointer<QLocalSocket>(socket), std::move(*request)});
    // Run from the event loop through a timer, not inside this readyRead handler.
    scheduleRunNext(0);
}

void CommandServer::scheduleRunNext(int delayMs) {
    // Only one timer waits at a time; a call made meanwhile is dropped, so a new request queued
    // during a 250 ms retry waits for that retry.
    if (!scheduled_) {
        scheduled_ = true;
        QTimer::singleShot(delayMs, this, [this] {
            scheduled_ = false;
            runNext();
        });
    }
}

void CommandServer::runNext() {
    // A command may let events through (an import does after each photo): a request that comes meanwhile
    // waits for it, as it waits while the owner does work of its own.
    if (running_ || pending_.empty()) {
        return;
    }
    auto pick = pending_.begin();
    if (handlers_.ready && !handlers_.ready()) {
        // Bringing the window forward touches no table: it need not wait for the owner's own work.
        pick = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.request.show; });
        if (pick == pending_.end()) {
            scheduleRunNext(250);
            return;
        }
    }
    Pending next = std::move(*pick);
    pending_.erase(pick);
    if (next.socket == nullptr || next.socket->state() != QLocalSocket::ConnectedState) {
        scheduleRunNext(0); // its sender is gone and waits for nothing
        return;
    }
    running_ = true;
    const QPointer<QLocalSocket> socket = next.socket;
    // "S" tells handOver the owner has taken the command; from then on, handOver waits without a
    // time limit.
    send(socket, "S\n");
    int status = 0;
    if (next.request.show) {
        handlers_.show();
    } else {
        commandline::Output output;
        output.out = [socket](const std::string& line) { send(socket, encodeLine('O', line)); };
        output.err = [socket](const std::string& line) { send(socket, encodeLine('E', line)); };
        status = handlers_.run(next.request.command, output);
    }
    send(socket, "X " + QByteArray::number(status) + "\n");
    if (socket != nullptr) {
        // Disconnecting triggers the deleteLater that accept connected.
        socket->disconnectFromServer();
    }
    // Cleared before scheduling, so the next runNext can start.
    running_ = false;
    scheduleRunNext(0);
}

std::optional<int> handOver(const QString& serverName, const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err) {
    if (serverName.isEmpty()) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // No connection within 5 s counts as no owner listening: the caller runs the command itself.
    if (!socket.waitForConnected(5000)) {
        return std::nullopt;
    }
    socket.write(encodeRequest(args));
    bool started = false;
    bool told = false;
    while (true) {
        while (socket.canReadLine()) {
            QByteArray line = socket.readLine();
            line.chop(1);
            // UTF-8 on the socket; the terminal gets its own encoding.
            const std::string text =
                QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(2))).toLocal8Bit().toStdString();
            if (line == "S") {
                started = true;
            } else if (line.startsWith("O ")) {
                out << text << std::endl;
                if (!out) {
                    return 128 + kOutputClosedSignal; // nobody reads any more; what the owner does is kept all the same
                }
            } else if (line.startsWith("E ")) {
                err << text << std::endl;
            } else if (line.startsWith("X ")) {
                bool ok = false;
                const int status = line.mid(2).toInt(&ok);
                // A status that does not parse counts as 1.
                return ok ? status : 1;
            }
        }
        // Lines already buffered are handled first, so an "X" sent just before the disconnect is
        // still read.
        if (socket.state() != QLocalSocket::ConnectedState) {
            break;
        }
        // Before "S", the wait lasts 2 s; after the first timeout the user is told once, and from
        // then on the wait has no limit.
        if (!socket.waitForReadyRead(started || told ? -1 : 2000) && !started && !told &&
            socket.state() == QLocalSocket::ConnectedState) {
            // The window is busy with work of its own (an import from its menu, say): the command waits.
            err << "muralto: waiting for the running Muralto to take the command" << std::endl;
            told = true;
        }
    }
    // Closed before "S": nothing ran, so the caller may take the folder and run the command
    // itself.
    if (!started) {
        return std::nullopt;
    }
    err << "muralto: the running Muralto ended before the command finished" << std::endl;
    return 1;
}

} // namespace owner
