// Clear-down and archive to disk, on both backends and with the archive file
// in the company's database or in a database of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_log.h"
#include "aurecs.h"
#include "../core/backend_company.h"
#include "clrdwn.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "generic.h"
#include "rbrecs.h"
#include "tables.h"
#include "table_rows.h"

namespace {

// Fills a history table, clears it down with or without an archive, and reads the table, the
// archive and the control table back to see where the rows went. I_Clear runs a whole pass; other
// tests drive FileClrDwn or ArchiveX themselves, with 'B' to begin, one step after each row read,
// and 'E' to end. table_keys() and keys_at() then list the keys that are stored, and controls()
// gives the archive control rows with their counts and completed flag. The tests are registered
// for both backends at the end.
constexpr int kHist = TABLE_RBIHIST;

// Fixture for one backend's company. keys_at() opens a table by its path through the dbi layer, so
// it can read an archive, which has no file number of its own here; controls() uses FileRead on
// the control table's file number.
class ClearDown : public BackendCompany {
protected:
    // Archive directories are named relative to the company: the control row
    // has room for 30 characters.
    std::string inside() const { return "arch"; }       // in the company's database
    std::string outside() const { return "../arch"; }   // in a database of its own

    void put(const char *key)
    {
        RbihistRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.invoice_key, sizeof r.invoice_key, "%s", key);
        std::snprintf(r.description, sizeof r.description, "invoice %s", key);
        ASSERT_TRUE(FileWrite(kHist, 2, &r, 0)) << key;
    }
    void put_rows(const std::vector<std::string> &keys)
    {
        // A failed ASSERT inside put() only returns from put(). The wrapper makes put_rows() stop
        // as well, and the tests wrap put_rows() in the same way for the same reason.
        for (const auto &k : keys) ASSERT_NO_FATAL_FAILURE(put(k.c_str()));
        // Closes the slot the rows were written through, so the pass under test does not start
        // with it open.
        FileCloseAllSlots();
    }
    // The keys of the rows of a table path read as dictionary table table.
    static std::vector<std::string> keys_at(const std::string &path, const char *table)
    {
        std::vector<std::string> keys;
        int h = dbi_genopen(path.c_str(), table, 0, 0, 0);
        // A table that cannot be opened gives an empty list, so a caller cannot tell a table that
        // does not exist from one without rows.
        if (h < 0) return keys;
        // Each stored row is taken as a C string, so only the text up to the first NUL is kept.
        // That is the invoice key at the start of the row.
        testco::for_each_stored(h, 256, [&keys](const char *row) { keys.push_back(row); });
        dbi_close(h, 0);
        return keys;
    }
    std::vector<std::string> table_keys() const
    {
        return keys_at(std::string(FilePrefix(kHist)) + FileName(kHist), "rb_inv_history");
    }
    static std::vector<CearcRec> controls()
    {
        std::vector<CearcRec> rows;
        char key[FILE_KEY_LEN + 1] = "";
        CearcRec r;
        // 'F' reads the first row and 'N' each following one, until a read fails. Tests take the
        // last element as the newest archive, so they rely on this index returning the rows in
        // rising sequence.
        for (char mode = 'F'; FileRead(TABLE_CEARC, 1, mode, 1, key, 0, &r, 0); mode = 'N') rows.push_back(r);
        FileCloseSlot(TABLE_CEARC, 1);
        return rows;
    }
};

TEST_P(ClearDown, ArchiveTakesEveryRowAndEmptiesTheTable)
{
    for (const std::string &dir : {inside(), outside()}) {
        SCOPED_TRACE(dir);
        ASSERT_NO_FATAL_FAILURE(put_rows({"K1", "K2", "K3"}));
        // The control row of the first directory is still there in the second round, so the check
        // is for one more row than before, not for exactly one.
        const size_t before = controls().size();
        EXPECT_EQ(I_Clear(kHist, dir.c_str(), "2018"), 1);
        EXPECT_TRUE(table_keys().empty());
        // The archive file is named from the table's short name, the archive name and a closing
        // letter: rbih, 2018 and r make rbih2018r.
        EXPECT_EQ(keys_at(dir + "/rbih2018r", "rb_inv_history"), (std::vector<std::string>{"K1", "K2", "K3"}));
        std::vector<CearcRec> rows = controls();
        ASSERT_EQ(rows.size(), before + 1);
        const CearcRec &c = rows.back();
        EXPECT_STREQ(c.completed, "Y");
        EXPECT_EQ(c.rows_written, 3);
        EXPECT_EQ(c.rows_missed, 0);
        EXPECT_STREQ(c.archive_name, "2018");
        EXPECT_STREQ(c.table_name, "rb_inv_history");
        // Nine characters fill the whole field and leave no room for a NUL, so the text is built
        // with an explicit length; a C string comparison would read on into the next field.
        EXPECT_EQ(std::string(c.archive_file, sizeof c.archive_file), "rbih2018r");
        // The sequence goes up by one with each archive, so the newest row's number equals the
        // count of control rows: 1 in the first round, 2 in the second.
        EXPECT_EQ(std::string(c.archive_seq), std::string(EncodeSequenceNumber((double)rows.size(), 6)));
        EXPECT_EQ(scr_log_find("POPUP", 0), -1);   // nothing to report
    }
}

