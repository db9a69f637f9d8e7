/*
 * Builds a plain-text message in wire form and hands it to libcurl's SMTP client. ComposeMail
 * writes the headers and body: header texts are flattened with oneLine, a non-ASCII subject
 * becomes one UTF-8 encoded word, and a non-ASCII body becomes Base64. SendMailMessage checks the
 * host, port and recipients, composes the message with the current local date, and lets curl read
 * it from an Upload through readPayload. The cancel flag reaches curl through onProgress, and
 * libcurl's global setup runs once per process before the first handle is made.
 */
#include "platform/mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/curl_loader.h"
#include "platform/text.h"

namespace platform {

namespace {

// call_once runs the global libcurl setup once per process, even when several threads send at the
// same time; SendMailMessage calls it before each curl_easy_init.
void curlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header text on one line.
std::string oneLine(const std::string& s)
{
    std::string out;
    // Each CR or LF becomes a space rather than being dropped, so "a\r\nb" becomes "a  b".
    for (const char c : s)
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    return out;
}

// Only bytes below 0x80 pass, and an empty text counts as ASCII, so an empty subject or body stays
// unencoded.
bool isAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Standard Base64 with '=' padding and no line breaks: each 3 bytes give 4 characters, and a tail
// of 1 or 2 bytes gives 2 or 3 characters padded to 4. A 4-byte input gives 8 characters ending in
// "=="; a 5-byte input gives 8 ending in one "=".
std::string base64(const std::string& in)
{
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// A header value that is not plain ASCII as an encoded word.
std::string headerText(const std::string& s)
{
    const std::string line = oneLine(s);
    // The line is encoded whole after its breaks are flattened, so a subject with any non-ASCII
    // byte becomes a single encoded word on one header line.
    return isAscii(line) ? line : "=?UTF-8?B?" + base64(line) + "?=";
}

// Every line break as CR LF.
std::string crlf(const std::string& s)
{
    std::string out;
    // A CR followed by LF is copied as one pair, and a lone CR or a lone LF each become CR LF, so
    // "a\nb\rc\r\nd" gets three CR LF breaks.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += "\r\n";
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string rfc2822Date(std::time_t t)
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // The local time carries its offset from UTC in tm_gmtoff, in seconds east; dividing by 60
    // gives minutes.
    localtime_r(&t, &tm);
    const long off = tm.tm_gmtoff / 60;
    char buf[64];
    // The offset prints as sign, hours and minutes: 19800 s is 330 min, giving "+0530"; -10800 s
    // is -180 min, giving "-0300".
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+',
                  std::labs(off) / 60, std::labs(off) % 60);
    return buf;
}

// A host name or address: letters, digits, ".", "-", and ":" for IPv6.
bool plainHost(const std::string& h)
{
    // An underscore also passes. Any other character, such as a space, slash or "@", rejects the
    // host, and so does an empty name.
    return !h.empty() && std::all_of(h.begin(), h.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '_';
    });
}

// The composed message and how many of its bytes curl has already read; it lives on
// SendMailMessage's stack for the whole transfer.
struct Upload {
    std::string data;
    std::size_t at = 0;
};

size_t readPayload(char* buf, size_t size, size_t n, void* user)
{
    auto* u = static_cast<Upload*>(user);
    // Copies at most the buffer curl offers, and returns 0 once `at` reaches the end, which tells
    // curl the upload is complete. A 10000-byte message read through a 4096-byte buffer goes as
    // 4096, 4096, 1808, then 0.
    const std::size_t want = std::min(size * n, u->data.size() - u->at);
    std::memcpy(buf, u->data.data() + u->at, want);
    u->at += want;
    return want;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    // A nonzero result makes curl abort the transfer; with no flag given, the transfer always runs
    // on.
    return cancel && cancel->load() ? 1 : 0;
}

} // namespace

