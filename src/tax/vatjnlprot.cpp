// The VAT protocol of a nominal-ledger journal.
//
// Before the journal is posted its VAT-relevant lines are copied aside;
// after it is posted they become register lines, grouped by the register
// batch, all under one protocol number of the register the operator chose.
// The lines are written together or not at all.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "listreg.h"
#include "taxupcalls.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"
#include "vat.h"
#include "vatjnlprot.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

std::string trimmed(const std::string &s) { return fieldtext::trimmed(s.c_str()); }

bool companion_line(const std::string &line)
{
    return tax_up::IsEmuLine(line.c_str()) || tax_up::IsLinkLine(line.c_str()) || line.compare(0, 4, "0838") == 0;
}

// A detail line's fields; false for a line the posting would refuse.
bool detail_fields(const std::string &line, NlTransferFields &f)
{
    char field[32];
    return tax_up::NlReadDetailLine(line.c_str(), &f, field) == 0;
}

// 1 when a detail line carries VAT, 0 when not (companion lines never do),
// -1 for a malformed line.
int carries_vat(const std::string &line)
{
    NlTransferFields f;
    if (companion_line(line)) return 0;
    if (!detail_fields(line, f)) return -1;
    return !blank(f.vat_code) && f.indicator[0] != 'E' && voskround(f.base, 6) != 0.0 ? 1 : 0;
}

// The rates and operators of a line with no EMU line of its own: operators
// are blanks, so that every column keeps its place.
std::string zero_emu_line()
{
    return fieldtext::printed(" EMU%20.9f%20.9f%1.1s%1.1s%20.9f%20.9f%1.1s%1.1s\n", 0.0, 0.0, " ", " ", 0.0, 0.0,
                              " ", " ");
}

struct Files {
    FILE *in = nullptr, *out = nullptr;
    ~Files()
    {
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
};

bool put_line(FILE *out, const std::string &line) { return std::fprintf(out, "%s\n", line.c_str()) >= 0; }

bool next_line(FILE *in, std::string &line)
{
    char buffer[NL_POSTING_LINE + 1];
    if (!tax_up::NlReadPostingLine(in, buffer)) return false;
    line = buffer;
    return true;
}

// Copies the lines that carry VAT, from the first detail line on.
bool copy_vat_lines(Files &f, std::string line, bool have_line)
{
    const bool dual = IsDa0659Installed() != 0;
    while (have_line) {
        const int vat = carries_vat(line);
        const bool copied = vat == 1;
        if (vat < 0 || (copied && !put_line(f.out, line))) return false;
        have_line = next_line(f.in, line);
        if (!dual) continue;
        const bool emu = have_line && tax_up::IsEmuLine(line.c_str());
        if (copied) {
            if (emu ? !put_line(f.out, line) : std::fputs(zero_emu_line().c_str(), f.out) < 0) return false;
        }
        // An EMU line goes with its detail line, copied or not.
        if (emu) have_line = next_line(f.in, line);
    }
    return true;
}

// ---- the posting ----

struct Protocol {
    FILE *file = nullptr;
    std::string line;
    ~Protocol()
    {
        if (file) std::fclose(file);
    }
    bool next() { return next_line(file, line); }
};

// Every detail line of a protocol file readable, so that a malformed one
// is refused before any register line is begun.
bool protocol_readable(const char *name)
{
    Protocol check;
    check.file = std::fopen(name, "r");
    NlTransferFields f;
    while (check.file && check.next()) {
        const bool detail = check.line.compare(0, 6, "HEADER") != 0 && !companion_line(check.line);
        if (detail && !detail_fields(check.line, f)) return false;
    }
    return true;
}

bool read_code_rate(int handle, const std::string &code, double *rate)
{
    CevatRec r{};
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, code.c_str());
    const int h = handle >= 0 ? handle : FileHandle(TABLE_CEVAT, CEVAT_SLOT);
    if (!FileReadHandle(TABLE_CEVAT, h, 'D', 1, key, 0, &r, 0, 0)) return false;
    *rate = r.rate;
    return true;
}

CevatrgRec template_line(const NlTransferFields &first, const char *year)
{
    CevatrgRec t{};
    fieldtext::copy(t.year, year ? year : "");
    fieldtext::copy(t.period, first.period);
    fieldtext::copy(t.source, "NL");
    fieldtext::copy(t.tranno, trimmed(first.reference).c_str());
    t.defer[0] = 'N';
    t.trannoind[0] = ' ';
    const std::string date = trimmed(first.date);
    fieldtext::copy(t.trandate_s, date.c_str());
    fieldtext::copy(t.protdate, date.c_str());
    return t;
}

