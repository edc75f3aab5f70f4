// Opening tables by number and by path, record operations and the handle
// registry, over a fresh company made with the database runtime.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "company_rows.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "strecs.h"
#include "suite_company.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "temp_company.h"

namespace {

// Exercises the table layer, which opens tables by number and slot, and the registry that ties an
// open handle to its table. Most of the work is on table 8, seeded once per suite with products
// A1, B2 and C3 of warehouse 01; tests that read by position rely on that order. A handle
// registered with AssociateHandle keeps an image of its current row, which reads and rewrites
// refresh and an erase acts on. Cases that end the run or depend on switches read once per run are
// death tests, judged by the child's exit code and its stderr text.
constexpr int kStock = 8;

// Global so that the static suite hooks and the captureless lambdas of the death tests can reach
// it.
testco::TempCompany g_co;

StockRec stock_row(const char *warehouse, const char *product, const char *description)
{
    StockRec r;
    std::memset(&r, 0, sizeof r);
    // Copied as two bare bytes because the column has no terminator: the product starts right
    // behind it, so a row for 01 and A1 begins "01A1".
    std::memcpy(r.warehouse, warehouse, 2);
    std::snprintf(r.product, sizeof r.product, "%s", product);
    std::snprintf(r.description, sizeof r.description, "%s", description);
    return r;
}

// Rows are put in with the runtime directly so that no test depends on the
// table layer's own writes having run first.
void seed_stock()
{
    int h = dbi_open((std::string(FilePrefix(kStock)) + "stock.m").c_str(), 1, 0, 1);
    ASSERT_GE(h, 0);
    for (const char *p : {"A1", "B2", "C3"}) {
        StockRec r = stock_row("01", p, "seeded");
        ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0);
    }
    dbi_close(h, 0);
}

// Key text of a stock row: warehouse (2) and product (20).
std::string stock_key(const char *warehouse, const char *product)
{
    char key[FILE_KEY_LEN + 1];
    // The warehouse is cut and padded to 2 and the product padded to 20, so "01" and "C3" give
    // "01C3" and 18 blanks. The product is not cut.
    std::snprintf(key, sizeof key, "%-2.2s%-20s", warehouse, product);
    return key;
}

// Reads a stock row through slot 2, registered so that it keeps a current-row
// image; the handle.
int read_registered(const char *warehouse, const char *product, int lock, StockRec *r)
{
    int h = FileHandle(kStock, 2);
    // Registration has to come before the read, since only a registered handle has an image for
    // the read to fill.
    AssociateHandle(h, kStock);
    std::string k = stock_key(warehouse, product);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", k.c_str());
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(FileRead(kStock, 2, 'D', 1, key, lock, r, 0), 1);
    return h;
}

// The company and its seeded rows last for the whole suite, so a test that adds rows through the
// table layer erases them again. Handles and the error code last for one test only: TearDown
// closes the slots and resets the code, so a MISSING left by one test is not seen by the next.
class FileOps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-fileops"));
        seed_stock();
    }
    static void TearDownTestSuite()
    {
        testco::drop_suite_company(g_co);
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        Seterrcode(NOERROR);
    }
};

TEST_F(FileOps, PrefixOfAKeyedTableIsTheKeysDirectory)
{
    std::string dir = GetSysKey("STFILESDD", "00");
    ASSERT_FALSE(dir.empty());
    // The system key may come without a final slash, but the prefix has one because file names are
    // appended to it directly.
    if (dir.back() != '/') dir += '/';
    EXPECT_EQ(FilePrefix(kStock), dir);
}

TEST_F(FileOps, SlotOpensOnceAndIsClearedWhenTheHandleCloses)
{
    int h1 = FileHandle(kStock, 2);
    ASSERT_GE(h1, 0);
    int h2 = FileHandle(kStock, 2);
    EXPECT_EQ(h1, h2);
    // After a successful open the error code holds the handle number, not NOERROR.
    EXPECT_EQ(*Geterrcode(), h1);
    EXPECT_EQ(filedef[kStock].rt.handles[2], h1);
    dbi_close(h1, 0);
    // The close went to the runtime and not through the table layer, yet the slot is back to -1.
    // Otherwise the next FileHandle would hand out a closed handle.
    EXPECT_EQ(filedef[kStock].rt.handles[2], -1);
    EXPECT_GE(FileHandle(kStock, 2), 0);
}

