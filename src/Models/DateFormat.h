#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <memory>

// Locale-aware date and time texts. A format is asked for by its fields (an ICU skeleton such
// as "MMMdjmm": abbreviated month, day, locale hour with its day-period marker, minutes), and
// ICU's pattern generator picks the order, separators and digits of the locale, so no
// per-locale pattern is written by hand.
class DateFormat final
{
public:
    DateFormat() = delete;

    // The instant in the zone named by timeZoneId, or in the system's current zone when that
    // identifier names no zone (empty included). Empty text for an invalid instant.
    static QString format(const QDateTime &instant, QStringView skeleton, const QString &timeZoneId,
                          const QLocale &locale = QLocale());

    // The locale's pattern for a skeleton; empty when ICU cannot make one.
    static QString pattern(QStringView skeleton, const QLocale &locale = QLocale());

    // The time between two instants as the locale says a span in short units, in its two largest
    // non-zero units of days, hours, minutes and seconds ("2 hr, 15 min", "45 sec"); whole
    // seconds, direction ignored. Empty text when either instant is invalid.
    static QString elapsed(const QDateTime &from, const QDateTime &to, const QLocale &locale = QLocale());

    // One skeleton in one zone and locale for many instants: making the formatter is the costly
    // part, so a view that formats a whole month keeps one per text it shows.
    class Formatter final
    {
    public:
        Formatter(QStringView skeleton, const QString &timeZoneId, const QLocale &locale = QLocale());
        ~Formatter();
        Formatter(Formatter &&) noexcept;
        Formatter &operator=(Formatter &&) noexcept;

        // As format() would write it; empty for an invalid instant.
        QString format(const QDateTime &instant) const;

    private:
        struct Impl;
        std::unique_ptr<Impl> m_impl;
    };

    // The locale's narrowest stand-alone weekday names ("S", "M", … in English), Sunday first.
    static QStringList veryShortWeekdaySymbols(const QLocale &locale = QLocale());

    // The identifier names a zone of the time-zone database.
    static bool isKnownTimeZone(const QString &timeZoneId);
};
