// Which tables may be audited and what auditing changes for the callers of
// the table layer: the list of auditable tables, SQL statements over many
// rows, batch deletions, batch (super) audits, and the audit keys and names
// the set-up screens work with.
#include "fieldtext.h"
#include "audit_company.h"
#include "dbfuncs.h"
#include "linkedlist.h"

namespace {

// Runs the audit tests that need duplicate-key auditing and messages. AUDUP is on, so st_stock,
// whose dictionary row is marked, counts as listed. The screens run headless with an empty script,
// which means no operator, so a message is logged and not waited on, and shown() then looks for it
// in that log. Settings, control rows and the list of auditable tables are remembered between
// calls, so a test that changes one of them has to call ResetAuditState() or
// ForgetAuditableTables() before the change counts.
class AuditTables : public AuditHooks {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(AuditHooks::SetUp());
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AUDUP", "YES"));   // the tables' rows are marked
        // Has to follow set_key, or an AUDUP value remembered earlier could still be used.
        ResetAuditState();
        scr_reset();
        scr_script_push("");
        scr_log_clear();
    }
    void TearDown() override
    {
        scr_reset();
        AuditHooks::TearDown();
    }
    // Searches the log from its start, so a message from an earlier step of the same test is found
    // too unless scr_log_clear() came between.
    bool shown(const char *text) { return scr_log_find(text, 0) >= 0; }
};

TEST_F(AuditTables, OnlyListedTablesWhoseKeyFitsAreAuditable)
{
    int table = -1;
    EXPECT_EQ(CheckAuditableTable("st_stock", 1, &table, -1), 1);
    EXPECT_EQ(table, kStock);
    // CheckAuditableTable answers 1 for a listed table, while ReallyAuditableTable answers -1 for
    // yes. Both give 0 for no, so test for nonzero and not for one value.
    EXPECT_EQ(ReallyAuditableTable("st_stock", 1, &table, -1), -1);
    EXPECT_EQ(ReallyAuditableTable("mr_po_text", 1, &table, -1), -1);
    EXPECT_EQ(table, kText);

    EXPECT_EQ(CheckAuditableTable("   ", 0, &table, -1), 0);
    EXPECT_TRUE(shown("Give the name of a table to audit"));
    // The last argument decides whether a refusal is reported: 0 is silent, -1 logs the message.
    // The silent call has to come first, because the log would otherwise already name po_header.
    EXPECT_EQ(ReallyAuditableTable("po_header", 1, &table, 0), 0);   // no audit indicator
    EXPECT_FALSE(shown("po_header"));
    EXPECT_EQ(ReallyAuditableTable("po_header", 1, &table, -1), 0);
    EXPECT_TRUE(shown("Table po_header cannot be audited"));

    // Listed, but its two-part key does not fit the one-part key table.
    filedef[kStock].audit_ind = '1';
    ForgetAuditableTables();
    // The first check looks only at the list and still says yes. The second also tries the key
    // against the audit key table the indicator selects, and says no.
    EXPECT_EQ(CheckAuditableTable("st_stock", 1, &table, 0), 1);
    EXPECT_EQ(ReallyAuditableTable("st_stock", 1, &table, 0), 0);
}

// A dictionary row marked 'Y' (st_stock's is) is listed only while
// duplicate-key auditing is on, and found only by who asks for marked ones.
TEST_F(AuditTables, MarkedTablesAreListedOnlyForDuplicateKeyAuditing)
{
    int h = OpenDictTable(1, 1);
    ASSERT_GE(h, 0);
    char key[FILE_KEY_LEN + 1], row[DD_TABLE_ROW];
    // The dictionary key is the table name padded with blanks to 20 characters.
    std::snprintf(key, sizeof key, "%-20.20s", "mr_po_text");
    ASSERT_GE(dbi_read(h, 1, key, 1, 1, row, DD_TABLE_ROW), 0);
    // Byte 82 of the dictionary row holds the mark. With 'N' here mr_po_text is listed but
    // unmarked, while st_stock keeps its 'Y', so the cases below cover both kinds.
    row[82] = 'N';
    ASSERT_GE(dbi_rewrt(h, row, DD_TABLE_ROW, 0), 0);
    dbi_close(h, 0);
    struct Case {
        const char *dup, *table;
        int include_marked, listed;
    } cases[] = {
        {"YES", "st_stock", 1, 1}, {"YES", "st_stock", 0, 0}, {"NO", "st_stock", 1, 0},
        {"YES", "mr_po_text", 0, 1}, {"NO", "mr_po_text", 0, 1},
    };
    for (const Case &c : cases) {
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AUDUP", c.dup));
        // Without this each case would run the risk of being answered with the AUDUP value of the
        // case before it.
        ResetAuditState();
        int table = -1;
        EXPECT_EQ(CheckAuditableTable(c.table, c.include_marked, &table, 0), c.listed)
            << c.table << " AUDUP " << c.dup << " marked " << c.include_marked;
    }
}

