#include "Ui/Settings/Pages/MivoCalendarRecoverySlot.h"

#include "Store/CalendarSettingsPanel.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoCalendarSourceRecovery.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

MivoCalendarRecoverySlot::MivoCalendarRecoverySlot(CalendarSettingsPanel &calendar, QWidget *parent)
    : QWidget(parent),
      m_calendar(calendar)
{
    MivoLayoutRows::column(0, this);
    refresh();
}

MivoCalendarRecoverySlot::~MivoCalendarRecoverySlot() = default;

MivoCalendarSourceRecovery *MivoCalendarRecoverySlot::recovery() const
{
    return isHidden() ? nullptr : findChild<MivoCalendarSourceRecovery *>();
}

void MivoCalendarRecoverySlot::refresh()
{
    const bool review = m_calendar.authorization() == CalendarAccessState::needsReview;
    auto *view = findChild<MivoCalendarSourceRecovery *>();
    if (review && !view) {
        view = new MivoCalendarSourceRecovery([&calendar = m_calendar] { calendar.useAllCalendars(); }, this);
        layout()->addWidget(view);
        // Shown now, not on a later turn, as the rest of a form on screen is.
        view->show();
    } else if (!review && view) {
        // Its own confirmation may be what changed the state; it goes on a later turn.
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
    setVisible(review);
}
