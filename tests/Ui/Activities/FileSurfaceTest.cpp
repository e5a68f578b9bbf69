/*
 * Drives the file tray's surface with drags, drops, clicks and a file dialog, then checks its
 * texts, controls and pixels and what has reached the tray, the error text and the simulated host.
 * Most tests call shown() for a surface in an exposed window; a loose surface without one serves
 * to reach the refusals. Imports and file actions finish later, so tests wait for the tray to stop
 * adding or preparing before they look at the result. Posted events are delivered before sizes or
 * pixels are measured, since layouts settle through them.
 */
#include "Ui/Activities/FileSurface.h"

#include "Platform/Simulated/SimulatedSharing.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Activities/ActivityTray.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Activities/TrayFileRow.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Notch/NotchViewFixture.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A line of the error label as the label lays it out: in fractional metrics, which an integer
// QFontMetrics rounds up or down depending on the font.
qreal lineHeight(const QLabel &label) { return QFontMetricsF(label.font()).height(); }

// Starts the store with the file tray switched on and gives each test a directory for real files.
// The surface is made by shown() and not in SetUp(), so a test can first fill the tray or change
// what the host offers.
class FileSurfaceTest : public NotchViewFixture
{
protected:
    // The off-screen platform has no window manager to raise, grab or size windows.
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};

    void SetUp() override
    {
        Preferences p = visiblePreferences();
        p.enableFileTray = true;
        startStore(p);
        ASSERT_TRUE(QDir().mkpath(filesDirectory()));
    }

    QString filesDirectory() const { return m_root.path() + QStringLiteral("/files"); }

    // Creates the file on disk and returns its local URL. The file is closed, and its content
    // written out, by the time the caller has the URL. The same name used twice gives the same
    // path.
    QUrl file(const QString &name)
    {
        const QString path = filesDirectory() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
        return QUrl::fromLocalFile(path);
    }

    // The surface in a shown window, as the panel holds it.
    FileSurface &shown()
    {
        // Replacing the window would also delete an earlier surface, which is its child, so a
        // reference from a previous call must not be used after another one.
        m_window = std::make_unique<QWidget>();
        m_window->resize(420, 220);
        m_surface = new FileSurface(m_store->trayPanel(), m_window.get());
        m_surface->setGeometry(0, 0, 420, 220);
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_surface;
    }

    // The tray's names once what was dropped or chosen has been applied.
    QStringList addedNames() const
    {
        // Imports end after the drop or dialog has returned, so this keeps the event loop running
        // for up to ten seconds until the tray is done. On a timeout the test is marked failed,
        // but the names are still returned.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_store->activities().tray().isAddingFiles(); }, 10000));
        return names();
    }

    // Reads the names in the tray's own order and without waiting, for changes that have already
    // taken effect.
    QStringList names() const
    {
        QStringList out;
        for (const TrayFile &f : m_store->activities().tray().files())
            out.append(f.name);
        return out;
    }

    // Owns the surface through Qt's parent relation. Being members of the derived class, both are
    // gone before the base fixture's members are destroyed.
    std::unique_ptr<QWidget> m_window;
    FileSurface *m_surface = nullptr;
};

} // namespace

