#pragma once

#include "core/ask/AskReply.h"
#include "core/ask/AskRequest.h"
#include "core/server/ServerTransport.h"

namespace varomel {

class CancellationToken;

namespace AskClient {

// Sends one request and turns whatever happens into a reply; never throws. A body that cannot be
// written is `badRequest` (nothing is sent), a transport failure `offline`, anything the server
// answered is judged by `AskReply::parse`.
AskReply ask(const AskRequest& request, ServerTransport& transport, const CancellationToken& cancellation);

}  // namespace AskClient

}  // namespace varomel
