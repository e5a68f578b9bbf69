/*
 * Reads an XML definition into two lookups: command names, and properties per class with whether
 * they can be written. Loading from a file hands the bytes to the parser, which walks the document
 * once while remembering the class it is inside. No path, an unreadable file, one too large or
 * malformed XML all give an empty definition, for which both queries answer false.
 */
#include "Services/Media/MediaDefinition.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

namespace {

// One flat key per pair: class track and property name give track:name. Storing and looking up
// both build it here, so they always agree.
QString key(const QString &className, const QString &property) { return className + u':' + property; }

} // namespace

MediaDefinition MediaDefinition::fromFile(const std::optional<QString> &path)
{
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte past the limit tells a file at the limit from one below it.
    const QByteArray bytes = file.read(MaximumBytes);
    if (bytes.size() >= MaximumBytes)
        return {};
    return parse(bytes);
}

MediaDefinition MediaDefinition::parse(const QByteArray &bytes)
{
    MediaDefinition definition;
    // The stream reader resolves no external entities and expands no entity declarations.
    QXmlStreamReader reader(bytes);
    std::optional<QString> currentClass;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const auto name = reader.name();
            if (name == QLatin1StringView("class")) {
                // A class without a name clears the current one, so its properties are skipped
                // rather than filed under an earlier class.
                currentClass = attributes.hasAttribute(QLatin1StringView("name"))
                    ? std::optional(attributes.value(QLatin1StringView("name")).toString())
                    : std::nullopt;
            } else if (name == QLatin1StringView("command")) {
                if (attributes.hasAttribute(QLatin1StringView("name")))
                    definition.m_commands.insert(attributes.value(QLatin1StringView("name")).toString());
            } else if (name == QLatin1StringView("property")) {
                if (currentClass && attributes.hasAttribute(QLatin1StringView("name"))) {
                    // Only an access of r makes a property read-only; rw, w or no access attribute
                    // at all count as writable.
                    const bool writable = !attributes.hasAttribute(QLatin1StringView("access"))
                        || attributes.value(QLatin1StringView("access")) != QLatin1StringView("r");
                    definition.m_properties.insert(
                        key(*currentClass, attributes.value(QLatin1StringView("name")).toString()), writable);
                }
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1StringView("class")) {
            currentClass.reset();
        }
    }
    // A malformed document keeps nothing of what was read before the error.
    if (reader.hasError())
        return {};
    return definition;
}

bool MediaDefinition::has(const QString &className, const QString &property) const
{
    return m_properties.contains(key(className, property));
}

bool MediaDefinition::writable(const QString &className, const QString &property) const
{
    // An unknown property answers false just like a read-only one; has() tells the two apart.
    return m_properties.value(key(className, property), false);
}
