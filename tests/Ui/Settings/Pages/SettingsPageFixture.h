#pragma once

#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Settings/SettingsPage.h"
#include "Ui/Settings/SettingsView.h"

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <memory>

class Store;
class Updater;
class QWidget;

// A started store on the simulated host and a settings view on it, shown in a window of the
// settings window's size, with the saves counted.
class SettingsPageFixture : public StoreFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs before the store starts, with the data directory in place.
    virtual void prepare() { }
    // The store is a packaged application's, with an identifier the notification centre takes.
    bool m_packaged = false;
    // A development launch's store on the data directory, with the usage descriptions of calendar
    // access and audio capture in its bundle; started unless asked not to.
    Store &makeDescribedStore(bool start);

    // A settings view on the page; the view made before goes first.
    SettingsView &open(std::optional<SettingsPage> page, Updater *updater = nullptr);
    Store &store() { return *m_store; }
    SettingsView &view() { return *m_view; }
    template<class Page> Page &page() { return *static_cast<Page *>(m_view->page()); }

    // Changes the store's preferences as another part of the program would, without the page.
    void change(const std::function<void(Preferences &)> &edit, bool save = true);
    // What "preferences.json" holds now, key by key.
    QJsonObject savedJson() const;
    // Makes every later save fail: a file stands where the data directory was.
    void breakDataDirectory();

    // The rows the page shows now, top to bottom, one line each, as "Kind title: value"; a
    // section starts with "# title" ("#" without a title), a disabled control ends in " (disabled)".
    static QStringList describe(QWidget *page);
    static QString describeRow(QWidget *row);
    // Every text the window shows now, its labels' and buttons', a disabled one ending in
    // " (disabled)": what a user sees change.
    QStringList seen() const;

    // The off-screen platform says so whenever a window's size limits follow its content.
    ExpectQtMessage m_sizeHints{QStringLiteral("does not support propagateSizeHints"), 0};
    std::unique_ptr<QWidget> m_window;
    SettingsView *m_view = nullptr;
    int m_saves = 0;
};