TEST_P(ClearDown, WithoutAuditOrArchiveNameTheRowsAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(put_rows({"K1", "K2"}));
    // With neither a directory nor a name there is no copy and no control row. Other tests use the
    // same call to empty the table between rounds.
    EXPECT_EQ(I_Clear(kHist, "", ""), 1);
    EXPECT_TRUE(table_keys().empty());
    EXPECT_TRUE(controls().empty());
    ASSERT_NO_FATAL_FAILURE(put_rows({"K3"}));   // the table is still there
    EXPECT_EQ(table_keys(), std::vector<std::string>{"K3"});
}

// An archive that already holds K2 refuses its copy: K2 must stay.
TEST_P(ClearDown, ARowWhoseArchiveWriteFailsIsKeptAndReported)
{
    for (const std::string &dir : {inside(), outside()}) {
        SCOPED_TRACE(dir);
        // Drops the messages of the previous round, so the one looked for below must come from
        // this pass.
        scr_log_clear();
        ASSERT_NO_FATAL_FAILURE(put_rows({"K2"}));
        // The first pass puts K2 into archive 19. The second pass uses the same name, so it adds
        // to that archive and meets the K2 already there.
        ASSERT_EQ(I_Clear(kHist, dir.c_str(), "19"), 1);
        ASSERT_NO_FATAL_FAILURE(put_rows({"K1", "K2", "K3"}));

        // A refused row does not fail the pass: the result is still 1 and the control row is still
        // completed, with two rows written and one missed.
        EXPECT_EQ(I_Clear(kHist, dir.c_str(), "19"), 1);
        EXPECT_EQ(table_keys(), std::vector<std::string>{"K2"});
        // All three keys are in the archive although this pass wrote only two, because K2 came
        // from the first pass.
        EXPECT_EQ(keys_at(dir + "/rbih19r", "rb_inv_history"), (std::vector<std::string>{"K1", "K2", "K3"}));
        const CearcRec c = controls().back();
        EXPECT_STREQ(c.completed, "Y");
        EXPECT_EQ(c.rows_written, 2);
        EXPECT_EQ(c.rows_missed, 1);
        EXPECT_NE(testco::run_log().find("Archive write failed for rbihist.m, key K2; the row was kept"), std::string::npos) << testco::run_log();
        EXPECT_GE(scr_log_find("1 rows of rbihist.m could not be archived and were kept (2 archived)", 0), 0);
        // Removes the K2 that was kept, so the next directory starts with an empty table.
        ASSERT_EQ(I_Clear(kHist, "", ""), 1);
    }
}

