// Stock layers: the sequence keys of new layers in both schemes, the layer
// writer's refusals, and two processes booking one product in at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "run_log.h"
#include "korel.h"
#include "predicates.h"
#include "syskeys_fake.h"
#include "stock_company.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "stqueue.h"
#include "stsettings.h"
#include "tables.h"

namespace {

// The encoder keeps its last key for the run: each case its own item.
std::string fresh_key()
{
    // The count lives as long as the process, so keys run ENC1, ENC2 and on across the tests, and
    // a counter used up by one test cannot reach the next.
    static int n = 0;
    return stocklayers::stock_key("01", ("ENC" + std::to_string(++n)).c_str());
}

TEST(DateCodedSequences, MomentZeroIsAllZeroDigitsThenTheCounter)
{
    // Five digits for the moment, one counter character and the terminator take seven of the eight
    // bytes.
    char out[8];
    const std::string key = fresh_key();
    ASSERT_EQ(StQueueDateSeqEncode(out, key.c_str(), 0, 1), 0);
    EXPECT_EQ(std::string(out, 5), "!!!!!");
    EXPECT_EQ(std::strlen(out), 6u);
    ASSERT_EQ(StQueueDateSeqEncode(out, key.c_str(), 0, 0), 0);
    // Only the five moment digits are compared, because this item and second were already used by
    // the call above.
    EXPECT_EQ(std::string(out, 5), "~~~~~") << "the LIFO zero digit";
}

TEST(DateCodedSequences, DigitsInBase93MostSignificantFirst)
{
    // The L makes the product a long: 93 to the fifth is 6956883693, past a 32-bit int and the
    // first moment that needs a sixth digit.
    char out[8];
    // 93 + 2: digits 1 and 2, then counter 0.
    ASSERT_EQ(StQueueDateSeqEncode(out, fresh_key().c_str(), 95, 1), 0);
    // FIFO digits count up from '!' (33), so 1 is '"' and 2 is '#'.
    EXPECT_STREQ(out, "!!!\"#!");
    ASSERT_EQ(StQueueDateSeqEncode(out, fresh_key().c_str(), 95, 0), 0);
    // LIFO digits count down from '~' (126), so 1 is '}' and 2 is '|', and later moments sort
    // lower.
    EXPECT_STREQ(out, "~~~}|~");
    EXPECT_EQ(StQueueDateSeqEncode(out, fresh_key().c_str(), 93L * 93 * 93 * 93 * 93, 1), -2)
        << "six digits do not fit";
}

TEST(DateCodedSequences, NinetyThreeLayersFitInOneSecondAndNoMore)
{
    char out[8];
    const std::string key = fresh_key();
    // Day 45000 at one hour past midnight, in seconds: 3888003600, which still fits five base-93
    // digits.
    const long moment = 45000L * 86400 + 3600;
    std::set<std::string> taken;
    for (int i = 0; i < 93; ++i) {
        ASSERT_EQ(StQueueDateSeqEncode(out, key.c_str(), moment, 1), 0) << i;
        // The counter runs from '!' (33) to '}' (125), which gives 93 values.
        EXPECT_EQ(out[5], static_cast<char>(33 + i));
        taken.insert(out);
    }
    EXPECT_EQ(taken.size(), 93u);
    EXPECT_EQ(StQueueDateSeqEncode(out, key.c_str(), moment, 1), -1) << "the 94th in that second";
    ASSERT_EQ(StQueueDateSeqEncode(out, key.c_str(), moment + 1, 1), 0) << "the next second starts again";
    EXPECT_EQ(out[5], '!');
}

// A fixed receipt time cannot wait for the next second: the 94th gives up.
TEST(DateCodedSequences, AFixedReceiptTimeGivesUpAfterItsSecond)
{
    char out[8];
    const std::string key = fresh_key();
    // The loop uses up the counter for 10:20:30. If the form without colons were read as another
    // moment, the last call would start a new counter and return 0.
    for (int i = 0; i < 93; ++i) ASSERT_EQ(StQueueDateSeq(out, key.c_str(), 45000, 1, "10:20:30"), 0) << i;
    EXPECT_EQ(StQueueDateSeq(out, key.c_str(), 45000, 1, "102030"), -1) << "the same second written without separators";
}

TEST(DateCodedSequences, StepsCarryAndBorrow)
{
    // FIFO steps up and LIFO steps down, both between '!' and '~'. At the end of the range a
    // character wraps and moves its left neighbour by one: "!!!!!~" becomes "!!!!\"!" going up,
    // and "~~~~~!" becomes "~~~~}~" going down. When all six are at the end there is nothing left
    // to carry into, and the result is -2.
    const struct {
        const char *from;
        int fifo;
        const char *to;
        int result;
    } cases[] = {
        {"!!!!!!", 1, "!!!!!\"", 0},
        {"!!!!!~", 1, "!!!!\"!", 0},
        {"~~~~~~", 1, "!!!!!!", -2},
        {"~~~~~~", 0, "~~~~~}", 0},
        {"~~~~~!", 0, "~~~~}~", 0},
        {"!!!!!!", 0, "~~~~~~", -2},
    };
    for (const auto &c : cases) {
        char seq[8];
        // The step rewrites its argument in place, so each case works on a writable copy.
        std::strcpy(seq, c.from);
        EXPECT_EQ(StQueueSeqStep(seq, c.fifo), c.result) << c.from;
        // For the -2 rows only the result is checked; their "to" text is never compared.
        if (c.result == 0) {
            EXPECT_STREQ(seq, c.to) << c.from;
        }
    }
}

// Runs each case against a stock company on one backend. The answer to whether layers are
// date-coded is kept for the run, so it is dropped before and after each case; otherwise a case
// would inherit the scheme of the one before.
class Layers : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested for here.
        if (IsSkipped() || HasFatalFailure()) return;
        StQueueDateCodedReset();
    }
    void TearDown() override
    {
        StQueueDateCodedReset();
        StockCompany::TearDown();
    }
    // A numeric layer of another item, so the scheme is numeric.
    void numeric_scheme() { testco::seed_rows(stocklayers::layer_rows({{"99", "OTHER", "000005"}})); }
    std::string next(const char *product)
    {
        const char *seq = StQueueNextSeq(-1, stocklayers::stock_key("01", product).c_str(), "", "");
        return seq ? seq : "<none>";
    }
};

