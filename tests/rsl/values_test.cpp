// Report values in the process: the cast matrix, rounding and snapping, the
// zero test, and the value heap that statements release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "korel.h"
#include "rsleval.h"
#include "rslrun.h"

namespace {

// The declared length is exactly the text's own, so the copy is never cut here. The type lives on
// the current heap and goes with the next release of an earlier mark.
RslValue text_value(const char *text)
{
    RslType *t = ty_heapstring((int)std::strlen(text), heap_current());
    RslValue v{t, *rval_new(t)};
    std::strcpy(v.cell.text, text);
    return v;
}

// Only VK_FLOAT uses the real member. For other kinds x is truncated to 32 bits, so a fractional
// start value has to be made as a float.
RslValue number_value(int kind, double x)
{
    RslValue v{ty_basic(kind), *rval_new(ty_basic(kind))};
    if (kind == VK_FLOAT) v.cell.real = x;
    else v.cell.number = (int32_t)x;
    return v;
}

std::string shown(RslValue v)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    prval(f, &v.cell, v.type);
    // The buffer and its size are only dependable after a flush or close, so the stream is closed
    // before they are read; the buffer then belongs to the caller, who frees it.
    std::fclose(f);
    std::string s(buf, size);
    std::free(buf);
    return s;
}

// The source value is a function, not a ready value: the table is set up before the tests run,
// while the value is allocated when a case calls make, inside that case's heap mark.
struct CastCase {
    const char *what;
    RslValue (*make)();
    int target;
    const char *expected;       // as the value printer shows it
};

// Floats go down to the next whole number, not towards zero: 2.7 gives 2 but -2.5 gives -3, also
// as a duration of minus three seconds. Text gives its leading digits, and null when it has none.
// Day 2 is 02/01/1900, so day 1 is the first of that month.
const CastCase kCasts[] = {
    {"digits then letters to integer", [] { return text_value("12abc"); }, VK_INTEGER, "12"},
    {"letters to integer", [] { return text_value("abc"); }, VK_INTEGER, "`null'"},
    {"empty text to integer", [] { return text_value(""); }, VK_INTEGER, "`null'"},
    {"0 to integer", [] { return text_value("0"); }, VK_INTEGER, "0"},
    {"-1d 1h 1m 1s to duration", [] { return text_value("-1d 1h 1m 1s"); }, VK_DURATION, "[-01d 01h 01m 01s]"},
    {"2.7 to date", [] { return number_value(VK_FLOAT, 2.7); }, VK_DATE, "[02/01/1900]"},
    {"2.7 to integer", [] { return number_value(VK_FLOAT, 2.7); }, VK_INTEGER, "2"},
    {"2.7 to time", [] { return number_value(VK_FLOAT, 2.7); }, VK_TIME, "[00:00:02]"},
    {"-2.5 to integer", [] { return number_value(VK_FLOAT, -2.5); }, VK_INTEGER, "-3"},
    {"-2.5 to duration", [] { return number_value(VK_FLOAT, -2.5); }, VK_DURATION, "[-00d 00h 00m 03s]"},
    {"a date text to date", [] { return text_value("29/02/2024"); }, VK_DATE, "[29/02/2024]"},
    {"no date to date", [] { return text_value("31/02/2024"); }, VK_DATE, "`null'"},
    {"integer to float", [] { return number_value(VK_INTEGER, 7); }, VK_FLOAT, "7.000000"},
    {"integer to text", [] { return number_value(VK_INTEGER, -12); }, VK_STRING, "\"-12\""},
    {"time to text", [] { return number_value(VK_TIME, 3661); }, VK_STRING, "\"01:01:01\""},
    {"integer null to float", [] { return number_value(VK_INTEGER, RSL_NULL_NUMBER); }, VK_FLOAT, "`null'"},
};

TEST(RslValues, TheCastMatrixConvertsEachKindAsItsTextAndNumberRulesSay)
{
    for (const CastCase &c : kCasts) {
        // Each case's source, type and result are dropped together. The comparison uses a
        // std::string copy, so nothing from the heap is needed after the release.
        HeapMark *m = heap_mark(heap_current());
        EXPECT_EQ(shown(val_cast(c.make(), ty_basic(c.target))), c.expected) << c.what;
        heap_release(heap_current(), m);
    }
}

