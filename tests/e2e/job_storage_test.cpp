// When the storage fails under the job: a database write or sync refused
// (disk full, I/O error), the run report that cannot be created or written.
// The run stops or ends with the cause named and a status of its own, the
// order in hand stays waiting, nothing is reported that was not stored, and a
// clean rerun loads the rest once. Faults are injected by a preloaded library
// (SQLite's files, the spool) or by the server's own error (PostgreSQL).
#include "e2e_company.h"

namespace {

using e2e::Company;

constexpr int kStorageStatus = 5;
constexpr int kAbortStatus = 3;
constexpr int kReportStatus = 6;

// The environment of a run whose writes (or syncs) on files whose path
// holds part fail with ENOSPC after `after` of them passed.
std::string fault(const std::string &part, const std::string &op = "write", int after = 0)
{
    return "LD_PRELOAD=" + e2e::quote(ORDFEED_FAULT_SHIM) + " ORDFEED_FAULT_PATH=" + e2e::quote(part) +
           " ORDFEED_FAULT_OP=" + op + " ORDFEED_FAULT_AFTER=" + std::to_string(after);
}

// Every load header either loaded under its own number, or still waiting:
// none marked failed, none loaded twice. The count loaded.
int loaded_once_or_waiting(const Company &c)
{
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE status LIKE '*%'"), "0");
    EXPECT_EQ(c.sql("SELECT count(*) - count(DISTINCT order_no) FROM po_pohead_m"), "0");
    EXPECT_EQ(c.sql("SELECT count(*) FROM ordfeedh_m WHERE trim(status) <> '' AND rtrim(status) NOT IN"
                    " (SELECT substr(order_no, 1, 6) FROM po_pohead_m)"),
              "0");
    return (int)c.number("SELECT count(*) FROM po_pohead_m");
}

// The job's switch back to ending at the table's end (a run stopped by the
// disk could not give it back).
void terminate_at_end(const Company &c)
{
    c.sql("UPDATE sysdir_m SET key_value='TERMINATE' WHERE rtrim(key_name)='POGENORDER'");
}

std::string run_log(const Company &c) { return e2e::read_file(c.co() / "log" / "run.log"); }

using e2e::last_line;

// The fault library interposes the C library's writes; beside a sanitizer's
// runtime, which interposes them too, what fails where is not the test's to
// say: those runs leave these cases out.
class WithFaultLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "a preloaded fault library beside the sanitizer's runtime";
#endif
    }
};

class StorageFailsSqlite : public WithFaultLibrary {};

TEST_F(StorageFailsSqlite, AWriteRefusedMidRunStopsTheRunNamingTheCauseAndTheRerunLoadsTheRest)
{
    struct Case {
        const char *errno_name;
        const char *os_text;
    } cases[] = {{"ENOSPC", "No space left on device"}, {"EIO", "Input/output error"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.errno_name);
        Company c(e2e::orders_seed(12));
        const int rc = c.run("F9", fault("ordfeed.db-wal", "write", 4) + " ORDFEED_FAULT_ERRNO=" + k.errno_name);
        EXPECT_EQ(rc, kStorageStatus) << c.output();
        const std::string cause = "storage failed: " + c.db();
        EXPECT_NE(c.output().find(cause), std::string::npos) << c.output();
        EXPECT_NE(c.output().find(k.os_text), std::string::npos) << c.output();
        EXPECT_NE(run_log(c).find(cause), std::string::npos) << run_log(c);
        EXPECT_NE(c.report().find("storage failed"), std::string::npos) << c.report();
        EXPECT_EQ(c.output().find("could not be created"), std::string::npos) << c.output();
        const int before = loaded_once_or_waiting(c);
        EXPECT_LT(before, 12);
        EXPECT_EQ(c.sql("PRAGMA integrity_check"), "ok");

        terminate_at_end(c);
        EXPECT_EQ(c.run(), 0) << c.output();
        EXPECT_EQ(loaded_once_or_waiting(c), 12);
        EXPECT_TRUE(e2e::reports_counts(c.report(), 12 - before, 12 - before, 0));
    }
}

TEST_F(StorageFailsSqlite, ASyncRefusedAtTheClosingCheckpointIsAStorageFailure)
{
    Company c(e2e::orders_seed(3));
    // The database file itself is synced only when the log is copied into it.
    EXPECT_EQ(c.run("F9", fault("ordfeed.db$", "sync") + " ORDFEED_FAULT_ERRNO=EIO"), kStorageStatus) << c.output();
    EXPECT_NE(c.output().find("storage failed: " + c.db()), std::string::npos) << c.output();
    EXPECT_NE(c.output().find("Input/output error"), std::string::npos) << c.output();
    // The orders were committed before the sync: a rerun finds nothing left.
    EXPECT_EQ(loaded_once_or_waiting(c), 3);
    terminate_at_end(c);
    EXPECT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(loaded_once_or_waiting(c), 3);
    EXPECT_TRUE(e2e::reports_counts(c.report(), 0, 0, 0));
}

TEST_F(StorageFailsSqlite, AWriteRefusedAtStartNamesTheFileAndTheSystemsWords)
{
    // The shared-memory index beside the log is the first file a run writes.
    Company c(e2e::orders_seed(2));
    EXPECT_EQ(c.run("F9", fault("ordfeed.db-shm") + " ORDFEED_FAULT_ERRNO=EIO"), kStorageStatus) << c.output();
    EXPECT_NE(c.output().find("storage failed: " + c.db()), std::string::npos) << c.output();
    EXPECT_NE(c.output().find("Input/output error"), std::string::npos) << c.output();
    EXPECT_EQ(c.output().find("MISSING"), std::string::npos) << c.output();
    EXPECT_EQ(loaded_once_or_waiting(c), 0);
}

