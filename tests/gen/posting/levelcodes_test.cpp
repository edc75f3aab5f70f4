// The level codes of an integration group joined in the order the checks
// read them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "levelcodes.h"
#include "rlrecs.h"

namespace {

// Fills an integration group record from nine short strings and checks that JoinLevelCodes puts
// the ninth code between the fourth and the fifth.
RligRec group_of(const char *const levels[9])
{
    RligRec g;
    std::memset(&g, 0, sizeof g);
    char *const fields[9] = {g.level_1, g.level_2, g.level_3, g.level_4, g.level_5,
                             g.level_6, g.level_7, g.level_8, g.level_9};
    // One character is copied without a terminator. An empty string leaves a zero byte, which the
    // join has to turn into a blank.
    for (int i = 0; i < 9; ++i) std::strncpy(fields[i], levels[i], 1);
    return g;
}

TEST(JoinLevelCodes, NinthLevelComesFifthAndABlankFieldIsABlank)
{
    struct Case {
        const char *levels[9];
        const char *joined;
    };
    const Case cases[] = {
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, "123495678"},
        {{"A", "B", "C", "D", "E", "F", "G", "H", "I"}, "ABCDIEFGH"},
        {{"", "2", "", "", "5", "", "", "", "9"}, " 2  95   "},
        {{"", "", "", "", "", "", "", "", ""}, "         "},
    };
    for (const Case &c : cases) {
        const RligRec g = group_of(c.levels);
        char text[RL_LEVEL_CODES + 1];
        // The filling of x makes a position that the join leaves unwritten visible in the
        // comparison.
        std::memset(text, 'x', sizeof text);
        JoinLevelCodes(&g, text);
        EXPECT_EQ(std::string(text), c.joined);
    }
}

}  // namespace
