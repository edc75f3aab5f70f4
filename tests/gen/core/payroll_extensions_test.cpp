// Payroll definitions: the tax-payment key, the weekly arrays split over two
// files, and the sender password that its row holds only sealed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filex.h"
#include "sealed.h"
#include "temp_dir.h"

namespace {

// The end of the last group serves as the number of columns, which relies on the groups lying in
// column order. A last group without columns still gives the right end through its first_col. An
// unknown name gives null.
const FXColumnDef *column(const FXTableDef *def, const char *name)
{
    for (int c = 0; c < def->groups[def->ngroups - 1].first_col + def->groups[def->ngroups - 1].ncols; ++c)
        if (std::strcmp(def->cols[c].name, name) == 0) return &def->cols[c];
    return nullptr;
}

// The record holds the three parts at offsets 0, 3 and 8, each with room for a terminator. The key
// joins them without separators as 2 + 4 + 2 characters, padding each with blanks, so "7" becomes
// "7 " and an empty record gives eight blanks.
TEST(PayrollExtensions, TaxPaymentKeyIsTwoFourAndTwoCharacters)
{
    struct Case {
        const char *first, *second, *third, *key;
    };
    const Case cases[] = {
        {"A", "2003", "7", "A 20037 "},
        {"AB", "2003", "12", "AB200312"},
        {"", "", "", "        "},
    };
    for (const Case &c : cases) {
        char rec[298] = {};
        std::strcpy(rec, c.first);
        std::strcpy(rec + 3, c.second);
        std::strcpy(rec + 8, c.third);
        char row[272];
        // The '#' filling proves that the terminator is written by KeysIP and was not there
        // before. That is why nine bytes are compared below and not eight.
        std::memset(row, '#', sizeof row);
        EXPECT_EQ(KeysIP(row, rec, 'O', 0), row);
        EXPECT_EQ(std::string(row, 9), std::string(c.key) + '\0');
    }
    // A field longer than its piece is cut, never read past its 3 bytes.
    char rec[298] = {};
    // "ABC" fills its three bytes with no terminator, and the next byte is already the '2' of the
    // year. A plain string copy would run on into "ABC2003"; the key takes "AB" and then the year.
    std::memcpy(rec, "ABC", 3);
    std::strcpy(rec + 3, "2003");
    char row[272] = {};
    KeysIP(row, rec, 'x', 1);   // no mode check: anything but 'I' builds
    EXPECT_EQ(std::string(row), "AB2003  ");

    char back[298] = {};
    // Building returns the row, splitting returns null. The parts come back at their record
    // offsets as terminated strings.
    EXPECT_EQ(KeysIP(row, back, 'I', 7), nullptr);   // split takes any index
    EXPECT_STREQ(back, "AB");
    EXPECT_STREQ(back + 3, "2003");
    // Building accepts the indexes 0 and 1 used above. The neighbours on both sides, 2 and -1, end
    // the process with code 3, which is why each runs as a death test.
    EXPECT_EXIT(KeysIP(row, rec, 'O', 2), ::testing::ExitedWithCode(3), "Invalid index for KeysIP");
    EXPECT_EXIT(KeysIP(row, rec, 'O', -1), ::testing::ExitedWithCode(3), "Invalid index for KeysIP");

    const FXTableDef *def = FXDefinitionOf(1372);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->keys, &KeysIP);
    // The first column after the key starts at 3 + 5 + 3 = 11 in the record but at 2 + 4 + 2 + 1 =
    // 9 in the row, because the row holds the packed key with one terminator.
    EXPECT_EQ(column(def, "period_end_date")->xoffset, 11);
    EXPECT_EQ(column(def, "period_end_date")->roffset, 9);
    // The last column is eight bytes wide and must end exactly at the record size of 298 that this
    // test uses for its buffers.
    EXPECT_EQ(column(def, "aspp_compensation")->xoffset + 8, 298);
}

TEST(PayrollExtensions, GlobalSettingsPlacesAndDefaults)
{
    const FXTableDef *def = FXDefinitionOf(764);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->ngroups, 6);
    const FXColumnDef *car = column(def, "nom_car_charge"), *fuel = column(def, "nom_fuel_charge");
    const FXColumnDef *rebate = column(def, "rebate");
    // Struct offsets and row offsets are separate layouts. The fuel charge lies between the car
    // charge and the rebate in the struct, yet in the row the rebate directly follows the car
    // charge.
    EXPECT_EQ(fuel->xoffset, car->xoffset + 8);
    EXPECT_EQ(rebate->xoffset, fuel->xoffset + 8);
    EXPECT_EQ(rebate->roffset, car->roffset + 8);   // in its own row it follows the car charge
    EXPECT_EQ(column(def, "pgpasswd"), nullptr);     // moved only sealed, by the callback
    EXPECT_EQ(def->groups[3].transfer, &XferPYGLOBX4);
    const FXColumnDef *last = column(def, "new_max_age");
    // The last column must end where the struct ends. 1152 is also the record size the
    // SealedPassword tests hand to the transfer, so a change here has to be made there too.
    EXPECT_EQ(last->xoffset + last->width, 1152);

    std::vector<char> row(16, '\0');
    // The row starts as zeros, so the "3" at byte 8 can come from nowhere but the defaults
    // callback.
    def->groups[4].defaults(row.data());   // pyglobx5.m
    EXPECT_STREQ(row.data() + 8, "3");
}

