// Feeds arbitrary bytes to the control server's request reader. The first byte chooses how the
// rest is cut into chunks, so the search for the blank line, the limits and the body count are
// exercised across chunk borders as a socket would deliver them.

#include "Control/DevelopmentHTTP.h"

#include "FuzzTarget.h"

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray Token = "0F2B3C4D-1111-4222-8333-444455556666A1B2C3D4-5555-4666-8777-888899990000";

using FuzzTargets::check;

void checkResult(const DevelopmentHTTP::RequestReader::Result &result)
{
    if (const auto *failure = std::get_if<DevelopmentHTTP::HTTPFailure>(&result)) {
        check(failure->status >= 400 && failure->status <= 505);
        check(!failure->message.isEmpty());
        check(DevelopmentHTTP::reasonPhrase(failure->status) != QStringLiteral("Error"));
    } else if (const auto *done = std::get_if<DevelopmentHTTP::RequestReader::Complete>(&result)) {
        check(done->body.size() == done->head.contentLength);
        check(done->head.contentLength <= DevelopmentHTTP::MaxBodyBytes);
        check(done->head.target.startsWith(u'/'));
        // Only what passed the access rules is complete.
        check(!DevelopmentHTTP::accessFailure(done->head, 8080, Token).has_value());
    }
}

} // namespace

TESSARYN_FUZZ_TARGET("development-http")
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    // Whole head through the grammar alone.
    const auto parsed = DevelopmentHTTP::parseHead(input);
    if (const auto *head = std::get_if<DevelopmentHTTP::RequestHead>(&parsed)) {
        check(head->contentLength >= 0 && head->contentLength <= DevelopmentHTTP::MaxBodyBytes);
        check(!head->method.isEmpty());
        (void)DevelopmentHTTP::accessFailure(*head, 8080, Token);
    }

    // The same bytes in chunks, then the peer's end.
    DevelopmentHTTP::RequestReader reader(8080, Token);
    DevelopmentHTTP::RequestReader::Result result = DevelopmentHTTP::RequestReader::NeedMore{};
    qsizetype offset = 0;
    while (offset < input.size() && std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(result)) {
        const qsizetype length = std::min<qsizetype>(static_cast<qsizetype>(chunk), input.size() - offset);
        result = reader.feed(input.sliced(offset, length), false);
        offset += length;
    }
    if (std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(result))
        result = reader.feed({}, true);
    check(!std::holds_alternative<DevelopmentHTTP::RequestReader::NeedMore>(result));
    checkResult(result);
    return 0;
}
