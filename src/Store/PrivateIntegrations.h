#pragma once

struct Preferences;
struct Platform;

// The private-integrations switch governs only a host's undocumented system interfaces. A host
// without any (the Linux desktop's session lock, Bluetooth batteries, backlight and notification
// server are public services) does not offer the switch, and the features behind it run whatever
// value the preferences file keeps.
namespace PrivateIntegrations {

// Whether the host has interfaces the switch governs; a platform that does not say has them.
bool offered(const Platform &platform);
// Whether the features behind the switch may run.
bool allowed(const Preferences &preferences, const Platform &platform);

} // namespace PrivateIntegrations
