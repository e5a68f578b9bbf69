/*
 * Keeps fonts made by Font::system() in a list searched by exact size, weight and options. A
 * lookup first empties the list if the application's font differs from the one the entries were
 * built on. A font database change empties it through a signal.
 */
#include "Ui/Common/FontCache.h"

#include <QtGui/QGuiApplication>

FontCache::FontCache()
{
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_databaseWatch = QObject::connect(application, &QGuiApplication::fontDatabaseChanged,
                                           [this] { m_entries.clear(); });
    }
}

// The handler captures this and is not tied to the cache's lifetime, so it must be cut here.
FontCache::~FontCache() { QObject::disconnect(m_databaseWatch); }

QFont FontCache::system(qreal pixelSize, QFont::Weight weight, Font::Options options)
{
    // Fonts that compare equal can still differ in which attributes were set explicitly, hence the
    // mask.
    if (const QFont base = QGuiApplication::font(); !(base == m_base) || base.resolveMask() != m_base.resolveMask()) {
        m_base = base;
        m_entries.clear();
    }
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.pixelSize == pixelSize && entry.weight == weight && entry.options == options)
            return entry.font;
    }
    m_entries.append(Entry{pixelSize, weight, options, Font::system(pixelSize, weight, options)});
    return m_entries.last().font;
}
