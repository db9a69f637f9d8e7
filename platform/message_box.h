#pragma once
// The one message of the launcher's and the update installer's main function:
// always written to standard error, and shown in a message box when a display
// is there to show it on.
#include <string>

namespace platform {

enum class MainReportKind { Error, Information };

// `detail` (which file, which system error) goes to standard error only.
void mainReport(MainReportKind kind, const std::string& caption, const std::string& text, const std::string& detail = {});

} // namespace platform
