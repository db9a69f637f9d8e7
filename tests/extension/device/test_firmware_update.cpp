// The firmware update driver against a fake set of steps: the phases it goes
// through, the identity checks between the steps, where it stops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "extension/device/firmware_update.h"
#include "support/error_of.h"

using namespace vytfirmware;
using kvtest::errorOf;

namespace {

// Records each step as a word and each phase as its number; `fail` names a
// step that throws, `live` gives the identities the menu reports in turn.
class FakeOperations : public Operations {
public:
    // Each phase lands in the log as its number, between the step words, so "live 1 download"
    // means the identity was read, phase 1 reported, then the download ran.
    void progress(Phase p) override { log += std::to_string(static_cast<int>(p)) + " "; }
    Identity liveIdentity() override
    {
        log += "live ";
        check("live");
        // Hands out the identities in turn but keeps the last one once one is left: with {kOld,
        // kOld, kNew} the calls return kOld, kOld, then kNew from then on; with an empty list, a
        // default Identity.
        const Identity id = lives.empty() ? Identity{} : lives.front();
        if (lives.size() > 1)
            lives.erase(lives.begin());
        return id;
    }
    void download(const Manifest&) override { step("download"); }
    void backup() override { step("backup"); }
    void stage() override { step("stage"); }
    void start() override { step("start"); }
    // A reconnect after a reset logs a different word, so fail = "reconnect" throws only for the
    // reconnect that follows start.
    void reconnect(bool afterReset) override { step(afterReset ? "reconnect-reset" : "reconnect"); }
    bool updateFolderEmpty() override
    {
        step("empty?");
        // With no answers left the folder counts as empty: {false, true} gives false, true, then
        // true.
        const bool empty = emptyAnswers.empty() || emptyAnswers.front();
        if (!emptyAnswers.empty())
            emptyAnswers.erase(emptyAnswers.begin());
        return empty;
    }
    void cleanConfig() override { step("clean"); }
    void reset() override { step("reset"); }
    // Unlike the live identities, the config identity is not used up and is the same on every
    // call.
    Identity configIdentity() override
    {
        step("config");
        return config;
    }

    std::string log;
    std::string fail;
    std::vector<Identity> lives;
    std::vector<bool> emptyAnswers;
    Identity config;

private:
    // The word is logged before the check throws, so a failing step is the last word in the log,
    // as "stage " is when staging fails.
    void step(const std::string& name)
    {
        log += name + " ";
        check(name);
    }
    void check(const std::string& name)
    {
        if (name == fail)
            throw std::runtime_error(name + " failed");
    }
};

const Identity kOld{"RTA370", "1234", "3.1.2", "2.0.0"};
const Identity kNew{"RTA370", "1234", "3.1.2", "2.0.1"};
const Manifest kManifest{"2.0.1", "3.1.2", "rta_m_update_hw3.1.2_2.0.1.bin", "", "", std::string(64, 'a')};

// No phase 8 here: the update folder is empty at the first check, so there is no extra reset
// before cleaning.
const char kNormal[] = "live 1 download 2 backup 3 stage live 4 start 5 reconnect 6 live 7 empty? "
                       "9 clean 10 reset 11 reconnect-reset 12 config live 13 ";
const char kNotNewer[] = "No compatible newer firmware is available";

} // namespace

