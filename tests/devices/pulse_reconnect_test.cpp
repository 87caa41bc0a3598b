// A sound server that goes away and comes back (restarted by an update or a
// new log-in) is found again by the backend the program made at start: the
// first open after it returns reaches it, with no restart of the program.
#include "devices/pulse_backend.h"
#include "support/required_tools.h"
#include "support/temporary_folder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class PrivateServer {
public:
    explicit PrivateServer(std::string folder)
        : folder_(std::move(folder))
    {
    }
    ~PrivateServer() { stop(); }
    bool start()
    {
        std::string command = std::string(pulseScript) + " start '" + folder_ + "' >/dev/null";
        running_ = std::system(command.c_str()) == 0;
        return running_;
    }
    void stop()
    {
        if (!running_)
            return;
        std::string command = std::string(pulseScript) + " stop '" + folder_ + "' >/dev/null 2>&1";
        [[maybe_unused]] int ignored = std::system(command.c_str());
        running_ = false;
    }
    std::string address() const { return "unix:" + folder_ + "/native"; }

private:
    std::string folder_;
    bool running_ = false;
};

// Asks until the backend's answer is reached or the time is up.
bool reachesServerWithin(PulseBackend& backend, bool reached, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (backend.probe("", false) == reached)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(PulseReconnect, AServerThatComesBackIsReachedAgain)
{
    SKIP_WITHOUT(requireTool("pulseaudio"));
    TemporaryFolder folder;
    PrivateServer server(folder.path() + "/server");
    ASSERT_TRUE(server.start());
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    std::unique_ptr<PulseBackend> backend = PulseBackend::connect();
    ASSERT_TRUE(backend);
    ASSERT_TRUE(backend->probe("", false));

    server.stop();
    ASSERT_TRUE(reachesServerWithin(*backend, false, std::chrono::seconds(5)));
    EXPECT_EQ(backend->lastOpenFailure().reason, "the sound server has gone");

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(reachesServerWithin(*backend, true, std::chrono::seconds(10)));
    DeviceFormat format { 44100, 2, 16 };
    EXPECT_TRUE(backend->openOutput("", format, 44100 * 4, 0.2));
    EXPECT_TRUE(backend->openCapture("", format, 44100 * 4));
    ::unsetenv("PULSE_SERVER");
}

} // namespace
