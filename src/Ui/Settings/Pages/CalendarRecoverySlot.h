#pragma once

#include <QtWidgets/QWidget>

class CalendarSettingsPanel;
class CalendarSourceRecovery;

// The row in which a page shows the calendar source recovery: only while the calendar state reads
// "Saved calendar settings need review", and each time made afresh, so its confirmation starts
// closed. The row is hidden, and takes no room, otherwise.
class CalendarRecoverySlot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarRecoverySlot)
public:
    // The panel must outlive the row.
    explicit CalendarRecoverySlot(CalendarSettingsPanel &calendar, QWidget *parent = nullptr);
    ~CalendarRecoverySlot() override;

    // Follows the calendar's state.
    void refresh();
    // The recovery while it shows.
    CalendarSourceRecovery *recovery() const;

private:
    CalendarSettingsPanel &m_calendar;
};
