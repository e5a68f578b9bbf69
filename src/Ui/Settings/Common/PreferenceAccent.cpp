/*
 * Maps each accent case to a fixed colour through one table, which also supplies the list of cases
 * and its order; the texts of the cases come from AccentTexts. A stored text is first turned into
 * a case and then looked up, and text that names no case takes the palette's highlight.
 */
#include "Ui/Settings/Common/PreferenceAccent.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

namespace {

struct AccentRow
{
    PreferenceAccent::Case accent;
    QRgb color;
};

// The platform's named colours, in the order of the cases.
constexpr AccentRow Accents[] = {
    {PreferenceAccent::Case::mint, qRgb(0x00, 0xC7, 0xBE)},   {PreferenceAccent::Case::blue, qRgb(0x00, 0x7A, 0xFF)},
    {PreferenceAccent::Case::purple, qRgb(0xAF, 0x52, 0xDE)}, {PreferenceAccent::Case::pink, qRgb(0xFF, 0x2D, 0x55)},
    {PreferenceAccent::Case::orange, qRgb(0xFF, 0x95, 0x00)},
};

const AccentRow &row(PreferenceAccent::Case accent)
{
    for (const AccentRow &candidate : Accents) {
        if (candidate.accent == accent)
            return candidate;
    }
    // A case without a row falls back to the first row, mint, so there is a reference to return
    // for any value. A new case needs its own row to get its colour and to appear in allCases().
    return Accents[0];
}

} // namespace

QList<PreferenceAccent::Case> PreferenceAccent::allCases()
{
    QList<Case> cases;
    for (const AccentRow &accent : Accents)
        cases.append(accent.accent);
    return cases;
}

QString PreferenceAccent::rawValue(Case accent) { return AccentTexts.toText(accent); }

std::optional<PreferenceAccent::Case> PreferenceAccent::fromRawValue(const QString &text)
{
    return AccentTexts.fromText(text);
}

QColor PreferenceAccent::color(Case accent) { return QColor::fromRgb(row(accent).color); }

QColor PreferenceAccent::color(const QString &stored)
{
    const std::optional<Case> accent = fromRawValue(stored);
    return accent ? color(*accent) : systemAccent();
}

// Read from the palette at each call, so a caller that keeps the colour must ask again after a
// palette change.
QColor PreferenceAccent::systemAccent() { return QGuiApplication::palette().color(QPalette::Highlight); }
