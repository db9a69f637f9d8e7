#pragma once
// Common ground of the remote read-out tests: loopback servers started from
// the Python scripts in fixtures/ (a web server playing the stations, an FTP
// server over a folder), a fake clock for the schedules, a driver that runs
// the one-second poll until a station's read is complete, a full disk played
// by a file-size limit, and the bytes of every file in a folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/script_server.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/date_time.h"

namespace remotetest {

inline const char* Python = "/usr/bin/python3";

inline std::string fixture(const std::string& name)
{
    return (kvtest::sourceDir() / "tests/terminal/comm/remote/fixtures" / name).string();
}

// A Python server script from fixtures/.
inline std::unique_ptr<kvtest::ScriptServer> startScript(std::vector<std::string> args)
{
    args.insert(args.begin(), Python);
    return std::make_unique<kvtest::ScriptServer>(args);
}

// The paths the station server logged (fixtures/station_http_server.py), in
// order; the log starts afresh.
inline std::vector<std::string> takeRequests(const std::filesystem::path& log)
{
    std::vector<std::string> out;
    std::ifstream f(log);
    std::string line;
    while (std::getline(f, line))
        out.push_back(line.substr(0, line.find('\t')));
    f.close();
    std::filesystem::remove(log);
    return out;
}

using FullDisk = kvtest::FileSizeLimit;

// Every file below the folder (paths relative to it) with its bytes; a folder
// shows as its path with a "/" and no bytes.
inline std::map<std::string, std::string> folderBytes(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string rel = std::filesystem::relative(e.path(), folder).string();
        if (e.is_directory())
            out[rel + "/"] = "";
        else
            out[rel] = kvtest::readFileBytes(e.path());
    }
    return out;
}

inline kvdata::TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return kvdata::EncodeDate(y, mo, d) + kvdata::EncodeTime(h, mi, s, 0);
}

inline std::string stamp(kvdata::TDateTime t)
{
    int y, mo, d, h, mi, s, ms;
    kvdata::DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return b;
}

// A component on a fake clock whose files go to a temporary folder.
struct Reader {
    kvcomm::TQrTCPread read;
    kvdata::TDateTime now = at(2024, 5, 10, 10, 30);
    uint32_t lamp = 0;
    std::string label;
    std::string folder;
    int changes = 0, polled = 0, broadcasts = 0;

    explicit Reader(const std::string& stationFolder) : folder(stationFolder)
    {
        read.Now = [this] { return now; };
        read.NowUtc = [this] { return now; };
        read.PollActive = true;
        read.OnChange = [this] { ++changes; };
        read.OnPolled = [this] { ++polled; };
        read.OnBroadcast = [this](int32_t code) {
            EXPECT_EQ(code, 13);
            ++broadcasts;
        };
    }

    kvcomm::TCPlogStnArrRec& add(uint8_t type, const std::string& name, int httpPort)
    {
        kvcomm::TCPlogStnArrRec s;
        s.StnType = type;
        s.StnName = name;
        s.StnPrefix = name;
        s.StnUrl = "127.0.0.1";
        s.StnFolder = folder + "/";
        s.StnActive = 1;
        s.StnInterval = -1;
        kvcomm::TQrTCPread::InitStationData(s);
        read.Stations.push_back(s);
        read.HttpPort = httpPort;
        return read.Stations.back();
    }

    void poll() { read.PollNext(lamp, label, folder + "/"); }

    // Polls (the clock standing still) until the station's read is complete:
    // it was started and nothing is in progress any more.
    void readOnce()
    {
        const int before = polled + changes;
        poll();
        ASSERT_TRUE(read.ReadInProgress()) << "no station was due";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (read.ReadInProgress()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the read did not end";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            poll();
        }
        EXPECT_GT(polled + changes, before);
    }
};

} // namespace remotetest