TEST(PayrollExtensions, WeeklyEntriesBeyondThirtyLiveInTheThirdRow)
{
    // Each array has 34 entries, and the strides fix the offsets: dates of 12 bytes from 27 end at
    // 27 + 34 * 12 = 435, where the codes of 2 bytes begin. The amounts from 571 and the
    // adjustments from 843 take 8 bytes each, and 843 + 34 * 8 = 1115 is the record size.
    std::vector<char> rec(1115, '\0');
    std::strcpy(rec.data() + 27 + 29 * 12, "WEEK30");   // wkdate entry 30
    std::strcpy(rec.data() + 27 + 30 * 12, "WEEK31");   // entry 31
    std::strcpy(rec.data() + 27 + 33 * 12, "WEEK34");
    std::strcpy(rec.data() + 435 + 30 * 2, "C");        // wkcode entry 31
    const double amount = 12.5, adjust = -3.25;
    std::memcpy(rec.data() + 571 + 30 * 8, &amount, 8);
    std::memcpy(rec.data() + 843 + 33 * 8, &adjust, 8);
    std::vector<char> row(160, '\0');
    // Entries 31 to 34 become slots 0 to 3 of the row. Entry 34 thus lands at 16 + 3 * 12 for its
    // date and 112 + 3 * 8 for its adjustment. WEEK30 must not appear, as it belongs to another
    // row.
    XferMAPEMPX3(row.data(), rec.data(), 'O');
    EXPECT_STREQ(row.data() + 16, "WEEK31");
    EXPECT_STREQ(row.data() + 16 + 36, "WEEK34");
    EXPECT_STREQ(row.data() + 64, "C");
    EXPECT_EQ(std::memcmp(row.data() + 80, &amount, 8), 0);
    EXPECT_EQ(std::memcmp(row.data() + 112 + 24, &adjust, 8), 0);
    EXPECT_EQ(std::string(row.data(), 16), std::string(16, '\0'));   // the key is the table layer's

    std::vector<char> back(1115, '\0');
    // Reading goes into a fresh zeroed record, so whatever is found there was put there by this
    // transfer alone.
    XferMAPEMPX3(row.data(), back.data(), 'I');
    EXPECT_STREQ(back.data() + 27 + 30 * 12, "WEEK31");
    EXPECT_STREQ(back.data() + 27 + 33 * 12, "WEEK34");
    EXPECT_EQ(back[27 + 29 * 12], '\0');   // entry 30 is the second file's
    EXPECT_EQ(std::memcmp(back.data() + 843 + 33 * 8, &adjust, 8), 0);

    const FXTableDef *def = FXDefinitionOf(710);
    EXPECT_EQ(def->groups[2].transfer, &XferMAPEMPX3);
    // The group lists no columns because its callback moves the fields. Adding columns here as
    // well would describe the same bytes twice.
    EXPECT_EQ(def->groups[2].ncols, 0);
    // The column covers the first thirty entries, 240 bytes, and the four of the third row take
    // the last 32, which brings the record to its end at 1115.
    EXPECT_EQ(column(def, "wkadj")->xoffset + 240 + 32, 1115);
}

