/*
 * Asks for confirmation before running the owner's callback. A click on the button reaches
 * requestReset(), which builds and opens an alert; the alert's finished signal then leads to
 * confirmReset() or cancelReset(), and both end the question through closeAlert(). m_confirmsReset
 * and m_alert are set while a question is open and cleared together, before the callback runs.
 */
#include "Ui/Settings/Common/CalendarSourceRecovery.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

CalendarSourceRecovery::CalendarSourceRecovery(std::function<void()> useAllCalendars, QWidget *parent)
    : QWidget(parent),
      m_useAllCalendars(std::move(useAllCalendars)),
      m_button(new QPushButton(buttonTitle(), this))
{
    auto *column = LayoutRows::column(8, this);
    column->addWidget(SettingsStyle::wrappingLabel(explanationText(), SettingsStyle::TextStyle::caption, false, this));
    m_button->setAutoDefault(false);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    // Given more height than it needs (a scroll view's page), the button stays under the text.
    column->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, &CalendarSourceRecovery::requestReset);
}

CalendarSourceRecovery::~CalendarSourceRecovery()
{
    // The QPointer turns null when the alert is destroyed, so only an alert that still exists is
    // scheduled for deletion.
    if (m_alert)
        m_alert->deleteLater();
}

QMessageBox *CalendarSourceRecovery::confirmation() const { return m_alert; }

QString CalendarSourceRecovery::explanationText()
{
    return QStringLiteral("Saved calendar sources could not be read. Event queries are paused. Resetting sources "
                          "removes the saved exclusions and uses all calendars you allow Tessaryn to read.");
}

QString CalendarSourceRecovery::buttonTitle() { return QStringLiteral("Reset Calendar Sources"); }

QString CalendarSourceRecovery::alertTitle() { return QStringLiteral("Use all calendars?"); }

QString CalendarSourceRecovery::alertMessage()
{
    return QStringLiteral("This removes the saved calendar exclusions. Tessaryn will use all calendars it has "
                          "permission to read. You can then exclude sources in Settings.");
}

void CalendarSourceRecovery::requestReset()
{
    // A second request while the question is open is dropped, so there is at most one alert at a
    // time.
    if (m_confirmsReset)
        return;
    m_confirmsReset = true;
    auto *alert = new QMessageBox(QMessageBox::Warning, alertTitle(), alertTitle(), QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(alertMessage());
    alert->setWindowModality(Qt::WindowModal);
    QPushButton *cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *reset = alert->addButton(buttonTitle(), QMessageBox::AcceptRole);
    // Return answers with the reset button, Escape with Cancel.
    alert->setDefaultButton(reset);
    alert->setEscapeButton(cancel);
    // Whichever way the alert goes, only its reset button resets; anything else is Cancel.
    connect(alert, &QMessageBox::finished, this, [this, alert, reset] {
        // Once closeAlert() has let go of this alert, m_alert is null or points to a newer one,
        // and a late signal must not answer for that.
        if (m_alert != alert)
            return;
        if (alert->clickedButton() == reset)
            confirmReset();
        else
            cancelReset();
    });
    // Stored before open(), because the finished handler compares against it. open() returns at
    // once, so the answer arrives only through that signal.
    m_alert = alert;
    alert->open();
}

void CalendarSourceRecovery::cancelReset() { closeAlert(); }

void CalendarSourceRecovery::confirmReset()
{
    // Read before closeAlert() clears it: a call with no question open then resets nothing, and a
    // second call after a confirmed one does not run the callback again.
    const bool wasConfirming = m_confirmsReset;
    closeAlert();
    if (wasConfirming && m_useAllCalendars)
        m_useAllCalendars();
}

void CalendarSourceRecovery::closeAlert()
{
    m_confirmsReset = false;
    // m_alert is cleared before the alert is hidden, so the finished handler ignores anything that
    // follows. The deletion is deferred because this can run inside the alert's own signal, where
    // deleting it directly would destroy the sender in mid-emission.
    if (QMessageBox *alert = m_alert) {
        m_alert = nullptr;
        alert->hide();
        alert->deleteLater();
    }
}
