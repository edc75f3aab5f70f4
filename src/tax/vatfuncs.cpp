// VAT held in VAT-inclusive amounts, and the net totals of purchase
// documents built on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "tables.h"
#include "vat.h"

namespace {

constexpr int kReqLineXSize = 296;

// The rate of an inclusive code; false when the code cannot be read or
// amounts under it exclude VAT.
bool inclusive_rate(const char *code, double *rate)
{
    if (!code || !code[0] || std::strspn(code, " ") == std::strlen(code)) return false;
    CevatRec record;
    CevatX x;
    std::memset(&record, 0, sizeof record);
    std::memset(&x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.3s", code);
    SelectExtensions(TABLE_CEVAT, -1);
    if (!FileReadX(TABLE_CEVAT, CEVAT_SLOT, -1, 'D', 1, key, 0, &record, &x, 0, sizeof record,
                   sizeof x))
        return false;
    if (x.inclusive[0] != 'Y' && x.inclusive[0] != 'y') return false;
    *rate = record.rate;
    return true;
}

// Reads a requisition line, with its extension part where the table has
// extension files.
bool read_req_line(char mode, char *key, PoreqdRec *line, char *x)
{
    if (!FileExtensionsDefined(TABLE_POREQD))
        return FileRead(TABLE_POREQD, 1, mode, 1, key, 0, line, 0) == 1;
    SelectExtensions(TABLE_POREQD, -1);
    return FileReadX(TABLE_POREQD, 1, -1, mode, 1, key, 0, line, x, 0, sizeof *line, kReqLineXSize) == 1;
}

double requisition_net_total(const char *number)
{
    char req_no[sizeof(PoreqdRec::req_no)];
    std::snprintf(req_no, sizeof req_no, "%s", number ? number : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", req_no);
    PoreqdRec line;
    char x[kReqLineXSize];
    double total = 0.0;
    bool found = read_req_line('D', key, &line, x);
    // The number alone is a partial key: an exact read misses, and the
    // document's first line is the next one.
    if (!found && *Geterrcode() == MISSING) found = read_req_line('N', key, &line, x);
    while (found && std::strncmp(line.req_no, req_no, sizeof req_no) == 0) {
        total += line.amount - VatFromGross(line.amount, line.vat_code);
        found = read_req_line('N', key, &line, x);
    }
    return total;
}

} // namespace

extern "C" {

double VatFromGross(double gross, const char *code)
{
    double rate = 0.0;
    if (!inclusive_rate(code, &rate)) return 0.0;
    return gross - (gross * 100.0) / (rate + 100.0);
}

double VatGrossFromNet(double net, const char *code)
{
    double rate = 0.0;
    if (!inclusive_rate(code, &rate)) return net;
    return net * rate / 100.0 + net;
}

double PoReqNetTotal(const char *type, const char *number)
{
    if (type && type[0] == 'R') return requisition_net_total(number);
    // Order lines carry their amounts and VAT codes in a layout nobody has
    // described yet: totalling them by guess would hand back a wrong figure.
    std::string text = std::string("PoReqNetTotal: document type '") + (type ? type : "") +
                       "' is not supported (only requisitions, type R)";
    aborterr(text.c_str());
    return 0.0;
}

}
