// The terminal program's table of settings: it holds the documented settings
// lists, in their order, with each value's section, name, type, default and
// writer; no value is in it twice; and every default goes through the typed
// writes and reads of a real settings file and comes back as its type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/inifile.h"
#include "platform/registry_ini.h"
#include "platform/settings.h"
#include "terminal/data/qr_registry.h"
#include "terminal/data/settings_keys.h"

using namespace kvdata;
using namespace kvdata::settings;

namespace {

// The settings lists as documented: the main window's settings in the order
// it reads them at creation (and what it writes at its end), the values
// directly under Software\QRX, the communication dialog's own, the alert
// settings, then the selection dialog's, the exports' and the call list's.
// One line per value or family: "section/name = type default ; writers",
// "read|written" where a name is spelt two ways.
const char* const kDocumented = R"(
Options/MinDybdeForslag = number "0.2" ; dialog
RefInst/Port = int 1 ; exit+dialog
Comm/Kv500Baud = int 9600 ; dialog
Comm/ShowStartupText = bool true ; dialog
Comm/IP = text "10.0.0.1" ; exit+dialog
Comm/TCPPort = int 10000 ; exit+dialog
Comm/IPa,IPb,IPc,IPd,IPe,IPf,IPg,IPh,IPi,IPj = text "" ; exit
Comm/Port = int 1 ; dialog
Comm/UseIP = bool false ; dialog
Comm/UseHTTP = bool false ; dialog
Comm/SavePW|SavePw = bool false ; dialog
Comm/Username = text "" ; dialog
Comm/Password = text "" ; dialog
Comm/InstRadioAddr = text "1234" ; dialog
Comm/RadioDongleOn = bool false ; dialog
Comm/InstRadioOn = bool false ; -
Comm/Kv500XonXoff = bool true ; dialog
Comm/Kv500Parity = text "e" ; dialog
AuxComm/Port = int 0 ; dialog
AuxComm/AuxBaud = int 9600 ; dialog
AuxComm/SendUDP = bool false ; dialog
AuxComm/IP = text "10.0.0.1" ; exit+dialog
AuxComm/UDPPort = int 4001 ; exit
AuxComm/GpsUdpOn = bool false ; dialog
AuxComm/GpsUdpPort = int 5000 ; dialog
AuxComm/IPa,IPb,IPc,IPd,IPe,IPf,IPg,IPh,IPi,IPj = text "" ; exit
AuxComm/AuxParity = text "e" ; dialog
AuxComm/AuxWordLen = int 8 ; dialog
SonarParam/SourceID = int 1 ; dialog
SonarParam/DestID = int 0 ; dialog
Settings/SaveGPS = bool false ; exit
Settings/OnlySelected = bool false ; exit
Settings/Average = bool true ; exit
Settings/Density = bool true ; exit
Settings/ShowCalcdensity = bool false ; -
Settings/ShowDypSectSnitt = bool false ; exit
Settings/StdDypAvgMax = int 0 ; exit
Settings/StdDypAvgTime = int 30 ; exit
Settings/GPS = bool false ; exit
Settings/ExportLocale = int 0 ; exit
Settings/OxUnit = int 1 ; exit
Settings/TurbUnit = int 1 ; exit
Settings/DepthType = int -1 ; exit
Settings/DepthInMeters = bool false ; exit
Settings/AvgInStdDepthSect = bool false ; exit
Settings/GraphPortrait = bool false ; dialog
Settings/GraphSingle = bool false ; dialog
Settings/KvHeading = bool true ; start
KV500StdDepth/1..33 = int -1 ; dialog
KV500StdDepthSect/Min2..Min3 = int -999 ; dialog
KV500StdDepthSect/Intv1..Intv3 = number "-999" ; dialog
KV500StdDepthSect/Active2..Active3 = bool true ; dialog
KV500StdTemp/1..20 = number "-999" ; dialog
Directory/Kv500 = text "" ; exit
Directory/CalRaw = text (from Directory/Kv500) ; exit
Margins/Left,Right,Top,Bottom = number "1" ; dialog
Colors/LegendBackground,GraphBackground,Line,MultigraphPress,MultigraphSal,MultigraphCond,MultigraphTemp,MultigraphOxygen,MultigraphSvel,MultigraphOpt1,MultigraphOpt2,MultigraphOxMg,MultigraphSigt|MultigraphSigT = int 0xFF00000F,0xFF00000F,0xFF,0xFF00FF,0xFF,0x800080,0x8000,0xFFFF,0xFF0000,0xFFFFFF,0x808080,0x800000,0x808000 ; dialog
Chart/DateGridVisible = bool false ; -
Lx350/fnStnNo,fnStnName,fnChannelNo,fnInstType,fnInstNo,fnDateTime = bool true ; dialog
Lx350/FilePath = text (from Directory/Kv500) ; dialog
Modem/IriHsBufMax = int 500 ; dialog
Modem/IriHsDelay = int 1000 ; dialog
Modem/InitString1 = text "AT&F2&B1&D0S0=0&N4" ; dialog
Modem/InitString2 = text "AT+CBST=71,0,1<CR><LF>AT+COPS=1" ; dialog
Modem/FixBaud1 = bool false ; dialog
Modem/FixBaud2 = bool true ; dialog
Modem/Type = int 0 ; dialog
eMail/SMTP = text "" ; dialog
eMail/Sender = text "LX350 unit <lx350@example.com>" ; dialog
eMail/Recipients = text "Operator One <operator.one@example.com>, Operator Two <operator.two@example.com>" ; dialog
eMail/Subject = text "LX350 datagram" ; dialog
Options/DisplayCalc = bool false ; dialog
Options/APfromInst = bool false ; dialog
Options/CalcBarPressHg = number "760" ; dialog
Options/CalcSal = number "35" ; dialog
Settings/GPSstringHeader = text "" ; exit
Settings/SaveWithGPS = bool false ; exit
Software\QRX/FastPC = bool false ; dialog
Software\QRX/AutoDownloadDebug = bool false ; start
AuxComm/UseIP = bool false ; dialog
AuxComm/TCPPort = int 4001 ; dialog
AlertParameters/SMSport|SMSPort = int 1 ; command
AlertParameters/SMSBaud = int 9600 ; command
AlertParameters/SMSPIN = text "" ; command
AlertParameters/SMSSIM = text "" ; -
AlertParameters/SMSnumber = text "" ; command
AlertParameters/MailFrom = text "" ; command
AlertParameters/MailTo = text "" ; command
AlertParameters/MailServer = text "" ; command
AlertParameters/MaxDiffT = double 1 ; command
AlertParameters/MaxDiff = double 1 ; -
AlertParameters/DoSendMail = bool false ; command
AlertParameters/DoSendSMS = bool false ; command
AlertParameters/DoSendAll = bool true ; command
AlertParameters/WarmMinutes = int 10 ; command
AlertParameters/AlarmMinutes = int 20 ; command
AlertParameters/MailServerPort = int 25 ; command
AlertParameters/ActiveDiffT = bool true ; command
AlertParameters/ActiveDiffF = bool false ; command
AlertParameters/ActiveDiffO2 = bool false ; command
AlertParameters/ActiveMaxT = bool false ; command
AlertParameters/ActiveMaxF = bool false ; command
AlertParameters/ActiveMaxO2 = bool false ; command
AlertParameters/ActiveMinT = bool false ; command
AlertParameters/ActiveMinF = bool false ; command
AlertParameters/ActiveMinO2 = bool false ; command
AlertParameters/MaxDiffF = double 1 ; command
AlertParameters/MaxDiffO2 = double 1 ; command
AlertParameters/MaxT = double 10 ; command
AlertParameters/MaxF = double 60 ; command
AlertParameters/MaxO2 = double 140 ; command
AlertParameters/MinT = double 0 ; command
AlertParameters/MinF = double 0 ; command
AlertParameters/MinO2 = double 60 ; command
AlertParameters/MinDepth = double 0.5 ; command
AlertParameters/MaxDepth = double 1e+100 ; command
AlertParameters/Admin = bool false ; command
AlertParameters/TestVal = int 0 ; start
Select/Mask0Depth = bool true ; command
Settings/SonarBlockFormat = int 0 ; command
Settings/SonarLineFormat = int 0 ; dialog
AutoReadout/Database = text (from the program's own folder) ; command
AutoReadout/FilesPath = text (from Directory/Kv500) ; command
)";

// Gives "0x" and the upper-case hex digits of the value's 32-bit unsigned pattern, so a negative
// int shows its two's-complement bits. For example, 255 gives "0xFF" and -1 gives "0xFFFFFFFF",
// the form the Colors line of the list uses.
std::string hex(int32_t v)
{
    std::ostringstream o;
    o << "0x" << std::uppercase << std::hex << static_cast<uint32_t>(v);
    return o.str();
}

// Copies the text with each carriage return written as "<CR>" and each line feed as "<LF>", so a
// default holding line breaks fits on one line of the list, as Modem/InitString2 does.
std::string shown(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\r' ? std::string("<CR>") : c == '\n' ? std::string("<LF>") : std::string(1, c);
    return out;
}

// An entry in the form of the documented lines.
std::string describe(const TKey& k)
{
    // An entry placed under the Qrx key is shown under QrxKey in place of its own Section, so it
    // matches the list's lines that start Software\QRX.
    std::string line = k.Place == TPlace::Qrx ? std::string(QrxKey) : std::string(k.Section);
    line += "/";
    // A name read and written the same way is shown once; otherwise it is shown as "read|write",
    // e.g. SavePW|SavePw.
    const auto name = [&](int i) {
        const std::string r = ReadName(k, i), w = WriteName(k, i);
        return r == w ? r : r + "|" + w;
    };
    // An entry with its own Names lists every one, comma-separated (IPa,...,IPj). A family without
    // names shows only its first and last names joined by "..", e.g. 1..33 or Min2..Min3. Any
    // other entry shows its single name.
    if (k.Names) {
        for (int i = 0; i < k.Count; ++i)
            line += (i ? "," : "") + name(i);
    } else if (k.IsFamily()) {
        line += name(0) + ".." + name(k.Count - 1);
    } else {
        line += name(0);
    }
    line += " = ";
    // An Integer entry with an Integers array lists one value per name in hex, which is the Colors
    // line. Otherwise it shows the shared Integer in decimal, e.g. -1 for DepthType.
    switch (k.Type) {
    case TType::Integer:
        line += "int ";
        if (k.Integers) {
            for (int i = 0; i < k.Count; ++i)
                line += (i ? "," : "") + hex(k.Integers[i]);
        } else {
            line += std::to_string(k.Integer);
        }
        break;
    // A Boolean default is kept in Integer, and any nonzero value is shown as true.
    case TType::Boolean: line += k.Integer ? "bool true" : "bool false"; break;
    case TType::Text: line += "text "; break;
    case TType::NumberText: line += "number "; break;
    // to_chars without a precision writes the shortest text that reads back as the same double, so
    // 1e100 gives "1e+100" and 0.5 gives "0.5". Its output has no terminator, so the string is
    // built from b up to the returned end pointer.
    case TType::FloatAsFound: {
        char b[32];
        line += "double " + std::string(b, std::to_chars(b, b + sizeof b, k.Float).ptr);
        break;
    }
    }
    // A text or number default either comes from another value, shown as "(from ...)", or is a
    // literal, shown in quotes after passing through shown().
    if (k.Type == TType::Text || k.Type == TType::NumberText)
        line += k.DefaultFrom ? "(from " + std::string(k.DefaultFrom) + ")" : "\"" + shown(k.Text) + "\"";
    // Writers are named in the fixed order exit, dialog, start, command and joined by "+", so
    // wbExit|wbDialog gives "exit+dialog". An entry with no writer bit set gives "-".
    std::string by;
    const std::pair<uint8_t, const char*> writers[] = {
        {wbExit, "exit"}, {wbDialog, "dialog"}, {wbStart, "start"}, {wbCommand, "command"}};
    for (const auto& [flag, word] : writers)
        if (k.WrittenBy & flag)
            by += (by.empty() ? "" : "+") + std::string(word);
    return line + " ; " + (by.empty() ? "-" : by);
}

// Lower-cases each byte through unsigned char, because a negative char passed to tolower is
// undefined. It is used to compare names without regard to case.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

TEST(SettingsKeys, HoldTheDocumentedListsInTheirOrder)
{
    // Each non-empty line of the list is one expected entry; the empty lines made by the raw
    // string's first and last newline are skipped.
    std::vector<std::string> want;
    std::istringstream in(kDocumented);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            want.push_back(line);
    std::vector<std::string> have;
    for (const TKey* k : Table())
        have.push_back(describe(*k));
    // Compares position by position up to the longer of the two lists, with "(none)" marking a
    // position past the end of the shorter one. A missing, extra or moved entry is thus reported
    // at its index.
    for (std::size_t i = 0; i < std::max(want.size(), have.size()); ++i)
        EXPECT_EQ(i < have.size() ? have[i] : "(none)", i < want.size() ? want[i] : "(none)") << "entry " << i;
}

// No value is named twice (names match without regard to case, as the store
// matches them), and every default, written with the typed write of its
// entry, is stored as a value of its type and reads back unchanged.
TEST(SettingsKeys, EachValueOnceAndItsDefaultReadsBackAsItsType)
{
    // seen holds every full path lower-cased, so two names that differ only in case collide;
    // insert returns false in .second on a duplicate.
    std::set<std::string> seen;
    for (const TKey* k : Table()) {
        for (int i = 0; i < k->Count; ++i) {
            const std::string where = KeyPath(*k) + "\\" + ReadName(*k, i);
            EXPECT_TRUE(seen.insert(lower(where)).second) << where << " is in the table twice";
            // A value's read and write names may differ in case only, as SavePW and SavePw do.
            EXPECT_EQ(lower(ReadName(*k, i)), lower(WriteName(*k, i))) << where;
        }
    }

    // Writes: the store's sections through the main settings store, the
    // others through their key.
    {
        // The store lives only in this block, so its writes are flushed and it is out of scope
        // before the reads below open the store again.
        platform::RegistryIniFile store(StoreKey);
        for (const TKey* k : Table()) {
            // A fresh registry handle is made for each entry; an entry outside the store opens its
            // key with the write flag, and the test stops if it cannot.
            TqrRegistry reg;
            if (k->Place != TPlace::Store) {
                ASSERT_TRUE(OpenKey(reg, *k, true)) << KeyPath(*k);
            }
            for (int i = 0; i < k->Count; ++i) {
                // The integer default is the entry's Integers element for this index when there is
                // one, else the shared Integer. Text and Float defaults are shared by every name
                // of the entry.
                const int32_t n = k->Integers ? k->Integers[i] : k->Integer;
                switch (k->Type) {
                case TType::Integer:
                    if (k->Place == TPlace::Store)
                        Write(store, static_cast<const TIntegerKey&>(*k), n, i);
                    else
                        Write(reg, static_cast<const TIntegerKey&>(*k), n, i);
                    break;
                case TType::Boolean:
                    // A Boolean default must be 0 or 1, because the read-back below compares the
                    // stored integer with n itself.
                    ASSERT_TRUE(n == 0 || n == 1) << k->Name;
                    if (k->Place == TPlace::Store)
                        Write(store, static_cast<const TBooleanKey&>(*k), n != 0, i);
                    else
                        Write(reg, static_cast<const TBooleanKey&>(*k), n != 0, i);
                    break;
                case TType::Text:
                    if (k->Place == TPlace::Store)
                        Write(store, static_cast<const TTextKey&>(*k), k->Text, i);
                    else
                        Write(reg, static_cast<const TTextKey&>(*k), k->Text, i);
                    break;
                // A number default must parse through TextToFloatEither; such entries must be in
                // the store and are written there as their text.
                case TType::NumberText: {
                    double v = 0;
                    EXPECT_TRUE(platform::TextToFloatEither(k->Text, v)) << k->Name << ": " << k->Text;
                    ASSERT_EQ(k->Place, TPlace::Store);
                    Write(store, static_cast<const TNumberTextKey&>(*k), k->Text, i);
                    break;
                }
                // A FloatAsFound entry must not be in the store; it is written through its key as
                // a double.
                case TType::FloatAsFound:
                    ASSERT_NE(k->Place, TPlace::Store);
                    Write(reg, static_cast<const TFloatKey&>(*k), k->Float, i);
                    break;
                }
            }
        }
        // Flushes the store so its writes reach its file before the reads.
        store.flush();
    }

    // Reads from the files: each value stored in its type's kind, and read
    // back as it was written.
    platform::Registry().flush();
    const platform::RegistryIniFile store(StoreKey);
    for (const TKey* k : Table()) {
        TqrRegistry reg;
        // Every entry, store entries included, is opened read-only through its key here. Store
        // values are therefore checked both through the key and through the store.
        ASSERT_TRUE(OpenKey(reg, *k, false)) << KeyPath(*k);
        for (int i = 0; i < k->Count; ++i) {
            const std::string where = KeyPath(*k) + "\\" + ReadName(*k, i);
            SCOPED_TRACE(where);
            // valueKind tells how the value was stored: integers and booleans must be Integer,
            // text and number text String, and doubles Binary.
            const platform::ValueKind kind = reg.valueKind(ReadName(*k, i));
            const int32_t n = k->Integers ? k->Integers[i] : k->Integer;
            switch (k->Type) {
            case TType::Integer:
                EXPECT_EQ(kind, platform::ValueKind::Integer);
                EXPECT_EQ(Read(reg, static_cast<const TIntegerKey&>(*k), i), n);
                if (k->Place == TPlace::Store) {
                    EXPECT_EQ(Read(store, static_cast<const TIntegerKey&>(*k), i), n);
                }
                break;
            case TType::Boolean:
                EXPECT_EQ(kind, platform::ValueKind::Integer);
                // A Boolean is checked through readInteger against its raw 0 or 1 default, since
                // it is stored as an integer.
                EXPECT_EQ(reg.readInteger(ReadName(*k, i)), n);
                if (k->Place == TPlace::Store) {
                    EXPECT_EQ(Read(store, static_cast<const TBooleanKey&>(*k), i), n != 0);
                }
                break;
            case TType::Text:
                EXPECT_EQ(kind, platform::ValueKind::String);
                EXPECT_EQ(Read(reg, static_cast<const TTextKey&>(*k), i), k->Text);
                if (k->Place == TPlace::Store) {
                    EXPECT_EQ(Read(store, static_cast<const TTextKey&>(*k), i), k->Text);
                }
                break;
            case TType::NumberText:
                EXPECT_EQ(kind, platform::ValueKind::String);
                // A number default is read only through the store, where alone it was written, and
                // compared as text, so "0.2" must come back as "0.2".
                EXPECT_EQ(Read(store, static_cast<const TNumberTextKey&>(*k), i), k->Text);
                break;
            case TType::FloatAsFound:
                EXPECT_EQ(kind, platform::ValueKind::Binary);
                // The double is compared with ==, so the stored binary value must give back
                // exactly the double that was written.
                EXPECT_EQ(Read(reg, static_cast<const TFloatKey&>(*k), i), k->Float);
                break;
            }
        }
    }
}
