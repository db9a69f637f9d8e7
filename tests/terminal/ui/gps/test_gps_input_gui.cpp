// GPS datagrams on the real window: a datagram sent to 127.0.0.1 on the GPS
// UDP port shows its position in the GPS panel, with or without a byte order
// mark in front; a sentence with a bad
// checksum and a relayed sentence change nothing; without the GPS option the
// listener is closed.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "platform/net.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/gps/gps_input.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

using namespace kvui;

namespace {

int freeUdpPort()
{
    platform::UdpSocket s;
    return s.bind(0, true) ? s.localPort() : 0;
}

bool waitFor(const std::function<bool()>& done)
{
    return kvtest::waitUntil(done, [] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
}

} // namespace

TEST(GpsInput, DatagramsOnTheGpsPortUpdateThePanel)
{
    for (auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine})
        std::filesystem::remove(platform::settingsFilePath(hive));
    kvtest::TempDir dir;
    ExtensionBinding::instance().resetForTests();
    ExtensionBinding::instance().setFolder(dir.str());
    guitest::NoTimers timers;
    TForm1 form({}, TForm1::Options{&timers});

    const int port = freeUdpPort();
    ASSERT_GT(port, 0);
    form.core.Settings.GpsUdpOn = true;
    form.core.Settings.GpsUdpPort = port;
    form.core.GpsHeader.clear();
    InstallGpsInput(form);
    EXPECT_EQ(form.core.GpsHeader, "GPGGA") << "the first header of the list";
    form.mnuGPSPos->setChecked(true);
    ASSERT_FALSE(form.PanelGPS->isHidden());

    std::vector<QString> shown;
    QObject::connect(form.EditLatDeg, &QLineEdit::textChanged, [&shown](const QString& t) { shown.push_back(t); });
    platform::UdpSocket sender;
    ASSERT_TRUE(sender.open());
    const auto send = [&](const std::string& d) { ASSERT_EQ(sender.sendTo("127.0.0.1", port, d.data(), d.size()), long(d.size())); };
    const auto panel = [&form] {
        std::string s;
        for (QLineEdit* e : {form.EditLatDeg, form.EditLatMin, form.EditLatNS, form.EditLongDeg, form.EditLongMin,
                             form.EditLongEW})
            s += e->text().toStdString() + "|";
        return s;
    };

    // The first one with a byte order mark in front, as a Windows program may
    // send it: no part of the sentence.
    send("\xEF\xBB\xBF$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    ASSERT_TRUE(waitFor([&] { return !shown.empty(); }));
    EXPECT_EQ(panel(), "48|7.0380|N|11|31.0000|E|");

    // A bad checksum, a relayed sentence (the header from the third character
    // on), then a good sentence of another talker: only that one is shown.
    send("$GPGGA,123519,5007.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4F\r\n");
    send("> $GPGGA,123519,4907.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*46\r\n"
         "$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59\r\n");
    send("$GPGGA,123519,4807.038,S,17959.999,W,2,08,0.9,545.4,M,46.9,M,,*43");
    ASSERT_TRUE(waitFor([&] { return form.EditLongEW->text() == "W"; }));
    EXPECT_EQ(panel(), "48|7.0380|S|179|59.9990|W|");
    for (const QString& s : shown)
        EXPECT_EQ(s, "48") << "no other latitude was ever shown";

    // Without the GPS option nothing listens.
    form.mnuGPSPos->setChecked(false);
    auto* server = static_cast<GpsUdpServer*>(form.findChild<QObject*>("IdUDPServer1"));
    ASSERT_NE(server, nullptr);
    EXPECT_FALSE(server->active());
    form.mnuGPSPos->setChecked(true);
    EXPECT_TRUE(server->active());
    EXPECT_EQ(server->port(), port);
}
