/*
 * Checks the cross-fade of cover images at two levels. ArtworkTransitionView takes two images, the
 * one to show, a source and a revision, and reports the revision once its fade has ended. Artwork
 * sits above it: it takes a thumbnail and a source, decides between fading, switching at once,
 * keeping the old image and drawing the placeholder, and returns to idle when a fade is over.
 * Fades need a shown window and a running event loop, so the cases poll with a time limit instead
 * of counting frames.
 */
#include "Ui/Media/Artwork.h"
#include "Ui/Media/ArtworkTransitionView.h"

#include <QtCore/QJsonObject>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One flat colour, so that a single pixel tells which image is drawn, or how the two are mixed.
QImage solid(QColor colour)
{
    QImage image(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

ArtworkThumbnail thumbnail(QColor colour)
{
    ArtworkThumbnail t;
    t.image = solid(colour);
    return t;
}

// Waiting this way keeps the event loop running, so animations advance and queued reports arrive;
// a plain sleep would hold them back.
void settleEvents(std::chrono::milliseconds span = 30ms) { QTest::qWait(int(span.count())); }

// A shown window holding one view, so fades can run.
struct Window
{
    Window()
    {
        host.resize(80, 80);
        host.show();
        // An EXPECT, since gtest's fatal assertions return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    // Views created with this widget as parent are deleted along with it, which is why the cases
    // create them with a bare new.
    QWidget host;
};

} // namespace

TEST(ArtworkTransitionViewTest, AFadeOnScreenReportsItsRevisionOnceAndOnlyTheNewestOne)
{
    Window window;
    auto *view = new ArtworkTransitionView(&window.host);
    view->setGeometry(0, 0, 40, 40);
    view->show();
    std::vector<quint64> reports;
    const auto record = [&](quint64 revision) { reports.push_back(revision); };
    const std::optional<QString> source(QStringLiteral("com.spotify.client"));

    EXPECT_TRUE(view->motionSnapshot().value(QStringLiteral("revision")).isNull()) << "never configured";
    // Sets the starting point without motion: the first image shown, the second empty. The third
    // argument picks the second image and so the target opacity, 1 for true and 0 for false; the
    // sixth asks for a fade.
    view->configure(solid(Qt::red), QImage(), false, source, 1, false, record);
    EXPECT_FALSE(view->isFading());

    const QImage blue = solid(Qt::blue);
    view->configure(solid(Qt::red), blue, true, source, 2, true, record);
    ASSERT_TRUE(view->isFading());
    QJsonObject snapshot = view->motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("animationCount")).toInt(), 1);
    EXPECT_EQ(snapshot.value(QStringLiteral("targetOpacity")).toDouble(), 1.0);
    // With at most 0.12 s left right after the start, the 200 ms waits further down outlast a
    // whole fade.
    EXPECT_LE(snapshot.value(QStringLiteral("remainingSeconds")).toDouble(), 0.12);
    EXPECT_GE(snapshot.value(QStringLiteral("remainingSeconds")).toDouble(), 0.0);

    // Interrupted mid-way, the new fade starts from what is shown and only it reports. Caught
    // once the fade shows something and is still under way; a loaded machine may let a whole
    // fade pass between two looks, and then the fade is started again.
    quint64 revision = 2;
    float shown = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The wait also ends when the fade is already over, so a missed fade leads to another
        // attempt and not to a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->presentationOpacity() > 0 || !view->isFading(); }, 2000));
        shown = view->presentationOpacity();
        if (view->isFading() && shown > 0)
            break;
        // Each retry uses up two revisions, one to go back to the first image without motion and
        // one to fade again. After one retry the running fade is revision 4 and the interruption
        // below is 5; without a retry they are 2 and 3.
        view->configure(solid(Qt::red), blue, false, source, ++revision, false, record);
        settleEvents(200ms);
        // The missed fade has reported by now. Its entry has to go, or the comparison with the
        // newest revision alone would fail.
        reports.clear();
        view->configure(solid(Qt::red), blue, true, source, ++revision, true, record);
    }
    ASSERT_TRUE(view->isFading()) << "no fade was ever seen under way";
    EXPECT_GT(shown, 0.0f);
    // Turns round towards the first image, so the target is now 0 while the opacity shown is still
    // above it. A jump to either end would show up in the next check.
    view->configure(solid(Qt::red), blue, false, source, ++revision, true, record);
    // The tolerance leaves room for the fade moving on between the two readings.
    EXPECT_NEAR(view->presentationOpacity(), shown, 0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 2000));
    // Waits on after the first report, so that a late one from the interrupted fade, or a second
    // one for the same revision, would be caught.
    settleEvents(200ms);
    EXPECT_EQ(reports, std::vector<quint64>{revision});
    snapshot = view->motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("animationCount")).toInt(), 0);
    EXPECT_EQ(snapshot.value(QStringLiteral("remainingSeconds")).toDouble(), 0.0);
    EXPECT_EQ(snapshot.value(QStringLiteral("presentationOpacity")).toDouble(),
              snapshot.value(QStringLiteral("targetOpacity")).toDouble());
    EXPECT_EQ(snapshot.value(QStringLiteral("revision")).toInteger(), qint64(revision));

    // The same configuration again changes nothing but the completion.
    view->configure(solid(Qt::red), blue, false, source, revision, true, record);
    settleEvents();
    // Still the single entry from before: repeating a revision that was already reported adds no
    // second report.
    EXPECT_EQ(reports.size(), 1u);
}

