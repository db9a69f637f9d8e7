// The "KV500 broadcast message" on a session bus of the test's own, and
// nothing at all without a bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "support/wait.h"
#include "terminal/ui/broadcast.h"

using namespace kvui;

namespace {

// A private message bus for the test.
class PrivateBus {
public:
    // Starts dbus-daemon with its stdout piped back and reads up to the first newline, which is
    // the bus address. If pipe or fork fails, or dbus-daemon cannot run, the address stays empty
    // and the test skips.
    PrivateBus()
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buf[512];
        ssize_t n = 0;
        while (address_.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
            address_.append(buf, static_cast<size_t>(n));
        close(out[0]);
        // The trailing line ending is stripped so the address can be passed to connectToBus.
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
            address_.pop_back();
    }
    ~PrivateBus()
    {
        // Only a child that was actually forked is stopped and reaped.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

class Listener : public QObject {
    Q_OBJECT
public slots:
    // Keeps the arguments of each signal received, in order.
    void onMessage(const QDBusMessage& m) { got.push_back(m.arguments()); }

public:
    std::vector<QList<QVariant>> got;
};

TEST(Broadcast, ReachesListenersOnTheBus)
{
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "no dbus-daemon here";
    // The connections are named so they can be dropped by name at the end.
    QDBusConnection sender = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "sender");
    QDBusConnection receiver = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "receiver");
    ASSERT_TRUE(sender.isConnected());
    Listener l;
    ASSERT_TRUE(receiver.connect(QString(), kBroadcastPath, kBroadcastInterface, kBroadcastMember, &l,
                                 SLOT(onMessage(QDBusMessage))));
    // Gives the bus a moment after the match rule is added, before the signal is sent.
    QTest::qWait(50);
    EXPECT_TRUE(sendBroadcast(sender, 0x1234, 11));
    // The signal arrives asynchronously, so the test waits up to the shared patience limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !l.got.empty(); }, kvtest::kPatienceMs));
    ASSERT_EQ(l.got.size(), 1u);
    ASSERT_EQ(l.got[0].size(), 3);
    EXPECT_EQ(l.got[0][0].toString(), "KV500 broadcast message");
    EXPECT_EQ(l.got[0][1].toULongLong(), 0x1234u);
    EXPECT_EQ(l.got[0][2].toInt(), 11);
    QDBusConnection::disconnectFromBus("sender");
    QDBusConnection::disconnectFromBus("receiver");
}

TEST(Broadcast, NothingWithoutABus)
{
    // "none" names a connection that was never opened, so sending fails and returns false.
    EXPECT_FALSE(sendBroadcast(QDBusConnection("none"), 1, 10));
}

} // namespace

#include "test_broadcast_gui.moc"
