/*
 * Plays the session's side of the special keys: it offers each event to the active taps, then to
 * the listen-only side in the brightness service, and at last changes the volume, mute or
 * brightness itself. Taps enter themselves in m_taps and leave it when destroyed, and deliver() is
 * the one way events reach them. The levels live in the audio and brightness services, so a change
 * here copies their state, edits it and sets it again. A scenario is first parsed in full and then
 * played through the same press(), deliver() and disableTaps() that tests can call.
 */
#include "Platform/Simulated/SimulatedHardwareKeys.h"

#include "Platform/Simulated/SimulatedAccessibility.h"
#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedDisplayBrightness.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// A sixteenth is exact in binary, so sixteen steps up from 0.0 land on 1.0 with no rounding left
// over, also in the float that holds a volume.
constexpr double SystemStep = 1.0 / 16.0;

const std::array<std::pair<const char *, int>, 5> KeyNames{{
    {"soundUp", KeyTapEvent::soundUp},
    {"soundDown", KeyTapEvent::soundDown},
    {"brightnessUp", KeyTapEvent::brightnessUp},
    {"brightnessDown", KeyTapEvent::brightnessDown},
    {"mute", KeyTapEvent::mute},
}};

// Each value is a bit of its own, so a press combines its modifiers with OR: shift and command
// give 0x120000.
const std::array<std::pair<const char *, quint64>, 7> ModifierNames{{
    {"capsLock", 0x10000},
    {"shift", 0x20000},
    {"control", 0x40000},
    {"option", 0x80000},
    {"command", 0x100000},
    {"help", 0x400000},
    {"function", 0x800000},
}};

// One scripted key event of a scenario.
struct ScriptedKey
{
    int keyCode = 0;
    QString phase;
    quint64 flags = 0;
};

} // namespace

// Holds a reference to its owner and removes itself from the owner's list when destroyed, so the
// owner must outlive the taps it hands out. A new tap is neither attached nor enabled: its user
// has to do both before key events arrive.
class SimulatedHardwareKeys::Tap final : public ActiveKeyTap
{
public:
    Tap(SimulatedHardwareKeys &owner, Handler handler) : m_owner(owner), m_handler(std::move(handler))
    {
        // Placed at the head: the newest tap sees events first.
        m_owner.m_taps.insert(m_owner.m_taps.begin(), this);
    }
    ~Tap() override { std::erase(m_owner.m_taps, this); }

    bool attachToMainLoop() override
    {
        // The state is read at this moment only. A later change of tapAttaches does not detach a
        // tap, but calling this again takes the new value.
        m_attached = m_owner.m_state.tapAttaches;
        return m_attached;
    }
    // There is no result to tell of a refusal, so a caller checks isEnabled() afterwards. With
    // tapEnables false, even a tap that was on goes off.
    void setEnabled(bool enabled) override { m_enabled = enabled && m_owner.m_state.tapEnables; }
    bool isEnabled() const override { return m_enabled; }
    bool isValid() const override { return true; }

    void switchOff() { m_enabled = false; }
    bool receives(const KeyTapEvent &event) const
    {
        // A disabled tap still gets events that are not key events. That is how it learns from
        // disableTaps() that it was switched off.
        return m_attached && (m_enabled || event.kind != KeyTapEvent::Kind::systemDefined);
    }
    Disposition handle(const KeyTapEvent &event) { return m_handler(event); }

private:
    SimulatedHardwareKeys &m_owner;
    Handler m_handler;
    bool m_attached = false;
    bool m_enabled = false;
};

SimulatedHardwareKeys::SimulatedHardwareKeys(SimulatedAudioHardware &audio, SimulatedDisplayBrightness &brightness,
                                             const SimulatedAccessibility &accessibility)
    : m_audio(audio),
      m_brightness(brightness),
      m_accessibility(accessibility)
{
}

SimulatedHardwareKeys::~SimulatedHardwareKeys() = default;

bool SimulatedHardwareKeys::preflightListenEventAccess() const { return m_brightness.preflightListenEventAccess(); }

// The result is the permission as it stands after the request, so it is true for a permission
// granted earlier, even when the simulated user grants nothing now.
bool SimulatedHardwareKeys::requestListenEventAccess()
{
    ++m_inputMonitoringRequests;
    if (m_state.grantsInputMonitoringOnRequest)
        setInputMonitoring(true);
    return preflightListenEventAccess();
}

void SimulatedHardwareKeys::setInputMonitoring(bool granted)
{
    // The whole state is written back, so start from the current one to keep the brightness levels
    // and the other settings.
    SimulatedDisplayBrightness::State state = m_brightness.state();
    state.inputMonitoring = granted;
    m_brightness.setState(state);
}

std::unique_ptr<ActiveKeyTap> SimulatedHardwareKeys::createActiveTap(Handler handler)
{
    // These conditions are checked only when a tap is made. Changing one later leaves the existing
    // taps in the list.
    if (!m_state.tapCreates || m_state.sessionKeepsKeys || !m_accessibility.isProcessTrusted()
        || !preflightListenEventAccess())
        return nullptr;
    return std::make_unique<Tap>(*this, std::move(handler));
}

