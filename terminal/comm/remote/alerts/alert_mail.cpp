// Alert e-mail. The exchange with the server runs on a thread of its own
// while the window keeps working; the program's closing ends it.
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/mail.h"
#include "platform/trace.h"
#include "terminal/comm/remote/tcp_auto_read.h"

using namespace kvdata;

namespace kvcomm {

bool TQrTCPread::SendMail(const std::string& Subject, const std::string& Text)
{
    return SendMail(Subject, Text, Alerts);
}

bool TQrTCPread::SendMail(const std::string& Subject, const std::string& Text, const TAlertParameters& With)
{
    // A copy: the settings may change while the window works during the exchange.
    const TAlertParameters A = With;
    if (A.MailServer.empty() || Text.empty())
        return false;
    platform::MailServer server;
    server.host = A.MailServer;
    server.port = A.MailServerPort;
    server.connectTimeoutMs = MailConnectMs;
    server.transferTimeoutMs = MailTransferMs;
    platform::MailMessage m;
    m.from = A.MailFrom;
    std::string entry;
    for (const char c : A.MailTo + ",") {
        if (c == ',') {
            if (entry.find_first_not_of(' ') != std::string::npos)
                m.to.push_back(entry);
            entry.clear();
        } else {
            entry.push_back(c);
        }
    }
    m.subject = Subject;
    m.body = Text;

    struct Exchange {
        std::atomic<bool> done{false};
        std::atomic<bool> cancel{false};
        platform::MailResult result;
    };
    auto x = std::make_shared<Exchange>();
    std::thread worker([x, server, m] {
        x->result = platform::SendMailMessage(server, m, &x->cancel);
        x->done = true;
    });
    platform::Waiter& w = platform::waiter();
    while (!x->done) {
        if (ProgramClosing)
            x->cancel = true;
        w.sleepMs(20);
    }
    worker.join();
    if (!x->result.accepted)
        platform::trace("E-mail to the server " + A.MailServer + ":" + std::to_string(A.MailServerPort) +
                        " failed: " + x->result.error);
    return x->result.accepted;
}

} // namespace kvcomm
