// A company per test on each backend with the VAT register tables: three
// registers (normal, pending, contra) and their protocol counters, and
// helpers to put VAT codes, rounding rules and counters in below the layer
// under test.
#ifndef VAT_REGISTER_COMPANY_H
#define VAT_REGISTER_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatreg.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace vatreg_test {

inline std::string path(int file) { return testco::table_path(file); }

inline void put_register(const char *code, char type, const char *normal)
{
    CeregsRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.reg_code, sizeof r.reg_code, "%s", code);
    std::snprintf(r.description, sizeof r.description, "register %s", code);
    r.type[0] = type;
    std::snprintf(r.normal_reg, sizeof r.normal_reg, "%s", normal);
    testco::put_row(path(TABLE_CEREGS), &r, sizeof r, code);
}

inline void put_counter(const char *code, const char *number, const char *date)
{
    CevprotRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.reg_code, sizeof r.reg_code, "%s", code);
    std::snprintf(r.last_number, sizeof r.last_number, "%s", number);
    r.last_date = *date ? datchk(date) : 0;
    testco::put_row(path(TABLE_CEVPROT), &r, sizeof r, code);
}

inline CevprotRec counter(const char *code)
{
    CevprotRec r;
    std::memset(&r, 0, sizeof r);
    testco::row_exists(path(TABLE_CEVPROT), code, &r, sizeof r);
    return r;
}

inline void put_vat_code(const char *code, double rate)
{
    CevatRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.code, sizeof r.code, "%s", code);
    r.rate = rate;
    std::snprintf(r.vat_account, sizeof r.vat_account, "VAT%s", code);
    testco::put_row(path(TABLE_CEVAT), &r, sizeof r, code);
}

// The ledger extension row of a code ("cevatg.m"): rule number, pending and
// contra accounts.
inline void put_vat_ledger(const char *code, int rule, const char *pending, const char *contra)
{
    char row[55] = {};
    std::snprintf(row, 4, "%s", code);
    std::memcpy(row + 4, &rule, sizeof rule);
    std::snprintf(row + 13, 17, "%s", pending);
    std::snprintf(row + 30, 17, "%s", contra);
    testco::put_row(path(TABLE_CEVATG), row, sizeof row, code);
}

inline void put_rule(const char *code, char method, double unit, char from_decimals = ' ')
{
    CerruleRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.round_rule, sizeof r.round_rule, "%s", code);
    std::snprintf(r.description, sizeof r.description, "rule %s", code);
    r.round_method[0] = method;
    r.unit_from_decimals[0] = from_decimals;
    r.smallest_unit = unit;
    testco::put_row(path(TABLE_CERRULE), &r, sizeof r, code);
}

// A register line of a document in period 02 of 2026 of company CO1
// (working in "company"): its VAT code, ledger, document type and number and
// account; not deferred, dated 05/02/26, in batch SI0001.
inline CevatrgRec register_line(const char *code, const char *ledger, const char *type, const char *document,
                                const char *account)
{
    CevatrgRec l;
    std::memset(&l, 0, sizeof l);
    std::snprintf(l.year, sizeof l.year, "26");
    std::snprintf(l.period, sizeof l.period, "02");
    std::snprintf(l.company, sizeof l.company, "CO1");
    std::snprintf(l.wdname, sizeof l.wdname, "company");
    std::snprintf(l.vatcode, sizeof l.vatcode, "%s", code);
    std::snprintf(l.source, sizeof l.source, "%s", ledger);
    std::snprintf(l.trantype, sizeof l.trantype, "%s", type);
    std::snprintf(l.tranno, sizeof l.tranno, "%s", document);
    std::snprintf(l.corscode, sizeof l.corscode, "%s", account);
    l.defer[0] = 'N';
    l.trannoind[0] = ' ';
    std::snprintf(l.trandate_s, sizeof l.trandate_s, "05/02/26");
    std::snprintf(l.batno, sizeof l.batno, "SI0001");
    return l;
}

// A deferred line of document INV1 of CUST1: VAT still to move in the
// pending register VP1 (number 0000000003), which feeds VA1.
inline CevatrgRec deferred_line(const char *code, double net, double vat, const char *ledger = "SL",
                                const char *type = "INV", const char *document = "INV1")
{
    CevatrgRec l = register_line(code, ledger, type, document, "CUST1");
    std::snprintf(l.period, sizeof l.period, "01");
    std::snprintf(l.company, sizeof l.company, "company");
    l.defer[0] = 'Y';
    std::snprintf(l.trandate_s, sizeof l.trandate_s, "05/01/26");
    l.vatrate = 20.0;
    l.netbase = l.nettran = net;
    l.vatbase = l.vattran = vat;
    l.fullvatbase = l.fullvattran = vat;
    l.exrate = 1.0;
    l.vattype[0] = 'N';
    std::snprintf(l.protdate, sizeof l.protdate, "06/01/26");
    std::snprintf(l.reg_code, sizeof l.reg_code, "VP1");
    std::snprintf(l.pair_register, sizeof l.pair_register, "VA1");
    std::snprintf(l.reg_protno, sizeof l.reg_protno, "0000000003");
    std::snprintf(l.origin_year, sizeof l.origin_year, "26");
    std::snprintf(l.origin_period, sizeof l.origin_period, "01");
    std::snprintf(l.line_kind, sizeof l.line_kind, "P");
    return l;
}

