/*
 * Lists the tray's file names as a column of rows and swaps the column for an empty state when
 * there are none. The constructor ties filesChanged to render() and calls it once for the first
 * content. render() takes fresh names from the controller and compares them with m_names, so a
 * publication that leaves the names as they were keeps the existing widgets.
 */
#include "Ui/Activities/MivoFileSurface.h"

#include "Services/Activities/ActivityController.h"
#include "Ui/Common/MivoEmptySurface.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoSymbolLabel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

MivoFileSurface::MivoFileSurface(ActivityController &activities, QWidget *parent)
    : QWidget(parent),
      m_activities(activities)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(4);
    connect(&activities, &ActivityController::filesChanged, this, [this] { render(); });
    render();
}

void MivoFileSurface::render()
{
    QStringList names;
    for (const TrayFile &file : m_activities.files()) {
        names.append(file.name.isEmpty() ? file.url.fileName() : file.name);
    }
    // On the first call with an empty tray the names already match; the null m_empty is what still
    // gets the empty state built.
    if (names == m_names && (m_empty != nullptr) == names.isEmpty() && m_column->count() > 0) {
        return;
    }
    m_names = names;
    MivoLayoutRows::clear(m_column);
    m_empty = nullptr;
    if (names.isEmpty()) {
        m_empty = new MivoEmptySurface(QStringLiteral("tray"), QStringLiteral("No files"),
                                       QStringLiteral("Drop files on the panel to keep them here."), std::nullopt,
                                       nullptr, this);
        m_column->addWidget(m_empty, 1);
        return;
    }
    // With 8 files this makes rows for the first 6 and the line below says "2 more", while m_names
    // keeps all 8.
    for (qsizetype i = 0; i < names.size() && i < MaximumRows; ++i) {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new MivoSymbolLabel(QStringLiteral("doc"), MivoNotchStyle::secondary(), 13, row));
        auto *name = new QLabel(row);
        // A file name that looks like markup would otherwise be rendered as rich text.
        name->setTextFormat(Qt::PlainText);
        name->setFont(MivoFont::system(11, QFont::Medium));
        // Measured with the label's own font, so the font has to be set first.
        name->setText(QFontMetrics(name->font()).elidedText(names.at(i), Qt::ElideMiddle, 360));
        line->addWidget(name, 1);
        m_column->addWidget(row);
    }
    if (names.size() > MaximumRows) {
        auto *more = new QLabel(QStringLiteral("%1 more").arg(names.size() - MaximumRows), this);
        more->setTextFormat(Qt::PlainText);
        more->setFont(MivoFont::system(10, QFont::Medium));
        QPalette palette = more->palette();
        palette.setColor(QPalette::WindowText, MivoNotchStyle::secondary());
        more->setPalette(palette);
        m_column->addWidget(more);
    }
    m_column->addStretch(1);
}
