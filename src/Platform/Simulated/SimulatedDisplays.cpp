/*
 * Serves a display list that either follows the real screens or is fixed by a caller. Both sources
 * pass through one snapshot function, and each change of source or content is compared with the
 * last announced snapshot before a signal goes out. The scenario member turns JSON into display
 * descriptions and, once every display has parsed, returns a function that sets the list. Null
 * instead returns one that goes back to the real screens.
 */
#include "Platform/Simulated/SimulatedDisplays.h"

#include "Platform/Desktop/QtScreenDisplays.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>

#include <cmath>

// The system screens object is a child of this one and is deleted with it. It stays connected even
// while a fixed list is in use.
SimulatedDisplays::SimulatedDisplays(QObject *parent) : QObject(parent), m_system(new QtScreenDisplays(this))
{
    connect(m_system, &QtScreenDisplays::changed, this, &SimulatedDisplays::announceIfChanged);
    // The starting snapshot is the baseline, so the first signal needs a real difference from what
    // was there at construction.
    m_announced = current();
}

QList<DisplayDescription> SimulatedDisplays::screens() const { return current().screens; }

quint32 SimulatedDisplays::mainDisplayId() const { return current().mainId; }

void SimulatedDisplays::setScreens(QList<DisplayDescription> screens, quint32 mainDisplayId)
{
    // Both fields must be set before the announcement, which reads them through current().
    m_following = false;
    m_fixed = Snapshot{std::move(screens), mainDisplayId};
    announceIfChanged();
}

void SimulatedDisplays::followSystemScreens()
{
    m_following = true;
    m_fixed = {};
    announceIfChanged();
}

SimulatedDisplays::Snapshot SimulatedDisplays::current() const
{
    return m_following ? Snapshot{m_system->screens(), m_system->mainDisplayId()} : m_fixed;
}

// While a fixed list is in use, a change of the real screens also ends up here, but current()
// still returns the fixed list and nothing is emitted.
void SimulatedDisplays::announceIfChanged()
{
    auto now = current();
    if (now == m_announced)
        return;
    // The snapshot is stored before the signal. A slot that changes the displays again is then
    // compared with the new state, not with the old one.
    m_announced = std::move(now);
    Q_EMIT changed();
}

