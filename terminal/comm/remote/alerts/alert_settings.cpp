// The alert settings in the settings store: under the machine when the
// program runs as the administrator, else under the user. Each value keeps
// its registry name and kind; a value missing from an existing key takes the
// default of its field.
#include <sys/stat.h>

#include "platform/trace.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/qr_registry.h"
#include "terminal/data/settings_keys.h"

using namespace kvdata;

namespace kvcomm {

namespace {

// The settings file holds the SIM PIN: readable by its owner only.
void restrictSettingsFile(platform::Hive hive)
{
    // The file behind the given hive, whose mode is restricted below.
    const std::string path = platform::settingsFilePath(hive);
    struct stat st;
    // Only when group or others have any permission bits is the mode cut to the owner's bits, so
    // 0644 becomes 0600.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
}

} // namespace

void TQrTCPread::LoadAlertParameters()
{
    TqrRegistry reg(AlertRoot);
    bool opened = reg.openKeyReadOnly(AlertKeyPath);
    // This is already true when AlertRoot is the user hive, so for an administrator it is set
    // whenever the user's settings were or will be tried.
    bool triedUser = AlertRoot == platform::Hive::CurrentUser;
    // Only an administrator falls back to the user hive; other users keep whatever AlertRoot gave.
    if (!opened && IsAdmin) {
        reg.setRootKey(platform::Hive::CurrentUser);
        triedUser = true;
        opened = reg.openKeyReadOnly(AlertKeyPath);
    }
    // When no key opens, Alerts keeps its current values, which are the struct defaults before any
    // load.
    if (opened) {
        TAlertParameters& A = Alerts;
        A.SMSport = Read(reg, settings::AlertSMSport);
        A.SMSBaud = Read(reg, settings::AlertSMSBaud);
        // When AlertSMSPIN is absent, the value stored under AlertSMSSIM is taken.
        // SaveAlertParameters always writes AlertSMSPIN, so after one save the other name is no
        // longer read.
        A.SMSPIN = Exists(reg, settings::AlertSMSPIN) ? Read(reg, settings::AlertSMSPIN)
                                                       : Read(reg, settings::AlertSMSSIM);
        A.SMSnumber = Read(reg, settings::AlertSMSnumber);
        A.MailFrom = Read(reg, settings::AlertMailFrom);
        A.MailTo = Read(reg, settings::AlertMailTo);
        A.MailServer = Read(reg, settings::AlertMailServer);
        // The same fallback applies here: AlertMaxDiff is read only when AlertMaxDiffT is absent.
        A.MaxDiffT = Exists(reg, settings::AlertMaxDiffT) ? Read(reg, settings::AlertMaxDiffT)
                                                           : Read(reg, settings::AlertMaxDiff);
        A.DoSendMail = Read(reg, settings::AlertDoSendMail);
        A.DoSendSMS = Read(reg, settings::AlertDoSendSMS);
        A.DoSendAll = Read(reg, settings::AlertDoSendAll);
        A.WarmMinutes = Read(reg, settings::AlertWarmMinutes);
        A.AlarmMinutes = Read(reg, settings::AlertAlarmMinutes);
        A.MailServerPort = Read(reg, settings::AlertMailServerPort);
        A.ActiveDiffT = Read(reg, settings::AlertActiveDiffT);
        A.ActiveDiffF = Read(reg, settings::AlertActiveDiffF);
        A.ActiveDiffO2 = Read(reg, settings::AlertActiveDiffO2);
        A.ActiveMaxT = Read(reg, settings::AlertActiveMaxT);
        A.ActiveMaxF = Read(reg, settings::AlertActiveMaxF);
        A.ActiveMaxO2 = Read(reg, settings::AlertActiveMaxO2);
        A.ActiveMinT = Read(reg, settings::AlertActiveMinT);
        A.ActiveMinF = Read(reg, settings::AlertActiveMinF);
        A.ActiveMinO2 = Read(reg, settings::AlertActiveMinO2);
        A.MaxDiffF = Read(reg, settings::AlertMaxDiffF);
        A.MaxDiffO2 = Read(reg, settings::AlertMaxDiffO2);
        A.MaxT = Read(reg, settings::AlertMaxT);
        A.MaxF = Read(reg, settings::AlertMaxF);
        A.MaxO2 = Read(reg, settings::AlertMaxO2);
        A.MinT = Read(reg, settings::AlertMinT);
        A.MinF = Read(reg, settings::AlertMinF);
        A.MinO2 = Read(reg, settings::AlertMinO2);
        A.MinDepth = Read(reg, settings::AlertMinDepth);
        // A stored 0 is kept as it is; MaxDepthIsAll treats it as no lower end.
        A.MaxDepth = Read(reg, settings::AlertMaxDepth);
        reg.closeKey();
        // rootKey() is the hive actually read, which is the user hive after a fallback.
        restrictSettingsFile(reg.rootKey());
    }
    // An administrator without settings of the machine takes the user's.
    if (IsAdmin && triedUser)
        SaveAlertParameters();
}

void TQrTCPread::SaveAlertParameters()
{
    {
        TqrRegistry reg(AlertRoot);
        // If the key cannot be opened, nothing is written and the file mode is left as it is.
        if (!reg.openKey(AlertKeyPath, true)) {
            platform::trace("The alert settings could not be written");
            return;
        }
        const TAlertParameters& A = Alerts;
        Write(reg, settings::AlertSMSport, A.SMSport);
        Write(reg, settings::AlertSMSBaud, A.SMSBaud);
        Write(reg, settings::AlertWarmMinutes, A.WarmMinutes);
        Write(reg, settings::AlertAlarmMinutes, A.AlarmMinutes);
        Write(reg, settings::AlertMailServerPort, A.MailServerPort);
        Write(reg, settings::AlertSMSPIN, A.SMSPIN);
        Write(reg, settings::AlertSMSnumber, A.SMSnumber);
        Write(reg, settings::AlertMailFrom, A.MailFrom);
        Write(reg, settings::AlertMailTo, A.MailTo);
        Write(reg, settings::AlertMailServer, A.MailServer);
        Write(reg, settings::AlertMaxDiffT, A.MaxDiffT);
        Write(reg, settings::AlertMaxDiffF, A.MaxDiffF);
        Write(reg, settings::AlertMaxDiffO2, A.MaxDiffO2);
        Write(reg, settings::AlertMaxT, A.MaxT);
        Write(reg, settings::AlertMaxF, A.MaxF);
        Write(reg, settings::AlertMaxO2, A.MaxO2);
        Write(reg, settings::AlertMinT, A.MinT);
        Write(reg, settings::AlertMinF, A.MinF);
        Write(reg, settings::AlertMinO2, A.MinO2);
        Write(reg, settings::AlertMinDepth, A.MinDepth);
        Write(reg, settings::AlertMaxDepth, A.MaxDepth);
        Write(reg, settings::AlertDoSendMail, A.DoSendMail);
        Write(reg, settings::AlertDoSendSMS, A.DoSendSMS);
        Write(reg, settings::AlertDoSendAll, A.DoSendAll);
        // IsAdmin is recorded as well, although LoadAlertParameters does not read it back.
        Write(reg, settings::AlertAdmin, IsAdmin);
        Write(reg, settings::AlertActiveDiffT, A.ActiveDiffT);
        Write(reg, settings::AlertActiveDiffF, A.ActiveDiffF);
        Write(reg, settings::AlertActiveDiffO2, A.ActiveDiffO2);
        Write(reg, settings::AlertActiveMaxT, A.ActiveMaxT);
        Write(reg, settings::AlertActiveMaxF, A.ActiveMaxF);
        Write(reg, settings::AlertActiveMaxO2, A.ActiveMaxO2);
        Write(reg, settings::AlertActiveMinT, A.ActiveMinT);
        Write(reg, settings::AlertActiveMinF, A.ActiveMinF);
        Write(reg, settings::AlertActiveMinO2, A.ActiveMinO2);
        reg.closeKey();
        reg.flush();
    }
    // Each successful save restricts the file again, since the written values include the SIM PIN.
    restrictSettingsFile(AlertRoot);
}

} // namespace kvcomm