bool SimulatedHardwareKeys::deliver(const KeyTapEvent &event)
{
    // A handler may end a tap; walk a copy and skip the ones that went.
    const std::vector<Tap *> taps = m_taps;
    for (Tap *tap : taps) {
        // The search must come before receives(): a tap that an earlier handler destroyed is still
        // in the copy, and its pointer may only be compared, not followed.
        if (std::find(m_taps.cbegin(), m_taps.cend(), tap) == m_taps.cend() || !tap->receives(event))
            continue;
        // Consuming counts for key events only, so a notice that the taps were switched off goes
        // on to the older taps too.
        if (tap->handle(event) == Disposition::consume && event.kind == KeyTapEvent::Kind::systemDefined)
            return true;
    }
    // Only key events that no tap consumed get this far. A switch-off notice ends with the active
    // taps and is not logged as handled by the system.
    if (event.kind == KeyTapEvent::Kind::systemDefined) {
        m_brightness.deliver(event);
        applyAsSystem(event);
    }
    return false;
}

bool SimulatedHardwareKeys::press(int keyCode, quint64 flags, bool release)
{
    const bool consumed = deliver(KeyTapEvent::specialKey(keyCode, true, false, flags));
    // The key-up is sent even when the key-down was consumed, and what becomes of it does not
    // alter the result.
    if (release)
        deliver(KeyTapEvent::specialKey(keyCode, false, false, flags));
    return consumed;
}

void SimulatedHardwareKeys::disableTaps(KeyTapEvent::Kind reason)
{
    // Switch off all taps before telling them. A handler may answer the notice with
    // setEnabled(true), and switching off afterwards would undo that.
    for (Tap *tap : m_taps)
        tap->switchOff();
    KeyTapEvent event;
    event.kind = reason;
    deliver(event);
}

void SimulatedHardwareKeys::applyAsSystem(const KeyTapEvent &event)
{
    // A bounded log: a long demo or a benchmark presses keys without end.
    if (m_systemHandled.size() == 256)
        m_systemHandled.removeFirst();
    // Logged ahead of the checks below, so events that change nothing are in the list as well.
    m_systemHandled.append(event);
    if (event.subtype != 8 || event.keyState() != 0x0A)
        return;
    const int key = event.keyCode();
    // A held mute key would otherwise flip the mute on every repeat. Volume and brightness keys do
    // step on with each repeat.
    if (key == KeyTapEvent::mute && event.repeatFlag())
        return;
    if (key == KeyTapEvent::soundUp || key == KeyTapEvent::soundDown || key == KeyTapEvent::mute) {
        SimulatedAudioHardware::State state = m_audio.state();
        for (SimulatedAudioHardware::Device &device : state.devices) {
            if (device.id != state.defaultOutput)
                continue;
            if (key == KeyTapEvent::mute) {
                // The mute is an optional bool: the condition asks whether the device has one, and
                // the line below flips its value. A device without a mute stays as it is.
                if (device.muted)
                    device.muted = !*device.muted;
            } else if (device.volume) {
                const double step = key == KeyTapEvent::soundUp ? SystemStep : -SystemStep;
                // The clamp shortens the last step: 0.97 plus 0.0625 would be 1.0325 and becomes
                // 1.0.
                device.volume = float(std::clamp(double(*device.volume) + step, 0.0, 1.0));
                // Turning the volume up also ends a mute, while turning it down leaves the mute as
                // it was. Here too the test is for having a mute, not for being muted.
                if (key == KeyTapEvent::soundUp && device.muted)
                    device.muted = false;
            }
        }
        m_audio.setState(state);
        // Counted even when the volume was already at its limit.
        ++m_systemIndicators;
    } else if (key == KeyTapEvent::brightnessUp || key == KeyTapEvent::brightnessDown) {
        QList<quint32> displays;
        if (m_brightness.activeDisplays(&displays) == 0) {
            for (quint32 display : std::as_const(displays)) {
                const std::optional<double> level = m_brightness.level(display);
                if (!level)
                    continue;
                SimulatedDisplayBrightness::State state = m_brightness.state();
                const double step = key == KeyTapEvent::brightnessUp ? SystemStep : -SystemStep;
                state.levels.insert(display, std::clamp(*level + step, 0.0, 1.0));
                m_brightness.setState(state);
                break;
            }
        }
        ++m_systemIndicators;
    }
}

