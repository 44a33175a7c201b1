#include "core/model/Base64.h"

#include <gtest/gtest.h>

using namespace varomel;

TEST(Base64, EncodesWithPaddingAndRefusesWhatIsNotBase64) {
    struct Case {
        std::string bytes, text;
    };
    for (const auto& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foob", "Zm9vYg=="}, Case{std::string("\xFF\x00\xE9", 3), "/wDp"}}) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;
    }
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zg=a", "Zm=v", "Zm9v!A==", "Zg==Zg=="}) EXPECT_FALSE(Base64::decode(bad)) << bad;
}