// The control table keeps its key fields side by side at the row's start
// (each group with its NUL), the path and counts where the record has them;
// every key of the table finds the row from the record's fields alone.
TEST_P(ClearDown, ControlRowsAreStoredInKeyFormAndFoundByEveryKey)
{
    CearcRec w;
    std::memset(&w, 0, sizeof w);
    std::snprintf(w.archive_name, sizeof w.archive_name, "2018");
    std::snprintf(w.text_2, sizeof w.text_2, "Q1");
    std::snprintf(w.archive_seq, sizeof w.archive_seq, "000042");
    std::snprintf(w.table_name, sizeof w.table_name, "rb_inv_history");
    w.archive_date = 43160;
    std::snprintf(w.super_reference, sizeof w.super_reference, "77");
    std::memcpy(w.archive_file, "rbih2018r", sizeof w.archive_file);   // all nine places
    std::snprintf(w.archive_path, sizeof w.archive_path, "/arch");
    std::snprintf(w.archive_user, sizeof w.archive_user, "clerk");
    w.archive_time = 3600;
    std::snprintf(w.completed, sizeof w.completed, "N");
    w.rows_written = 12;
    w.rows_missed = 3;
    ASSERT_TRUE(FileWrite(TABLE_CEARC, 2, &w, 0)) << *Geterrcode();
    FileCloseAllSlots();

    // Opened through the dbi layer so that the bytes are seen as stored, without the conversion
    // FileRead makes back to the record's fields.
    int h = dbi_genopen((std::string(FilePrefix(TABLE_CEARC)) + FileName(TABLE_CEARC)).c_str(),
                        "ce_archive_history", 0, 0, 0);
    ASSERT_GE(h, 0);
    char key[DBI_KEY_SIZE] = "000042";
    // One byte longer than the record and zeroed, so the text comparisons below meet a NUL even at
    // the row's end.
    char row[CEARC_M_RECLEN + 1] = {};
    ASSERT_GE(dbi_read(h, DBI_READ_D, key, 1, 0, row, CEARC_M_RECLEN), 0);
    dbi_close(h, 0);
    // Name, text and sequence take 8, 6 and 6 places, padded with blanks, and one NUL closes the
    // group: 21 bytes.
    EXPECT_EQ(std::string(row, 21), std::string("2018    Q1    000042") + '\0');
    // The table name is padded to 20 places and the date follows as six digits with a leading
    // zero, so with its NUL this group fills bytes 21 to 47.
    EXPECT_EQ(std::string(row + 21, 27), std::string("rb_inv_history      043160") + '\0');
    // The reference is set to the right in 12 places, unlike the names, which are padded on their
    // right.
    EXPECT_EQ(std::string(row + 48, 13), std::string("          77") + '\0');
    EXPECT_EQ(std::string(row + 61, 9), "rbih2018r");
    EXPECT_STREQ(row + 70, "/arch");
    EXPECT_STREQ(row + 101, "clerk");
    CearcRec same;
    // Only the numbers are read from this overlay, as they keep their places from the record. The
    // key fields at the front are laid out differently in the stored row, so they are compared as
    // raw bytes above.
    std::memcpy(&same, row, sizeof same);
    EXPECT_EQ(+same.archive_time, 3600);
    EXPECT_EQ(+same.rows_written, 12);
    EXPECT_EQ(+same.rows_missed, 3);

    // Each index: a direct read without a key text builds it from the fields.
    for (int index : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(index);
        // Starts from the written record because the key is built from its fields; a cleared
        // record would give a blank key and find nothing.
        CearcRec r = w;
        char empty[FILE_KEY_LEN + 1] = "";
        ASSERT_TRUE(FileRead(TABLE_CEARC, 1, 'D', index, empty, 0, &r, 0)) << *Geterrcode();
        EXPECT_STREQ(r.archive_name, "2018");
        EXPECT_STREQ(r.text_2, "Q1");
        EXPECT_STREQ(r.archive_seq, "000042");
        EXPECT_STREQ(r.table_name, "rb_inv_history");
        EXPECT_EQ(+r.archive_date, 43160);
        EXPECT_STREQ(r.super_reference, "77");
        EXPECT_EQ(std::string(r.archive_file, sizeof r.archive_file), "rbih2018r");
        EXPECT_STREQ(r.archive_path, "/arch");
        EXPECT_STREQ(r.archive_user, "clerk");
        EXPECT_EQ(+r.archive_time, 3600);
        EXPECT_STREQ(r.completed, "N");
        EXPECT_EQ(+r.rows_written, 12);
        EXPECT_EQ(+r.rows_missed, 3);
    }
    // Another sequence is not the row.
    CearcRec other = w;
    // Everything but the sequence still matches, so the failed read shows that index 0 takes the
    // sequence into account.
    std::snprintf(other.archive_seq, sizeof other.archive_seq, "000043");
    char empty[FILE_KEY_LEN + 1] = "";
    EXPECT_FALSE(FileRead(TABLE_CEARC, 1, 'D', 0, empty, 0, &other, 0));
    FileCloseAllSlots();
}