// The sender password: clear in the x struct, sealed in its row under the key
// of the installation's key file.
class SealedPassword : public ::testing::Test {
protected:
    // kClear is an offset in the 1152-byte struct and kSealed one in the 559-byte row. Mixing them
    // up would still stay inside both buffers, so it would not show as an overrun.
    static constexpr int kClear = 530, kSealed = 502;
    void SetUp() override
    {
        ASSERT_TRUE(dir_.make("sealed"));
        use_key(std::string(64, 'a'));
    }
    // The setting belongs to the process and would otherwise carry over into the next test.
    void TearDown() override { unsetenv(SEALED_KEY_SETTING); }
    void use_key(const std::string &hex, mode_t mode = 0600)
    {
        // The first four digits name the file, so keys of 'a', 'b' and 'c' get separate files,
        // while using the same key again rewrites its own file. The mode is set after the write,
        // so it holds for a rewritten file as well.
        const std::string path = dir_.write("key-" + hex.substr(0, 4), hex + "\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        setenv(SEALED_KEY_SETTING, path.c_str(), 1);
    }
    std::vector<char> write_row(const char *password)
    {
        std::vector<char> rec(1152, '\0'), row(559, '\0');
        // Copying at most 14 bytes lets a test fill the field completely with no terminator inside
        // it. Shorter passwords are followed by zeros.
        std::strncpy(rec.data() + kClear, password, 14);
        XferPYGLOBX4(row.data(), rec.data(), 'O');
        return row;
    }
    std::string read_back(std::vector<char> &row)
    {
        // The record is filled with 'z' so that the callback has to write both the text and its
        // terminator. With zeros, an empty password would read back correctly even if nothing were
        // written.
        std::vector<char> rec(1152, 'z');
        XferPYGLOBX4(row.data(), rec.data(), 'I');
        return std::string(rec.data() + kClear);
    }
    testco::TempDir dir_;
};

TEST_F(SealedPassword, RowHoldsNoClearTextAndReadsBack)
{
    std::vector<char> row = write_row("s3cret-Pass!");
    const std::string stored(row.begin(), row.end());
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    EXPECT_GT(std::strlen(row.data() + kSealed), 0u);
    EXPECT_EQ(read_back(row), "s3cret-Pass!");
    // A fresh nonce each write: the same password never looks the same twice.
    std::vector<char> again = write_row("s3cret-Pass!");
    EXPECT_NE(std::string(row.data() + kSealed), std::string(again.data() + kSealed));
}

// With no key file set, any attempt to load the key would end the process, so passing shows that
// both writing and reading skip the key for an empty value.
TEST_F(SealedPassword, EmptyPasswordNeedsNoKey)
{
    unsetenv(SEALED_KEY_SETTING);
    std::vector<char> row = write_row("");
    EXPECT_EQ(std::strlen(row.data() + kSealed), 0u);
    EXPECT_EQ(read_back(row), "");
}

// Each refusal runs in a child process, so the row sealed at the start stays usable. The steps in
// between change the key setting of the parent, which the next child inherits, so their order
// matters.
TEST_F(SealedPassword, RefusalsNameTheirCause)
{
    std::vector<char> row = write_row("topsecret");
    std::vector<char> changed = row;
    // Choosing between 'A' and 'B' guarantees that the character really changes. A changed value
    // and a wrong key give the same message, since opening the seal cannot tell them apart.
    changed[kSealed + 20] = changed[kSealed + 20] == 'A' ? 'B' : 'A';
    EXPECT_EXIT(read_back(changed), ::testing::ExitedWithCode(3), "pgpasswd: the stored value was not sealed under this key");

    use_key(std::string(64, 'b'));
    EXPECT_EXIT(read_back(row), ::testing::ExitedWithCode(3), "pgpasswd: the stored value was not sealed under this key");

    unsetenv(SEALED_KEY_SETTING);
    EXPECT_EXIT(write_row("topsecret"), ::testing::ExitedWithCode(3), "ORDFEED_SECRET_KEY_FILE is not set");
    EXPECT_EXIT(read_back(row), ::testing::ExitedWithCode(3), "ORDFEED_SECRET_KEY_FILE is not set");

    setenv(SEALED_KEY_SETTING, dir_.file("missing").c_str(), 1);
    EXPECT_EXIT(write_row("topsecret"), ::testing::ExitedWithCode(3), "missing: cannot read the protection key");
    // The file can be read this time, so the refusal is about its content: three digits where 64
    // are required.
    use_key("abc");
    EXPECT_EXIT(write_row("topsecret"), ::testing::ExitedWithCode(3), "must be 64 hexadecimal digits");

    // A key others may read or replace is no secret: refused, naming the file.
    for (mode_t open_mode : {0604, 0602, 0644}) {
        SCOPED_TRACE(open_mode);
        use_key(std::string(64, 'c'), open_mode);
        EXPECT_EXIT(write_row("topsecret"), ::testing::ExitedWithCode(3), "key-cccc: the protection key file is open to other users");
    }
    // Reading by the group is accepted, unlike the modes for others above. This is the same 'a'
    // key written anew, so the row sealed at the start of the test opens again.
    use_key(std::string(64, 'a'), 0640);
    EXPECT_EQ(read_back(row), "topsecret");
    // Fourteen bytes without a terminator do not fit the 13-character field.
    EXPECT_EXIT(write_row("12345678901234"), ::testing::ExitedWithCode(3), "pgpasswd: the value does not fit its 13 characters");
}

} // namespace
