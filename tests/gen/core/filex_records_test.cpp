// Base rows with their extension rows, over a fresh company: what a write,
// read, rewrite and erase leave in the base table and in each extension file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "porecs.h"
#include "filex_company.h"

namespace {

constexpr int kPohead = 48, kPoserv = 22;
constexpr int kX1 = 481, kEu = 893, kEdi = 1373;
constexpr int kXSize = 167;
constexpr int kFax = 0, kExrate1 = 118, kEdiAt = 165;

std::string g_root;

std::string projects_file(const char *name, const char *lines)
{
    std::string path = g_root + "/" + name;
    std::ofstream(path) << lines;
    return path;
}

PoheadRec header(const char *order)
{
    PoheadRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.order_no, sizeof h.order_no, "%s", order);
    std::snprintf(h.supplier, sizeof h.supplier, "S001");
    return h;
}

struct Ext {
    char bytes[kXSize];
    Ext() { std::memset(bytes, 0, sizeof bytes); }
    double exrate1() const
    {
        double d;
        std::memcpy(&d, bytes + kExrate1, sizeof d);
        return d;
    }
    void set_exrate1(double d) { std::memcpy(bytes + kExrate1, &d, sizeof d); }
};

Ext extension(const char *fax, double rate, const char *edi)
{
    Ext x;
    std::snprintf(x.bytes + kFax, 31, "%s", fax);
    x.set_exrate1(rate);
    std::snprintf(x.bytes + kEdiAt, 2, "%s", edi);
    return x;
}

// An extension row read straight from its table, bypassing the table layer.
template <typename Row>
bool stored_row(int table, const char *key, Row *row)
{
    std::string path = std::string(FilePrefix(table)) + FileName(table);
    int h = dbi_open(path.c_str(), 0, 0, 1);
    if (h < 0) return false;
    char k[DBI_KEY_SIZE + 1];
    std::snprintf(k, sizeof k, "%s", key);
    int status = dbi_read(h, DBI_READ_D, k, 1, 0, row, sizeof *row);
    dbi_close(h, 0);
    return status >= 0;
}

bool base_row(const char *order)
{
    PoheadRec r;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order);
    return FileRead(kPohead, 1, 'D', 1, key, 0, &r, 0) == 1;
}

// Another process that has done what opened asks (true: done) and then
// waits until release() or the end of the test: a user working in the same
// company. This process's connections are let go first, so that the child
// shares none of them.
class OtherProcess {
public:
    template <typename Body>
    bool start(Body opened)
    {
        FileCloseAllSlots();
        dbi_disconnect();
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            const char answer = opened() ? 'Y' : 'N';
            if (write(up[1], &answer, 1) != 1) _exit(2);
            char c;
            while (read(down[0], &c, 1) > 0) {
            }
            dbi_disconnect();
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        to_child_ = down[1];
        char c = 0;
        const bool ok = read(up[0], &c, 1) == 1 && c == 'Y';
        close(up[0]);
        return ok;
    }
    void release()
    {
        if (to_child_ < 0) return;
        close(to_child_);
        to_child_ = -1;
        waitpid(pid_, nullptr, 0);
    }
    ~OtherProcess() { release(); }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
};

class FxRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fxtest::make_company("ordfeed-filex");
        g_root = fxtest::root();
        setenv("ORDFEED_PROJECTS", projects_file("on.conf", "DA0659\nDA0537\nDA0512\n").c_str(), 1);
        scr_script_push("");
    }
    static void TearDownTestSuite()
    {
        unsetenv("ORDFEED_PROJECTS");
        fxtest::drop_company();
        g_root.clear();
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        Seterrcode(NOERROR);
    }

    static int write(const char *order, const Ext &x)
    {
        PoheadRec h = header(order);
        return FileWriteX(kPohead, -1, FileHandle(kPohead, 2), &h, x.bytes, 0, 1613, kXSize);
    }
};

