// The table layer's audit rows over a fresh company: which operations leave
// them, what they hold, and that a change and its audit rows stand or fall
// together.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audit_services.h"
#include "cwin.h"
#include "aurecs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fileaudit.h"
#include "filea.h"
#include "mrrecs.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "sysrecs.h"
#include "temp_company.h"
#include "tmux_session.h"

namespace {

constexpr int kStock = TABLE_STOCK, kText = TABLE_MRPOTEXT;

testco::TempCompany g_co;

std::string trim(const char *text)
{
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string path_of(const char *dirkey, const char *file) { return buildpath(dirkey, file); }

void put_system_key(const char *name, const char *value)
{
    int h = dbi_open("sysdir.m", 1, 0, 1);
    ASSERT_GE(h, 0);
    SysdirRec r{};
    std::snprintf(r.key_name, sizeof r.key_name, "%s", name);
    std::snprintf(r.key_value, sizeof r.key_value, "%s", value);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", name);
    SysdirRec old;
    if (dbi_read(h, 1, key, 1, 1, &old, sizeof old) >= 0) dbi_rewrt(h, &r, sizeof r, 0);
    else ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0);
    dbi_close(h, 0);
}

// A control row: table, column, save codes for add, change, delete, batch,
// and the notes type asked for on each of those events.
void put_control(const char *table, const char *column, const char *codes, const char *notes = "   ")
{
    int h = dbi_open(path_of("AUFILESDD", "ceauctl.m").c_str(), 1, 0, 1);
    ASSERT_GE(h, 0);
    CeauctlRec r{};
    std::snprintf(r.table_name, sizeof r.table_name + 1, "%-20.20s", table);
    std::snprintf(r.column_name, sizeof r.column_name, "%-20.20s", column);
    char *code_fields[] = {r.add_code, r.change_code, r.delete_code, r.batch_code};
    for (int i = 0; i < 4; ++i) code_fields[i][0] = codes[i];
    for (char *n : {r.add_notes, r.change_notes, r.delete_notes, r.batch_notes}) std::snprintf(n, 4, "%-3.3s", notes);
    ASSERT_GE(dbi_write(h, &r, sizeof r, 0), 0);
    dbi_close(h, 0);
}

// Every row of an audit table, as stored.
std::vector<std::string> rows_of(const char *file, int reclen)
{
    std::vector<std::string> rows;
    int h = dbi_open(path_of("AUFILESDD", file).c_str(), 0, 0, 1);
    if (h < 0) return rows;
    char key[FILE_KEY_LEN + 1] = "";
    std::vector<char> row((size_t)reclen);
    for (int st = dbi_read(h, 4, key, 1, 0, row.data(), reclen); st >= 0;
         st = dbi_read(h, 2, key, 1, 0, row.data(), reclen))
        rows.emplace_back(row.data(), row.size());
    dbi_close(h, 0);
    return rows;
}

std::vector<CeaueveRec> events()
{
    std::vector<CeaueveRec> out;
    for (const std::string &r : rows_of("ceaueve.m", sizeof(CeaueveRec))) {
        CeaueveRec e;
        std::memcpy(&e, r.data(), sizeof e);
        out.push_back(e);
    }
    return out;
}

StockRec stock_row(const char *product, const char *long_desc)
{
    StockRec r{};
    std::memcpy(r.warehouse, "01", 2);
    std::snprintf(r.product, sizeof r.product, "%s", product);
    std::snprintf(r.long_desc, sizeof r.long_desc, "%s", long_desc);
    return r;
}

bool read_stock(const char *product, StockRec *r)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-2.2s%-20s", "01", product);
    return FileRead(kStock, 2, 'D', 1, key, 1, r, 0) == 1;
}

class AuditHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-audit"));
        ASSERT_NO_FATAL_FAILURE(put_system_key("AU_ON", "YES"));
        filedef[kStock].audit_ind = '0';
        filedef[kText].audit_ind = '0';
        ResetAuditState();
    }
    void TearDown() override
    {
        if (dbi_in_transaction()) dbi_abortx();
        FileCloseAllSlots();
        CloseAuditRowHandle(kText);
        dbi_close(-1, 0);
        ResetAuditState();
        filedef[kStock].audit_ind = 0;
        filedef[kText].audit_ind = 0;
        Seterrcode(NOERROR);
        g_co.remove();
    }
    void open_stock()
    {
        int h = FileHandle(kStock, 2);
        ASSERT_GE(h, 0);
        AssociateHandle(h, kStock);
    }
};

TEST_F(AuditHooks, AuditOffWritesNoAuditRow)
{
    ASSERT_NO_FATAL_FAILURE(put_system_key("AU_ON", "NO"));
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    ResetAuditState();
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P1", "first");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    EXPECT_TRUE(events().empty());
}

TEST_F(AuditHooks, RewriteThatMovesThePrimaryKeyIsADeleteAndAnAdd)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "EEEE"));
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("OLD", "text");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    ASSERT_TRUE(read_stock("OLD", &r));
    std::snprintf(r.product, sizeof r.product, "NEW");
    ASSERT_EQ(FileRewrite(kStock, 2, &r), 1);

    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(std::string(1, ev[1].audit_event[0]) + ev[2].audit_event[0], "DA");
    std::vector<std::string> keys = rows_of("ceauktw.m", 85);
    std::set<std::string> products;
    for (std::string &row : keys) {
        AuditKeyRec k{};
        KeysCEAUK2(row.data(), (char *)&k, 'I', 0);
        EXPECT_EQ(trim(k.table_name), "st_stock");
        products.insert(trim(k.parts[1]) + "@" + k.reference);
    }
    std::set<std::string> expected = {"OLD@" + std::string(ev[0].audit_reference),
                                      "OLD@" + std::string(ev[1].audit_reference),
                                      "NEW@" + std::string(ev[2].audit_reference)};
    EXPECT_EQ(products, expected);
}

TEST_F(AuditHooks, ChangedLongTextIsOneValueRowWithBothValues)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "NCNN"));
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P1", "a forty character description, before it");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    EXPECT_TRUE(events().empty());   // adds are not audited by this control
    ASSERT_TRUE(read_stock("P1", &r));
    std::snprintf(r.long_desc, sizeof r.long_desc, "a forty character description, after it");
    ASSERT_EQ(FileRewrite(kStock, 2, &r), 1);

    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].audit_event[0], 'C');
    EXPECT_EQ(ev[0].save_kind[0], 'C');
    EXPECT_EQ(ev[0].many_char_saved[0], 'Y');
    EXPECT_EQ(ev[0].few_char_saved[0], 'N');
    std::vector<std::string> values = rows_of("ceauvm.m", 195);
    ASSERT_EQ(values.size(), 1u);
    AuditValueRec v{};
    KeysCEAUV(values[0].data(), (char *)&v, 'I', 0);
    XferCEAUVM(values[0].data(), (char *)&v, 'I');
    EXPECT_STREQ(v.reference, ev[0].audit_reference);
    EXPECT_EQ(trim(v.column), "long_desc");
    EXPECT_STREQ(v.value, "a forty character description, after it");
    EXPECT_STREQ(v.previous, "a forty character description, before it");
}

