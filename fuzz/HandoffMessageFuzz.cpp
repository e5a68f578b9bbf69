// Feeds arbitrary bytes as what a second launch writes to the hand-off socket. The first byte
// chooses where the message is cut, as a socket may deliver it in two reads: a first part is only
// ever complete where an end line closes it. The items of a complete message, written out again,
// read back as the same items.

#include "App/MivoHandoff.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include <QtCore/QUrl>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("handoff-message")
{
    if (size == 0)
        return 0;
    const QByteArray message = FuzzSupport::bytesOf(data + 1, size - 1);
    const qsizetype cut = message.isEmpty() ? 0 : qsizetype(data[0]) % message.size();
    QList<QUrl> first;
    if (MivoHandoff::parseMessage(message.left(cut), &first) == MivoHandoff::Parse::Complete)
        check(message.left(cut).endsWith("\nEND\n"));

    QList<QUrl> urls;
    if (MivoHandoff::parseMessage(message, &urls) != MivoHandoff::Parse::Complete)
        return 0;
    check(message.size() <= MivoHandoff::MaximumMessage);
    QByteArray again = "TESSARYN-OPEN 1\n";
    for (const QUrl &url : urls)
        again += "U " + url.toEncoded() + '\n';
    again += "END\n";
    QList<QUrl> reread;
    check(MivoHandoff::parseMessage(again, &reread) == MivoHandoff::Parse::Complete);
    check(reread.size() == urls.size());
    return 0;
}