TEST_P(Layers, NumericSequencesCountAwayFromTheEnds)
{
    numeric_scheme();
    const struct {
        char method;
        const char *existing;   // seeded layer of WIDGET, or none
        const char *expected;
    } cases[] = {
        {'F', nullptr, "000000"}, {'F', "000000", "000001"}, {'F', "000041", "000042"},
        {'L', nullptr, "999999"}, {'L', "999999", "999998"}, {'F', "999999", "<none>"},
        {'L', "000000", "<none>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.method) + " " + (c.existing ? c.existing : "empty"));
        // Clearing the table also removes the OTHER layer that makes the scheme numeric, so it is
        // seeded again before the case's own layer.
        testco::clear_table(stockrows::path(TABLE_STQUE));
        numeric_scheme();
        if (c.existing) testco::seed_rows(stocklayers::layer_rows({{"01", "WIDGET", c.existing}}));
        stocklayers::use_settings(c.method);
        EXPECT_EQ(next("WIDGET"), c.expected);
    }
}

TEST_P(Layers, TheWriterKeysTheLayerAndFillsItsDateIndexes)
{
    numeric_scheme();
    StockRec stock = stocklayers::stock_item("01", "WIDGET");
    for (const char *expected : {"000000", "000001"}) {
        StqueRec layer = stocklayers::new_layer(5, "31/12/27");
        // The writer returns nonzero when the layer was written and 0 when it was refused.
        ASSERT_NE(StQueueWriteLayer("st", 'J', -1, &stock, &layer, "15/12/26", "", 2, "", "st", 0), 0);
        EXPECT_EQ(stockrows::layer_free(stockrows::layer_key("01", "WIDGET", expected)), 5) << expected;
    }
    StqueRec read;
    ASSERT_TRUE(testco::row_exists(stockrows::path(TABLE_STQUE),
                                   stockrows::layer_key("01", "WIDGET", "000001").c_str(), &read, sizeof read));
    const std::string day = std::to_string(datchk("31/12/27"));
    EXPECT_EQ(std::string(read.sell_by), "31/12/27") << "a blank sell-by takes the expiry";
    EXPECT_EQ(std::string(read.best_before), "31/12/27");
    // All three indexes are the stock key, a "0" and the day number. They agree here because the
    // blank sell-by and best-before dates both took the expiry.
    for (const char *index : {read.expiry_index, read.sell_by_index, read.best_before_index})
        EXPECT_EQ(std::string(index), stocklayers::stock_key("01", "WIDGET") + "0" + day);
}

TEST_P(Layers, RefusalsAreReportedAndNothingIsWritten)
{
    numeric_scheme();
    // FULL already holds the highest numeric sequence, so counting up finds no number for its next
    // layer.
    testco::seed_rows(stocklayers::layer_rows({{"01", "FULL", "999999"}}));
    const struct {
        const char *what;
        const char *product;
        double quantity;
        const char *shown;
        int code;
    } cases[] = {
        {"no quantity", "WIDGET", 0, "WIDGET: a layer must hold more than nothing", STQ_BAD_QUANTITY},
        {"no sequence left", "FULL", 3, "FULL: no sequence number is left for a new entry", STQ_NO_MORE_QUEUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const long before = stockrows::row_count(TABLE_STQUE);
        StockRec stock = stocklayers::stock_item("01", c.product);
        StqueRec layer = stocklayers::new_layer(c.quantity, "");
        // The log is emptied before each attempt, so that a message from an earlier one cannot
        // satisfy the search or spoil the check that nothing was shown.
        scr_log_clear();
        EXPECT_EQ(StQueueWriteLayer("st", 'J', -1, &stock, &layer, "", "", 2, "", "st", 0), 0);
        EXPECT_GE(scr_log_find(c.shown, 0), 0);
        EXPECT_EQ(stockrows::row_count(TABLE_STQUE), before);
        // Unattended, the code is kept instead.
        StockSettingsBlock()->movement.ai = StAiContext{};
        scr_log_clear();
        // The same booking as above; only the caller changes, from "st" to "ai".
        EXPECT_EQ(StQueueWriteLayer("st", 'J', -1, &stock, &layer, "", "", 2, "", "ai", 0), 0);
        EXPECT_LT(scr_log_find(c.shown, 0), 0);
        EXPECT_EQ(AiErrorList()[0], c.code);
    }
}

TEST_P(Layers, AFixedReceiptTimeRunsOutOfDateCodedLayers)
{
    // A sequence of non-digits, seeded before the first booking, makes the scheme date-coded.
    testco::seed_rows(stocklayers::layer_rows({{"99", "OTHER", "!!!!!!"}}));
    fakekeys::Projects projects;
    projects.install({"DA0526"});   // receipt times in use
    ResetRunState();
    ASSERT_TRUE(IsDa0526Installed());
    // The encoder keeps its last item and second for the run: each backend
    // its own item.
    const std::string product = "TIMED" + std::string(GetParam());
    StockRec stock = stocklayers::stock_item("01", product.c_str());
    // These bookings take all 93 counter values of 08:00:00 on that day, so the next one has no
    // key left.
    for (int i = 0; i < 93; ++i) {
        StqueRec layer = stocklayers::new_layer(1, "");
        ASSERT_NE(StQueueWriteLayer("st", 'J', -1, &stock, &layer, "15/12/26", "08:00:00", 2, "", "st", 0), 0) << i;
    }
    StqueRec layer = stocklayers::new_layer(1, "");
    scr_log_clear();
    EXPECT_EQ(StQueueWriteLayer("st", 'J', -1, &stock, &layer, "15/12/26", "08:00:00", 2, "", "st", 0), 0);
    // Both messages are expected: one about the receipt time, and the writer's own refusal naming
    // the product.
    EXPECT_GE(scr_log_find("no date-coded layer number is left for this receipt time", 0), 0);
    EXPECT_GE(scr_log_find((product + ": no sequence number is left").c_str(), 0), 0);
}

TEST_P(Layers, TheSchemeIsReadFromTheFirstLayers)
{
    testco::seed_rows(stocklayers::layer_rows({{"01", "A", "000001"}, {"01", "B", "000002"}}));
    StQueueDateCodedReset();
    EXPECT_EQ(StQueueIsDateCoded(), 0);
    testco::seed_rows(stocklayers::layer_rows({{"01", "C", "!!#$%!"}}));
    EXPECT_EQ(StQueueIsDateCoded(), 0) << "kept for the run";
    StQueueDateCodedReset();
    EXPECT_EQ(StQueueIsDateCoded(), 1) << "a non-digit among the first five";
}

// Two processes booking layers of one product at once: every layer has its
// own sequence and none is lost.
TEST_P(Layers, TwoProcessesNeverTakeOneSequenceTwice)
{
    numeric_scheme();
    // Files and the database connection are closed before the children start, so that each process
    // opens its own rather than sharing inherited ones.
    FileCloseAllSlots();
    dbi_disconnect();
    constexpr int kEach = 15;
    std::vector<testco::LineWriter> writers;
    // Both children are started before either is drained, so their bookings can overlap.
    for (int p = 0; p < 2; ++p) {
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            StockRec stock = stocklayers::stock_item("01", "SHARED");
            for (int i = 0; i < kEach; ++i) {
                StqueRec layer = stocklayers::new_layer(1 + p, "");
                // A refused booking ends the child early, and the count of 30 lines below then
                // falls short.
                if (!StQueueWriteLayer("st", 'J', -1, &stock, &layer, "", "", 2, "", "st", 0)) return 1;
                testco::write_text(fd, std::string(layer.sequence_number) + "\n");
            }
            return 0;
        }));
    }
    const std::vector<std::string> taken = testco::drain_all(writers);
    ASSERT_EQ(taken.size(), 2u * kEach);
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size());
    // Thirty booked layers and the OTHER layer that set the scheme.
    EXPECT_EQ(stockrows::row_count(TABLE_STQUE), 2 * kEach + 1);
    // Thirty numbers taken from 000000 without a gap end at 000029. Either process may have booked
    // it, so the quantity may be 1 or 2.
    EXPECT_EQ(stockrows::layer_free(stockrows::layer_key("01", "SHARED", "000029")) > 0, true);
}

