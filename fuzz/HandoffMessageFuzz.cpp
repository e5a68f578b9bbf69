// Feeds arbitrary bytes as what a second launch writes to the hand-off socket. The first byte
// chooses where the message is cut, as a socket may deliver it in two reads: a first part is only
// ever complete where an end line closes it. The items of a complete message and its request to
// come forward, written out again, read back the same.

#include "App/Handoff.h"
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
    Handoff::Message first;
    if (Handoff::parseMessage(message.left(cut), &first) == Handoff::Parse::Complete)
        check(message.left(cut).endsWith("\nEND\n"));

    Handoff::Message read;
    if (Handoff::parseMessage(message, &read) != Handoff::Parse::Complete)
        return 0;
    check(message.size() <= Handoff::MaximumMessage);
    QByteArray again = "TESSARYN-OPEN 1\n";
    for (const QUrl &url : read.urls)
        again += "U " + url.toEncoded() + '\n';
    if (read.activate)
        again += "ACTIVATE\n";
    again += "END\n";
    Handoff::Message reread;
    check(Handoff::parseMessage(again, &reread) == Handoff::Parse::Complete);
    check(reread.urls.size() == read.urls.size());
    check(reread.activate == read.activate);
    return 0;
}
