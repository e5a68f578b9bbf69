#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QList>

#include <array>
#include <functional>

class QObject;

// The motion snapshots of the layer-animated views on screen, for the state snapshot. Each view
// kind that animates adds its search here: given a window's content view, the search returns the
// view's own snapshot when it is of that kind, else those of its descendants, depth first. A kind
// without a search has nothing on screen to report.
class DevelopmentMotion final
{
public:
    enum class Kind { mediaText, playbackIndicator, artworkTransition, timerProgress };
    static constexpr int KindCount = 4;

    using Search = std::function<QJsonArray(QObject *contentView)>;

    void setSearch(Kind kind, Search search);
    bool hasSearch(Kind kind) const;

    // The results of the kind's search over the content views, concatenated in their order;
    // null content views add nothing.
    QJsonArray collect(Kind kind, const QList<QObject *> &contentViews) const;

private:
    std::array<Search, KindCount> m_searches;
};
