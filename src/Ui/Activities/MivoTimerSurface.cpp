#include "Ui/Activities/MivoTimerSurface.h"

#include "Services/Activities/ActivityController.h"
#include "Ui/Activities/MivoTimerText.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoSymbolLabel.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

MivoTimerSurface::MivoTimerSurface(ActivityController &activities, const Clock &clock, Scheduler &scheduler,
                                   const QColor &color, bool reduceMotion, const QList<double> &presets,
                                   QWidget *parent)
    : QWidget(parent),
      m_activities(activities),
      m_color(color),
      m_reduceMotion(reduceMotion),
      m_presets(presets)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addStretch(1);
    column->addWidget(new MivoSymbolLabel(QStringLiteral("timer"), color, 22, this), 0, Qt::AlignHCenter);
    m_countdown = new MivoTimerText(activities.timer(), clock, scheduler, this);
    m_countdown->setFont(
        MivoFont::system(34, QFont::DemiBold, MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits));
    m_countdown->setAlignment(Qt::AlignCenter);
    column->addWidget(m_countdown, 0, Qt::AlignHCenter);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(MivoFont::system(11, QFont::Medium));
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, MivoNotchStyle::secondary());
    m_status->setPalette(palette);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(&activities, &ActivityController::timerChanged, this, [this] { render(); });
    render();
}

QString MivoTimerSurface::statusFor(bool running, double remaining)
{
    if (running) {
        return QStringLiteral("Running");
    }
    return remaining > 0 ? QStringLiteral("Paused") : QStringLiteral("No timer running");
}

QString MivoTimerSurface::statusText() const { return m_status->text(); }

void MivoTimerSurface::render()
{
    const MivoTimerState &timer = m_activities.timer();
    m_countdown->setTimer(timer);
    m_status->setText(statusFor(timer.running, timer.remaining));
}
