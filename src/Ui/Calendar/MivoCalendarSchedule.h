#pragma once

#include "Ui/Calendar/MivoCalendarPresentation.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class CalendarPanel;
class MivoCalendarTextButton;
class MivoIconButton;
class QAbstractButton;
class QVBoxLayout;
class UrlOpener;

// One event of the selected day: a bar in its calendar's colour, its title, time and source, a
// button over the texts that opens it in the calendar application and, when it has a meeting
// link, a button that joins the meeting. Both act through the calendar panel by the event's id.
class MivoCalendarScheduleRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoCalendarScheduleRow)

public:
    MivoCalendarScheduleRow(CalendarPanel &calendar, const MivoEvent &event, const QString &timeText,
                            const QString &sourceText, QWidget *parent = nullptr);

    const MivoEvent &event() const { return m_event; }
    QString timeText() const { return m_timeText; }
    QString sourceText() const { return m_sourceText; }
    QColor color() const;
    QAbstractButton *openButton() const { return m_open; }
    // Null without a meeting link.
    MivoIconButton *joinButton() const { return m_join; }

    static constexpr int Height = 45;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MivoEvent m_event;
    QString m_timeText;
    QString m_sourceText;
    QAbstractButton *m_open = nullptr;
    MivoIconButton *m_join = nullptr;
};

// The selected day's schedule, or why there is none: the calendar switched off, details hidden
// while locked, calendar sources to review, no access (with the request and the system's privacy
// settings), a read in progress, or an empty day. It keeps nothing: each render shows the state
// the calendar panel's published values give.
class MivoCalendarSchedule final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoCalendarSchedule)

public:
    // The panel must outlive the schedule; the opener (for the privacy settings) may be null.
    MivoCalendarSchedule(CalendarPanel &calendar, UrlOpener *opener, QWidget *parent = nullptr);

    void render(const MivoCalendarPresentation::Inputs &inputs);

    MivoCalendarPresentation::Schedule state() const { return m_state; }
    // The event rows in display order; empty in the other states.
    QList<MivoCalendarScheduleRow *> rows() const;
    // The state's title and detail (or access text), as shown.
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QString symbol() const { return m_symbol; }
    // The access state's buttons; null elsewhere ("Settings" also when not offered).
    MivoCalendarTextButton *allowButton() const { return m_allow; }
    MivoCalendarTextButton *settingsButton() const { return m_settings; }

    // The Calendars page of the system's privacy settings.
    static QUrl privacySettingsURL();

private:
    void rebuild(const MivoCalendarPresentation::Inputs &inputs);
    void showEmpty(const QString &title, const QString &symbol, const QString &detail);
    void showAccess(CalendarAccessState authorization);
    void showLoading();
    void showSourceReview();
    void showEvents(const MivoCalendarPresentation::Inputs &inputs);

    CalendarPanel &m_calendar;
    UrlOpener *m_opener;
    QVBoxLayout *m_column;
    MivoCalendarPresentation::Schedule m_state = MivoCalendarPresentation::Schedule::off;
    bool m_shown = false;
    // What the current content was built from; an equal render keeps it.
    QString m_key;
    QString m_title;
    QString m_detail;
    QString m_symbol;
    QPointer<MivoCalendarTextButton> m_allow;
    QPointer<MivoCalendarTextButton> m_settings;
    QList<QPointer<MivoCalendarScheduleRow>> m_rows;
};
