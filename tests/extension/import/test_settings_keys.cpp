// The extension library's table of settings: its values lie in the library's
// own subkeys of the settings key, none of them a section of the terminal
// program's, no value is in it twice, and every default is stored and read
// back as its kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "extension/settings_keys.h"
#include "platform/settings.h"
#include "terminal/data/settings_keys.h"

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

TEST(ExtensionSettingsKeys, LieInTheLibrarysOwnSubkeysOnce)
{
    // The library's subkeys: the saved conversion choices and the software update's.
    const std::set<std::string> own = {"\\software\\qrx\\ravezed\\convertpresetsv1",
                                       "\\software\\qrx\\ravezed\\softwareupdate"};
    std::set<std::string> terminal;
    for (const kvdata::settings::TKey* k : kvdata::settings::Table())
        terminal.insert(lower(KeyPath(*k)));

    std::set<std::string> seen;
    for (const vytkeys::Key* k : vytkeys::kTable) {
        const std::string path = lower(k->path);
        SCOPED_TRACE(path + "\\" + (k->name ? k->name : "(family)"));
        EXPECT_TRUE(own.count(path));
        EXPECT_FALSE(terminal.count(path)) << "a section of the terminal program";
        EXPECT_TRUE(seen.insert(path + "\\" + lower(k->name ? k->name : "")).second) << "in the table twice";
        // A family is named at run time, one value per item; no default.
        EXPECT_EQ(k->name == nullptr, k->namedBy != nullptr);
    }
}

TEST(ExtensionSettingsKeys, EachDefaultIsStoredAndReadBackAsItsKind)
{
    {
        platform::Registry reg;
        for (const vytkeys::Key* k : vytkeys::kTable) {
            if (!k->name)
                continue;
            ASSERT_TRUE(reg.openKey(k->path, true)) << k->path;
            if (k->kind == vytkeys::Kind::integer)
                reg.writeInteger(k->name, k->integer);
            else
                reg.writeString(k->name, k->text);
            reg.closeKey();
        }
        ASSERT_TRUE(reg.flush());
    }
    platform::Registry reg;
    for (const vytkeys::Key* k : vytkeys::kTable) {
        if (!k->name)
            continue;
        SCOPED_TRACE(k->name);
        ASSERT_TRUE(reg.openKeyReadOnly(k->path));
        switch (k->kind) {
        case vytkeys::Kind::integer:
            EXPECT_EQ(reg.readInteger(k->name), k->integer);
            break;
        case vytkeys::Kind::string:
            EXPECT_EQ(reg.readString(k->name), k->text);
            break;
        case vytkeys::Kind::binary:
            ADD_FAILURE() << "a single binary value";
            break;
        }
        reg.closeKey();
    }
}
