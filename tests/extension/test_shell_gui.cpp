// The library shell: the dispatcher's answers per event code with and
// without an active native dataset, the entry points' error convention, the
// library's questions going to the host's prompt, and the window helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <stdexcept>
#include <string>
#include <vector>

#include "extension/host_bridge.h"
#include "extension/import/ui/window_helpers.h"
#include "extension/shell.h"
#include "platform/prompt.h"

extern "C" int32_t VytNative(int32_t code, intptr_t a, intptr_t b, intptr_t c);
extern "C" int32_t VytImport(intptr_t owner, const char* fileName);
extern "C" int32_t VytMerge(intptr_t owner);
extern "C" void VytAttachHost(const void* host);

namespace {

// The test's own scripted prompt. Inside this test the library shares the
// prompt functions with the test, so the host forwards to this object itself.
platform::ScriptedPrompt& scripted()
{
    static platform::ScriptedPrompt* p = &static_cast<platform::ScriptedPrompt&>(platform::prompt());
    return *p;
}

// Records what the dispatcher asks of the native-dataset part.
class FakeNative : public vyt::NativeEvents {
public:
    bool active() const override { return isActive; }
    int32_t importFile(intptr_t, const char* path) override
    {
        calls.push_back(std::string("import ") + path);
        if (std::string(path) == "bad")
            throw std::runtime_error("Import failed. Original file was not changed.");
        if (std::string(path) == "odd")
            throw 42;
        return recognised;
    }
    void setOpening() override { calls.push_back("opening"); }
    int32_t openDialog(intptr_t) override { return waiting; }
    void multigraphDestroyed(intptr_t w) override { calls.push_back("destroyed " + std::to_string(w)); }
    void closeFile() override { calls.push_back("close"); }
    void refreshCaption(intptr_t) override { calls.push_back("caption"); }
    int32_t openGraph(intptr_t, bool multigraph, vyt::GraphBase base, int32_t group) override
    {
        calls.push_back(std::string(multigraph ? "multigraph " : "graph ") +
                        (base == vyt::GraphBase::Depth ? "depth " : "time ") + std::to_string(group));
        return 1;
    }
    int32_t openDataWindow(intptr_t) override { return 1; }
    bool isNativeGraph(intptr_t w) const override { return w == nativeGraph; }
    void refill(intptr_t, int64_t first, int64_t last) override
    {
        calls.push_back("refill " + std::to_string(first) + " " + std::to_string(last));
    }
    void readout(intptr_t, int64_t index) override { calls.push_back("readout " + std::to_string(index)); }
    bool rowTime(int64_t row, bool day, double& out) override
    {
        if (row >= 2)
            return false;
        out = day ? 45000.5 : 60.0 * static_cast<double>(row);
        return true;
    }

    bool isActive = false;
    int32_t recognised = 0;
    int32_t waiting = 0;
    intptr_t nativeGraph = 777;
    std::vector<std::string> calls;
};

// A host with the few services the dispatcher reads, and the prompt.
HostServices makeHost()
{
    HostServices h{};
    h.size = sizeof h;
    h.version = VYT_HOST_SERVICES_VERSION;
    h.tag = [](VytObject o) -> int32_t { return static_cast<int32_t>(reinterpret_cast<intptr_t>(o)); };
    h.graphBaseIsDepth = [](VytObject main) -> int32_t { return main == reinterpret_cast<VytObject>(2); };
    h.ask = [](const VytMessage* m) -> int32_t {
        platform::Message msg{m->text, m->caption, static_cast<platform::Icon>(m->icon),
                              static_cast<platform::Buttons>(m->buttons)};
        return static_cast<int32_t>(scripted().ask(msg));
    };
    h.chooseFile = [](const VytFileChoice* c, void (*take)(void*, const char*), void* ctx) -> int32_t {
        platform::FileChoice fc;
        fc.title = c->title;
        auto chosen = scripted().chooseFile(fc);
        if (!chosen)
            return 0;
        take(ctx, chosen->c_str());
        return 1;
    };
    return h;
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted().clear();
        scripted().messages.clear();
        platform::setPrompt(&scripted());
        vyt::parts() = vyt::Parts{};
        vyt::parts().native = &native;
        VytAttachHost(&host);
    }
    void TearDown() override
    {
        vyt::parts() = vyt::Parts{};
        vyt::hostSlot() = nullptr;
        platform::setPrompt(&scripted());
    }
    FakeNative native;
    HostServices host = makeHost();
};

