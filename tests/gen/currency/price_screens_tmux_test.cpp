// The customer's price-list screen and the discount display at a real
// terminal.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ddict.h"
#include "seeded_terminal.h"

namespace {

class PriceScreens : public tmuxs::SeededTerminal {
protected:
    void make_company()
    {
        make_seeded_company("lists", "[sysdir.m]\nkey_name,key_value\n\"BASECURR\",\"GBP\"\n"
                                     "[oplist.m]\nprice_list,product,sequence,customer,currency,description\n"
                                     "\"A\",\"\",\"\",\"\",\"EUR\",\"Euro list\"\n"
                                     "\"B\",\"\",\"\",\"\",\"\",\"Home list\"\n");
    }
};

TEST_F(PriceScreens, ListChosenWithF2AndCheckedOnF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string out = dir_ + "/lists.txt";
    start_program("prices_tmuxprog", out + " " + company_ + " lists");
    ASSERT_TRUE(shows("Price lists and discount categories")) << pane();
    keys("F2");
    ASSERT_TRUE(shows("Euro list")) << pane();
    EXPECT_TRUE(on_screen("Home list"));
    keys("Down F9");
    // B is in the base currency, not the order's: refused on F9.
    keys("F9");
    ASSERT_TRUE(shows("Price list 1 is not in the order's currency")) << pane();
    keys("Enter");
    // Back on the first list: the window starts at B; A lies above it.
    keys("F2");
    ASSERT_TRUE(shows("Home list")) << pane();
    keys("Up F9");
    keys("Down Down Down Down K C 1 F9");
    EXPECT_EQ(first_line(out), "lists A||KC1") << pane();
}

TEST_F(PriceScreens, DiscountBreaksMarkTheApplicableRow)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string out = dir_ + "/breaks.txt";
    start_program("prices_tmuxprog", out + " " + company_ + " breaks");
    ASSERT_TRUE(shows("Maximum discount")) << pane();
    const std::string screen = pane();
    // Quantity 25 lies in the break of 20: its row between the pointers.
    bool marked = false;
    std::string line;
    for (std::istringstream in(screen); std::getline(in, line);)
        if (line.find("20.00") != std::string::npos) marked = line.find('>') != std::string::npos && line.find('<') != std::string::npos;
    EXPECT_TRUE(marked) << screen;
    EXPECT_NE(screen.find("No discount"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Percentage on quantity"), std::string::npos) << screen;
    keys("F9");
    EXPECT_EQ(first_line(out), "breaks -1 key 9");
}

} // namespace
