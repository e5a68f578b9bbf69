#pragma once

#include "Models/SystemState.h"

class SessionMonitor;
class SystemAudioEvidence;

// The lock part of the system snapshot: whether the screen is locked, known only inside the
// active, logged-in session and with the private integrations allowed; an announcement or a
// session change confirms or drops what is known.
class SystemLockState final
{
public:
    // `session` may be null; it and `evidence` must outlive the reader.
    SystemLockState(SessionMonitor *session, SystemAudioEvidence &evidence) : m_session(session), m_evidence(evidence)
    {
    }

    void read(SystemState &next, bool privateAPIs) const;
    // The login session is the active console session.
    bool hasActiveLoginSession() const;

    // An announcement from the active session: the lock state is known to be `locked`.
    static void confirm(SystemState &next, bool locked);
    // A session transition: the lock state must be confirmed again.
    static void invalidate(SystemState &next);

private:
    SessionMonitor *m_session;
    SystemAudioEvidence &m_evidence;
};
