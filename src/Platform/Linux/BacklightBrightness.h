#pragma once

#include "Platform/ActiveDisplays.h"
#include "Platform/DisplayBrightness.h"

#include <QtCore/QString>

#include <optional>

class LogindSession;

// Display brightness from the kernel's backlight class (/sys/class/backlight/<device>), written
// through logind's SetBrightness on this session, which needs no privileges and no helper.
//
// Which display a backlight lights: the kernel does not say. One backlight is chosen (firmware
// over platform over raw interfaces, as the kernel advises, then by name: laptops often offer a
// firmware and a raw interface for the same panel), and it belongs to the built-in display (the
// one on an internal connector, lowest number first). When no display is recognisably built in
// and exactly one display is active, it is that one. Every other display reports no level.
//
// The displays are listed from `screens` (Qt's screens).
// Every file under the root is outside input: only small regular files are read, and their
// numbers are checked.
class BacklightBrightness final : public DisplayBrightness
{
public:
    // One backlight interface.
    struct Device
    {
        QString name;
        quint32 maximum = 0;
        bool operator==(const Device &) const = default;
    };

    static QString systemRoot() { return QStringLiteral("/sys/class/backlight"); }

    // `root` is the backlight class folder. Everything given must outlive this and every library
    // it loads.
    BacklightBrightness(const QString &root, const Displays &screens, LogindSession &logind);

    std::unique_ptr<DisplayBrightnessLibrary> load() override;
    int activeDisplays(QList<quint32> *displays) const override
    {
        *displays = activeDisplayNumbers(m_screens.screens());
        return 0;
    }
    // The brightness keys reach the program as the host's hardware keys, never through a tap.
    bool preflightListenEventAccess() const override { return false; }
    std::unique_ptr<KeyEventTap> createListenOnlyTap(std::function<void(const KeyTapEvent &)>) override
    {
        return nullptr;
    }

    // The backlight in use now; none when the machine has none.
    std::optional<Device> device() const { return chooseDevice(m_root); }
    // The display the backlight lights, by the rule above; none when no display qualifies.
    std::optional<quint32> backlitDisplay() const;

    static std::optional<Device> chooseDevice(const QString &root);
    static std::optional<quint32> backlitDisplay(const QList<DisplayDescription> &screens);
    // A number as the kernel writes one into an attribute file ("937\n"); none for anything else.
    static std::optional<quint32> attributeNumber(const QByteArray &text);

private:
    class Library;

    QString m_root;
    const Displays &m_screens;
    LogindSession &m_logind;
};