TEST(FirmwareDriver, GoesThroughItsPhasesAndStopsAtTheFirstFailure)
{
    struct Case {
        const char* what;
        std::function<void(FakeOperations&, Manifest&)> setup;
        std::string log;
        Phase phase;
        std::string error;
    } cases[] = {
        {"normal", [](auto&, auto&) {}, kNormal, Phase::Done, ""},
        {"one extra restart",
         [](FakeOperations& o, auto&) { o.emptyAnswers = {false, true}; },
         "live 1 download 2 backup 3 stage live 4 start 5 reconnect 6 live 7 empty? 10 reset 8 reconnect-reset "
         "6 live 7 empty? 9 clean 10 reset 11 reconnect-reset 12 config live 13 ",
         Phase::Done, ""},
        {"still not empty after the extra restart",
         [](FakeOperations& o, auto&) { o.emptyAnswers = {false, false}; },
         "live 1 download 2 backup 3 stage live 4 start 5 reconnect 6 live 7 empty? 10 reset 8 reconnect-reset "
         "6 live 7 empty? ",
         Phase::UpdateFolder,
         "The update folder is still not empty after one extra reset. Config has not been deleted. Inspect the "
         "device before continuing."},
        {"copy to the disk fails", [](FakeOperations& o, auto&) { o.fail = "stage"; },
         "live 1 download 2 backup 3 stage ", Phase::Stage, "stage failed"},
        {"the device does not come back", [](FakeOperations& o, auto&) { o.fail = "reconnect"; },
         "live 1 download 2 backup 3 stage live 4 start 5 reconnect ", Phase::Return, "reconnect failed"},
        {"another logger plugged in since the check",
         [](FakeOperations& o, auto&) { o.lives = {{"RTA370", "9999", "3.1.2", "2.0.0"}}; }, "live ", Phase::Ready,
         "Logger identity or firmware version does not match. Update is not verified."},
        {"still the old firmware after the update",
         [](FakeOperations& o, auto&) { o.lives = {kOld, kOld, kOld}; },
         "live 1 download 2 backup 3 stage live 4 start 5 reconnect 6 live ", Phase::Version,
         "Logger identity or firmware version does not match. Update is not verified."},
        {"regenerated configuration names another version",
         [](FakeOperations& o, auto&) { o.config = kOld; },
         "live 1 download 2 backup 3 stage live 4 start 5 reconnect 6 live 7 empty? 9 clean 10 reset 11 "
         "reconnect-reset 12 config ",
         Phase::Check, "Logger identity or firmware version does not match. Update is not verified."},
        {"same version", [](auto&, Manifest& m) { m.version = "2.0.0"; }, "", Phase::Ready, kNotNewer},
        {"older version", [](auto&, Manifest& m) { m.version = "1.9.9z"; }, "", Phase::Ready, kNotNewer},
        {"other hardware", [](auto&, Manifest& m) { m.hardware = "3.1.3"; }, "", Phase::Ready, kNotNewer},
        {"a letter more",
         [](FakeOperations& o, Manifest& m) {
             // The live version differs from the offer only in the letter's case, and the case
             // expects success: this driver compares version letters without regard to case.
             m.version = "2.0.0a";
             o.lives = {kOld, kOld, {"RTA370", "1234", "3.1.2", "2.0.0A"}};
             o.config = {"RTA370", "1234", "3.1.2", "2.0.0a"};
         },
         kNormal, Phase::Done, ""},
    };
    // A fresh fake per case, with live identities for the three checks: before the download,
    // before start, and after the device returns.
    for (const auto& c : cases) {
        FakeOperations ops;
        ops.lives = {kOld, kOld, kNew};
        ops.config = kNew;
        Manifest m = kManifest;
        c.setup(ops, m);
        Phase phase = Phase::Ready;
        // kOld is the identity the firmware check saw; the driver re-reads the live identity and
        // compares against it before any step.
        EXPECT_EQ(errorOf([&] { install(ops, kOld, m, phase); }), c.error) << c.what;
        EXPECT_EQ(ops.log, c.log) << c.what;
        EXPECT_EQ(phase, c.phase) << c.what;
    }
}

TEST(FirmwareDriver, PhaseTexts)
{
    EXPECT_STREQ(phaseText(Phase::Return),
                 "Waiting for the device disk and COM port to return. Allow about 2 minutes. Do not unplug USB.");
    EXPECT_STREQ(phaseText(Phase::Done),
                 "Firmware update successful. The device and its new config have been verified.");
    EXPECT_STREQ(phaseText(Phase::Ready), "Ready.");
    // A phase number past the last one gets the Ready text.
    EXPECT_STREQ(phaseText(static_cast<Phase>(14)), "Ready.");
}