TEST(ArtworkTransitionViewTest, OffScreenAnotherSourceHidingAndRetiringEndFadesAtOnce)
{
    std::vector<quint64> reports;
    const auto record = [&](quint64 revision) { reports.push_back(revision); };
    const std::optional<QString> source(QStringLiteral("com.apple.Music"));

    // Without a window the target shows at once, and the fade is still reported, later.
    ArtworkTransitionView offScreen;
    // Has a size but is never shown, so only the missing window keeps it from fading.
    offScreen.resize(30, 30);
    offScreen.configure(solid(Qt::red), QImage(), false, source, 1, false, record);
    offScreen.configure(solid(Qt::red), solid(Qt::blue), true, source, 2, true, record);
    EXPECT_FALSE(offScreen.isFading());
    EXPECT_EQ(offScreen.presentationOpacity(), 1.0f);
    EXPECT_TRUE(reports.empty()) << "reported after the call, not inside it";
    settleEvents();
    EXPECT_EQ(reports, std::vector<quint64>{2});

    Window window;
    auto *view = new ArtworkTransitionView(&window.host);
    view->setGeometry(0, 0, 40, 40);
    view->show();
    // The new view counts its revisions from 1 again, so the off-screen view's report is cleared
    // to keep the lists below unambiguous.
    reports.clear();
    view->configure(solid(Qt::red), QImage(), false, source, 1, false, record);
    // Another source never fades.
    view->configure(solid(Qt::red), solid(Qt::green), true, QStringLiteral("other"), 2, true, record);
    EXPECT_FALSE(view->isFading());
    settleEvents();
    EXPECT_EQ(reports, std::vector<quint64>{2});

    // Hiding mid-fade shows the end at once and reports right away, once.
    view->configure(solid(Qt::red), solid(Qt::green), false, QStringLiteral("other"), 3, true, record);
    ASSERT_TRUE(view->isFading());
    view->hide();
    EXPECT_FALSE(view->isFading());
    // The interrupted fade was heading for the first image, so its end is opacity 0.
    EXPECT_EQ(view->presentationOpacity(), 0.0f);
    // Longer than the fade would have taken, so its regular end would have had time to report
    // revision 3 again.
    settleEvents(200ms);
    EXPECT_EQ(reports, (std::vector<quint64>{2, 3}));

    view->show();
    // Shown again first, so that the missing report and the false "visible" further down come from
    // retiring and not from being hidden.
    view->retire();
    view->configure(solid(Qt::red), solid(Qt::green), true, QStringLiteral("other"), 4, true, record);
    settleEvents();
    EXPECT_EQ(reports.size(), 2u) << "a retired view never reports";
    EXPECT_FALSE(view->motionSnapshot().value(QStringLiteral("visible")).toBool());
}