TEST(RslValues, ATextIsCutToItsTargetsDeclaredLength)
{
    // The target type decides the length: six characters cast to a length of 4 leave "abcd", still
    // terminated.
    RslValue v = val_cast(text_value("abcdef"), ty_heapstring(4, heap_current()));
    EXPECT_STREQ(v.cell.text, "abcd");
    RslType *one = ty_heapstring(0, heap_current());
    Rval *cell = rval_new(one);
    RslValue src = text_value("xyz");
    rval_copy(cell, &src.cell, one);
    EXPECT_STREQ(cell->text, "x");   // length 0 holds one character
}

TEST(RslValues, RoundingAndSnapping)
{
    // Method 0 rounds up, 1 down, 2 to nearest with halves away from zero, 3 to nearest with 2.5
    // going to 2. Method 0 still turns 2.00001 into 2, so a tiny excess doesn't count, while 2.1
    // becomes 3. 1.005 must reach 1.01 although its binary value lies slightly below the half.
    struct { double x, unit; int method; double expected; } rounds[] = {
        {2.5, 1, 2, 3}, {2.5, 1, 3, 2}, {-2.5, 1, 2, -3}, {2.00001, 1, 0, 2}, {1.005, 0.01, 2, 1.01}, {2.1, 1, 0, 3},
        {2.9, 1, 1, 2},
    };
    for (const auto &r : rounds)
        EXPECT_NEAR(val_round(r.x, r.unit, r.method), r.expected, 1e-9) << r.x << " " << r.method;
    // Compared exactly, unlike the rounding above: 2.99999 must become 3.0 itself, while a very
    // small value must not collapse to zero.
    EXPECT_EQ(val_snap(0.000001), 0.000001);
    EXPECT_EQ(val_snap(2.99999), 3.0);
    EXPECT_EQ(val_snap(99999.5), 99999.0);
}

TEST(RslValues, ZeroAndTruth)
{
    // Text without a number and a null integer both count as zero; "0.5" doesn't, so the test
    // can't be done on the integer part.
    EXPECT_TRUE(val_iszero(text_value("letters")));
    EXPECT_FALSE(val_iszero(text_value("0.5")));
    EXPECT_TRUE(val_iszero(number_value(VK_INTEGER, RSL_NULL_NUMBER)));
    EXPECT_FALSE(val_istrue(val_void()));
    EXPECT_TRUE(val_istrue(number_value(VK_DURATION, -1)));
    EXPECT_EQ(val_toint(text_value("41x")), 41);
}

TEST(RslValues, InterningGivesOneCopyOfEachText)
{
    // b is put together at run time, so the equal texts sit in separate buffers and equal results
    // can't come from passing the same address twice.
    std::string a = "GBP", b = "GB";
    b += "P";
    EXPECT_EQ(rsl_intern(a.c_str()), rsl_intern(b.c_str()));
    EXPECT_NE(rsl_intern("GBP"), rsl_intern("USD"));
}

