#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/settings_format.h"
#include "platform/trace.h"
#include "support/stick.h"

using platform::Registry;
using platform::ValueKind;

TEST(Registry, KeysAndValuesMatchWithoutCaseAndKeepTheirKind)
{
    {
        Registry r;
        ASSERT_TRUE(r.openKey("\\Software\\QRX\\RaVezed\\Colors", true));
        r.writeInteger("MultigraphSigT", 0x123456);
        r.writeString("Name", "Tr\xC3\xB8ndelag \"x\" \\ y");
        r.writeFloat("Lat", 59.5);
    }
    Registry r;
    ASSERT_TRUE(r.openKey("software\\qrx\\ravezed\\COLORS", false));
    EXPECT_EQ(r.readInteger("MultigraphSigt"), 0x123456);
    EXPECT_EQ(r.valueKind("name"), ValueKind::String);
    EXPECT_EQ(r.readString("NAME"), "Tr\xC3\xB8ndelag \"x\" \\ y");
    EXPECT_FALSE(r.readInteger("Name").has_value());  // a string is not an integer
    auto bin = r.readBinary("lat");
    ASSERT_TRUE(bin.has_value());
    ASSERT_EQ(bin->size(), 8u);

    // Writing under another spelling replaces the value, not a twin of it.
    r.writeInteger("multigraphsigt", 7);
    EXPECT_EQ(r.valueNames().size(), 3u);
    EXPECT_EQ(r.readInteger("MultigraphSigT"), 7);

    EXPECT_TRUE(r.deleteValue("LAT"));
    EXPECT_FALSE(r.valueExists("Lat"));
}

// While this copy of the settings code is the only writer, a path found
// missing may be remembered, but never past a write through it; once another
// copy may write (a QSettings of its own on the same file stands for the
// extension library's), what that copy writes is found at once.
TEST(Registry, MissingPathsAreRememberedOnlyWhileThisCopyIsTheOnlyWriter)
{
    struct SoleWriter {
        SoleWriter() { platform::setSoleSettingsWriter(true); }
        ~SoleWriter() { platform::setSoleSettingsWriter(false); }
    } sole;

    Registry r;
    EXPECT_FALSE(r.openKey("\\Software\\QRX\\RaVezed\\Remembered", false));
    EXPECT_FALSE(r.openKey("\\Software\\QRX\\RaVezed\\remembered", false));
    {
        Registry w;
        ASSERT_TRUE(w.openKey("\\Software\\QRX\\RaVezed\\Remembered", true));
        w.writeInteger("Seen", 1);
    }
    ASSERT_TRUE(r.openKey("\\Software\\QRX\\RaVezed\\REMEMBERED", false));
    EXPECT_EQ(r.readInteger("seen"), 1);
    r.closeKey();

    EXPECT_FALSE(r.openKey("\\Software\\QRX\\RaVezed\\Foreign", false));
    const QSettings::Format fmt =
        QSettings::registerFormat(QStringLiteral("conf"), platform::readSettingsFile, platform::writeSettingsFile);
    QSettings other(QString::fromStdString(platform::settingsFilePath(platform::Hive::CurrentUser)), fmt);
    platform::setSoleSettingsWriter(false);  // as the extension library is loaded
    other.setValue("Foreign/Value", 5);
    ASSERT_TRUE(r.openKey("\\Software\\QRX\\RaVezed\\Foreign", false));
    EXPECT_EQ(r.readInteger("Value"), 5);
    EXPECT_TRUE(Registry().deleteKey("\\Software\\QRX\\RaVezed\\Foreign"));
    EXPECT_TRUE(Registry().deleteKey("\\Software\\QRX\\RaVezed\\Remembered"));
}

TEST(Registry, MissingKeyIsNotCreatedUnlessAsked)
{
    Registry r;
    EXPECT_FALSE(r.openKey("\\Software\\QRX\\RaVezed\\Nowhere", false));
    EXPECT_FALSE(r.openKey("\\Software\\Other", true));
    ASSERT_TRUE(r.openKey("\\Software\\QRX\\RaVezed", true));
    ASSERT_TRUE(r.openKey("SoftwareUpdate", true));  // relative to the open key
    EXPECT_EQ(r.currentPath(), "Software\\QRX\\RaVezed\\SoftwareUpdate");
    r.writeInteger("DisableStartupCheck", 1);
    Registry m(platform::Hive::LocalMachine);
    ASSERT_TRUE(m.openKey("\\Software\\QRX\\RaVezed\\SoftwareUpdate", true));
    EXPECT_FALSE(m.valueExists("DisableStartupCheck"));  // hives are apart
}

// A key asked for while missing is found once a value written below it made it,
// under the spelling and by every path that reaches it (the extension library
// carries its own copy of the settings code: a write there must show here).
TEST(Registry, AKeyAskedForWhileMissingIsFoundOnceWritten)
{
    Registry reader;
    EXPECT_FALSE(reader.keyExists("\\Software\\QRX\\RaVezed\\Later"));
    EXPECT_FALSE(reader.keyExists("\\Software\\QRX\\RaVezed\\Later\\Deep"));
    EXPECT_FALSE(reader.openKey("\\Software\\QRX\\RaVezed\\Later\\Deep", false));

    Registry writer;
    ASSERT_TRUE(writer.openKey("\\Software\\QRX\\RaVezed\\Later\\Deep", true));
    writer.writeInteger("Count", 3);

    EXPECT_TRUE(reader.keyExists("\\software\\qrx\\ravezed\\LATER"));
    EXPECT_TRUE(reader.keyExists("\\Software\\QRX\\RaVezed\\Later\\Deep"));
    ASSERT_TRUE(reader.openKey("\\Software\\QRX\\RaVezed\\later\\deep", false));
    EXPECT_EQ(reader.readInteger("count"), 3);

    // And gone again once deleted.
    EXPECT_TRUE(writer.deleteKey("\\Software\\QRX\\RaVezed\\Later"));
    EXPECT_FALSE(reader.keyExists("\\Software\\QRX\\RaVezed\\Later\\Deep"));
}

// A change to the settings is renamed into place, and then the folder is
// synced so that the new name is on disk too: a thread on which fsync fails
// (fdatasync of the file itself still works) sees the folder's sync fail, and
// says so in the trace, while the change is written.
TEST(Registry, TheFolderIsSyncedAfterAChangeIsRenamedIntoPlace)
{
    std::vector<std::string> lines;
    const int sink = platform::addTraceSink([&](const std::string& line) { lines.push_back(line); });
    bool flushed = false;
    ASSERT_TRUE(kvtest::WithCallsRefused({{__NR_fsync, EIO}}, [&] {
        Registry w;
        ASSERT_TRUE(w.openKey("\\Software\\QRX\\RaVezed\\Synced", true));
        w.writeInteger("Count", 42);
        flushed = w.flush();
    }));
    platform::removeTraceSink(sink);
    EXPECT_TRUE(flushed);
    Registry r;
    ASSERT_TRUE(r.openKey("\\Software\\QRX\\RaVezed\\Synced", false));
    EXPECT_EQ(r.readInteger("Count"), 42);
    const auto folderSync = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("settings folder not synced") != std::string::npos;
    });
    EXPECT_NE(folderSync, lines.end()) << "no sync of the folder was tried";
}
