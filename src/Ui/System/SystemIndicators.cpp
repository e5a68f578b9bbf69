/*
 * Turns a system snapshot and the preferences into a row of icons. The constructors and both
 * setters lead to rebuild, which asks itemsFor what should be shown, compares that with the items
 * on display and replaces the widgets only when they differ. Keeping the choice of items in a
 * static function separates it from the widgets.
 */
#include "Ui/System/SystemIndicators.h"

#include "Store/SystemPanel.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Common/ToolTip.h"
#include "Ui/System/BatteryMark.h"

#include <QtWidgets/QHBoxLayout>

namespace {

constexpr int IndicatorSpacing = 8;
constexpr qreal IndicatorSymbolSize = 11;

} // namespace

SystemIndicators::SystemIndicators(const SystemState &state, const Preferences &preferences, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_preferences(preferences),
      m_row(new QHBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(IndicatorSpacing);
    rebuild();
}

// The delegated constructor fills the row from the current snapshot first; the connection then
// brings the later ones.
SystemIndicators::SystemIndicators(const SystemPanel &system, const Preferences &preferences, QWidget *parent)
    : SystemIndicators(system.state(), preferences, parent)
{
    connect(&system, &SystemPanel::stateChanged, this, &SystemIndicators::setState);
}

void SystemIndicators::setState(const SystemState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    rebuild();
}

void SystemIndicators::setPreferences(const Preferences &preferences)
{
    if (preferences == m_preferences)
        return;
    m_preferences = preferences;
    rebuild();
}

QList<SystemIndicators::Item> SystemIndicators::itemsFor(const SystemState &state, const Preferences &preferences)
{
    QList<Item> items;
    if (state.isLocked) {
        items.append(Item{ItemKind::lock, QStringLiteral("lock.fill"), QStringLiteral("Screen locked"), QString()});
    }
    if (preferences.enableFocus && state.focusAvailable && state.focusEnabled) {
        items.append(Item{ItemKind::focus, QStringLiteral("moon.fill"), QStringLiteral("Do Not Disturb is on"),
                          QStringLiteral("Do Not Disturb is on")});
    }
    if (preferences.enableBluetooth && !state.bluetoothDevices.isEmpty()) {
        // One joined text serves twice: devices A and B give the label "Connected: A, B" and the
        // help "A, B".
        const QString names = state.bluetoothDevices.join(QLatin1String(", "));
        items.append(Item{ItemKind::bluetooth,
                          state.audioOutputIsBluetooth ? QStringLiteral("headphones")
                                                       : QStringLiteral("dot.radiowaves.left.and.right"),
                          QLatin1String("Connected: ") + names, names});
    }
    if (preferences.enableBattery && state.hasBattery && state.batteryAvailable) {
        // The raw reading travels with the item because BatteryMark is built from it. It also
        // takes part in the comparison: from 90 to 89 the glyph stays the full one, but the items
        // differ and the mark is renewed.
        const int percent = state.batteryPercent;
        const bool charging = state.isCharging;
        items.append(Item{ItemKind::battery, BatteryMark::symbolName(percent, charging),
                          BatteryMark::accessibleLabel(percent, charging), BatteryMark::helpText(percent, charging),
                          percent, charging});
    }
    return items;
}

void SystemIndicators::rebuild()
{
    QList<Item> items = itemsFor(m_state, m_preferences);
    // A snapshot that changes something not shown here, such as the volume, ends at this test. The
    // count check also demands one layout entry per item before the rebuild is skipped.
    if (items == m_items && m_row->count() == items.size())
        return;
    m_items = std::move(items);

    // The old entries must go first, since addWidget appends behind whatever the row still holds.
    LayoutRows::clear(m_row);
    for (const Item &item : std::as_const(m_items)) {
        QWidget *widget = nullptr;
        if (item.kind == ItemKind::battery) {
            // The header never shows the percentage; the mark keeps its own colours.
            widget = new BatteryMark(item.batteryPercent, item.batteryCharging, false, this);
        } else {
            const QColor color = item.kind == ItemKind::focus ? NotchStyle::systemIndigo() : NotchStyle::secondary();
            widget = new SymbolLabel(item.symbol, color, IndicatorSymbolSize, this);
            // Name and help are set here for the symbol labels alone; the battery mark brings its
            // own.
            widget->setAccessibleName(item.accessibleLabel);
            if (!item.help.isEmpty())
                widget->setToolTip(ToolTip::plain(item.help));
        }
        m_row->addWidget(widget, 0, Qt::AlignVCenter);
    }
    // Tells the surrounding layout that the preferred width may have changed with the number of
    // icons.
    updateGeometry();
}
