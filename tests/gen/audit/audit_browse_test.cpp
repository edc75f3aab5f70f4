// Browses over any table and over one table's audit keys, the linked rows
// reached through the dictionary's joins, and the archive sets and archive
// enquiry, driven by scripted keys over a fresh company.
#include "fieldtext.h"
#include "audit_screens.h"
#include "dbfuncs.h"

namespace {

// Runs the browse, linked-row and archive windows without a terminal. Each screen test queues its
// keys with scr_script_push before the call that opens a window, then judges the result from
// return values, filled records and the text in the screen log. The script and the log are shared
// state, so a test with two passes clears the log between them, or the checks on the second would
// also see lines from the first. LinkedRows builds on this fixture with one audited stock row and
// its event, and Archives with archive records pointing at files below the company.
class AuditBrowse : public AuditScreens {
protected:
    // AuditHooks::TearDown closes the audit row handle of kText only, so the one for kStock is
    // closed here. This has to come first, because the base call goes on to remove the company.
    void TearDown() override
    {
        scr_reset();
        CloseAuditRowHandle(kStock);
        AuditHooks::TearDown();
    }
    // The warehouse must supply at least two characters, since exactly two bytes are copied over
    // the "01" that stock_row sets. A failed assertion leaves only this helper, which is why
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void stock(const char *warehouse, const char *product, const char *text)
    {
        StockRec r = stock_row(product, text);
        std::memcpy(r.warehouse, warehouse, 2);
        ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    }
    // Counts log lines that start with "ROW " and contain the text. The log keeps growing until it
    // is cleared, so a row painted twice counts twice.
    int rows_shown(const std::string &text)
    {
        int n = 0;
        for (int i = 0; i < scr_log_count(); ++i) {
            std::string l = scr_log_line(i);
            n += l.rfind("ROW ", 0) == 0 && l.find(text) != std::string::npos;
        }
        return n;
    }
};

TEST_F(AuditBrowse, OneKeyTablesNeverAskForTheKey)
{
    // The control row is itself the data here: ce_audit_control is the table being browsed, and
    // the st_stock entry is the row looked for below.
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    scr_script_push("F1");
    BrowseTableByName("ce_audit_control");
    EXPECT_FALSE(logged("The key to browse")) << "one key: no key browse";
    EXPECT_TRUE(logged("BROWSE Rows of ce_audit_control"));
    EXPECT_GE(rows_shown("st_stock"), 1);
}

TEST_F(AuditBrowse, FullKeyShowsTheRowAndPartialKeyBrowsesItsRows)
{
    ASSERT_NO_FATAL_FAILURE(stock("01", "A", "first of 01"));
    ASSERT_NO_FATAL_FAILURE(stock("01", "B", "second of 01"));
    ASSERT_NO_FATAL_FAILURE(stock("02", "A", "first of 02"));
    char key[64];
    // The full key is the warehouse in 2 characters followed by the product padded to 20, so "01"
    // and "B" give 22 characters. The second call below passes only "01", which covers the
    // warehouse and leaves the product open.
    std::snprintf(key, sizeof key, "%-2.2s%-20s", "01", "B");
    scr_script_push("F1");
    BrowseTableWithKey("st_stock", key, "1");
    EXPECT_FALSE(logged("BROWSE ")) << "the row itself, no browse";
    EXPECT_TRUE(logged("FORM OPEN au/tables/Abig_row"));

    scr_log_clear();
    scr_script_push("F1");
    BrowseTableWithKey("st_stock", "01", "1");
    EXPECT_TRUE(logged("BROWSE Rows of st_stock"));
    EXPECT_EQ(rows_shown("first of 01") + rows_shown("second of 01"), 2);
    EXPECT_EQ(rows_shown("first of 02"), 0) << "the range ends with the key's covered part";
}

TEST_F(AuditBrowse, BlankRangeEndsShowOnlyRowsWithABlankKey)
{
    ASSERT_NO_FATAL_FAILURE(stock("01", "A", "keyed"));
    ASSERT_NO_FATAL_FAILURE(stock("  ", " ", "blank key"));
    // Empty strings still set a range, from blank to blank, so only the row with a blank warehouse
    // and product falls inside it. The other browses here pass no options and are not limited this
    // way.
    BrowseRowOptions o{};
    o.range_from = "";
    o.range_to = "";
    scr_script_push("F1");
    BrowseTableRows(FileDbt(kStock), -1, 1, nullptr, nullptr, 0, &o);
    EXPECT_EQ(rows_shown("blank key"), 1);
    EXPECT_EQ(rows_shown("keyed"), 0);
}

TEST_F(AuditBrowse, EnquiryFromTheBrowseAndSelectionOfAKey)
{
    ASSERT_NO_FATAL_FAILURE(stock("01", "A", "chosen"));
    // F9 opens the row, the first F1 closes it and the second leaves the browse. The check that no
    // keys are left proves that each window took its key.
    scr_script_push("F9,F1,F1");
    BrowseTableRows(FileDbt(kStock), -1, 1, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(logged("FORM OPEN au/tables/Abig_row")) << "F9 shows the row in enquiry mode";
    EXPECT_EQ(scr_script_left(), 0);

    AuditKeyRec k{};
    // Only the warehouse is filled in beforehand. The product of the row chosen with F9 comes back
    // in parts[1], and the call answers -1 for a choice.
    std::snprintf(k.table_name, sizeof k.table_name, "st_stock");
    std::snprintf(k.parts[0], sizeof k.parts[0], "01");
    scr_script_push("F9");
    EXPECT_EQ(PickTableRowKey(FileDbt(kStock), &k, nullptr), -1);
    EXPECT_EQ(fieldtext::trimmed(k.parts[1]), "A");
}

TEST_F(AuditBrowse, RowsOfATableTheUserCannotReadAreNotBrowsed)
{
    // The slots are closed before the drop so that no open handle still refers to the table. With
    // its file gone the stock table cannot be read, and the browse must refuse with a popup before
    // it opens any window.
    FileCloseAllSlots();
    std::string path = std::string(FilePrefix(kStock)) + FileName(kStock);
    ASSERT_GE(dbi_drop(path.c_str(), 0, 0), 0);
    scr_script_push("F1");
    EXPECT_EQ(BrowseTableRows(FileDbt(kStock), -1, 1, nullptr, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(logged("POPUP no_row_access"));
    EXPECT_FALSE(logged("BROWSE "));
}

TEST_F(AuditBrowse, AuditKeysShowOnlyRowsWithARowEvent)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    // The control row was written through a separate handle, so the audit state is reset before
    // the stock write that has to be audited under it.
    ResetAuditState();
    ASSERT_NO_FATAL_FAILURE(stock("01", "KEPT", "x"));
    // A key row whose event is missing.
    AuditKeyRec orphan{};
    std::snprintf(orphan.table_name, sizeof orphan.table_name, "st_stock");
    std::snprintf(orphan.parts[0], sizeof orphan.parts[0], "01");
    std::snprintf(orphan.parts[1], sizeof orphan.parts[1], "ORPHAN");
    std::snprintf(orphan.reference, sizeof orphan.reference, "999999999999");
    ASSERT_EQ(FileWrite(AuditKeyFile(kStock), 2, &orphan, 0), 1);
    AuditKeyRec chosen{};
    // A reference is put in beforehand so that the last check can tell a cleared field from one
    // that was never touched.
    std::snprintf(chosen.reference, sizeof chosen.reference, "123");
    scr_script_push("F9");
    EXPECT_EQ(BrowseAuditKey(FileDbt(kStock), &chosen), 1);
    EXPECT_EQ(rows_shown("KEPT"), 1);
    EXPECT_EQ(rows_shown("ORPHAN"), 0);
    EXPECT_TRUE(logged("BROWSE Audit keys of st_stock"));
    EXPECT_EQ(fieldtext::trimmed(chosen.parts[1]), "KEPT");
    EXPECT_EQ(std::string(chosen.reference), "") << "the reference is cleared";
}

// ---- linked rows ----

class LinkedRows : public AuditBrowse {
protected:
    // The order matters: the dictionary entry and the audit row table are made and the control
    // codes set before the stock row is written, so that this write is audited. It is the only
    // write after the reset, hence exactly one event.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AuditBrowse::SetUp());
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AUJOIN", "YES"));
        ASSERT_EQ(CreateAuditDictionary("st_stock            "), 1);
        ASSERT_EQ(CreateAuditRowTable("st_stock            "), 1);
        ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "RRRR"));
        ResetAuditState();
        ASSERT_NO_FATAL_FAILURE(stock("01", "P1", "linked"));
        std::vector<CeaueveRec> ev = events();
        ASSERT_EQ(ev.size(), 1u);
        event_ = ev[0];
        audit_desc_ = db_describe("st_stocka", 0);
        ASSERT_NE(audit_desc_, nullptr);
        image_.assign((size_t)audit_desc_->reclen, '\0');
        // The image begins with the event's 12-character reference, the value the join to
        // ce_audit_event is followed by. The bytes after the header stay zero.
        std::snprintf(image_.data(), AUDIT_ROW_HEADER, "%-12.12s%c", event_.audit_reference, 'A');
    }
    void TearDown() override
    {
        // The description is null when SetUp stopped early, since TearDown runs even then. It is
        // released before the base class removes the company.
        if (audit_desc_) db_undescribe(audit_desc_);
        AuditBrowse::TearDown();
    }
    // A join row of the dictionary.
    void put_join(const char *table, const char *name, const char *kind, const char *related, const char *from,
                  const char *to)
    {
        int h = OpenDictTable(4, 1);
        ASSERT_GE(h, 0);
        char row[DD_JOIN_ROW];
        std::memset(row, ' ', sizeof row);
        // Copies the text without its terminator and ends the 20-character slot with a null at
        // offset 20. Text longer than 20 characters would run into the next field.
        auto put = [&](int at, const char *text) {
            std::memcpy(row + at, text, std::strlen(text));
            row[at + 20] = '\0';
        };
        for (int at : {0, 20, 44}) row[at + 20] = '\0';
        // Two groups of eight column names, each name taking 21 bytes with its null: 65 + 8 * 21 =
        // 233 starts the second group, and 233 + 168 = 401 is where the zeroed tail begins.
        for (int n = 0; n < 8; ++n) {
            row[65 + 21 * n + 20] = '\0';
            row[233 + 21 * n + 20] = '\0';
        }
        // The table must be put before the name. Its closing null lands on byte 20, which is also
        // the first byte of the name, so the reverse order would wipe out the name's first letter.
        put(0, table);
        put(20, name);
        std::memcpy(row + 41, kind, 2);
        row[43] = '\0';
        put(44, related);
        put(65, from);
        put(233, to);
        std::memset(row + 401, 0, 16);
        ASSERT_GE(dbi_write(h, row, DD_JOIN_ROW, 0), 0);
        dbi_close(h, 0);
    }
    // Reads the stored join by table and name, each padded to 20 characters. Direction 0 follows
    // the join from its own table and -1 from the related one. A failed read is only an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    JoinEntry entry_of(const char *jrow_table, const char *name, int direction)
    {
        int h = OpenDictTable(4, 0);
        JoinEntry e{};
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%-20.20s%-20.20s", jrow_table, name);
        EXPECT_GE(dbi_read(h, 1, key, 1, 0, &e.join_row, sizeof e.join_row), 0);
        dbi_close(h, 0);
        e.direction = direction;
        return e;
    }
    // The event of the one stock write, the description of st_stocka that this fixture must
    // release, and a row image of that table, reclen bytes long.
    CeaueveRec event_{};
    TableDescription *audit_desc_ = nullptr;
    std::vector<char> image_;
};

