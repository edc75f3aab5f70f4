// The spool work files of the letter runs, one family a directory, run as
// one table on both backends: rows created, written, read, read job by job
// to the end, erased and dropped; a second create; a file that is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "letter_company.h"
#include "spoolfiles.h"

namespace {

struct FamilyCase {
    const char *name;
    char type;             // the letter type whose family it is
    const char *others;    // the types of the two other families
    SpoolFamily calls;
};

const std::vector<FamilyCase> &families()
{
    static const std::vector<FamilyCase> cases = {
        {"order", 'I', "RB", {SpoolCreate, SpoolFileHandle, SpoolWrite, SpoolRead, SpoolReadNext, SpoolDrop}},
        {"contract", 'R', "IB",
         {RbSpoolCreate, RbSpoolHandle, RbSpoolWrite, RbSpoolRead, RbSpoolReadNext, RbSpoolDrop}},
        {"service", 'B', "IR",
         {SbSpoolCreate, SbSpoolHandle, SbSpoolWrite, SbSpoolRead, SbSpoolReadNext, SbSpoolDrop}},
    };
    return cases;
}

LetterSpoolRec spool_row(const char *job, const char *letter_no, const char *indicator)
{
    LetterSpoolRec r{};
    fieldtext::fill(r.job_code, job);
    fieldtext::fill(r.letter_no, letter_no);
    fieldtext::copy(r.pay_ind, indicator);
    return r;
}

// The letter numbers of job, read from its first row to its last.
std::vector<std::string> job_rows(const SpoolFamily &f, const char *job)
{
    std::vector<std::string> seen;
    LetterSpoolRec next{};
    while (f.read_next(job, &next)) seen.push_back(fieldtext::trimmed(next.letter_no, sizeof next.letter_no));
    return seen;
}

// Whether a file name exists in the directory of type's family, looked at
// by another handle.
bool file_exists(char type, const char *name)
{
    const int h = SpoolOpenNamed(type, name, DBI_MODE_ENQUIRY);
    SpoolFamilyOfType(type)->handle(LETTER_HANDLE_CLOSE, 0);
    return h >= 0;
}

// The company's tear-down closes every family's handle.
class SpoolFiles : public LetterCompany {};

TEST_P(SpoolFiles, EachFamilyKeepsItsRowsInItsOwnDirectory)
{
    for (const FamilyCase &c : families()) {
        SCOPED_TRACE(c.name);
        const SpoolFamily &f = c.calls;
        EXPECT_EQ(SpoolFamilyOfType(c.type)->handle, f.handle) << "the type chooses the family";
        ASSERT_EQ(f.create("lettspool"), 0);
        for (const char *other = c.others; *other; ++other)
            EXPECT_FALSE(file_exists(*other, "lettspool")) << "not made in the directory of " << *other;
        ASSERT_GE(f.handle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
        for (const LetterSpoolRec &r : {spool_row("05", "000012", ""), spool_row("05", "000010", "R"),
                                        spool_row("13", "000011", ""), spool_row("04", "000009", "")})
            ASSERT_EQ(f.write(&r, '1'), 1);
        const LetterSpoolRec again = spool_row("05", "000010", "");
        EXPECT_EQ(f.write(&again, '1'), 0) << "one row a key";

        LetterSpoolRec got{};
        EXPECT_EQ(f.read("05000010    ", 0, &got), 1);
        EXPECT_STREQ(got.pay_ind, "R");
        EXPECT_EQ(f.read("05000011    ", 0, &got), 0) << "letter 11 is in job 13";
        EXPECT_EQ(f.read("13000011", 0, &got), 1) << "a short key is padded";
        const LetterSpoolRec changed = spool_row("05", "000010", "X");
        EXPECT_EQ(f.write(&changed, '2'), 1);
        EXPECT_EQ(f.write(&changed, '2'), 1) << "a rewrite of the stored row itself";
        EXPECT_EQ(f.read("05000010    ", 0, &got), 1);
        EXPECT_STREQ(got.pay_ind, "X");
        const LetterSpoolRec absent = spool_row("06", "000010", "X");
        EXPECT_EQ(f.write(&absent, '2'), 0) << "no row to rewrite";
        EXPECT_EQ(f.write(&absent, '9'), 0) << "no such mode";

        // Job 05 from its first row to the end, not into job 13; a job
        // without rows gives none.
        EXPECT_EQ(job_rows(f, "05"), (std::vector<std::string>{"000010", "000012"}));
        EXPECT_EQ(job_rows(f, "13"), (std::vector<std::string>{"000011"}));
        EXPECT_EQ(job_rows(f, "04"), (std::vector<std::string>{"000009"}));
        EXPECT_TRUE(job_rows(f, "07").empty());
        EXPECT_TRUE(job_rows(f, "14").empty()) << "nothing after the last row";

        const LetterSpoolRec gone = spool_row("05", "000012", "");
        EXPECT_EQ(f.write(&gone, '3'), 1);
        EXPECT_EQ(f.write(&gone, '3'), 0) << "nothing left to erase";
        EXPECT_EQ(job_rows(f, "05"), (std::vector<std::string>{"000010"}));

        EXPECT_EQ(f.drop("lettspool"), 0);
        EXPECT_LT(f.handle(LETTER_HANDLE_GET, 0), 0) << "the drop closed the handle on the file";
        EXPECT_FALSE(file_exists(c.type, "lettspool")) << "the file is gone";
    }
}

TEST_P(SpoolFiles, ASecondCreateStartsTheFileEmpty)
{
    for (const FamilyCase &c : families()) {
        SCOPED_TRACE(c.name);
        const SpoolFamily &f = c.calls;
        ASSERT_EQ(f.create("lettspool"), 0);
        ASSERT_GE(f.handle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
        const LetterSpoolRec row = spool_row("02", "000001", "");
        ASSERT_EQ(f.write(&row, '1'), 1);
        EXPECT_EQ(f.create("lettspool"), 0);
        EXPECT_LT(f.handle(LETTER_HANDLE_GET, 0), 0) << "the handle on the old file is closed";
        ASSERT_GE(f.handle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
        EXPECT_TRUE(job_rows(f, "02").empty());
        EXPECT_EQ(f.write(&row, '1'), 1) << "the key is free again";
        EXPECT_EQ(f.drop("lettspool"), 0);
    }
}

TEST_P(SpoolFiles, AMissingFileIsNamedNotUsed)
{
    for (const FamilyCase &c : families()) {
        SCOPED_TRACE(c.name);
        const SpoolFamily &f = c.calls;
        EXPECT_LT(SpoolOpenNamed(c.type, "nosuchspool", DBI_MODE_UPDATE), 0);
        EXPECT_LT(f.handle(LETTER_HANDLE_GET, 0), 0);
        EXPECT_LT(f.handle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0) << "the handle opens the file last named";
        LetterSpoolRec row{};
        EXPECT_EQ(f.read("01000001    ", 0, &row), 0);
        EXPECT_EQ(f.read_next("01", &row), 0);
        const LetterSpoolRec r = spool_row("01", "000001", "");
        EXPECT_EQ(f.write(&r, '1'), 0);
        EXPECT_EQ(f.drop("nosuchspool"), MISSING);

        // A file made under another name is opened by name and kept.
        ASSERT_EQ(f.create("lettspool"), 0);
        ASSERT_GE(SpoolOpenNamed(c.type, "lettspool", DBI_MODE_UPDATE), 0);
        EXPECT_EQ(f.write(&r, '1'), 1);
        EXPECT_EQ(f.drop("nosuchspool"), MISSING);
        EXPECT_GE(f.handle(LETTER_HANDLE_GET, 0), 0) << "a drop of another name leaves the handle open";
        EXPECT_EQ(f.drop("lettspool"), 0);
    }
}

ORDFEED_ON_BOTH_BACKENDS(SpoolFiles);

} // namespace
