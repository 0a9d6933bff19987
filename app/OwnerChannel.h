#pragma once

#include "app/CommandLine.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The channel between the owner of a data folder's table (the running window) and the command-line runs that
// hand it their work, over a local socket of the user's.
//
// A request is one line: "MURALTO 1", then the command line's arguments, each percent-encoded UTF-8, separated
// by single spaces. The owner answers with lines: "S" when the command starts, "O " and "E " + a line for
// standard output and standard error (percent-encoded UTF-8), and last "X " + the exit status. A connection
// that closes before "S" ran nothing.
namespace owner {

inline constexpr int kMaxRequestBytes = 1024;

QByteArray encodeRequest(const std::vector<std::string>& args);

struct Request {
    bool show = false;            // "show": bring the window forward
    commandline::Command command; // otherwise: Import, List, Sizes or Next
};

// The request of one line (its newline taken off); nullopt with why when it is not one of the fixed ones.
std::optional<Request> decodeRequest(const QByteArray& line, std::string& why);

// The owner's side. Takes one request per connection, from this user only, and runs the requests one at a
// time, in the order they came. A message that is not a request, is longer than kMaxRequestBytes or does not
// end within requestTimeoutMs gets a refusal (or nothing, when its sender is gone) and changes nothing.
class CommandServer : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        // Runs a command and returns its exit status; its lines go to the output. Required.
        std::function<int(const commandline::Command&, const commandline::Output&)> run;
        // Brings the window forward. Required.
        std::function<void()> show;
        // False while the owner is in the middle of work of its own; requests wait meanwhile. Optional.
        std::function<bool()> ready;
    };

    explicit CommandServer(Handlers handlers, QObject* parent = nullptr);
    ~CommandServer() override;

    // Listens under the name. A socket file left there by an owner that ended is removed first: the caller
    // holds the owner lock, so nobody else listens under that name. False with why.
    bool listen(const QString& name, QString& why);
    // Stops listening; requests not yet started are dropped (their senders run them themselves).
    void close();

    int requestTimeoutMs = 5000;

private:
    struct Pending {
        QPointer<QLocalSocket> socket;
        Request request;
    };

    void accept();
    void read(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const std::string& why);
    void runNext();
    void scheduleRunNext(int delayMs);

    Handlers handlers_;
    QLocalServer* server_ = nullptr;
    std::deque<Pending> pending_;
    bool running_ = false;
    bool scheduled_ = false;
};

// The command line's side: hands the command to the owner listening under the name, writes its lines to out
// and err, and returns the exit status it gave. nullopt when no owner took the command (none listens, or it
// closed before starting it): the caller runs it itself.
std::optional<int> handOver(const QString& serverName, const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err);

} // namespace owner
