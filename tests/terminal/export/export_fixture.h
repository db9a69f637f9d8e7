#pragma once
// Common ground of the export writer tests: the sets and the expected files
// written by fixtures/export_expected.py (worked out from the export rules,
// independently of the writers), a set opened and a series selected as the
// main window does, and the scripted prompt's answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "list_export_fixture.h"
#include "terminal/data/std_depths.h"

namespace exporttest {

class ExportTest : public listtest::ListExportTest {
protected:
    // Writes the scenario's sets and expected files into the test folder.
    void scenario(const std::string& name)
    {
        const std::string cmd = std::string(fstest::Python) + " '" +
                                (kvtest::sourceDir() / "tests/terminal/export/fixtures/export_expected.py").string() +
                                "' '" + dir.str() + "' '" + name + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    std::string expected(const std::string& name) const { return bytes("expected/" + name); }

    // Opens the set and selects series s whole, with its statistics.
    void openSeries(const std::string& name, int32_t s = 1)
    {
        ASSERT_TRUE(open(name)) << name;
        kvdata::SelectionValid = true;
        selectSeries(s);
        kvdata::UpdateSensorFlags("");
    }

    static void answer(const std::vector<std::string>& answers)
    {
        for (const auto& a : answers)
            fstest::scripted().push(a);
    }
};

} // namespace exporttest
