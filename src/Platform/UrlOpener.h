#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

// Opens links and files with the user's default applications.
class UrlOpener
{
public:
    UrlOpener() = default;
    virtual ~UrlOpener() = default;
    UrlOpener(const UrlOpener &) = delete;
    UrlOpener &operator=(const UrlOpener &) = delete;

    // Opens the URL (a web or app link, or a local file) with its default application.
    // False when no application takes it.
    virtual bool open(const QUrl &url) = 0;
    // Whether the URL was opened, once that is known: a host that looks at a file off the main
    // thread first answers later, on the main thread; by default the answer comes at once. Only
    // here does a file that is gone by then, or a launch that fails after the look, come back as
    // "no"; open() can only say that it was handed on.
    using Answer = std::function<void(bool opened)>;
    virtual void openThen(const QUrl &url, Answer answered) { answered(open(url)); }
    // Shows the files selected in the file manager.
    virtual void reveal(const QList<QUrl> &files) = 0;
    // The identifier of the application that would open the URL; none when there is no such
    // application or it has no identifier.
    virtual std::optional<QString> applicationIdentifierForURL(const QUrl &url) const = 0;
};
