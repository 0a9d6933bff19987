// The channel between the running window and the command lines that hand it their commands: what is a
// request, how the owner answers, and what it does with everything else.
#include "app/OwnerChannel.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using commandline::Command;
using Kind = commandline::Command::Kind;

TEST(OwnerRequest, OnlyTheFixedCommandsAreRequests) {
    struct Case {
        QByteArray line;
        bool accepted;
        bool show;
        Kind kind;
        std::string date;
    };
    const Case cases[] = {
        {"MURALTO 1 import", true, false, Kind::Import, ""},
        {"MURALTO 1 next", true, false, Kind::Next, ""},
        {"MURALTO 1 sizes", true, false, Kind::Sizes, ""},
        {"MURALTO 1 list", true, false, Kind::List, ""},
        {"MURALTO 1 list 2024-02-29", true, false, Kind::List, "2024-02-29"},
        {"MURALTO 1 list 2024%2002%20x", true, false, Kind::List, "2024 02 x"},
        {"MURALTO 1 show", true, true, Kind::None, ""},
        {"MURALTO 1 show now", false, false, Kind::None, ""},
        {"MURALTO 1 --screenshot %2Ftmp%2Fx.png", false, false, Kind::None, ""},
        {"MURALTO 1 --help", false, false, Kind::None, ""},
        {"MURALTO 1 rm -rf", false, false, Kind::None, ""},
        {"MURALTO 1 import extra", false, false, Kind::None, ""},
        {"MURALTO 1 list a b", false, false, Kind::None, ""},
        {"MURALTO 1", false, false, Kind::None, ""},
        {"MURALTO 2 import", false, false, Kind::None, ""},
        {"import", false, false, Kind::None, ""},
        {"", false, false, Kind::None, ""},
        {QByteArray("MURALTO 1 imp\0ort", 17), false, false, Kind::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        std::string why;
        const auto request = owner::decodeRequest(c.line, why);
        ASSERT_EQ(request.has_value(), c.accepted) << why;
        if (!request) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(request->show, c.show);
        if (!c.show) {
            EXPECT_EQ(request->command.kind, c.kind);
            EXPECT_EQ(request->command.date, c.date);
        }
    }
    // What the command line sends is read back as it was typed, whatever its characters.
    std::string why;
    QByteArray sent = owner::encodeRequest({"list", "2024 01\n\xc3\xbc"});
    ASSERT_TRUE(sent.endsWith('\n'));
    EXPECT_EQ(sent.count('\n'), 1);
    sent.chop(1);
    const auto request = owner::decodeRequest(sent, why);
    ASSERT_TRUE(request) << why;
    EXPECT_EQ(request->command.date, "2024 01\n\xc3\xbc");
}

class OwnerChannel : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = QString::fromStdString(tmp_.file("owner.socket"));
        owner::CommandServer::Handlers handlers;
        handlers.run = [this](const Command& c, const commandline::Output& output) {
            ran_.push_back(c.kind == Kind::List ? "list " + c.date : std::to_string(static_cast<int>(c.kind)));
            output.out("line one");
            output.out("\xc3\xbc and spaces");
            if (c.kind == Kind::Sizes) {
                output.err("muralto: it went wrong");
                return 1;
            }
            return 0;
        };
        handlers.show = [this] { ++shown_; };
        handlers.ready = [this] { return ready_; };
        server_ = std::make_unique<owner::CommandServer>(handlers);
        server_->requestTimeoutMs = 300;
        QString why;
        ASSERT_TRUE(server_->listen(name_, why)) << why.toStdString();
    }

    struct Answer {
        std::optional<int> status;
        std::string out, err;
    };

    // A command line handing over its arguments, on a thread of its own while this one runs the owner's
    // events.
    std::future<Answer> handOver(std::vector<std::string> args) {
        return std::async(std::launch::async, [name = name_, args] {
            std::ostringstream out, err;
            Answer a;
            a.status = owner::handOver(name, args, out, err);
            a.out = out.str();
            a.err = err.str();
            return a;
        });
    }

    template <typename T> T await(std::future<T>& f) {
        QElapsedTimer t;
        t.start();
        while (f.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && t.elapsed() < 20000) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        return f.get();
    }

    // Runs the owner's events for a while.
    static void spin(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    testsupport::TempDir tmp_;
    QString name_;
    std::unique_ptr<owner::CommandServer> server_;
    std::vector<std::string> ran_;
    int shown_ = 0;
    bool ready_ = true;
};

