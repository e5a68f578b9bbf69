#include "ScreenText.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>

namespace {

// Small interface text is read far better enlarged.
constexpr int Enlargement = 2;
// Grey levels above this are light text (white, or the dark appearance's near-white).
constexpr int LightText = 225;
// Around a part read alone.
constexpr int Margin = 12;

// Whether two words differ in at most one letter (one changed, added or left out): a long word
// read with one letter wrong ("Cantinue") is still that word.
bool nearlySame(const QString &read, const QString &wanted)
{
    if (read == wanted)
        return true;
    // The first letter must be right: "continue" in a sentence is not the button "Continue".
    if (wanted.size() < 5 || std::abs(read.size() - wanted.size()) > 1 || read.isEmpty()
        || read.front() != wanted.front())
        return false;
    qsizetype i = 0;
    while (i < read.size() && i < wanted.size() && read.at(i) == wanted.at(i))
        ++i;
    const auto rest = [&](qsizetype a, qsizetype b) { return read.mid(a) == wanted.mid(b); };
    return rest(i + 1, i + 1) || rest(i + 1, i) || rest(i, i + 1);
}

QString bare(const QString &word)
{
    qsizetype first = 0;
    qsizetype last = word.size();
    while (first < last && !word.at(first).isLetterOrNumber())
        ++first;
    while (last > first && !word.at(last - 1).isLetterOrNumber())
        --last;
    return word.mid(first, last - first);
}

} // namespace

bool ScreenText::available() { return !QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty(); }

ScreenText ScreenText::read(const QImage &image, bool lightText)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(image.size() * Enlargement, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ScreenText reading = readOne(grey, 0);
    if (!lightText)
        return reading;
    QImage light = grey;
    for (int y = 0; y < light.height(); ++y) {
        uchar *row = light.scanLine(y);
        for (int x = 0; x < light.width(); ++x)
            row[x] = row[x] > LightText ? 0 : 255;
    }
    const ScreenText more = readOne(light, int(reading.m_words.isEmpty() ? 0 : reading.m_words.last().line + 1));
    reading.m_words += more.m_words;
    return reading;
}

ScreenText ScreenText::read(const QImage &image, const QRect &area, bool lightText)
{
    const QImage part = image.copy(area & image.rect());
    if (part.isNull())
        return {};
    // Text that touches the image's edge is read poorly.
    QImage framed(part.size() + QSize(2 * Margin, 2 * Margin), QImage::Format_RGB32);
    framed.fill(part.pixel(0, 0));
    QPainter(&framed).drawImage(Margin, Margin, part);
    ScreenText reading = read(framed, lightText);
    const QPoint offset = (area & image.rect()).topLeft() - QPoint(Margin, Margin);
    for (Word &word : reading.m_words)
        word.box.translate(offset);
    return reading;
}

ScreenText ScreenText::readOne(const QImage &grey, int firstLine)
{
    ScreenText reading;
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("screen.png"));
    if (!directory.isValid() || !grey.save(path))
        return reading;
    QProcess tesseract;
    // One thread: beside other work its threads only wait on each other.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    // Sparse text: a window's labels stand apart in rows and columns, not in paragraphs.
    tesseract.start(
        QStringLiteral("tesseract"),
        {path, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("11"), QStringLiteral("tsv")});
    // Generous: beside other builds a reading of a whole screen can take a while.
    if (!tesseract.waitForFinished(300000)) {
        tesseract.kill();
        tesseract.waitForFinished();
        return reading;
    }
    if (tesseract.exitCode() != 0)
        return reading;
    // level page block paragraph line word left top width height confidence text
    std::map<std::tuple<int, int, int>, int> lines;
    const QList<QByteArray> rows = tesseract.readAllStandardOutput().split('\n');
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> fields = rows.at(i).split('\t');
        if (fields.size() < 12 || fields.at(0) != "5")
            continue;
        const QString text = QString::fromUtf8(fields.at(11)).trimmed();
        if (text.isEmpty())
            continue;
        const auto key = std::tuple(fields.at(2).toInt(), fields.at(3).toInt(), fields.at(4).toInt());
        const auto [line, added] = lines.emplace(key, firstLine + int(lines.size()));
        const QRect box(fields.at(6).toInt() / Enlargement, fields.at(7).toInt() / Enlargement,
                        qMax(1, fields.at(8).toInt() / Enlargement), qMax(1, fields.at(9).toInt() / Enlargement));
        reading.m_words.append({text, box, line->second});
    }
    return reading;
}

void ScreenText::add(const ScreenText &part, const QPoint &origin)
{
    const int firstLine = m_words.isEmpty() ? 0 : m_words.last().line + 1;
    for (Word word : part.m_words) {
        word.box.translate(origin);
        word.line += firstLine;
        m_words.append(word);
    }
}

QStringList ScreenText::lines() const
{
    // Ordered by the top of each line's first word.
    std::map<int, std::pair<int, QStringList>> byLine;
    for (const Word &word : m_words) {
        auto [entry, added] = byLine.try_emplace(word.line, word.box.top(), QStringList());
        entry->second.second.append(word.text);
    }
    std::multimap<int, QString> ordered;
    for (const auto &[line, entry] : byLine)
        ordered.emplace(entry.first, entry.second.join(u' '));
    QStringList result;
    for (const auto &[top, text] : ordered)
        result.append(text);
    return result;
}

std::optional<QRect> ScreenText::find(const QString &phrase, const QRect &area) const
{
    QStringList wanted = phrase.split(u' ', Qt::SkipEmptyParts);
    for (QString &word : wanted)
        word = bare(word);
    std::optional<QRect> best;
    for (qsizetype start = 0; start + wanted.size() <= m_words.size(); ++start) {
        QRect box;
        bool match = true;
        for (qsizetype i = 0; match && i < wanted.size(); ++i) {
            const Word &word = m_words.at(start + i);
            match = word.line == m_words.at(start).line && nearlySame(bare(word.text), wanted.at(i));
            box = box.united(word.box);
        }
        if (match && (area.isEmpty() || area.contains(box.center())) && (!best || box.top() < best->top()))
            best = box;
    }
    return best;
}

ScreenText ScreenText::within(const QRect &area) const
{
    ScreenText inside;
    std::copy_if(m_words.cbegin(), m_words.cend(), std::back_inserter(inside.m_words),
                 [&](const Word &word) { return area.contains(word.box.center()); });
    return inside;
}

QString ScreenText::rightOf(const QRect &anchor) const
{
    std::multimap<int, QString> row;
    QList<Word> placed;
    for (const Word &word : m_words) {
        const int middle = word.box.center().y();
        if (word.box.left() <= anchor.right() || middle < anchor.top() - 4 || middle > anchor.bottom() + 4)
            continue;
        // Both readings may find the same word in the same place: it counts once.
        const bool again = std::any_of(placed.cbegin(), placed.cend(), [&](const Word &seen) {
            return seen.text == word.text && seen.box.left() < word.box.right() && word.box.left() < seen.box.right();
        });
        if (!again) {
            placed.append(word);
            row.emplace(word.box.left(), word.text);
        }
    }
    QStringList words;
    for (const auto &[left, text] : row)
        words.append(text);
    return words.join(u' ');
}
