#include "Services/Calendar/MeetingLinks.h"

#include "Platform/CalendarStore.h"
#include "Services/Travel/LinkDetector.h"

#include <benchmark/benchmark.h>

// Link detection on hostile text: a megabyte (2^20 characters) of each pattern that once made the
// detector re-read the rest of the text from every position, and a whole invitation with such
// notes. Each detection must stay well under 20 ms.

namespace {

constexpr qsizetype Megabyte = 1 << 20;

const QStringList Hostile{
    QStringLiteral("a-"),   // a host label that never ends
    QStringLiteral("a."),   // host labels without a known top-level domain
    QStringLiteral("a@"),   // mailboxes without a domain
    QStringLiteral("a.b@"), // mailboxes whose domain has no top-level part
    QStringLiteral("a.a-"), // labels that end in a hyphen
    QStringLiteral("x"),    // one word
};

QString megabyteOf(const QString &pattern)
{
    QString text = pattern.repeated(Megabyte / pattern.size() + 1);
    text.truncate(Megabyte);
    return text;
}

void BM_LinkDetectorHostileMegabyte(benchmark::State &state)
{
    const QString text = megabyteOf(Hostile.at(state.range(0)));
    state.SetLabel(Hostile.at(state.range(0)).toStdString());
    for (auto _ : state)
        benchmark::DoNotOptimize(LinkDetector::find(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_LinkDetectorHostileMegabyte)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// A megabyte of ordinary invitation text with a link on every line, each found.
void BM_LinkDetectorInvitationMegabyte(benchmark::State &state)
{
    const QString text = megabyteOf(QStringLiteral(
        "Join the meeting at https://acme.zoom.us/j/123456789?pwd=abc or dial +1 555 0100 (anna@example.com).\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(LinkDetector::find(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_LinkDetectorInvitationMegabyte)->Unit(benchmark::kMillisecond);

// An invitation whose location and notes are each a megabyte of "a-", the meeting link after them.
void BM_MeetingURLHostileInvitation(benchmark::State &state)
{
    CalendarStoreEvent event;
    event.location = megabyteOf(QStringLiteral("a-"));
    event.notes = megabyteOf(QStringLiteral("a-")) + QStringLiteral(" https://meet.google.com/abc-defg-hij");
    for (auto _ : state)
        benchmark::DoNotOptimize(MeetingLinks::meetingURL(event));
}
BENCHMARK(BM_MeetingURLHostileInvitation)->Unit(benchmark::kMillisecond);

} // namespace
