#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// What the live waveform reads: the level bars of the sound the machine plays, whether fresh
// ones arrive, one status sentence and the last error. Views only read it; the capture is
// started and stopped elsewhere. The store answers for the running application; a test answers
// with plain values.
class WaveformPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaveformPanel)
public:
    ~WaveformPanel() override = default;

    // Levels from 0 to 1, oldest first; a view checks each before drawing it.
    virtual const QList<double> &levels() const = 0;
    virtual bool available() const = 0;
    virtual QString status() const = 0;
    virtual std::optional<QString> lastError() const = 0;

Q_SIGNALS:
    void levelsChanged(const QList<double> &levels);
    void availableChanged(bool available);
    void statusChanged(const QString &status);
    void lastErrorChanged(const std::optional<QString> &lastError);

protected:
    explicit WaveformPanel(QObject *parent) : QObject(parent) { }
};