TEST(ArtworkTransitionViewTest, DrawingWithTheCurrentPresentationLeavesTheModelAsItWas)
{
    Window window;
    auto *view = new ArtworkTransitionView(&window.host);
    view->setGeometry(0, 0, 40, 40);
    view->show();
    const std::optional<QString> source(QStringLiteral("s"));
    // The callback is left empty, as this case looks at pixels and not at reports.
    view->configure(solid(Qt::red), QImage(), false, source, 1, false, {});
    view->configure(solid(Qt::red), solid(Qt::blue), true, source, 2, true, {});
    // Caught part-way, whenever the animation's first frames arrive on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->presentationOpacity() > 0.02f; }, 2000));
    ASSERT_TRUE(view->isFading());
    const QJsonArray snapshots = ArtworkTransitionView::motionSnapshots(&window.host);
    ASSERT_EQ(snapshots.size(), 1);

    QImage frame(40, 40, QImage::Format_ARGB32_Premultiplied);
    // The view is rendered inside the callback, while the opacity on screen stands in for the
    // target. Rendered from the target of 1 alone, the frame would be blue without any red.
    ArtworkTransitionView::withCurrentPresentation(&window.host, [&] {
        frame.fill(Qt::transparent);
        view->render(&frame);
    });
    const QColor middle = frame.pixelColor(20, 20);
    EXPECT_GT(middle.blue(), 0) << "both images mixed as on screen";
    EXPECT_GT(middle.red(), 0);
    // The mixed opacity was for the callback only; the fade's target is still 1 afterwards.
    EXPECT_EQ(view->targetOpacity(), 1.0f);
}

TEST(ArtworkTest, PlaceholderThumbnailAndSourceChangesWithoutAFade)
{
    Artwork artwork(23, 6);
    EXPECT_EQ(artwork.size(), 23);
    EXPECT_FALSE(artwork.displayedThumbnail());
    // 7.36 is 23 × 0.32, so the symbol takes 0.32 of the artwork's edge length.
    EXPECT_DOUBLE_EQ(23 * Artwork::PlaceholderSymbolScale, 7.36);

    // Without a source, the plain thumbnail or the placeholder.
    const ArtworkThumbnail red = thumbnail(Qt::red);
    artwork.setInput(red, std::nullopt);
    EXPECT_EQ(artwork.displayedThumbnail(), red);
    EXPECT_EQ(artwork.transition(), nullptr);
    // With neither a thumbnail nor a source there is no decode gap to bridge, so red is dropped at
    // once.
    artwork.setInput(std::nullopt, QString());
    EXPECT_FALSE(artwork.displayedThumbnail());

    // Another player switches at once.
    artwork.setInput(red, QStringLiteral("com.apple.Music"));
    const ArtworkThumbnail blue = thumbnail(Qt::blue);
    artwork.setInput(blue, QStringLiteral("com.spotify.client"));
    EXPECT_EQ(artwork.displayedThumbnail(), blue);
    // The new player's image takes the first slot and the second stays empty, so there is no pair
    // to fade between.
    EXPECT_FALSE(artwork.second());
    EXPECT_EQ(artwork.fadePhase().kind, Artwork::FadePhase::Kind::idle);
}

TEST(ArtworkTest, NewArtworkOfTheSameSourceKeepsTheOldImageThroughTheDecodeGapThenFades)
{
    Window window;
    auto *artwork = new Artwork(36, 8, &window.host);
    artwork->show();
    const QString source = QStringLiteral("com.spotify.client");
    const ArtworkThumbnail red = thumbnail(Qt::red);
    artwork->setInput(red, source);
    ASSERT_NE(artwork->transition(), nullptr) << "a retained source cross-fades";

    // Decoding: the old image stays up.
    artwork->setInput(std::nullopt, source);
    // A missing thumbnail from an unchanged source counts as a decode in progress, not as artwork
    // that has gone.
    EXPECT_TRUE(artwork->inDecodeGap());
    EXPECT_EQ(artwork->displayedThumbnail(), red);

    const ArtworkThumbnail blue = thumbnail(Qt::blue);
    artwork->setInput(blue, source);
    EXPECT_FALSE(artwork->inDecodeGap());
    EXPECT_EQ(artwork->fadePhase().kind, Artwork::FadePhase::Kind::fading);
    EXPECT_TRUE(artwork->showsSecond());
    // The phase turns idle only once the fade has ended, so it is polled; the slots are settled
    // from then on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return artwork->fadePhase().kind == Artwork::FadePhase::Kind::idle; }, 2000));
    EXPECT_FALSE(artwork->first()) << "the image that faded out is dropped";
    // The new image stays in the second slot after a regular fade and is not moved to the first.
    ASSERT_TRUE(artwork->second());
    EXPECT_EQ(artwork->second()->thumbnail, blue);

    // A decode that outlasts 0.2 s ends in the placeholder; the next image then comes in plainly.
    artwork->setInput(std::nullopt, source);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !artwork->inDecodeGap(); }, 2000));
    EXPECT_FALSE(artwork->displayedThumbnail());
    // No old image is left to fade from, so the cross-fade view is gone and red appears with the
    // phase still idle.
    EXPECT_EQ(artwork->transition(), nullptr);
    artwork->setInput(red, source);
    EXPECT_EQ(artwork->fadePhase().kind, Artwork::FadePhase::Kind::idle);
    EXPECT_EQ(artwork->displayedThumbnail(), red);
}

