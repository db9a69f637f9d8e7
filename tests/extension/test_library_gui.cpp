// The real extension library, loaded as the terminal program loads it: it
// takes the program's host services, answers the codes no part takes with 0,
// and reaches the program's seawater routines through the host bridge when
// it imports a logger file as a native dataset.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>

#include "platform/prompt.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/ui/host_services_impl.h"

namespace {

using NativeProc = int32_t (*)(int32_t, intptr_t, intptr_t, intptr_t);

platform::ScriptedPrompt& scripted() { return static_cast<platform::ScriptedPrompt&>(platform::prompt()); }

class Library : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = (kvtest::binaryDir() / "bin" / "libVYT_Import151.so").string();
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto attach = reinterpret_cast<void (*)(const void*)>(dlsym(handle, "VytAttachHost"));
        native = reinterpret_cast<NativeProc>(dlsym(handle, "VytNative"));
        ASSERT_NE(attach, nullptr);
        ASSERT_NE(native, nullptr);
        ASSERT_NE(dlsym(handle, "VytImport"), nullptr);
        ASSERT_NE(dlsym(handle, "VytMerge"), nullptr);
        attach(&kvui::programHostServices());
        scripted().clear();
    }
    void TearDown() override
    {
        if (handle)
            dlclose(handle);
    }
    void* handle = nullptr;
    NativeProc native = nullptr;
};

TEST_F(Library, AnswersTheCodesNoPartTakesWithZero)
{
    for (int code : {0, 3, 4, 5, 6, 7, 8, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24, 29, 33, 35, 99, -1})
        EXPECT_EQ(native(code, 0, 0, 0), 0) << code;
    double out = 7;
    EXPECT_EQ(native(12, 0, reinterpret_cast<intptr_t>(&out), 0), 0);
    EXPECT_EQ(out, 7);
    EXPECT_TRUE(scripted().messages.empty());
}

TEST_F(Library, ImportDerivesSalinityWithTheProgramsRoutines)
{
    kvtest::TempDir dir;
    const auto source = dir / "logger.txt";
    kvtest::writeFileBytes(source, "FIELDS: DATE;TIME;C;T;P\n2024-05-01;12:00:00;40;12;20\n2024-05-01;12:00:01;41;11;30\n");
    const auto saved = dir / "logger_imported.KV5";
    scripted().push(saved.string());  // the library asks where to save, through the host's prompt

    ASSERT_EQ(native(1, 0, reinterpret_cast<intptr_t>(source.c_str()), 0), 1);
    EXPECT_EQ(scripted().asked, std::vector<std::string>{"Import CSV/TXT - Save native dataset"});
    ASSERT_TRUE(std::filesystem::exists(saved));

    // The program reads the set; its salinity is the program's own PSS-78.
    MeasFileBase = (dir / "logger_imported").string();
    BatchMode = true;
    ASSERT_TRUE(OpenMeasFile());
    BatchMode = false;
    ASSERT_GE(MeasCount, 2);
    EXPECT_NEAR(MeasRec(0).Sal, Salinity(20, 40, 12), 1e-9);
    EXPECT_NEAR(MeasRec(1).Sal, Salinity(30, 41, 11), 1e-9);
    FreeMeasStore();
}

} // namespace
