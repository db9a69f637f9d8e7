// The launcher's build step: every component the build has is carried byte for
// byte, and the install folder is named after the version and the SHA-256 of
// the carried components in their fixed order.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>

#include "kv_version.h"
#include "launcher/embedded.h"
#include "support/temp_dir.h"

TEST(LauncherBuild, CarriesTheBuiltComponentsAndNamesTheFolderAfterThem)
{
    const launcher::Payloads p = launcher::embeddedPayloads();
    const struct {
        const launcher::Payload& payload;
        const char* file;  // empty when the build has no such component
        const char* name;
    } components[] = {
        {p.program, KV_PAYLOAD_PROGRAM, "MEVO_OV_Runtime"},
        {p.library, KV_PAYLOAD_LIBRARY, "libVYT_Import151.so"},
        {p.installer, KV_PAYLOAD_INSTALLER, "VYT_Update"},
    };
    std::string all;
    for (const auto& c : components) {
        EXPECT_EQ(c.payload.fileName, c.name);
        EXPECT_EQ(c.payload.embedded, std::strlen(c.file) > 0) << c.name;
        if (!c.payload.embedded)
            continue;
        const std::string built = kvtest::readFileBytes(c.file);
        ASSERT_FALSE(built.empty()) << c.file;
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(c.payload.data), c.payload.size) == built) << c.name;
        all += built;
    }
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(all.data()), all.size(), md);
    char tag[13];
    for (int i = 0; i < 6; ++i)
        std::snprintf(tag + 2 * i, 3, "%02x", md[i]);
    EXPECT_STREQ(launcher::buildTag(), tag);
    EXPECT_EQ(launcher::embeddedFolderName(), std::string(kv::kVersion) + "_" + tag);
}