// A single statement over many rows would pass by the audit of each row, so a handle whose table
// has control rows must answer 0 to all three questions.
TEST_F(AuditTables, OneStatementOverManyRowsOnlyWhereNothingIsAudited)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    int stock = FileHandle(kStock, 2), text = FileHandle(kText, 2);
    ASSERT_GE(stock, 0);
    ASSERT_GE(text, 0);
    // The three functions are given only a handle, and this ties the handle to its table.
    AssociateHandle(stock, kStock);
    AssociateHandle(text, kText);
    for (auto fn : {IsSqlUpdatable, IsSqlDeletable, IsSqlInsertable}) {
        EXPECT_EQ(fn(stock), 0);
        EXPECT_EQ(fn(text), 1);   // audit indicator, but no control rows
    }
}

// The fourth control letter decides for batch deletions. EEEN audits other operations but answers
// 0 here, while NNNE and NNNR answer 1. NNNS counts only when the caller passes with_special.
TEST_F(AuditTables, BatchDeletionGoesRowByRowWhenItIsAudited)
{
    struct Case {
        const char *codes;
        int with_special, audited;
    } cases[] = {
        {"EEEN", 0, 0}, {"NNNE", 0, 1}, {"NNNR", 0, 1}, {"NNNS", 0, 0}, {"NNNS", 1, 1},
    };
    for (const Case &c : cases) {
        ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", c.codes));
        ResetAuditState();
        EXPECT_EQ(BatchDeleteAudited(kStock, c.with_special), c.audited) << c.codes << " " << c.with_special;
    }
    // The control row is still NNNS from the last case, which has just answered 1 with special
    // events included. The 0 now comes from AU_ON alone.
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AU_ON", "NO"));
    ResetAuditState();
    EXPECT_EQ(BatchDeleteAudited(kStock, 1), 0);
}

// NNEE leaves the two adds without events, so three are expected: the batch itself, the erase
// inside it and the erase after it. Only the middle one carries the batch's reference.
TEST_F(AuditTables, RowsDeletedInABatchCarryItsReferenceUntilItEnds)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "NNEE"));
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P1", "one");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    ASSERT_EQ(FileAudit("CLEARDOWN", 'B', 1, kStock, -1, nullptr), 0);
    // Copied into a string, because SuperAuditRef() answers with an empty text once the batch has
    // ended.
    std::string batch = SuperAuditRef(kStock);
    ASSERT_EQ(batch.size(), (size_t)AUDIT_REF_LEN);
    ASSERT_TRUE(read_stock("P1", &r));
    ASSERT_EQ(FileErase(kStock, 2), 1);
    EndSuperAudit(kStock);
    EXPECT_STREQ(SuperAuditRef(kStock), "");
    r = stock_row("P2", "two");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    ASSERT_TRUE(read_stock("P2", &r));
    ASSERT_EQ(FileErase(kStock, 2), 1);

    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].audit_event[0], 'B');
    EXPECT_EQ(std::string(ev[0].audit_reference), batch);
    EXPECT_EQ(std::string(ev[0].event_name), "CLEARDOWN");
    // The batch's row holds the number it was closed at, after its own.
    EXPECT_EQ(std::strlen(ev[0].super_reference), (size_t)AUDIT_REF_LEN);
    // References have one fixed width, so comparing them as text compares their order.
    EXPECT_GT(std::string(ev[0].super_reference), std::string(ev[1].audit_reference));
    EXPECT_EQ(std::string(ev[1].super_reference), batch);
    EXPECT_STREQ(ev[2].super_reference, "");
}