TEST_F(LinkedRows, TheAuditRowTablesJoinToItsEventReachesOneRow)
{
    JoinEntry e = entry_of("st_stocka", "ce_audit_event", 0);
    ASSERT_EQ(JoinKeyFor(audit_desc_, image_.data(), &e), 1);
    EXPECT_TRUE(IsOneRowJoin(&e));
    EXPECT_EQ(std::string(e.related_table), "ce_audit_event");
    EXPECT_EQ(std::string(e.key, 12), event_.audit_reference);
    // Seen from the event, the same join reaches many audit rows.
    TableDescription *ev = db_describe("ce_audit_event", 0);
    ASSERT_NE(ev, nullptr);
    // Followed backwards, the reference is only the leading part of the audit row's key. The
    // result is therefore a range from key to upper_key and not a single row.
    JoinEntry back = entry_of("st_stocka", "ce_audit_event", -1);
    ASSERT_EQ(JoinKeyFor(ev, &event_, &back), 1);
    EXPECT_FALSE(IsOneRowJoin(&back));
    EXPECT_EQ(std::string(back.related_table), "st_stocka");
    EXPECT_EQ(std::string(back.key).substr(0, 12), event_.audit_reference);
    EXPECT_GT(std::strlen(back.upper_key), std::strlen(back.key)) << "the range runs to the key's end";
    db_undescribe(ev);
}

