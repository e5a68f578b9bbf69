/*
 * Records what explicit audio refreshes cost, in two nested levels: a window bound to one run
 * generation, and within it one sample at a time. Readers wrap their work in a scope, which adds
 * its count and time to the current sample, while hardware writes are counted on the window.
 * Finishing a sample turns the window's write counter into a before, after and delta, then appends
 * the sample to the window. Outside a sample, scopes record nothing, so readers can create them
 * unconditionally.
 */
#include "Services/System/SystemAudioEvidence.h"

#include "Base/Clock.h"
#include "Services/System/SystemReadHost.h"

#include <QtCore/QJsonArray>

QString SystemAudioEvidence::toString(Caller caller)
{
    return caller == Caller::nativePicker ? QStringLiteral("nativePicker") : QStringLiteral("developmentAPI");
}

QJsonObject SystemAudioEvidence::Sample::toJson() const
{
    QJsonObject readsObject;
    for (auto it = reads.cbegin(); it != reads.cend(); ++it)
        readsObject.insert(it.key(),
                           QJsonObject{{QStringLiteral("count"), it.value().count},
                                       {QStringLiteral("milliseconds"), it.value().milliseconds}});
    return QJsonObject{
        {QStringLiteral("caller"), SystemAudioEvidence::toString(caller)},
        {QStringLiteral("generation"), generation},
        {QStringLiteral("milliseconds"), milliseconds},
        {QStringLiteral("reads"), readsObject},
        {QStringLiteral("hardwareWritesBefore"), hardwareWritesBefore},
        {QStringLiteral("hardwareWritesAfter"), hardwareWritesAfter},
        {QStringLiteral("hardwareWriteDelta"), hardwareWriteDelta},
        {QStringLiteral("audioReadErrors"), QJsonArray::fromStringList(audioReadErrors)},
    };
}

SystemAudioEvidence::Scope::Scope(SystemAudioEvidence &evidence, const QString &name)
    : m_evidence(evidence),
      m_name(name)
{
    if (!m_evidence.m_capture)
        return;
    // The count goes up on entry, so a reader that throws is still counted; the start time stays
    // unset when no sample is running, which tells the destructor to do nothing.
    ++m_evidence.m_capture->reads[m_name].count;
    m_start = m_evidence.m_clock.uptimeSeconds();
}

SystemAudioEvidence::Scope::~Scope()
{
    // The sample may have finished while this scope was alive, so it is checked again. Times add
    // up over repeated runs: 2 ms and 3 ms under one name give 5 ms.
    if (m_start && m_evidence.m_capture)
        m_evidence.m_capture->reads[m_name].milliseconds += (m_evidence.m_clock.uptimeSeconds() - *m_start) * 1000;
}

bool SystemAudioEvidence::begin(qint64 generation)
{
    if (m_acceptance)
        return false;
    m_acceptance = Acceptance{0, generation, {}};
    return true;
}

std::optional<QList<SystemAudioEvidence::Sample>> SystemAudioEvidence::end(bool running, qint64 generation)
{
    if (!m_acceptance)
        return std::nullopt;
    // The window is closed before the run is checked, so a stale window is discarded as well and
    // the next begin can succeed.
    const Acceptance closed = *m_acceptance;
    m_acceptance.reset();
    if (!running || closed.generation != generation)
        return std::nullopt;
    return closed.samples;
}

std::optional<QList<SystemAudioEvidence::Sample>> SystemAudioEvidence::during(const SystemReadHost &host,
                                                                              const std::function<void()> &body)
{
    if (!host.isRunning() || !begin(host.generation()))
        return std::nullopt;
    // A throwing body must not leave the window open, since begin would then refuse every later
    // one.
    try {
        body();
    } catch (...) {
        abandon();
        throw;
    }
    // The host is asked again because the body may have stopped or restarted the run; the samples
    // are then withheld.
    return end(host.isRunning(), host.generation());
}

bool SystemAudioEvidence::startSample(Caller caller, qint64 generation)
{
    if (!m_acceptance || m_capture)
        return false;
    m_captureStart = m_clock.uptimeSeconds();
    Sample sample;
    sample.caller = caller;
    sample.generation = generation;
    // Seeding the known readers with zeros makes one that did not run appear as count 0 rather
    // than be absent. A scope with another name adds its own entry.
    for (const char *name :
         {"audio", "audioOutputs", "brightness", "battery", "bluetooth", "bluetoothRegistry", "focus", "lock"})
        sample.reads.insert(QLatin1StringView(name), ReadEvidence{});
    sample.hardwareWritesBefore = m_acceptance->hardwareWrites;
    m_capture = sample;
    return true;
}

void SystemAudioEvidence::finishSample(const QStringList &audioReadErrors)
{
    if (!m_capture)
        return;
    Sample sample = *m_capture;
    // The sample slot is freed even if the window has closed meanwhile; otherwise startSample
    // would keep refusing.
    m_capture.reset();
    sample.milliseconds = (m_clock.uptimeSeconds() - m_captureStart) * 1000;
    if (!m_acceptance)
        return;
    sample.hardwareWritesAfter = m_acceptance->hardwareWrites;
    // The counter runs for the whole window, so only the difference belongs to this sample: 2
    // before and 5 after give 3.
    sample.hardwareWriteDelta = sample.hardwareWritesAfter - sample.hardwareWritesBefore;
    sample.audioReadErrors = audioReadErrors;
    m_acceptance->samples.append(sample);
}

void SystemAudioEvidence::countHardwareWrite()
{
    if (m_acceptance)
        ++m_acceptance->hardwareWrites;
}
