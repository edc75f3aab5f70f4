// The BOM and route alternatives screens with scripted keys, the route a
// works order uses, the copy of a route and of its operation lists, the
// merge table of BOM lines and the pattern browse, on both backends; kills
// and two processes at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bmalts.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "stock_company.h"
#include "stock_rows.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "wsroutes.h"

namespace {

std::string pad(const std::string &text, size_t width) { return text + std::string(width - text.size(), ' '); }
std::string item() { return pad("W1ASSY", 22); }
std::string alt(const char *variant, const char *name) { return std::string(variant) + pad(name, 20); }

// The rows of a table in key order, as "key=text" of the first column.
template <class Rec, class Text>
std::vector<std::string> rows_of(int table, Text text)
{
    std::vector<std::string> all;
    const int h = dbi_open(stockrows::path(table).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return all;
    char k[FILE_KEY_LEN + 1] = "";
    Rec row;
    for (int m = DBI_READ_F; ARead(h, m, k, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N)
        all.push_back(fieldtext::trimmed(k) + "=" + text(row));
    dbi_close(h, 0);
    return all;
}

class AltScreens : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Item W1/ASSY: a supersession, an inactive plain alternative and an
        // active one; another assembly's BOM and route; the route's own
        // alternatives the same way.
        testco::seed_rows("[bmaltx.m]\nassembly,variant,alt_name,item,start_date,end_date,active\n"
                          "W1ASSY,01,SUPER,W1ASSY,010000,,Y\n"
                          "W1ASSY,03,ASLEEP,W1ASSY,999999,,n\n"
                          "W1ASSY,04,PLAINA,W1ASSY,999999,,Y\n"
                          "[bmalth.m]\nvariant,alt_name,description\n01,SUPER,Super\n03,ASLEEP,Asleep\n"
                          "04,PLAINA,Plain A\n07,LOOSE,Loose\n"
                          "[bmassh.m]\nwarehouse,product,description\nW1,ASSY,Own\nW1,OTHER,Other\n"
                          "[wsaltrx.m]\nroute_item,variant,alt_name,item,start_date,end_date,active\n"
                          "W1ASSY,01,RSUPER,W1ASSY,010000,,Y\n"
                          "W1ASSY,04,RPLAIN,W1ASSY,999999,,Y\n"
                          "[wsaltrh.m]\nvariant,alt_name,description\n01,RSUPER,Route super\n04,RPLAIN,Route plain\n"
                          "[wsrouth.m]\nwarehouse,product,description\nW1,OTHER,Other route\n");
    }
    static bool popped(const char *id) { return fakekeys::popped(id); }
};

// Each way out of the BOM screen: its answer, the key and flag it hands
// back, and the pop-up that sent the operator back first.
TEST_P(AltScreens, TheBomScreenAnswersAsTheOperatorChooses)
{
    const struct {
        const char *keys, *supersession;
        bool xref;
        char answer;
        std::string key;
        int master;
        const char *popup;
    } cases[] = {
        {"F9", "", true, 'N', item(), 1, nullptr},
        {"F9", "01SUPER", true, 'S', alt("01", "SUPER"), 0, nullptr},
        {"=W1,=OTHER,=PLAINA,=04,F9,RETURN,F1", "", true, 0, "", 0, "not_both"},
        {"=W1,=ASSY,F9,RETURN,F1", "", true, 0, "", 0, "same_alt_assembly"},
        {"=W1,=NONE,F9,RETURN,F1", "", true, 0, "", 0, "no_master_assembly"},
        {"=W1,=OTHER,F9", "", true, 'M', pad("W1OTHER", 22), 1, nullptr},
        {"RETURN,RETURN,=SUPER,=01,F9,RETURN,F1", "", true, 0, "", 0, "super_not_allowed"},
        {"RETURN,RETURN,=ASLEEP,=03,F9,RETURN,F1", "", true, 0, "", 0, "alt_not_active"},
        {"RETURN,RETURN,=LOOSE,=07,F9,RETURN,F1", "", true, 0, "", 0, "no_cross_ref"},
        {"RETURN,RETURN,=LOOSE,=07,F9", "", false, 'A', alt("07", "LOOSE"), 0, nullptr},
        {"RETURN,RETURN,=PLAINA,=04,F9", "", true, 'A', alt("04", "PLAINA"), 0, nullptr},
        {"RETURN,RETURN,=O'N;DROP,=0',F9,RETURN,F1", "", false, 0, "", 0, "no_alternative"},
        // F2 on the alternative lists the item's plain alternatives; the
        // row chosen (the active one, after the inactive one) is taken.
        {"RETURN,RETURN,F2,DOWN,F9", "", true, 'A', alt("04", "PLAINA"), 0, nullptr},
        {"RETURN,RETURN,F2,F1,F1", "", true, 0, "", 0, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.xref ? " (cross-reference)" : ""));
        scr_log_clear();
        scr_script_push(c.keys);
        char key[23] = "unchanged";
        int master = -1;
        BmalthRec header;
        std::memset(&header, 0, sizeof header);
        BmaltxRec xref;
        std::memset(&xref, 'x', sizeof xref);
        const char answer =
            BmAltScreen(item().c_str(), key, &master, &header, c.xref ? &xref : nullptr, c.supersession, 1, 1);
        EXPECT_EQ(answer, c.answer);
        if (c.answer) {
            EXPECT_EQ(std::string(key), c.key);
            EXPECT_EQ(master, c.master);
        } else {
            EXPECT_STREQ(key, "unchanged") << "abandoned: nothing handed back";
        }
        if (c.popup) { EXPECT_TRUE(popped(c.popup)); }
        if (c.answer == 'A') {
            EXPECT_EQ(fieldtext::trimmed(header.alt_name), fieldtext::trimmed(c.key.substr(2).c_str()));
            if (c.xref) { EXPECT_EQ(fieldtext::trimmed(xref.alt_name), "PLAINA") << "the item's row handed back"; }
        }
        EXPECT_EQ(scr_script_left(), 0) << "every scripted key used";
    }
}

