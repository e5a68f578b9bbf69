#include "Base/NumberText.h"

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

// One C locale for the process; strtod_l reads through it without touching the global locale,
// which another thread may be using.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

QString NumberText::shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");

    char buffer[64];
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
        // The shortest scientific form already reads "1e-05" and "1.5e+16".
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
        return QString::fromLatin1(buffer, end - buffer);
    }
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString NumberText::formatted(QStringView format, double value)
{
    // One conversion of a double; "%%" is a literal percent sign.
    static const QRegularExpression conversion(QStringLiteral("%[-+ #0]*[0-9]{0,3}(\\.[0-9]{0,3})?[fFeEgG]"));
    const QString withoutLiterals = format.toString().remove(QStringLiteral("%%"));
    const bool single = conversion.match(withoutLiterals).hasMatch() && withoutLiterals.count(u'%') == 1;
    if (!single)
        return QString::number(value);
    const QByteArray pattern = format.toUtf8();
    char buffer[256];
    // The C locale's decimal point, whatever locale the application set for the process; set for
    // this thread only.
    const locale_t previous = cLocale() ? uselocale(cLocale()) : locale_t(nullptr);
    const int length = std::snprintf(buffer, sizeof buffer, pattern.constData(), value);
    if (cLocale())
        uselocale(previous);
    if (length < 0)
        return QString::number(value);
    return QString::fromUtf8(buffer, std::min<int>(length, int(sizeof buffer) - 1));
}

std::optional<double> NumberText::parseC(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    // strtod skips leading white space and stops at a NUL; neither may hide in an accepted text.
    if (bytes.isEmpty() || bytes.contains('\0') || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<NumberText::Coordinates> NumberText::parseCoordinatePair(QStringView text)
{
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0 || text.indexOf(u',', comma + 1) >= 0)
        return std::nullopt;
    const auto latitude = parseC(text.first(comma).trimmed());
    const auto longitude = parseC(text.sliced(comma + 1).trimmed());
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude) || std::fabs(*latitude) > 90
        || std::fabs(*longitude) > 180)
        return std::nullopt;
    return Coordinates{*latitude, *longitude};
}