namespace {

// Parses one display and writes *out just on success, so a failed parse leaves no half-filled
// description there. Error texts name the display by its index from 0, and unknown keys are
// collected with a path such as "[0].notch.".
bool parseDisplay(const QJsonValue &value, int index, DisplayDescription *out, bool *isMain, QStringList *unknownKeys,
                  QString *error)
{
    const auto where = QStringLiteral("display %1").arg(index);
    if (!value.isObject()) {
        *error = where + QStringLiteral(" must be an object");
        return false;
    }
    const auto object = value.toObject();
    SimulationScenario::collectUnknownKeys(
        object,
        {QStringLiteral("id"), QStringLiteral("uuid"), QStringLiteral("name"), QStringLiteral("isBuiltIn"),
         QStringLiteral("isMain"), QStringLiteral("isOnline"), QStringLiteral("isActive"), QStringLiteral("isAsleep"),
         QStringLiteral("frame"), QStringLiteral("visibleFrame"), QStringLiteral("scale"), QStringLiteral("notch"),
         QStringLiteral("safeAreaTopInset"), QStringLiteral("auxiliaryTopLeftArea"),
         QStringLiteral("auxiliaryTopRightArea")},
        QStringLiteral("[%1].").arg(index), unknownKeys);

    DisplayDescription display;
    QString detail;
    // Returns false so that each check can report its error and leave in one statement.
    const auto fail = [&](const QString &text) {
        *error = where + QStringLiteral(": ") + text;
        return false;
    };

    const auto idValue = object.value(QStringLiteral("id"));
    // A missing or non-numeric id becomes -1 here. The whole-number and range checks make the cast
    // below exact.
    const double id = idValue.toDouble(-1);
    if (!idValue.isDouble() || id < 0 || id > 4294967295.0 || std::floor(id) != id)
        return fail(QStringLiteral("\"id\" must be a whole number from 0 to 4294967295"));
    display.id = static_cast<quint32>(id);

    const auto uuidValue = object.value(QStringLiteral("uuid"));
    if (uuidValue.isString())
        display.uuid = uuidValue.toString();
    else if (!uuidValue.isUndefined() && !uuidValue.isNull())
        return fail(QStringLiteral("\"uuid\" must be a text or null"));

    if (!SimulationScenario::readString(object, QStringLiteral("name"), &display.name, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("isBuiltIn"), &display.isBuiltIn, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("isMain"), isMain, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("isOnline"), &display.isOnline, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("isActive"), &display.isActive, &detail)
        || !SimulationScenario::readBool(object, QStringLiteral("isAsleep"), &display.isAsleep, &detail)
        || !SimulationScenario::readFiniteNumber(object, QStringLiteral("scale"), &display.scale, &detail))
        return fail(detail);
    // This also covers a display without "scale", whose value is then the description's initial
    // one.
    if (display.scale <= 0)
        return fail(QStringLiteral("\"scale\" must be greater than 0"));

    if (!object.contains(QStringLiteral("frame")))
        return fail(QStringLiteral("\"frame\" is required"));
    if (!SimulationScenario::readRect(object.value(QStringLiteral("frame")), QStringLiteral("frame"), &display.frame,
                                      &detail))
        return fail(detail);
    // The full frame is the default and is replaced below if the scenario gives a visible frame.
    display.visibleFrame = display.frame;
    if (object.contains(QStringLiteral("visibleFrame"))
        && !SimulationScenario::readRect(object.value(QStringLiteral("visibleFrame")), QStringLiteral("visibleFrame"),
                                         &display.visibleFrame, &detail))
        return fail(detail);

    // A centred camera housing: the inset and the strips beside it, as a notched panel reports them.
    const auto notchValue = object.value(QStringLiteral("notch"));
    if (!notchValue.isUndefined() && !notchValue.isNull()) {
        if (!notchValue.isObject())
            return fail(QStringLiteral("\"notch\" must be an object with \"width\" and \"height\", or null"));
        const auto notch = notchValue.toObject();
        SimulationScenario::collectUnknownKeys(notch, {QStringLiteral("width"), QStringLiteral("height")},
                                               QStringLiteral("[%1].notch.").arg(index), unknownKeys);
        // The value -1 marks a missing key: it fails the positive check below, so both sizes are
        // required.
        double width = -1;
        double height = -1;
        if (!SimulationScenario::readFiniteNumber(notch, QStringLiteral("width"), &width, &detail)
            || !SimulationScenario::readFiniteNumber(notch, QStringLiteral("height"), &height, &detail))
            return fail(QStringLiteral("notch ") + detail);
        // The size must be strictly smaller than the frame, which keeps the strips beside the
        // notch wider than zero.
        if (width <= 0 || height <= 0 || width >= display.frame.width() || height >= display.frame.height())
            return fail(QStringLiteral("\"notch\" needs a positive \"width\" and \"height\" smaller than the frame"));
        const auto &frame = display.frame;
        // The width left over is split evenly. With a frame 1512 wide at x 0 and a notch of 200 by
        // 32, each strip is (1512 - 200) / 2 = 656 wide; the right one starts at 856 and ends at
        // 1512, and the inset is 32.
        const double side = (frame.width() - width) / 2;
        display.safeAreaTopInset = height;
        display.auxiliaryTopLeftArea = QRectF(frame.x(), frame.y(), side, height);
        display.auxiliaryTopRightArea = QRectF(frame.x() + side + width, frame.y(), side, height);
    }

    // The raw values, for reports the shorthand cannot express.
    if (!SimulationScenario::readFiniteNumber(object, QStringLiteral("safeAreaTopInset"), &display.safeAreaTopInset,
                                              &detail))
        return fail(detail);
    // These run after the notch so that raw values override what it derived. An absent key keeps
    // the notch's strip, null removes it, and a rectangle replaces it. A notch height of 32 with
    // "safeAreaTopInset" 40 gives an inset of 40 beside strips 32 high.
    for (const auto &[key, area] :
         {std::pair{QStringLiteral("auxiliaryTopLeftArea"), &display.auxiliaryTopLeftArea},
          std::pair{QStringLiteral("auxiliaryTopRightArea"), &display.auxiliaryTopRightArea}}) {
        const auto areaValue = object.value(key);
        if (areaValue.isUndefined())
            continue;
        if (areaValue.isNull()) {
            area->reset();
            continue;
        }
        QRectF rect;
        if (!SimulationScenario::readRect(areaValue, key, &rect, &detail))
            return fail(detail);
        *area = rect;
    }

    *out = display;
    return true;
}

} // namespace

void SimulatedDisplays::registerScenarioMember(SimulationScenario &scenario)
{
    // The guarded pointer becomes null when this object is destroyed, so the scenario may outlive
    // it. It is tested when parsing and again when applying, as the object can go away in between.
    QPointer<SimulatedDisplays> self(this);
    scenario.addMember(QStringLiteral("displays"), [self](const QJsonValue &value, QStringList *unknownKeys) {
        using Parsed = SimulationScenario::Parsed;
        if (!self)
            return Parsed::ok({});
        if (value.isNull())
            return Parsed::ok([self] {
                if (self)
                    self->followSystemScreens();
            });
        if (!value.isArray())
            return Parsed::failure(QStringLiteral("must be a list of displays, or null for the real screens"));
        const auto array = value.toArray();
        QList<DisplayDescription> displays;
        // Stays empty until a display claims to be the main one, which is how a second claim is
        // noticed. Displays 5 and 9 without a claim make 5 the main one; with "isMain" on 9 it is
        // 9; an empty list gives 0, meaning no main display.
        std::optional<quint32> mainId;
        for (int i = 0; i < array.size(); ++i) {
            DisplayDescription display;
            bool isMain = false;
            QString error;
            // One bad display rejects the whole list, and the displays in use stay as they are.
            if (!parseDisplay(array.at(i), i, &display, &isMain, unknownKeys, &error))
                return Parsed::failure(error);
            if (isMain) {
                if (mainId)
                    return Parsed::failure(QStringLiteral("only one display can have \"isMain\" true"));
                mainId = display.id;
            }
            displays.append(display);
        }
        // Without an explicit main display the first one is, as a system always names one.
        const quint32 main = mainId.value_or(displays.isEmpty() ? 0 : displays.first().id);
        return Parsed::ok([self, displays, main] {
            if (self)
                self->setScreens(displays, main);
        });
    });
}