// Follows one drag over an empty tray from the idle look through the highlighted one and back,
// comparing pictures taken before and during it.
TEST_F(FileSurfaceTest, EmptyStateAndDropTargeting)
{
    FileSurface &surface = shown();
    ASSERT_NE(surface.emptyState(), nullptr);
    EXPECT_EQ(surface.countLabel(), nullptr);
    EXPECT_TRUE(surface.headerControls().isEmpty());
    EXPECT_EQ(surface.errorRow(), nullptr);
    // The same label is read again during the drag and after the drop, so the surface must change
    // its text in place; replacing the empty state would leave this pointer dangling.
    auto *title = surface.emptyState()->findChild<QLabel *>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Keep files within reach"));
    EXPECT_EQ(surface.emptyState()->findChild<QLabel *>(QStringLiteral("message"))->text(),
              QStringLiteral("Drop files here to open or show in their folder."));
    EXPECT_EQ(surface.emptyState()->findChild<PillButton *>()->label(), QStringLiteral("Choose Files\u2026"));
    EXPECT_EQ(surface.accessibleName(), QStringLiteral("File tray. Drop files to add them."));

    // A drag with locations over the surface turns the border mint and changes the texts.
    const QImage before = ViewRendering::renderOnPanel(surface, surface.size());
    // A web link is enough to be accepted on entry, since the drag carries locations. Only the
    // drop further down looks for files and refuses it.
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("https://example.com/"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Delivered directly and handled before the call returns, so the result can be checked at
    // once.
    QCoreApplication::sendEvent(&surface, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(surface.isDropTargeted());
    EXPECT_EQ(title->text(), QStringLiteral("Release to add files"));
    const QImage during = ViewRendering::renderOnPanel(surface, surface.size());
    // Two pixel rows of the top edge, 20 pixels in from either side of the 420 wide surface, which
    // leaves out the corners.
    const QRect topEdge(20, 0, 380, 2);
    EXPECT_EQ(ViewRendering::tintCount(before, topEdge, NotchStyle::systemMint()), 0);
    EXPECT_GT(ViewRendering::tintCount(during, topEdge, NotchStyle::systemMint()), 20);
    // Dashed: lit and dark runs alternate along the edge.
    EXPECT_LT(ViewRendering::tintCount(during, QRect(20, 0, 380, 1), NotchStyle::systemMint()), 300);

    // Web links alone are refused without a word.
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_FALSE(surface.isDropTargeted());
    EXPECT_EQ(title->text(), QStringLiteral("Keep files within reach"));
    EXPECT_TRUE(m_store->activities().tray().files().isEmpty());
    EXPECT_FALSE(m_store->activities().lastError().has_value());
}

// Calls the drop handling without an event. A mixed list succeeds with the files alone, while a
// list holding no file returns false and leaves the tray as it was.
TEST_F(FileSurfaceTest, DropPassesOnlyFilesInOrder)
{
    FileSurface &surface = shown();
    // The names run against the alphabet, so a tray that sorted its files would fail the order
    // check.
    const QUrl b = file(QStringLiteral("b.txt"));
    const QUrl a = file(QStringLiteral("a.txt"));
    EXPECT_TRUE(surface.dropURLs({b, QUrl(QStringLiteral("https://example.com/x")), a}));
    EXPECT_EQ(addedNames(), (QStringList{"b.txt", "a.txt"}));
    EXPECT_FALSE(surface.dropURLs({QUrl(QStringLiteral("https://example.com/y"))}));
    EXPECT_EQ(names().size(), 2);
}

// Takes a tray from one file to two and back to none, checking the header, rows and footer at each
// stage.
TEST_F(FileSurfaceTest, ListHeaderRowsAndFooter)
{
    FileSurface &surface = shown();
    // Added on the tray itself, this takes effect before the call returns, so the surface is
    // checked at once without addedNames().
    m_store->activities().tray().addFiles({file(QStringLiteral("one.txt"))});
    ASSERT_NE(surface.countLabel(), nullptr);
    EXPECT_EQ(surface.countLabel()->text(), QStringLiteral("1 file"));
    EXPECT_EQ(surface.emptyState(), nullptr);
    m_store->activities().tray().addFiles({file(QStringLiteral("two.txt"))});
    EXPECT_EQ(surface.countLabel()->text(), QStringLiteral("2 files"));
    EXPECT_EQ(FileSurface::countText(0), QStringLiteral("0 files"));

    // The host can neither share nor send to a nearby device: the header offers neither.
    const auto controls = [&surface] {
        // Collects the names in header order, so the comparison below fails for a missing, extra
        // or misplaced control.
        QStringList names;
        for (QWidget *control : surface.headerControls()) {
            EXPECT_TRUE(control->isEnabled());
            names.append(control->accessibleName());
        }
        return names;
    };
    EXPECT_EQ(controls(), (QStringList{"Add files to tray", "Clear file tray"}));
    const QList<TrayFileRow *> rows = surface.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0)->file().name, QStringLiteral("one.txt"));
    EXPECT_EQ(surface.footer()->text(), QStringLiteral("Drop more files here"));
    // The list draws nothing of its own under and between its rows.
    QCoreApplication::sendPostedEvents();
    const QImage image = ViewRendering::renderOnPanel(surface, surface.size());
    // Looks at eight pixel rows just above the list's lower end. Two rows of files do not reach
    // that far, so any ink there would come from the list's own background or frame.
    const QPoint listBottom = surface.list()->mapTo(&surface, QPoint(0, surface.list()->height() - 10));
    EXPECT_EQ(ViewRendering::inkCount(image, QRect(listBottom, QSize(surface.list()->width(), 8)), 40), 0);
    // Set directly, without a drag: with files in the tray it is the footer that carries the
    // prompt, as the empty state is gone.
    surface.setDropTargeted(true);
    EXPECT_EQ(surface.footer()->text(), QStringLiteral("Release to add files"));
    surface.setDropTargeted(false);

    // Removing takes one press, without confirmation.
    QTest::mouseClick(rows.at(0)->removeButton(), Qt::LeftButton);
    EXPECT_EQ(names(), (QStringList{"two.txt"}));
    // Asked of the surface again, because the list taken earlier still holds the pointer of the
    // removed row.
    EXPECT_EQ(surface.rows().size(), 1);

    // The trash empties the tray on the first press.
    QTest::mouseClick(static_cast<QAbstractButton *>(surface.headerControls().constLast()), Qt::LeftButton);
    // The click went to the last header control, which the order checked above shows to be the one
    // that clears the tray.
    EXPECT_TRUE(m_store->activities().tray().files().isEmpty());
    EXPECT_NE(surface.emptyState(), nullptr);
}

