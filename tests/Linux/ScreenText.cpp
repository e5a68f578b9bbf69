#include "ScreenText.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <map>

namespace {

// Small interface text is read far better enlarged.
constexpr int Enlargement = 3;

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

ScreenText ScreenText::read(const QImage &image)
{
    ScreenText reading;
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("screen.png"));
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8)
                            .scaled(image.size() * Enlargement, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!directory.isValid() || !grey.save(path))
        return reading;
    QProcess tesseract;
    // Sparse text: a window's labels stand apart in rows and columns, not in paragraphs.
    tesseract.start(
        QStringLiteral("tesseract"),
        {path, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("11"), QStringLiteral("tsv")});
    if (!tesseract.waitForFinished(60000) || tesseract.exitCode() != 0)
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
        const auto [line, added] = lines.emplace(key, int(lines.size()));
        const QRect box(fields.at(6).toInt() / Enlargement, fields.at(7).toInt() / Enlargement,
                        qMax(1, fields.at(8).toInt() / Enlargement), qMax(1, fields.at(9).toInt() / Enlargement));
        reading.m_words.append({text, box, line->second});
    }
    return reading;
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
            match = word.line == m_words.at(start).line && bare(word.text) == wanted.at(i);
            box = box.united(word.box);
        }
        if (match && (area.isEmpty() || area.contains(box.center())) && (!best || box.top() < best->top()))
            best = box;
    }
    return best;
}

QString ScreenText::rightOf(const QRect &anchor) const
{
    std::multimap<int, QString> row;
    for (const Word &word : m_words) {
        const int middle = word.box.center().y();
        if (word.box.left() > anchor.right() && middle >= anchor.top() - 4 && middle <= anchor.bottom() + 4)
            row.emplace(word.box.left(), word.text);
    }
    QStringList words;
    for (const auto &[left, text] : row)
        words.append(text);
    return words.join(u' ');
}
