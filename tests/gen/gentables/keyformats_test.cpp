// Key build and split formatters: the named layouts, the exceptions of the
// cash-book keys, and a walk over every formatter.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "keyformat.h"
#include "keyformats.h"

namespace {

// Checks the functions that build fixed-width keys from records of parts and split them back. A
// build pads or cuts each part to its width, left- or right-aligned as the layout says, and
// returns the number of characters written without the terminator. A split fills the record's
// fields from their places in the key and leaves the padding on. The first tests fix single
// layouts by literal text; the last walks the key_formatters table and derives its expectations
// from each layout's description. The caller supplies the buffers, sized by each key's own
// constant.
bool failed_exit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

std::string spaces(size_t n) { return std::string(n, ' '); }

TEST(KeyFormatsTest, JournalKeyPadsTheCodeAndKeepsSlashAndLine)
{
    PrjxKeyParts p = {"JRN1", "/", "007"};
    char key[PRJXKEY_SIZE];
    // Ten, one and three places make 14.
    EXPECT_EQ(14, PrjxKeyBuild(key, &p));
    EXPECT_EQ("JRN1      /007", std::string(key));

    PrjxKeyParts back;
    // Filling the record with 'x' first exposes a field that the split leaves unterminated.
    std::memset(&back, 'x', sizeof back);
    PrjxKeySplit(key, &back);
    EXPECT_EQ("JRN1      ", std::string(back.part1));
    EXPECT_EQ("/", std::string(back.part2));
    EXPECT_EQ("007", std::string(back.part3));
}

TEST(KeyFormatsTest, LongerPartsAreCutToTheirWidths)
{
    // Fields filled to their last byte, unterminated: only the part's width is read.
    PrKey41Parts p;
    // sizeof covers the terminator's byte too, so a build that looked for the end of the string
    // would run on into the next field.
    std::memset(p.part1, 'a', sizeof p.part1);
    std::memset(p.part2, 'b', sizeof p.part2);
    std::memset(p.part3, 'c', sizeof p.part3);
    std::memset(p.part4, 'd', sizeof p.part4);
    std::memset(p.part5, 'e', sizeof p.part5);
    char key[PRKEY41_SIZE];
    // 20 + 10 + 20 + 6 + 10 = 66.
    EXPECT_EQ(66, PrKey41Build(key, &p));
    EXPECT_EQ(std::string(20, 'a') + std::string(10, 'b') + std::string(20, 'c') + std::string(6, 'd') +
                  std::string(10, 'e'),
              std::string(key));
}

TEST(KeyFormatsTest, ACutFallsOnACharacterBoundary)
{
    PrKey29Parts p = {"", "AB"};
    // The second character would take bytes 4 and 5 of a part four wide, so it is dropped whole
    // and a blank fills place 4.
    std::memcpy(p.part1, "A\xc3\x84\xc3\x84", 5);   // five bytes where four fit
    char key[PRKEY29_SIZE];
    EXPECT_EQ(6, PrKey29Build(key, &p));
    EXPECT_EQ("A\xc3\x84 AB", std::string(key));

    CbbatchKey3Parts q = {"X", "ABCDEFGHIJKLMNO\xc3\x84"};   // the second character's half falls past 16
    char key3[CBBATCHKEY3_SIZE];
    EXPECT_EQ(32, CbbatchKey3Build(key3, &q));
    // This part is right-aligned, so the place freed by the dropped character becomes a blank in
    // front of the letters, not behind them.
    EXPECT_EQ(spaces(15) + "X ABCDEFGHIJKLMNO", std::string(key3));
}

TEST(KeyFormatsTest, ShortKeySplitsIntoBlankPaddedFields)
{
    PrvtKeyParts p;
    // Twelve characters end inside the first part, twenty wide. The split must stop at the
    // terminator and give blanks for the rest and for the parts it never reached.
    PrvtKeySplit("PROJECT-0001", &p);
    EXPECT_EQ("PROJECT-0001" + spaces(8), std::string(p.part1));
    EXPECT_EQ(" ", std::string(p.part2));
    EXPECT_EQ(spaces(20), std::string(p.part3));
}

TEST(KeyFormatsTest, UserAndProjectPrefixOfTheAuthorisationKey)
{
    PruspaKeyParts p = {"JSMITH", "PRJ1", "GROUP"};
    char key[PRUSPAKEY_SIZE];
    // Only user and project are built, 8 + 20 = 28. The group belongs to the record but not to the
    // key, so it does not survive the way back and returns as ten blanks.
    EXPECT_EQ(28, PruspaKeyBuild(key, &p));
    EXPECT_EQ("JSMITH  PRJ1" + spaces(16), std::string(key));
    PruspaKeyParts back;
    PruspaKeySplit(key, &back);
    EXPECT_EQ("JSMITH  ", std::string(back.part1));
    EXPECT_EQ("PRJ1" + spaces(16), std::string(back.part2));
    EXPECT_EQ(spaces(10), std::string(back.part3));
}

TEST(KeyFormatsTest, TransactionHistoryKeyIsRightAligned)
{
    CbtranhKeyParts p = {"AB", "1", "2", "7"};
    char key[CBTRANHKEY_SIZE];
    // Widths 16, 2, 2 and 5 make 25, each part pushed to the right.
    const std::string want = spaces(14) + "AB" + " 1" + " 2" + "    7";
    EXPECT_EQ(25, CbtranhKeyBuild(key, &p));
    EXPECT_EQ(want, std::string(key));

    CbtranhKeyParts back;
    CbtranhKeySplit(key, &back);
    EXPECT_EQ(spaces(14) + "AB", std::string(back.part1));
    EXPECT_EQ(" 1", std::string(back.part2));
    EXPECT_EQ(" 2", std::string(back.part3));
    EXPECT_EQ("    7", std::string(back.part4));

    // The distribution history is keyed exactly so.
    char again[CBDISTHKEY_SIZE];
    // The fields from the split are already at full width, so aligning them again changes nothing
    // and the same key comes out.
    EXPECT_EQ(25, CbdisthKeyBuild(again, &back));
    EXPECT_EQ(want, std::string(again));
    CbtranhKeyParts dist;
    CbdisthKeySplit(again, &dist);
    // Compares the whole record, bytes behind the terminators included, so it relies on both
    // splits writing every byte.
    EXPECT_EQ(0, std::memcmp(&dist, &back, sizeof dist));
}

TEST(KeyFormatsTest, BatchKeyNumberTakesSixPlacesOrOneMore)
{
    CbbatchKey1Parts p = {"BANK1", "REF", "B7", 42};
    char key[CBBATCHKEY1_SIZE];
    // 8 + 10 + 8 + 6 = 32, with the number right-aligned in its six places.
    EXPECT_EQ(32, CbbatchKey1Build(key, &p));
    EXPECT_EQ("   BANK1       REF      B7    42", std::string(key));

    CbbatchKey1Parts back;
    CbbatchKey1Split(key, &back);
    EXPECT_EQ("   BANK1", std::string(back.part1));
    EXPECT_EQ("       REF", std::string(back.part2));
    EXPECT_EQ("      B7", std::string(back.part3));
    EXPECT_EQ(42, back.part4);

    p.part4 = 1234567;
    // Seven digits lengthen the key to 33 instead of being cut, so a buffer for this key needs one
    // place more than the usual length, besides the terminator.
    EXPECT_EQ(33, CbbatchKey1Build(key, &p));
    // The number starts after 8 + 10 + 8 = 26 characters.
    EXPECT_EQ("1234567", std::string(key + 26));
}

TEST(KeyFormatsDeathTest, BatchKeyNumberWiderThanTheKeyEndsTheRun)
{
    CbbatchKey1Parts p = {"BANK1", "REF", "B7", INT_MAX};
    char key[CBBATCHKEY1_SIZE];
    EXPECT_EXIT(CbbatchKey1Build(key, &p), failed_exit, "CbbatchKey1Build: part 4 \\(2147483647\\) does not fit 7");
    // The sign counts as a character: seven digits and a minus make eight, one more than the key
    // can take.
    p.part4 = -1234567;
    EXPECT_EXIT(CbbatchKey1Build(key, &p), failed_exit, "does not fit 7 characters");
}

TEST(KeyFormatsTest, SecondBatchKeyHasASlashThatTheSplitSkips)
{
    CbbatchKey2Parts p = {"DOC12", "A1"};
    char key[CBBATCHKEY2_SIZE];
    EXPECT_EQ(22, CbbatchKey2Build(key, &p));
    // Sixteen places, the slash, then five places make 22; the split has to step over place 17 to
    // reach the second part.
    EXPECT_EQ(spaces(11) + "DOC12/   A1", std::string(key));
    CbbatchKey2Parts back;
    CbbatchKey2Split(key, &back);
    EXPECT_EQ(spaces(11) + "DOC12", std::string(back.part1));
    EXPECT_EQ("   A1", std::string(back.part2));
    EXPECT_EQ(nullptr, std::strchr(back.part1, '/'));
    EXPECT_EQ(nullptr, std::strchr(back.part2, '/'));
}

TEST(KeyFormatsTest, ThirdBatchKeyTakesSixteenOfTheSecondField)
{
    CbbatchKey3Parts p = {"X", "ABCDEFGHIJKLMNOPQ"};   // seventeen characters
    char key[CBBATCHKEY3_SIZE];
    EXPECT_EQ(32, CbbatchKey3Build(key, &p));
    // Right alignment does not change which end is cut: the first sixteen characters stay and the
    // Q is lost.
    EXPECT_EQ(spaces(15) + "XABCDEFGHIJKLMNOP", std::string(key));
}

TEST(KeyFormatsTest, ChequeRegisterKeyIsLeftJustified)
{
    CbchqKeyParts p = {"BANK", "000123"};
    char key[CBCHQKEY_SIZE];
    EXPECT_EQ(26, CbchqKeyBuild(key, &p));
    // Sixteen and ten places, both padded on the right, unlike the batch and history keys above.
    EXPECT_EQ("BANK" + spaces(12) + "000123    ", std::string(key));
}

TEST(KeyFormatsTest, NominalKeysOrderAndPlaces)
{
    NlKey1Parts p = {"C1", "ACCOUNT", "P2"};
    char key[NLKEY1_SIZE];
    EXPECT_EQ(20, NlKey1Build(key, &p));
    // The key runs in reverse order of the record: part3 in two places, part2 right-aligned in
    // sixteen, part1 in two. The split returns each piece to its own field.
    EXPECT_EQ("P2" + spaces(9) + "ACCOUNTC1", std::string(key));
    NlKey1Parts back;
    NlKey1Split(key, &back);
    EXPECT_EQ("C1", std::string(back.part1));
    EXPECT_EQ(spaces(9) + "ACCOUNT", std::string(back.part2));
    EXPECT_EQ("P2", std::string(back.part3));

    NlKey2Parts q;
    NlKey2Split("0123456789WXYZ", &q);
    EXPECT_EQ("0123456789", std::string(q.part1));
    EXPECT_EQ("WXYZ", std::string(q.part2));
}

// Keys held in one column, read back piece by piece where the text puts
// each piece.
TEST(KeyFormatsTest, PiecesOfKeysHeldInOneColumn)
{
    // An invoice: batch 1-6, account 7-14, reference 15-24.
    InvoiceKeyParts invoice;
    InvoiceKeySplit("000001SUPP0001INV0000001", &invoice);
    EXPECT_EQ("000001", std::string(invoice.part1));
    EXPECT_EQ("SUPP0001", std::string(invoice.part2));
    EXPECT_EQ("INV0000001", std::string(invoice.part3));

    // A vote-batch entry's reference: characters 17-24 of a sales or
    // purchase entry, 11-20 of a cash-book one.
    VlBatchEntryKeyParts sales;
    VlBatchEntryKeySplit("SRB1        0001REF00001", &sales);
    EXPECT_EQ("REF00001", std::string(sales.part4));
    VlCashBookEntryKeyParts cash_book;
    // The two entry kinds need their own splits: places 17-24 of this key would give "00420001",
    // half reference and half what follows it.
    VlCashBookEntryKeySplit("CRCBB00001CHQ00000420001", &cash_book);
    EXPECT_EQ("CHQ0000042", std::string(cash_book.part3));

    // A VAT register line's first key: the VAT code at 13-15, the currency
    // at 39-41.
    VatRegisterKey1Parts vat;
    // This key ends at place 41 with the currency, so the tenth part lies wholly past its end and
    // comes back blank.
    VatRegisterKey1Split("2603COMPANY1S1 SLINV0000000042CUST0001EUR", &vat);
    EXPECT_EQ("S1 ", std::string(vat.part4));
    EXPECT_EQ("EUR", std::string(vat.part9));
    EXPECT_EQ(spaces(3), std::string(vat.part10)) << "the old form has no register";

    // A commitment history's third key ends in its sequence, "%6d".
    NlcohisKey3Parts code_req = {"CODE", 7};
    char key[NLCOHISKEY3_SIZE];
    // The code is padded to 36 places and the sequence takes six; the split turns those six back
    // into the number 7.
    EXPECT_EQ(42, NlcohisKey3Build(key, &code_req));
    EXPECT_EQ("CODE" + spaces(32) + "     7", std::string(key));
    NlcohisKey3Parts back;
    NlcohisKey3Split(key, &back);
    EXPECT_EQ(7, back.part2);

    // A tax report line: the report's two texts, then three digits.
    TaxReportLineKeyParts line = {"RPT1", "FORM", "007"};
    char line_key[TAXREPORTLINEKEY_SIZE];
    // 4 + 10 + 3 = 17; "RPT1" fills its part, so no blank separates it from "FORM".
    EXPECT_EQ(17, TaxReportLineKeyBuild(line_key, &line));
    EXPECT_EQ("RPT1FORM      007", std::string(line_key));
}

TEST(KeyFormatsTest, RightAlignedSplitOfAShortKeyStaysTerminated)
{
    CbtranhKeyParts p;
    std::memset(&p, 'x', sizeof p);
    // Unlike the left-aligned split of a short key, this one adds no blanks: the first field holds
    // just the text that was there and those past the end are empty strings.
    CbtranhKeySplit("SHORT", &p);
    EXPECT_EQ("SHORT", std::string(p.part1));
    EXPECT_EQ("", std::string(p.part2));
    EXPECT_EQ("", std::string(p.part4));
}

// Distinct text in every field, longer than the part where the field allows.
void fill(const KeyFormat &f, std::vector<char> &parts, int seed)
{
    for (int i = 0; i < f.nparts; ++i) {
        const KeyPartPlace &p = f.parts[i];
        char *field = parts.data() + p.offset;
        if (p.kind == KEY_PART_INT) {
            // The walk passes seeds up to 240, so the value stays at six digits (at most 101680
            // plus i) and a number of six places is neither padded nor lengthened.
            const int value = 100000 + seed * 7 + i;
            // Copied by bytes because the field is reached through a char pointer at an offset.
            std::memcpy(field, &value, sizeof value);
        } else if (p.kind == KEY_PART_TEXT) {
            // Each part starts three letters after the one before, so swapped or shifted parts
            // show: with seed 0 the first starts at A, the second at D.
            for (int c = 0; c < p.field_size - 1; ++c) field[c] = char('A' + (seed + i * 3 + c) % 26);
            field[p.field_size - 1] = '\0';
        }
    }
}

TEST(KeyFormatsTest, EveryFormatterBuildsItsLengthAndSplitsBackToTheSameKey)
{
    // The counts here and at the end are fixed by hand; adding a formatter to the table means
    // raising them.
    ASSERT_EQ(241, KEY_FORMATTER_COUNT);
    int splitters = 0;
    for (int n = 0; n < KEY_FORMATTER_COUNT; ++n) {
        const KeyFormatter &k = key_formatters[n];
        const KeyFormat &f = *k.layout;
        SCOPED_TRACE(k.name);
        size_t record = 0;
        int built = 0;
        for (int i = 0; i < f.nparts; ++i) {
            const KeyPartPlace &p = f.parts[i];
            // The farthest end of any field gives the record's size, as the table holds no type to
            // take it from.
            record = std::max(record, p.offset + size_t(p.field_size));
            // Parts from nbuilt on are in the record but not in the key, so their widths do not
            // count.
            if (i < f.nbuilt) built += p.width;
        }
        std::vector<char> parts(record + 8, '\0'), back(record + 8, '\0');
        fill(f, parts, n);
        // The '#' filling means strlen agrees with the returned length only if the build writes
        // its own terminator.
        std::vector<char> key(size_t(f.length) + 2 + KEY_INT_ROOM, '#');
        const int written = k.build(key.data(), parts.data());
        EXPECT_EQ(built, written);
        EXPECT_EQ(size_t(written), std::strlen(key.data()));
        // Four of the 241 have no split, and for them only the length is checked.
        if (!k.split) continue;
        ++splitters;
        k.split(key.data(), back.data());
        std::vector<char> again(key.size(), '#');
        // Keys are compared, not records, since text cut to its width or left out of the key
        // cannot come back.
        EXPECT_EQ(written, k.build(again.data(), back.data()));
        EXPECT_STREQ(key.data(), again.data());
        for (int i = 0; i < f.nparts; ++i) {
            const KeyPartPlace &p = f.parts[i];
            if (p.kind != KEY_PART_TEXT || i >= f.nbuilt) continue;
            // Each built text part must return at exactly its width, padding included.
            EXPECT_EQ(size_t(p.width), std::strlen(back.data() + p.offset)) << "part " << i + 1;
        }
    }
    EXPECT_EQ(237, splitters);
}

} // namespace