TEST_F(AuditTables, DiscreteTransactionsFindTheAuditTablesClosed)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P1", "one");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    // The audited write has opened the event table. Without this check the -1 below could just
    // mean that it was never open.
    ASSERT_GE(filedef[TABLE_CEAUEVE].rt.handles[2], 0);
    ASSERT_GE(DiscreteBegin(), 0);
    EXPECT_EQ(filedef[TABLE_CEAUEVE].rt.handles[2], -1);
    EXPECT_EQ(filedef[TABLE_CEAUKTW].rt.handles[2], -1);
    EXPECT_EQ(dbi_in_transaction(), 1);
    r = stock_row("P2", "two");
    // The audit tables were closed by DiscreteBegin(), yet this write must still be audited. Its
    // event is the second of the two counted after the commit.
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    ASSERT_GE(DiscreteCommit(), 0);
    EXPECT_EQ(dbi_in_transaction(), 0);
    EXPECT_EQ(events().size(), 2u);
}

// A round trip: the key text is split into the parts of an audit key row and then built again from
// them. It must come out the same with the table's description given and with nullptr, where the
// table is found by the name in the key row. The last product fills all 20 characters.
TEST_F(AuditTables, PrimaryKeyMadeAgainFromItsAuditKeyRow)
{
    const TableDescription *desc = FileDbt(kStock);
    struct Case {
        const char *warehouse, *product;
    } cases[] = {{"01", "WIDGET"}, {"9", "P"}, {"AB", "TWENTY-CHARACTERS-XX"}};
    for (const Case &c : cases) {
        StockRec r = stock_row(c.product, "");
        // Copies the letters without a terminator, so for "9" the rest of the warehouse field
        // stays as stock_row() left it.
        std::memcpy(r.warehouse, c.warehouse, std::strlen(c.warehouse));
        std::string text = PrimaryKeyText(desc, &r);
        AuditKeyRec key{};
        std::snprintf(key.table_name, sizeof key.table_name, "st_stock");
        AudExtractPrimaryKey(desc, &key, text.c_str());
        char made[FILE_KEY_LEN + 1], by_name[FILE_KEY_LEN + 1];
        AudEncodePrimaryKey(desc, &key, made);
        AudEncodePrimaryKey(nullptr, &key, by_name);
        EXPECT_EQ(made, text) << c.product;
        EXPECT_STREQ(by_name, made) << c.product;
    }
}

TEST_F(AuditTables, ControlRowNamesComeOnlyFromControlRows)
{
    CeauctlRec r{};
    std::snprintf(r.table_name, sizeof r.table_name + 1, "%-20.20s", "st_stock");
    std::snprintf(r.column_name, sizeof r.column_name, "%-20.20s", "long_desc");
    const char *row = reinterpret_cast<const char *>(&r);
    EXPECT_EQ(fieldtext::trimmed(ExtractAuditTableName(row, TABLE_CEAUCTL)), "st_stock");
    EXPECT_EQ(fieldtext::trimmed(ExtractAuditColumnName(row, TABLE_CEAUCTL)), "long_desc");
    // A stock row is no control row, so the call logs a message and the name from the earlier call
    // is still what comes back.
    EXPECT_EQ(fieldtext::trimmed(ExtractAuditTableName(row, kStock)), "st_stock");   // left as it was
    EXPECT_TRUE(shown("ExtractAuditTableName"));
}

// The warning does not refuse anything: the definition is made and answers 1 in all three cases,
// and only AUROWITYPE "1" brings the message.
TEST_F(AuditTables, RowTableInTheDatabaseIsPointedOut)
{
    struct Case {
        const char *row_type;
        bool warned;
    } cases[] = {{"1", true}, {"0", false}, {"", false}};
    for (const Case &c : cases) {
        ASSERT_NO_FATAL_FAILURE(g_co.recreate());   // the definition made afresh
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AUROWITYPE", c.row_type));
        // The first case logs the warning, and shown() would find it again in the later cases if
        // the log were kept.
        scr_log_clear();
        EXPECT_EQ(CreateAuditDictionary("mr_po_text          "), 1) << c.row_type;
        EXPECT_EQ(shown("Audit row table mr_po_texta keeps its rows in the database"), c.warned) << c.row_type;
    }
}