// Sixty files are in the tray before the surface exists, so the first batch comes from building it
// and the second from scrolling.
TEST_F(FileSurfaceTest, RowsAreMadeInBatchesAsTheListScrolls)
{
    QList<QUrl> urls;
    // Padded to two digits, so 7 gives f07.txt and a name tells the row's position.
    for (int i = 0; i < 60; ++i)
        urls.append(file(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))));
    m_store->activities().tray().addFiles(urls);
    FileSurface &surface = shown();
    EXPECT_EQ(surface.rows().size(), FileSurface::RowBatch);
    QScrollBar *bar = surface.list()->verticalScrollBar();
    // Lets the layout settle first; until then the scroll bar may have no range, and setting its
    // maximum would move nothing.
    QCoreApplication::sendPostedEvents();
    bar->setValue(bar->maximum());
    // Reaching the end adds one batch and not all that is left: the last row is f47, the 48th
    // file, so a batch is 24 rows and 12 files still have none.
    EXPECT_EQ(surface.rows().size(), 2 * FileSurface::RowBatch);
    EXPECT_EQ(surface.rows().last()->file().name, QStringLiteral("f47.txt"));
}

// Uses a timer message to show that the row is not limited to errors about files.
TEST_F(FileSurfaceTest, ErrorRowShowsAnyActivityErrorUntilDismissed)
{
    FileSurface &surface = shown();
    // Six repeats are far more than two lines hold, and the tag at the end tells whether markup
    // survives as plain text.
    const QString text =
        QString(QStringLiteral("The saved timer is invalid. Start a new timer to replace it. ")).repeated(6)
        + QStringLiteral("<i>tail</i>");
    m_store->activities().setLastError(text);
    ASSERT_NE(surface.errorRow(), nullptr);
    QCoreApplication::sendPostedEvents();
    // The label keeps the whole message as its text even though the row has room for only part of
    // it; the tooltip below must reach the end of the message as well.
    EXPECT_EQ(surface.errorLabel()->text(), text);
    EXPECT_EQ(surface.errorLabel()->toolTip().contains(QStringLiteral("tail")), true);
    // Cut to two lines in the row.
    EXPECT_LE(surface.errorLabel()->height(), std::ceil(2 * lineHeight(*surface.errorLabel())));
    auto *dismiss = surface.errorRow()->findChild<IconButton *>(QStringLiteral("dismiss"));
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(dismiss->label(), QStringLiteral("Dismiss file action error"));
    // Taken before the click, to show that dismissing clears the message without being counted as
    // another failure.
    const quint64 failures = m_store->activities().failureRevision();
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_FALSE(m_store->activities().lastError().has_value());
    EXPECT_EQ(m_store->activities().failureRevision(), failures);
    EXPECT_EQ(surface.errorRow(), nullptr);
}

