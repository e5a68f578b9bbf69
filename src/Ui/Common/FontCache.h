#pragma once

#include "Ui/Common/Font.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtGui/QFont>

// The fonts a view asks for over and over (a row rebuilt every second), each made once: making
// one asks the font database for its families and measures digits. They are made again when the
// application's font or its font database changes.
class FontCache final
{
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache &) = delete;
    FontCache &operator=(const FontCache &) = delete;

    // As Font::system() makes it.
    QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal, Font::Options options = {});

private:
    struct Entry
    {
        qreal pixelSize = 0;
        QFont::Weight weight = QFont::Normal;
        Font::Options options;
        QFont font;
    };

    QFont m_base;
    QList<Entry> m_entries;
    QMetaObject::Connection m_databaseWatch;
};