TEST_F(LinkedRows, JoinsWindowFollowsAOneRowJoin)
{
    // Line 1 is the join to the event: its row window, then back.
    scr_script_push("F9,F1,F1");
    ShowRelatedRows(audit_desc_, image_.data(), 0, 0, "", nullptr, "");
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_TRUE(logged("FIELD Ajoins.join_or_table[1]=ce_audit_event"));
    EXPECT_TRUE(logged("FIELD Ajoins.join_or_table[2]=st_stock"));
    EXPECT_TRUE(logged("FIELD Arow_head.table_name=ce_audit_event")) << "the event's row window";
}

TEST_F(LinkedRows, ReverseJoinBrowsesTheRelatedRows)
{
    TableDescription *ev = db_describe("ce_audit_event", 0);
    ASSERT_NE(ev, nullptr);
    // The same keys as in the forward case, but seen from the event the join reaches many rows, so
    // F9 opens a browse where the forward join opened a row window.
    scr_script_push("F9,F1,F1");
    ShowRelatedRows(ev, &event_, 0, 0, "", nullptr, "");
    EXPECT_TRUE(logged("FIELD Ajoins.join_or_table[1]=st_stocka"));
    EXPECT_TRUE(logged("BROWSE Rows of st_stocka"));
    db_undescribe(ev);
}

