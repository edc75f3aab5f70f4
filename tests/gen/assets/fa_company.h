// A company per test on each backend with the fixed-asset settings of period
// 05 of 2001 (twelve periods, two decimals, numbers from FALASTNO 41), and
// templates, assets, categories and invoices put in through the table layer.
#ifndef TESTS_GEN_ASSETS_FA_COMPANY_H
#define TESTS_GEN_ASSETS_FA_COMPANY_H

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "farecs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fixedassets.h"
#include "korel.h"
#include "korprint.h"
#include "numbered.h"
#include "oprecs.h"
#include "plrecs.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace fatest {

inline constexpr char kKeys[] =
    "[sysdir.m]\nkey_name,key_value\nFAPERIOD,05/01\nFAPERIODS,12\nFAVALDEC,2\nFALASTNO,0000000041\n"
    "LOCALDEC,2\nFAIPLINV,YES\nFAISLINV,YES\nFASTATUS,\nFAHISTORY,YES\nFAIGLENT,NO\nFADSPOST,NO\n";

struct TemplateSpec {
    const char *code;
    char type = 'N';             // N addition, D disposal, A adjustment
    const char *asset = "";
    double cost = 1000;
    double wdv = 1000;
    char approved = 'A';
    char status = '0';
    int add_to_existing = 0;
    const char *category = "EQP1";
    const char *dep = "SL5";
    const char *module = "sl";
};

inline FatempRec template_row(const TemplateSpec &s)
{
    FatempRec t{};
    fieldtext::pad(t.template_code, s.code);
    fieldtext::copy(t.status, std::string(1, s.status).c_str());
    fieldtext::pad(t.asset_no, s.asset);
    fieldtext::pad(t.nl_category, s.category);
    fieldtext::pad(t.dep_category, s.dep);
    fieldtext::pad(t.description, (std::string("Asset of ") + s.code).c_str());
    fieldtext::pad(t.alpha, s.code);
    fieldtext::pad(t.tran_date, "15/05/01");
    fieldtext::pad(t.tran_period, "05/01");
    t.capital_cost = s.cost;
    t.wdv = s.wdv;
    t.add_to_existing = s.add_to_existing;
    return t;
}

inline void put_template(const TemplateSpec &s)
{
    const FatempRec t = template_row(s);
    FatempX x{};
    fieldtext::copy(x.fat_module, s.module);
    fieldtext::copy(x.fat_approved, std::string(1, s.approved).c_str());
    fieldtext::copy(x.fat_template_type, std::string(1, s.type).c_str());
    fieldtext::copy(x.fat_disp_date, "20/05/01");
    x.fat_proceeds = 250;
    SelectExtensions(TABLE_FATEMP, -1);
    ASSERT_TRUE(FileWriteX(TABLE_FATEMP, 2, -1, &t, &x, 0, 0, 0)) << s.code << " " << *Geterrcode();
}

