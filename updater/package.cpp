// Reading the new launcher out of the downloaded package (a ZIP archive held
// in memory).
#include <sys/stat.h>
#include <zip.h>

#include <memory>

#include "updater/installer_core.h"

namespace updater {

namespace {

[[noreturn]] void fail(const char* text) { throw Failure(text, false); }

struct Archive {
    zip_t* zip = nullptr;
    ~Archive()
    {
        if (zip)
            zip_discard(zip);
    }
};

bool isDirectory(zip_t* zip, zip_uint64_t index, const zip_stat_t& st)
{
    const std::string_view name(st.name);
    if (!name.empty() && name.back() == '/')
        return true;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    if (system == ZIP_OPSYS_UNIX)
        return S_ISDIR(attributes >> 16);
    return system == ZIP_OPSYS_DOS && (attributes & 0x10) != 0;
}

} // namespace

std::string extractProgram(std::string_view package, const std::string& name)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    if (!source)
        fail("Invalid ZIP archive");
    Archive archive;
    archive.zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive.zip) {
        zip_source_free(source);
        fail("Invalid ZIP archive");
    }

    const zip_int64_t count = zip_get_num_entries(archive.zip, 0);
    if (count < 0)
        fail("Invalid ZIP directory");
    zip_int64_t found = -1;
    zip_uint64_t size = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const auto index = static_cast<zip_uint64_t>(i);
        if (zip_stat_index(archive.zip, index, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            fail("Invalid ZIP directory");
        if (name != st.name)
            continue;
        if (found >= 0)
            fail("Duplicate program in ZIP");
        found = i;
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0 || st.size > kSizeCap || encrypted ||
            isDirectory(archive.zip, index, st))
            fail("Invalid program entry");
        size = st.size;
    }
    if (found < 0)
        fail("The ZIP does not contain the expected program");

    // Reading to the end makes the library compare the CRC-32.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
        zip_fopen_index(archive.zip, static_cast<zip_uint64_t>(found), 0), zip_fclose);
    if (!file)
        fail("ZIP extraction or CRC verification failed");
    std::string program(size, '\0');
    zip_uint64_t done = 0;
    while (done < size) {
        const zip_int64_t n = zip_fread(file.get(), program.data() + done, size - done);
        if (n <= 0)
            fail("ZIP extraction or CRC verification failed");
        done += static_cast<zip_uint64_t>(n);
    }
    char extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0)
        fail("ZIP extraction or CRC verification failed");
    return program;
}

} // namespace updater