TEST(ArtworkTest, ReducedMotionSettlesAtOnceOnTheCurrentThumbnail)
{
    Window window;
    auto *artwork = new Artwork(36, 8, &window.host);
    artwork->show();
    const QString source = QStringLiteral("com.spotify.client");
    artwork->setInput(thumbnail(Qt::red), source);
    const ArtworkThumbnail blue = thumbnail(Qt::blue);
    artwork->setInput(blue, source);
    ASSERT_EQ(artwork->fadePhase().kind, Artwork::FadePhase::Kind::fading);

    // Switched on in the middle of the fade, which has to end now and not run on to its regular
    // finish.
    artwork->setSystemReduceMotion(true);
    EXPECT_EQ(artwork->fadePhase().kind, Artwork::FadePhase::Kind::idle);
    EXPECT_EQ(artwork->transition(), nullptr) << "no cross-fade view under reduced motion";
    // Unlike after a regular fade, the current image ends up in the first slot and the second is
    // emptied.
    ASSERT_TRUE(artwork->first());
    EXPECT_EQ(artwork->first()->thumbnail, blue);
    EXPECT_FALSE(artwork->second());

    artwork->setInput(thumbnail(Qt::green), source);
    EXPECT_EQ(artwork->fadePhase().kind, Artwork::FadePhase::Kind::idle);
    EXPECT_EQ(artwork->transition(), nullptr);
}

TEST(ArtworkTest, TheKeptPlaceholderDrawsWhatPaintingItDirectlyDrawsAtEverySize)
{
    // The placeholder is drawn once per size and copied onto what lies beneath: over the panel's
    // black and over nothing (a fade's still) it must leave the pixels painting it there leaves,
    // and a new size or radius draws it anew.
    Artwork artwork(54, 12);
    // The reference image: the placeholder first and the edge on top of it, painted straight onto
    // the given background. The comparison is exact, so the render hints matter as much as the
    // order.
    const auto direct = [](QSize size, double radius, QColor beneath) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(beneath);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF rect(QPointF(0, 0), QSizeF(size));
        Artwork::paintPlaceholder(painter, rect, radius);
        ArtworkTransitionView::paintEdge(painter, rect, radius);
        return image;
    };
    // Artwork's own size() returns the edge length as a number; going through the base class gives
    // the QSize needed here.
    QWidget &widget = artwork;
    const auto rendered = [&widget](QColor beneath) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(beneath);
        // Leaving out DrawWindowBackground keeps the widget's background from being painted over
        // the colour filled in above.
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    ASSERT_FALSE(artwork.displayedThumbnail());
    const struct
    {
        double size;
        double radius;
    } looks[] = {{54, 12}, {46, 9}, {46, 12}, {54, 12}};
    for (const auto &look : looks) {
        SCOPED_TRACE(testing::Message() << look.size << " " << look.radius);
        artwork.setGeometrySize(look.size, look.radius);
        ASSERT_EQ(widget.size(), QSize(int(look.size), int(look.size)));
        for (const QColor beneath : {QColor(Qt::black), QColor(Qt::transparent)}) {
            // Twice: the second copies the kept placeholder.
            EXPECT_EQ(rendered(beneath), direct(widget.size(), look.radius, beneath));
            EXPECT_EQ(rendered(beneath), direct(widget.size(), look.radius, beneath));
        }
    }
}
