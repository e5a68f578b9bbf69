#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

// Turns the sound the machine plays into eight live level bars for the playback indicator.
// Only levels are kept; no audio is stored.
class AudioWaveformController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioWaveformController)
public:
    explicit AudioWaveformController(QObject *parent = nullptr);

    static constexpr int LevelCount = 8;

    // Eight levels from 0 to 1, oldest bin first.
    const QList<double> &levels() const { return m_levels; }
    QString status() const { return m_status; }

    // Starts capturing system audio levels when access is granted; otherwise says what is needed.
    // Does nothing while a capture runs or starts.
    void start();
    // Ends any capture and clears the levels.
    void stop();

    static QString offText();
    static QString accessText();

Q_SIGNALS:
    void objectWillChange();
    void levelsChanged(const QList<double> &levels);
    void statusChanged(const QString &status);

private:
    void clearLevels();
    void setStatus(const QString &status);

    QList<double> m_levels = QList<double>(LevelCount, 0.0);
    QString m_status = offText();
};
