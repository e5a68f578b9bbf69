/*
 * Settles whether features behind the private-integrations switch may run: the preference counts
 * just where the host offers the switch.
 */
#include "Store/PrivateIntegrations.h"

#include "Models/Preferences.h"
#include "Platform/HostStatus.h"
#include "Platform/Platform.h"

bool PrivateIntegrations::offered(const Platform &platform)
{
    return !platform.hostStatus || platform.hostStatus->hasPrivateIntegrations();
}

bool PrivateIntegrations::allowed(const Preferences &preferences, const Platform &platform)
{
    return preferences.enablePrivateAPIs || !offered(platform);
}