// Stores the row that switches a special event on or off, going straight to the file and past the
// table layer. It asserts inside, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop when it
// fails.
void put_special(const char *event, const char *column, char code, const char *notes = "")
{
    int h = dbi_open(path_of("AUFILESDD", "ceaucts.m").c_str(), 1, 0, 1);
    ASSERT_GE(h, 0);
    CeauctsRec r{};
    std::snprintf(r.event_name, sizeof r.event_name, "%s", event);
    std::snprintf(r.column_name, sizeof r.column_name, "%s", column);
    r.save_code[0] = code;
    std::snprintf(r.notes_type, sizeof r.notes_type, "%s", notes);
    char key[FILE_KEY_LEN + 1];
    CeauctsRec old;
    // An event has one row. If the read finds it, that row is rewritten, so a second call for the
    // same event replaces its code, column and notes type.
    if (dbi_read(h, 1, CeauctsRecKey1(key, event), 1, 1, &old, sizeof old) >= 0)
        ASSERT_GE(dbi_rewrt(h, &r, sizeof r, 0), 0);
    else
        ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0);
    dbi_close(h, 0);
}

TEST_F(AuditTables, SpecialEventsAreOnAsTheirRowSaysForTheWholeRun)
{
    ASSERT_NO_FATAL_FAILURE(put_special("OFF", "", 'N'));
    ASSERT_NO_FATAL_FAILURE(put_special("EVENT", "", 'E', "002"));
    ASSERT_NO_FATAL_FAILURE(put_special("VALUES", "no_column", 'C'));
    struct Case {
        const char *event;
        int on;
    } cases[] = {{"MISSING", 0}, {"OFF", 0}, {"EVENT", 1}, {"VALUES", 0}};
    for (const Case &c : cases) {
        AuditControlRow row{};
        // MISSING has no row and OFF says N, so both are off. VALUES asks for a column's value but
        // names a column that is not there, so it is off too and a message says why.
        EXPECT_EQ(SpecialEventOn(c.event, &row), c.on) << c.event;
        if (c.on) {
            EXPECT_EQ(row.codes[0][0], 'E');
            EXPECT_STREQ(row.notes[0], "002");
            // -1 means that no column is named. The unary plus hands the macro a plain value
            // instead of a reference to the field.
            EXPECT_EQ(+row.column, -1);
        }
    }
    EXPECT_TRUE(shown("names column no_column"));

    // Asked once a run: a changed row counts from the next run.
    ASSERT_NO_FATAL_FAILURE(put_special("OFF", "", 'R'));
    // Passing nullptr is enough for a caller who wants only the yes or no.
    EXPECT_EQ(SpecialEventOn("OFF", nullptr), 0);
    ResetAuditState();
    // R switches an event on just as E does.
    EXPECT_EQ(SpecialEventOn("OFF", nullptr), 1);
}

TEST_F(AuditTables, SpecialEventLeavesItsEventAndKeyRows)
{
    ASSERT_NO_FATAL_FAILURE(put_special("STOCKCHECK", "", 'E'));
    StockRec r = stock_row("P7", "checked");
    // FileAudit answers 0 here and also when the event is written below, so the answer does not
    // tell whether anything was audited. The event rows have to be counted.
    EXPECT_EQ(FileAudit("NOTONEVENT", 'S', 0, kStock, -1, &r), 0);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(FileAudit("STOCKCHECK", 'S', 0, kStock, -1, &r), 0);
    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].audit_event[0], 'S');
    EXPECT_EQ(ev[0].save_kind[0], 'E');
    EXPECT_STREQ(ev[0].event_name, "STOCKCHECK");
    std::vector<std::string> keys = rows_of("ceauktw.m", 85);
    ASSERT_EQ(keys.size(), 1u);
    AuditKeyRec k{};
    KeysCEAUK2(keys[0].data(), (char *)&k, 'I', 0);
    EXPECT_EQ(fieldtext::trimmed(k.parts[1]), "P7");
    EXPECT_STREQ(k.reference, ev[0].audit_reference);

    // The credit-limit override is an event of the sales order header, and
    // a saved value of it names one of that table's columns.
    ASSERT_NO_FATAL_FAILURE(put_special("OPCREDOVER", "", 'E'));
    char indicator = filedef[44].audit_ind;
    // The catalogue entry is shared by the whole program, so the indicator is changed only around
    // this one call and put back before the results are checked.
    filedef[44].audit_ind = '0';
    std::vector<char> order((size_t)FileRecordLength(44), '\0');
    EXPECT_EQ(FileAuditSpecial("OPCREDOVER", order.data()), 0);
    filedef[44].audit_ind = indicator;
    ev = events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_STREQ(ev[1].event_name, "OPCREDOVER");
    AuditControlRow row{};
    ASSERT_EQ(SpecialEventOn("OPCREDOVER", &row), 1);
    // The key filled in by SpecialEventOn() is laid out as a control row's key, so the functions
    // for control rows can read the table name from it, and below the column name too.
    EXPECT_EQ(fieldtext::trimmed(ExtractAuditTableName(row.key, TABLE_CEAUCTL)), FileDbt(44)->name);
    ASSERT_NO_FATAL_FAILURE(put_special("OPCREDOVER", FileDbt(44)->cols[1].name, 'C'));
    // The answer for OPCREDOVER was already asked for in this run, so the replaced row is seen
    // only after a reset.
    ResetAuditState();
    ASSERT_EQ(SpecialEventOn("OPCREDOVER", &row), 1);
    EXPECT_EQ(+row.column, 1);
    EXPECT_EQ(fieldtext::trimmed(ExtractAuditColumnName(row.key, TABLE_CEAUCTL)), FileDbt(44)->cols[1].name);
}

