#include "Ui/Settings/Common/SettingsToggle.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Common/SettingsSwitch.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

SettingsToggle::SettingsToggle(const QString &title, QWidget *parent)
    : QWidget(parent),
      m_title(SettingsStyle::wrappingLabel(title, SettingsStyle::TextStyle::body, false, this)),
      m_switch(new SettingsSwitch(this))
{
    m_switch->setAccessibleName(title);
    auto *row = LayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // clicked, not toggled: a value set by the owner is never taken for the user's change.
    connect(m_switch, &QAbstractButton::clicked, this, &SettingsToggle::toggledByUser);
}

SettingsToggle::~SettingsToggle() = default;

QString SettingsToggle::title() const { return m_title->text(); }

bool SettingsToggle::isChecked() const { return m_switch->isChecked(); }

void SettingsToggle::setChecked(bool checked) { m_switch->setChecked(checked); }

QAbstractButton *SettingsToggle::button() const { return m_switch; }

void SettingsToggle::mousePressEvent(QMouseEvent *event)
{
    // Taking the press on the title makes the release come here too.
    if (event->button() == Qt::LeftButton && m_title->geometry().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SettingsToggle::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the title flips the switch too, as a check box's label does.
    if (event->button() == Qt::LeftButton && isEnabled() && m_title->geometry().contains(event->position().toPoint()))
        m_switch->click();
    QWidget::mouseReleaseEvent(event);
}