TEST_F(LinkedRows, FailingJoinsAreLeftOut)
{
    // A join to a table the dictionary does not know, and a one-row join
    // that fills only part of the related key.
    ASSERT_NO_FATAL_FAILURE(put_join("st_stock", "to_nowhere", "MO", "no_such_table", "product", "product"));
    // The control table is keyed by table name and column name, and this join supplies only the
    // first, so it cannot settle on one row.
    ASSERT_NO_FATAL_FAILURE(put_join("st_stock", "half_key", "MO", "ce_audit_control", "long_desc", "table_name"));
    ASSERT_NO_FATAL_FAILURE(put_join("st_stock", "by_warehouse", "MM", "st_stock", "warehouse", "warehouse"));
    StockRec r;
    ASSERT_TRUE(read_stock("P1", &r));
    scr_script_push("");
    ShowRelatedRows(FileDbt(kStock), &r, 0, 0, "", nullptr, "");
    EXPECT_FALSE(logged("table_not_described")) << "AUJOINPOP is not YES: silently";
    EXPECT_FALSE(logged("to_nowhere"));
    EXPECT_FALSE(logged("half_key"));
    EXPECT_TRUE(logged("FIELD Ajoins.join_or_table[1]=by_warehouse"));
    EXPECT_FALSE(logged("FIELD Ajoins.join_or_table[2]=st_stocka")) << "the audit rows have no key on the stock key";
    // With AUJOINPOP the refusal is shown.
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AUJOINPOP", "YES"));
    scr_log_clear();
    scr_script_push("");
    ShowRelatedRows(FileDbt(kStock), &r, 0, 0, "", nullptr, "");
    EXPECT_TRUE(logged("POPUP table_not_described"));
}

TEST_F(LinkedRows, TableWithoutJoinsSaysSo)
{
    TableDescription *ctl = db_describe("ce_audit_control", 0);
    ASSERT_NE(ctl, nullptr);
    std::vector<char> row((size_t)ctl->reclen, ' ');
    scr_script_push("");
    ShowRelatedRows(ctl, row.data(), 0, 0, "", nullptr, "");
    EXPECT_TRUE(logged("POPUP no_joins"));
    db_undescribe(ctl);
}

TEST_F(LinkedRows, RowWindowOffersTheJoinsWithAujoin)
{
    ASSERT_NO_FATAL_FAILURE(put_join("st_stock", "by_warehouse", "MM", "st_stock", "warehouse", "warehouse"));
    // P1 from SetUp and P2 share warehouse 01, while P3 lies in 02 and must stay outside the range
    // the join builds.
    ASSERT_NO_FATAL_FAILURE(stock("01", "P2", "same warehouse"));
    ASSERT_NO_FATAL_FAILURE(stock("02", "P3", "other warehouse"));
    StockRec r;
    ASSERT_TRUE(read_stock("P1", &r));
    // F8, then the join: the rows of the same warehouse.
    scr_script_push("F8,F9,F1,F1,F1");
    AuditRowEnquiry(FileDbt(kStock), &r, 1, "N", "", 0, "");
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_TRUE(logged("F8 Linked rows"));
    EXPECT_TRUE(logged("FORM OPEN au/tables/Ajoins"));
    EXPECT_EQ(rows_shown("same warehouse"), 1);
    EXPECT_EQ(rows_shown("other warehouse"), 0);
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AUJOIN", "NO"));
    scr_log_clear();
    // F8 is pressed although it is no longer offered, to show that the key itself does nothing
    // when AUJOIN is NO.
    scr_script_push("F8,F1");
    AuditRowEnquiry(FileDbt(kStock), &r, 1, "N", "", 0, "");
    EXPECT_FALSE(logged("F8 Linked rows"));
    EXPECT_FALSE(logged("FORM OPEN au/tables/Ajoins"));
}

