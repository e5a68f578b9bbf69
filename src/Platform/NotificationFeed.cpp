/*
 * Bounds and tidies notification texts, then splits a list of them into title and body.
 */
#include "Platform/NotificationFeed.h"

#include "Base/Text.h"

namespace {

constexpr qsizetype MaximumTextCharacters = 512;
constexpr qsizetype MaximumTitleCharacters = 256;
constexpr qsizetype MaximumBodyCharacters = 2048;

} // namespace

// The cut comes before the whitespace is collapsed, so the result can be shorter than the limit
// even when the text was longer.
QString NotificationFeed::normalized(const QString &text)
{
    // simplified() splits at exactly the characters with the Unicode White_Space property.
    return Text::fromOutside(Text::leadingCharacters(text, MaximumTextCharacters)).simplified();
}

std::optional<std::pair<QString, QString>> NotificationFeed::titleAndBody(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        if (!text.isEmpty() && !kept.contains(text))
            kept.append(text);
    }
    if (kept.isEmpty())
        return std::nullopt;
    // takeFirst() also removes the title from the list, so it must run before the join: A, B, A
    // gives title A and body B.
    QString title = Text::leadingCharacters(kept.takeFirst(), MaximumTitleCharacters);
    return std::pair{std::move(title), Text::leadingCharacters(kept.join(QLatin1Char('\n')), MaximumBodyCharacters)};
}
