// The build kind comes from the program file's own note: this test program
// carries a note of a special debug build, as the build writes it.
#include <gtest/gtest.h>

#include <cstdint>

#include "terminal/ui/commands/main_commands_install.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

namespace {

struct BuildNote {
    uint32_t nameSize, descSize, type;
    char name[8];
    uint32_t flags;
};

[[gnu::section(".note.mevo.build"), gnu::used, gnu::aligned(4)]]
const BuildNote kNote = {8, 4, 2, {'M', 'E', 'V', 'O', '_', 'O', 'V', '\0'}, 0x21};

} // namespace

TEST(ProgramBuildKind, ReadFromTheProgramFilesNote)
{
    const kvui::TBuildKind k = kvui::ProgramBuildKind();
    EXPECT_EQ(k.title, std::string(kvui::TForm1::kAppTitle) + " Special Build ");
    EXPECT_TRUE(k.repairVisible);
    EXPECT_TRUE(k.rinkoButton);
    ASSERT_EQ(k.notes.size(), 2u);
    EXPECT_EQ(k.notes[0].text, "Debug versjon");
    EXPECT_EQ(k.notes[0].ms, 3000);
    EXPECT_EQ(k.notes[1].text, "Spesialversjon");
    EXPECT_EQ(k.notes[1].ms, 1000);
}
