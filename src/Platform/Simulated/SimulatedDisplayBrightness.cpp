/*
 * Simulates reading and writing display brightness, together with the key taps that listen for
 * brightness keys. The library and tap objects handed out keep a reference to their owner and
 * consult its state on use, so the owner must outlive them. Levels come from the stored state
 * first and from the display list otherwise. Events go from the owner to the registered taps, and
 * each tap decides whether its handler sees them. A scenario is parsed into a copy of the state,
 * which replaces the current one as a whole.
 */
#include "Platform/Simulated/SimulatedDisplayBrightness.h"

#include "Platform/ActiveDisplays.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// What a display without a level answers.
constexpr int NoLevelStatus = 1001;

// Reads an optional status number. An absent key counts as success and leaves *out alone, so the
// caller's present value stays.
bool readStatus(const QJsonObject &object, const QString &key, int *out, QString *error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    // The range is checked before the cast because converting a double that does not fit into int
    // is undefined. For example, 3.5 fails as its floor is 3, and 2147483648 fails as one above
    // the largest int.
    const double number = value.toDouble(0.5);
    if (!value.isDouble() || std::floor(number) != number || number < -2147483648.0 || number > 2147483647.0) {
        *error = QStringLiteral("\"%1\" must be a whole number").arg(key);
        return false;
    }
    *out = int(number);
    return true;
}

} // namespace

// A view of the owner without state of its own. A library loaded earlier therefore follows later
// state changes, and several libraries see each other's writes.
class SimulatedDisplayBrightness::Library final : public DisplayBrightnessLibrary
{
public:
    explicit Library(SimulatedDisplayBrightness &owner) : m_owner(owner) { }

    int getBrightness(quint32 display, float *level) override
    {
        // On failure *level is left unwritten, so callers must check the status before they use
        // it.
        const std::optional<double> found = m_owner.level(display);
        if (!found)
            return NoLevelStatus;
        *level = float(*found);
        return 0;
    }
    bool hasSetBrightness() const override { return m_owner.m_state.interface == Interface::full; }
    int setBrightness(quint32 display, float level) override
    {
        // The scripted write error comes first, so it is reported even for a display that has no
        // level.
        if (m_owner.m_state.writeStatus)
            return m_owner.m_state.writeStatus;
        // A write needs a level to exist already; it cannot give one to a display that reports
        // none.
        if (!m_owner.level(display))
            return NoLevelStatus;
        // The stored level is kept within 0 to 1, so writing 1.4 reads back as 1. For a built-in
        // display without an entry, this insert is what ends the use of the default level.
        m_owner.m_state.levels.insert(display, std::clamp(double(level), 0.0, 1.0));
        return 0;
    }
    bool hasCanChangeBrightness() const override { return m_owner.m_state.interface == Interface::full; }
    bool canChangeBrightness(quint32 display) override { return m_owner.m_state.canChange.value(display, true); }

private:
    SimulatedDisplayBrightness &m_owner;
};

// Adds itself to the owner's list on construction and removes itself on destruction, so the list
// holds just the taps that exist. The caller owns the tap; the owner keeps a plain pointer.
class SimulatedDisplayBrightness::Tap final : public KeyEventTap
{
public:
    Tap(SimulatedDisplayBrightness &owner, std::function<void(const KeyTapEvent &)> handler)
        : m_owner(owner),
          m_handler(std::move(handler))
    {
        m_owner.m_taps.push_back(this);
    }
    ~Tap() override { std::erase(m_owner.m_taps, this); }

    bool attachToMainLoop() override
    {
        // The setting is sampled at this call. Changing tapAttaches later does not detach a tap
        // that is already attached.
        m_attached = m_owner.m_state.tapAttaches;
        return m_attached;
    }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }

    void deliver(const KeyTapEvent &event)
    {
        // Key events need an enabled tap, but other kinds reach any attached one. Without that
        // exception a tap that was just switched off would miss the notice saying so.
        if (m_attached && (m_enabled || event.kind != KeyTapEvent::Kind::systemDefined))
            m_handler(event);
    }

private:
    SimulatedDisplayBrightness &m_owner;
    std::function<void(const KeyTapEvent &)> m_handler;
    bool m_attached = false;
    bool m_enabled = false;
};

SimulatedDisplayBrightness::SimulatedDisplayBrightness(const Displays &displays) : m_displays(displays) { }

SimulatedDisplayBrightness::~SimulatedDisplayBrightness() = default;

std::unique_ptr<DisplayBrightnessLibrary> SimulatedDisplayBrightness::load()
{
    if (m_state.interface == Interface::missing)
        return nullptr;
    return std::make_unique<Library>(*this);
}

// Returns 0 on success. With a scripted error the list is left untouched.
int SimulatedDisplayBrightness::activeDisplays(QList<quint32> *displays) const
{
    if (m_state.listStatus)
        return m_state.listStatus;
    *displays = activeDisplayNumbers(m_displays.screens());
    return 0;
}

