#include "mapformat/cp932_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace mirelt {
namespace {

TEST(Cp932Decoder, HoldsBackACharacterSplitBetweenCalls) {
    Cp932Decoder decoder;
    std::string out;
    decoder.decode("a\x95", false, out);
    EXPECT_EQ(out, "a");
    decoder.decode("\xB6\x8F", false, out);
    EXPECT_EQ(out, "a文");
    decoder.decode("", true, out);  // a lead byte left at the end is malformed
    EXPECT_EQ(out, "a文\xEF\xBF\xBD");
}

// The whole-text form, as the scanner decodes a short name: a malformed lead byte is one
// U+FFFD and never takes the separator after it; bytes the streaming form held back are
// not carried into it.
TEST(Cp932Decoder, WholeTextReplacesOnlyTheBadByte) {
    Cp932Decoder decoder;
    EXPECT_EQ(decoder.decode("\x95\xB6\x8F\x91"), "文書");
    EXPECT_EQ(decoder.decode("\x81,A"), "\xEF\xBF\xBD,A");
    EXPECT_EQ(decoder.decode("\xB1\xB2"), "ｱｲ");
    std::string out;
    decoder.decode("x\x95", false, out);
    EXPECT_EQ(decoder.decode("\xB6\x8F"), "ｶ\xEF\xBF\xBD");
}

}  // namespace
}  // namespace mirelt