TEST_F(AuditHooks, ChangedWideColumnSavesTheOldAndNewRows)
{
    ASSERT_EQ(CreateAuditDictionary("mr_po_text          "), 1);
    ASSERT_EQ(CreateAuditRowTable("mr_po_text          "), 1);
    ASSERT_NO_FATAL_FAILURE(put_control("mr_po_text", "text", "NCNN"));
    int h = FileHandle(kText, 2);
    ASSERT_GE(h, 0);
    AssociateHandle(h, kText);
    MrpotextRec r{};
    std::snprintf(r.text_key, sizeof r.text_key, "T1");
    std::snprintf(r.text, sizeof r.text, "%s", std::string(300, 'x').c_str());
    ASSERT_EQ(FileWrite(kText, 2, &r, 0), 1);
    char key[FILE_KEY_LEN + 1] = "T1";
    ASSERT_EQ(FileRead(kText, 2, 'D', 1, key, 1, &r, 0), 1);
    r.text[299] = 'y';
    ASSERT_EQ(FileRewrite(kText, 2, &r), 1);

    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].save_kind[0], 'R');
    TableDescription *desc = db_describe("mr_po_texta", 0);
    ASSERT_NE(desc, nullptr);
    int row_table = dbi_open(buildpath(desc->location, desc->descriptor), 0, 0, 1);
    int reclen = desc->reclen;
    db_undescribe(desc);
    ASSERT_GE(row_table, 0);
    std::vector<char> row((size_t)reclen);
    std::string letters;
    char k[FILE_KEY_LEN + 1] = "";
    for (int st = dbi_read(row_table, 4, k, 1, 0, row.data(), reclen); st >= 0;
         st = dbi_read(row_table, 2, k, 1, 0, row.data(), reclen)) {
        EXPECT_EQ(std::string(row.data(), AUDIT_REF_LEN), ev[0].audit_reference);
        letters += row[AUDIT_REF_LEN];
        EXPECT_EQ(row[AUDIT_ROW_HEADER + 21 + 299], row[AUDIT_REF_LEN] == 'C' ? 'y' : 'x');
    }
    dbi_close(row_table, 0);
    EXPECT_EQ(letters, "CP");
}

TEST_F(AuditHooks, ControlRowsRefusedAndBatchInsideABatch)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "CCNN"));
    EXPECT_EQ(LoadAuditControl(kStock), 0);   // "audit_all_bad_save"
    ResetAuditState();
    ASSERT_NO_FATAL_FAILURE(put_control("mr_po_text", "ALL", "EEEE"));
    ASSERT_GT(LoadAuditControl(kText), 0);
    SetSuperAuditRef(kText, "000000000001");
    Seterrcode(NOERROR);
    EXPECT_EQ(FileAudit("CLEARDOWN", 'B', 1, kText, -1, nullptr), -1);   // "audit_super_nested"
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_TRUE(events().empty());
}

TEST_F(AuditHooks, FailedAuditRowTakesItsChangeBack)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", "REEE"));   // rows, but no row table
    ASSERT_NO_FATAL_FAILURE(open_stock());
    StockRec r = stock_row("P9", "kept?");
    EXPECT_EQ(FileWrite(kStock, 2, &r, 0), 0);
    EXPECT_FALSE(read_stock("P9", &r));
    EXPECT_TRUE(events().empty());

    // Inside the caller's transaction the failure is the caller's to roll back.
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_EQ(FileWrite(kStock, 2, &r, 0), 0);
    dbi_abortx();
    EXPECT_FALSE(read_stock("P9", &r));
    EXPECT_TRUE(events().empty());
}

TEST_F(AuditHooks, RowImagesOfATableTheUserCannotReadAreNotShown)
{
    StockRec r = stock_row("P1", "image");
    EXPECT_EQ(AuditRowImageVisible(kStock, (const char *)&r), 1);
    EXPECT_EQ(AuditRowImageVisible(kStock, nullptr), 0);
    std::string path = std::string(FilePrefix(kStock)) + FileName(kStock);
    ASSERT_GE(dbi_drop(path.c_str(), 0, 0), 0);
    EXPECT_EQ(AuditRowImageVisible(kStock, (const char *)&r), 0);
}

// ---- operator notes ----

std::vector<CeaunotRec> notes_rows()
{
    std::vector<CeaunotRec> out;
    for (const std::string &r : rows_of("ceaunot.m", 170)) {
        CeaunotRec n;
        std::memcpy(&n, r.data(), sizeof n);
        out.push_back(n);
    }
    return out;
}