// Compares drawn pixels and not widget positions, because the cross fills only part of its button
// and the text only part of its label.
TEST_F(FileSurfaceTest, TheErrorRowsDismissButtonSitsBesideTheFirstLine)
{
    FileSurface &surface = shown();
    m_store->activities().setLastError(
        QString(QStringLiteral("The saved timer is invalid. Start a new timer to replace it. ")).repeated(4));
    ASSERT_NE(surface.errorRow(), nullptr);
    QCoreApplication::sendPostedEvents();
    QLabel *label = surface.errorLabel();
    auto *dismiss = surface.errorRow()->findChild<IconButton *>(QStringLiteral("dismiss"));
    ASSERT_NE(dismiss, nullptr);
    const qreal line = lineHeight(*label);
    // The test needs two lines: beside a single line, a button centred on the label would pass as
    // well.
    ASSERT_GE(label->height(), 2 * line) << "two lines of text";

    // What shows: the × is drawn level with the first line of text, not between the two lines.
    const QImage image = ViewRendering::renderOnPanel(surface, surface.size());
    // Mapped to the surface, since the picture covers the whole surface and is read in its
    // coordinates.
    const QRect button(dismiss->mapTo(&surface, QPoint(0, 0)), dismiss->size());
    const QRect cross = ViewRendering::inkBounds(image, button);
    ASSERT_FALSE(cross.isNull());
    const int firstLineTop = label->mapTo(&surface, QPoint(0, 0)).y();
    // The pixel rows the first line touches; the second starts below them.
    const int firstLineRows = int(std::ceil(line));
    const QRect firstLine = ViewRendering::inkBounds(
        image, QRect(label->mapTo(&surface, QPoint(0, 0)), QSize(label->width(), firstLineRows)));
    ASSERT_FALSE(firstLine.isNull());
    // Two pixels of play allow for the shapes of the glyphs; a cross centred between the lines
    // would be about half a line lower.
    EXPECT_NEAR(cross.center().y(), firstLine.center().y(), 2);
    // The lowest pixel of the cross has to end above the rows of the second line.
    EXPECT_LT(cross.bottom(), firstLineTop + firstLineRows);
    // The button keeps its whole hit area.
    EXPECT_EQ(dismiss->size(), QSize(IconButton::Extent, IconButton::Extent));
}

