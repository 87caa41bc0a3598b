// ALSA's own reason for a device that cannot be opened reaches the caller
// (not only the standard error): a configuration without a "default" PCM.
#include "devices/alsa_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

TEST(AlsaBackend, AnUnknownPcmIsNamedWithAlsasReason)
{
    char path[] = "/tmp/ostrevan-alsa-XXXXXX.conf";
    int descriptor = ::mkstemps(path, 5);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    ::setenv("ALSA_CONFIG_PATH", path, 1);
    AlsaBackend backend;
    struct Row {
        const char* id;
        const char* device;
    } rows[] = { { "", "default" }, { "nosuchpcm", "nosuchpcm" } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        EXPECT_FALSE(backend.probe(row.id, false));
        AudioBackend::OpenFailure failure = backend.lastOpenFailure();
        EXPECT_EQ(failure.device, row.device);
        EXPECT_NE(failure.reason.find(std::string("Unknown PCM ") + row.device), std::string::npos) << failure.reason;
    }
    ::unsetenv("ALSA_CONFIG_PATH");
    std::remove(path);
}
