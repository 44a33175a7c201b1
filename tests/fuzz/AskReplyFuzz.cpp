// Every Ask answer is read from bytes a server chose; none may crash the reader or be taken as a
// form unless it came with status 200.
#include "core/ask/AskReply.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace varomel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> body(data, data + size);
    for (int status : {200, 403, 429}) {
        const auto reply = AskReply::parse(status, body);
        if (const auto* form = reply.asForm()) {
            if (status != 200) std::abort();
            if (form->intent.limit && (*form->intent.limit < 1 || *form->intent.limit > 100)) std::abort();
            if (form->intent.reason) AskIntent::shownServerText(*form->intent.reason);
            if (form->intent.clarify) AskIntent::shownServerText(*form->intent.clarify);
        }
    }
    return 0;
}