// Number pictures in a national format: written with its own decimal and
// thousands characters, or with "." and "," under the format override; the
// result shows the national characters either way.
TEST(RslPictures, NumberPicturesFollowTheNationalFormatAndItsOverride)
{
    struct Case {
        char decimal, thousands;   // the runtime's number format (0: no grouping)
        bool override_on;
        const char *picture;
        double value;
        int decimals;
        const char *result;
    };
    // With decimals at -1 the picture decides, so 1234.5 shows two places; 0 blanks the mark and
    // both places but keeps the width of eight. A picture without room for the value fills with
    // asterisks. The same picture "#,###.##" succeeds or overflows under ',' and '.' depending
    // only on the override.
    const Case cases[] = {
        {'.', 0, false, "#,###.##", 1234.5, -1, "1,234.50"},
        {'.', 0, true, "#,###.##", 1234.5, -1, "1,234.50"},
        {',', '.', false, "#.###,##", 1234.5, -1, "1.234,50"},
        {',', '.', false, "#,###.##", 1234.5, -1, "********"},   // "," the decimal mark: 1234 has no room
        {',', '.', true, "#,###.##", 1234.5, -1, "1.234,50"},
        {',', '.', true, "-#,###.##", -1234.5, -1, "-1.234,50"},
        {',', '.', true, "#,###.##", 1234.5, 0, "1.234   "},     // no decimals: the mark a blank
        {',', '.', true, "#.###,##", 1234.5, -1, "********"},    // "." the mark: as many as the picture
        {',', ' ', false, "# ###,##", 1234.5, -1, "1 234,50"},
        {',', 0, false, "#.###,##", 1234.5, -1, "1.234,50"},     // no grouping given: "."
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.picture) + (c.override_on ? " override" : "") + " decimal " + c.decimal);
        rt_set_number_format(c.decimal, c.thousands);
        fmt_set_override(c.override_on);
        char out[64] = "";
        // The return value is 1 even for the overflowing cases, so only the text tells them apart.
        EXPECT_EQ(fmt_numeric(out, c.picture, c.value, c.decimals), 1);
        EXPECT_STREQ(out, c.result);
    }
    // Both settings outlast the calls that use them; putting them back keeps this format out of
    // later tests.
    rt_set_number_format('.', 0);
    fmt_set_override(0);
}

TEST(RslHeap, ReleasingAnEarlierMarkFreesEverythingSinceAndItsBlocks)
{
    ValueHeap *h = heap_new(1024);
    const size_t start = heap_size(h);
    HeapMark *outer = heap_mark(h);
    // 200 requests of 100 bytes come to 20,000, far beyond one block of 1024, so the release has
    // to give back whole blocks too.
    for (int i = 0; i < 200; i++) heap_alloc(h, 100);
    // This second mark is never released by itself: releasing the outer one must cover it and
    // everything allocated after it.
    heap_mark(h);
    for (int i = 0; i < 200; i++) heap_alloc(h, 100);
    EXPECT_GT(heap_size(h), start);
    heap_release(h, outer);
    EXPECT_EQ(heap_size(h), start);
    heap_free(h);
}

TEST(RslHeap, ARequestAboveTheBlockSizeRaisesItForGood)
{
    ValueHeap *h = heap_new(64);
    char *p = static_cast<char *>(heap_alloc(h, 500));
    std::memset(p, 'x', 500);   // the whole request is usable
    // 64 doubled three times is 512, the first such size that holds the 500 bytes asked for.
    EXPECT_EQ(h->block_size, 512u);
    heap_free(h);
}

// A statement's values go when it ends: assigning a fresh text in a loop of
// statements keeps the heap at its size.
TEST(RslHeap, StatementsReleaseWhatTheyAllocate)
{
    const int errors_before = compile_error_count();
    inc_openstring("define heap_s char(200), heap_t := \"a text\" char(200)\nprogram heap_s := heap_t end program", "<test>");
    heap_init();
    ASSERT_EQ(rsl_compile(), 1);
    RslProgram program{};
    ASSERT_EQ(cm_result(&program), errors_before);
    // Gives the variables their starting values before the program runs; the assignment relies on
    // heap_t already holding "a text".
    sym_walk(var_init, nullptr);
    ex_stmt(program.program, -1);
    // Measured after one run, so storage the first assignment sets up isn't taken for growth. Then
    // 10,000 more runs must leave the size exactly the same.
    const size_t after_one = heap_size(heap_current());
    for (int i = 0; i < 10000; i++) ex_stmt(program.program, -1);
    EXPECT_EQ(heap_size(heap_current()), after_one);
    RslType *type = nullptr;
    Rval *s = var_lvalue(mkvar(sym_lookup(str_intern("heap_s"), nullptr)), 0, nullptr, &type);
    // Shows that the assigned text survives the release at the end of the statement, so the steady
    // size doesn't come from dropping the value.
    EXPECT_STREQ(s->text, "a text");
}

} // namespace
