/*
 * Encodes a request, sends it once and turns each outcome into an `AskReply`.
 */
#include "core/ask/AskClient.h"

#include "core/server/WireBody.h"

namespace varomel::AskClient {

AskReply ask(const AskRequest& request, ServerTransport& transport, const CancellationToken& cancellation) {
    // Encoding comes first, so an unwritable body is `badRequest` even when there is no server.
    const auto body = WireBody::encode(request.toJson());
    if (!body) return AskReply::refused(AskRefusal::badRequest);
    if (!transport.hasServer()) return AskReply::refused(AskRefusal::noServer);
    ServerResponse response;
    try {
        response = transport.send(*body, cancellation);
    } catch (...) {
        // An exception of whatever type ends here.
        return AskReply::refused(AskRefusal::offline);
    }
    return AskReply::parse(response.status, response.body);
}

}  // namespace varomel::AskClient
