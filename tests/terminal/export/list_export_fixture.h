#pragma once
// Common ground of the list export tests: sets written by the file-set
// tests' fixture script, casts built in the store, the computer's locale
// pinned for a test, and the program-wide state reset.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"
#include "terminal/export/folder_export.h"
#include "terminal/export/list_export.h"

namespace listtest {

// The locale of the computer (numbers and dates) for as long as it lives.
class LocaleScope {
public:
    explicit LocaleScope(const char* name)
    {
        const char* now = std::setlocale(LC_ALL, nullptr);
        saved_ = now ? now : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

inline constexpr const char* CommaLocale = "de_DE.UTF-8";

// Lines of a CR LF text.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", start)) {
        out.push_back(text.substr(start, p - start));
        start = p + 2;
    }
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

inline std::vector<std::string> fields(const std::string& line, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p = line.find(sep); p != std::string::npos; p = line.find(sep, start)) {
        out.push_back(line.substr(start, p - start));
        start = p + 1;
    }
    out.push_back(line.substr(start));
    return out;
}

// The file-set fixture with the options the list depends on at their
// defaults and no view connected.
class ListExportTest : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        using namespace kvdata;
        fstest::FileSetTest::SetUp();
        DepthMode = 0;
        DensityMode = 1;
        OxygenUnit = 0;
        CalcDensity = false;
        UseGpsPos = false;
        ExportDateTimeFormat = 1;
        MinDepthSuggestion = 0.2;
        SelSeries = CurSeries = 1;
        SelFirst = SelLast = SelFirstNumber = SelCount = SelRecordCount = SelDeepestIndex = 0;
        ExportViews = TExportViews{};
        ClearDepthTables();
    }
    void TearDown() override
    {
        using namespace kvdata;
        ExportViews = TExportViews{};
        RecordsLoaded = RefTableLoaded = SelectionValid = false;
        RefCount = 0;
        ParamDescriptors[piDepth].Name = ParamDescriptors[piDepth].ShortName = "Depth";
        Opt1OxParam = ParamDescriptors[piOptOx];
        fstest::FileSetTest::TearDown();
    }

    // The descriptors as the main window's view refresh leaves them, which
    // the list takes its titles from: the vertical axis named by the depth
    // mode ("Press" in mode 0), a RINKO channel's oxygen as "OSmg/l".
    static void asTheViewsShowIt()
    {
        using namespace kvdata;
        ParamDescriptors[piDepth].Name = ParamDescriptors[piDepth].ShortName = DepthDescriptorName();
        UpdateSensorFlags("");
        Opt1OxParam = ParamDescriptors[Opt1IsRinko ? piOptOSOx : piOptOx];
    }

    // Selects series s whole, as the selection dialog does.
    static void selectSeries(int32_t s)
    {
        using namespace kvdata;
        SelSeries = CurSeries = s;
        NySerie(false);
        SelInterval = RefTable[s].Interval;
        ComputeSelectionStats();
    }
};

} // namespace listtest
