#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>

#include <optional>

// The words an image of the screen shows, as a user reads them: Tesseract's reading of the image,
// each word with its place in the image.
class ScreenText final
{
public:
    struct Word
    {
        QString text;
        QRect box;
        // Words of one line share it.
        int line = 0;
    };

    // Tesseract is missing: tests skip, unless scripts/test asked for every peer.
    static bool available();
    // Reads `image`; an empty reading when Tesseract failed. With `lightText`, a second reading
    // of its lightest pixels alone finds white text on coloured buttons, which grey hides.
    static ScreenText read(const QImage &image, bool lightText = false);
    // Reads only the part `area` of `image`, on a margin of its own corner's colour; the boxes are
    // in `image`'s coordinates. A short word next to other text (a menu's entry over a list's
    // row it hides half of) is misread in a reading of the whole screen, and read right alone.
    static ScreenText read(const QImage &image, const QRect &area, bool lightText = false);

    // Adds the words of a reading of part of the image, whose top left corner stood at `origin`,
    // as lines after this reading's own.
    void add(const ScreenText &part, const QPoint &origin);

    const QList<Word> &words() const { return m_words; }
    // The lines read, top to bottom, their words joined by spaces.
    QStringList lines() const;
    // Where the words of `phrase` stand next to each other on one line, letter case included,
    // punctuation around a word left out ("Setup…" is "Setup") and one letter of a long word
    // but its first allowed to be misread; the first such place from the top inside `area` (anywhere when empty).
    std::optional<QRect> find(const QString &phrase, const QRect &area = {}) const;
    // The words on the same row to the right of `anchor`, left to right: a row's trailing state.
    QString rightOf(const QRect &anchor) const;
    // The words whose middle lies inside `area`.
    ScreenText within(const QRect &area) const;

private:
    // One reading of an enlarged grey image; its lines numbered from `firstLine`.
    static ScreenText readOne(const QImage &grey, int firstLine);

    QList<Word> m_words;
};
