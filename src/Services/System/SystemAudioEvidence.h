#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

class Clock;
class SystemReadHost;

// The evidence of explicit audio refreshes, recorded only while an acceptance window is open:
// which readers each refresh ran and for how long, and the hardware writes around it. A window
// belongs to one monitoring run; closing it after the run ended gives nothing.
class SystemAudioEvidence final
{
public:
    // Who asked for an explicit audio refresh.
    enum class Caller { nativePicker, developmentAPI };
    static QString toString(Caller caller);

    // One reader's totals during one evidence sample.
    struct ReadEvidence
    {
        int count = 0;
        double milliseconds = 0;
        bool operator==(const ReadEvidence &) const = default;
    };

    // What one explicit audio refresh did.
    struct Sample
    {
        Caller caller = Caller::developmentAPI;
        qint64 generation = 0;
        double milliseconds = 0;
        QMap<QString, ReadEvidence> reads;
        int hardwareWritesBefore = 0;
        int hardwareWritesAfter = 0;
        int hardwareWriteDelta = 0;
        QStringList audioReadErrors;

        QJsonObject toJson() const;
    };

    // Counts one reader's run while a sample is being recorded; its end adds the time.
    class Scope final
    {
    public:
        Scope(SystemAudioEvidence &evidence, const QString &name);
        ~Scope();
        Q_DISABLE_COPY_MOVE(Scope)

    private:
        SystemAudioEvidence &m_evidence;
        QString m_name;
        std::optional<double> m_start;
    };

    // `clock` must outlive the recorder.
    explicit SystemAudioEvidence(const Clock &clock) : m_clock(clock) { }

    // Opens a window for the run `generation`; false when one is open already.
    bool begin(qint64 generation);
    // Closes the window: its samples, or none when the run `generation` is not the one it was
    // opened in (or no window was open).
    std::optional<QList<Sample>> end(bool running, qint64 generation);
    // Closes the window without its samples.
    void abandon() { m_acceptance.reset(); }
    // Runs `body` inside a window of the current run of `host`; none without running it when
    // the window cannot open.
    std::optional<QList<Sample>> during(const SystemReadHost &host, const std::function<void()> &body);

    // Starts a sample when a window is open and none is being recorded; whether it did.
    bool startSample(Caller caller, qint64 generation);
    // Finishes the sample this refresh started, with the audio read errors standing after it.
    void finishSample(const QStringList &audioReadErrors);
    // One hardware write, counted while a window is open.
    void countHardwareWrite();

private:
    struct Acceptance
    {
        int hardwareWrites = 0;
        qint64 generation = 0;
        QList<Sample> samples;
    };

    const Clock &m_clock;
    std::optional<Acceptance> m_acceptance;
    std::optional<Sample> m_capture;
    double m_captureStart = 0;
};
