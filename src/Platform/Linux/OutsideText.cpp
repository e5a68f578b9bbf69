#include "Platform/Linux/OutsideText.h"

namespace {

bool isControl(QChar c)
{
    const auto category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

QString OutsideText::displayed(const QString &text, qsizetype maximum)
{
    QString out;
    // The scan itself is bounded: a huge text costs no more than a short one past the limit.
    out.reserve(std::min(text.size(), maximum));
    for (qsizetype i = 0; i < text.size() && out.size() < maximum; ++i) {
        const QChar c = text.at(i);
        if (isControl(c))
            continue;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate() || out.size() + 2 > maximum)
                break;
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        out.append(c);
    }
    return out;
}

QString OutsideText::identifier(const QString &text, qsizetype maximum)
{
    if (text.size() > maximum)
        return QString();
    for (const QChar c : text) {
        if (isControl(c))
            return QString();
    }
    return text;
}
