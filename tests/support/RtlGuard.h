#pragma once

#include "core/localization/DisplayText.h"

namespace varomel::test {

// Sets the interface direction for one test and restores it afterwards.
struct RtlGuard {
    bool saved = DisplayText::interfaceIsRightToLeft();
    explicit RtlGuard(bool rtl) { DisplayText::setInterfaceIsRightToLeft(rtl); }
    ~RtlGuard() { DisplayText::setInterfaceIsRightToLeft(saved); }
};

}  // namespace varomel::test