TEST_F(Shell, WithoutAnActiveDatasetTheViewEventsAnswerZero)
{
    for (int code : {3, 4, 5, 6, 8, 12, 13, 17, 18, 19, 21, 22, 23, 7, 14, 24, 29, 0, -5})
        EXPECT_EQ(VytNative(code, 777, 1, 2), 0) << code;
    EXPECT_TRUE(native.calls.empty());
    // Codes 1, 2, 9, 10, 11 and 20 are handled whatever the state.
    EXPECT_EQ(VytNative(1, 1, reinterpret_cast<intptr_t>("cast.txt"), 0), 0);
    native.recognised = 1;
    EXPECT_EQ(VytNative(1, 1, reinterpret_cast<intptr_t>("cast.txt"), 0), 1);
    EXPECT_EQ(VytNative(2, 0, 0, 0), 0);
    EXPECT_EQ(VytNative(9, 5, 0, 0), 0);
    native.waiting = 1;
    EXPECT_EQ(VytNative(9, 5, 0, 0), 1);
    EXPECT_EQ(VytNative(10, 42, 0, 0), 0);
    EXPECT_EQ(VytNative(11, 1, 0, 0), 0);
    EXPECT_EQ(VytNative(20, 1, 0, 0), 0);
    EXPECT_EQ(native.calls, (std::vector<std::string>{"import cast.txt", "import cast.txt", "opening",
                                                      "destroyed 42", "close"}));
}

TEST_F(Shell, AnActiveDatasetTakesTheViewEvents)
{
    native.isActive = true;
    double out = -1;
    struct Case {
        int code;
        intptr_t a, b, c;
        int32_t answer;
        const char* call;
    } cases[] = {
        {3, 1, 0, 0, 1, "graph time -1"},
        {17, 1, 0, 0, 1, "graph depth -1"},
        {4, 1, 0, 0, 1, "multigraph time -1"},
        {21, 1, 4, 0, 1, "graph time 4"},       // the menu item's Tag is the group
        {22, 1, 0, 0, 1, "graph depth -1"},     // no sender: no group
        {23, 2, 6, 0, 1, "graph depth 6"},      // the main window's base decides
        {23, 1, 6, 0, 1, "graph time 6"},
        {6, 777, 10, 20, 1, "refill 10 20"},
        {18, 777, 0, 0, 1, "refill -1 -1"},
        {19, 778, 0, 0, 0, ""},                 // not the library's graph
        {8, 777, 12, 0, 1, "readout 12"},
        {8, 778, 12, 0, 0, ""},
        {5, 1, 0, 0, 1, ""},
        {20, 1, 0, 0, 0, "caption"},
        {12, 1, reinterpret_cast<intptr_t>(&out), 0, 1, ""},
        {12, 2, reinterpret_cast<intptr_t>(&out), 0, 0, ""},  // no such row
    };
    for (const auto& c : cases) {
        native.calls.clear();
        EXPECT_EQ(VytNative(c.code, c.a, c.b, c.c), c.answer) << c.code;
        if (*c.call)
            EXPECT_EQ(native.calls, std::vector<std::string>{c.call}) << c.code;
        else
            EXPECT_TRUE(native.calls.empty()) << c.code;
    }
    EXPECT_DOUBLE_EQ(out, 60.0);  // row 1, untouched by the refused row 2
    EXPECT_EQ(VytNative(13, 0, reinterpret_cast<intptr_t>(&out), 0), 1);
    EXPECT_DOUBLE_EQ(out, 45000.5);
}

TEST_F(Shell, DeviceCodesAndTheRefreshOrder)
{
    static std::vector<std::string> order;
    order.clear();
    vyt::parts().device = [](int32_t code, intptr_t a, intptr_t, intptr_t) -> int32_t {
        order.push_back("device " + std::to_string(code));
        return code == 41 && a == 9 ? 1 : 0;
    };
    vyt::parts().onRefresh.push_back([](intptr_t) { order.push_back("help menu"); });
    native.isActive = true;
    EXPECT_EQ(VytNative(41, 9, 0, 0), 1);
    EXPECT_EQ(VytNative(32, 'A', 1, 0), 0);
    EXPECT_EQ(VytNative(20, 1, 0, 0), 0);
    EXPECT_EQ(order, (std::vector<std::string>{"device 41", "device 32", "device 20", "help menu"}));
    // No main window: the menu step is skipped.
    order.clear();
    EXPECT_EQ(VytNative(20, 0, 0, 0), 0);
    EXPECT_EQ(order, std::vector<std::string>{"device 20"});
}

