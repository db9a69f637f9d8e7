// The update manifest reader, the version rule and the link rule.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "extension/device/update_manifest.h"
#include "platform/settings.h"

using namespace vytupdate;

namespace {

const std::string kBase = std::string("https://") + kDefaultUpdateHost + "/software/";
const std::string kSha = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";

std::string manifest(const std::string& version = "\"1.4.12\"", const std::string& url = "",
                     const std::string& readme = "", const std::string& sha = kSha)
{
    return "{\"version\": " + version + ", \"url\": \"" + (url.empty() ? kBase + "release-1.4.12.zip" : url) +
           "\", \"readme_url\": \"" + readme + "\", \"sha256\": \"" + sha + "\"}";
}

std::string errorOf(const std::string& bytes)
{
    try {
        parse(bytes);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

} // namespace

TEST(UpdateManifest, ReadsAWellFormedManifest)
{
    const std::string text = "\xEF\xBB\xBF{\r\n  \"sha256\" : \"" + kSha + "\",\r\n\t\"readme_url\":\"" + kBase +
                             "notes/1.4.12.txt\",\r\n  \"extra\": \"\\u00e9\\u20ac\\/\\n\",\r\n  \"url\": \"" + kBase +
                             "win/release-1.4.12.zip\",\r\n  \"version\": \"1.4.12\"\r\n}\n";
    const Manifest m = parse(text);
    EXPECT_EQ(m.version, "1.4.12");
    EXPECT_EQ(m.url, kBase + "win/release-1.4.12.zip");
    EXPECT_EQ(m.readme_url, kBase + "notes/1.4.12.txt");
    EXPECT_EQ(m.sha256, kSha);

    // Empty notes link and checksum are the installer's business, not the reader's.
    const Manifest bare = parse(manifest("\"1.4.12\"", "", "", ""));
    EXPECT_EQ(bare.readme_url, "");
    EXPECT_EQ(bare.sha256, "");
}

TEST(UpdateManifest, StringEscapes)
{
    const std::string text = R"({"a":"\"\\\/\b\f\n\r\t\u0041\u00E9\u20ac"})";
    Json json(text);
    const auto members = json.object();
    EXPECT_EQ(members.at("a"), "\"\\/\b\f\n\r\tA\xC3\xA9\xE2\x82\xAC");
    // Bytes above 0x7F pass through unchecked.
    EXPECT_EQ(Json("{\"k\":\"\xFF\xFE\"}").object().at("k"), "\xFF\xFE");
}

TEST(UpdateManifest, RefusesEveryMalformedManifest)
{
    const std::string ok = manifest();
    struct Case {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"", "Invalid update manifest size"},
        {ok + std::string(65537 - ok.size(), ' '), "Invalid update manifest size"},
        {ok + "{}", "Unexpected manifest data"},
        {ok + "\f", "Unexpected manifest data"},
        {"\f" + ok, "Invalid update manifest JSON"},
        {manifest("1.4", ""), "Invalid update manifest JSON"},
        {"[]", "Invalid update manifest JSON"},
        {"{\"version\":\"1.4.12\",}", "Invalid update manifest JSON"},
        {"{\"version\":\"1.4.12\"", "Invalid update manifest JSON"},
        {"{\"version\" \"1.4.12\"}", "Invalid update manifest JSON"},
        {"{\"a\":\"1\",\"a\":\"1\"}", "Duplicate manifest key"},
        {"{\"a\":\"1", "Unterminated JSON string"},
        {"{\"a\":\"1\\", "Unterminated JSON string"},
        {"{\"a\":\"x\ty\"}", "Invalid JSON string"},
        {"{\"a\":\"\\x\"}", "Invalid JSON escape"},
        {"{\"a\":\"\\u12G4\"}", "Invalid JSON escape"},
        {"{\"a\":\"\\u12", "Invalid JSON escape"},
        {"{\"a\":\"\\ud83d\\ude00\"}", "Unsupported JSON surrogate"},
        {manifest("\"1.4\""), "Invalid software version"},
        {manifest("\"1.4.12\"", kBase + "release.ZIP"), "Invalid MEVO download link"},
        {manifest("\"1.4.12\"", "", kBase + "notes.md"), "Invalid MEVO release notes link"},
        {manifest("\"1.4.12\"", "", "", kSha.substr(1)), "Invalid ZIP checksum"},
        {manifest("\"1.4.12\"", "", "", kSha.substr(1) + "g"), "Invalid ZIP checksum"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes), c.error) << c.bytes.substr(0, 80);

    // Each of the four keys is required, even when its value may be empty.
    for (const char* key : {"version", "url", "readme_url", "sha256"}) {
        std::string text = manifest("\"1.4.12\"", "", "", "");
        const auto at = text.find(std::string("\"") + key + "\"");
        text.replace(at + 1, 1, "X");
        EXPECT_NE(errorOf(text), "") << key;
    }
}

