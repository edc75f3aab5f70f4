// Temporary record files: the external sort's runs and merge passes, the
// order of its keys, and where the files live and when they go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "rslcomp.h"
#include "rslio.h"
#include "rslrun.h"
#include "temp_company.h"

namespace {

// A record type of an integer key and a five-character text.
struct Rec {
    RslType *type;
    RslSymbol *k, *s;
};

// Each field is both a symbol and a slot of the type: order lists name a field by its symbol,
// while the tests fill and read a cell by position, 0 for the key and 1 for the text. The two must
// stay in step.
Rec record_type()
{
    Rec r;
    r.type = ty_record(2);
    r.k = sym_field(str_intern("rf_k"), r.type, 0);
    r.k->type = ty_basic(VK_INTEGER);
    r.s = sym_field(str_intern("rf_s"), r.type, 1);
    r.s->type = ty_string(5);
    r.type->fields[0] = r.k;
    r.type->fields[1] = r.s;
    return r;
}

// An order list as the compiler makes it, null-terminated, owning its items.
struct Order {
    std::vector<OrderItem> items;
    // Points into the buffer of `items`. Moving an Order keeps that buffer and so the pointers; a
    // copy would still point into the items of the one it was copied from.
    std::vector<OrderItem *> list;
    OrderItem **get() { return list.data(); }
};

Order order_of(std::vector<std::pair<RslSymbol *, int>> keys)
{
    Order order;
    for (const auto &[field, direction] : keys) order.items.push_back(OrderItem{direction, field});
    // Addresses are taken in a second loop, once `items` has its full size: a push_back that grows
    // the vector moves its elements and would leave earlier pointers dangling.
    for (OrderItem &item : order.items) order.list.push_back(&item);
    order.list.push_back(nullptr);
    return order;
}

// A record cell of dynamic memory, freed with its owner.
struct Cell {
    const RslType *type;
    Rval *cell;
    explicit Cell(const RslType *t) : type(t), cell(rsl_rval_new(t, nullptr)) {}
    ~Cell() { rval_free(cell, type); }
    Cell(const Cell &) = delete;
    Cell &operator=(const Cell &) = delete;
};

class RslRecFile : public ::testing::Test {
protected:
    testco::TempCompany co_;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(co_.create("rsl-recfile"));
        heap_init();
    }
    // With the error code a work directory that is not there gives an empty list instead of an
    // exception.
    std::vector<std::string> work_files()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(co_.company() + "/work", ec))
            names.push_back(e.path().filename().string());
        return names;
    }
};

// The result of rf_sort is the number of merge passes. Merged in pairs, five runs become three,
// then two, then one, hence 3.
TEST_F(RslRecFile, FiveRunsSortInThreeMergePasses)
{
    Rec r = record_type();
    RecFile *f = rf_open(r.type);
    const long run = rf_runsize(f->size);
    const long n = 5 * run - 3;   // the fifth run short: it is copied across unmerged
    Cell owned(r.type);
    Rval *cell = owned.cell;
    for (long i = 0; i < n; i++) {
        // The multiplication scatters the keys, so the records are not written in sorted order;
        // the remainder keeps each from 0 to n - 1.
        cell->fields[0]->number = (int32_t)((i * 7919) % n);
        // The remainder keeps the number to five digits, which with the ending zero byte just fill
        // the six bytes allowed.
        std::snprintf(cell->fields[1]->text, 6, "%05ld", i % 100000);
        rf_write(f, cell);
    }
    // The temporary Order lives until the end of the full expression, so the list it owns outlasts
    // the call.
    EXPECT_EQ(rf_sort(f, order_of({{r.k, 0}}).get()), 3);
    int32_t last = INT32_MIN;
    long read = 0;
    while (!rf_eof(f)) {
        rf_read(f, cell);
        EXPECT_LE(last, cell->fields[0]->number);
        last = cell->fields[0]->number;
        read++;
    }
    // The order check alone would pass if records were lost; the count shows that as many come
    // back as were written.
    EXPECT_EQ(read, n);
    rf_close(f);
    EXPECT_TRUE(work_files().empty());
}

TEST_F(RslRecFile, SmallFilesNeedNoMergeAndKeysOrderAsValues)
{
    Rec r = record_type();
    RecFile *empty = rf_open(r.type);
    EXPECT_EQ(rf_sort(empty, order_of({{r.k, 0}}).get()), 0);
    EXPECT_TRUE(rf_eof(empty));
    rf_close(empty);

    RecFile *f = rf_open(r.type);
    struct Row {
        int32_t k;
        // The smallest and the largest key differ by more than an int32_t can hold, so comparing
        // keys by a 32-bit subtraction would put them in the wrong order.
        const char *s;   // null: a null text
    } rows[] = {{INT32_MAX - 1, "b"}, {INT32_MIN, "a"}, {0, nullptr}, {5, "a"}, {-5, "c"}};
    Cell owned(r.type);
    Rval *cell = owned.cell;
    for (const Row &row : rows) {
        cell->fields[0]->number = row.k;
        // The one cell serves for each row in turn, so a row without a text must set the field to
        // null, or it would keep the text of the row before.
        if (row.s) std::snprintf(cell->fields[1]->text, 6, "%s", row.s);
        else rval_tonull(cell->fields[1], r.s->type);
        rf_write(f, cell);
    }
    EXPECT_EQ(rf_sort(f, order_of({{r.k, 0}}).get()), 0);
    std::vector<int32_t> ks;
    while (!rf_eof(f)) {
        rf_read(f, cell);
        ks.push_back(cell->fields[0]->number);
    }
    EXPECT_EQ(ks, (std::vector<int32_t>{INT32_MIN, -5, 0, 5, INT32_MAX - 1}));

    // The loop above has read the file to its end; it is rewound before the same records are
    // sorted again by other keys.
    rf_rewind(f);
    rf_sort(f, order_of({{r.s, 0}, {r.k, 1}}).get());
    std::vector<std::string> texts;
    while (!rf_eof(f)) {
        rf_read(f, cell);
        texts.push_back(rval_isnull(cell->fields[1], r.s->type) ? "null" : cell->fields[1]->text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"null", "a", "a", "b", "c"})) << "a null text sorts first";
    rf_close(f);
}

TEST_F(RslRecFile, TheFileIsMadeInTheWorkDirectoryForItsOwnerOnly)
{
    Rec r = record_type();
    RecFile *f = rf_open(r.type);
    const std::string path = f->path;
    EXPECT_EQ(path.rfind(co_.company() + "/work/rwl", 0), 0u) << path;
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file has not been closed here: the cleanup must remove files still open as well.
    rf_cleanup();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RslRecFile, OrderingByARecordFieldEndsTheRun)
{
    RslType *inner = ty_record(1);
    inner->fields[0] = sym_field(str_intern("rf_in"), inner, 0);
    inner->fields[0]->type = ty_basic(VK_INTEGER);
    RslType *outer = ty_record(1);
    RslSymbol *sub = sym_field(str_intern("rf_sub"), outer, 0);
    sub->type = inner;
    outer->fields[0] = sub;
    // The block runs in a child process, since the sort is expected to exit; the message is
    // matched against the child's standard error. Two records are written, so the sort has a pair
    // to compare.
    EXPECT_EXIT(
        {
            RecFile *f = rf_open(outer);
            Rval *cell = rsl_rval_new(outer, nullptr);
            rf_write(f, cell);
            rf_write(f, cell);
            rf_sort(f, order_of({{sub, 0}}).get());
        },
        ::testing::ExitedWithCode(1), "attempt to order by a field of record type");
}

} // namespace
