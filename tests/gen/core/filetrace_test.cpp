// The file-operation trace: what POP_FILE shows in pop-ups and writes to the
// debug log. Each case runs in a fresh process, since POP_FILE is read once
// per run and the debug log opened once.
#include "filex_company.h"

#include "cwin.h"
#include "dbfuncs.h"
#include "tables.h"
#include "korel.h"
#include "typedrow.h"

namespace {

using fxtest::count_containing;
using fxtest::lines_of;

// Built from the temp company's root and uniqueno(), so it finds the log only in a process that
// trace_on has moved into that root.
std::string debug_log()
{
    return fxtest::root() + "/deb" + std::to_string(uniqueno()) + ".log";
}

// Trace on with the given POP_FILE value; the debug log goes to the temp dir.
void trace_on(const char *value)
{
    // Must run before the first traced operation, because the setting and the log file are fixed
    // from then on. Aborting ends the child by a signal, which the exit check in
    // FX_IN_FRESH_PROCESS reports as a failure.
    if (chdir(fxtest::root().c_str()) != 0) std::abort();
    setenv("POP_FILE", value, 1);
}

// The company is made once for the suite. The threadsafe death test style starts the test program
// again for the child, so suite set-up runs there too, while std::exit in the child skips the
// tear-down.
class FileTrace : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fxtest::make_company("ordfeed-filetrace");
        // The row that the plain-handle test reads under lock and rewrites; the company must exist
        // before it can be stored.
        fxtest::put_stock("01", "A1");
    }
    static void TearDownTestSuite()
    {
        fxtest::drop_company();
    }
};

TEST_F(FileTrace, LogModeWritesThreeLinesPerOperationAndShowsNothing)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        trace_on("2");
        scr_script_push("");
        int h = FileHandle(8, 2);
        // A baseline, so lines logged while the handle was opened are not counted. If the log does
        // not exist yet, lines_of gives an empty list and the baseline is 0.
        size_t before = lines_of(debug_log()).size();
        StockRec r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.warehouse, "02", 2);
        std::strcpy(r.product, "B7");
        if (!FileWrite(8, 2, &r, 0)) return "write failed";
        char key[FILE_KEY_LEN + 1];
        // stock_key pads the product to 20 characters, so "02" and "B7" give a 22-character key
        // ending in 18 spaces.
        std::snprintf(key, sizeof key, "%s", fxtest::stock_key("02", "B7").c_str());
        if (!FileRead(8, 2, 'D', 1, key, 1, &r, 0)) return "read failed";
        auto lines = lines_of(debug_log());
        // Two operations at three lines apiece: the operation, its key and status, and a blank
        // line.
        if (lines.size() - before != 6) return "lines: " + std::to_string(lines.size() - before);
        std::string handle = "Handle " + std::to_string(h);
        const std::string expected[] = {
            "Write  stock.m (8)  " + handle + "  ",
            // The written row's key as the storage keys it: the product padded to its width.
            "Key >" + fxtest::stock_key("02", "B7") + "<  Status 0 (NOERROR)  Row 0",
            "",
            "Read  stock.m (8)  " + handle + "  Mode D  Index 1  Lock 1 (LOCK)",
            "Key >" + fxtest::stock_key("02", "B7") + "<  Status 0 (NOERROR)  Row 0",
            "",
        };
        // Compares only the start of the line, so details logged after the expected text do not
        // matter.
        for (int i = 0; i < 6; ++i)
            if (lines[before + i].rfind(expected[i], 0) != 0) return "line " + std::to_string(i) + ": " + lines[before + i];
        if (scr_log_find("stock.m", 0) >= 0) return "a pop-up was shown";
        return "";
    });
}

// Most of the work goes through handles opened on a path, of no table
// number: their reads and writes are traced too, named by the handle.
TEST_F(FileTrace, OperationsThroughAPlainHandleAreTraced)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        trace_on("2");
        const int h = dbi_open(fxtest::stock_path().c_str(), DBI_MODE_UPDATE, 0, 1);
        if (h < 0) return "open failed";
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", fxtest::stock_key("01", "A1").c_str());
        StockRec r;
        if (AReadRow(h, DBI_READ_D, key, 1, 1, r) < 0) return "read failed";
        if (ARewriteRow(h, r) < 0) return "rewrite failed";
        std::snprintf(key, sizeof key, "%s", fxtest::stock_key("09", "NONE").c_str());
        // The result is ignored because the row does not exist; the trace of the miss is what gets
        // checked below.
        AReadRow(h, DBI_READ_D, key, 1, 0, r);
        dbi_close(h, 0);
        const auto lines = lines_of(debug_log());
        const std::string handle = "Handle " + std::to_string(h);
        // The second read passes lock 0, so exactly one line may carry Lock 1.
        if (count_containing(lines, "Read  " + handle + "  Mode D  Index 1  Lock 1 (LOCK)") != 1) return "read line";
        // A count of one also means that the rewrite adds no second line with this key and status.
        if (count_containing(lines, "Key >" + fxtest::stock_key("01", "A1") + "<  Status 0 (NOERROR)") != 1)
            return "read key line";
        if (count_containing(lines, "Rewrite  " + handle) != 1) return "rewrite line";
        if (count_containing(lines, "Key >" + fxtest::stock_key("09", "NONE") + "<  Status -2 (MISSING)") != 1)
            return "missed read";
        return "";
    });
}