// Key 1 of a register line as stored.
inline std::string key1_of(const CevatrgRec &l)
{
    char k[80];
    std::snprintf(k, sizeof k, "%-2.2s%-2.2s%-8.8s%-3.3s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s", l.year, l.period,
                  l.company, l.vatcode, l.source, l.trantype, l.tranno, l.corscode, l.tcurrcode, l.reg_code,
                  l.reg_protno);
    return k;
}

// Every line of "cevatrg.m", in key order.
inline std::vector<CevatrgRec> stored_register_lines()
{
    std::vector<CevatrgRec> lines;
    char key[FILE_KEY_LEN + 1] = "";
    for (char mode = 'F';; mode = 'N') {
        CevatrgRow row{};
        CevatrgX x{};
        SelectExtensions(TABLE_CEVATRG, -1);
        if (!FileReadX(TABLE_CEVATRG, 1, -1, mode, 1, key, 0, &row, &x, 0, sizeof row, sizeof x)) break;
        CevatrgRec l;
        CevatrgRowToLine(&l, &row, &x);
        lines.push_back(l);
    }
    return lines;
}

// The lines of the single register (no separate registers kept), key order.
inline std::vector<CevatrgRec> stored_single_register_lines()
{
    std::vector<CevatrgRec> lines;
    char key[FILE_KEY_LEN + 1] = "";
    for (char mode = 'F';; mode = 'N') {
        CevatregRow row{};
        if (!FileRead(TABLE_CEVATREG, 1, mode, 1, key, 0, &row, 0)) break;
        CevatrgRec l;
        CevatregRowToLine(&l, &row);
        lines.push_back(l);
    }
    return lines;
}

// A sales invoice of 120 (100 net, 20 VAT of code "A") whose VAT waits in
// the pending register VP1 under number 0000000003; its normal register VA1
// (set up by the first call) last gave 0000000005. Code "A" books to
// vat_account, its pending VAT to pending_account; the item posts to
// control_account.
inline void pending_vat_invoice(const char *account, const char *reference, const char *control_account,
                                const char *vat_account, const char *pending_account)
{
    FXForgetTable(TABLE_CEVAT);
    FXForgetTable(TABLE_CEVATRG);
    if (!testco::row_exists(path(TABLE_CEVPROT), "VA1")) {
        put_register("VA1", 'N', "");
        put_register("VP1", 'P', "VA1");
        put_counter("VA1", "0000000005", "01/02/26");
    }
    CevatRec code{};
    std::snprintf(code.code, sizeof code.code, "A");
    code.rate = 20;
    std::snprintf(code.vat_account, sizeof code.vat_account, "%s", vat_account);
    testco::put_row(path(TABLE_CEVAT), &code, sizeof code, "A");
    char ledger[55] = {};
    std::snprintf(ledger, 4, "A");
    ledger[12] = ' ';
    std::snprintf(ledger + 13, 17, "%s", pending_account);
    testco::put_row(path(TABLE_CEVATG), ledger, sizeof ledger, "A");
    char company[9] = "";
    ASSERT_TRUE(VatWorkingCompany(company));
    CevatrgRec line = deferred_line("A", 100, 20, "SL", "INV", reference);
    std::snprintf(line.corscode, sizeof line.corscode, "%s", account);
    std::snprintf(line.company, sizeof line.company, "%s", company);
    ASSERT_EQ(VatRegisterWriteLine(&line), -1);
    SlitemRec item{};
    SlitemX x{};
    fieldtext::fill(item.account, account);
    fieldtext::copy(item.item_ref, reference);
    fieldtext::copy(item.doc_type, "INV");
    fieldtext::copy(item.status, "O");
    fieldtext::copy(item.item_date, "05/01/26");
    fieldtext::copy(item.origin_period, "01");
    fieldtext::copy(item.origin_year, "2026");
    fieldtext::copy(item.control_account, control_account);
    item.base_value = item.doc_value = item.outstanding = item.value = 120;
    fieldtext::copy(x.vat_register, "VP1");
    fieldtext::copy(x.vat_type, "P");
    fieldtext::copy(x.vat_protocol, "0000000003");
    SelectExtensions(TABLE_SLITEM, -1);
    ASSERT_TRUE(FileWriteX(TABLE_SLITEM, 2, -1, &item, &x, 0, sizeof item, sizeof x));
}

class VatRegFixture : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        setenv("ORDFEED_DATE", "10/02/26", 1);
        install({"DA0370"});
        put_register("VA1", 'N', "");
        put_register("VP1", 'P', "VA1");
        put_register("VC1", 'C', "VA1");
        put_counter("VA1", "0000000005", "01/02/26");
        put_counter("VP1", "0000000007", "01/02/26");
        put_counter("VC1", "0000000001", "01/02/26");
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        unsetenv("ORDFEED_DATE");
        BackendCompany::TearDown();
    }
    // A death test's child must not share the parent's database connections.
    static void disconnect()
    {
        FileCloseAllSlots();
        dbi_disconnect();
    }
    // Switches on for the rest of the test; tables whose extension files
    // depend on them are defined afresh.
    void install(std::initializer_list<const char *> names)
    {
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
        FXForgetTable(TABLE_CEVAT);
        FXForgetTable(TABLE_CEVATRG);
    }
};

} // namespace vatreg_test

#endif