std::optional<double> SimulatedDisplayBrightness::level(quint32 display) const
{
    // An entry holding no value still counts as found. A built-in display with such an entry thus
    // reports no level, whereas without an entry it reports 0.75.
    const auto found = m_state.levels.constFind(display);
    if (found != m_state.levels.cend())
        return found.value();
    for (const DisplayDescription &screen : m_displays.screens()) {
        if (screen.id == display)
            return screen.isBuiltIn ? std::optional<double>(BuiltInLevel) : std::nullopt;
    }
    return std::nullopt;
}

std::unique_ptr<KeyEventTap>
SimulatedDisplayBrightness::createListenOnlyTap(std::function<void(const KeyTapEvent &)> handler)
{
    // Without input monitoring there is no tap at all. With it, the new tap is neither attached
    // nor enabled yet, so the caller must do both before key events arrive.
    if (!m_state.inputMonitoring)
        return nullptr;
    return std::make_unique<Tap>(*this, std::move(handler));
}

void SimulatedDisplayBrightness::deliver(const KeyTapEvent &event)
{
    // A handler may end a tap; walk a copy and skip the ones that went.
    const std::vector<Tap *> taps = m_taps;
    for (Tap *tap : taps) {
        if (std::find(m_taps.cbegin(), m_taps.cend(), tap) != m_taps.cend())
            tap->deliver(event);
    }
}

void SimulatedDisplayBrightness::pressBrightnessKey(bool up, bool keyDown)
{
    deliver(KeyTapEvent::specialKey(up ? KeyTapEvent::brightnessUp : KeyTapEvent::brightnessDown, keyDown));
}

void SimulatedDisplayBrightness::disableTapsByTimeout()
{
    // All taps are switched off before the notice goes out, so a handler sees its tap disabled and
    // can enable it again without this loop undoing that.
    for (Tap *tap : m_taps)
        tap->setEnabled(false);
    KeyTapEvent event;
    event.kind = KeyTapEvent::Kind::disabledByTimeout;
    deliver(event);
}

void SimulatedDisplayBrightness::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("brightness"),
        {QStringLiteral("interface"), QStringLiteral("displays"), QStringLiteral("listError"),
         QStringLiteral("writeError"), QStringLiteral("inputMonitoring"), QStringLiteral("tapAttaches")},
        [this](const QJsonObject &object, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
            State next = m_state;
            QString error;
            // The chain stops at the first bad value and reports that one. Values already read
            // went into the local copy, which is dropped on failure.
            if (!SimulationScenario::readChoice(object, QStringLiteral("interface"),
                                                {std::pair(QStringView(u"full"), Interface::full),
                                                 std::pair(QStringView(u"readOnly"), Interface::readOnly),
                                                 std::pair(QStringView(u"missing"), Interface::missing)},
                                                &next.interface, &error, SimulationScenario::Listing::bare)
                || !readStatus(object, QStringLiteral("listError"), &next.listStatus, &error)
                || !readStatus(object, QStringLiteral("writeError"), &next.writeStatus, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("inputMonitoring"), &next.inputMonitoring,
                                                 &error)
                || !SimulationScenario::readBool(object, QStringLiteral("tapAttaches"), &next.tapAttaches, &error))
                return Parsed::failure(error);
            if (object.contains(QStringLiteral("displays"))) {
                const QJsonValue list = object.value(QStringLiteral("displays"));
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"displays\" must be a list"));
                // A given list replaces all earlier levels and canChange values, including levels
                // that were written through the library.
                next.levels.clear();
                next.canChange.clear();
                for (const QJsonValue &entry : list.toArray()) {
                    const QJsonObject display = entry.toObject();
                    SimulationScenario::collectUnknownKeys(
                        display, {QStringLiteral("id"), QStringLiteral("level"), QStringLiteral("canChange")},
                        QStringLiteral("displays[]."), unknownKeys);
                    // The checks make the casts to quint32 below exact: a missing id becomes -1
                    // and fails, as do 1.5 and 4294967296.
                    const double id = display.value(QStringLiteral("id")).toDouble(-1);
                    if (!entry.isObject() || !display.value(QStringLiteral("id")).isDouble() || id < 0
                        || id > 4294967295.0 || std::floor(id) != id)
                        return Parsed::failure(
                            QStringLiteral("each of \"displays\" needs an \"id\" from 0 to 4294967295"));
                    // Null and absent differ here. Null stores an entry without a level, while an
                    // absent level stores nothing, so a built-in display falls back to its
                    // default.
                    const QJsonValue level = display.value(QStringLiteral("level"));
                    if (level.isNull())
                        next.levels.insert(quint32(id), std::nullopt);
                    else if (level.isDouble() && std::isfinite(level.toDouble()))
                        next.levels.insert(quint32(id), level.toDouble());
                    else if (!level.isUndefined())
                        return Parsed::failure(QStringLiteral("a display's \"level\" must be a number or null"));
                    bool canChange = true;
                    if (!SimulationScenario::readBool(display, QStringLiteral("canChange"), &canChange, &error))
                        return Parsed::failure(error);
                    next.canChange.insert(quint32(id), canChange);
                }
            }
            return Parsed::ok([this, next] { m_state = next; });
        });
}
