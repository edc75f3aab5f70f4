// The filled texts and digit words of a refund cheque.
#include <gtest/gtest.h>

#include <string>

#include "slcheques.h"

namespace {

TEST(SlCheques, ThePayeeIsFilledToTheFieldWidth)
{
    char out[256];
    // One-asterisk fill, width 20, payee "ACME LTD  " and suffix ONLY.
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "*", 20, 0, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY********");
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "*", 10, 0, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY") << "already past the width: no fill";
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "*", 10, 1, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY*") << "the name form adds one all the same";
    ChequeFillNameWidth("ACME LTD  ", "ONLY", "", 20, 1, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTDONLY") << "no fill text: the suffix only";
    ChequeFillNameWidth("ACME LTD", "ONLY", "*", 0, 1, out, sizeof out);
    EXPECT_EQ(std::string(out), "ACME LTD") << "a field the form lacks is left unfilled";
    ChequeFillRepeat("-=", 200, out, sizeof out);
    EXPECT_EQ(std::string(out).size(), 240u) << "cut at 240";
}

TEST(SlCheques, DigitWordsOfTheSevenPositionLayout)
{
    const char table[10][CHEQUE_WORD_SIZE] = {"zero", "one", "two", "three", "four",
                                              "five", "six", "seven", "eight", "nine"};
    char whole[16], fraction[16];
    SplitAmountText("1234.56", whole, sizeof whole, fraction, sizeof fraction);
    EXPECT_EQ(std::string(whole), "1234");
    EXPECT_EQ(std::string(fraction), "56") << "the pence";
    char words[CHEQUE_DIGITS_P][CHEQUE_WORD_SIZE];
    ASSERT_EQ(ChequeDigitWords(whole, 0, table, words), 1);
    const char *expected[] = {"zero", "zero", "zero", "one", "two", "three", "four"};
    for (int i = 0; i < CHEQUE_DIGITS; ++i) EXPECT_EQ(std::string(words[i]), expected[i]) << i;

    SplitAmountText("0.50", whole, sizeof whole, fraction, sizeof fraction);
    EXPECT_EQ(std::string(whole) + "|" + fraction, "0|50");
    SplitAmountText("12", whole, sizeof whole, fraction, sizeof fraction);
    EXPECT_EQ(std::string(fraction), "") << "no point, no fraction";

    // A whole part wider than the boxes would spell another amount.
    EXPECT_EQ(ChequeDigitWords("12345678", 0, table, words), 0);
    EXPECT_EQ(ChequeDigitWords("123456789", 1, table, words), 1);
    EXPECT_EQ(ChequeDigitWords("1234567890", 1, table, words), 0);
}

TEST(SlCheques, RemoveCharTakesOutEveryOccurrence)
{
    char text[] = "A C M E  LTD";
    RemoveChar(text, ' ');
    EXPECT_EQ(std::string(text), "ACMELTD");
}

}  // namespace