// The route screen: the same refusals over the routes; with nothing
// entered the decision without a screen answers.
TEST_P(AltScreens, TheRouteScreenDecidesWhenNothingIsEntered)
{
    const struct {
        const char *keys, *supersession, *given;
        char answer;
        std::string key;
        const char *popup;
    } cases[] = {
        {"F9", "", "", 'N', item(), nullptr},
        {"F9", "", "W1OTHER", 'M', pad("W1OTHER", 22), nullptr},
        {"F9", "", "04RPLAIN", 'A', alt("04", "RPLAIN"), nullptr},
        {"F9", "01RSUPER", "", 'S', alt("01", "RSUPER"), nullptr},
        {"=W1,=OTHER,F9", "", "", 'M', pad("W1OTHER", 22), nullptr},
        {"=W1,=NONE,F9,RETURN,F1", "", "", 0, "", "no_master_route"},
        {"RETURN,RETURN,=RSUPER,=01,F9,RETURN,F1", "", "", 0, "", "super_not_allowed"},
        {"RETURN,RETURN,=RPLAIN,=04,F9", "", "", 'A', alt("04", "RPLAIN"), nullptr},
        {"RETURN,RETURN,=NOPE,=09,F9,RETURN,F1", "", "", 0, "", "no_cross_ref"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        scr_log_clear();
        scr_script_push(c.keys);
        char key[23] = "";
        int master = -1;
        WsaltrxRec xref;
        EXPECT_EQ(WrAltScreen(item().c_str(), key, &master, &xref, c.supersession, c.given, 1), c.answer);
        if (c.answer) { EXPECT_EQ(std::string(key), c.key); }
        if (c.answer == 'M' || c.answer == 'N') { EXPECT_EQ(master, 1); }
        if (c.popup) { EXPECT_TRUE(popped(c.popup)); }
    }
}

// A supersession valid at the date: asked in mode 1 (F9 takes it, any other
// key goes on to the decision without it), taken unasked in mode 2; before
// its start date there is none.
TEST_P(AltScreens, TheRouteToUseFollowsASupersessionAsTheModeSays)
{
    const struct {
        int day, mode;
        const char *keys;
        char answer;
        std::string key;
        bool asked;
    } cases[] = {
        {10000, 1, "F9", 'S', alt("01", "RSUPER"), true},
        {10000, 1, "F1", 'N', item(), true},
        {10000, 2, "", 'S', alt("01", "RSUPER"), false},
        {9999, 1, "", 'N', item(), false},
        {10000, 0, "", 'N', item(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + " mode " + std::to_string(c.mode) + " " + c.keys);
        scr_log_clear();
        scr_script_push(c.keys);
        char route[23] = "", super[23] = "old";
        EXPECT_EQ(WrChooseRoute(item().c_str(), route, WR_CHOOSE_AUTOMATIC, c.day, c.mode, super, ""), c.answer);
        EXPECT_EQ(std::string(route), c.key);
        EXPECT_EQ(scr_log_find("superseded by RSUPER 01", 0) >= 0, c.asked);
        EXPECT_EQ(std::string(super), c.answer == 'S' ? c.key : "") << "declined: not handed back";
    }
    // Declined through the screen: the screen then decides without it.
    scr_script_push("F1,F9");
    char route[23] = "", super[23] = "";
    EXPECT_EQ(WrChooseRoute(item().c_str(), route, WR_CHOOSE_BY_SCREEN, 10000, 1, super, ""), 'N');
    EXPECT_EQ(std::string(route), item());
}

// The cross-reference browse in supersession mode is a view: F9 takes
// nothing; plain-only mode offers only the plain rows.
TEST_P(AltScreens, TheCrossReferenceBrowsesShowWhatTheirModeAllows)
{
    BmaltxRec row;
    scr_log_clear();
    scr_script_push("F9,F1");
    EXPECT_EQ(BmAltXrefBrowse(-1, &row, item().c_str(), 1, 1, 0), 0);
    EXPECT_GE(scr_log_find("BELL", 0), 0);
    EXPECT_LT(scr_log_find("PLAINA", 0), 0) << "only the supersessions";
    scr_log_clear();
    scr_script_push("F9");
    EXPECT_EQ(BmAltXrefBrowse(-1, &row, item().c_str(), 1, 0, 1), 1);
    EXPECT_EQ(fieldtext::trimmed(row.alt_name), "ASLEEP");
    EXPECT_LT(scr_log_find("SUPER ", 0), 0) << "no supersession offered";
    StockRec stock;
    testco::seed_rows("[stock.m]\nwarehouse,product,description\nW1,PART,Part\n");
    scr_script_push("F9");
    EXPECT_EQ(BmStockBrowse(-1, &stock, "W1PART"), 1);
    EXPECT_EQ(fieldtext::trimmed(stock.description), "Part");
    WspatthRec header;
    testco::seed_rows("[wspatth.m]\npattern_key,cycle,description\n"
                      "\"HXSHIFT     000123001\",7,Shifts\n\"HYSHOP      000000001\",5,Shop\n");
    std::memset(&header, 0, sizeof header);
    scr_script_push("F9");
    EXPECT_EQ(WsPatternSelect('Y', "O'N; --", &header), 1) << "a hostile code is only a start key";
    EXPECT_EQ(+header.cycle, 5);
    std::memset(&header, 0, sizeof header);
    scr_script_push("F1");
    EXPECT_EQ(WsPatternBrowse(' ', "SHIFT", &header), 0);
    scr_log_clear();
    EXPECT_EQ(ReadPA(5, header.pattern_key, 0, &header), 0);
    EXPECT_GE(scr_log_find("ReadPA Error", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(AltScreens);

class RouteCopy : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects_.install({"DA0553"});
        FileCloseAllSlots();
        ResetRunState();
        const std::string src = pad("W1SRC", 22), dst = pad("W1DST", 22), other = pad("W1OTHER", 22);
        testco::seed_rows("[wsrouth.m]\nwarehouse,product,description\nW1,SRC,Source route\n"
                          "[wsroutd.m]\ndetail_key\n" + testco::seed_value(src + "010A") + "\n" +
                          testco::seed_value(src + "020A") + "\n" +
                          "[wsroutm.m]\nline_key,text_1\n" + testco::seed_value(src + "010AM01") + ",drill\n" +
                          "[wsaltrd.m]\ndetail_key\n" + testco::seed_value(dst + "090A") + "\n" +
                          testco::seed_value(other + "010A") + "\n" +
                          "[wsaltrm.m]\nline_key,text_1\n" + testco::seed_value(dst + "090AM01") + ",stale\n" +
                          "[wsscrd.m]\nlist_key,content\n" + testco::seed_value(src + "010A") + ",ten\n" +
                          testco::seed_value(dst + "090A") + ",stale\n" +
                          "[wsscrx.m]\nlist_key,content\n" + testco::seed_value(src + "010AM01") + ",M\n");
    }
    int copy()
    {
        WsrouthRec source, header;
        std::memset(&source, 0, sizeof source);
        std::memset(&header, 0, sizeof header);
        fieldtext::copy(source.description, "Source route");
        int exists = 0;
        return WrRouteCopy("W1DST", "W1SRC", &header, &source, &exists, TABLE_WSALTRH, TABLE_WSALTRD, TABLE_WSALTRE,
                           TABLE_WSALTRM, TABLE_WSALTRT, 1);
    }
    static std::vector<std::string> details()
    {
        return rows_of<WsaltrdRec>(TABLE_WSALTRD, [](const WsaltrdRec &) { return std::string(); });
    }
    static std::vector<std::string> lists()
    {
        auto d = rows_of<WsscrdRec>(TABLE_WSSCRD, [](const WsscrdRec &r) { return fieldtext::trimmed(r.content); });
        auto x = rows_of<WsscrxRec>(TABLE_WSSCRX, [](const WsscrxRec &r) { return fieldtext::trimmed(r.content); });
        d.insert(d.end(), x.begin(), x.end());
        return d;
    }
    fakekeys::Projects projects_;
};

// The target's own rows go, another route's stay, the source stays, the
// lists follow; a kill before the end leaves the target as it was and the
// rerun copies it whole.
TEST_P(RouteCopy, ARouteIsCopiedWholeOrNotAtAll)
{
    const auto before = details();
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_ROUTE_COPY", "1", [&] { return copy() == 1; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(details(), before);
    EXPECT_EQ(stockrows::row_count(TABLE_WSALTRH), 0);
    ASSERT_EQ(copy(), 1);
    const std::string dst = "W1DST                 ";
    EXPECT_EQ(details(), (std::vector<std::string>{"W1DST                 010A=", "W1DST                 020A=",
                                                    "W1OTHER               010A="}));
    EXPECT_EQ(rows_of<WsaltrmRec>(TABLE_WSALTRM, [](const WsaltrmRec &r) { return fieldtext::trimmed(r.text_1); }),
              (std::vector<std::string>{dst + "010AM01=drill"}));
    EXPECT_EQ(lists(), (std::vector<std::string>{dst + "010A=ten", "W1SRC                 010A=ten",
                                                  dst + "010AM01=M", "W1SRC                 010AM01=M"}));
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTD), 2) << "the source stays";
    EXPECT_EQ(stockrows::row_count(TABLE_WSALTRH), 1);
    EXPECT_EQ(copy(), 1) << "a rerun copies it again, once";
    EXPECT_EQ(details().size(), 3u);
}

// A route copied onto itself keeps its rows (clearing the target first
// would have erased the source).
TEST_P(RouteCopy, ARouteCopiedOntoItselfKeepsItsRows)
{
    WsrouthRec source, header;
    std::memset(&source, 0, sizeof source);
    int exists = 0;
    ASSERT_EQ(WrRouteCopy("W1SRC", "W1SRC", &header, &source, &exists, TABLE_WSROUTH, TABLE_WSROUTD, TABLE_WSROUTE,
                          TABLE_WSROUTM, TABLE_WSROUTT, 1),
              1);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTD), 2);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTM), 1);
}

