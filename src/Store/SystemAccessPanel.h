#pragma once

#include "Store/AccessRow.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// The access the system overlays need (the hardware keys, Bluetooth, Do Not Disturb), what each
// reports, and the requests the settings send. The store answers for the running application; a
// test answers with plain values. A refused request shows only in the readings published
// afterwards.
class SystemAccessPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemAccessPanel)
public:
    ~SystemAccessPanel() override = default;

    // --- Hardware keys
    // Why this session keeps its keys to itself; none where they can be taken over.
    virtual std::optional<QString> keysUnavailableOnSession() const = 0;
    // The sentence under the switch: why the session keeps its keys, else how the takeover goes.
    virtual QString keysStatus() const = 0;
    virtual void requestKeyAccess() = 0;

    // --- Bluetooth and Do Not Disturb
    virtual AccessRow bluetoothAccess() const = 0;
    virtual bool isRequestingBluetoothAccess() const = 0;
    virtual void requestBluetoothAccess() = 0;
    virtual AccessRow focusAccess() const = 0;
    virtual bool isRequestingFocusAccess() const = 0;
    virtual void requestFocusAccess() = 0;
    // The last problem of reading the system or of a request.
    virtual std::optional<QString> lastError() const = 0;

Q_SIGNALS:
    void changed();
    // The mirroring of desktop notifications changed its status (see Store::mirroringStatus()).
    void mirroringChanged();

protected:
    explicit SystemAccessPanel(QObject *parent) : QObject(parent) { }
};