TEST_F(OwnerChannel, TheOwnerRunsTheCommandAndTheCommandLineGetsItsLinesAndStatus) {
    auto listed = handOver({"list", "2024-01-02"});
    const Answer a = await(listed);
    ASSERT_TRUE(a.status);
    EXPECT_EQ(*a.status, 0);
    EXPECT_EQ(a.out, "line one\n\xc3\xbc and spaces\n");
    EXPECT_EQ(a.err, "");

    auto failing = handOver({"sizes"});
    const Answer b = await(failing);
    EXPECT_EQ(b.status, std::optional<int>(1));
    EXPECT_EQ(b.err, "muralto: it went wrong\n");

    auto show = handOver({"show"});
    EXPECT_EQ(await(show).status, std::optional<int>(0));
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(ran_, (std::vector<std::string>{"list 2024-01-02", std::to_string(static_cast<int>(Kind::Sizes))}));

    // A command the owner does not take is refused with the status of a wrong command line, and not run.
    auto refused = handOver({"--screenshot", "/tmp/x.png"});
    const Answer c = await(refused);
    EXPECT_EQ(c.status, std::optional<int>(2));
    EXPECT_NE(c.err.find("refused"), std::string::npos) << c.err;
    EXPECT_EQ(ran_.size(), 2u);
}

TEST_F(OwnerChannel, WithNobodyListeningOrAnOwnerThatClosesNothingIsHandedOver) {
    std::ostringstream out, err;
    EXPECT_FALSE(owner::handOver(QString::fromStdString(tmp_.file("nobody.socket")), {"next"}, out, err));
    EXPECT_FALSE(owner::handOver(QString(), {"next"}, out, err));

    // Requests that wait while the owner is busy with its own work go back to their senders when it closes.
    ready_ = false;
    auto waiting = handOver({"next"});
    spin(300);
    server_->close();
    const Answer a = await(waiting);
    EXPECT_FALSE(a.status);
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(a.out + a.err, "");
}

TEST_F(OwnerChannel, RequestsWaitWhileTheOwnerIsBusyAndRunInTurn) {
    ready_ = false;
    auto first = handOver({"list", "2024-01-01"});
    spin(200); // the first is in the queue before the second connects
    auto second = handOver({"list", "2024-01-02"});
    spin(2500);
    EXPECT_TRUE(ran_.empty());
    // A second window asking for this one to come forward is not kept waiting by the commands.
    auto show = handOver({"show"});
    EXPECT_EQ(await(show).status, std::optional<int>(0));
    EXPECT_EQ(shown_, 1);
    EXPECT_TRUE(ran_.empty());
    ready_ = true;
    const Answer a = await(first);
    EXPECT_EQ(a.status, std::optional<int>(0));
    // A command line kept waiting says so, once.
    EXPECT_EQ(a.err, "muralto: waiting for the running Muralto to take the command\n");
    EXPECT_EQ(await(second).status, std::optional<int>(0));
    EXPECT_EQ(ran_, (std::vector<std::string>{"list 2024-01-01", "list 2024-01-02"}));
}

TEST_F(OwnerChannel, GarbageHugeAndHalfMessagesChangeNothing) {
    struct Case {
        const char* label;
        QByteArray bytes;
        bool staysConnected; // the sender keeps the connection open after writing, reading what comes
        bool refused;        // an answer with a refusal comes back
    };
    const Case cases[] = {
        {"garbage", "\x01\x02hello there\n", true, true},
        {"huge", QByteArray(owner::kMaxRequestBytes * 4, 'x'), true, true},
        {"huge line", "MURALTO 1 list " + QByteArray(owner::kMaxRequestBytes * 2, 'y') + "\n", true, true},
        {"half, then gone", "MURALTO 1 imp", false, false},
        {"half, then silent", "MURALTO 1 imp", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto sent = std::async(std::launch::async, [&] {
            QLocalSocket socket;
            socket.connectToServer(name_);
            if (!socket.waitForConnected(5000)) {
                return std::string("not connected");
            }
            socket.write(c.bytes);
            socket.waitForBytesWritten(5000);
            if (!c.staysConnected) {
                socket.disconnectFromServer();
                return std::string();
            }
            // The owner answers, or lets a silent sender go after its time-out.
            while (socket.state() == QLocalSocket::ConnectedState) {
                if (!socket.waitForReadyRead(5000)) {
                    break;
                }
            }
            return (socket.state() == QLocalSocket::ConnectedState ? std::string("still connected\n") : std::string()) +
                   socket.readAll().toStdString();
        });
        const std::string answer = await(sent);
        if (c.refused) {
            EXPECT_NE(answer.find("refused"), std::string::npos) << answer;
        } else {
            EXPECT_EQ(answer, "");
        }
        spin(50);
    }
    EXPECT_TRUE(ran_.empty());
    EXPECT_EQ(shown_, 0);
    // The owner still serves a real request.
    auto next = handOver({"next"});
    EXPECT_EQ(await(next).status, std::optional<int>(0));
    EXPECT_EQ(ran_.size(), 1u);
}

} // namespace