class ReportFails : public WithFaultLibrary {};

TEST_F(ReportFails, AReportThatCannotBeCreatedEndsWithOnePrefixAndTheCause)
{
    Company c(e2e::orders_seed(2));
    EXPECT_EQ(c.run("F9", fault("spool.idx")), kAbortStatus) << c.output();
    EXPECT_NE(c.output().find("ordfeed: the run report cannot be created: "), std::string::npos) << c.output();
    EXPECT_NE(c.output().find("No space left on device"), std::string::npos) << c.output();
    EXPECT_EQ(c.output().find("ordfeed: ordfeed:"), std::string::npos) << c.output();
    EXPECT_EQ(loaded_once_or_waiting(c), 0);
}

TEST_F(ReportFails, AReportThatCannotBeWrittenMidRunIsClosedIncompleteAndTheOrdersStayLoaded)
{
    Company c(e2e::orders_seed(6));
    EXPECT_EQ(c.run("F9", fault("spool/0", "write", 2)), kReportStatus) << c.output();
    EXPECT_EQ(loaded_once_or_waiting(c), 6);
    const std::string summary = last_line(c.output());
    EXPECT_NE(summary.find("orders 6, lines 6, errors 0; report "), std::string::npos) << summary;
    EXPECT_NE(summary.find("INCOMPLETE"), std::string::npos) << summary;
    EXPECT_NE(summary.find("No space left on device"), std::string::npos) << summary;
    const std::string index = e2e::read_file(c.co() / "spool" / "spool.idx");
    EXPECT_NE(index.find("\tincomplete\t"), std::string::npos) << index;
    EXPECT_EQ(index.find("\topen\t"), std::string::npos) << index;
}

// The report written whole, but its index row cannot be closed: the run
// says so the same way.
TEST_F(ReportFails, AReportWhoseIndexCannotBeClosedIsReportedIncomplete)
{
    Company c(e2e::orders_seed(2));
    EXPECT_EQ(c.run("F9", fault("spool.idx", "write", 1)), kReportStatus) << c.output();
    EXPECT_EQ(loaded_once_or_waiting(c), 2);
    const std::string summary = last_line(c.output());
    EXPECT_NE(summary.find("INCOMPLETE (spool index: cannot write "), std::string::npos) << summary;
    EXPECT_NE(summary.find("spool.idx"), std::string::npos) << summary;
}

// The server's own errors and settings: PostgreSQL only.
class StorageFailsServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(std::string("postgresql"));
        e2e::backend() = "postgresql";
    }
    void TearDown() override { e2e::backend() = "sqlite"; }
};

// A disk-full error of the server, raised as the server raises it when a
// line cannot be stored after the first few.
TEST_F(StorageFailsServer, DiskFullOnTheServerStopsTheRunAndTheRerunLoadsTheRest)
{
    Company c(e2e::orders_seed(8));
    c.sql("CREATE TABLE lines_seen (n int); INSERT INTO lines_seen VALUES (0);"
          "CREATE FUNCTION disk_fills() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
          " UPDATE lines_seen SET n = n + 1;"
          " IF (SELECT n FROM lines_seen) > 6 THEN"
          " RAISE EXCEPTION 'could not extend file: No space left on device' USING ERRCODE = 'disk_full';"
          " END IF; RETURN NEW; END $$;"
          "CREATE TRIGGER disk_fills BEFORE INSERT ON po_podet_m FOR EACH ROW EXECUTE FUNCTION disk_fills()");
    EXPECT_EQ(c.run(), kStorageStatus) << c.output();
    EXPECT_NE(c.output().find("storage failed: database server"), std::string::npos) << c.output();
    EXPECT_NE(c.output().find("No space left on device"), std::string::npos) << c.output();
    EXPECT_NE(run_log(c).find("storage failed"), std::string::npos) << run_log(c);
    const int before = loaded_once_or_waiting(c);
    EXPECT_LT(before, 8);

    c.sql("DROP TRIGGER disk_fills ON po_podet_m");
    terminate_at_end(c);
    EXPECT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(loaded_once_or_waiting(c), 8);
}

// What the job's session commits with, seen from a trigger of the order header.
TEST_F(StorageFailsServer, CommitsAreDurableUnlessTheSettingsTradeThatAway)
{
    const struct {
        const char *setting;
        const char *seen;
    } cases[] = {{"", "on"}, {"synchronous_commit=off\n", "off"}, {"synchronous_commit=on\n", "on"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.setting);
        Company c(e2e::orders_seed(1));
        std::ofstream(c.co() / "ordfeed.pg", std::ios::app) << k.setting;
        c.sql("CREATE TABLE commit_mode (mode text);"
              "CREATE FUNCTION note_commit_mode() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
              " INSERT INTO commit_mode VALUES (current_setting('synchronous_commit')); RETURN NEW; END $$;"
              "CREATE TRIGGER note_commit_mode BEFORE INSERT ON po_pohead_m FOR EACH ROW"
              " EXECUTE FUNCTION note_commit_mode()");
        EXPECT_EQ(c.run(), 0) << c.output();
        EXPECT_EQ(c.sql("SELECT mode FROM commit_mode"), k.seen);
    }
}

TEST_F(StorageFailsServer, AnUnknownCommitSettingIsRefusedNamingTheFile)
{
    Company c(e2e::orders_seed(1));
    std::ofstream(c.co() / "ordfeed.pg", std::ios::app) << "synchronous_commit=maybe\n";
    EXPECT_NE(c.run(), 0);
    EXPECT_NE(c.output().find((c.co() / "ordfeed.pg").string() + ": synchronous_commit is \"maybe\""),
              std::string::npos)
        << c.output();
}

}  // namespace
