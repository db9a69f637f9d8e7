#include <gtest/gtest.h>

#include "platform/settings.h"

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