// The lists one at a time: erase, rekey, copy, clear (with the M lines a
// "C" or "M" row carries), and both lists of a route copied to another.
TEST_P(RouteCopy, TheOperationListsFollowTheirRows)
{
    const std::string src = pad("W1SRC", 22), cpy = pad("W1CPY", 22);
    EXPECT_EQ(WsListsCopy("W1SRC", "W1CPY"), -1);
    EXPECT_EQ(lists(), (std::vector<std::string>{cpy + "010A=ten", pad("W1DST", 22) + "090A=stale", src + "010A=ten",
                                                  cpy + "010AM01=M", src + "010AM01=M"}));
    EXPECT_EQ(WsScrdRekey((cpy + "010A").c_str(), (cpy + "030A").c_str()), -1);
    EXPECT_EQ(WsScrdRekey((cpy + "010A").c_str(), (cpy + "040A").c_str()), 0) << "gone from the old key";
    EXPECT_EQ(WsScrdCopy((cpy + "030A").c_str(), (cpy + "050A").c_str()), -1);
    EXPECT_EQ(WsScrdErase((cpy + "030A").c_str()), -1);
    EXPECT_EQ(WsScrdClear("W1DST", 5), -1);
    EXPECT_EQ(rows_of<WsscrdRec>(TABLE_WSSCRD, [](const WsscrdRec &r) { return fieldtext::trimmed(r.content); }),
              (std::vector<std::string>{cpy + "050A=ten", src + "010A=ten"}));
    EXPECT_EQ(WsScrxCopy((src + "010AM01").c_str(), (src + "010AM02").c_str()), -1);
    EXPECT_EQ(WsScrxClear("W1SRC", 5, 1), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSSCRX), 1) << "only the copy's row stays";
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTM), 0) << "the M line of an \"M\" row went with it";
    EXPECT_EQ(WsScrxErase((cpy + "010AM01").c_str()), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSSCRX), 0);
}