// ---- archives ----

class Archives : public AuditBrowse {
protected:
    void put_archive(const char *number, const char *file, int date, int rows, const char *path = "arch!")
    {
        // The number serves as both the sequence and the super reference. The archive name is A1
        // in every record, so records are told apart by number, file and date.
        CearcRec a{};
        std::snprintf(a.archive_name, sizeof a.archive_name, "A1");
        std::snprintf(a.text_2, sizeof a.text_2, "000001");
        std::snprintf(a.archive_seq, sizeof a.archive_seq, "%s", number);
        std::snprintf(a.table_name, sizeof a.table_name, "st_stock");
        a.archive_date = date;
        std::snprintf(a.super_reference, sizeof a.super_reference, "%s", number);
        std::snprintf(a.archive_file, sizeof a.archive_file, "%s", file);
        std::snprintf(a.archive_path, sizeof a.archive_path, "%s", path);
        a.completed[0] = 'Y';
        a.rows_written = rows;
        ASSERT_EQ(FileWrite(TABLE_CEARC, 2, &a, 0), 1);
    }
};

TEST_F(Archives, NoArchiveSetsWithoutArchgen)
{
    // Both buffers hold marker text so that the test can see that nothing was written to them when
    // the answer is -1.
    char location[31] = "untouched", set[4] = "XY";
    EXPECT_EQ(GetArchiveSet("st", "st_stock", location, set), -1);
    EXPECT_STREQ(location, "untouched");
    EXPECT_STREQ(set, "XY");
    EXPECT_FALSE(logged("FORM OPEN"));
}

TEST_F(Archives, SetsAndLocationsAreChecked)
{
    struct SetCase {
        const char *set;
        int allow_blank, valid;
    } sets[] = {{"A1", 0, -1}, {"A-", 0, 0}, {"AB1X", 0, -1}, {"AB-", 0, 0}, {"   ", 1, -1}, {"", 0, -1}};
    for (const SetCase &c : sets) EXPECT_EQ(IsValidArchiveSet(c.set, 0, c.allow_blank), c.valid) << c.set;
    EXPECT_EQ(IsValidArchiveSet("A-", -1, 0), 0);
    EXPECT_TRUE(logged("POPUP archive_invalid_set"));

    char path[128];
    EXPECT_EQ(ArchiveFilePath("arch!", "ARC001", path, sizeof path), 1);
    EXPECT_STREQ(path, "arch!/ARC001");
    struct PathCase {
        const char *location, *file;
    } refused[] = {{"/tmp/x!", "ARC001"}, {"../other!", "ARC001"}, {"a/../../b!", "ARC001"},
                   {"arch!", "../ARC001"}, {"arch!", "sub/ARC"}, {"", "ARC001"}};
    // The refused pairs cover an absolute location, one that climbs at its start or in the middle,
    // and file names that contain a path separator.
    for (const PathCase &c : refused)
        EXPECT_EQ(ArchiveFilePath(c.location, c.file, path, sizeof path), 0) << c.location << " " << c.file;

    EXPECT_EQ(CheckArchiveLocation("arch!", "A1", nullptr, 0), 1);
    EXPECT_EQ(CheckArchiveLocation("", "", nullptr, 0), 1);
    // Cleared so that the popup checked below can only come from the next call. That call differs
    // from the accepted "arch!" in lacking the closing exclamation mark, and its last argument is
    // -1.
    scr_log_clear();
    EXPECT_EQ(CheckArchiveLocation("arch", "A1", nullptr, -1), 0);
    EXPECT_TRUE(logged("POPUP bad_database"));
    EXPECT_EQ(CheckArchiveLocation("../up!", "A1", nullptr, 0), 0) << "outside the company";
    EXPECT_EQ(CheckArchiveLocation("arch!", "A-", nullptr, 0), 0);
}