inline FatempRec read_template(const char *code)
{
    FatempRec t{};
    char key[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(key, code);
    EXPECT_TRUE(FileReadRow(TABLE_FATEMP, 1, 'D', 1, key, 0, t)) << code;
    return t;
}

inline FamastRec asset_row(const char *key, double cost = 1000, double wdv = 800)
{
    FamastRec a{};
    fieldtext::pad(a.asset_key, key);
    fieldtext::pad(a.description, (std::string("Asset ") + key).c_str());
    fieldtext::pad(a.nl_category, "EQP1");
    fieldtext::pad(a.first_nl_category, "EQP1");
    fieldtext::pad(a.dep_category, "SL5");
    fieldtext::pad(a.alpha, "ALPHA");
    fieldtext::pad(a.tran_date, "15/05/01");
    fieldtext::pad(a.tran_period, "05/01");
    fieldtext::pad(a.disp_date, "");
    a.capital_cost = cost;
    a.wdv = wdv;
    a.next_sub = 1;
    return a;
}

inline void put_asset(const FamastRec &a) { ASSERT_TRUE(FileWriteRow(TABLE_FAMAST, 2, a)) << *Geterrcode(); }

inline bool read_asset(const char *key, FamastRec &a)
{
    char k[FAMAST_M_KEY1_LEN + 1];
    FamastRecKey1(k, key);
    return FileReadRow(TABLE_FAMAST, 1, 'D', 1, k, 0, a) != 0;
}

inline void put_category(const char *code, const char *add_account, const char *invoice_account = "")
{
    FanlcatRec c{};
    fieldtext::pad(c.category, code);
    fieldtext::pad(c.description, "Equipment");
    fieldtext::pad(c.add_account, add_account);
    fieldtext::pad(c.disp_account, add_account);
    fieldtext::pad(c.adj_account, add_account);
    fieldtext::pad(c.invoice_account, invoice_account);
    ASSERT_TRUE(FileWriteRow(TABLE_FANLCAT, 2, c)) << code << " " << *Geterrcode();
}

inline void put_dep(const char *code, int delay)
{
    FadepRec d{};
    fieldtext::pad(d.code, code);
    fieldtext::pad(d.method, "SLL");
    d.life = 60;
    d.delay = delay;
    ASSERT_TRUE(FileWriteRow(TABLE_FADEP, 2, d)) << code << " " << *Geterrcode();
}

// A sales invoice of batch and number with a template on each of its first
// lines (codes, in order) and the given posting indicator.
inline void put_invoice(const char *batch, const char *number, std::vector<const char *> codes, char posting = 'N',
                        const char *nominal = "4000")
{
    SlinvRec inv{};
    fieldtext::fill(inv.batch_no, batch);
    fieldtext::fill(inv.customer, "CUST1");
    fieldtext::fill(inv.invoice_no, number);
    fieldtext::pad(inv.page_no, "0001");
    fieldtext::pad(inv.invoice_date, "15/05/01");
    inv.posting_ind[0] = posting;
    fieldtext::pad(inv.nl_code_0, nominal);
    inv.foreign_value_0 = 200;
    inv.value_0 = 250;
    inv.exchange_rate = 1.25;
    SlinvX x{};
    for (size_t i = 0; i < codes.size(); ++i) fieldtext::copy(x.det_fa_tempno + 10 * i, 9, codes[i]);
    SelectExtensions(TABLE_SLINV, -1);
    ASSERT_TRUE(FileWriteX(TABLE_SLINV, 2, -1, &inv, &x, 0, 0, 0)) << number << " " << *Geterrcode();
}

// A purchase invoice of supplier SUPP1: line i posted to nominal with a base
// value of 200 (250 in the invoice's dollars), its template code and line
// flag ('c' a capital line); the run-selection flags as given.
struct PlLine {
    const char *code;
    char flag = 'c';
};
struct PlFlags {
    char posting = 'N';
    char selection = ' ';
    char mode = ' ';
    char stage = ' ';
};
inline void put_pl_invoice(const char *batch, const char *number, std::vector<PlLine> lines, PlFlags flags = {},
                           const char *nominal = "4000")
{
    PlinvRec inv{};
    fieldtext::fill(inv.batch_no, batch);
    fieldtext::fill(inv.supplier, "SUPP1");
    fieldtext::fill(inv.invoice_no, number);
    fieldtext::pad(inv.invoice_date, "15/05/01");
    inv.posting_ind[0] = flags.posting;
    inv.selection_flag[0] = flags.selection;
    inv.mode_flag[0] = flags.mode;
    inv.mode_stage[0] = flags.stage;
    inv.exchange_rate = 1.25;
    PlinvX x{};
    for (size_t i = 0; i < lines.size(); ++i) {
        const int n = static_cast<int>(i);
        fieldtext::pad(numbered::text(inv, &PlinvRec::nl_code_0, n), nominal, sizeof inv.nl_code_0 - 1);
        numbered::set_number(inv, &PlinvRec::foreign_value_0, n, 200);
        numbered::set_number(inv, &PlinvRec::value_0, n, 250);
        x.det_fa_flag[i][0] = lines[i].flag;
        fieldtext::copy(x.det_fa_tempno[i], 9, lines[i].code);
    }
    SelectExtensions(TABLE_PLINV, -1);
    ASSERT_TRUE(FileWriteX(TABLE_PLINV, 2, -1, &inv, &x, 0, 0, 0)) << number << " " << *Geterrcode();
}

inline std::string pl_invoice_key(const char *batch, const char *number)
{
    char key[FILE_KEY_LEN + 1];
    PlinvRecKey1(key, batch, "SUPP1", number);
    return key;
}

inline PlinvRec read_pl_invoice(const char *batch, const char *number, PlinvX &x)
{
    PlinvRec inv{};
    char key[FILE_KEY_LEN + 1];
    PlinvRecKey1(key, batch, "SUPP1", number);
    SelectExtensions(TABLE_PLINV, -1);
    EXPECT_TRUE(FileReadX(TABLE_PLINV, 3, -1, 'D', 1, key, 0, &inv, &x, 0, 0, 0)) << number;
    return inv;
}

// A sales-order line (order number and line number in key) with its
// template links; attached: the line's templates flag, type: their type.
inline void put_order_line(const std::string &key, std::vector<const char *> codes, const char *attached = "y",
                           const char *type = "N")
{
    OpdetRec line{};
    OpdetX lx{};
    fieldtext::fill(line.order_no, key.substr(0, 10).c_str());
    fieldtext::pad(line.line_no, key.substr(10).c_str());
    fieldtext::copy(lx.templates_attached, attached);
    fieldtext::copy(lx.template_type, type);
    SelectExtensions(TABLE_OPDET, -1);
    ASSERT_TRUE(FileWriteX(TABLE_OPDET, 2, -1, &line, &lx, 0, 0, 0)) << *Geterrcode();
    for (const char *code : codes) {
        OpdettpRec link{};
        fieldtext::fill(link.line_key, key.c_str());
        fieldtext::pad(link.template_code, code);
        ASSERT_TRUE(FileWriteRow(TABLE_OPDETTP, 2, link)) << code;
    }
}

inline std::string invoice_key(const char *batch, const char *number)
{
    char key[FILE_KEY_LEN + 1];
    SlinvRecKey1(key, batch, "CUST1", number, "0001");
    return key;
}

// What the session showed (pop-ups and windows), one line each.
inline std::string screen_log()
{
    std::string text;
    for (int i = 0; i < scr_log_count(); ++i) text += std::string(scr_log_line(i)) + "\n";
    return text;
}

// The numbers two processes took at once, each calling take (a number into
// its argument, false when none was given) each times after a fresh start;
// the caller lets its tables and connection go first.
template <typename Take>
std::vector<std::string> taken_by_two(int each, Take take)
{
    std::vector<testco::LineWriter> writers;
    for (int w = 0; w < 2; ++w)
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            ResetRunState();
            for (int i = 0; i < each; ++i) {
                std::string number;
                if (!take(number)) return 1;
                if (!testco::write_text(fd, number + "\n")) return 1;
            }
            return 0;
        }));
    return testco::drain_all(writers);
}

