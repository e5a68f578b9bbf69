#include "Ui/Settings/Pages/MivoCalendarRecoverySlot.h"

#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoCalendarSourceRecovery.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

MivoCalendarRecoverySlot::MivoCalendarRecoverySlot(ActivityController &activities, QWidget *parent)
    : QWidget(parent),
      m_activities(activities)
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
    const bool review = m_activities.calendarActivity().calendarAuthorization()
        == u"Saved calendar settings need review";
    auto *view = findChild<MivoCalendarSourceRecovery *>();
    if (review && !view) {
        view = new MivoCalendarSourceRecovery(
            [&activities = m_activities] { activities.calendarActivity().setExcludedCalendarIdentifiers({}); }, this);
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