TEST_F(FileOps, ReadModesHandTheKeyBackOnlyWhenNotDirect)
{
    char key[FILE_KEY_LEN + 1] = "";
    StockRec r;
    ASSERT_EQ(FileRead(kStock, 1, 'F', 1, key, 0, &r, 0), 1);
    EXPECT_STREQ(r.product, "A1");
    EXPECT_EQ(std::string(key).substr(0, 4), "01A1");

    // 'N' goes on from the row that 'F' left current on this slot, so A1 is followed by B2.
    ASSERT_EQ(FileRead(kStock, 1, 'N', 1, key, 0, &r, 0), 1);
    EXPECT_STREQ(r.product, "B2");
    EXPECT_EQ(std::string(key).substr(0, 4), "01B2");

    std::string direct = stock_key("01", "C3");
    std::snprintf(key, sizeof key, "%s", direct.c_str());
    ASSERT_EQ(FileRead(kStock, 1, 'D', 1, key, 0, &r, 0), 1);
    EXPECT_STREQ(r.product, "C3");
    EXPECT_EQ(std::string(key), direct);

    std::string absent = stock_key("01", "ZZ");
    std::snprintf(key, sizeof key, "%s", absent.c_str());
    EXPECT_EQ(FileRead(kStock, 1, 'D', 1, key, 0, &r, 0), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    // A miss leaves the caller's key text alone, so it can still be used after the failed read.
    EXPECT_EQ(std::string(key), absent);
}

TEST_F(FileOps, FindKeyReturnsTheFoundKeyWithoutARecord)
{
    char key[FILE_KEY_LEN + 1] = "";
    ASSERT_EQ(FileFindKey(kStock, 1, 'L', 1, key), 1);
    // C3 is last only while no row of a higher warehouse is left behind, which is why the write
    // test erases its rows in 02 and 03.
    EXPECT_EQ(std::string(key).substr(0, 4), "01C3");
}

TEST_F(FileOps, ReadOnlyHandleIsNotRegisteredAndAReadGoesStraightToTheRuntime)
{
    int h = FileHandle(kStock, 1);   // mode 0, no extension files
    ASSERT_GE(h, 0);
    EXPECT_EQ(HandleFile(h), -1);
    char key[FILE_KEY_LEN + 1] = "";
    StockRec r;
    EXPECT_GE(ARead(h, 4, key, 1, 0, &r, sizeof r), 0);
    EXPECT_STREQ(r.product, "A1");
    // With a null caller name an unregistered handle gives a null row. With a name, the same call
    // ends the run with a message.
    EXPECT_EQ(CurrentRow(h, nullptr), nullptr);
}

TEST_F(FileOps, RegisteredHandleKeepsTheCurrentRow)
{
    int h = FileHandle(kStock, 2);
    ASSERT_GE(h, 0);
    AssociateHandle(h, kStock);
    ASSERT_EQ(HandleFile(h), kStock);
    char key[FILE_KEY_LEN + 1] = "";
    StockRec r;
    ASSERT_GE(ARead(h, 4, key, 1, 0, &r, sizeof r), 0);
    EXPECT_EQ(std::string(key).substr(0, 4), "01A1");
    const StockRec *image = reinterpret_cast<const StockRec *>(CurrentRow(h, "test"));
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->product, "A1");

    // No record is asked for, yet the image moves on to B2: the whole row is still fetched for a
    // registered handle. The pointer taken earlier sees the change because the image is refreshed
    // in place.
    ASSERT_GE(ARead(h, 2, key, 1, 0, nullptr, 0), 0);   // find key: no record handed over
    EXPECT_EQ(std::string(key).substr(0, 4), "01B2");
    EXPECT_STREQ(image->product, "B2");
}

TEST_F(FileOps, ShortLengthCopiesOnlyThatManyBytes)
{
    int h = FileHandle(kStock, 2);
    AssociateHandle(h, kStock);
    char key[FILE_KEY_LEN + 1] = "";
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_GE(ARead(h, 4, key, 1, 0, buffer, 10), 0);
    EXPECT_EQ(std::string(buffer, 4), std::string("01A1"));
    // A length of 10 fills bytes 0 to 9, so byte 10 is the first that must still hold the filler.
    EXPECT_EQ(buffer[10], '#');
    EXPECT_EQ(buffer[39], '#');
}

