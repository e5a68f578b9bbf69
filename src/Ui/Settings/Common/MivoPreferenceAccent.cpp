/*
 * Turns an accent, or its stored text, into a colour. The Accents table gives both the colours and
 * the order of allCases(), while MivoAccentTexts converts between cases and texts. A stored text
 * passes through fromRawValue() and then the table, or ends at the system accent.
 */
#include "Ui/Settings/Common/MivoPreferenceAccent.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace {

struct AccentRow
{
    MivoPreferenceAccent::Case accent;
    QRgb color;
};

// The platform's named colours, in the order of the cases.
constexpr AccentRow Accents[] = {
    {MivoPreferenceAccent::Case::mint, qRgb(0x00, 0xC7, 0xBE)},
    {MivoPreferenceAccent::Case::blue, qRgb(0x00, 0x7A, 0xFF)},
    {MivoPreferenceAccent::Case::purple, qRgb(0xAF, 0x52, 0xDE)},
    {MivoPreferenceAccent::Case::pink, qRgb(0xFF, 0x2D, 0x55)},
    {MivoPreferenceAccent::Case::orange, qRgb(0xFF, 0x95, 0x00)},
};

// A case with no row in the table falls back to the first row, mint, so the returned reference is
// valid for any argument.
const AccentRow &row(MivoPreferenceAccent::Case accent)
{
    for (const AccentRow &candidate : Accents) {
        if (candidate.accent == accent)
            return candidate;
    }
    return Accents[0];
}

} // namespace

QList<MivoPreferenceAccent::Case> MivoPreferenceAccent::allCases()
{
    QList<Case> cases;
    for (const AccentRow &accent : Accents)
        cases.append(accent.accent);
    return cases;
}

QString MivoPreferenceAccent::rawValue(Case accent) { return MivoAccentTexts.toText(accent); }

std::optional<MivoPreferenceAccent::Case> MivoPreferenceAccent::fromRawValue(const QString &text)
{
    return MivoAccentTexts.fromText(text);
}

QColor MivoPreferenceAccent::color(Case accent) { return QColor::fromRgb(row(accent).color); }

QColor MivoPreferenceAccent::color(const QString &stored)
{
    // A text that names no case gives the system accent, not the mint that row() falls back to.
    const std::optional<Case> accent = fromRawValue(stored);
    return accent ? color(*accent) : systemAccent();
}

QColor MivoPreferenceAccent::systemAccent() { return QGuiApplication::palette().color(QPalette::Highlight); }