// Takes the dialog through each of its ends in turn: refused, cancelled, confirmed and closed by
// hiding the surface. Every stage begins with no picker open.
TEST_F(FileSurfaceTest, FilePicker)
{
    // Not in a shown window: no picker, and the reason in the error row.
    FileSurface loose(m_store->trayPanel());
    loose.chooseFiles();
    EXPECT_EQ(loose.filePicker(), nullptr);
    EXPECT_EQ(m_store->activities().lastError(), QStringLiteral("Open the file tray before choosing files."));
    // Cleared so that the refusal does not stay in the error row of the surface made next.
    m_store->activities().setLastError(std::nullopt);

    FileSurface &surface = shown();
    QTest::mouseClick(surface.emptyState()->findChild<PillButton *>(), Qt::LeftButton);
    // A guarded pointer turns null when the dialog is deleted, so later checks can tell a deleted
    // dialog from a hidden one without touching freed memory.
    QPointer<QFileDialog> picker = surface.filePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Add to File Tray"));
    EXPECT_EQ(picker->labelText(QFileDialog::Accept), QStringLiteral("Add Files"));
    EXPECT_EQ(picker->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(picker->parentWidget(), m_window.get());
    // A second request while it is open does nothing.
    surface.chooseFiles();
    EXPECT_EQ(surface.filePicker(), picker.data());

    // Cancelled: nothing added.
    picker->reject();
    // The surface lets go of the dialog as soon as it is rejected, which is what allows another
    // one to be opened below.
    EXPECT_EQ(surface.filePicker(), nullptr);
    EXPECT_TRUE(m_store->activities().tray().files().isEmpty());

    // Confirmed: the chosen files in one call.
    const QUrl chosen = file(QStringLiteral("chosen.txt"));
    surface.chooseFiles();
    picker = surface.filePicker();
    ASSERT_TRUE(picker);
    picker->setDirectory(filesDirectory());
    picker->selectFile(QStringLiteral("chosen.txt"));
    // As the dialog's own Add Files button does.
    static_cast<QDialog *>(picker.data())->accept();
    // Accepting only starts the import, so the names are read after waiting for it.
    EXPECT_EQ(addedNames(), (QStringList{"chosen.txt"}));
    EXPECT_EQ(surface.filePicker(), nullptr);

    // Leaving the tab cancels an open picker, and nothing is added.
    file(QStringLiteral("late.txt"));
    surface.chooseFiles();
    picker = surface.filePicker();
    ASSERT_TRUE(picker);
    picker->setDirectory(filesDirectory());
    // Selected but not accepted: the file exists and could be added, so its absence at the end is
    // due to the hide.
    picker->selectFile(QStringLiteral("late.txt"));
    surface.hide();
    EXPECT_EQ(surface.filePicker(), nullptr);
    // The dialog may be deleted already or only hidden and waiting for deletion; either will do.
    EXPECT_TRUE(!picker || !picker->isVisible());
    EXPECT_EQ(addedNames(), (QStringList{"chosen.txt"}));
}

// Hides the surface while the dialog's accept() is still on the call stack. Deleting the dialog at
// that point would leave accept() running in a destroyed object, so it must live until the message
// box has returned, and must then go without further prompting.
TEST_F(FileSurfaceTest, APickerWhoseFileNotFoundBoxIsUpWhenTheTrayHidesGoesOnceTheBoxHasReturned)
{
    FileSurface &surface = shown();
    surface.chooseFiles();
    QPointer<QFileDialog> picker = surface.filePicker();
    ASSERT_TRUE(picker);
    picker->setDirectory(filesDirectory());
    // No such file is ever created, which is what makes accept() put up its box instead of
    // finishing.
    picker->selectFile(QStringLiteral("missing.txt"));

    // In the program's own loop, as a Return in the dialog: its accept shows the "File not found"
    // box in a loop of its own, and the tray hides under it (a collapse, a lock).
    bool boxShown = false;
    bool returned = false;
    QEventLoop outer;
    // The outer timer calls accept(), which blocks in the box's own event loop. The inner timer is
    // started just before that and so fires inside that loop, while the box is up.
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, &outer, [&] {
            // The box is looked up among the dialog's children; if there is none, boxShown stays
            // false and the test says so at the end.
            const QMessageBox *box = picker->findChild<QMessageBox *>();
            boxShown = box && box->isVisible();
            surface.hide();
            // The dialog waits for the box's loop to return.
            QCoreApplication::sendPostedEvents();
            // A deletion that was already due would have been carried out by the line above, so
            // the guarded pointer shows that the dialog is being kept.
            EXPECT_TRUE(picker);
        });
        // QFileDialog declares accept() protected, while QDialog has it public. Calling through
        // the base still runs the file dialog's version, as the function is virtual.
        static_cast<QDialog *>(picker.data())->accept();
        returned = true;
    });
    // The dialog's destruction is the normal way out of the loop. The timer below ends it after
    // ten seconds, so a dialog that never goes fails the checks and does not hang the run.
    QObject::connect(picker, &QObject::destroyed, &outer, &QEventLoop::quit);
    QTimer::singleShot(10000, &outer, &QEventLoop::quit);
    outer.exec();

    // Checked before the rest, because if accept() never came back the later results would say
    // little.
    EXPECT_TRUE(returned) << "the dialog's accept never returned";
    ASSERT_TRUE(boxShown) << "no box showed inside the accept";
    EXPECT_FALSE(picker) << "the dialog outlived its surface's hide";
    EXPECT_EQ(surface.filePicker(), nullptr);
    EXPECT_TRUE(m_store->activities().tray().files().isEmpty());
}

