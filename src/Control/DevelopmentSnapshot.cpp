#include "Control/DevelopmentSnapshot.h"

#include "Base/Clock.h"
#include "Control/Snapshot/SnapshotEncoder.h"
#include "Store/Store.h"

#include <QtCore/QJsonArray>

#include <algorithm>

namespace {

const QString ErrorsKey = QStringLiteral("errors");
const QString NoticesKey = QStringLiteral("notices");

QJsonArray present(const std::vector<DevelopmentSnapshot::Text> &texts, const DevelopmentSnapshot::Context &context)
{
    QJsonArray array;
    for (const DevelopmentSnapshot::Text &text : texts) {
        if (const std::optional<QString> value = text(context))
            array.append(*value);
    }
    return array;
}

} // namespace

QString DevelopmentSnapshot::noUpdaterText() { return QStringLiteral("No updater is attached to these controls."); }

bool DevelopmentSnapshot::add(const QString &key, Member member)
{
    // A second member under a key would silently replace the first one's value: a mistake in
    // the code that registers it, refused here and reported so that a test run shows it.
    const bool taken = key == ErrorsKey || key == NoticesKey
        || std::any_of(m_members.begin(), m_members.end(), [&key](const Entry &entry) { return entry.key == key; });
    if (taken) {
        qWarning("The state snapshot member \"%s\" is registered twice; the second one is ignored.",
                 qUtf8Printable(key));
        return false;
    }
    m_members.push_back({key, std::move(member)});
    return true;
}

void DevelopmentSnapshot::addError(Text text) { m_errors.push_back(std::move(text)); }

void DevelopmentSnapshot::addNotice(Text text) { m_notices.push_back(std::move(text)); }

QStringList DevelopmentSnapshot::keys() const
{
    QStringList keys;
    for (const Entry &entry : m_members)
        keys.append(entry.key);
    keys << ErrorsKey << NoticesKey;
    return keys;
}

std::optional<QJsonObject> DevelopmentSnapshot::assemble(const Sources &sources) const
{
    if (!sources.store)
        return std::nullopt;
    Context context{sources, *sources.store, sources.store->clock().now(), {}, {}};
    if (sources.windows)
        context.windows = sources.windows();
    for (const Window &window : std::as_const(context.windows))
        context.contentViews.append(window.contentView);

    // Reading some members hands out tokens, so every member is read even after one failed.
    SnapshotEncoder encoder;
    QJsonObject object;
    for (const Entry &entry : m_members) {
        const QJsonValue value = entry.member(context, encoder);
        if (!value.isUndefined())
            object.insert(entry.key, value);
    }
    // What went wrong and what the user was told, after every member was read.
    object.insert(ErrorsKey, present(m_errors, context));
    object.insert(NoticesKey, present(m_notices, context));

    if (encoder.failed())
        return std::nullopt;
    return object;
}
