// VYT_Update: installs a downloaded launcher update (nine arguments).
#include <exception>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "updater/installer_core.h"

int main(int argc, char** argv)
{
    updater::Options options;
    for (int i = 1; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    try {
        updater::install(options);
        return 0;
    } catch (const updater::Failure& e) {
        platform::mainReport(platform::MainReportKind::Error,
                             e.replaced() ? "MEVO OV updated" : "MEVO OV update not installed", e.what());
    } catch (const std::exception& e) {
        platform::mainReport(platform::MainReportKind::Error, "MEVO OV update not installed", e.what());
    }
    return 1;
}