// The register fields: one number of a normal register for the whole file.
void register_fields(CevatrgRec &t, const char *reg, int date_order)
{
    CeregsRec r;
    if (CeVatRegisterAccepts(reg, &r, 0, "N")) {
        fieldtext::copy(t.reg_code, reg);
        char number[VAT_PROTNO_LEN + 1] = "";
        if (CeNextProtocolNumber(number, reg, t.protdate, date_order) && !blank(number))
            fieldtext::copy(t.reg_protno, number);
        else
            CbVatProtocolFail(t.tranno, reg);
    }
    fieldtext::copy(t.origin_year, t.year);
    fieldtext::copy(t.origin_period, t.period);
    t.exrate = 1.0;
    fieldtext::copy(t.line_kind, "N");
    fieldtext::copy(t.k3_tranno, t.tranno);
    fieldtext::copy(t.trans_item, t.tranno);
}

void detail_amounts(CevatrgRec &t, const NlTransferFields &line)
{
    double base = line.base, tran = line.transaction;
    if (voskround(base, 6) > 0.0) {
        fieldtext::copy(t.trantype, "PMT");
    } else {
        fieldtext::copy(t.trantype, "REC");
        base = -base;
        tran = -tran;
    }
    const bool goods = line.indicator[0] == 'G';
    t.netbase = goods ? base : 0.0;
    t.nettran = goods ? tran : 0.0;
    t.vatbase = goods ? 0.0 : base;
    t.vattran = goods ? 0.0 : tran;
}

} // namespace

extern "C" {

int CbVatProtocolExtract(const char *posting_file, const char *protocol_file)
{
    Files f;
    f.in = std::fopen(rmc(posting_file), "r");
    Seterrcode(f.in ? 0 : -1);
    if (!f.in) return 0;
    f.out = std::fopen(rmc(protocol_file), "w");
    Seterrcode(f.out ? 0 : -1);
    if (!f.out) return 0;
    if (IsSysKeyYes("CONLINKEDL", "00")) {
        int active = 0;
        ConLinkedListCache(LISTREG_FIND, 1, 0, nullptr, posting_file, &active);
    }
    std::string line;
    bool have_line = next_line(f.in, line);
    bool written = true;
    if (have_line && line.compare(0, 6, "HEADER") == 0) {
        written = put_line(f.out, line);
        have_line = next_line(f.in, line);
    }
    written = written && copy_vat_lines(f, line, have_line);
    const bool ok = std::fflush(f.out) == 0 && written;
    Seterrcode(ok ? 0 : -1);
    return ok ? 1 : 0;
}

int CbVatProtocolPost(const char *protocol_file, const char *year, int multi_company, int vat_handle, const char *reg,
                      int date_order)
{
    if (!protocol_readable(rmc(protocol_file))) return -1;
    Protocol p;
    p.file = std::fopen(rmc(protocol_file), "r");
    if (!p.file || !p.next()) return 0;
    if (p.line.compare(0, 6, "HEADER") == 0 && !p.next()) return 0;
    NlTransferFields detail;
    detail_fields(p.line, detail);
    CevatrgRec t = template_line(detail, year);
    const bool registers = IsDa0370Installed() != 0;
    const bool dual = IsDa0659Installed() != 0;
    if (registers) register_fields(t, reg, date_order);
    VatRegisterBegin(&t, multi_company);
    for (bool more = true; more;) {
        detail_fields(p.line, detail);
        const std::string vat_code = trimmed(detail.vat_code);
        fieldtext::copy(t.vatcode, vat_code.c_str());
        t.vattype[0] = 'N';
        double rate = 0;   // through an aligned copy: the row is packed
        t.vatrate = read_code_rate(vat_handle, vat_code, &rate) ? rate : 1.0;
        detail_amounts(t, detail);
        fieldtext::copy(t.tcurrcode, trimmed(detail.currency).c_str());
        if (dual && p.next() && registers) CbEmuRates(p.line.c_str(), &t);
        VatRegisterAddLine(&t, detail.code, registers ? "N" : "");
        more = p.next();
    }
    bool written = false;
    {
        TransactionScope scope;
        scope.begin();
        written = VatRegisterFlush() != 0;
        written = scope.end(written);
    }
    return written ? 0 : -1;
}

void CbVatProtocolFail(const char *reference, const char *reg)
{
    const std::string text = fmsg("cb_vat_protocol", reference ? reference : "", reg ? reg : "",
                                  static_cast<const char *>(nullptr));
    WriteSysLogHeader(text.c_str(), static_cast<const char *>(nullptr));
}

void CbEmuRates(const char *emu_line, CevatrgRec *line)
{
    // Anything but an EMU line gives no rates.
    NlEmuFields e{};
    tax_up::NlReadEmuLine(emu_line ? emu_line : "", &e);
    line->exrate1 = e.rate1;
    line->exrate2 = e.rate2;
    fieldtext::copy(line->exop1, trimmed(e.op1).c_str());
    fieldtext::copy(line->exop2, trimmed(e.op2).c_str());
}

} // extern "C"