void SimulatedHardwareKeys::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("keys"),
        {QStringLiteral("inputMonitoring"), QStringLiteral("grantsInputMonitoringOnRequest"),
         QStringLiteral("tapCreates"), QStringLiteral("tapAttaches"), QStringLiteral("tapEnables"),
         QStringLiteral("disableTaps"), QStringLiteral("press")},
        [this](const QJsonObject &object, QStringList *unknownKeys) {
            using Parsed = SimulationScenario::Parsed;
            // Everything is read into locals first. An error in the last press therefore leaves
            // the state, the permission and the taps untouched, and no earlier press has been
            // played.
            State next = m_state;
            bool grantsInputMonitoring = preflightListenEventAccess();
            // Remember whether the document names the permission. The value read above dates from
            // parsing, and writing it back unasked would undo a change made to the brightness
            // state before the commit.
            const bool setsInputMonitoring = object.contains(QStringLiteral("inputMonitoring"));
            QString error;
            if (!SimulationScenario::readBool(object, QStringLiteral("inputMonitoring"), &grantsInputMonitoring, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("grantsInputMonitoringOnRequest"),
                                                 &next.grantsInputMonitoringOnRequest, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("tapCreates"), &next.tapCreates, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("tapAttaches"), &next.tapAttaches, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("tapEnables"), &next.tapEnables, &error))
                return Parsed::failure(error);

            std::optional<KeyTapEvent::Kind> disable;
            if (object.contains(QStringLiteral("disableTaps"))) {
                const QString reason = object.value(QStringLiteral("disableTaps")).toString();
                if (reason == QStringLiteral("timeout"))
                    disable = KeyTapEvent::Kind::disabledByTimeout;
                else if (reason == QStringLiteral("userInput"))
                    disable = KeyTapEvent::Kind::disabledByUserInput;
                else
                    return Parsed::failure(QStringLiteral("\"disableTaps\" must be timeout or userInput"));
            }

            QList<ScriptedKey> presses;
            if (object.contains(QStringLiteral("press"))) {
                const QJsonValue list = object.value(QStringLiteral("press"));
                if (!list.isArray())
                    return Parsed::failure(QStringLiteral("\"press\" must be a list"));
                for (const QJsonValue &entry : list.toArray()) {
                    // A bare name is one press and release.
                    const QJsonObject press = entry.isString() ? QJsonObject{{QStringLiteral("key"), entry.toString()}}
                                                               : entry.toObject();
                    // toObject() turns a number or a list into an empty object, so the entry
                    // itself is tested to report the wrong kind rather than a missing key.
                    if (!entry.isString() && !entry.isObject())
                        return Parsed::failure(QStringLiteral("each of \"press\" must be a key name or an object"));
                    SimulationScenario::collectUnknownKeys(
                        press, {QStringLiteral("key"), QStringLiteral("phase"), QStringLiteral("modifiers")},
                        QStringLiteral("press[]."), unknownKeys);
                    ScriptedKey key;
                    const QString name = press.value(QStringLiteral("key")).toString();
                    const auto known = std::find_if(KeyNames.cbegin(), KeyNames.cend(), [&](const auto &pair) {
                        return name == QLatin1StringView(pair.first);
                    });
                    // A missing name reads as empty text, matches nothing in the table and ends
                    // here like an unknown one.
                    if (known == KeyNames.cend())
                        return Parsed::failure(QStringLiteral(
                            "a press needs a \"key\": soundUp, soundDown, brightnessUp, brightnessDown or mute"));
                    key.keyCode = known->second;
                    key.phase = press.value(QStringLiteral("phase")).toString(QStringLiteral("press"));
                    if (key.phase != QStringLiteral("press") && key.phase != QStringLiteral("down")
                        && key.phase != QStringLiteral("repeat") && key.phase != QStringLiteral("up"))
                        return Parsed::failure(QStringLiteral("a press's \"phase\" must be press, down, repeat or up"));
                    const QJsonValue modifiers = press.value(QStringLiteral("modifiers"));
                    // Leaving the list out is allowed: an undefined value gives an empty array,
                    // and the loop below does not run.
                    if (!modifiers.isUndefined() && !modifiers.isArray())
                        return Parsed::failure(QStringLiteral("a press's \"modifiers\" must be a list"));
                    for (const QJsonValue &modifier : modifiers.toArray()) {
                        const auto flag = std::find_if(
                            ModifierNames.cbegin(), ModifierNames.cend(),
                            [&](const auto &pair) { return modifier.toString() == QLatin1StringView(pair.first); });
                        if (flag == ModifierNames.cend())
                            return Parsed::failure(QStringLiteral("a modifier must be one of capsLock, shift, control, "
                                                                  "option, command, help or function"));
                        key.flags |= flag->second;
                    }
                    presses.append(key);
                }
            }
            // The order matters: settings, permission, switch-off, then presses. With
            // "disableTaps" as timeout and a "press" of mute, the taps are off and notified before
            // the key arrives, so only a tap that enabled itself again in its handler can consume
            // it.
            return Parsed::ok([this, next, setsInputMonitoring, grantsInputMonitoring, disable, presses] {
                m_state = next;
                if (setsInputMonitoring)
                    setInputMonitoring(grantsInputMonitoring);
                if (disable)
                    disableTaps(*disable);
                for (const ScriptedKey &key : presses) {
                    if (key.phase == QStringLiteral("press")) {
                        press(key.keyCode, key.flags);
                    } else {
                        // One event per entry, so a script can hold a key: down passes true and
                        // false for pressed and repeating, repeat passes true and true, and up
                        // passes false and false.
                        deliver(KeyTapEvent::specialKey(key.keyCode, key.phase != QStringLiteral("up"),
                                                        key.phase == QStringLiteral("repeat"), key.flags));
                    }
                }
            });
        });
}
