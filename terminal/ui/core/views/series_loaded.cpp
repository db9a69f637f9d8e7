/*
 * After a set is read, takes the captions of the two optional channels and the oxygen flags of the
 * OS channels from the set's .INI file. The sensor flags are derived before the descriptors are
 * reset and again afterwards, once the IsOx keys may have changed MeasHeader.SensorMask.
 */
#include "terminal/ui/core/views/series_loaded.h"

#include <string>

#include "platform/inifile.h"
#include "terminal/comm/download_repair.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/set_ini.h"

using namespace kvdata;
using namespace kvcomm;

namespace kvui {

namespace {

void readChannel(const platform::IniFile& ini, const char* section, TParamDescriptor& d, TSensorMask os,
                 TSensorMask oxBit)
{
    // The current descriptor values are the defaults, so keys missing from the file keep the
    // built-in texts.
    d.Name = FirstChars(ini.ReadString(section, IniHeading, d.Name), 20);
    d.ShortName = FirstChars(ini.ReadString(section, IniShortHeading, d.ShortName), 20);
    TSensorMask mask = MeasHeader.SensorMask;
    // IsOx is read only when the header marks the channel as OS. Its default is the current oxygen
    // bit, and the result is written back into the header's mask.
    if (mask & os) {
        const bool ox = ini.ReadBool(section, IniIsOx, (mask & oxBit) != 0);
        mask = ox ? (mask | oxBit) : (mask & ~oxBit);
        MeasHeader.SensorMask = mask;
    }
    if (d.ShortName.empty())
        d.ShortName = d.Name == "Optional" ? std::string("Opt") : d.Name;
    d.UnitText = FirstChars(ini.ReadString(section, IniUnit, d.UnitText), 20);
}

} // namespace

void TakeSetSettings()
{
    UpdateSensorFlags(MeasFileBase);
    // The descriptors are reset on every call, so names from a previously opened set do not carry
    // over.
    Opt1Custom = BuiltInParamDescriptor(piOptional);
    Opt2Custom = BuiltInParamDescriptor(piOptional2);
    // Without a file base no lookup is made; an empty name from FindFileCaseless keeps the
    // built-in descriptors.
    const std::string name = MeasFileBase.empty() ? std::string() : FindFileCaseless(MeasFileBase + ".INI");
    if (!name.empty()) {
        const platform::IniFile ini(name);
        readChannel(ini, IniChannel1, Opt1Custom, smOS1, smOS1IsOx);
        readChannel(ini, IniChannel2, Opt2Custom, smOS2, smOS2IsOx);
    }
    UpdateSensorFlags(MeasFileBase);
}

} // namespace kvui