// Two processes renumbering the operations of two routes at once, and a
// third with the same plan as the first: every row is still there once;
// of the two same plans one moves the rows and the other, finding a new
// number taken by a row it does not move, moves nothing.
TEST_P(RouteCopy, TwoProcessesRenumberAtOnce)
{
    const std::string a = pad("W1RA", 22), b = pad("W1RB", 22);
    testco::seed_rows("[wsscrd.m]\nlist_key,content\n" + testco::seed_value(a + "010A") + ",a10\n" +
                      testco::seed_value(a + "020A") + ",a20\n" + testco::seed_value(b + "010A") + ",b10\n" +
                      testco::seed_value(b + "020A") + ",b20\n");
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (const std::string &route : {a, b, a})
        writers.push_back(testco::spawn_line_writer([route](int fd) {
            int result = 0;
            // A row or the database held by the other process: try again
            // a little later (a refusal for another reason is final).
            for (int tries = 0; tries < 100; ++tries) {
                WsRenumberStart();
                WsRenumberAdd((route + "010A").c_str(), (route + "020A").c_str());
                WsRenumberAdd((route + "020A").c_str(), (route + "030A").c_str());
                result = WsRenumberApply();
                const bool held = *Geterrcode() == LOCKED;
                WsRenumberEnd();
                if (result == -1 || !held) break;
                usleep(20000);
            }
            testco::write_text(fd, route.substr(0, 4) + " " + std::to_string(result) + "\n");
            return 0;
        }));
    std::map<std::string, int> moved;
    for (const std::string &line : testco::drain_all(writers)) moved[line]++;
    EXPECT_EQ(moved["W1RA -1"], 1) << "the same plan moves the rows once";
    EXPECT_EQ(moved["W1RA 0"], 1);
    EXPECT_EQ(moved["W1RB -1"], 1);
    const auto rows = rows_of<WsscrdRec>(TABLE_WSSCRD, [](const WsscrdRec &r) { return fieldtext::trimmed(r.content); });
    EXPECT_EQ(rows, (std::vector<std::string>{pad("W1DST", 22) + "090A=stale", a + "020A=a10", a + "030A=a20",
                                              b + "020A=b10", b + "030A=b20", pad("W1SRC", 22) + "010A=ten"}));
}