TEST_F(FxRecords, ThreeSelectedGroupsWriteTheBaseRowAndThreeExtensionRows)
{
    SelectExtensions(kPohead, kEu);
    SelectExtensions(kPohead, kX1);
    SelectExtensions(kPohead, kEdi);
    ASSERT_EQ(write("000101", extension("0123 456", 1.25, "Y")), 1);
    EXPECT_TRUE(base_row("000101"));
    PoheadeuRec eu;
    ASSERT_TRUE(stored_row(kEu, "000101", &eu));
    EXPECT_STREQ(eu.key_text, "000101");
    EXPECT_DOUBLE_EQ(eu.exrate1, 1.25);
    Poheadx1Rec x1;
    ASSERT_TRUE(stored_row(kX1, "000101", &x1));
    EXPECT_STREQ(x1.fax, "0123 456");
    PoheadediRec edi;
    ASSERT_TRUE(stored_row(kEdi, "000101", &edi));
    EXPECT_STREQ(edi.edi, "Y");

    // The selections went with that write: the next one stores the base row alone.
    ASSERT_EQ(write("000102", extension("999", 7.0, "N")), 1);
    EXPECT_TRUE(base_row("000102"));
    EXPECT_FALSE(stored_row(kEu, "000102", &eu));
    EXPECT_FALSE(stored_row(kEdi, "000102", &edi));
}

TEST_F(FxRecords, ReadFillsOnlyTheSelectedGroups)
{
    SelectExtensions(kPohead, -1);
    ASSERT_EQ(write("000201", extension("fax 2", 3.5, "Y")), 1);

    PoheadRec h;
    Ext x;
    std::memset(x.bytes, '#', sizeof x.bytes);
    char key[FILE_KEY_LEN + 1] = "000201";
    SelectExtensions(kPohead, kEu);
    ASSERT_EQ(FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x.bytes, 0, 1613, kXSize), 1);
    EXPECT_STREQ(h.order_no, "000201");
    EXPECT_DOUBLE_EQ(x.exrate1(), 3.5);
    EXPECT_STREQ(x.bytes + kFax, "");   // not selected: cleared, not read
    EXPECT_STREQ(x.bytes + kEdiAt, "");

    ASSERT_EQ(FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x.bytes, 1, 1613, kXSize), 1);
    EXPECT_STREQ(x.bytes + kFax, "fax 2");   // every present group
    EXPECT_STREQ(x.bytes + kEdiAt, "Y");
}

// A fresh process: other tests may have built the service table's context
// before the switches of this suite were set.
TEST_F(FxRecords, AMissingExtensionRowReadsAsItsDefaults)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        PoservRec s;
        std::memset(&s, 0, sizeof s);
        std::snprintf(s.service_code, sizeof s.service_code, "SVC1");
        if (!FileWrite(kPoserv, 2, &s, 0)) return "write";
        char x[80];
        std::memset(x, '#', sizeof x);
        char key[FILE_KEY_LEN + 1] = "SVC1";
        SelectExtensions(kPoserv, -1);
        if (!FileReadX(kPoserv, 1, -1, 'D', 1, key, 0, &s, x, 0, 0, 80)) return "read";
        for (int at : {22, 34, 46})
            if (std::string(x + at) != std::string(10, ' ')) return "group column at " + std::to_string(at);
        if (x[0] != '\0') return "absent group not zero";
        return "";
    });
}

TEST_F(FxRecords, AFailedExtensionWriteIsReportedAndLeavesNoRowAlone)
{
    // An extension row already there makes the new one a duplicate.
    PoheadediRec taken;
    std::memset(&taken, 0, sizeof taken);
    std::snprintf(taken.key_text, sizeof taken.key_text, "000301");
    int h = dbi_open((std::string(FilePrefix(kEdi)) + "poheadedi.m").c_str(), 1, 0, 1);
    ASSERT_GE(h, 0);
    ASSERT_GE(dbi_write(h, &taken, sizeof taken, 0), 0);
    dbi_close(h, 0);

    int before = scr_log_count();
    SelectExtensions(kPohead, kEu);
    SelectExtensions(kPohead, kEdi);
    EXPECT_EQ(write("000301", extension("", 1.5, "Y")), 0);
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
    EXPECT_GE(scr_log_find("could not be written", before), 0);
    EXPECT_FALSE(base_row("000301"));
    PoheadeuRec eu;
    EXPECT_FALSE(stored_row(kEu, "000301", &eu));
}

