// Update check and download against a local HTTPS server with a test
// certificate authority.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "extension/device/update_check.h"
#include "extension/device/update_manifest.h"
#include "extension/device/update_test_server.h"
#include "extension/device/update_threads.h"
#include "kv_version.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

using namespace vytupdate;
namespace fs = std::filesystem;

namespace {

std::string sha256Hex(const std::string& bytes)
{
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : md) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void writeSetting(const char* name, const std::string& value)
{
    platform::Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software\\QRX\\RaVezed\\SoftwareUpdate", true));
    if (value.empty())
        reg.deleteValue(name);
    else
        reg.writeString(name, value);
    reg.flush();
}

class UpdateServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new kvtest::SoftwareUpdateServer; }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        server_->use();
        for (const auto& e : fs::directory_iterator(www()))
            if (e.is_regular_file())
                fs::remove(e.path());
    }

    static fs::path www() { return server_->www(); }
    static std::string base() { return server_->base(); }
    static void serve(const std::string& name, const std::string& bytes) { server_->serve(name, bytes); }

    static std::string manifest(const std::string& version, const std::string& readme = "notes/1.4.12.txt",
                                const std::string& sha = std::string(64, 'a'))
    {
        return "{\"version\":\"" + version + "\",\"url\":\"" + base() + "release-1.4.12.zip\",\"readme_url\":\"" +
               (readme.empty() ? "" : base() + readme) + "\",\"sha256\":\"" + sha + "\"}";
    }

    // Runs one worker on its own thread, as the update window does, and waits
    // for its completion message.
    static void run(UpdateState* state)
    {
        auto done = std::make_shared<std::promise<unsigned>>();
        auto message = done->get_future();
        state->post = [done](unsigned m, UpdateState*) { done->set_value(m); };
        ASSERT_TRUE(updateStart(state));
        EXPECT_EQ(message.get(), kUpdateDoneMessage);
        state->worker = false;
    }

    static kvtest::SoftwareUpdateServer* server_;
};

kvtest::SoftwareUpdateServer* UpdateServerTest::server_ = nullptr;

} // namespace

TEST_F(UpdateServerTest, CheckReadsAManifestOfTheFullSizeAndItsNotes)
{
    std::string text = manifest("1.4.12");
    text += std::string(kManifestCap - text.size(), ' ');
    serve("latest.json", text);
    serve("notes/1.4.12.txt", "\xEF\xBB\xBFWhat is new\nFaster download\r\n");

    auto* state = new UpdateState;
    run(state);
    EXPECT_EQ(state->error, "");
    EXPECT_EQ(state->version, "1.4.12");
    EXPECT_EQ(state->url, base() + "release-1.4.12.zip");
    EXPECT_EQ(state->readmeUrl, base() + "notes/1.4.12.txt");
    EXPECT_EQ(state->checksum, std::string(64, 'a'));
    EXPECT_TRUE(state->newer);
    EXPECT_EQ(state->notes, "What is new\r\nFaster download\r\n");
    updateRelease(state);

    // The requests carry the update check's agent and ask past any cache.
    const std::string log = server_->requests();
    EXPECT_NE(log.find("/software/latest.json\tMEVO-Orvane/1.4.5\tno-cache\n"), std::string::npos) << log;
}

// The program is version 1.4.11 wherever it says so; the update check's
// agent keeps its own text. What the server offers is newer only past 1.4.11.
TEST_F(UpdateServerTest, TheInstalledVersionIs1411)
{
    EXPECT_STREQ(kv::kVersion, "1.4.11");
    EXPECT_STREQ(kv::kUserAgent, "MEVO-Orvane/1.4.5");
    // The launcher's version note: major, minor, build.
    EXPECT_EQ(KV_VERSION_MAJOR, 1);
    EXPECT_EQ(KV_VERSION_MINOR, 4);
    EXPECT_EQ(KV_VERSION_PATCH, 11);

    struct Case {
        const char* offered;
        bool newer;
    } cases[] = {
        {"1.4.7", false}, {"1.4.8", false},   {"1.4.10", false},  {"1.4.11", false},
        {"1.4.11.0", false}, {"1.4.11.1", true}, {"1.4.12", true}, {"2.0.0", true},
    };
    serve("notes/1.4.12.txt", "notes\n");
    for (const auto& c : cases) {
        serve("latest.json", manifest(c.offered));
        UpdateState state;
        state.references = 2;
        updateWorker(&state);
        EXPECT_EQ(state.error, "") << c.offered;
        EXPECT_EQ(state.newer, c.newer) << c.offered;
    }
}