ORDFEED_ON_BOTH_BACKENDS(RouteCopy);

class MergeTable : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[bmassd.m]\nassembly,line,component,line_value\nW1ASSY,0001,W1PART,S\n"
                          "[bmaltd.m]\nalternative,line,component,line_value\n04PLAINA,0001,W1OTHERPART,P\n"
                          "01SUPER,0001,W1NEWPART,N\n"
                          "[bmaltx.m]\nassembly,variant,alt_name,item,start_date,end_date,active\n"
                          "W1ASSY,01,SUPER,W1ASSY,010000,,Y\n"
                          "W1ASSY,04,PLAINA,W1ASSY,999999,,Y\n"
                          "W1SECOND,04,PLAINA,W1SECOND,999999,,Y\n"
                          "W1THIRD,07,O'N;DROP,W1THIRD,999999,,Y\n");
        testco::set_key("BMMERGESAV", "");
        testco::set_key("BMMERGECNT", "");
    }
    static std::vector<std::string> merged(int h)
    {
        std::vector<std::string> all;
        char k[FILE_KEY_LEN + 1] = "";
        BmMergeRec row;
        for (int m = DBI_READ_F; ARead(h, m, k, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N)
            all.push_back(fieldtext::trimmed(row.row_key) + "|" + fieldtext::trimmed(row.component) + "|" +
                          row.line_value + "|" + fieldtext::trimmed(row.alternative) + "|" +
                          fieldtext::trimmed(row.start_date) + "|" + row.variant);
        return all;
    }
};