// Both surfaces show the same empty tray but get different messages, so visibility is checked
// before the contents.
TEST_F(FileSurfaceTest, ShareNeedsTheVisibleTray)
{
    FileSurface loose(m_store->trayPanel());
    loose.share();
    EXPECT_EQ(m_store->activities().lastError(),
              QStringLiteral("The file tray must be visible before sharing. Open the tray and try again."));
    m_store->activities().setLastError(std::nullopt);
    FileSurface &surface = shown();
    surface.share();
    // An empty tray has nothing to share; the controller says so.
    EXPECT_EQ(m_store->activities().lastError(), QStringLiteral("Add at least one file to the tray before sharing."));
}

// The counterpart of the header test above, on a host that offers sharing: one more control
// appears, between adding and clearing.
TEST_F(FileSurfaceTest, AHostThatCanShareOffersShareAndItsClickShowsThePicker)
{
    // Set before the surface is made, so its header is built with sharing already on offer.
    m_host.sharing().setOffered(true);
    FileSurface &surface = shown();
    m_store->activities().tray().addFiles({file(QStringLiteral("one.txt"))});
    // Stays null if no control has the name, and the assertion below then stops the test before
    // the click.
    QAbstractButton *share = nullptr;
    QStringList names;
    for (QWidget *control : surface.headerControls()) {
        names.append(control->accessibleName());
        if (control->accessibleName() == QStringLiteral("Share tray files"))
            share = qobject_cast<QAbstractButton *>(control);
    }
    EXPECT_EQ(names, (QStringList{"Add files to tray", "Share tray files", "Clear file tray"}));
    ASSERT_NE(share, nullptr);
    m_host.sharing().setPickerChoice(std::nullopt, true);
    QTest::mouseClick(share, Qt::LeftButton, {}, share->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_store->activities().tray().isPreparingAction(); }));
    // Read only once the preparation has ended, as the picker does not have to be there when the
    // click returns.
    const QList<SimulatedSharingPicker *> pickers = m_host.sharing().pickers();
    ASSERT_EQ(pickers.size(), 1) << "the click shows the share picker";
    EXPECT_TRUE(pickers.first()->isShown());
    // The picker gets the tray's file itself, with its name unchanged.
    ASSERT_EQ(pickers.first()->items().size(), 1);
    EXPECT_EQ(pickers.first()->items().first().fileName(), QStringLiteral("one.txt"));
}

