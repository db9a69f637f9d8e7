#pragma once
// Reference values of the calibration fits, computed independently from the
// formulas by tests/terminal/calib/oracle/calibration_fits.py (numpy).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace caltest {

using Oracle = std::map<std::string, std::vector<double>>;

// Runs the script; empty when python3 with numpy is not there.
inline Oracle runOracle()
{
    Oracle out;
    const std::string script = (kvtest::sourceDir() / "tests/terminal/calib/oracle/calibration_fits.py").string();
    int status = 0;
    const std::string text = kvtest::commandOutput("/usr/bin/python3 " + script + " 2>/dev/null", &status);
    if (status != 0)
        return {};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string name;
        in >> name;
        double v;
        while (in >> v)
            out[name].push_back(v);
    }
    return out;
}

inline const Oracle& oracle()
{
    static const Oracle o = runOracle();
    return o;
}

// The reference value `name`: one number, or the i-th of a list.
inline double expected(const std::string& name, std::size_t i = 0)
{
    const auto it = oracle().find(name);
    if (it == oracle().end() || it->second.size() <= i) {
        ADD_FAILURE() << "no reference value " << name;
        return 0;
    }
    return it->second[i];
}

} // namespace caltest