class AuditNotes : public AuditHooks {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        ASSERT_NO_FATAL_FAILURE(AuditHooks::SetUp());
        scr_reset();
        scr_script_push("");
        scr_log_clear();
        ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "NCNN", "001"));
        ASSERT_NO_FATAL_FAILURE(open_stock());
        StockRec r = stock_row("P1", "before");
        ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);   // adds ask for nothing
    }
    void TearDown() override
    {
        scr_reset();
        AuditHooks::TearDown();
    }
    // Rewrites the description of P1; the operation's answer.
    int change_description(const char *text)
    {
        StockRec r;
        if (!read_stock("P1", &r)) return -1;
        std::snprintf(r.long_desc, sizeof r.long_desc, "%s", text);
        return FileRewrite(kStock, 2, &r);
    }
    std::string description()
    {
        StockRec r;
        return read_stock("P1", &r) ? trim(r.long_desc) : "(missing)";
    }
    bool shown(const char *text) { return scr_log_find(text, 0) >= 0; }
};

TEST_F(AuditNotes, NotesGivenAreWrittenWithTheChange)
{
    // Code left blank, two lines of text, accepted.
    scr_script_push("=,=priced again,=by the supplier,F9");
    ASSERT_EQ(change_description("after"), 1);
    EXPECT_TRUE(shown("A row of st_stock is being changed")) << "no notes screen";
    EXPECT_TRUE(shown("Old value: before"));
    EXPECT_EQ(scr_script_left(), 0);
    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].notes_asked[0], 'Y');
    std::vector<CeaunotRec> notes = notes_rows();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(std::string(notes[0].audit_reference, AUDIT_REF_LEN), ev[0].audit_reference);
    EXPECT_EQ(trim(std::string(notes[0].column_name, 20).c_str()), "long_desc");
    EXPECT_EQ(std::string(notes[0].notes_type, 3), "001");
    std::string text(notes[0].notes_text, sizeof notes[0].notes_text);
    EXPECT_EQ(trim(text.substr(0, 60).c_str()), "priced again");
    EXPECT_EQ(trim(text.substr(61).c_str()), "by the supplier");
    EXPECT_EQ(description(), "after");
}

TEST_F(AuditNotes, AbandonedOrBlankNotesLeaveTheChangeWithoutNotes)
{
    struct Case {
        const char *keys, *why;
    } cases[] = {
        {"F1", "abandoned"},
        {"F9,Return,F1", "blank notes refused, then abandoned"},
        {"", "no operator: the screen is not waited on"},
    };
    int n = 0;
    for (const Case &c : cases) {
        scr_script_push(c.keys);
        std::string text = "after " + std::to_string(++n);
        EXPECT_EQ(change_description(text.c_str()), 1) << c.why;
        EXPECT_EQ(description(), text) << c.why;
        EXPECT_EQ(scr_script_left(), 0) << c.why;
    }
    EXPECT_TRUE(shown("Give a notes code or a line of notes"));
    EXPECT_EQ(events().size(), 3u);
    EXPECT_TRUE(notes_rows().empty());
}

TEST_F(AuditNotes, RequiredNotesCannotBeAbandonedAndWithoutAnOperatorRefuseTheChange)
{
    ASSERT_NO_FATAL_FAILURE(put_system_key("AUFORCENOT", "YES"));
    // F1 is refused while someone is there to give the notes.
    scr_script_push("F1,Return,=,=forced,F9");
    ASSERT_EQ(change_description("after"), 1);
    EXPECT_TRUE(shown("That key cannot be used here"));
    ASSERT_EQ(notes_rows().size(), 1u);

    // Nobody left to answer: refused at once instead of waiting for ever.
    scr_log_clear();
    EXPECT_EQ(change_description("refused"), 0);
    EXPECT_TRUE(shown("Notes must be given"));
    EXPECT_EQ(description(), "after");
    EXPECT_EQ(events().size(), 1u);
    EXPECT_EQ(notes_rows().size(), 1u);
}

