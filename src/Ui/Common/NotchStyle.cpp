/*
 * Supplies the panel's shared colours and turns outside values into something fit to show:
 * shortened labels, clock times, and colours from names or hex text. Fixed colours are built on
 * first use and returned by reference, while parsed ones are returned by value. Input that cannot
 * be used gives a fixed fallback instead of an error. Text is handled in UTF-16 units, with
 * surrogate pairs treated as one character where a cut or trim could split them.
 */
#include "Ui/Common/NotchStyle.h"

#include <QtCore/QChar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

QColor rgb(int red, int green, int blue) { return QColor(red, green, blue); }

constexpr qsizetype MetadataLimitMaximum = 160;

// Letters, marks and numbers: what counts as alphanumeric when colour text is trimmed.
bool isAlphanumeric(char32_t codePoint) { return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint); }

// Code point that ends at index end (exclusive) and the number of units it takes.
std::pair<char32_t, qsizetype> codePointBefore(QStringView text, qsizetype end)
{
    // Needs end to be at least 1. A lone surrogate is returned as it stands, as one unit.
    const QChar last = text.at(end - 1);
    if (last.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        return {QChar::surrogateToUcs4(text.at(end - 2), last), 2};
    }
    return {last.unicode(), 1};
}

std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype index)
{
    // Needs index to be inside the text. The size check keeps a high surrogate at the very end
    // from reading past it.
    const QChar first = text.at(index);
    if (first.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
        return {QChar::surrogateToUcs4(first, text.at(index + 1)), 2};
    }
    return {first.unicode(), 1};
}

} // namespace

QColor NotchStyle::white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

const QColor &NotchStyle::secondary()
{
    static const QColor colour = white(0.52);
    return colour;
}

const QColor &NotchStyle::secondaryNative()
{
    // Opaque grey that matches secondary() over black; over other backgrounds the two differ,
    // because secondary() lets them through.
    static const QColor colour = QColor::fromRgbF(0.52f, 0.52f, 0.52f, 1.0f);
    return colour;
}

const QColor &NotchStyle::tertiary()
{
    static const QColor colour = white(0.3);
    return colour;
}

const QColor &NotchStyle::surface()
{
    static const QColor colour = white(0.065);
    return colour;
}

const QColor &NotchStyle::systemGreen()
{
    static const QColor colour = rgb(48, 209, 88);
    return colour;
}

const QColor &NotchStyle::systemOrange()
{
    static const QColor colour = rgb(255, 159, 10);
    return colour;
}

const QColor &NotchStyle::systemIndigo()
{
    static const QColor colour = rgb(94, 92, 230);
    return colour;
}

const QColor &NotchStyle::systemCyan()
{
    static const QColor colour = rgb(100, 210, 255);
    return colour;
}

const QColor &NotchStyle::systemPink()
{
    static const QColor colour = rgb(255, 55, 95);
    return colour;
}

const QColor &NotchStyle::systemRed()
{
    static const QColor colour = rgb(255, 69, 58);
    return colour;
}

const QColor &NotchStyle::systemMint()
{
    static const QColor colour = rgb(99, 230, 226);
    return colour;
}

QString NotchStyle::metadataLabel(const QString &text, qsizetype limit)
{
    // A negative limit counts as 0 and one above 160 as 160, so a 200-unit text with a limit of
    // 300 is still cut.
    const qsizetype n = std::clamp<qsizetype>(limit, 0, MetadataLimitMaximum);
    if (text.size() <= n) {
        return text;
    }
    // The limit covers the kept text only; the ellipsis added below makes the result one unit
    // longer. "abcdefg" with a limit of 5 becomes "abcde" and the ellipsis.
    QString result = text.left(n);
    // Repair what the cut may have split (and any stray half already in the kept part).
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        // A complete pair is stepped over as a whole, so its low half is not taken for a stray one
        // on the next turn.
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            // If the cut falls inside an emoji, its remaining high half becomes the replacement
            // character, which keeps the string valid UTF-16 at the same length.
            result[i] = QChar::ReplacementCharacter;
        }
    }
    result += QChar(0x2026);
    return result;
}

QColor NotchStyle::accent(QStringView name)
{
    // Names match in any letter case; an unknown or empty name gets the light green at the end.
    const QString lower = name.toString().toLower();
    if (lower == QLatin1StringView("blue")) {
        // The cyan tone reads better on black than the system blue.
        return systemCyan();
    }
    if (lower == QLatin1StringView("purple")) {
        return QColor::fromRgbF(0.73f, 0.61f, 1.0f, 1.0f);
    }
    if (lower == QLatin1StringView("pink")) {
        return systemPink();
    }
    if (lower == QLatin1StringView("orange")) {
        return systemOrange();
    }
    if (lower == QLatin1StringView("white")) {
        return QColor(Qt::white);
    }
    return QColor::fromRgbF(0.55f, 0.95f, 0.77f, 1.0f);
}

QString NotchStyle::duration(double seconds)
{
    // 2^62: beyond it the whole-second count no longer fits the integer arithmetic below.
    constexpr double Limit = 4611686018427387904.0;
    // Checked before the cast, because converting a double that is not finite or does not fit the
    // integer is undefined. Such values and negative ones show as a dash.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= Limit) {
        return QString(QChar(0x2014));
    }
    const auto t = static_cast<std::int64_t>(std::ceil(seconds));
    // The hours are decided after rounding up: 3599.5 becomes 3600 and shows as "1:00:00", not
    // "60:00".
    return clock(t, t >= 3600);
}

QString NotchStyle::clock(std::int64_t seconds, bool showsHours)
{
    const auto twoDigits = [](std::int64_t v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    // Without hours the minutes run past 59: 3725 gives "62:05", and "1:02:05" with hours. Seconds
    // should be zero or more, since a negative remainder would put a minus sign inside the text.
    if (showsHours) {
        return QString::number(seconds / 3600) + QLatin1Char(':') + twoDigits((seconds / 60) % 60) + QLatin1Char(':')
            + twoDigits(seconds % 60);
    }
    return QString::number(seconds / 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

QColor NotchStyle::calendarColor(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Strips decoration such as a leading '#' from both ends, a whole code point at a time so that
    // no pair is split. Anything between the outermost letters and digits stays and has to pass
    // the hex check.
    while (begin < end) {
        const auto [codePoint, units] = codePointAt(text, begin);
        if (isAlphanumeric(codePoint)) {
            break;
        }
        begin += units;
    }
    while (end > begin) {
        const auto [codePoint, units] = codePointBefore(text, end);
        if (isAlphanumeric(codePoint)) {
            break;
        }
        end -= units;
    }
    const QStringView hex = text.sliced(begin, end - begin);
    // Only the six-digit form is read: "#fff", eight digits with alpha, and text with nothing left
    // after trimming all give mint.
    if (hex.size() != 6) {
        return systemMint();
    }
    std::uint32_t value = 0;
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        }
        // Trimming accepts letters and digits of any script, so a character outside 0-9 and a-f
        // can still arrive here.
        if (digit < 0) {
            return systemMint();
        }
        value = value * 16 + std::uint32_t(digit);
    }
    // Six digits fill exactly 24 bits, red highest: "#FF9F0A" gives 255, 159, 10.
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}
