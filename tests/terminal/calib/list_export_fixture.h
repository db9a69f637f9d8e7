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
#include "terminal/calib/folder_export.h"
#include "terminal/calib/list_export.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"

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
        fstest::FileSetTest::SetUp();
        kvdata::DepthMode = 0;
        kvdata::DensityMode = 1;
        kvdata::OxygenUnit = 0;
        kvdata::CalcDensity = false;
        kvdata::UseGpsPos = false;
        kvdata::ExportDateTimeFormat = 1;
        kvdata::MinDepthSuggestion = 0.2;
        kvdata::SelSeries = kvdata::CurSeries = 1;
        kvdata::SelFirst = kvdata::SelLast = kvdata::SelFirstNumber = kvdata::SelCount = kvdata::SelRecordCount = kvdata::SelDeepestIndex = 0;
        ExportViews = TExportViews{};
        kvdata::ClearDepthTables();
    }
    void TearDown() override
    {
        ExportViews = TExportViews{};
        kvdata::RecordsLoaded = kvdata::RefTableLoaded = kvdata::SelectionValid = false;
        kvdata::RefCount = 0;
        kvdata::ParamDescriptors[kvdata::piDepth].Name = kvdata::ParamDescriptors[kvdata::piDepth].ShortName = "Depth";
        kvdata::Opt1OxParam = kvdata::ParamDescriptors[kvdata::piOptOx];
        fstest::FileSetTest::TearDown();
    }

    // The descriptors as the main window's view refresh leaves them, which
    // the list takes its titles from: the vertical axis named by the depth
    // mode ("Press" in mode 0), a RINKO channel's oxygen as "OSmg/l".
    static void asTheViewsShowIt()
    {
        kvdata::ParamDescriptors[kvdata::piDepth].Name = kvdata::ParamDescriptors[kvdata::piDepth].ShortName = kvdata::DepthDescriptorName();
        kvdata::UpdateSensorFlags("");
        kvdata::Opt1OxParam = kvdata::ParamDescriptors[kvdata::Opt1IsRinko ? kvdata::piOptOSOx : kvdata::piOptOx];
    }

    // Selects series s whole, as the selection dialog does.
    static void selectSeries(int32_t s)
    {
        kvdata::SelSeries = kvdata::CurSeries = s;
        kvdata::NySerie(false);
        kvdata::SelInterval = kvdata::RefTable[s].Interval;
        kvdata::ComputeSelectionStats();
    }
};

} // namespace listtest
