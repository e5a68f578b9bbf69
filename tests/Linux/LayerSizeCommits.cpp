/*
 * Replays a client's protocol log line by line, following the layer surface made last. Requests
 * gather a new size, a buffer change and frame callbacks until a commit, which is judged by what
 * the surface showed before it and then changes that. Lines ahead of the first layer surface are
 * skipped, so a log without one yields zero and an empty list.
 */
#include "LayerSizeCommits.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

LayerSizeCommits LayerSizeCommits::read(const QByteArray &log)
{
    static const QRegularExpression made(QStringLiteral(
        R"(-> zwlr_layer_shell_v1@\d+\.get_layer_surface\(new id (zwlr_layer_surface_v1@\d+), (wl_surface@\d+),)"));
    static const QRegularExpression frame(QStringLiteral(R"(-> (wl_surface@\d+)\.frame\(new id (wl_callback@\d+)\))"));
    static const QRegularExpression done(QStringLiteral(R"((wl_callback@\d+)\.done\()"));

    LayerSizeCommits found;
    QString layer;
    QString surface;
    // Frame callbacks asked for on the surface and not answered yet.
    QSet<QString> pending;
    bool shown = false;
    // Since the surface's last commit.
    bool sized = false;
    enum class Buffer { kept, attached, removed } buffer = Buffer::kept;
    for (const QByteArray &bytes : log.split('\n')) {
        const QString line = QString::fromLatin1(bytes).trimmed();
        const bool request = line.contains(QLatin1StringView("-> "));
        // Starts over even when the wl_surface is the same one: what the former layer surface
        // showed or awaited must not count for the new one.
        if (const QRegularExpressionMatch match = made.match(line); match.hasMatch()) {
            layer = match.captured(1);
            surface = match.captured(2);
            pending.clear();
            shown = sized = false;
            buffer = Buffer::kept;
            continue;
        }
        if (layer.isEmpty())
            continue;
        if (!request) {
            // Names only the callback, not its surface; an id that is not pending, such as a
            // popup's, removes nothing.
            if (const QRegularExpressionMatch match = done.match(line); match.hasMatch())
                pending.remove(match.captured(1));
            continue;
        }
        if (const QRegularExpressionMatch match = frame.match(line); match.hasMatch()) {
            if (match.captured(1) == surface)
                pending.insert(match.captured(2));
        } else if (line.contains(QStringLiteral("-> ") + layer + QStringLiteral(".set_size("))) {
            sized = true;
        } else if (line.contains(QStringLiteral("-> ") + surface + QStringLiteral(".attach("))) {
            // "attach(nil, ...)" takes the surface's buffer away.
            buffer = line.contains(QLatin1StringView(".attach(nil")) ? Buffer::removed : Buffer::attached;
        } else if (line.contains(QStringLiteral("-> ") + surface + QStringLiteral(".commit()"))) {
            // Comes before `shown` is updated: a size committed with the first buffer finds it
            // false and is not counted.
            if (sized && shown) {
                ++found.sizesWhileShown;
                if (buffer != Buffer::attached && pending.isEmpty())
                    found.alone.append(line);
            }
            if (buffer != Buffer::kept)
                shown = buffer == Buffer::attached;
            sized = false;
            buffer = Buffer::kept;
        }
    }
    return found;
}
