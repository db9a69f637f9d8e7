#include "extension/device/probe_menu.h"

#include <stdexcept>

namespace vytsettings {

namespace {

bool startPrompt(std::string_view t)
{
    return has(t, "status/start/menu") || has(t, "measurement will start in 10 sec") ||
           has(t, "instrument will go passive in 10 sec");
}

bool menuOffer(std::string_view t) { return has(t, "Press <M> for menu or wait 10sec"); }

bool wakePrompt(std::string_view t) { return (has(t, "hold") && has(t, "<i>")) || has(t, "- passive -"); }

bool changeQuestion(std::string_view t) { return has(t, "change:") && yn(t); }

bool setUpQuestion(std::string_view t) { return has(t, "current set up:") && yn(t); }

// What each step waits for.
bool afterS(const std::string& t) { return menuOffer(t) || setUpQuestion(t); }
bool afterMenu(const std::string& t) { return mainMenu(t); }
bool afterWake(const std::string& t)
{
    return mainMenu(t) || has(t, "status/start/menu") || has(t, "instrument will go passive") || menuOffer(t) ||
           setUpQuestion(t);
}
bool afterN(const std::string& t) { return mainMenu(t) || has(t, "<g>"); }
bool afterG(const std::string& t)
{
    return mainMenu(t) || changeQuestion(t) || has(t, "status/start/menu") || has(t, "hold") || has(t, "<h>");
}

// The probe answers only while its I key is held: the key is pressed again
// every 60 ms until the probe starts to answer, then its answer is awaited.
std::string wake(Link& link)
{
    for (int attempt = 0; attempt < kWakeAttempts; ++attempt) {
        link.send("I");
        try {
            return link.wait(afterWake, 500, 60);  // the quiet time exceeds the total: always a time-out
        } catch (const Timeout& t) {
            if (t.partial.empty())
                continue;
        }
        return link.wait(afterWake, 500, 12000);
    }
    throw std::runtime_error("KV500 did not answer the bounded wake sequence. No setting was written.");
}

} // namespace

bool mainMenu(std::string_view text) { return has(text, "start via key-board") && has(text, "exit (passive)"); }

bool yn(std::string_view text) { return has(text, "y/n"); }

void normalize(Link& link, const std::string& context)
{
    std::string text = context;
    if (mainMenu(text)) {
        // The menu may be stale: ask for it again.
        try {
            text = request(link, "G", afterMenu, 1000, 12000);
        } catch (const Timeout& t) {
            if (!t.partial.empty())
                throw;
            text = "- passive -";  // the probe has fallen asleep
        }
    }
    for (int step = 0; step < kNormalizeSteps; ++step) {
        if (mainMenu(text)) {
            link.pause(350);
            return;
        }
        if (startPrompt(text))
            text = request(link, "S", afterS, 500, 12000);
        else if (menuOffer(text))
            text = request(link, "M", afterMenu, 1000, 12000);
        else if (wakePrompt(text))
            text = wake(link);
        else if (changeQuestion(text))
            text = request(link, "N", afterN, 500, 12000);
        else
            text = request(link, "G", afterG, 1000, 12000);
    }
    throw std::runtime_error("Could not confirm the KV500 main menu. Use Detect and try again.");
}

} // namespace vytsettings
