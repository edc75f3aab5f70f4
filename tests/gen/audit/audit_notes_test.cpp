// The operator's notes on an audited change: given, abandoned, required,
// never asked inside a transaction, and at a real terminal.
#include <tuple>

#include "fieldtext.h"
#include "audit_company.h"
#include "narrative.h"
#include "suite_company.h"
#include "tmux_session.h"

namespace {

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
        return read_stock("P1", &r) ? fieldtext::trimmed(r.long_desc) : "(missing)";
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
    EXPECT_EQ(fieldtext::trimmed(std::string(notes[0].column_name, 20).c_str()), "long_desc");
    EXPECT_EQ(std::string(notes[0].notes_type, 3), "001");
    std::string text(notes[0].notes_text, sizeof notes[0].notes_text);
    EXPECT_EQ(fieldtext::trimmed(text.substr(0, 60).c_str()), "priced again");
    EXPECT_EQ(fieldtext::trimmed(text.substr(61).c_str()), "by the supplier");
    EXPECT_EQ(description(), "after");
}

TEST_F(AuditNotes, NotesCodeMustBeOneOfItsType)
{
    NarrativeTypeRec type{};
    std::snprintf(type.type, sizeof type.type, "001");
    std::snprintf(type.code_format, sizeof type.code_format, "U10");
    NarrativeCodeRec code{};
    std::snprintf(code.key, sizeof code.key, "%-3.3s%-10.10s", "001", "PRICE");
    std::snprintf(code.description, sizeof code.description, "Price changed");
    for (auto [file, row, size] : {std::tuple{TABLE_CENATYPE, (const void *)&type, (int)sizeof type},
                                   std::tuple{TABLE_CENACODE, (const void *)&code, (int)sizeof code}}) {
        int h = dbi_open((std::string(FilePrefix(file)) + FileName(file)).c_str(), 1, 0, 1);
        ASSERT_GE(h, 0);
        ASSERT_GE(dbi_write(h, row, size, 0), 0);
        dbi_close(h, 0);
    }
    ResetNarrativeCaches();
    // An unknown code is refused and entered again; a known one is taken.
    scr_script_push("=WRONG,=,F9,Return,=PRICE,F9");
    ASSERT_EQ(change_description("after"), 1);
    EXPECT_EQ(scr_script_left(), 0);
    std::vector<CeaunotRec> notes = notes_rows();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(std::string(notes[0].notes_code, 10).c_str()), "PRICE");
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
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AUFORCENOT", "YES"));
    // F1 is refused while someone is there to give the notes.
    scr_script_push("F1,Return,=,=forced,F9");
    ASSERT_EQ(change_description("after"), 1);
    EXPECT_TRUE(shown("That key cannot be used here"));
    ASSERT_EQ(notes_rows().size(), 1u);

    // Nobody left to answer, from the start or once the scripted keys run
    // out on the screen: refused at once instead of waiting for ever.
    for (const char *keys : {"", "F1,Return"}) {
        scr_script_push(keys);
        scr_log_clear();
        EXPECT_EQ(change_description("refused"), 0) << keys;
        EXPECT_TRUE(shown("Notes must be given")) << keys;
        EXPECT_EQ(description(), "after") << keys;
    }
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
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AUFORCENOT", "YES"));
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
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AU_ON", "YES"));
        ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "NCNN", "001"));
        StockRec r = stock_row("P1", "before");
        ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    }
    void TearDown() override
    {
        testco::drop_suite_company(g_co);
        tmuxs::Tmux::TearDown();
    }
};

TEST_F(AuditNotesTerminal, OperatorTakesHisTimeWhileOthersWrite)
{
    std::string out = dir_ + "/answer.txt";
    std::string args = "'" + std::string(Get_wdname()) + "' '" + Get_mdpath() + "' after " + out;
    FileCloseAllSlots();
    dbi_close(-1, 0);
    ASSERT_NO_FATAL_FAILURE(start_program("audit_notes_tmuxprog", args));
    ASSERT_TRUE(shows("A row of st_stock is being changed")) << pane();
    EXPECT_TRUE(on_screen("Old value: before"));

    // Were the operator's wait inside the change's transaction, this write
    // would find the database locked.
    setenv("ORDFEED_DB_BUSY_MS", "1000", 1);
    StockRec other = stock_row("P2", "written meanwhile");
    EXPECT_EQ(FileWrite(kStock, 2, &other, 0), 1);
    unsetenv("ORDFEED_DB_BUSY_MS");
    FileCloseAllSlots();
    dbi_close(-1, 0);

    keys("Enter");
    keys("-l 'checked by phone'");
    keys("Enter F9");
    EXPECT_EQ(first_line(out), "rewrite 1") << pane();
    StockRec r;
    ASSERT_TRUE(read_stock("P1", &r));
    EXPECT_EQ(fieldtext::trimmed(r.long_desc), "after");
    std::vector<CeaunotRec> notes = notes_rows();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(std::string(notes[0].notes_text, 60).c_str()), "checked by phone");
}

} // namespace
