/*
 * Lays out up to three status labels in a row and refreshes their text and symbol from a stored
 * SystemState. The switches are read once, at construction: an item that is switched off is never
 * created and its pointer stays null, which render() and items() test. State comes in through
 * setState(), either from a caller or from the panel's signal, and each call redraws every item
 * present.
 */
#include "Ui/LockScreen/MivoLockSystemSection.h"

#include "Store/SystemPanel.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoLockLabel.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/LockScreen/MivoLockSystemContent.h"

#include <QtWidgets/QHBoxLayout>

MivoLockSystemSection::MivoLockSystemSection(SystemPanel &system, bool showBattery, bool showFocus,
                                             bool showConnectivity, QWidget *parent)
    : MivoLockSystemSection(showBattery, showFocus, showConnectivity, parent)
{
    // The signal only reports later changes, so the current state is also read once by hand.
    connect(&system, &SystemPanel::stateChanged, this, &MivoLockSystemSection::setState);
    setState(system.state());
}

MivoLockSystemSection::MivoLockSystemSection(bool showBattery, bool showFocus, bool showConnectivity, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Creates a label or returns null for a switched-off item. The calls below fix the order in
    // the row.
    auto item = [&](bool shown) -> MivoLockLabel * {
        if (!shown)
            return nullptr;
        auto *label = new MivoLockLabel(QString(), QString(), MivoFont::system(10, QFont::Medium),
                                        MivoNotchStyle::secondary(), this);
        label->setMinimumScaleFactor(0.8);
        // With the width hint ignored and an equal stretch of 1, long text can't take room from
        // its neighbours. In a row 324 wide, three items get (324 - 2 * 12) / 3 = 100 each, and
        // two get (324 - 12) / 2 = 156.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(label, 1, Qt::AlignVCenter);
        return label;
    };
    m_battery = item(showBattery);
    m_focus = item(showFocus);
    m_connectivity = item(showConnectivity);
    render();
}

MivoLockSystemSection::~MivoLockSystemSection() = default;

// Builds a new list on each call, empty when all switches are off. The labels remain children of
// the section.
QList<MivoLockLabel *> MivoLockSystemSection::items() const
{
    QList<MivoLockLabel *> result;
    for (MivoLockLabel *label : {m_battery, m_focus, m_connectivity}) {
        if (label)
            result.append(label);
    }
    return result;
}

void MivoLockSystemSection::setState(const SystemState &state)
{
    m_state = state;
    render();
}

void MivoLockSystemSection::render()
{
    if (m_battery) {
        m_battery->setText(MivoLockSystemContent::batteryText(m_state));
        m_battery->setSymbol(MivoLockSystemContent::batterySymbol(m_state));
    }
    if (m_focus) {
        m_focus->setText(MivoLockSystemContent::focusText(m_state));
        m_focus->setSymbol(MivoLockSystemContent::focusSymbol(m_state));
    }
    if (m_connectivity) {
        m_connectivity->setText(MivoLockSystemContent::connectivityText(m_state));
        m_connectivity->setSymbol(MivoLockSystemContent::connectivitySymbol());
    }
}