// A caller numbering rows takes the next number when its first is taken by
// another process: the refused write must leave the caller's transaction
// open for that second try, and the rows kept with it.
TEST_F(FxRecords, ABaseRowRefusedAsADuplicateLeavesTheCallersTransactionUsable)
{
    SelectExtensions(kPohead, kEu);
    ASSERT_EQ(write("000311", extension("", 1.0, "N")), 1);

    ASSERT_GE(dbi_beginx(), 0);
    SelectExtensions(kPohead, kEu);
    EXPECT_EQ(write("000311", extension("", 2.0, "N")), 0);
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
    EXPECT_EQ(dbi_txn_doomed(), 0);
    SelectExtensions(kPohead, kEu);
    EXPECT_EQ(write("000312", extension("", 3.0, "N")), 1);
    EXPECT_EQ(dbi_commitx(), NOERROR);

    EXPECT_TRUE(base_row("000312"));
    PoheadeuRec eu;
    ASSERT_TRUE(stored_row(kEu, "000312", &eu));
    EXPECT_DOUBLE_EQ(eu.exrate1, 3.0);
    ASSERT_TRUE(stored_row(kEu, "000311", &eu));
    EXPECT_DOUBLE_EQ(eu.exrate1, 1.0) << "the first row stays as it was";
}

TEST_F(FxRecords, RewriteStoresExtensionRowsOnlyAfterTheBaseRow)
{
    SelectExtensions(kPohead, kEdi);
    ASSERT_EQ(write("000401", extension("", 0, "Y")), 1);
    PoheadRec h;
    Ext x;
    char key[FILE_KEY_LEN + 1] = "000401";

    // Through an enquiry slot the base rewrite fails: no extension row moves.
    ASSERT_EQ(FileReadX(kPohead, 3, -1, 'D', 1, key, 0, &h, x.bytes, 0, 0, kXSize), 1);
    SelectExtensions(kPohead, kEu);
    x.set_exrate1(9.0);
    EXPECT_EQ(FileRewriteX(kPohead, 3, -1, &h, x.bytes, nullptr, 0, kXSize), 0);
    PoheadeuRec eu;
    EXPECT_FALSE(stored_row(kEu, "000401", &eu));

    // Through an update slot it succeeds, and the missing row is written.
    ASSERT_EQ(FileReadX(kPohead, 2, -1, 'D', 1, key, 1, &h, x.bytes, 0, 0, kXSize), 1);
    SelectExtensions(kPohead, kEu);
    x.set_exrate1(2.5);
    ASSERT_EQ(FileRewriteX(kPohead, 2, -1, &h, x.bytes, nullptr, 0, kXSize), 1);
    ASSERT_TRUE(stored_row(kEu, "000401", &eu));
    EXPECT_DOUBLE_EQ(eu.exrate1, 2.5);

    // And an existing one is rewritten.
    ASSERT_EQ(FileReadX(kPohead, 2, -1, 'D', 1, key, 1, &h, x.bytes, 0, 0, kXSize), 1);
    SelectExtensions(kPohead, kEu);
    x.set_exrate1(4.0);
    ASSERT_EQ(FileRewriteX(kPohead, 2, -1, &h, x.bytes, nullptr, 0, kXSize), 1);
    ASSERT_TRUE(stored_row(kEu, "000401", &eu));
    EXPECT_DOUBLE_EQ(eu.exrate1, 4.0);
}

TEST_F(FxRecords, EraseTakesExtensionRowsOnlyWithTheirBaseRow)
{
    SelectExtensions(kPohead, -1);
    ASSERT_EQ(write("000501", extension("f", 1.0, "Y")), 1);
    PoheadRec h;
    Ext x;
    char key[FILE_KEY_LEN + 1] = "000501";
    PoheadeuRec eu;
    PoheadediRec edi;

    ASSERT_EQ(FileReadX(kPohead, 3, -1, 'D', 1, key, 0, &h, x.bytes, 0, 0, kXSize), 1);
    EXPECT_EQ(FileEraseX(kPohead, 3, -1, "000501", 1), 0);   // enquiry slot: base stays
    EXPECT_TRUE(stored_row(kEu, "000501", &eu));
    EXPECT_TRUE(stored_row(kEdi, "000501", &edi));

    ASSERT_EQ(FileReadX(kPohead, 2, -1, 'D', 1, key, 1, &h, x.bytes, 0, 0, kXSize), 1);
    ASSERT_EQ(FileEraseX(kPohead, 2, -1, "000501", 1), 1);
    EXPECT_FALSE(base_row("000501"));
    EXPECT_FALSE(stored_row(kEu, "000501", &eu));
    EXPECT_FALSE(stored_row(kEdi, "000501", &edi));
}

