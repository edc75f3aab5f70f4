// Serial numbers: the company counter taken one at a time and in blocks, the
// allocation lock and a holder that never lets it go, whether a known
// number may be booked in again, two processes allocating at once, and the
// list work of the entry screen; on both backends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "stock_company.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "stengine.h"
#include "linkedlist.h"
#include "stserial.h"
#include "stsettings.h"
#include "tables.h"
#include "typedrow.h"

namespace {

TEST(SerialList, SortAndRanges)
{
    std::vector<StSerialSlot> list(ST_SERIAL_SLOTS);
    for (auto &slot : list) slot[0] = '\0';
    std::strcpy(list[3], "B002");
    std::strcpy(list[0], "B001");
    std::strcpy(list[7], "A009");
    int count = 0;
    StSerialSort(list.data(), &count);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(list[0], "A009");
    EXPECT_STREQ(list[1], "B001");
    EXPECT_STREQ(list[2], "B002");
    EXPECT_STREQ(list[3], "");

    const struct {
        const char *end;
        int count, units;
        std::vector<std::string> filled;
    } cases[] = {
        {"A0005", 0, 10, {"A0001", "A0002", "A0003", "A0004", "A0005"}},
        {"A0005", 3, 10, {"A0001", "A0002", "A0003"}},
        {"", 0, 2, {"A0001", "A0002"}},
        {"A0099", 0, 4, {"A0001", "A0002", "A0003", "A0004"}},   // the units asked end it
    };
    for (const auto &c : cases) {
        std::vector<StSerialSlot> range(10);
        for (auto &slot : range) slot[0] = '\0';
        const int put = StSerialRangeFill(range.data(), 10, c.units, "@####", "@#", "A0001", c.end, c.count);
        EXPECT_EQ(put, static_cast<int>(c.filled.size())) << c.end << " " << c.count;
        for (size_t i = 0; i < c.filled.size(); ++i) EXPECT_EQ(std::string(range[i]), c.filled[i]);
    }
    // A range that would run past the picture's last number stops there.
    std::vector<StSerialSlot> tail(10);
    for (auto &slot : tail) slot[0] = '\0';
    EXPECT_EQ(StSerialRangeFill(tail.data(), 10, 10, "Z##", "@#", "Z98", "", 0), 2);
    EXPECT_STREQ(tail[1], "Z99");
    EXPECT_STREQ(tail[2], "");
}

class Serials : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("STSNFORMAT", "XY####");
        testco::set_key("STSNNEXT", "XY0009");
        StSerialBlockClear();
    }
    void TearDown() override
    {
        StSerialLockSetWait(0);
        FileLockSetWaitLimit(0);
        StockCompany::TearDown();
    }
    static std::string stored(const char *name) { return fieldtext::trimmed(testco::key_value(name).c_str()); }
};

TEST_P(Serials, OneNumberStepsTheCounterUnderItsPicture)
{
    char picture[21], last[21], serial[21];
    ASSERT_EQ(StNextSerialNumber(picture, "@#", last, serial), 0);
    EXPECT_STREQ(serial, "XY0010");
    EXPECT_EQ(stored("STSNNEXT"), "XY0010");
    EXPECT_EQ(fieldtext::trimmed(last), "XY0009");
    // A stored number that does not fit: nothing handed out, nothing changed.
    testco::set_key("STSNNEXT", "XY00A1");
    EXPECT_EQ(StNextSerialNumber(picture, "@#", last, serial), 2);
    EXPECT_EQ(stored("STSNNEXT"), "XY00A1");
    // The last number of the picture is not followed by the first again.
    testco::set_key("STSNNEXT", "XY9999");
    EXPECT_EQ(StNextSerialNumber(picture, "@#", last, serial), 1);
    EXPECT_EQ(stored("STSNNEXT"), "XY9999");
    testco::drop_key("STSNNEXT");
    EXPECT_EQ(StNextSerialNumber(picture, "@#", last, serial), 1);
}

TEST_P(Serials, BlocksReserveAndStopAtTheLastNumber)
{
    ASSERT_EQ(StSerialBlockFill(3, "@#"), 1);
    EXPECT_EQ(stored("STSNNEXT"), "XY0012");
    char serial[21];
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(StSerialFromBlock(i == 0, serial, "@#", 2), 0);
        got.push_back(serial);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"XY0010", "XY0011", "XY0012", "XY0013", "XY0014"}))
        << "used up, the list is refilled with two more";
    testco::set_key("STSNNEXT", "XY9997");
    EXPECT_EQ(StSerialBlockFill(5, "@#"), 0) << "only two numbers were left";
    EXPECT_EQ(StSerialBlockCount(), 2);
    EXPECT_EQ(stored("STSNNEXT"), "XY9999");
    EXPECT_EQ(StSerialBlockFill(1, "@#"), 0);
    EXPECT_EQ(StSerialBlockCount(), 0);
}