// Master rows, then a row for every item each alternative line is offered
// for; a plain alternative's dates blank, a supersession's shown.
TEST_P(MergeTable, MasterAndAlternativeLinesAreListedTogether)
{
    int h = -1;
    ASSERT_EQ(BmMergeFile(&h, BM_MERGE_BUILD), -1);
    ASSERT_GE(h, 0);
    char start[16] = "";
    datform(start, 10000);
    const std::vector<std::string> expected{
        "AW1ASSY                0001|W1NEWPART|N|01SUPER|" + fieldtext::trimmed(start) + "|01",
        "AW1ASSY                0001|W1OTHERPART|P|04PLAINA||04",
        "AW1SECOND              0001|W1OTHERPART|P|04PLAINA||04",
        "MW1ASSY                0001|W1PART|S|||"};
    EXPECT_EQ(merged(h), expected);
    EXPECT_TRUE(fakekeys::popped("create_merge_file") || scr_log_find("POPUP ", 0) >= 0);
    EXPECT_EQ(BmMergeFile(&h, BM_MERGE_DROP), -1);
    EXPECT_EQ(BmMergeFile(&h, BM_MERGE_REOPEN), 0) << "the work table is gone";
    EXPECT_EQ(BmMergeFile(&h, 3), -1);
}

// The kept table is rebuilt whole: a kill half way leaves the old lines
// and BMMERGESAV "UPDATE", the rerun rebuilds it and stamps the time; in
// use it is refused.
TEST_P(MergeTable, TheKeptTableIsRebuiltWholeOrNotAtAll)
{
    int h = -1;
    ASSERT_EQ(BmMergeFile(&h, BM_MERGE_REBUILD), -1);
    dbi_close(h, 0);
    testco::seed_rows("[bmassd.m]\nassembly,line,component,line_value\nW1ASSY,0002,W1SCREW,S\n");
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_MERGE", "1", [&] {
        int k = -1;
        return BmMergeFile(&k, BM_MERGE_REBUILD) == -1;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(testco::key_value("BMMERGESAV"), "UPDATE");
    ASSERT_EQ(BmMergeFile(&h, BM_MERGE_OPEN), -1);
    EXPECT_EQ(merged(h).size(), 4u) << "the old lines";
    dbi_close(h, 0);
    ASSERT_EQ(BmMergeFile(&h, BM_MERGE_REBUILD2), -1);
    EXPECT_EQ(merged(h).size(), 5u);
    dbi_close(h, 0);
    EXPECT_NE(testco::key_value("BMMERGESAV"), "UPDATE");
    testco::set_key("BMMERGECNT", "2");
    scr_log_clear();
    EXPECT_EQ(BmMergeFile(&h, BM_MERGE_REBUILD), 0);
    EXPECT_TRUE(fakekeys::popped("option_in_use"));
    EXPECT_EQ(BmMergeSavSet("x"), -1);
    testco::drop_key("BMMERGESAV");
    EXPECT_EQ(BmMergeSavSet("x"), 0) << "missing";
}

ORDFEED_ON_BOTH_BACKENDS(MergeTable);

}  // namespace
