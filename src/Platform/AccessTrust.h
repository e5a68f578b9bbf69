#pragma once

// Whether the user lets this program watch what other programs show and the keys they are sent
// (the access the notification mirror and the key tap need), and the request for it. A host with
// nothing to grant answers yes. Main thread only.
class AccessTrust
{
public:
    virtual ~AccessTrust() = default;

    // Whether access is granted now.
    virtual bool isProcessTrusted() const = 0;
    // Asks the user with the host's prompt when access is not granted. The answer comes later
    // through isProcessTrusted(); this returns access as it stands.
    virtual bool requestTrust() = 0;

protected:
    AccessTrust() = default;
    AccessTrust(const AccessTrust &) = default;
    AccessTrust &operator=(const AccessTrust &) = default;
};
