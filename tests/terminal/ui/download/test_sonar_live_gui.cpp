// The live sonar output on the real window: with the sonar output on, live
// terminal lines received on the instrument link go out of the auxiliary link
// (an in-memory line the test reads) in the download dialog's line format;
// the echo format sends every terminal line as it is.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/memory_link.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "terminal/data/seawater.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/download_commands.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

TEST(SonarLive, TerminalLinesGoOutOfTheAuxiliaryLink)
{
    for (auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine})
        std::filesystem::remove(platform::settingsFilePath(hive));
    kvtest::TempDir dir;
    ExtensionBinding::instance().resetForTests();
    ExtensionBinding::instance().setFolder(dir.str());
    guitest::NoTimers timers;
    auto form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
    CreateForms(form.get());
    InstallDownloadCommands(*form);
    ASSERT_NE(DownloadDlg, nullptr);
    DepthMode = 0;

    auto aux = platform::addMemoryLink("sonar-live-aux");
    platform::mapSerialPort(14, "mem:sonar-live-aux");
    form->core.AuxComm.SetPort(14);
    ASSERT_TRUE(form->core.AuxComm.Open());

    DownloadDlg->Session().Sonar.SonarFormat = slfMiniSvs2;
    form->core.HandleChunk("N0012 T15.000 P10.000 c1500.00\r\n");
    EXPECT_EQ(aux->peerTake(), "") << "the sonar output is off";

    SonarLiveOn = true;
    form->core.HandleChunk("N0013 T15.000 P10.000 c1500.00\r\nMenu text\r\n");
    EXPECT_EQ(aux->peerTake(), " 1500.000 m/sec\r\n") << "a data line, and nothing for other lines";

    DownloadDlg->Session().Sonar.SonarFormat = slfMevoEcho;
    form->core.HandleChunk("N0014 T15.000 P10.000 c1500.00\r\nMenu text\r\n");
    EXPECT_EQ(aux->peerTake(), "N0014 T15.000 P10.000 c1500.00\r\nMenu text\r\n");

    SonarLiveOn = false;
    form->core.AuxComm.Close();
    platform::mapSerialPort(14, "");
    platform::removeMemoryLink("sonar-live-aux");
    form.reset();
}
