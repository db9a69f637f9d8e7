#pragma once
// The alert rules of the remote read-out, apart from the read-out component:
// the settings they follow, the station record they judge and keep their
// timing in, the clock, and the two ways a message leaves (alert_rules.cpp).
// The clock is UTC: the delays are real minutes, whatever the local wall
// clock does at a summer-time change.
#include <functional>
#include <string>

#include "terminal/comm/remote/alert_parameters.h"
#include "terminal/comm/remote/station_record.h"
#include "terminal/data/date_time.h"

namespace kvcomm {

class TAlertRules {
public:
    using Channel = std::function<bool(const std::string& Title, const std::string& Text)>;
    TAlertRules(const remote::TAlertParameters& alerts, std::function<kvdata::TDateTime()> nowUtc, Channel sms,
                Channel mail)
        : Alerts(alerts), Now(std::move(nowUtc)), Sms(std::move(sms)), Mail(std::move(mail))
    {
    }

    // 0 no limit broken, 1 above (within the warning delay), 2 warn, 3 alarm.
    // A slave against the reference station's values:
    int CheckRelative(remote::TCPlogStnArrRec& S, double RefT, double RefF, double RefO2);
    // Fixed limits; Send = false keeps the timing but sends nothing.
    int CheckAbsolute(remote::TCPlogStnArrRec& S, bool Send);

private:
    void SendAlert(const std::string& Title, const std::string& Text);
    int TimedAlert(remote::TCPlogStnArrRec& S, bool Send, bool Relative, const std::string& Lines);

    const remote::TAlertParameters& Alerts;
    std::function<kvdata::TDateTime()> Now;  // UTC
    Channel Sms, Mail;
};

} // namespace kvcomm