// The pieces of an operation's audit, called on their own: the key table
// of a table named, the value table of a column, an event row and a value.
TEST_F(AuditTables, EventValueAndKeyPiecesWorkOnTheirOwn)
{
    EXPECT_EQ(AuditKeyFileByName("st_stock"), TABLE_CEAUKTW);   // warehouse and product
    EXPECT_EQ(AuditKeyFileByName("no_such_table"), -1);

    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    ResetAuditState();
    int h = FileHandle(kStock, 2);
    ASSERT_GE(h, 0);
    AssociateHandle(h, kStock);
    ASSERT_EQ(LoadAuditControl(kStock), 1);
    EXPECT_EQ(HandleHasAuditControl(h), 1);
    int text_handle = FileHandle(kText, 2);   // no control rows
    ASSERT_GE(text_handle, 0);
    AssociateHandle(text_handle, kText);
    EXPECT_EQ(HandleHasAuditControl(text_handle), 0);
    // A number that the table layer never gave out as a handle must answer 0.
    EXPECT_EQ(HandleHasAuditControl(h + 1000), 0);   // not a handle of the layer

    int long_desc = -1, text = -1;
    ASSERT_TRUE(FindColumn(FileDbt(kStock), "long_desc", nullptr, &long_desc));
    ASSERT_TRUE(FindColumn(FileDbt(kText), "text", nullptr, &text));
    CeaueveRec ev{};
    // The saved-value flags lie side by side from few_char_saved on, and all five start as 'N'.
    std::memset(ev.few_char_saved, 'N', 5);
    ev.audit_event[0] = 'C';
    ev.save_kind[0] = 'C';
    int sum = 0;
    // Besides naming the value table the call adds to sum and sets that table's flag, here the
    // second one, which turns NNNN into NYNN.
    EXPECT_EQ(AuditValueTable(kStock, long_desc, &sum, &ev), TABLE_CEAUVM);
    EXPECT_EQ(sum, 239);
    EXPECT_EQ(std::string(ev.few_char_saved, 4), "NYNN");
    // A column too wide for the value tables answers 0, turns the event's kind to R and leaves sum
    // alone.
    EXPECT_EQ(AuditValueTable(kText, text, &sum, &ev), 0);   // 300 characters: rows, not values
    EXPECT_EQ(ev.save_kind[0], 'R');
    EXPECT_EQ(sum, 239);

    // The call for the wide column changed the kind to R, and the event written next is to be one
    // of saved values.
    ev.save_kind[0] = 'C';
    // Success is -1. The call also puts the new reference into ev, which WriteValueRow() needs
    // below, so the event has to be written first.
    ASSERT_EQ(WriteAuditEvent("", 0, kStock, sum, &ev), -1);
    std::vector<CeaueveRec> written = events();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].audit_event[0], 'C');
    EXPECT_EQ(written[0].key_table[0], '2');
    EXPECT_STREQ(written[0].audit_reference, ev.audit_reference);
    EXPECT_FALSE(fieldtext::trimmed(ev.audit_reference).empty());

    StockRec before = stock_row("P1", "the description before the change");
    StockRec after = stock_row("P1", "the description after the change");
    // The new record is passed before the old one. They end up in value and previous, in that
    // order.
    ASSERT_EQ(WriteValueRow(kStock, &ev, &after, &before, long_desc), -1);
    std::vector<std::string> values = rows_of("ceauvm.m", 195);
    ASSERT_EQ(values.size(), 1u);
    AuditValueRec v{};
    KeysCEAUV(values[0].data(), (char *)&v, 'I', 0);
    XferCEAUVM(values[0].data(), (char *)&v, 'I');
    EXPECT_EQ(fieldtext::trimmed(v.reference), fieldtext::trimmed(ev.audit_reference));
    EXPECT_EQ(fieldtext::trimmed(v.column), "long_desc");
    EXPECT_EQ(fieldtext::trimmed(v.value), "the description after the change");
    EXPECT_EQ(fieldtext::trimmed(v.previous), "the description before the change");

    // A reference reserved before (when notes were asked) is the event's.
    CeaueveRec reserved{};
    std::memset(reserved.few_char_saved, 'N', 5);
    reserved.audit_event[0] = 'A';
    // A reference that is already filled in is kept, whereas the blank one above was given a new
    // number.
    std::snprintf(reserved.audit_reference, sizeof reserved.audit_reference, "RESERVED0001");
    ASSERT_EQ(WriteAuditEvent("", 0, kStock, 0, &reserved), -1);
    EXPECT_STREQ(events().back().audit_reference, "RESERVED0001");
}

