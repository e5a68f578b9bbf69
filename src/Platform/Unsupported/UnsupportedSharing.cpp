/*
 * Stands in for a share picker on a host that has none: showing it queues one empty choice for a
 * later turn of the event loop.
 */
#include "Platform/Unsupported/UnsupportedSharing.h"

namespace {

class EmptyPicker final : public SharingPicker
{
public:
    explicit EmptyPicker(QObject *parent) : SharingPicker(parent) { }

    void show(QWindow *, const QRect &) override
    {
        m_shown = true;
        // Never inside show(): the caller finishes setting up first, as with a real picker.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A close() before the queued call runs clears the flag, so nothing is reported;
                // two show() calls in a row report once.
                if (!m_shown)
                    return;
                m_shown = false;
                Q_EMIT chose(nullptr);
            },
            Qt::QueuedConnection);
    }
    void close() override { m_shown = false; }

private:
    bool m_shown = false;
};

} // namespace

SharingPicker *UnsupportedSharing::createPicker(const QList<QUrl> &, QObject *parent)
{
    return new EmptyPicker(parent);
}
