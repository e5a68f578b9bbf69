/*
 * Lays out up to three labels in a row and refills them from the last SystemState received. The
 * constructor flags decide once which labels exist; an unwanted one stays null, and render() and
 * items() skip it. Panel changes arrive through setState(), which stores the state and renders it
 * with the texts and symbols of LockSystemContent.
 */
#include "Ui/LockScreen/LockSystemSection.h"

#include "Store/SystemPanel.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/LockScreen/LockSystemContent.h"

#include <QtWidgets/QHBoxLayout>

LockSystemSection::LockSystemSection(SystemPanel &system, bool showBattery, bool showFocus, bool showConnectivity,
                                     QWidget *parent)
    : LockSystemSection(showBattery, showFocus, showConnectivity, parent)
{
    connect(&system, &SystemPanel::stateChanged, this, &LockSystemSection::setState);
    setState(system.state());
}

LockSystemSection::LockSystemSection(bool showBattery, bool showFocus, bool showConnectivity, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto item = [&](bool shown) -> LockLabel * {
        if (!shown)
            return nullptr;
        auto *label = new LockLabel(QString(), QString(), Font::system(10, QFont::Medium), NotchStyle::secondary(),
                                    this);
        label->setMinimumScaleFactor(0.8);
        // Ignoring the text's own width lets the equal stretch of 1 alone divide the row;
        // otherwise a long text such as "Do Not Disturb unavailable" would claim more than its
        // share.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(label, 1, Qt::AlignVCenter);
        return label;
    };
    m_battery = item(showBattery);
    m_focus = item(showFocus);
    m_connectivity = item(showConnectivity);
    // Until setState() is called, the labels show a default-constructed state.
    render();
}

LockSystemSection::~LockSystemSection() = default;

QList<LockLabel *> LockSystemSection::items() const
{
    QList<LockLabel *> result;
    for (LockLabel *label : {m_battery, m_focus, m_connectivity}) {
        if (label)
            result.append(label);
    }
    return result;
}

void LockSystemSection::setState(const SystemState &state)
{
    m_state = state;
    render();
}

void LockSystemSection::render()
{
    if (m_battery) {
        m_battery->setText(LockSystemContent::batteryText(m_state));
        m_battery->setSymbol(LockSystemContent::batterySymbol(m_state));
    }
    if (m_focus) {
        m_focus->setText(LockSystemContent::focusText(m_state));
        m_focus->setSymbol(LockSystemContent::focusSymbol(m_state));
    }
    if (m_connectivity) {
        m_connectivity->setText(LockSystemContent::connectivityText(m_state));
        m_connectivity->setSymbol(LockSystemContent::connectivitySymbol());
    }
}
