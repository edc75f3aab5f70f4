// The transfer settings file: the settings of one short name, keys compared
// on their first characters, the switched keys, values that do not fit, the
// section check and the file it creates.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "cwin.h"
#include "syskeys_fake.h"
#include "temp_dir.h"
#include "transini.h"

namespace {

class TransIni : public ::testing::Test {
protected:
    testco::TempDir dir;
    fakekeys::Projects projects;

    void SetUp() override
    {
        fakekeys::reset_all();
        ASSERT_TRUE(dir.make("ordfeed-transini"));
        // The reader builds its file name from this value, so it finds the trans.ini that write()
        // puts in the same directory.
        fakekeys::values()["CEFILESDD"] = dir.path() + "/";
        projects.install({"DA0582"});
    }
    void TearDown() override
    {
        // The fake keys are put back first, so none of them still names the directory when it is
        // removed.
        fakekeys::restore_all();
        dir.remove();
    }
    void write(const std::string &text) { dir.write("trans.ini", text); }
    IeTransSettings read(const char *name)
    {
        IeTransSettings s;
        // Filled with z and not with zeros: a field the reader forgot to clear would show up as
        // text and fail the checks for an empty value.
        std::memset(&s, 'z', sizeof s);
        EXPECT_EQ(IeReadTransIni(&s, name), 0);
        return s;
    }
};

// The wanted section XYZ lies between one that comes before it and one that comes after it. Only
// the later one sets JOURNAL, and it also offers a different TRANTYPE, so reading too far is
// noticed.
const char kTwoSections[] =
    "[ABC]\n"
    "DESCRIPTION=\"Stock transfer\"\n"
    "AUTOPOST=\"y\"\n"
    "BULK=\"n\"\n"
    "[XYZ]\n"
    "DESCRIPTxx=\"Cost recharge\"\n"
    "TRANTYPE=\"JRN\"\n"
    "JOURNAMEND=\"n\"\n"
    "AUTHORISER=\"MANAGER1\"\n"
    "SRCJOURNAL=\"7\"\n"
    "TGTJRNTIME=\"17:30\"\n"
    "[QQQ]\n"
    "JOURNAL=\"y\"\n"
    "TRANTYPE=\"SHOULD NOT\"\n";

TEST_F(TransIni, WantedSectionWithEarlierSectionsUnderneath)
{
    write(kTwoSections);
    // The settings of [ABC] are taken first and those of [XYZ] laid over them, so the description
    // is replaced while AUTOPOST and BULK remain. Reading ends with the wanted section, so nothing
    // of [QQQ] arrives.
    IeTransSettings s = read("XYZ");
    EXPECT_STREQ(s.short_name, "");
    EXPECT_STREQ(s.description, "Cost recharge");   // only 8 characters compared
    EXPECT_STREQ(s.tran_type, "JRN");
    EXPECT_STREQ(s.auto_post, "y");                 // from the first section
    EXPECT_STREQ(s.bulk, "n");
    EXPECT_STREQ(s.journal_amend, "n");
    // The two names differ only at their seventh character, M against L.
    EXPECT_STREQ(s.journal, "");                    // JOURNAMEND is not JOURNAL
    EXPECT_STREQ(s.authoriser, "MANAGER1");
    EXPECT_STREQ(s.source_window, "7");
    EXPECT_STREQ(s.target_cutoff, "17:30");
    EXPECT_STREQ(s.target_window, "");
}

TEST_F(TransIni, SwitchedKeysIgnoredWithoutTheSwitch)
{
    // Replaces the project installed by SetUp with none. AUTOPOST, AUTHORISER and TGTJRNTIME are
    // then passed over, in the earlier section as in the wanted one, while the description and
    // type are still read.
    projects.install({});
    write(kTwoSections);
    IeTransSettings s = read("XYZ");
    EXPECT_STREQ(s.description, "Cost recharge");
    EXPECT_STREQ(s.tran_type, "JRN");
    EXPECT_STREQ(s.auto_post, "");
    EXPECT_STREQ(s.authoriser, "");
    EXPECT_STREQ(s.target_cutoff, "");
}

TEST_F(TransIni, ShortNameWithoutASectionHasNoSettings)
{
    write(kTwoSections);
    IeTransSettings s = read("NOP");
    EXPECT_STREQ(s.description, "");
    // AUTOPOST stands in [ABC], so what was gathered on the way must be dropped when the name is
    // never found.
    EXPECT_STREQ(s.auto_post, "");
    EXPECT_STREQ(s.tran_type, "");
}

TEST_F(TransIni, MissingFileLeavesTheSettingsClear)
{
    // read() also expects the answer 0, so a missing file is not an error.
    IeTransSettings s = read("ABC");
    EXPECT_STREQ(s.description, "");
    EXPECT_STREQ(s.bulk, "");
}

TEST_F(TransIni, ValueLongerThanItsFieldIsNotTaken)
{
    // JRNX is one character too long and leaves the type empty, not cut to JRN. The eight
    // characters of the authoriser just fit, and a value without its closing quote runs to the end
    // of the line, without the newline.
    write("[ABC]\nTRANTYPE=\"JRNX\"\nAUTHORISER=\"12345678\"\nBULK\nDESCRIPTION=\"open to the end\n");
    IeTransSettings s = read("ABC");
    EXPECT_STREQ(s.tran_type, "");
    EXPECT_STREQ(s.authoriser, "12345678");
    EXPECT_STREQ(s.bulk, "");   // no double quote: nothing set
    EXPECT_STREQ(s.description, "open to the end");
}

TEST_F(TransIni, LongLineIsNotReadAsTwo)
{
    // The tail of an over-long line must not pass for a header or key line.
    std::string filler(90, 'x');
    // The 81 blanks put BULK beyond the 80th character, where a reader that takes a long line in
    // pieces could find it at the start of a piece.
    write("[ABC]\nDESCRIPTION=\"" + filler + "[XYZ]\"\n" + std::string(81, ' ') + "BULK=\"y\"\n");
    IeTransSettings s = read("ABC");
    EXPECT_STREQ(s.bulk, "");
    EXPECT_STREQ(s.description, "");   // 90 characters do not fit 30
}

TEST_F(TransIni, SectionCheck)
{
    write(kTwoSections);
    // The section is found with -1. A blank short name also gets -1, and no message appears
    // although the last argument asks for one.
    EXPECT_EQ(IeTransIniHasSection("XYZ", "PL", 1), -1);
    EXPECT_EQ(IeTransIniHasSection("   ", "PL", 1), -1);
    EXPECT_FALSE(fakekeys::popped("shortname_not_found"));
    // With 0 as the last argument a missing section is answered without a message, so this has to
    // be checked before the call that shows it.
    EXPECT_EQ(IeTransIniHasSection("NOP", "PL", 0), 0);
    EXPECT_FALSE(fakekeys::popped("shortname_not_found"));
    EXPECT_EQ(IeTransIniHasSection("NOP", "PL", 1), 0);
    EXPECT_TRUE(fakekeys::popped("shortname_not_found"));
}

TEST_F(TransIni, SectionCheckCreatesAMissingFileEmpty)
{
    const std::string path = dir.path() + "/trans.ini";
    EXPECT_FALSE(std::ifstream(path).good());
    // The answer is still 0, since a new empty file has no section.
    EXPECT_EQ(IeTransIniHasSection("ABC", "SL", 0), 0);
    std::ifstream made(path);
    ASSERT_TRUE(made.good());
    // End of file at the first look means that nothing at all was written, not even a newline.
    EXPECT_EQ(made.peek(), std::ifstream::traits_type::eof());
}

}  // namespace
