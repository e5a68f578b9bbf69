// Replays every fuzz target's seeds in the ordinary test run. A seed that crashes a target aborts
// this program with the sanitizer's report; the line printed before it names the seed.

#include "FuzzTarget.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

struct Target
{
    // Name of the target's folder below the corpus root, which is also the name its seeds are
    // reported under.
    QString corpus;
    FuzzTargets::Entry entry = nullptr;
};

std::vector<Target> &targets()
{
    // Built on first use, so add() works even when it is called while another translation unit's
    // statics are being initialised.
    static std::vector<Target> registered;
    return registered;
}

QString corpusRoot() { return QStringLiteral(TESSARYN_FUZZ_CORPUS); }

QStringList seedsOf(const QString &corpus)
{
    // Sorting by name keeps the replay order stable between runs. A missing folder gives an empty
    // list, which the first test reports as having no seeds.
    return QDir(corpusRoot() + u'/' + corpus).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

bool FuzzTargets::add(const char *corpus, Entry entry)
{
    targets().push_back({QString::fromUtf8(corpus), entry});
    return true;
}

TEST(FuzzReplay, everyTargetHasSeedsAndEveryCorpusHasItsTarget)
{
    QSet<QString> names;
    for (const Target &target : targets()) {
        EXPECT_FALSE(names.contains(target.corpus)) << target.corpus.toStdString() << " is registered twice";
        names.insert(target.corpus);
        EXPECT_FALSE(seedsOf(target.corpus).isEmpty()) << "no seeds in fuzz/corpus/" << target.corpus.toStdString();
    }
    // The reverse direction: a folder without a registered target would otherwise be passed over
    // in silence, as the replay walks targets and not folders.
    const QStringList folders = QDir(corpusRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &folder : folders)
        EXPECT_TRUE(names.contains(folder)) << "fuzz/corpus/" << folder.toStdString() << " has no target";
    // With nothing registered and no folders, both loops would pass without checking anything.
    EXPECT_GE(targets().size(), 4u);
}

TEST(FuzzReplay, everySeedRunsThroughItsTarget)
{
    for (const Target &target : targets()) {
        for (const QString &seed : seedsOf(target.corpus)) {
            const QString path = corpusRoot() + u'/' + target.corpus + u'/' + seed;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            const QByteArray bytes = file.readAll();
            std::printf("fuzz replay: %s/%s\n", qPrintable(target.corpus), qPrintable(seed));
            // An abort does not flush stdio buffers, so without this the name of the crashing seed
            // could be lost.
            std::fflush(stdout);
            EXPECT_EQ(target.entry(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0)
                << path.toStdString();
        }
    }
}