// A write does not move the current row: the erase that follows removes the
// row read before the write with its own extension rows, and leaves the
// written row's extension rows in place.
TEST_F(FxRecords, EraseAfterAWriteTakesTheExtensionRowsOfTheRowRead)
{
    SelectExtensions(kPohead, -1);
    ASSERT_EQ(write("000801", extension("read", 1.0, "Y")), 1);
    PoheadRec h;
    char key[FILE_KEY_LEN + 1] = "000801";
    ASSERT_EQ(FileRead(kPohead, 2, 'D', 1, key, 1, &h, 0), 1);
    SelectExtensions(kPohead, -1);
    ASSERT_EQ(write("000802", extension("written", 2.0, "Y")), 1);

    ASSERT_EQ(FileErase(kPohead, 2), 1);
    PoheadeuRec eu;
    PoheadediRec edi;
    EXPECT_FALSE(base_row("000801"));
    EXPECT_FALSE(stored_row(kEu, "000801", &eu));
    EXPECT_FALSE(stored_row(kEdi, "000801", &edi));
    EXPECT_TRUE(base_row("000802"));
    ASSERT_TRUE(stored_row(kEu, "000802", &eu));
    EXPECT_DOUBLE_EQ(eu.exrate1, 2.0);
    EXPECT_TRUE(stored_row(kEdi, "000802", &edi));
}

// Another user erased the base row between our read and our erase.
TEST_F(FxRecords, EraseOfABaseRowAlreadyGoneIsAFailure)
{
    SelectExtensions(kPohead, kEu);
    ASSERT_EQ(write("000701", extension("", 1.0, "")), 1);
    PoheadRec h;
    Ext x;
    char key[FILE_KEY_LEN + 1] = "000701";
    ASSERT_EQ(FileReadX(kPohead, 2, -1, 'D', 1, key, 0, &h, x.bytes, 0, 0, kXSize), 1);

    int other = dbi_open((std::string(FilePrefix(kPohead)) + FileName(kPohead)).c_str(), 1, 0, 1);
    ASSERT_GE(other, 0);
    char k[DBI_KEY_SIZE + 1] = "000701";
    PoheadRec r;
    ASSERT_GE(dbi_read(other, DBI_READ_D, k, 1, 1, &r, sizeof r), 0);
    ASSERT_GE(dbi_erase(other, 1), 0);
    dbi_close(other, 0);

    EXPECT_EQ(FileEraseX(kPohead, 2, -1, "000701", 1), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
}

TEST_F(FxRecords, AWrongStructSizeEndsTheRunOnlyWhenAGroupTakesPart)
{
    SelectExtensions(kPohead, -1);
    ASSERT_EQ(write("000601", extension("", 0, "")), 1);
    PoheadRec h;
    char x[kXSize] = {};
    char key[FILE_KEY_LEN + 1] = "000601";
    EXPECT_EQ(FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x, 0, 1613, 100), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto wrong_size = [&] {
        SelectExtensions(kPohead, kEu);
        FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x, 0, 1613, 100);
    };
    EXPECT_EXIT(wrong_size(), ::testing::ExitedWithCode(3), "readx : size of x struct differs from definition for pohead.m");
}

