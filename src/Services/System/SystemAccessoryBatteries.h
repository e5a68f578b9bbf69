#pragma once

#include "Models/SystemState.h"
#include "Platform/Bluetooth.h"

#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

class AccessoryBatteries;
class SystemAudioEvidence;

// The batteries of connected Bluetooth accessories, as their drivers report them: each connected
// device's overall, left, right and case levels, matched by hardware address.
class SystemAccessoryBatteries final
{
public:
    // The capability area these readings are explained under.
    static QString area();
    // A hardware address as 12 lower-case hexadecimal digits, without separators; none when
    // the text is no address.
    static std::optional<QString> normalizedBluetoothAddress(const QString &text);
    // `batteries` may be null; it and `evidence` must outlive the reader.
    SystemAccessoryBatteries(AccessoryBatteries *batteries, SystemAudioEvidence &evidence)
        : m_batteries(batteries),
          m_evidence(evidence)
    {
    }

    // Reads the batteries of `devices` (device key to device) into `next`, with the capability
    // message that explains them; only with the private integrations allowed.
    void read(const QMap<QString, BluetoothDeviceRef> &devices, bool privateAPIs, SystemState &next) const;

private:
    AccessoryBatteries *m_batteries;
    SystemAudioEvidence &m_evidence;
};
