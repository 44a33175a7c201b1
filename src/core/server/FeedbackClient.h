#pragma once

#include "core/server/FeedbackReport.h"
#include "core/server/ServerTransport.h"

namespace varomel {

class CancellationToken;

// How sending a report ended.
enum class FeedbackResult {
    sent,         // 200
    limit,        // 429: too many reports
    rejected,     // 400, or the report could not be encoded
    unavailable,  // any other status, or an answer that could not be read
    offline,      // no answer: no connection, time-out, certificate, cancelled
    noServer,     // the build names no server: nothing was sent
};

namespace FeedbackClient {

// Posts the report once and says how it went; never throws. The server's answer text is never
// read. Callers check `problem()` first; this does not.
FeedbackResult send(const FeedbackReport& report, ServerTransport& transport, const CancellationToken& cancellation);

}  // namespace FeedbackClient

}  // namespace varomel