// Looks at a row in both its forms: one for a file that can be reached, made by the surface, and
// one for a lost file, made by hand from a changed copy.
TEST_F(FileSurfaceTest, TrayRowForms)
{
    FileSurface &surface = shown();
    // Eight times 23 characters plus the ending makes 188, too wide for the row but still within
    // the 255 bytes Linux file systems commonly allow for a name.
    const QString longName = QString(QStringLiteral("quarterly-report-final-")).repeated(8) + QStringLiteral(".pdf");
    m_store->activities().tray().addFiles({file(longName)});
    ASSERT_EQ(surface.rows().size(), 1);
    TrayFileRow *row = surface.rows().first();
    // A copy, because the row it comes from goes away when the file is removed further down.
    const TrayFile available = row->file();
    EXPECT_EQ(row->openButton()->accessibleName(), QStringLiteral("Open ") + longName);
    EXPECT_EQ(row->openButton()->toolTip(), available.url.toLocalFile());
    EXPECT_EQ(row->revealButton()->label(), QStringLiteral("Show ") + longName + QStringLiteral(" in its folder"));
    EXPECT_EQ(row->removeButton()->label(), QStringLiteral("Remove ") + longName + QStringLiteral(" from tray"));
    EXPECT_TRUE(row->openButton()->isEnabled());
    EXPECT_TRUE(row->revealButton()->isEnabled());
    QCoreApplication::sendPostedEvents();
    // The long name takes one line: the row stays one icon high and within the surface.
    EXPECT_EQ(row->height(), TrayFileRow::IconSide + 10);
    EXPECT_LE(row->width(), surface.width());

    QStringList menu;
    // An entry without a title stands for a separator, written as dashes here; a disabled one is
    // marked, so a single comparison covers order, titles and state.
    for (const TrayFileRow::MenuEntry &entry : row->menuEntries())
        menu.append(entry.title.isEmpty() ? QStringLiteral("---") : entry.title + (entry.enabled ? "" : " (off)"));
    EXPECT_EQ(menu, (QStringList{"Open", "Show in Folder", "---", "Remove from Tray"}));

    TrayFile lost = available;
    lost.isAvailable = false;
    // Looks like markup on purpose: the accessible name below must hold the tags as they are.
    lost.name = QStringLiteral("<b>gone</b>.txt");
    // Stands outside the surface but works on the same panel, so its remove button acts on the
    // real tray.
    TrayFileRow unavailable(lost, m_store->trayPanel());
    EXPECT_FALSE(unavailable.openButton()->isEnabled());
    EXPECT_FALSE(unavailable.revealButton()->isEnabled());
    EXPECT_TRUE(unavailable.removeButton()->isEnabled());
    EXPECT_EQ(unavailable.openButton()->accessibleName(),
              QStringLiteral("<b>gone</b>.txt, unavailable. Add this file again to restore access."));
    EXPECT_EQ(unavailable.openButton()->toolTip(), QStringLiteral("Add this file again to restore access."));
    menu.clear();
    for (const TrayFileRow::MenuEntry &entry : unavailable.menuEntries())
        menu.append(entry.title.isEmpty() ? QStringLiteral("---") : entry.title + (entry.enabled ? "" : " (off)"));
    EXPECT_EQ(menu, (QStringList{"Open (off)", "Show in Folder (off)", "---", "Remove from Tray"}));
    // Removal still works for it.
    QTest::mouseClick(unavailable.removeButton(), Qt::LeftButton);
    // The tray's file went although this row carried another name and state, so removal does not
    // go by the name shown.
    EXPECT_TRUE(m_store->activities().tray().files().isEmpty());

    // The hint is drawn in orange under the name.
    const QImage image = ViewRendering::renderOnPanel(unavailable, QSize(360, 45));
    // Covers pixel rows 22 to 41 of a picture 45 high, the lower part where the hint stands, and
    // so leaves out the name above it.
    EXPECT_GT(ViewRendering::tintCount(image, QRect(40, 22, 200, 20), NotchStyle::systemOrange()), 10);
}

// Clicks open and reveal one straight after the other, so the second is asked for while the first
// may still be in preparation; neither may be lost or carried out twice.
TEST_F(FileSurfaceTest, RowActionsGoToTheController)
{
    FileSurface &surface = shown();
    m_store->activities().tray().addFiles({file(QStringLiteral("doc.txt"))});
    TrayFileRow *row = surface.rows().first();
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    QTest::mouseClick(row->revealButton(), Qt::LeftButton);
    // The file is checked off the main thread before it is opened or shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_store->activities().tray().isPreparingAction(); }));
    // The simulated opener records requests and does not start a program. A reveal is recorded as
    // a list of files per request, hence the two steps to the name below.
    const QList<QUrl> opened = m_host.urlOpener().opened();
    const QList<QList<QUrl>> revealed = m_host.urlOpener().revealed();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().fileName(), QStringLiteral("doc.txt"));
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed.first().first().fileName(), QStringLiteral("doc.txt"));
}