TEST_F(UpdateServerTest, CheckFailuresEndInTheErrorText)
{
    struct Case {
        std::string manifest;
        std::string status;  // served in place of the manifest when set
        std::string error;
    } cases[] = {
        {std::string(kManifestCap + 1, ' '), "", "The update server response is too large."},
        {"", "302 https://elsewhere.example/software/latest.json", "The update server returned HTTP 302. Try again later."},
        {"", "404", "The update server returned HTTP 404. Try again later."},
        {"", "", "Invalid update manifest size"},
        {manifest("1.4"), "", "Invalid software version"},
    };
    for (const auto& c : cases) {
        fs::remove(www() / "latest.json");
        fs::remove(www() / "latest.json.status");
        if (!c.status.empty())
            serve("latest.json.status", c.status);
        else
            serve("latest.json", c.manifest);
        UpdateState state;
        state.references = 2;
        EXPECT_EQ(updateWorker(&state), 0);
        EXPECT_EQ(state.error, c.error) << c.status << c.manifest.substr(0, 40);
        EXPECT_EQ(state.version, "");
    }
    fs::remove(www() / "latest.json.status");
}

TEST_F(UpdateServerTest, NotesFailuresDoNotFailTheCheck)
{
    const std::string hint = "\r\n\r\nYou can still install an available update.";
    struct Case {
        std::string version;
        std::string readme;
        std::string notes;  // served notes
        bool newer;
        std::string shown;
    } cases[] = {
        {"1.4.12", "", "", true, "Release notes could not be loaded.\r\nNo release notes link was supplied." + hint},
        {"1.4.12", "notes/a.txt", "text\0more", true,
         "Release notes could not be loaded.\r\nThe release notes are not plain text." + hint},
        {"1.4.12", "notes/missing.txt", "", true,
         "Release notes could not be loaded.\r\nThe update server returned HTTP 404. Try again later." + hint},
        {"1.4.11.0", "notes/a.txt", "same\n", false, "same\r\n"},
    };
    cases[1].notes = std::string("text\0more", 9);
    for (const auto& c : cases) {
        serve("latest.json", manifest(c.version, c.readme));
        serve("notes/a.txt", c.notes);
        UpdateState state;
        state.references = 2;
        updateWorker(&state);
        EXPECT_EQ(state.error, "");
        EXPECT_EQ(state.newer, c.newer) << c.version;
        EXPECT_EQ(state.notes, c.shown);
    }
}

TEST_F(UpdateServerTest, AServerOutsideTheTrustedAuthoritiesIsRefused)
{
    serve("latest.json", manifest("1.4.12"));
    writeSetting("CaBundle", "");
    UpdateState state;
    state.references = 2;
    updateWorker(&state);
    EXPECT_EQ(state.error, "Could not connect to the update server. Try again later.");

    writeSetting("CaBundle", server_->ca());
    EXPECT_EQ(updateFetch(base() + "latest.json", kManifestCap), manifest("1.4.12"));
    for (const std::string& link : {"http://" + server_->host() + "/software/latest.json", base() + "latest.JSON",
                                   base() + "latest.exe", std::string("https://127.0.0.1:1/software/latest.json")}) {
        try {
            updateFetch(link, kManifestCap);
            ADD_FAILURE() << link;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid update server address") << link;
        }
    }
}

