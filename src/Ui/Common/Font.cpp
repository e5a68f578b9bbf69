/*
 * Builds a font from the application's default one: size and weight first, then an installed
 * rounded family, then a family with even digits. The digit step comes last and measures what the
 * earlier steps produced, so it may replace a rounded family whose digits differ in width. An
 * option that no installed family can meet leaves the font as it was.
 */
#include "Ui/Common/Font.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

QFont withFamily(QFont font, const QString &family)
{
    font.setFamilies(QStringList{family});
    return font;
}

} // namespace

QFont Font::system(qreal pixelSize, QFont::Weight weight, Options options)
{
    QFont font = QGuiApplication::font();
    const QString uiFamily = font.family();
    // QFont refuses a pixel size of zero or less, so 0.3 rounds to 0 and is raised to 1, and NaN
    // or infinity becomes 1 too; 12.5 gives 13.
    font.setPixelSize(std::isfinite(pixelSize) ? std::max(1, int(std::lround(pixelSize))) : 1);
    font.setWeight(weight);

    if (options.testFlag(Option::Rounded)) {
        const QString rounded = roundedFamily(QFontDatabase::families());
        if (!rounded.isEmpty())
            font = withFamily(font, rounded);
    }

    // Qt 6.4 has no way to ask for the tabular-numbers feature, so keep the chosen family when
    // its digits are already uniform (true of common UI fonts) and otherwise fall back to the
    // UI family, then to the fixed-pitch system family.
    if (options.testFlag(Option::MonospacedDigits) && !hasUniformDigits(font)) {
        const QString fixedFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        // Each candidate keeps the size and weight set above. When neither has even digits, the
        // font keeps its family and its uneven digits.
        for (const QString &family : {uiFamily, fixedFamily}) {
            const QFont candidate = withFamily(font, family);
            if (hasUniformDigits(candidate)) {
                font = candidate;
                break;
            }
        }
    }
    return font;
}

QStringList Font::roundedFamilyCandidates()
{
    return {
        QStringLiteral("SF Pro Rounded"),    QStringLiteral("Nunito"),           QStringLiteral("Varela Round"),
        QStringLiteral("M PLUS Rounded 1c"), QStringLiteral("Rounded Mplus 1c"), QStringLiteral("Quicksand"),
        QStringLiteral("Comfortaa"),
    };
}

QString Font::roundedFamily(const QStringList &installed)
{
    for (const QString &candidate : roundedFamilyCandidates()) {
        // Candidates form the outer loop, so their order decides, not that of the installed list.
        // The installed spelling is returned.
        for (const QString &family : installed) {
            if (family.compare(candidate, Qt::CaseInsensitive) == 0)
                return family;
        }
    }
    return QString();
}

bool Font::hasUniformDigits(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // Advances are fractional; differences up to a hundredth of a pixel count as equal.
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - zero) > 0.01)
            return false;
    }
    return true;
}