// The reserved numbers are the run's serial list: made, handed out and
// destroyed through StSerialList.
TEST_P(Serials, TheReservedNumbersAreTheRunsSerialList)
{
    StSerialList(3);
    EXPECT_EQ(StSerialList(2), nullptr) << "no list yet";
    ASSERT_EQ(StSerialBlockFill(3, "@#"), 1);
    LinkedList *list = StSerialList(2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3);
    char first[21] = "";
    ASSERT_EQ(ListReadRec(list, 'F', first), -1);
    EXPECT_STREQ(first, "XY0010");
    LinkedList *fresh = StSerialList(1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->count, 0) << "made anew, empty";
    EXPECT_EQ(StSerialBlockCount(), 0);
    StSerialList(3);
    EXPECT_EQ(StSerialList(2), nullptr);
    char serial[21] = "";
    EXPECT_EQ(StSerialFromBlock(0, serial, "@#", 1), 0) << "a destroyed list is filled again";
    EXPECT_STREQ(serial, "XY0013");
}

TEST_P(Serials, TheLockIsCreatedTakenNestedAndReleased)
{
    testco::drop_key("STSNLOCK");
    ASSERT_EQ(StSerialLock(1, nullptr, ""), 1);
    const std::string holder = fieldtext::trimmed(StSerialLockHolder());
    EXPECT_EQ(stored("STSNLOCK"), holder) << "a missing key is made with the holder's text";
    EXPECT_EQ(StSerialLock(1, nullptr, ""), 1) << "taken again by the same run";
    StSerialLock(0, nullptr, "");
    EXPECT_EQ(stored("STSNLOCK"), holder) << "the outer taker still holds it";
    StSerialLock(0, nullptr, "");
    EXPECT_EQ(stored("STSNLOCK"), "");
}

// A holder that died with the lock: an unattended run waits a bounded time,
// says who holds it, and leaves the lock as it is.
TEST_P(Serials, AHolderThatNeverLetsGoIsNamedAndNotBroken)
{
    testco::set_key("STSNLOCK", "00042 someone tty7");
    StSerialLockSetWait(1);
    unsetenv("SLEEP");
    scr_log_clear();
    EXPECT_EQ(StSerialLock(1, nullptr, ""), 0);
    EXPECT_GE(scr_log_find("still being allocated by 00042 someone tty7", 0), 0);
    EXPECT_EQ(stored("STSNLOCK"), "00042 someone tty7");
    // An operator may give up at once.
    setenv("SLEEP", "1", 1);
    scr_script_push("F1");
    EXPECT_EQ(StSerialLock(1, nullptr, ""), 0);
    EXPECT_EQ(stored("STSNLOCK"), "00042 someone tty7");
    // The release of another run's lock leaves it alone too.
    StSerialLock(0, nullptr, "");
    EXPECT_EQ(stored("STSNLOCK"), "00042 someone tty7");
}

TEST_P(Serials, TwoProcessesNeverGetOneNumber)
{
    FileCloseAllSlots();
    dbi_disconnect();
    constexpr int kEach = 12;
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            for (int i = 0; i < kEach; ++i) {
                char picture[21], last[21], serial[21];
                if (p == 0) {
                    if (StNextSerialNumber(picture, "@#", last, serial) != 0) return 1;
                    testco::write_text(fd, std::string(serial) + "\n");
                } else {
                    if (!StSerialBlockFill(1, "@#") || StSerialFromBlock(1, serial, "@#", 1) != 0) return 1;
                    testco::write_text(fd, std::string(serial) + "\n");
                }
            }
            return 0;
        }));
    const std::vector<std::string> got = testco::drain_all(writers);
    ASSERT_EQ(got.size(), 2u * kEach);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
    EXPECT_EQ(stored("STSNNEXT"), "XY0033");
}

TEST_P(Serials, AKnownNumberIsBookedInAgainOnlyWhereAllowed)
{
    // Layer 000001 holds S1 in free stock; 000002 held S2, all issued.
    testco::seed_rows(
        "[stque.m]\nwarehouse,product,sequence_number,serial_product,serial_number,total_quantity,quantity_free\n"
        "01,WIDGET,000001,WIDGET,S1,1,1\n01,WIDGET,000002,WIDGET,S2,1,0\n");
    const struct {
        const char *serial;
        char movement;
        const char *po_reuse, *bm_reuse, *keys;
        int asked, result;
    } cases[] = {
        {"S1", 'A', "YES", "YES", "", 0, -1},   // in free stock: never again
        {"S3", 'G', "NO", "NO", "", 0, 0},      // unknown: always
        {"S2", 'R', "NO", "NO", "", 0, 0},      // a return of an issued number
        {"S2", 'G', "NO", "NO", "", 0, -1},
        {"S2", 'G', "YES", "NO", "", 0, 0},     // the layer writer does not ask
        {"S2", 'G', "YES", "NO", "F9", 1, 0},   // asked: "only if returned", accepted
        {"S2", 'G', "YES", "NO", "F1", 1, -1},
        {"S2", 'F', "YES", "NO", "", 1, -1},    // a works-order receipt needs BMSNREUSE
        {"S2", 'F', "NO", "YES", "F9", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " " + c.movement + " " + c.keys);
        testco::set_key("POSNREUSE", c.po_reuse);
        testco::set_key("BMSNREUSE", c.bm_reuse);
        ResetRunState();
        scr_script_push(c.keys);
        EXPECT_EQ(StSerialMayBookInAsk(c.movement, -1, "WIDGET", c.serial, "po", c.asked), c.result);
    }
    StockRec stock = stocklayers::stock_item("01", "WIDGET");
    EXPECT_EQ(StSerialMayBookIn(&stock, "S1", 'R', "st"), 0);
    EXPECT_NE(StSerialMayBookIn(&stock, "S2", 'R', "st"), 0);
}

