#include "Ui/Settings/Common/MivoSettingsToggle.h"

#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"
#include "Ui/Settings/Common/MivoSettingsSwitch.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

MivoSettingsToggle::MivoSettingsToggle(const QString &title, QWidget *parent)
    : QWidget(parent),
      m_title(MivoSettingsStyle::wrappingLabel(title, MivoSettingsStyle::TextStyle::body, false, this)),
      m_switch(new MivoSettingsSwitch(this))
{
    m_switch->setAccessibleName(title);
    auto *row = MivoLayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // clicked, not toggled: a value set by the owner is never taken for the user's change.
    connect(m_switch, &QAbstractButton::clicked, this, &MivoSettingsToggle::toggledByUser);
}

MivoSettingsToggle::~MivoSettingsToggle() = default;

QString MivoSettingsToggle::title() const { return m_title->text(); }

bool MivoSettingsToggle::isChecked() const { return m_switch->isChecked(); }

void MivoSettingsToggle::setChecked(bool checked) { m_switch->setChecked(checked); }

QAbstractButton *MivoSettingsToggle::button() const { return m_switch; }

void MivoSettingsToggle::mousePressEvent(QMouseEvent *event)
{
    // Taking the press on the title makes the release come here too.
    if (event->button() == Qt::LeftButton && m_title->geometry().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MivoSettingsToggle::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the title flips the switch too, as a check box's label does.
    if (event->button() == Qt::LeftButton && isEnabled() && m_title->geometry().contains(event->position().toPoint()))
        m_switch->click();
    QWidget::mouseReleaseEvent(event);
}
