/*
 * Turns a report into JSON bytes, posts them once through the given transport and maps the outcome
 * to a FeedbackResult.
 */
#include "core/server/FeedbackClient.h"

#include "core/server/WireBody.h"

namespace varomel::FeedbackClient {

FeedbackResult send(const FeedbackReport& report, ServerTransport& transport, const CancellationToken& cancellation) {
    const auto body = WireBody::encode(report.toJson());
    if (!body) return FeedbackResult::rejected;
    // Asked before sending, because a transport without a server fails by throwing, which would be
    // reported as offline.
    if (!transport.hasServer()) return FeedbackResult::noServer;
    ServerResponse response;
    try {
        response = transport.send(*body, cancellation);
    } catch (...) {
        return FeedbackResult::offline;
    }
    switch (response.status) {
    case 200: return FeedbackResult::sent;
    case 400: return FeedbackResult::rejected;
    case 429: return FeedbackResult::limit;
    default: return FeedbackResult::unavailable;
    }
}

}  // namespace varomel::FeedbackClient