// A pass killed before its end: the table keeps every row, and no archive is
// taken for whole.
TEST_P(ClearDown, AKilledPassLeavesNoArchiveTakenForWhole)
{
    for (const std::string &dir : {inside(), outside()}) {
        SCOPED_TRACE(dir);
        ASSERT_NO_FATAL_FAILURE(put_rows({"K1", "K2", "K3"}));
        const std::vector<CearcRec> before = controls();
        // The connection is closed before the fork, because parent and child would otherwise share
        // one connection and disturb each other's use of it. Each process opens its own
        // afterwards.
        dbi_disconnect();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool begun = FileClrDwn('B', kHist, nullptr, 1, dir.c_str(), "77");
            char key[FILE_KEY_LEN + 1] = "";
            RbihistRec r;
            for (char mode = 'F'; begun && FileRead(kHist, 0, mode, 1, key, 0, &r, 1); mode = 'N')
                FileClrDwn('D', kHist, nullptr, 1, dir.c_str(), "77");
            // _exit runs no destructors or exit handlers, so nothing is closed or finished in an
            // orderly way. Status 9 says that the pass had begun and 1 that it had not; the parent
            // accepts only 9, so a pass that never started cannot make the test succeed.
            _exit(begun ? 9 : 1);   // killed before 'E'
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
        ResetRunState();
        EXPECT_EQ(table_keys(), (std::vector<std::string>{"K1", "K2", "K3"}));
        std::vector<CearcRec> after = controls();
        // Looks only at control rows added since the fork. There may be none, but one that is
        // there must not be marked completed.
        for (size_t i = before.size(); i < after.size(); ++i) EXPECT_STREQ(after[i].completed, "N");
        // Only an archive in the company's own database shares the transaction that is undone. One
        // in a database of its own may keep some of its rows, so there only the completed flag is
        // checked.
        if (dir == inside()) {
            EXPECT_EQ(after.size(), before.size());   // the whole pass was one transaction
            EXPECT_TRUE(keys_at(dir + "/rbih77r", "rb_inv_history").empty());
        }
        ASSERT_EQ(I_Clear(kHist, "", ""), 1);
    }
}

TEST_P(ClearDown, KeptRowsStayAndStepsWithoutARowDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(put_rows({"K1", "K2", "K3"}));
    ASSERT_EQ(FileClrDwn('B', kHist, nullptr, 1, inside().c_str(), "5"), 1);
    EXPECT_EQ(FileClrDwn('D', kHist, nullptr, 1, inside().c_str(), "5"), 1);   // nothing read yet
    EXPECT_EQ(FileClrDwn('K', kHist, nullptr, 1, inside().c_str(), "5"), 1);
    char key[FILE_KEY_LEN + 1] = "";
    RbihistRec r;
    for (char mode = 'F'; FileRead(kHist, 0, mode, 1, key, 0, &r, 1); mode = 'N')
        FileClrDwn(std::strcmp(r.invoice_key, "K2") == 0 ? 'K' : 'D', kHist, nullptr, 1, inside().c_str(), "5");
    EXPECT_EQ(FileClrDwn('E', kHist, nullptr, 1, inside().c_str(), "5"), 1);
    EXPECT_EQ(table_keys(), std::vector<std::string>{"K2"});
    EXPECT_EQ(keys_at(inside() + "/rbih5r", "rb_inv_history"), (std::vector<std::string>{"K1", "K3"}));
    // K1 and K3 are counted. The 'D' and 'K' given before the first read add nothing.
    EXPECT_EQ(+controls().back().rows_written, 2);
}

TEST_P(ClearDown, ArchiveWithoutRemovingKeepsTheTable)
{
    ASSERT_NO_FATAL_FAILURE(put_rows({"K1", "K2"}));
    ASSERT_EQ(ArchiveX('B', kHist, 1, outside().c_str(), "6"), 1);
    char key[FILE_KEY_LEN + 1] = "";
    RbihistRec r;
    // The same order of calls as a clear-down, but 'A' only copies the row just read, so the table
    // still has both keys after 'E'.
    for (char mode = 'F'; FileRead(kHist, 0, mode, 1, key, 0, &r, 1); mode = 'N')
        ArchiveX('A', kHist, 1, outside().c_str(), "6");
    EXPECT_EQ(ArchiveX('E', kHist, 1, outside().c_str(), "6"), 1);
    EXPECT_EQ(table_keys(), (std::vector<std::string>{"K1", "K2"}));
    EXPECT_EQ(keys_at(outside() + "/rbih6r", "rb_inv_history"), (std::vector<std::string>{"K1", "K2"}));
    EXPECT_STREQ(controls().back().completed, "Y");
}

// The archive file name has nine places: a longer one is refused, not cut.
TEST_P(ClearDown, AnArchiveNameTooLongForItsFileIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(put_rows({"K1"}));
    // rbih, 20181 and r come to ten characters, one more than the field holds. The refusal comes
    // before any change: no row has gone and no control row was written.
    EXPECT_EQ(I_Clear(kHist, inside().c_str(), "20181"), 0);
    EXPECT_EQ(table_keys(), std::vector<std::string>{"K1"});
    EXPECT_TRUE(controls().empty());
    EXPECT_GE(scr_log_find("archive_file \"rbih20181r\" is longer than its 9 characters", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(ClearDown);

}  // namespace
