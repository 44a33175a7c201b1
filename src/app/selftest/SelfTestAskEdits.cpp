#include "app/selftest/SelfTestAsk.h"

namespace varomel::app::SelfTest {

Task<> askEditChecks(Context context, AskFolders folders) {
    (void)context;
    (void)folders;
    co_return;
}

}  // namespace varomel::app::SelfTest