// A receipt of 3 serial-tracked units: three layers of 1, each with its own
// serial number and history row, and 3 in stock, whether the numbers come
// from the counter (XY0009 the last handed out), are typed (in the order
// typed, or sorted when asked), or come unattended after the one given. An
// entry abandoned, or refused for a number typed twice, receives nothing.
TEST_P(Serials, AReceiptOfSeveralUnitsWritesOneLayerANumber)
{
    const struct {
        const char *name, *product, *context, *keys, *given;
        std::vector<std::string> serials;
        const char *shown;
    } cases[] = {
        {"numbered", "SER1", "st", "F4", "", {"XY0010", "XY0011", "XY0012"}, "Receiving serial number XY0012"},
        {"typed", "SER2", "st", "F8,RETURN,=A3,RETURN,=A1,RETURN,=A2,F9", "", {"A3", "A1", "A2"}, ""},
        {"typed and sorted", "SER3", "st", "F8,=y,RETURN,=A3,RETURN,=A1,RETURN,=A2,F9", "", {"A1", "A2", "A3"},
         ""},
        {"unattended", "SER4", "ai", "", "G1", {"G1", "XY0010", "XY0011"}, ""},
        {"abandoned", "SER5", "st", "F1", "", {}, ""},
        {"typed twice", "SER6", "st", "F8,RETURN,=A1,RETURN,=A1,F9,RETURN,F1,F1", "", {}, "Duplicate"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testco::set_key("STSNNEXT", "XY0009");
        testco::seed_rows(std::string("[stock.m]\nwarehouse,product,qty_in_stock,batch_control,stock_flag\n01,") +
                          c.product + ",0,Y,S\n");
        StockRec stock = stocklayers::stock_item("01", c.product, 'Y');
        ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STOCK), stockrows::stock_key("01", c.product).c_str(),
                                       &stock, sizeof stock));
        StockSettingsBlock()->movement.value = 30;
        const long history = stockrows::row_count(TABLE_STKHST);
        StReceipt r{};
        r.movement = 'P';
        std::snprintf(r.module, sizeof r.module, "st");
        r.context = c.context;
        r.stock_handle = -1;
        r.stock = &stock;
        r.quantity = 3;
        r.date = "15/12/26";
        r.transaction_type = "TEST";
        r.description = "serials";
        r.serial_number = c.given;
        r.time = "";
        r.project = "";
        // An unattended caller has read and locked the stock record itself.
        if (std::strcmp(c.context, "ai") == 0) {
            r.stock_handle = FileHandle(TABLE_STOCK, 2);
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", stockrows::stock_key("01", c.product).c_str());
            ASSERT_GE(AReadRow(r.stock_handle, DBI_READ_D, key, 1, 1, stock), 0);
        }
        scr_log_clear();
        scr_script_push(c.keys);
        EXPECT_EQ(StGoodsInCtx(&r), static_cast<double>(c.serials.size()));
        std::vector<std::string> serials;
        const std::string item = stockrows::stock_key("01", c.product);
        const int h = dbi_open(stockrows::path(TABLE_STQUE).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(h, 0);
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", item.c_str());
        StqueRec layer;
        for (int mode = DBI_READ_D; ; mode = DBI_READ_N) {
            const int status = ARead(h, mode, key, 1, 0, &layer, sizeof layer);
            if (status == MISSING && mode == DBI_READ_D) continue;
            if (status < 0 || std::string(key, item.size()) != item) break;
            serials.push_back(fieldtext::trimmed(layer.serial_number));
            EXPECT_EQ(+layer.total_quantity, 1);
            EXPECT_DOUBLE_EQ(layer.unit_cost, 10) << "30 over 3";
        }
        dbi_close(h, 0);
        EXPECT_EQ(serials, c.serials);
        EXPECT_EQ(stockrows::row_count(TABLE_STKHST) - history, static_cast<long>(c.serials.size()));
        StockRec after = stocklayers::stock_item("01", c.product);
        testco::row_exists(stockrows::path(TABLE_STOCK), item.c_str(), &after, sizeof after);
        EXPECT_EQ(+after.qty_in_stock, static_cast<double>(c.serials.size()));
        if (*c.shown) {
            EXPECT_GE(scr_log_find(c.shown, 0), 0) << c.shown;
        }
    }
}

ORDFEED_ON_BOTH_BACKENDS(Serials);

}  // namespace
