// MEVO_Orvane: installs the carried components and runs the terminal program.
#include <exception>
#include <string>

#include "launcher/embedded.h"
#include "launcher/launcher_core.h"
#include "platform/message_box.h"

namespace {
constexpr char kRetry[] = "\nStart this EXE again to retry the automatic setup.";
}

int main(int argc, char** argv)
{
    try {
        launcher::Options options;
        options.payloads = launcher::embeddedPayloads();
        options.folderName = launcher::embeddedFolderName();
        for (int i = 1; i < argc; ++i)
            options.arguments.emplace_back(argv[i]);
        return launcher::run(options);
    } catch (const launcher::Failure& e) {
        platform::mainReport(platform::MainReportKind::Error, "MEVO Orvane", e.what() + std::string(kRetry),
                             e.detail());
    } catch (const std::exception& e) {
        platform::mainReport(platform::MainReportKind::Error, "MEVO Orvane", e.what() + std::string(kRetry));
    }
    return 1;
}
