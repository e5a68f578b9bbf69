// Feeds arbitrary bytes as a launch's arguments (NUL-separated, the first the program's path)
// and hands the files and links they name to the incoming-items queue, before and after start-up
// is done. Every argument that is not an option becomes one item; the queue delivers what it
// holds once, within its limit.

#include "App/LaunchArguments.h"

#include "App/IncomingURLs.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include <algorithm>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("launch-arguments")
{
    QStringList arguments;
    for (const QByteArray &part : FuzzSupport::bytesOf(data, size).split('\0'))
        arguments.append(QString::fromUtf8(part));
    const LaunchArguments launch(arguments, QStringLiteral("/home/user"));
    check(launch.urls().size() <= std::max<qsizetype>(arguments.size() - 1, 0));

    IncomingURLs incoming;
    incoming.receive(launch.urls());
    check(incoming.pending().size() <= IncomingURLs::Limit);
    qsizetype delivered = 0;
    IncomingURLs::Target target;
    target.fileTrayEnabled = [] { return true; };
    target.addFiles = [&](const QList<QUrl> &urls) {
        for (const QUrl &url : urls)
            check(url.isLocalFile());
        delivered += urls.size();
    };
    target.showFiles = [] {};
    target.handleLink = [](const QUrl &) { return false; };
    target.failureRevision = [] { return quint64(0); };
    target.setError = [](const QString &text) { check(!text.isEmpty()); };
    target.openSettings = [] {};
    incoming.becomeReady(target);
    check(delivered <= IncomingURLs::Limit);
    incoming.receive(launch.urls());
    check(delivered <= 2 * IncomingURLs::Limit);
    return 0;
}
