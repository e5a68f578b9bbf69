#include "Platform/Linux/OutsideText.h"

#include "Base/Text.h"

#include <algorithm>

QString OutsideText::identifier(const QString &text, qsizetype maximum)
{
    if (text.size() > maximum || Text::fromOutside(text) != text)
        return QString();
    // White space the display rule keeps has no place in an identifier either.
    const bool hasBreak = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const auto category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph;
    });
    return hasBreak ? QString() : text;
}
