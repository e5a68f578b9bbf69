#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

// Numbers as text for machines, whatever the user's locale: a decimal comma in the session
// must never reach a query string or a stored file, nor make typed coordinates misread.
class NumberText final
{
public:
    NumberText() = delete;

    // The shortest text that reads back as the same double, in the form the forecast service and
    // the settings fields expect: at least one fraction digit ("48.0", "52.52", "-0.0"), and the
    // exponent form below 0.0001 or from 1e16 in magnitude ("1e-05", "1.5e+16"); "nan", "inf",
    // "-inf" for the values that are not finite.
    static QString shortest(double value);

    // One double through a printf-style format holding exactly one floating-point conversion
    // ("%.2f°", "%.0f%%"), as the C library writes it in the C locale: a "." decimal point and the
    // exact binary value rounded half to even, so 52.125 reads "52.12" with "%.2f". Any other
    // format (none or several conversions, another type) gives the plain number ("3", "1.5")
    // instead of undefined output.
    static QString formatted(QStringView format, double value);

    // The whole text as one number in the C library's syntax in the C locale: a "." decimal
    // point, an optional sign and exponent, and the words for infinity and not-a-number. No
    // surrounding white space, grouping or decimal comma. Not finite results are returned as read.
    static std::optional<double> parseC(QStringView text);

    // "latitude, longitude": exactly one comma, each side a parseC() number once white space
    // around it is trimmed, finite, the latitude within ±90 and the longitude within ±180.
    struct Coordinates
    {
        double latitude = 0;
        double longitude = 0;
    };
    static std::optional<Coordinates> parseCoordinatePair(QStringView text);
};