// A process killed with the layer and its held-stock row written, before
// they are kept, leaves neither; the same receipt made again writes both once.
TEST_P(Layers, AProcessKilledInTheWriteLeavesNoHalfLayer)
{
    numeric_scheme();
    fakekeys::Projects projects;
    projects.install({"DA0545"});   // held stock: every layer has its row
    ResetRunState();
    stocklayers::use_settings('F');
    ASSERT_TRUE(IsDa0545Installed());
    auto book_in = [] {
        StockRec stock = stocklayers::stock_item("01", "HELD", 'Y');
        StqueRec layer = stocklayers::new_layer(4, "");
        return StQueueWriteLayer("po", 'G', -1, &stock, &layer, "", "", 2, "", "po", 0);
    };
    const std::string key = stockrows::layer_key("01", "HELD", "000000");
    FileCloseAllSlots();
    dbi_disconnect();
    // Set before the fork so the child inherits it, and removed in the parent straight after, or
    // the repeat booking below would be killed too.
    setenv("ORDFEED_TEST_KILL_IN_LAYER", "1", 1);
    const pid_t pid = fork();
    if (pid == 0) {
        book_in();
        // If the kill did not happen, the child would exit normally and the signal check below
        // would fail.
        std::_Exit(0);   // not reached: killed in the write
    }
    unsetenv("ORDFEED_TEST_KILL_IN_LAYER");
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(stockrows::layer_free(key), -1) << "no layer";
    EXPECT_EQ(stockrows::row_count(TABLE_STQUEA), 0) << "no held-stock row";
    // The repeat gets 000000 again, which shows that the killed attempt used up no number.
    ASSERT_NE(book_in(), 0) << "made again";
    EXPECT_EQ(stockrows::layer_free(key), 4);
    EXPECT_EQ(stockrows::row_count(TABLE_STQUEA), 1);
    EXPECT_TRUE(testco::row_exists(stockrows::path(TABLE_STQUEA), key.c_str()));
}