// Where the session log stands now, and what it shows from there on.
inline size_t mark() { return static_cast<size_t>(scr_log_count()); }
inline std::string since(size_t from)
{
    std::string text;
    for (int i = static_cast<int>(from); i < scr_log_count(); ++i) text += std::string(scr_log_line(i)) + "\n";
    return text;
}

inline bool template_on_file(const char *code)
{
    FatempRec t{};
    char key[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(key, code);
    return FileReadRow(TABLE_FATEMP, 1, 'D', 1, key, 0, t) != 0;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace fatest

// The company with the fixed-asset settings; DA0476 (fixed-asset details and
// template extensions) installed unless a case takes it away.
class FaCompany : public BackendCompany {
protected:
    fakekeys::Projects projects;
    FaIntegrationCtx ctx{};

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        projects.install({"DA0476"});
        testco::seed_rows(fatest::kKeys);
        fresh();
        ASSERT_NO_FATAL_FAILURE(fatest::put_dep("SL5", 3));
        ASSERT_NO_FATAL_FAILURE(fatest::put_category("EQP1", "0030-100", "4000"));
        FaLoadIntegrationKeys(&ctx);
        ASSERT_GE(sysopen(), 0);   // channel 0 of the cases: the system log
    }
    void TearDown() override
    {
        sysclose();
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
        FaLoadIntegrationKeys(&ctx);
    }
    std::string system_log() const { return fatest::read_file(company_ + "/log/system.log"); }
    void set_key(const char *name, const char *value)
    {
        testco::set_key(name, value);
        fresh();
    }
};

#endif
