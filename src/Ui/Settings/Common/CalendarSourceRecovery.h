#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>

class QMessageBox;
class QPushButton;

// Explains that the saved calendar exclusions could not be read and offers, after a confirmation,
// to start over with every calendar. Hosts show it only while the calendar state is "Saved
// calendar settings need review"; it does not test that itself.
class CalendarSourceRecovery final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarSourceRecovery)
public:
    // `useAllCalendars` forgets the saved exclusions; it runs once per confirmed reset.
    explicit CalendarSourceRecovery(std::function<void()> useAllCalendars, QWidget *parent = nullptr);
    ~CalendarSourceRecovery() override;

    // The confirmation shows.
    bool confirmsReset() const { return m_confirmsReset; }
    // "Reset Calendar Sources": shows the confirmation, and does nothing else.
    void requestReset();
    // The confirmation's answers; either closes it.
    void cancelReset();
    void confirmReset();
    // The alert while it shows.
    QMessageBox *confirmation() const;
    QPushButton *resetButton() const { return m_button; }

    static QString explanationText();
    static QString buttonTitle();
    static QString alertTitle();
    static QString alertMessage();

private:
    void closeAlert();

    std::function<void()> m_useAllCalendars;
    bool m_confirmsReset = false;
    QPushButton *m_button;
    QPointer<QMessageBox> m_alert;
};
