/*
 * Checks that Seterrcode and writes through Geterrcode reach one status cell, and that ErrcodeName
 * turns codes into names, -77 giving ERROR.
 */
#include <gtest/gtest.h>
#include "defs.h"

TEST(Globals, StatusWordIsOneWritableCell)
{
    Seterrcode(LOCKED);
    EXPECT_EQ(*Geterrcode(), -8);
    *Geterrcode() = 0;
    EXPECT_EQ(*Geterrcode(), 0);
}

TEST(Globals, StatusNames)
{
    EXPECT_STREQ(ErrcodeName(5), "NOERROR");
    EXPECT_STREQ(ErrcodeName(-2), "MISSING");
    EXPECT_STREQ(ErrcodeName(-6), "FLOCKED");
    EXPECT_STREQ(ErrcodeName(-9), "REFUSED");
    EXPECT_STREQ(ErrcodeName(-77), "ERROR");
}
