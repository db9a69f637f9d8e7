#pragma once
// Common ground of the remote read-out tests: loopback servers started from
// the Python scripts in fixtures/ (a web server playing the stations, an FTP
// server over a folder), a fake clock for the schedules, and a driver that
// runs the one-second poll until a station's read is complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/date_time.h"

extern char** environ;

namespace remotetest {

inline const char* Python = "/usr/bin/python3";

inline std::string fixture(const std::string& name)
{
    return (kvtest::sourceDir() / "tests/terminal/comm/remote/fixtures" / name).string();
}

// A server process that prints its port on its first output line; stopped
// when the object goes.
class ScriptServer {
public:
    explicit ScriptServer(const std::vector<std::string>& args)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(Python));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, Python, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + args.front());
        }
        FILE* f = fdopen(out[0], "r");
        char line[32] = {};
        const bool got = f && std::fgets(line, sizeof line, f);
        if (f)
            std::fclose(f);
        if (!got)
            throw std::runtime_error(args.front() + " did not start");
        port_ = std::stoi(line);
    }
    ~ScriptServer()
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

inline TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
}

inline std::string stamp(TDateTime t)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return b;
}

// A component on a fake clock whose files go to a temporary folder.
struct Reader {
    TQrTCPread read;
    TDateTime now = at(2024, 5, 10, 10, 30);
    uint32_t lamp = 0;
    std::string label;
    std::string folder;
    int changes = 0, polled = 0, broadcasts = 0;

    explicit Reader(const std::string& stationFolder) : folder(stationFolder)
    {
        read.Now = [this] { return now; };
        read.PollActive = true;
        read.OnChange = [this] { ++changes; };
        read.OnPolled = [this] { ++polled; };
        read.OnBroadcast = [this](int32_t code) {
            EXPECT_EQ(code, 13);
            ++broadcasts;
        };
    }

    TCPlogStnArrRec& add(uint8_t type, const std::string& name, int httpPort)
    {
        TCPlogStnArrRec s;
        s.StnType = type;
        s.StnName = name;
        s.StnPrefix = name;
        s.StnUrl = "127.0.0.1";
        s.StnFolder = folder + "/";
        s.StnActive = 1;
        s.StnInterval = -1;
        TQrTCPread::InitStationData(s);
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
