#pragma once
// Sending one plain-text e-mail through an SMTP server (libcurl). The
// connection is upgraded to TLS when the server offers it (port 465 speaks
// TLS from the start); the server's certificate is then verified. Header
// texts lose any line breaks, so a setting cannot add header lines.
#include <atomic>
#include <string>
#include <vector>

namespace platform {

struct MailServer {
    std::string host;
    int port = 25;
    int connectTimeoutMs = 20000;
    int transferTimeoutMs = 60000;
};

struct MailMessage {
    std::string from;                 // "Name <address>" or an address
    std::vector<std::string> to;      // the same forms
    std::string subject;              // UTF-8
    std::string body;                 // UTF-8; lines end with CR LF on the wire
};

struct MailResult {
    bool accepted = false;  // the server's last reply was 250
    long lastReply = 0;     // the server's last reply code (0 when none came)
    std::string error;      // why it failed, for the trace
};

// The address inside "Name <address>", or the trimmed text.
std::string MailAddress(const std::string& entry);

// The message as it goes on the wire (headers, an empty line, the body).
std::string ComposeMail(const MailMessage& m, const std::string& dateHeader);

// Sends on the calling thread; `cancel`, when set, ends the exchange.
MailResult SendMailMessage(const MailServer& server, const MailMessage& m, const std::atomic<bool>* cancel = nullptr);

} // namespace platform