// Two users reading every present group of the same row at once both get
// the row whole: neither read shuts the other out of the extension tables.
TEST_F(FxRecords, TwoProcessesReadEveryPresentGroupAtOnce)
{
    SelectExtensions(kPohead, -1);
    ASSERT_EQ(write("000901", extension("fax 4", 4.5, "Y")), 1);
    OtherProcess other;
    ASSERT_TRUE(other.start([] {
        PoheadRec h;
        Ext x;
        char key[FILE_KEY_LEN + 1] = "000901";
        return FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x.bytes, 1, 1613, kXSize) == 1 &&
               std::string(x.bytes + kFax) == "fax 4";
    }));
    PoheadRec h;
    Ext x;
    char key[FILE_KEY_LEN + 1] = "000901";
    ASSERT_EQ(FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x.bytes, 1, 1613, kXSize), 1);
    EXPECT_STREQ(x.bytes + kFax, "fax 4");
    EXPECT_DOUBLE_EQ(x.exrate1(), 4.5);
    EXPECT_STREQ(x.bytes + kEdiAt, "Y");
}

// An extension table that cannot be opened fails the read with its cause:
// the row's columns are not handed on as blanks, to be written back so.
TEST_F(FxRecords, AnExtensionTableThatCannotBeOpenedFailsTheRead)
{
    SelectExtensions(kPohead, -1);
    ASSERT_EQ(write("000902", extension("fax 5", 5.5, "N")), 1);
    const std::string path = std::string(FilePrefix(kX1)) + FileName(kX1);
    OtherProcess other;
    ASSERT_TRUE(other.start([&] { return dbi_open(path.c_str(), DBI_MODE_EXCLUSIVE, 0, 1) >= 0; }));
    PoheadRec h;
    Ext x;
    char key[FILE_KEY_LEN + 1] = "000902";
    EXPECT_EQ(FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x.bytes, 1, 1613, kXSize), 0);
    EXPECT_EQ(*Geterrcode(), FLOCKED);
    FileCloseAllSlots();

    other.release();
    ASSERT_EQ(FileReadX(kPohead, 1, -1, 'D', 1, key, 0, &h, x.bytes, 1, 1613, kXSize), 1);
    EXPECT_STREQ(x.bytes + kFax, "fax 5");
}

// A test or a program that changes a switch forgets the table: its context
// goes (freed, not merely dropped) and the next use defines it again, with
// nothing selected.
TEST_F(FxRecords, AForgottenTableIsDefinedAfreshOnItsNextUse)
{
    SelectExtensions(kPohead, kEu);
    const int files = Fxi(kPohead)->ext_count;
    FXForgetTable(kPohead);
    EXPECT_EQ(filedef[kPohead].rt.fx, nullptr);
    EXPECT_EQ(filedef[kPohead].rt.ext_defined, 0);

    FXContext *fx = Fxi(kPohead);
    EXPECT_EQ(fx->ngroups, 7);
    EXPECT_EQ(fx->ext_count, files);
    for (int g = 0; g < fx->ngroups; ++g) EXPECT_EQ(fx->groups[g].selected, 0) << g;
    EXPECT_TRUE(FileExtensionsDefined(kPohead));
    ASSERT_EQ(write("000903", extension("fax 9", 2.0, "Y")), 1);
    EXPECT_TRUE(base_row("000903"));
    PoheadeuRec eu;
    EXPECT_FALSE(stored_row(kEu, "000903", &eu));   // the selection went with the old context
}

// With every switch off (a fresh process, so the definitions are built anew).
TEST_F(FxRecords, WithEverySwitchOffOnlyTheOrderInterchangeFileIsPresent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto all_off = [] {
            setenv("ORDFEED_PROJECTS", projects_file("off.conf", "# none\n").c_str(), 1);
            const FXTableDef *def = FXDefinitionOf(kPohead);
            bool ok = FXDefineFromData(def, nullptr) == 7;
            FXContext *fx = Fxi(kPohead);
            ok = ok && fx->ngroups == 7 && fx->ext_count == 1 && ExtensionFileCount(kPohead) == 1;
            for (int g = 0; g < 6; ++g) ok = ok && !fx->groups[g].present && fx->groups[g].ncols == 0;
            ok = ok && fx->groups[6].present && fx->groups[6].table == kEdi;
            FXContext *lines = Fxi(47);
            ok = ok && lines->ext_count == 0 && ExtensionFileCount(47) == 0;
            SelectExtensions(kPohead, kEu);   // absent: not selected
            ok = ok && !fx->groups[3].selected;
            std::fprintf(stderr, ok ? "checked\n" : "mismatch\n");
            std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(all_off(), ::testing::ExitedWithCode(0), "checked");
}

} // namespace