// An unattended caller's batch file lists each layer it made: a layer whose
// line the file cannot take is not kept either, and the run names the file.
TEST_P(Layers, ALayerIsNotKeptWithoutItsBatchFileLine)
{
    numeric_scheme();
    testco::TempDir dir;
    dir.make("ordfeed-ambatch");
    StAiContext &ai = StockSettingsBlock()->movement.ai;
    ai = StAiContext{};
    ai.record_batches = 1;
    std::snprintf(ai.batch_file, sizeof ai.batch_file, "%s", "AM");
    std::snprintf(ai.batch_dir, sizeof ai.batch_dir, "%s", dir.path().c_str());
    std::snprintf(ai.batch_suffix, sizeof ai.batch_suffix, "%s", "RUN001");
    auto book_in = [] {
        StockRec stock = stocklayers::stock_item("01", "WIDGET");
        StqueRec layer = stocklayers::new_layer(3, "");
        return StQueueWriteLayer("st", 'J', -1, &stock, &layer, "", "", 2, "", "ai", 0);
    };
    ASSERT_NE(book_in(), 0);
    const std::string first = stockrows::layer_key("01", "WIDGET", "000000");
    // Only the start of the file is compared: its first line opens with the key of the layer just
    // made.
    EXPECT_EQ(dir.read("ambatch.RUN001").substr(0, first.size()), first);

    // The batch file's name taken by a directory: the write fails.
    std::snprintf(ai.batch_suffix, sizeof ai.batch_suffix, "%s", "RUN002");
    ASSERT_EQ(mkdir(dir.file("ambatch.RUN002").c_str(), 0700), 0);
    // The failed write is expected to end the process, so the booking runs in a child. Were it to
    // return, the child would exit with 0 and the check below would fail.
    const int status = testco::status_of_forked([&] {
        book_in();
        return 0;
    });
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The first booking took 000000, so 000001 is the key the failed one would have had.
    EXPECT_EQ(stockrows::layer_free(stockrows::layer_key("01", "WIDGET", "000001")), -1) << "no layer kept";
    EXPECT_NE(testco::run_log().find("ambatch.RUN002 could not take the layer"), std::string::npos) << testco::run_log();
    // The settings block is shared, so the batch file settings are cleared again for later cases.
    ai = StAiContext{};
}

ORDFEED_ON_BOTH_BACKENDS(Layers);

}  // namespace
