#pragma once

#include "Platform/Displays.h"

#include <QtCore/QObject>

class QScreen;

// The displays Qt reports: its screen list read afresh on every call, with the primary screen as
// the main display. Qt's screen changes are re-read and announced when the result differs. On X11
// screens that mirror one another count as one (see MirroredScreens).
class QtScreenDisplays final : public QObject, public Displays
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtScreenDisplays)
public:
    explicit QtScreenDisplays(QObject *parent = nullptr);

    QList<DisplayDescription> screens() const override { return read().screens; }
    quint32 mainDisplayId() const override { return read().mainId; }

Q_SIGNALS:
    // The screens, their geometry or the primary screen changed.
    void changed();

private:
    struct Snapshot
    {
        QList<DisplayDescription> screens;
        quint32 mainId = 0;
        bool operator==(const Snapshot &) const = default;
    };

    Snapshot read() const;
    void watchScreen(QScreen *screen);
    void announceIfChanged();

    Snapshot m_announced;
};