TEST_F(Shell, FailuresAreShownOnceAndAnswered)
{
    scripted().push("ok");
    EXPECT_EQ(VytNative(1, 1, reinterpret_cast<intptr_t>("bad"), 0), 1);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Import failed. Original file was not changed.");
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Import");
    EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Error);

    scripted().push("ok");
    vyt::parts().device = [](int32_t, intptr_t, intptr_t, intptr_t) -> int32_t { throw std::runtime_error("x"); };
    EXPECT_EQ(VytNative(40, 0, 0, 0), 0);

    scripted().push("ok");
    EXPECT_EQ(VytNative(1, 1, reinterpret_cast<intptr_t>("odd"), 0), 1);
    EXPECT_EQ(scripted().messages.back().text, "Native import failed");

    // Without the import part, Convert reports and still answers 1.
    scripted().push("ok");
    EXPECT_EQ(VytImport(0, "cast.txt"), 1);
    EXPECT_EQ(scripted().messages.back().text, "Import failed. Original file was not changed.");
    EXPECT_EQ(VytMerge(0), 1);
    EXPECT_EQ(scripted().messages.size(), 4u);
}

TEST_F(Shell, TheLibrarysQuestionsGoToTheHost)
{
    // Once the host is attached, the library's prompt is the host's.
    EXPECT_NE(&platform::prompt(), &scripted());
    scripted().push("/tmp/chosen.KV5");
    platform::FileChoice c;
    c.title = "Import CSV/TXT - Save native dataset";
    EXPECT_EQ(platform::prompt().chooseFile(c), std::optional<std::string>("/tmp/chosen.KV5"));
    EXPECT_EQ(scripted().asked.back(), "Import CSV/TXT - Save native dataset");
    scripted().push("cancel");
    EXPECT_EQ(platform::prompt().chooseFile(c), std::nullopt);
}

TEST(WindowHelpers, ControlsAtTheirPlaces)
{
    QWidget parent;
    QWidget* b = vyt::control(&parent, u"BUTTON", u"&Next", vyt::bsDefPushButton, 10, 20, 90, 28, 101);
    ASSERT_NE(qobject_cast<QPushButton*>(b), nullptr);
    EXPECT_EQ(b->geometry(), QRect(10, 20, 90, 28));
    EXPECT_EQ(b->property("controlId").toInt(), 101);
    EXPECT_EQ(b->parentWidget(), &parent);
    EXPECT_TRUE(static_cast<QPushButton*>(b)->isDefault());
    EXPECT_EQ(vyt::caption(b), u"&Next");

    QWidget* label = vyt::control(&parent, u"STATIC", u"Temp \u00B0C", 0, 0, 0, 50, 20, 102);
    EXPECT_NE(qobject_cast<QLabel*>(label), nullptr);
    EXPECT_EQ(vyt::caption(label), u"Temp \u00B0C");
    QWidget* edit = vyt::control(&parent, u"EDIT", u"12.5", vyt::esReadOnly, 0, 0, 50, 20, 103);
    ASSERT_NE(qobject_cast<QLineEdit*>(edit), nullptr);
    EXPECT_TRUE(static_cast<QLineEdit*>(edit)->isReadOnly());

    QWidget* box = vyt::checkBox(&parent, u"Use TEOS-10", 40, 104, true);
    ASSERT_NE(qobject_cast<QCheckBox*>(box), nullptr);
    EXPECT_TRUE(static_cast<QCheckBox*>(box)->isChecked());
    EXPECT_EQ(box->geometry(), QRect(18, 40, 650, 24));

    QWidget* combo = vyt::modelCombo(&parent, 105, 70, {u"UNESCO", u"TEOS-10", u"Knudsen"}, 1);
    auto* cb = qobject_cast<QComboBox*>(combo);
    ASSERT_NE(cb, nullptr);
    EXPECT_FALSE(cb->isEditable());
    EXPECT_EQ(cb->count(), 3);
    EXPECT_EQ(cb->currentText(), "TEOS-10");
    EXPECT_EQ(combo->x(), 18);
    EXPECT_EQ(combo->y(), 70);
    EXPECT_EQ(combo->width(), 650);
    EXPECT_EQ(vyt::caption(combo), u"TEOS-10");

    parent.setWindowTitle("Convert");
    EXPECT_EQ(vyt::caption(&parent), u"Convert");
    EXPECT_EQ(vyt::caption(nullptr), u"");
}

TEST(WindowHelpers, TheErrorBoxAlwaysHasTheImportCaption)
{
    platform::setPrompt(&scripted());
    scripted().clear();
    scripted().messages.clear();
    scripted().push("ok");
    QWidget owner;
    owner.setWindowTitle("Merge");
    vyt::error(&owner, "Merged file exists: out.txt");
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].caption, "MEVO OV - Import");
    EXPECT_EQ(scripted().messages[0].text, "Merged file exists: out.txt");
    EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Error);
}

} // namespace