// A caller holding a shorter row: the image takes only the bytes read.
TEST_F(FileOps, ShortRowReadGivesAnImageOfOnlyThoseBytes)
{
    int h = FileHandle(kStock, 2);
    AssociateHandle(h, kStock);
    char key[FILE_KEY_LEN + 1] = "";
    StockRec r;
    std::memset(&r, '#', sizeof r);
    constexpr int kShort = 30;
    ASSERT_EQ(FileReadDisk(kStock, h, 'F', 1, key, 0, &r, kShort, 0, 0), 1);
    const char *image = CurrentRow(h, "test");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image, 4), "01A1");
    // The caller's record is full of '#' beyond byte 29. Zeros here show that the image took the
    // 30 bytes read and nothing from the rest of that record.
    EXPECT_EQ(image[kShort], '\0');
    EXPECT_EQ(image[sizeof r - 1], '\0');
}

// The image is the runtime's current row, and a write does not move that:
// an erase after a write removes the row read before it.
TEST_F(FileOps, AWriteLeavesTheCurrentRowAsTheReadLeftIt)
{
    StockRec r = stock_row("03", "E1", "to erase");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    int h = read_registered("03", "E1", 1, &r);

    StockRec added = stock_row("02", "W1", "written");
    // If this write moved the current row, the erase below would remove W1 instead of E1.
    ASSERT_EQ(FileWrite(kStock, 2, &added, 0), 1);
    const StockRec *image = reinterpret_cast<const StockRec *>(CurrentRow(h, "test"));
    EXPECT_EQ(std::string(image->warehouse, 2), "03");
    EXPECT_STREQ(image->product, "E1");

    StockRec duplicate = stock_row("01", "A1", "again");
    // A refused write must leave the image alone just as a successful one does.
    EXPECT_EQ(FileWrite(kStock, 2, &duplicate, 0), 0);
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
    EXPECT_STREQ(image->product, "E1");

    ASSERT_EQ(FileErase(kStock, 2), 1);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", stock_key("03", "E1").c_str());
    EXPECT_EQ(FileRead(kStock, 2, 'D', 1, key, 0, &r, 0), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    // W1 is still there, so the erase took the right row. It is read with a lock and erased to
    // leave the suite's rows as they were seeded.
    read_registered("02", "W1", 1, &r);
    EXPECT_STREQ(r.description, "written");
    ASSERT_EQ(FileErase(kStock, 2), 1);
}

// A blank key finds no row here: the reads answer MISSING and leave the
// caller's record and the current-row image as they were.
TEST_F(FileOps, ABlankKeyIsMissingAndLeavesRecordAndImage)
{
    StockRec r;
    int h = read_registered("01", "B2", 0, &r);
    const StockRec *image = reinterpret_cast<const StockRec *>(CurrentRow(h, "test"));

    using Read = int (*)(char *key, StockRec *r);
    // The four ways to read by key: plain, with lock, key only, and for update. Lambdas without
    // captures convert to plain function pointers, so one loop can drive them all.
    const Read reads[] = {
        [](char *k, StockRec *r) { return FileRead(kStock, 2, 'D', 1, k, 0, r, 0); },
        [](char *k, StockRec *r) { return FileRead(kStock, 2, 'D', 1, k, 1, r, 0); },
        [](char *k, StockRec *) { return FileFindKey(kStock, 2, 'D', 1, k); },
        [](char *k, StockRec *r) { return FileReadForUpdate(kStock, 2, k, r, nullptr, 0, 0); },
    };
    char key[FILE_KEY_LEN + 1];
    for (const char *blank : {"", "      "}) {
        for (size_t i = 0; i < std::size(reads); ++i) {
            SCOPED_TRACE(std::to_string(i) + " [" + blank + "]");
            std::snprintf(key, sizeof key, "%s", blank);
            // Filled anew each round, so a '#' still in the first byte shows that this read did
            // not touch the record.
            std::memset(&r, '#', sizeof r);
            EXPECT_EQ(reads[i](key, &r), 0);
            EXPECT_EQ(*Geterrcode(), MISSING);
            EXPECT_EQ(r.warehouse[0], '#');
            EXPECT_STREQ(image->product, "B2");
        }
    }
    // The image still shows B2, but the failed reads left no row to erase. The read below confirms
    // that B2 is still on file.
    EXPECT_EQ(FileErase(kStock, 2), 0);   // nothing read: nothing to erase
    std::snprintf(key, sizeof key, "%s", stock_key("01", "B2").c_str());
    EXPECT_EQ(FileRead(kStock, 1, 'D', 1, key, 0, &r, 0), 1);
}

TEST_F(FileOps, RewriteChangesTheRowAndTheImage)
{
    StockRec r;
    // Read with lock 1 because the row is to be rewritten; FileUnlock gives it up afterwards.
    int h = read_registered("01", "B2", 1, &r);
    std::snprintf(r.description, sizeof r.description, "changed");
    ASSERT_EQ(FileRewrite(kStock, 2, &r), 1);
    EXPECT_STREQ(reinterpret_cast<const StockRec *>(CurrentRow(h, "test"))->description, "changed");
    EXPECT_EQ(FileUnlock(kStock, 2), 1);

    StockRec again;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", stock_key("01", "B2").c_str());
    // Slot 1 is another handle than the one rewritten, so the new text comes from the table and
    // not from the image of slot 2.
    ASSERT_EQ(FileRead(kStock, 1, 'D', 1, key, 0, &again, 0), 1);
    EXPECT_STREQ(again.description, "changed");
}

TEST_F(FileOps, ClosingARegisteredHandleRemovesItsEntryAndEmptyBucket)
{
    int h = FileHandle(kStock, 2);
    ASSERT_GE(h, 0);
    AssociateHandle(h, kStock);
    ASSERT_NE(HandleList(h), nullptr);
    dbi_close(h, 0);
    EXPECT_EQ(HandleFile(h), -1);
    // HandleList gives the whole bucket, so null means that the bucket went too once its only
    // entry was removed.
    EXPECT_EQ(HandleList(h), nullptr);
}

TEST_F(FileOps, RegistrationRule)
{
    int h = FileHandle(kStock, 3);
    ASSERT_GE(h, 0);
    // For table 8 the last argument decides: 0 leaves the handle unregistered and 1 registers it.
    // Table -1 is not registered even when that argument is 1.
    EXPECT_EQ(RegisterOpenedHandle("stock.m", kStock, 0, h, 0), 0);
    EXPECT_EQ(HandleFile(h), -1);
    EXPECT_EQ(RegisterOpenedHandle("stock.m", -1, 1, h, 1), 0);
    EXPECT_EQ(HandleFile(h), -1);
    EXPECT_EQ(RegisterOpenedHandle("stock.m", kStock, 0, h, 1), 1);
    EXPECT_EQ(HandleFile(h), kStock);
}

TEST_F(FileOps, DictionaryHandleReopensAfterItsClose)
{
    int h = DbtHandle();
    ASSERT_GE(h, 0);
    EXPECT_EQ(DbtHandle(), h);
    EXPECT_GE(DbjHandle(), 0);
    dbi_close(h, 0);
    // Only a valid handle is asked for, as the runtime may give the reopened table any number.
    EXPECT_GE(DbtHandle(), 0);
}

TEST_F(FileOps, WorkFileDropsOnce)
{
    std::string path = g_co.company() + "/zzwork.m";
    const RtTableLayout *layout = db_layout_for("stock.m");
    ASSERT_GE(dbi_create_layout(path.c_str(), layout), 0);
    int var = -1;
    EXPECT_GE(WorkFile(path.c_str(), &var, 'C'), 0);   // recreated empty and opened
    int h = var;
    StockRec r = stock_row("01", "X", "work");
    EXPECT_GE(dbi_write(h, &r, sizeof r, 0), 0);
    // The drop is remembered in var. That is why the table created again below survives a second
    // 'D' with the same variable.
    EXPECT_EQ(WorkFile(path.c_str(), &var, 'D'), -2);
    ASSERT_GE(dbi_create_layout(path.c_str(), layout), 0);
    EXPECT_EQ(WorkFile(path.c_str(), &var, 'D'), -2);   // already removed: left alone
    char db[256], table[64];
    // Still finding the physical table shows that the second drop left it in place.
    EXPECT_EQ(dbi_physical_name(path.c_str(), db, sizeof db, table, sizeof table), 0);
}

// Each of these runs in a fresh process: the switches they set are read once
// per run.
class FreshProcess : public FileOps {
protected:
    // The "threadsafe" style runs the test program again for the child instead of only forking, so
    // no switch already read by the parent is carried over.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FreshProcess, InvalidReadModeEndsTheRun)
{
    auto read_x = []() {
        char key[FILE_KEY_LEN + 1] = "";
        StockRec r;
        // The expected text starts with "opened", so a failed open cannot pass for the invalid
        // mode. The exit with 0 is reached only if the read returns, and then the test fails.
        if (FileHandle(kStock, 1) >= 0) std::fprintf(stderr, "opened\n");
        FileRead(kStock, 1, 'X', 1, key, 0, &r, 0);
        std::exit(0);
    };
    EXPECT_EXIT(read_x(), ::testing::ExitedWithCode(3), "opened.*FileReadDisk : Invalid Mode");
}

TEST_F(FreshProcess, UnregisteredHandleBypassesTheTrace)
{
    auto read_with_trace_on = [](bool registered) {
        // Set before the first call into the table layer, because the switch is read only once.
        setenv("POP_FILE", "2", 1);
        int h = FileHandle(kStock, 1);
        if (registered) AssociateHandle(h, kStock);
        char key[FILE_KEY_LEN + 1] = "";
        StockRec r;
        ARead(h, 4, key, 1, 0, &r, sizeof r);
        std::exit(HandleFile(h) == -1 && CurrentRow(h, nullptr) == nullptr ? 0 : 1);
    };
    EXPECT_EXIT(read_with_trace_on(false), ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, AdiAllRegistersCataloguedPathsOnly)
{
    auto open_paths = []() {
        setenv("ADI_ALL", "1", 1);
        std::string stock = std::string(FilePrefix(kStock)) + "stock.m";
        int hs = -1, hw = -1;
        AOpen(stock.c_str(), nullptr, 0, 0, &hs, 1, 0);
        std::string work = g_co.company() + "/zzother.m";
        // The work table has the stock layout but a name outside the catalogue, so the test shows
        // that registration goes by name and not by layout.
        dbi_create_layout(work.c_str(), db_layout_for("stock.m"));
        AOpen(work.c_str(), nullptr, 1, 0, &hw, 1, 0);
        // Expectations inside the child would not reach the parent, so the result travels as the
        // exit code.
        std::exit(hs >= 0 && hw >= 0 && HandleFile(hs) == kStock && HandleFile(hw) == -1 ? 0 : 1);
    };
    EXPECT_EXIT(open_paths(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, AOpenOfANameListedTwiceEndsTheRun)
{
    auto open_twin = []() {
        std::string path = g_co.company() + "/prpj.m";
        dbi_create_layout(path.c_str(), db_layout_for("stock.m"));
        int h = -1;
        // The name belongs to two descriptors, so AOpen cannot tell which table is meant and ends
        // the run with code 3. Exit code 0 would mean that it chose one.
        AOpen(path.c_str(), nullptr, 1, 0, &h, 1, 0);
        std::exit(0);
    };
    EXPECT_EXIT(open_twin(), ::testing::ExitedWithCode(3), "AOpen duplicate file name prpj.m");
}

TEST_F(FreshProcess, AOpenMatchesDescriptorsExactly)
{
    struct Case {
        const char *file;
        int table;   // -1: opened but not registered
    };
    // Static, so that the lambda below can use the table without capturing it.
    static const Case cases[] = {
        {"plsupp.m", 19},
        {"Plsupp.m", -1},   // case matters
        {"plsuppm", 19},    // the name gains the dot file names leave out
        {"zznone.m", -1},
    };
    auto open_all = []() {
        setenv("ADI_ALL", "1", 1);
        for (const Case &c : cases) {
            std::string path = g_co.company() + "/" + c.file;
            // Each file gets the same layout, so only the name can decide between table 19 and -1.
            dbi_create_layout(path.c_str(), db_layout_for("plsupp.m"));
            int h = -1;
            AOpen(path.c_str(), nullptr, 0, 0, &h, 1, 0);
            if (h < 0 || HandleFile(h) != c.table) {
                // Names the failing case, since the exit code alone would not tell which one it
                // was.
                std::fprintf(stderr, "mismatch %s\n", c.file);
                std::exit(1);
            }
        }
        std::exit(0);
    };
    EXPECT_EXIT(open_all(), ::testing::ExitedWithCode(0), "");

    auto open_second_twin = []() {
        std::string path = g_co.company() + "/prpjx1.m";
        dbi_create_layout(path.c_str(), db_layout_for("stock.m"));
        int h = -1;
        AOpen(path.c_str(), nullptr, 1, 0, &h, 1, 0);
        std::exit(0);
    };
    EXPECT_EXIT(open_second_twin(), ::testing::ExitedWithCode(3), "AOpen duplicate file name prpjx1.m");
}

TEST_F(FreshProcess, CurrencyTableIsClosedWhileCompanyCurrenciesAreOn)
{
    auto open_currency = []() {
        std::string list = g_co.file("projects.conf");
        FILE *f = std::fopen(list.c_str(), "w");
        std::fputs("DA0848\n", f);
        std::fclose(f);
        // The project list must be written and named in the environment before anything asks
        // whether DA0848 is active.
        setenv("ORDFEED_PROJECTS", list.c_str(), 1);
        // A marker value: finding -77 afterwards shows that FileHandle refused table 66 without
        // setting an error code.
        Seterrcode(-77);
        int h = FileHandle(66, 1);
        std::exit(h == -1 && *Geterrcode() == -77 && IsDa0848Active() ? 0 : 1);
    };
    EXPECT_EXIT(open_currency(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FreshProcess, AuditSwitchedOnWritesAsBeforeWhereNoControlRowAsks)
{
    auto write_audited = []() {
        testco::set_key("AU_ON", "YES");
        char key[FILE_KEY_LEN + 1] = "";
        StockRec r;
        if (FileRead(kStock, 1, 'F', 1, key, 0, &r, 0)) std::fprintf(stderr, "enquiry read done\n");
        StockRec added = stock_row("03", "AU", "audited");
        // The exit code is 0 whatever happens, so the two stderr lines carry the proof. This one
        // needs both a successful write and auditing really switched on.
        if (FileWrite(kStock, 2, &added, 0) && AuditOn()) std::fprintf(stderr, "audited write done\n");
        std::exit(0);
    };
    EXPECT_EXIT(write_audited(), ::testing::ExitedWithCode(0), "enquiry read done.*audited write done");
}

TEST(HandleRegistry, HandlesSharingABucketAreFoundSeparately)
{
    // Numbers no runtime handle reaches, so no close notification is involved.
    AssociateHandle(1003, kStock);
    AssociateHandle(1043, 48);
    EXPECT_EQ(HandleListAddress(1003), HandleListAddress(1043));
    EXPECT_EQ(HandleFile(1003), kStock);
    EXPECT_EQ(HandleFile(1043), 48);
    // 1083 lies another 40 on from 1043 but has no entry, so it must answer -1 and not a
    // neighbour's table.
    EXPECT_EQ(HandleFile(1083), -1);
    EXPECT_EQ(HandleOtherCompany(1003), 0);
}

TEST(HandleRegistry, ReRegisteringForAnotherTableGivesAZeroFilledImage)
{
    AssociateHandle(1005, kStock);
    char *row = CurrentRow(1005, "test");
    // Marks the image so that the test can tell a kept one from a cleared one.
    std::memset(row, 'x', 100);
    AssociateHandle(1005, kStock);   // same table: the image stays
    EXPECT_EQ(CurrentRow(1005, "test")[99], 'x');
    AssociateHandle(1005, 48);
    // Fetched again because changing the table may replace the buffer, so the earlier pointer must
    // not be used.
    row = CurrentRow(1005, "test");
    int length = FileRecordLength(48);
    // A length of 0 would let the loop below pass without checking a single byte.
    ASSERT_GT(length, 0);
    for (int i = 0; i < length; ++i) ASSERT_EQ(row[i], 0) << i;
}

TEST(HandleRegistryDeathTest, BadHandlesEndTheRun)
{
    EXPECT_DEATH(HandleListAddress(-1), "Invalid handle in HandleListAddress");
    // Handle 1999 was never registered, hence file -1 in the message. The caller's name is passed
    // in so that the message tells who asked.
    EXPECT_DEATH(CurrentRow(1999, "PoCreateLine"), "PoCreateLine error : no current row for file -1 handle 1999");
}

} // namespace
