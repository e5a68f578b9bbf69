#pragma once

#include "Base/BundleInfo.h"
#include "Models/SystemState.h"

#include <QtCore/QObject>

class FocusStatus;
class SystemAudioEvidence;
class SystemReadHost;

// The Focus part of the system snapshot: whether Focus is on, as far as the permission lets it
// be read, and the request for that permission, made only from the settings window.
class SystemFocus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemFocus)
public:
    // `focus` may be null; it, `evidence` and `host` must outlive the reader. `bundle` says
    // whether the request may be made (its usage description).
    SystemFocus(FocusStatus *focus, BundleInfo bundle, SystemAudioEvidence &evidence, SystemReadHost &host,
                QObject *parent = nullptr);

    void read(SystemState &next);
    // Asks for the permission; the outcome is read and its error line set.
    void requestAccess();
    // Published: a request is waiting for its answer.
    bool isRequesting() const { return m_isRequesting; }
    // Monitoring stopped: an answer still to come is dropped.
    void stop() { setRequesting(false); }

Q_SIGNALS:
    void objectWillChange();
    void isRequestingChanged(bool requesting);

private:
    void setRequesting(bool requesting);

    FocusStatus *m_focus;
    BundleInfo m_bundle;
    SystemAudioEvidence &m_evidence;
    SystemReadHost &m_host;
    bool m_isRequesting = false;
};
