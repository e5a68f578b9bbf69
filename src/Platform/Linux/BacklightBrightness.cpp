/*
 * Turns a backlight folder into a brightness level between 0 and 1 for one display. Loading picks
 * a device and its maximum once and hands them to a Library, which reads the level from the
 * device's file and sends writes to logind. Which display the device lights is worked out again on
 * each call from the current screen list, so calls for another display fail even after screens
 * change. Library calls answer with 0 or an errno code.
 */
#include "Platform/Linux/BacklightBrightness.h"

#include "Platform/Linux/LinuxRegularFile.h"
#include "Platform/Linux/LogindSession.h"

#include <QtCore/QDir>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// sysfs attributes are one page at most.
constexpr qint64 AttributeLimit = 4096;
// More backlights than any machine has; a stranger folder is not walked further.
constexpr int BacklightLimit = 64;

std::optional<QByteArray> attribute(const QString &root, const QString &device, const char *name)
{
    return LinuxRegularFile::read(root + QLatin1Char('/') + device + QLatin1Char('/') + QLatin1StringView(name),
                                  AttributeLimit);
}

// A device name that logind accepts and that names one folder entry, nothing more.
bool plainDeviceName(const QString &name)
{
    return !name.isEmpty() && name.size() <= 64 && !name.startsWith(QLatin1Char('.'))
        && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
               // isLetterOrNumber also accepts letters outside ASCII, hence the limit below 128. A
               // slash is not in the set, so a name cannot lead into another folder.
               return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_' || c == u'-' || c == u'.' || c == u':';
           });
}

// The kernel's advice: firmware interfaces over platform ones over raw registers.
int interfaceRank(const std::optional<QByteArray> &type)
{
    // A missing or unknown type ranks last but does not rule the device out.
    const QByteArray kind = type.value_or(QByteArray()).trimmed();
    if (kind == "firmware")
        return 0;
    if (kind == "platform")
        return 1;
    if (kind == "raw")
        return 2;
    return 3;
}

} // namespace

// Holds a reference to the BacklightBrightness that loaded it and reads its root, screens and
// logind session on each call, so it must not outlive it.
class BacklightBrightness::Library final : public DisplayBrightnessLibrary
{
public:
    Library(BacklightBrightness &owner, Device device) : m_owner(owner), m_device(std::move(device)) { }

    // Leaves *level untouched on failure. A file holding 468 with a maximum of 937 gives about
    // 0.499. The division is sound because the maximum is never 0: chooseDevice skips such devices
    // and load falls back to 1.
    int getBrightness(quint32 display, float *level) override
    {
        if (litDisplay() != display)
            return ENODEV;
        const std::optional<QByteArray> text = attribute(m_owner.m_root, m_device.name, "brightness");
        const std::optional<quint32> value = text ? attributeNumber(*text) : std::nullopt;
        if (!value || *value > m_device.maximum)
            return EIO;
        *level = float(double(*value) / double(m_device.maximum));
        return 0;
    }
    bool hasSetBrightness() const override { return true; }
    int setBrightness(quint32 display, float level) override
    {
        if (litDisplay() != display)
            return ENODEV;
        // Clamping does not remove a NaN, and rounding one gives no defined number, so it is
        // refused first.
        if (!std::isfinite(level))
            return EINVAL;
        // Levels outside 0 to 1 are pulled to the nearest end. With a maximum of 937, a level of
        // 0.5 gives 468.5, which rounds to 469.
        const auto value = quint32(std::lround(std::clamp(double(level), 0.0, 1.0) * m_device.maximum));
        return m_owner.m_logind.setBrightness(QStringLiteral("backlight"), m_device.name, value) ? 0 : ENOTCONN;
    }
    bool hasCanChangeBrightness() const override { return true; }
    // Writes go through logind, so they need this session as logind knows it.
    bool canChangeBrightness(quint32 display) override { return litDisplay() == display && m_owner.m_logind.isLive(); }

private:
    // None when load found no backlight. An empty optional equals no display number, so the
    // comparisons in the callers then fail for every display.
    std::optional<quint32> litDisplay() const
    {
        if (m_device.name.isEmpty())
            return std::nullopt;
        return BacklightBrightness::backlitDisplay(m_owner.m_screens.screens());
    }

    BacklightBrightness &m_owner;
    // Chosen once per load: its maximum never changes, so a read is one file.
    const Device m_device;
};

BacklightBrightness::BacklightBrightness(const QString &root, const Displays &screens, LogindSession &logind)
    : m_root(root),
      m_screens(screens),
      m_logind(logind)
{
}

std::unique_ptr<DisplayBrightnessLibrary> BacklightBrightness::load()
{
    // Without a backlight the interface still loads: the displays then report no level.
    const std::optional<Device> chosen = chooseDevice(m_root);
    // The empty name marks the absence of a device for litDisplay, and the maximum of 1 keeps the
    // divisor valid.
    return std::make_unique<Library>(*this, chosen.value_or(Device{QString(), 1}));
}

std::optional<quint32> BacklightBrightness::backlitDisplay() const
{
    // This looks through the folder anew, so the answer may differ from the device a Library
    // loaded earlier holds.
    if (!device())
        return std::nullopt;
    return backlitDisplay(m_screens.screens());
}

std::optional<BacklightBrightness::Device> BacklightBrightness::chooseDevice(const QString &root)
{
    QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (names.size() > BacklightLimit)
        names.resize(BacklightLimit);
    std::optional<Device> best;
    int bestRank = 0;
    for (const QString &name : std::as_const(names)) {
        if (!plainDeviceName(name))
            continue;
        const std::optional<QByteArray> maximumText = attribute(root, name, "max_brightness");
        const std::optional<quint32> maximum = maximumText ? attributeNumber(*maximumText) : std::nullopt;
        // A maximum of 0 offers no range and would later be divided by.
        if (!maximum || *maximum == 0)
            continue;
        const int rank = interfaceRank(attribute(root, name, "type"));
        // Names come sorted, so the first of a rank wins.
        if (!best || rank < bestRank) {
            // A lower rank replaces an earlier choice: a raw device (2) followed by a firmware one
            // (0) ends with the firmware one, while a second firmware device changes nothing.
            best = Device{name, *maximum};
            bestRank = rank;
        }
    }
    return best;
}

std::optional<quint32> BacklightBrightness::backlitDisplay(const QList<DisplayDescription> &screens)
{
    // A built-in display is taken whether or not it is active. Number 0 is passed over in both
    // loops.
    std::optional<quint32> builtIn;
    for (const DisplayDescription &screen : screens) {
        if (screen.isBuiltIn && screen.id != 0 && (!builtIn || screen.id < *builtIn))
            builtIn = screen.id;
    }
    if (builtIn)
        return builtIn;
    std::optional<quint32> only;
    for (const DisplayDescription &screen : screens) {
        if (screen.id == 0 || !screen.isOnline || !screen.isActive)
            continue;
        // With a second active display there is no telling which one the backlight lights, so none
        // is better than a guess.
        if (only)
            return std::nullopt;
        only = screen.id;
    }
    return only;
}

std::optional<quint32> BacklightBrightness::attributeNumber(const QByteArray &text)
{
    QByteArray digits = text;
    if (digits.endsWith('\n'))
        digits.chop(1);
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit conversion below.
    // The range check then catches values such as 4294967296, which has ten digits but is one too
    // large. Signs, inner spaces and a second newline are refused here.
    if (digits.isEmpty() || digits.size() > 10
        || !std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const qulonglong value = digits.toULongLong();
    if (value > 0xffffffffULL)
        return std::nullopt;
    return quint32(value);
}