// Works just under the tray's limit, so that a drop of five is refused while smaller ones fit, and
// follows the error row through each outcome. An import may end the message of an earlier import,
// but no other.
TEST_F(FileSurfaceTest, AnImportsRefusalGoesWithTheNextImportThatIsAddedOrWithTheClear)
{
    // 1020 files leave room for two more but not for five: 1022 is accepted below and 1025 is not.
    QList<QUrl> held;
    for (int i = 0; i < 1020; ++i)
        held.append(file(QStringLiteral("held-%1.txt").arg(i)));
    m_store->activities().tray().addFiles(held);
    ASSERT_EQ(names().size(), 1020);
    FileSurface &surface = shown();
    // Files let go over the surface, as a file manager's drag ends.
    const auto drop = [&](const QList<QUrl> &urls) {
        // Sends the entry first and then the drop with the same data, and returns only when the
        // import has been applied, so the checks after each call see its final state.
        QMimeData data;
        data.setUrls(urls);
        // A drop reaches the widget the drag entered.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&surface, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&surface, &event);
        EXPECT_TRUE(event.isAccepted());
        addedNames();
    };
    // Gives an empty string when there is no error row, so it can also be used in the failure
    // messages.
    const auto shownError = [&]() -> QString {
        return surface.errorLabel() ? surface.errorLabel()->text() : QString();
    };
    QList<QUrl> five;
    for (int i = 0; i < 5; ++i)
        five.append(file(QStringLiteral("new-%1.txt").arg(i)));

    drop(five);
    // The refusal covers the whole drop: none of the five was added, not even those that would
    // have fitted.
    EXPECT_EQ(surface.countLabel()->text(), QStringLiteral("1020 files"));
    EXPECT_EQ(shownError(), ActivityTray::trayFullText());

    // Two that fit are added, and the refusal of the five goes.
    drop(five.mid(0, 2));
    EXPECT_EQ(surface.countLabel()->text(), QStringLiteral("1022 files"));
    EXPECT_EQ(surface.errorRow(), nullptr) << shownError().toStdString();

    // An import with a file that is missing says so, and the next import ends that message too.
    drop({five.at(2), QUrl::fromLocalFile(filesDirectory() + QStringLiteral("/missing.txt"))});
    // A missing file does not hold back the others: the one that exists brings the count from 1022
    // to 1023, and the error names the one that does not.
    EXPECT_EQ(surface.countLabel()->text(), QStringLiteral("1023 files"));
    EXPECT_EQ(shownError(), QStringLiteral("missing.txt: No such file or directory"));
    // This file is already in the tray. Dropping it again clears the message all the same, and the
    // count checked next is still 1023, so it was not added twice.
    drop({five.at(2)});
    EXPECT_EQ(surface.errorRow(), nullptr) << shownError().toStdString();

    // Refused again; the trash empties the tray and the refusal goes with it.
    drop(five);
    // Three of the five are in the tray by now, but the other two would still make 1025, so the
    // drop is refused as before.
    EXPECT_EQ(surface.countLabel()->text(), QStringLiteral("1023 files"));
    EXPECT_EQ(shownError(), ActivityTray::trayFullText());
    QTest::mouseClick(static_cast<QAbstractButton *>(surface.headerControls().constLast()), Qt::LeftButton);
    EXPECT_NE(surface.emptyState(), nullptr);
    EXPECT_EQ(surface.errorRow(), nullptr) << shownError().toStdString();

    // A failure of something else is no import's to end.
    const QString sharing = QStringLiteral("Sharing failed: The service is unavailable.");
    // Set directly, as a failed share would leave it, and on an empty tray where the next import
    // is bound to fit.
    m_store->activities().setLastError(sharing);
    drop({five.at(3)});
    // The import succeeded, so the message below stays because it belongs to something else and
    // not because nothing was added.
    EXPECT_EQ(names(), QStringList{QStringLiteral("new-3.txt")});
    EXPECT_EQ(shownError(), sharing);
}
