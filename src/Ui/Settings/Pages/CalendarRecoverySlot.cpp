#include "Ui/Settings/Pages/CalendarRecoverySlot.h"

#include "Store/CalendarSettingsPanel.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

CalendarRecoverySlot::CalendarRecoverySlot(CalendarSettingsPanel &calendar, QWidget *parent)
    : QWidget(parent),
      m_calendar(calendar)
{
    LayoutRows::column(0, this);
    refresh();
}

CalendarRecoverySlot::~CalendarRecoverySlot() = default;

CalendarSourceRecovery *CalendarRecoverySlot::recovery() const
{
    return isHidden() ? nullptr : findChild<CalendarSourceRecovery *>();
}

void CalendarRecoverySlot::refresh()
{
    const bool review = m_calendar.authorization() == CalendarAccessState::needsReview;
    auto *view = findChild<CalendarSourceRecovery *>();
    if (review && !view) {
        view = new CalendarSourceRecovery([&calendar = m_calendar] { calendar.useAllCalendars(); }, this);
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
