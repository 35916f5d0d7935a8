#include "mapdata/record_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelt {
namespace {

// Records stored as what they do not share with the one before come back whole, however
// much they share: none, all, and every length in between, across word boundaries.
TEST(RecordTexts, RecordsSharingAnyPrefixComeBackWhole) {
    const std::string base = "1:\\ﾃﾞｰﾀ\\文書\\SRC\\lib\\cache12\\音楽19\\予定表25405.JPG";
    std::vector<std::string> records;
    for (std::size_t shared = 0; shared <= 40; ++shared) {
        std::string record = base;
        record[shared] = static_cast<char>(record[shared] ^ 0x01);  // first difference here
        records.push_back(base);
        records.push_back(record);
        records.push_back(record.substr(0, shared));  // a prefix of the one before
    }
    records.push_back("");
    records.push_back(base);
    RecordTexts texts;
    for (const std::string& record : records) texts.add(record);
    ASSERT_EQ(texts.size(), records.size());
    RecordTexts::Cursor cursor(texts);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(texts.at(i), records[i]) << i;
        EXPECT_EQ(cursor.at(i), records[i]) << i;
    }
}

}  // namespace
}  // namespace mirelt
