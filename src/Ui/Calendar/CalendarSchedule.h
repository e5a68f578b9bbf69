#pragma once

#include "Ui/Calendar/CalendarPresentation.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class CalendarPanel;
class CalendarTextButton;
class IconButton;
class QAbstractButton;
class QVBoxLayout;
class UrlOpener;

// One event of the selected day: a bar in its calendar's colour, its title, time and source, a
// button over the texts that opens it in the calendar application and, when it has a meeting
// link, a button that joins the meeting. Both act through the calendar panel by the event's id.
class CalendarScheduleRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarScheduleRow)

public:
    CalendarScheduleRow(CalendarPanel &calendar, const CalendarEvent &event, const QString &timeText,
                        const QString &sourceText, QWidget *parent = nullptr);

    const CalendarEvent &event() const { return m_event; }
    QString timeText() const { return m_timeText; }
    QString sourceText() const { return m_sourceText; }
    QColor color() const;
    QAbstractButton *openButton() const { return m_open; }
    // Null without a meeting link.
    IconButton *joinButton() const { return m_join; }

    static constexpr int Height = 45;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CalendarEvent m_event;
    QString m_timeText;
    QString m_sourceText;
    QAbstractButton *m_open = nullptr;
    IconButton *m_join = nullptr;
};

// The selected day's schedule, or why there is none: the calendar switched off, details hidden
// while locked, calendar sources to review, no access (with the request and the system's privacy
// settings), a read in progress, or an empty day. It keeps nothing: each render shows the state
// the calendar panel's published values give.
class CalendarSchedule final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarSchedule)

public:
    // The panel must outlive the schedule; the opener (for the privacy settings) may be null.
    CalendarSchedule(CalendarPanel &calendar, UrlOpener *opener, QWidget *parent = nullptr);

    void render(const CalendarPresentation::Inputs &inputs);

    CalendarPresentation::Schedule state() const { return m_state; }
    // The event rows in display order; empty in the other states.
    QList<CalendarScheduleRow *> rows() const;
    // The state's title and detail (or access text), as shown.
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QString symbol() const { return m_symbol; }
    // The access state's buttons; null elsewhere ("Settings" also when not offered).
    CalendarTextButton *allowButton() const { return m_allow; }
    CalendarTextButton *settingsButton() const { return m_settings; }

    // The Calendars page of the system's privacy settings.
    static QUrl privacySettingsURL();

private:
    void rebuild(const CalendarPresentation::Inputs &inputs);
    void showEmpty(const QString &title, const QString &symbol, const QString &detail);
    void showAccess(CalendarAccessState authorization);
    void showLoading();
    void showSourceReview();
    void showEvents(const CalendarPresentation::Inputs &inputs);

    CalendarPanel &m_calendar;
    UrlOpener *m_opener;
    QVBoxLayout *m_column;
    CalendarPresentation::Schedule m_state = CalendarPresentation::Schedule::off;
    bool m_shown = false;
    // What the current content was built from; an equal render keeps it.
    QString m_key;
    QString m_title;
    QString m_detail;
    QString m_symbol;
    QPointer<CalendarTextButton> m_allow;
    QPointer<CalendarTextButton> m_settings;
    QList<QPointer<CalendarScheduleRow>> m_rows;
};
