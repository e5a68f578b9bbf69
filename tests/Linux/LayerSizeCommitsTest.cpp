#include "LayerSizeCommits.h"

#include <gtest/gtest.h>

// The reader of the protocol log that the Wayland panel tests hold the program's sizes to, on
// logs as libwayland writes them: it must tell a size committed alone over a shown frame from the
// lone sizes that are sound.

namespace {

// The program's layer surface made on wl_surface@19, its initial commit and first frame.
constexpr const char *Shown = "[  1000.001]  -> zwlr_layer_shell_v1@12.get_layer_surface(new id "
                              "zwlr_layer_surface_v1@30, wl_surface@19, wl_output@8, 2, \"tessaryn\")\n"
                              "[  1000.002]  -> zwlr_layer_surface_v1@30.set_size(190, 32)\n"
                              "[  1000.003]  -> wl_surface@19.commit()\n"
                              "[  1000.004] zwlr_layer_surface_v1@30.configure(1, 190, 32)\n"
                              "[  1000.005]  -> zwlr_layer_surface_v1@30.ack_configure(1)\n"
                              "[  1000.006]  -> wl_surface@19.frame(new id wl_callback@40)\n"
                              "[  1000.007]  -> wl_surface@19.attach(wl_buffer@41, 0, 0)\n"
                              "[  1000.008]  -> wl_surface@19.damage_buffer(0, 0, 190, 32)\n"
                              "[  1000.009]  -> wl_surface@19.commit()\n";
constexpr const char *Answered = "[  1000.020] wl_callback@40.done(1000)\n"
                                 "[  1000.021] wl_display@1.delete_id(40)\n";
constexpr const char *GrowsAlone = "[  1000.030]  -> zwlr_layer_surface_v1@30.set_size(640, 320)\n"
                                   "[  1000.031]  -> wl_surface@19.commit()\n";
constexpr const char *GrowsWithFrame = "[  1000.030]  -> zwlr_layer_surface_v1@30.set_size(640, 320)\n"
                                       "[  1000.031]  -> wl_surface@19.frame(new id wl_callback@40)\n"
                                       "[  1000.032]  -> wl_surface@19.attach(wl_buffer@42, 0, 0)\n"
                                       "[  1000.033]  -> wl_surface@19.damage_buffer(0, 0, 640, 320)\n"
                                       "[  1000.034]  -> wl_surface@19.commit()\n";

struct Case
{
    const char *name;
    QByteArray log;
    int sizesWhileShown;
    int alone;
};

} // namespace

TEST(LayerSizeCommitsTest, FlagsOnlyASizeCommittedAloneWhereAFrameCouldHaveGoneWithIt)
{
    const QByteArray shown = QByteArray(Shown) + Answered;
    const Case cases[] = {
        {"grows alone over its shown frame", shown + GrowsAlone, 1, 1},
        {"grows with the frame drawn at the new size", shown + GrowsWithFrame, 1, 0},
        // The size goes alone before any buffer: the initial commit, and one after the configure.
        {"sized again before its first frame",
         QByteArray(Shown).left(QByteArray(Shown).indexOf("[  1000.006]")) + GrowsAlone, 0, 0},
        // The compositor shows none of the surface's new frames until it answers the last one.
        {"grows alone while its last frame is unanswered", QByteArray(Shown) + GrowsAlone, 1, 0},
        {"answered later, grows alone again", QByteArray(Shown) + GrowsAlone + Answered + GrowsAlone, 2, 1},
        // Another surface's frame (a popup's) says nothing of the panel's.
        {"grows alone while a popup's frame is unanswered",
         shown + "[  1000.025]  -> wl_surface@23.frame(new id wl_callback@44)\n" + GrowsAlone, 1, 1},
        {"hidden (its buffer taken away), then sized",
         shown
             + "[  1000.025]  -> wl_surface@19.attach(nil, 0, 0)\n"
               "[  1000.026]  -> wl_surface@19.commit()\n"
             + GrowsAlone,
         0, 0},
        // A new layer surface for a new show starts unshown, whatever the last one showed.
        {"a new layer surface, sized before its first frame",
         shown
             + "[  1000.040]  -> zwlr_layer_shell_v1@12.get_layer_surface(new id zwlr_layer_surface_v1@31, "
               "wl_surface@19, wl_output@8, 3, \"tessaryn\")\n"
               "[  1000.041]  -> zwlr_layer_surface_v1@31.set_size(640, 320)\n"
               "[  1000.042]  -> wl_surface@19.commit()\n"
               "[  1000.043]  -> zwlr_layer_surface_v1@31.set_size(700, 320)\n"
               "[  1000.044]  -> wl_surface@19.commit()\n",
         0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LayerSizeCommits found = LayerSizeCommits::read(c.log);
        EXPECT_EQ(found.sizesWhileShown, c.sizesWhileShown);
        EXPECT_EQ(found.alone.size(), c.alone) << found.alone.join(u'\n').toStdString();
        if (c.alone > 0 && !found.alone.isEmpty()) {
            EXPECT_TRUE(found.alone.constLast().endsWith(QLatin1StringView("wl_surface@19.commit()")));
        }
    }
}
