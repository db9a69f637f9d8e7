// The launcher's build step: every component the build has is carried byte for
// byte as the build's copy without debug information, the install folder is
// named after the version and the SHA-256 of the carried components in their
// fixed order, and the launcher stays well within what the update installer
// takes.
#include <elf.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kv_version.h"
#include "launcher/embedded.h"
#include "support/temp_dir.h"
#include "updater/installer_core.h"

namespace {

// The section names of a 64-bit little-endian ELF file (empty when it is none).
std::vector<std::string> sectionNames(const std::string& file)
{
    std::vector<std::string> names;
    Elf64_Ehdr eh {};
    if (file.size() < sizeof eh || file.compare(0, SELFMAG, ELFMAG) != 0 || file[EI_CLASS] != ELFCLASS64)
        return names;
    std::memcpy(&eh, file.data(), sizeof eh);
    const auto header = [&](std::size_t i) {
        Elf64_Shdr sh {};
        const std::size_t at = eh.e_shoff + i * sizeof sh;
        if (at + sizeof sh <= file.size())
            std::memcpy(&sh, file.data() + at, sizeof sh);
        return sh;
    };
    const Elf64_Shdr strings = header(eh.e_shstrndx);
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        const std::size_t at = strings.sh_offset + header(i).sh_name;
        if (at < file.size())
            names.emplace_back(file.c_str() + at);
    }
    return names;
}

} // namespace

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
        // The copy carries no debug information and names the file that holds it.
        const std::vector<std::string> sections = sectionNames(built);
        ASSERT_FALSE(sections.empty()) << c.name;
        for (const auto& section : sections)
            EXPECT_NE(section.rfind(".debug", 0), 0u) << c.name << " carries " << section;
        EXPECT_NE(std::find(sections.begin(), sections.end(), ".gnu_debuglink"), sections.end()) << c.name;
        EXPECT_FALSE(sectionNames(kvtest::readFileBytes(std::string(c.file) + ".debug")).empty()) << c.name;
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

TEST(LauncherBuild, IsWellWithinTheUpdateInstallersLimit)
{
    struct stat st {};
    ASSERT_EQ(stat(KV_LAUNCHER_FILE, &st), 0) << KV_LAUNCHER_FILE;
    EXPECT_LT(static_cast<std::size_t>(st.st_size), updater::kSizeCap / 4) << KV_LAUNCHER_FILE;
}