std::string MailAddress(const std::string& entry)
{
    // '>' is searched for after '<', so "Ann <a@b>" gives "a@b". Text without both brackets, or
    // with '>' only before '<', is trimmed and returned whole.
    const auto lt = entry.find('<');
    const auto gt = entry.find('>', lt == std::string::npos ? 0 : lt);
    if (lt != std::string::npos && gt != std::string::npos)
        return trimBlanks(entry.substr(lt + 1, gt - lt - 1));
    return trimBlanks(entry);
}

std::string ComposeMail(const MailMessage& m, const std::string& dateHeader)
{
    std::string to;
    for (const auto& r : m.to) {
        if (!to.empty())
            to += ", ";
        to += oneLine(trimBlanks(r));
    }
    std::string out;
    out += "Date: " + dateHeader + "\r\n";
    out += "From: " + oneLine(trimBlanks(m.from)) + "\r\n";
    out += "To: " + to + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    // The body is turned to CR LF first, so the ASCII test and any Base64 encoding see the line
    // ends as they will go on the wire.
    const std::string body = crlf(m.body);
    if (isAscii(body)) {
        out += "Content-Transfer-Encoding: 7bit\r\n\r\n" + body;
    } else {
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        const std::string b = base64(body);
        // Base64 text is cut into lines of at most 76 characters, each ended by CR LF: 100
        // characters go as 76 and 24.
        for (std::size_t i = 0; i < b.size(); i += 76)
            out += b.substr(i, 76) + "\r\n";
    }
    // Makes the message end with CR LF; a 7bit body whose last line had no line end gets one here.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
        out += "\r\n";
    return out;
}

MailResult SendMailMessage(const MailServer& server, const MailMessage& m, const std::atomic<bool>* cancel)
{
    MailResult r;
    const std::string host = trimBlanks(server.host);
    if (!plainHost(host)) {
        r.error = "the mail server's name is not a host name";
        return r;
    }
    if (server.port <= 0 || server.port > 65535) {
        r.error = "the mail server's port is out of range";
        return r;
    }
    std::vector<std::string> rcpt;
    // Entries whose address part is empty are skipped, and each kept address is wrapped in angle
    // brackets for the RCPT commands.
    for (const auto& t : m.to)
        if (!MailAddress(t).empty())
            rcpt.push_back("<" + oneLine(MailAddress(t)) + ">");
    if (rcpt.empty()) {
        r.error = "no recipient";
        return r;
    }
    curlGlobalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        const std::string why = platform::curlUnavailable();
        r.error = why.empty() ? "no mail client" : "no mail client: " + why;
        return r;
    }
    const std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // Only port 465 uses smtps, with TLS from the start. Any other port starts plain; with
    // CURLUSESSL_TRY below, curl upgrades by STARTTLS when the server offers it and otherwise
    // sends in the clear.
    const std::string url = std::string(server.port == 465 ? "smtps://" : "smtp://") + h + ":" +
                            std::to_string(server.port);
    curl_slist* list = nullptr;
    for (const auto& a : rcpt)
        list = curl_slist_append(list, a.c_str());
    Upload up{ComposeMail(m, rfc2822Date(std::time(nullptr))), 0};
    const std::string from = "<" + oneLine(MailAddress(m.from)) + ">";
    // curl writes a detailed message here on failure; the buffer stays alive past
    // curl_easy_perform because both live in this function.
    char err[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Limits curl to the two SMTP schemes, so the URL cannot lead it to another protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, list);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // NOSIGNAL keeps curl from using signals for its timeouts, which matters when sending off the
    // main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(server.transferTimeoutMs));
    // The transfer-info callback runs only with NOPROGRESS off. The const_cast only passes the
    // flag through curl's void pointer, and onProgress reads it back as const.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.lastReply);
    // Success needs both a clean transfer and 250 as the last reply. A transfer error takes curl's
    // own text, falling back to the generic text for the code when the buffer stayed empty.
    r.accepted = rc == CURLE_OK && r.lastReply == 250;
    if (rc != CURLE_OK)
        r.error = err[0] ? err : curl_easy_strerror(rc);
    else if (!r.accepted)
        r.error = "the server answered " + std::to_string(r.lastReply);
    // The recipient list and the handle are freed on every path past curl_easy_init.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return r;
}

} // namespace platform
