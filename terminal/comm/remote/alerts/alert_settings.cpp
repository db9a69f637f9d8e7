// The alert settings in the settings store: under the machine when the
// program runs as the administrator, else under the user. Each value keeps
// its registry name and kind; a value missing from an existing key takes the
// default of its field.
#include <sys/stat.h>

#include "platform/trace.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/qr_registry.h"

using namespace kvdata;

namespace kvcomm {

namespace {

// The settings file holds the SIM PIN: readable by its owner only.
void restrictSettingsFile(platform::Hive hive)
{
    const std::string path = platform::settingsFilePath(hive);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
}

} // namespace

void TQrTCPread::LoadAlertParameters()
{
    TqrRegistry reg(AlertRoot);
    bool opened = reg.openKeyReadOnly(AlertKeyPath);
    bool triedUser = AlertRoot == platform::Hive::CurrentUser;
    if (!opened && IsAdmin) {
        reg.setRootKey(platform::Hive::CurrentUser);
        triedUser = true;
        opened = reg.openKeyReadOnly(AlertKeyPath);
    }
    if (opened) {
        TAlertParameters& A = Alerts;
        A.SMSport = reg.ReadIntegerDef("SMSport", 1);
        A.SMSBaud = reg.ReadIntegerDef("SMSBaud", 9600);
        A.SMSPIN = reg.valueExists("SMSPIN") ? reg.ReadStringDef("SMSPIN", "") : reg.ReadStringDef("SMSSIM", "");
        A.SMSnumber = reg.ReadStringDef("SMSnumber", "");
        A.MailFrom = reg.ReadStringDef("MailFrom", "");
        A.MailTo = reg.ReadStringDef("MailTo", "");
        A.MailServer = reg.ReadStringDef("MailServer", "");
        A.MaxDiffT = reg.valueExists("MaxDiffT") ? reg.ReadFloatDef("MaxDiffT", 1) : reg.ReadFloatDef("MaxDiff", 1);
        A.DoSendMail = reg.ReadBoolDef("DoSendMail", false);
        A.DoSendSMS = reg.ReadBoolDef("DoSendSMS", false);
        A.DoSendAll = reg.ReadBoolDef("DoSendAll", true);
        A.WarmMinutes = reg.ReadIntegerDef("WarmMinutes", 10);
        A.AlarmMinutes = reg.ReadIntegerDef("AlarmMinutes", 20);
        A.MailServerPort = reg.ReadIntegerDef("MailServerPort", 25);
        A.ActiveDiffT = reg.ReadBoolDef("ActiveDiffT", true);
        A.ActiveDiffF = reg.ReadBoolDef("ActiveDiffF", false);
        A.ActiveDiffO2 = reg.ReadBoolDef("ActiveDiffO2", false);
        A.ActiveMaxT = reg.ReadBoolDef("ActiveMaxT", false);
        A.ActiveMaxF = reg.ReadBoolDef("ActiveMaxF", false);
        A.ActiveMaxO2 = reg.ReadBoolDef("ActiveMaxO2", false);
        A.ActiveMinT = reg.ReadBoolDef("ActiveMinT", false);
        A.ActiveMinF = reg.ReadBoolDef("ActiveMinF", false);
        A.ActiveMinO2 = reg.ReadBoolDef("ActiveMinO2", false);
        A.MaxDiffF = reg.ReadFloatDef("MaxDiffF", 1);
        A.MaxDiffO2 = reg.ReadFloatDef("MaxDiffO2", 1);
        A.MaxT = reg.ReadFloatDef("MaxT", 10);
        A.MaxF = reg.ReadFloatDef("MaxF", 60);
        A.MaxO2 = reg.ReadFloatDef("MaxO2", 140);
        A.MinT = reg.ReadFloatDef("MinT", 0);
        A.MinF = reg.ReadFloatDef("MinF", 0);
        A.MinO2 = reg.ReadFloatDef("MinO2", 60);
        A.MinDepth = reg.ReadFloatDef("MinDepth", 0.5);
        A.MaxDepth = reg.ReadFloatDef("MaxDepth", 1e100);
        reg.closeKey();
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
        if (!reg.openKey(AlertKeyPath, true)) {
            platform::trace("The alert settings could not be written");
            return;
        }
        const TAlertParameters& A = Alerts;
        reg.writeInteger("SMSPort", A.SMSport);
        reg.writeInteger("SMSBaud", A.SMSBaud);
        reg.writeInteger("WarmMinutes", A.WarmMinutes);
        reg.writeInteger("AlarmMinutes", A.AlarmMinutes);
        reg.writeInteger("MailServerPort", A.MailServerPort);
        reg.writeString("SMSPIN", A.SMSPIN);
        reg.writeString("SMSnumber", A.SMSnumber);
        reg.writeString("MailFrom", A.MailFrom);
        reg.writeString("MailTo", A.MailTo);
        reg.writeString("MailServer", A.MailServer);
        reg.WriteFloatAsFound("MaxDiffT", A.MaxDiffT);
        reg.WriteFloatAsFound("MaxDiffF", A.MaxDiffF);
        reg.WriteFloatAsFound("MaxDiffO2", A.MaxDiffO2);
        reg.WriteFloatAsFound("MaxT", A.MaxT);
        reg.WriteFloatAsFound("MaxF", A.MaxF);
        reg.WriteFloatAsFound("MaxO2", A.MaxO2);
        reg.WriteFloatAsFound("MinT", A.MinT);
        reg.WriteFloatAsFound("MinF", A.MinF);
        reg.WriteFloatAsFound("MinO2", A.MinO2);
        reg.WriteFloatAsFound("MinDepth", A.MinDepth);
        reg.WriteFloatAsFound("MaxDepth", A.MaxDepth);
        reg.writeBool("DoSendMail", A.DoSendMail);
        reg.writeBool("DoSendSMS", A.DoSendSMS);
        reg.writeBool("DoSendAll", A.DoSendAll);
        reg.writeBool("Admin", IsAdmin);
        reg.writeBool("ActiveDiffT", A.ActiveDiffT);
        reg.writeBool("ActiveDiffF", A.ActiveDiffF);
        reg.writeBool("ActiveDiffO2", A.ActiveDiffO2);
        reg.writeBool("ActiveMaxT", A.ActiveMaxT);
        reg.writeBool("ActiveMaxF", A.ActiveMaxF);
        reg.writeBool("ActiveMaxO2", A.ActiveMaxO2);
        reg.writeBool("ActiveMinT", A.ActiveMinT);
        reg.writeBool("ActiveMinF", A.ActiveMinF);
        reg.writeBool("ActiveMinO2", A.ActiveMinO2);
        reg.closeKey();
        reg.flush();
    }
    restrictSettingsFile(AlertRoot);
}

} // namespace kvcomm
