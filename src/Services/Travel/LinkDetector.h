#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// Finds the links in free text, as a reader would recognise them: addresses with a scheme
// ("https://…", "zoommtg://…", "mailto:…", "tel:…"), addresses that start with "www.", e-mail
// addresses and bare host names under a common top-level domain ("zoom.us/j/1", "example.com").
// Punctuation that ends a sentence is not part of a link.
class LinkDetector final
{
public:
    LinkDetector() = delete;

    struct Match
    {
        qsizetype start = 0;
        qsizetype length = 0;

        bool operator==(const Match &) const = default;
    };

    // The links in text order, none overlapping; positions in UTF-16 code units.
    static QList<Match> find(const QString &text);
};
