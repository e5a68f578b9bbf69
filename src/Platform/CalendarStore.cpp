#include "Platform/CalendarStore.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<CalendarEventStatus, const char16_t *>, 4> EventStatusNames{{
    {CalendarEventStatus::none, u"none"},
    {CalendarEventStatus::confirmed, u"confirmed"},
    {CalendarEventStatus::tentative, u"tentative"},
    {CalendarEventStatus::canceled, u"canceled"},
}};

constexpr std::array<std::pair<CalendarParticipantStatus, const char16_t *>, 8> ParticipantStatusNames{{
    {CalendarParticipantStatus::unknown, u"unknown"},
    {CalendarParticipantStatus::pending, u"pending"},
    {CalendarParticipantStatus::accepted, u"accepted"},
    {CalendarParticipantStatus::declined, u"declined"},
    {CalendarParticipantStatus::tentative, u"tentative"},
    {CalendarParticipantStatus::delegated, u"delegated"},
    {CalendarParticipantStatus::completed, u"completed"},
    {CalendarParticipantStatus::inProcess, u"inProcess"},
}};

template<class E, std::size_t N> QString nameOf(const std::array<std::pair<E, const char16_t *>, N> &names, E value)
{
    for (const auto &[candidate, name] : names) {
        if (candidate == value)
            return QString::fromUtf16(name);
    }
    return {};
}

template<class E, std::size_t N>
bool valueOf(const std::array<std::pair<E, const char16_t *>, N> &names, QStringView text, E *out)
{
    for (const auto &[candidate, name] : names) {
        if (text == QStringView(name)) {
            *out = candidate;
            return true;
        }
    }
    return false;
}

} // namespace

QString toString(CalendarEventStatus status) { return nameOf(EventStatusNames, status); }
bool fromString(QStringView text, CalendarEventStatus *out) { return valueOf(EventStatusNames, text, out); }
QString toString(CalendarParticipantStatus status) { return nameOf(ParticipantStatusNames, status); }
bool fromString(QStringView text, CalendarParticipantStatus *out) { return valueOf(ParticipantStatusNames, text, out); }