// Inside the caller's transaction nobody is asked: the transaction may hold
// the database's write lock, and no one may wait on an operator while it does.
TEST_F(AuditNotes, InsideTheCallersTransactionNotesAreNeverAsked)
{
    scr_script_push("=,=never read,F9");
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_EQ(change_description("in transaction"), 1);
    ASSERT_GE(dbi_commitx(), 0);
    EXPECT_EQ(scr_script_left(), 3);
    EXPECT_FALSE(shown("is being changed"));
    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].notes_asked[0], 'N');

    // Required notes that cannot be asked refuse the change, and the caller's
    // rollback takes what it wrote before.
    ASSERT_NO_FATAL_FAILURE(put_system_key("AUFORCENOT", "YES"));
    ASSERT_GE(dbi_beginx(), 0);
    StockRec other = stock_row("P2", "same transaction");
    ASSERT_EQ(FileWrite(kStock, 2, &other, 0), 1);
    EXPECT_EQ(change_description("refused"), 0);
    EXPECT_TRUE(shown("must be given, and no operator can give them here"));
    dbi_abortx();
    EXPECT_EQ(description(), "in transaction");
    EXPECT_FALSE(read_stock("P2", &other));
    EXPECT_EQ(events().size(), 1u);
    EXPECT_TRUE(notes_rows().empty());
}

TEST_F(AuditNotes, BatchAsksWhetherEachRowGetsNotes)
{
    struct Case {
        const char *keys;
        int answer;
    } cases[] = {{"=Y,F9", 1}, {"=N,F9", 0}, {"=Y,F1", 0}, {"=X,F9,Return,=Y,F9", 1}, {"", 0}};
    for (const Case &c : cases) {
        scr_script_push(c.keys);
        EXPECT_EQ(AuditSubNotes("CLEARDOWN", 'B', kStock, "000000000042"), c.answer) << c.keys;
        EXPECT_EQ(scr_script_left(), 0) << c.keys;
    }
    EXPECT_TRUE(shown("Start of a batch"));
}

// At a real terminal the notes screen waits for the operator with no
// transaction open: another process writes to the company meanwhile.
class AuditNotesTerminal : public tmuxs::Tmux {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(tmuxs::Tmux::SetUp());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-audit-tmux"));
        ASSERT_NO_FATAL_FAILURE(put_system_key("AU_ON", "YES"));
        ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "NCNN", "001"));
        StockRec r = stock_row("P1", "before");
        ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        dbi_close(-1, 0);
        g_co.remove();
        tmuxs::Tmux::TearDown();
    }
};

TEST_F(AuditNotesTerminal, OperatorTakesHisTimeWhileOthersWrite)
{
    std::string prog = std::string(ORDFEED_BINARY_DIR) + "/tests/audit_notes_tmuxprog";
    ASSERT_TRUE(std::filesystem::exists(prog)) << prog;
    std::string out = dir_ + "/answer.txt";
    std::string cmd = "env ORDFEED_HOME=" + std::string(ORDFEED_SOURCE_DIR) + " " + prog + " '" + Get_wdname() +
                      "' '" + Get_mdpath() + "' after " + out;
    FileCloseAllSlots();
    dbi_close(-1, 0);
    ASSERT_EQ(std::system((tmux("-f /dev/null new-session -d -s scr -x 80 -y 24 \"") + cmd + "\"").c_str()), 0);
    ASSERT_TRUE(shows("A row of st_stock is being changed")) << pane();
    EXPECT_NE(pane().find("Old value: before"), std::string::npos) << pane();

    // Were the operator's wait inside the change's transaction, this write
    // would find the database locked.
    setenv("ORDFEED_DB_BUSY_MS", "1000", 1);
    StockRec other = stock_row("P2", "written meanwhile");
    EXPECT_EQ(FileWrite(kStock, 2, &other, 0), 1);
    unsetenv("ORDFEED_DB_BUSY_MS");
    FileCloseAllSlots();
    dbi_close(-1, 0);

    tmuxs::run(tmux("send-keys -t scr Enter"));
    tmuxs::run(tmux("send-keys -t scr -l 'checked by phone'"));
    tmuxs::run(tmux("send-keys -t scr Enter F9"));
    EXPECT_EQ(first_line(out), "rewrite 1") << pane();
    StockRec r;
    ASSERT_TRUE(read_stock("P1", &r));
    EXPECT_EQ(trim(r.long_desc), "after");
    std::vector<CeaunotRec> notes = notes_rows();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(trim(std::string(notes[0].notes_text, 60).c_str()), "checked by phone");
}

} // namespace
