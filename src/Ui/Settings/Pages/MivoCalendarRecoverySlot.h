#pragma once

#include <QtWidgets/QWidget>

class CalendarSettingsPanel;
class MivoCalendarSourceRecovery;

// The row in which a page shows the calendar source recovery: only while the calendar state reads
// "Saved calendar settings need review", and each time made afresh, so its confirmation starts
// closed. The row is hidden, and takes no room, otherwise.
class MivoCalendarRecoverySlot final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoCalendarRecoverySlot)
public:
    // The panel must outlive the row.
    explicit MivoCalendarRecoverySlot(CalendarSettingsPanel &calendar, QWidget *parent = nullptr);
    ~MivoCalendarRecoverySlot() override;

    // Follows the calendar's state.
    void refresh();
    // The recovery while it shows.
    MivoCalendarSourceRecovery *recovery() const;

private:
    CalendarSettingsPanel &m_calendar;
};
