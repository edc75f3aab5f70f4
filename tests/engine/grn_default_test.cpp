// The goods-received default of new lines is asked of its form once a run:
// a long load neither reopens the form nor logs its absence for every line.
#include <gtest/gtest.h>

#include <cstring>

#include "cwin.h"
#include "engine_fixture.h"
#include "pcpocreate.h"

namespace {

class GrnDefault : public engine::Company {};

TEST_F(GrnDefault, AskedOfTheFormOnceARun)
{
    const char *first = PoGrnRequiredDefault();
    ASSERT_EQ(std::strlen(first), 1u);
    EXPECT_NE(std::strchr("YNyn", first[0]), nullptr) << first;
    const std::string value = first;
    const int lines = scr_log_count();
    for (int i = 0; i < 100; i++) EXPECT_EQ(std::string(PoGrnRequiredDefault()), value);
    EXPECT_EQ(scr_log_count(), lines) << "no form opened (or found missing) again";
    EXPECT_EQ(scr_log_find("line_details", lines), -1);
}

}  // namespace