TEST(UpdateManifest, SizeLimitIsInclusive)
{
    const std::string ok = manifest();
    EXPECT_EQ(errorOf(ok + std::string(65536 - ok.size(), '\n')), "");
}

TEST(UpdateManifest, VersionRule)
{
    EXPECT_EQ(version("01.004.0011"), version("1.4.11"));
    EXPECT_EQ(version("1.4.11"), version("1.4.11.0"));
    EXPECT_LT(version("1.4.11"), version("1.4.11.1"));
    EXPECT_LT(version("1.4.11.1"), version("1.4.12"));
    EXPECT_LT(version("1.4.9"), version("1.4.10"));
    EXPECT_EQ(version("65535.0.0.65535"), (Version{65535, 0, 0, 65535}));
    for (const char* bad : {"1.4", "1.4.11.2.5", "1.4.65536", "", ".1.4", "1.4.", "1..4", "+1.4.1", "1.4. 1",
                            "1.4.000011", "1.4.1a", "v1.4.1"})
        EXPECT_THROW(
            {
                try {
                    version(bad);
                } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "Invalid software version");
                    throw;
                }
            },
            std::runtime_error)
            << bad;
}

TEST(UpdateManifest, LinkRule)
{
    struct Case {
        std::string link;
        bool ok;
    } cases[] = {
        {kBase + "release-1.4.12.zip", true},
        {kBase + "win/x86/Release_1.4.12.zip", true},
        {kBase + ".zip", false},
        {kBase + "release.ZIP", false},
        {kBase + "release 1.zip", false},
        {kBase + "release%201.zip", false},
        {kBase + "release.zip?x=1.zip", false},
        {kBase + "../release.zip", false},
        {kBase + "a..b.zip", false},
        {kBase + "a#b.zip", false},
        {"http://" + std::string(kDefaultUpdateHost) + "/software/release.zip", false},
        {"https://" + std::string(kDefaultUpdateHost) + "/Software/release.zip", false},
        {"https://evil.example/software/release.zip", false},
        {kBase + std::string(2048 - kBase.size() - 4, 'a') + ".zip", true},
        {kBase + std::string(2049 - kBase.size() - 4, 'a') + ".zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url(c.link, ".zip"), c.ok) << c.link.substr(0, 100);
}

TEST(UpdateManifest, ServerHostComesFromTheSettings)
{
    platform::Registry reg;
    ASSERT_TRUE(reg.openKey("\\Software\\QRX\\RaVezed\\SoftwareUpdate", true));
    reg.writeString("UpdateServer", "127.0.0.1:8443");
    reg.flush();
    EXPECT_EQ(serverBase(), "https://127.0.0.1:8443/software/");
    EXPECT_TRUE(url("https://127.0.0.1:8443/software/latest.json", ".json"));
    EXPECT_FALSE(url(kBase + "latest.json", ".json"));
    reg.deleteValue("UpdateServer");
    reg.flush();
    EXPECT_EQ(serverBase(), kBase);
}