TEST_F(Archives, ArchgenTakesTheModulesKeys)
{
    // The key names are the module in capitals followed by ARCHGEN, ARCHDD and ARCHSET, so "st"
    // reads STARCHGEN. The set buffer holds three characters and a null, which cuts B2XX to B2X.
    ASSERT_NO_FATAL_FAILURE(testco::set_key("STARCHGEN", "YES"));
    ASSERT_NO_FATAL_FAILURE(testco::set_key("STARCHDD", "store!"));
    ASSERT_NO_FATAL_FAILURE(testco::set_key("STARCHSET", "B2XX"));
    char location[31] = "", set[4] = "";
    EXPECT_EQ(GetArchiveSet("st", "st_stock", location, set), 1);
    EXPECT_STREQ(location, "store!");
    EXPECT_STREQ(set, "B2X");
}

TEST_F(Archives, EntryScreenShowsTheHigherArchiveOfTheLatestDate)
{
    // Two archives share the latest date, 9100, and 000005 is written last. Only comparing the
    // numbers within that date gives 000007; taking the last one written would give 000005.
    ASSERT_NO_FATAL_FAILURE(put_archive("000003", "F3", 9000, 1));
    ASSERT_NO_FATAL_FAILURE(put_archive("000007", "F7", 9100, 1));
    ASSERT_NO_FATAL_FAILURE(put_archive("000005", "F5", 9100, 1));
    char location[31] = "", set[4] = "";
    // An entry starting with "=" types text into a field: first the set, then the location. F9
    // then accepts both, and they come back in the caller's buffers.
    scr_script_push("=C3,=there!,F9");
    EXPECT_EQ(ArchiveSetEntry("st_stock", location, set), 1);
    EXPECT_TRUE(logged("FIELD Aarchive_set_entry.archive_number=000007"));
    EXPECT_STREQ(location, "there!");
    EXPECT_STREQ(set, "C3");
}

TEST_F(Archives, SharedArchiveFileIsCountedBeforeItIsBrowsed)
{
    // The three archives in SHARED add up to 10 + 20 + 5 = 35 rows. The 7 rows of OTHER must stay
    // out of that sum.
    ASSERT_NO_FATAL_FAILURE(put_archive("000001", "SHARED", 9000, 10));
    ASSERT_NO_FATAL_FAILURE(put_archive("000002", "SHARED", 9001, 20));
    ASSERT_NO_FATAL_FAILURE(put_archive("000003", "SHARED", 9002, 5));
    ASSERT_NO_FATAL_FAILURE(put_archive("000004", "OTHER", 9003, 7));
    // The archive file: rows of the stock table under the archive location.
    std::string dir = std::string(Get_wdname()) + "/arch!";
    std::filesystem::create_directories(dir);
    const TableDescription *desc = FileDbt(kStock);
    // The file is named SHARED but is created as st_stock with the live table's record length, so
    // that its rows can be read with the stock description.
    ASSERT_GE(dbi_gencreate((dir + "/SHARED").c_str(), "st_stock", 0, desc->reclen, 0, 0, 0, 0), 0);
    int h = dbi_genopen((dir + "/SHARED").c_str(), "st_stock", 1, 0, 1);
    ASSERT_GE(h, 0);
    StockRec r = stock_row("ARCHIVED", "from the archive");
    // Only one row is really written, so the 35 in the popup must come from the archive records
    // and not from counting the file.
    ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0);
    dbi_close(h, 0);
    char key[FILE_KEY_LEN + 1] = "000001";
    CearcRec a{};
    ASSERT_EQ(FileRead(TABLE_CEARC, 1, 'D', 1, key, 0, &a, 0), 1);
    // The stock table has several keys: the first is chosen for the browse.
    scr_script_push("F9,F1,F9,F1,F1");
    ShowArchiveHistory(&a);
    EXPECT_TRUE(logged("POPUP archive_multiple: Archive file SHARED holds 3 archives of 35 rows"));
    EXPECT_GE(rows_shown("from the archive"), 1) << "browsing goes on";
    // A location typed that climbs out of the company is not opened.
    scr_log_clear();
    scr_script_push("=../arch!,F9,F1");
    ShowArchiveHistory(&a);
    EXPECT_FALSE(logged("BROWSE "));
}

} // namespace
