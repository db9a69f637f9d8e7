#pragma once
// The alert settings of the remote read-out. The values here are the ones the
// component starts with, before the stored settings are loaded: no SMS port,
// 9600 baud, mail port 25, empty texts, no lower end to the depth window of
// KTR9 profiles, every other number 0 and every rule and switch off.
#include <cstdint>
#include <string>

namespace kvcomm {

namespace remote {

struct TAlertParameters {
    int32_t SMSport = 0;
    int32_t SMSBaud = 9600;
    std::string SMSPIN;  // never traced
    std::string SMSnumber;
    std::string MailFrom;
    std::string MailTo;
    std::string MailServer;
    double MaxDiffT = 0;
    bool DoSendMail = false;
    bool DoSendSMS = false;
    bool DoSendAll = false;
    int32_t WarmMinutes = 0;
    int32_t AlarmMinutes = 0;
    int32_t MailServerPort = 25;
    bool ActiveDiffT = false, ActiveDiffF = false, ActiveDiffO2 = false;
    bool ActiveMaxT = false, ActiveMaxF = false, ActiveMaxO2 = false;
    bool ActiveMinT = false, ActiveMinF = false, ActiveMinO2 = false;
    double MaxDiffF = 0, MaxDiffO2 = 0;
    double MaxT = 0, MaxF = 0, MaxO2 = 0;
    double MinT = 0, MinF = 0, MinO2 = 0;
    double MinDepth = 0;      // upper end of the depth window of KTR9 profiles, dbar
    double MaxDepth = 1e100;  // lower end; see MaxDepthIsAll

    bool AnyAbsoluteRule() const
    {
        return ActiveMaxT || ActiveMaxF || ActiveMaxO2 || ActiveMinT || ActiveMinF || ActiveMinO2;
    }
};

// A maximum depth that sets no lower end to the depth window: every value
// not between 0 and 1e99, which the alert settings show as "All". The scan of
// a profile then takes every line from MinDepth down, so an older stored 0
// means what the settings show for it.
inline bool MaxDepthIsAll(double MaxDepth) { return !(MaxDepth > 0 && MaxDepth < 1e99); }

} // namespace remote

} // namespace kvcomm
