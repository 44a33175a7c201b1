#include "core/model/Base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace varomel;

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    struct Case {
        std::string bytes, text;
    };
    for (const auto& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
                          Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}, Case{"\xFB\xFF\xBF", "+/+/"},
                          Case{std::string("\xFF\x00\xE9", 3), "/wDp"}}) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        EXPECT_EQ(Base64::encode(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end())), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, PaddingOnlyClosesTheLastFour) {
    struct Case {
        const char* text;
        bool valid;
    };
    for (const auto& c : {Case{"Zg==", true}, Case{"Zm8=", true}, Case{"Zm9vYg==", true},
                          Case{"Zg=", false},        // short of a multiple of four
                          Case{"Zg", false},         // unpadded
                          Case{"Z===", false},       // padding in the second place
                          Case{"====", false},       // nothing but padding
                          Case{"Zg=a", false},       // a character after padding
                          Case{"Zm=v", false},       // padding in the middle of the last four
                          Case{"Zg==Zg==", false},   // padding before the end
                          Case{"Zm9v!A==", false},   // a character outside the alphabet
                          Case{"Zm-v", false},       // the URL alphabet's
                          Case{"Zm9v\n", false}}) {  // a line break
        EXPECT_EQ(Base64::decode(c.text).has_value(), c.valid) << c.text;
    }
}