TEST_F(FileTrace, LongKeysAreCutToSeventyTwiceInThePopUpAndToOneHundredTwentyInTheLog)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        trace_on("3");
        scr_script_push("F9");
        std::string key;
        // The alphabet repeats every 26 characters and 70 is no multiple of it, so the pieces
        // differ: the first starts at 'a', the second at 's' (70 % 26 = 18).
        for (int i = 0; i < 150; ++i) key += (char)('a' + i % 26);
        // Status and last key are set to recognisable values, since showing an operation must
        // leave both as the caller had them.
        Seterrcode(-4);
        *Getgotkey() = 7;
        ShowFileOp('R', 8, 5, 'D', 1, key.c_str(), 0, nullptr, 0);
        if (*Geterrcode() != -4 || *Getgotkey() != 7) return "status or last key changed";
        // The closing "<" directly after the piece proves the cut. Two pieces show characters 0 to
        // 139, so the last 10 of the 150 stay out of the pop-up.
        if (scr_log_find(("Key >" + key.substr(0, 70) + "<").c_str(), 0) < 0) return "first pop-up key line";
        if (scr_log_find((">" + key.substr(70, 70) + "<").c_str(), 0) < 0) return "second pop-up key line";
        if (scr_log_find("Status -4 (ENDFILE)", 0) < 0) return "status line";
        auto lines = lines_of(debug_log());
        if (count_containing(lines, "Key >" + key.substr(0, 120) + "<  Status -4 (ENDFILE)") != 1)
            return "log key line";
        return "";
    });
}

TEST_F(FileTrace, FourOnTheFirstPopUpSwitchesTheTraceOff)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        trace_on("1");
        scr_script_push("F4");
        TraceFileOp('U', 8, 3, ' ', 0, nullptr, 0, nullptr, 0);
        // Marks where the screen log stands after the first pop-up, so the later search cannot
        // find that one again.
        int after_first = scr_log_count();
        TraceFileOp('U', 8, 3, ' ', 0, nullptr, 0, nullptr, 0);
        if (scr_log_find("Unlock  stock.m (8)  Handle 3", 0) < 0) return "no first pop-up";
        if (scr_log_find("Unlock", after_first) >= 0) return "a second pop-up";
        // POP_FILE is still "1" in the environment here; the F4 answer alone has turned the mode
        // to 0.
        if (FileTraceMode(1) != 0) return "trace still on";
        return "";
    });
}

TEST_F(FileTrace, AFailedSequentialReadShowsNoKeyAndTheNamesOfItsOutcome)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        trace_on("2");
        // The trace reports the current error code, so it is set before the call it belongs to.
        Seterrcode(ENDFILE);
        // A sequential read does not look up the key it is given, so after a failure "01A1" would
        // name a row that was never reached. The direct find below does show its key, as that is
        // what was sought. Lock 7 checks the name given to an unknown lock value.
        TraceFileOp('R', 8, 4, 'N', 2, "01A1", 7, nullptr, 0);
        Seterrcode(LOCKED);
        TraceFileOp('F', 8, 4, 'D', 1, "01A1", 0, nullptr, 0);
        // A code without a name of its own must appear as ERROR with its number kept.
        Seterrcode(-99);
        TraceFileOp('G', 8, 4, ' ', 0, nullptr, 0, nullptr, 0);
        auto lines = lines_of(debug_log());
        if (count_containing(lines, "Mode N  Index 2  Lock 7 (INVALID)") != 1) return "read line";
        if (count_containing(lines, "Key ><  Status -4 (ENDFILE)") != 1) return "failed N read shows a key";
        if (count_containing(lines, "Key >01A1<  Status -8 (LOCKED)") != 1) return "direct find";
        if (count_containing(lines, "Begin clear  stock.m (8)  ") != 1) return "begin clear line";
        if (count_containing(lines, "Status -99 (ERROR)") != 1) return "error name";
        if (*Geterrcode() != -99) return "status changed";
        return "";
    });
}

// A write to a table keyed only by duplicate keys (no primary key) is traced
// without a key; before, the trace ended the run it was watching.
TEST_F(FileTrace, AWriteToATableWithoutAPrimaryKeyIsTracedWithoutAKey)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        trace_on("2");
        // The ledger cross-references are keyed by duplicate keys only.
        const int file = TABLE_SLXREF;
        // Guards the premise: if this table gained a primary key, the case would no longer test a
        // keyless write.
        if (FindPrimaryKey(FileDbt(file), nullptr)) return "the table has a primary key";
        std::vector<char> row(8192, ' ');
        TraceFileOp('A', file, 4, ' ', 0, nullptr, 0, row.data(), 0);
        const auto lines = lines_of(debug_log());
        if (count_containing(lines, "Write  " + std::string(FileName(file))) != 1) return "write line";
        if (count_containing(lines, "Key ><  Status 0 (NOERROR)") != 1) return "key line";
        return "";
    });
}

TEST_F(FileTrace, UnsetMeansNoTrace)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        // Must come before the first FileTraceMode call, which takes the setting and keeps it for
        // later calls.
        unsetenv("POP_FILE");
        if (FileTraceMode(1) != 0) return "trace on";
        setenv("POP_FILE", "3", 1);   // read once: too late now
        if (FileTraceMode(1) != 0) return "read twice";
        // An argument of -1 makes it read the environment again, so the "3" set above now counts.
        return FileTraceMode(-1) == 3 ? "" : "not read again when asked";
    });
}

} // namespace
