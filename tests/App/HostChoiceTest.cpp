#include "App/HostChoice.h"

#include <gtest/gtest.h>

// Which host a launch runs on.

TEST(HostChoiceTest, OnlyDevelopmentLaunchesRunTheSimulatedHost)
{
    using Host = HostChoice::Host;
    struct Case
    {
        const char *named; // TESSARYN_HOST, or null for unset
        bool development;
        bool scenario;
        Host expected;
        bool complains;
    };
    const Case cases[] = {
        {nullptr, false, false, Host::desktop, false},
        // A user's launch never runs on stand-ins, whatever its environment says.
        {"simulated", false, false, Host::desktop, false},
        {nullptr, false, true, Host::desktop, false},
        {nullptr, true, false, Host::desktop, false},
        {nullptr, true, true, Host::simulated, false},
        {"simulated", true, false, Host::simulated, false},
        // A scenario scripts the simulated host, so it wins over a named desktop host.
        {"linux", true, true, Host::simulated, false},
        {"linux", true, false, Host::desktop, false},
        {"mac", true, false, Host::desktop, true},
    };
    for (const Case &c : cases) {
        QProcessEnvironment environment;
        if (c.named)
            environment.insert(HostChoice::variable(), QString::fromLatin1(c.named));
        QString error;
        EXPECT_EQ(HostChoice::choose(environment, c.development, c.scenario, &error), c.expected)
            << (c.named ? c.named : "(unset)") << " development " << c.development << " scenario " << c.scenario;
        EXPECT_EQ(!error.isEmpty(), c.complains) << error.toStdString();
    }
}