TEST_F(AuditTables, SpecialEventDescriptionNamesItsTable)
{
    AuditEventDescription d;
    AuditEventDesc("OPCREDOVER", &d);
    EXPECT_STREQ(d.description, "Sales order let past the customer's credit limit");
    EXPECT_STREQ(d.table_name, FileDbt(44)->name);   // the sales order header
    EXPECT_STRNE(d.table_name, "");
    EXPECT_STREQ(d.flag_1, "N");
    EXPECT_STREQ(d.row_flag, "Y");
    // The same description is used again on purpose: for an event without a description of its
    // own, the table name and row flag left from OPCREDOVER must be cleared.
    AuditEventDesc("OTHER", &d);
    EXPECT_EQ(d.table_name[0], '\0');
    EXPECT_EQ(d.row_flag[0], '\0');
}

// Marking for duplicate-key auditing: a table gets the indicator '0' when its
// key fits an audit key table, but a dictionary table that two catalogue
// entries share (578 and 597 both keep "prpjx1.m") gets it through neither.
TEST_F(AuditTables, MarkingLeavesADictionaryTableOfTwoEntriesUnaudited)
{
    // Marking can change the indicator of many catalogue entries, so all of them are kept. The
    // assertions that could leave the test early stand before the first change.
    std::vector<char> kept(FILEDEF_COUNT);
    for (int f = 0; f < FILEDEF_COUNT; ++f) kept[(size_t)f] = filedef[f].audit_ind;
    const int shared[] = {578, 597};
    ASSERT_STREQ(FileName(shared[0]), FileName(shared[1]));
    int fits = 0;
    ASSERT_EQ(AuditKeyTableFits('0', FindPrimaryKey(FileDbt(shared[0]), "test"), &fits), -1);
    ASSERT_EQ(fits, 1);   // alone, its key would be audited
    // Both entries and the stock table start without an indicator, so whatever they hold
    // afterwards was put there by the marking.
    for (int f : shared) filedef[f].audit_ind = 0;
    filedef[kStock].audit_ind = 0;
    SetDupAuditKeyTables();
    // The three results are copied out first, because the restoring loop that follows overwrites
    // them.
    const char stock = filedef[kStock].audit_ind, first = filedef[shared[0]].audit_ind,
               second = filedef[shared[1]].audit_ind;
    for (int f = 0; f < FILEDEF_COUNT; ++f) filedef[f].audit_ind = kept[(size_t)f];
    EXPECT_EQ(stock, '0');
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
}

} // namespace