TEST_F(UpdateServerTest, DownloadVerifiesAndSavesThePackageBesideTheInstaller)
{
    kvtest::TempDir local("update-local");
    const fs::path components = local.path() / "components";
    fs::create_directories(components);
    const fs::path launcher = local.path() / "MEVO_Orvane";
    // Larger than any whole-file read limit: the launcher is hashed as a stream.
    const std::string launcherBytes = std::string(21 * 1024 * 1024, 'L') + "end";
    kvtest::writeFileBytes(launcher, launcherBytes);
    kvtest::writeFileBytes(components / "VYT_Update", "installer");
    setenv("VYT_LAUNCHER_PATH", launcher.c_str(), 1);
    setenv("VYT_UPDATE_HELPER", (components / "VYT_Update").c_str(), 1);

    std::string package = "PK\x03\x04 package bytes";
    package += std::string(300000, 'z');
    serve("release-1.4.12.zip", package);

    const auto updateFolders = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(components))
            if (e.path().filename().string().rfind("Update-", 0) == 0)
                found.push_back(e.path());
        return found;
    };

    struct Case {
        std::string checksum;
        std::string error;
    } cases[] = {
        {sha256Hex(package + "x"), "Download checksum mismatch. Your current program has not been changed."},
        {"", "The server must supply a SHA256 checksum before automatic installation."},
        {upper(sha256Hex(package)), ""},
    };
    for (const auto& c : cases) {
        auto* state = new UpdateState;
        state->install = true;
        state->url = base() + "release-1.4.12.zip";
        state->checksum = c.checksum;
        run(state);
        EXPECT_EQ(state->error, c.error);
        if (c.error.empty()) {
            const auto folders = updateFolders();
            ASSERT_EQ(folders.size(), 1u);
            EXPECT_EQ(state->packagePath, (folders[0] / "release.zip").string());
            EXPECT_EQ(kvtest::readFileBytes(state->packagePath), package);
            EXPECT_EQ(state->launcherChecksum, sha256Hex(launcherBytes));
        } else {
            EXPECT_TRUE(updateFolders().empty()) << c.error;
            EXPECT_EQ(state->packagePath, "");
        }
        updateRelease(state);
    }

    unsetenv("VYT_UPDATE_HELPER");
    UpdateState state;
    state.references = 2;
    state.install = true;
    state.url = base() + "release-1.4.12.zip";
    state.checksum = sha256Hex(package);
    updateWorker(&state);
    EXPECT_EQ(state.error, "Start the single MEVO OV EXE to install an update.");
    unsetenv("VYT_LAUNCHER_PATH");
}

// A worker that still waits for the server when the program closes is
// stopped and joined: no thread outlives the close, and no completion
// message goes to a window that is going.
TEST(UpdateThreads, AWaitingWorkerIsStoppedAndJoinedAtTheClose)
{
    // A server that takes the connection and never answers.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    struct Forget {
        ~Forget() { kvtest::forgetUpdateServer(); }
    } forget;
    writeSetting("UpdateServer", "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    writeSetting("CaBundle", "");  // the system's authorities; the handshake never ends anyway

    auto* state = new UpdateState;
    std::atomic<bool> posted{false};
    state->post = [&posted](unsigned, UpdateState*) { posted = true; };
    ASSERT_TRUE(updateStart(state));
    const int peer = accept(listener, nullptr, nullptr);  // the worker is in its transfer now
    ASSERT_GE(peer, 0);

    stopUpdateThreads();  // returns once the worker has ended
    EXPECT_EQ(state->references.load(), 1);  // it gave its reference back
    EXPECT_FALSE(posted.load());
    EXPECT_EQ(state->error, "The download was stopped because the program closes.");
    updateRelease(state);
    close(peer);
    close(listener);

    // Later workers start as before.
    std::promise<void> ran;
    ASSERT_TRUE(startUpdateThread([&ran] { ran.set_value(); }));
    ran.get_future().get();
    stopUpdateThreads();
}

TEST(UpdateText, PreparesNotesForTheNotesBox)
{
    struct Case {
        std::string bytes;
        std::string text;  // or the error
    } cases[] = {
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"a\nb\r\nc\rd\n\n", "a\r\nb\r\nc\r\nd\r\n\r\n"},
        {"a\r\r\nb\r\r", "a\r\nb\r\n\r\n"},  // doubled carriage returns; a carriage return last
        {"\n", "\r\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8A", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8A"},
        {std::string("a\0b", 3), "The release notes are not plain text."},
        {"\xC3", "The release notes are not valid UTF-8 text."},
        {"\xC0\xAF", "The release notes are not valid UTF-8 text."},
        {"\xED\xA0\x80", "The release notes are not valid UTF-8 text."},
        {"\xF4\x90\x80\x80", "The release notes are not valid UTF-8 text."},
        {"\xFF", "The release notes are not valid UTF-8 text."},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            got = updateText(c.bytes);
        } catch (const std::runtime_error& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.text) << c.bytes;
    }
}
