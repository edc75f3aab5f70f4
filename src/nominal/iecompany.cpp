// The group's companies as the inter-company functions know them: each with
// the working directory it lives in and the pseudo company that may stand for
// it in routes.
#include "iecompany.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "tables.h"
#include "transini.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr int kOwnSlot = 4;   // the last of the table layer's slots
constexpr int kCodeWidth = 3;

// A null or blank code returns false without a read, leaving the row zeroed.
bool read_company(int slot, const char *company, IecodetRec *row)
{
    std::memset(row, 0, sizeof *row);
    std::string code = trimmed(company ? company : "");
    if (code.empty()) return false;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code.c_str());
    return FileReadRow(TABLE_IECODET, slot, 'D', 1, key, 0, *row) != 0;
}

bool is_pseudo(const IecodetRec &row) { return std::toupper((unsigned char)row.pseudo_co_ind[0]) == 'Y'; }

// The name of the working directory: the last part of its path, as the
// register keeps it.
std::string current_directory_name()
{
    // "/data/acme/" and "/data/acme" both give "acme". The root alone gives an empty name, and a
    // path without a slash is returned whole.
    std::string path = trimmed(Get_wdname());
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Start with mode 'D' and go on with 'N'. The comparison with wd_co ends the walk, since 'N' steps
// on along the key past the last company of this directory.
bool read_by_directory(int slot, char mode, const std::string &directory, IecodetRec *row)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", directory.c_str());
    return FileReadRow(TABLE_IECODET, slot, mode, 2, key, 0, *row) != 0 && trimmed(row->wd_co) == directory;
}

}  // namespace

extern "C" {

// Found is -1, even where the company's pseudo code is blank. On 0 pseudo_out is left as it was,
// so the caller must set it beforehand; it needs four bytes.
int IePseudoCompany(const char *company, char *pseudo_out, int slot)
{
    IecodetRec row;
    if (!read_company(slot, company, &row)) return 0;
    std::snprintf(pseudo_out, kCodeWidth + 1, "%s", row.pseudo_co);
    return -1;
}

// An unknown company gives 0 just as a real one does, so 0 does not show that the company exists.
int IeIsPseudoCompany(int slot, const char *company)
{
    IecodetRec row;
    return read_company(slot, company, &row) && is_pseudo(row) ? 1 : 0;
}

int IeCompanyExists(int slot, const char *company)
{
    IecodetRec row;
    return read_company(slot, company, &row) ? 1 : 0;
}

// Returns -1 for a real company. An unknown code and a pseudo company both give 0, each with its
// own message.
int IeCheckCompany(const char *company)
{
    IecodetRec row;
    bool found = read_company(kOwnSlot, company, &row);
    if (found && !is_pseudo(row)) return -1;
    // The message needs the "ie" application set, so the caller's own context is kept here and put
    // back afterwards.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("ie", "system", 0);
    fpopmsg(found ? "co_cant_be_pseudo" : "invalid_comp", trimmed(company ? company : "").c_str());
    restapp(saved);
    return 0;
}

// Several companies may share a directory; the first in key order is taken. Without a match
// company_out stays untouched.
int IeDefaultSourceCompany(char *company_out)
{
    IecodetRec row;
    std::memset(&row, 0, sizeof row);
    char key[FILE_KEY_LEN + 1] = "";
    std::string here = current_directory_name();
    for (char mode = 'F'; FileReadRow(TABLE_IECODET, kOwnSlot, mode, 1, key, 0, row) != 0; mode = 'N') {
        if (trimmed(row.wd_co) == here) {
            std::snprintf(company_out, kCodeWidth + 1, "%s", row.company_code);
            return 1;
        }
    }
    return 0;
}

// Returns 1 when no other company uses the directory. If 001 and 002 both live there and 001 asks,
// its own row is passed over, 002 goes to row_out and the result is 0.
int IeDirFreeForCompany(int slot, const char *directory, const char *company, IecodetRec *row_out)
{
    IecodetRec row;
    std::memset(&row, 0, sizeof row);
    std::string dir = trimmed(directory ? directory : ""), code = trimmed(company ? company : "");
    for (char mode = 'D'; read_by_directory(slot, mode, dir, &row); mode = 'N') {
        if (trimmed(row.company_code) == code) continue;
        if (row_out) *row_out = row;
        return 0;
    }
    return 1;
}

int IeCompanyListCreate(LinkedList *list)
{
    std::memset(list, 0, sizeof *list);
    return ListCreateUnique(list, kCodeWidth + 1, kCodeWidth);
}

// A single code is added without a look at the table, padded so that "1" becomes "1  " and has the
// full key width. "ALL" adds the companies of the working directory and returns -1 even if there
// are none.
int IeCompanyListFill(LinkedList *list, const char *company)
{
    std::string code = trimmed(company ? company : "");
    char entry[kCodeWidth + 1] = {};
    if (code != "ALL") {
        std::snprintf(entry, sizeof entry, "%-3.3s", code.c_str());
        return ListTryWrite(list, entry);
    }
    IecodetRec row;
    std::string here = current_directory_name();
    for (char mode = 'D'; read_by_directory(kOwnSlot, mode, here, &row); mode = 'N') {
        std::snprintf(entry, sizeof entry, "%-3.3s", row.company_code);
        ListTryWrite(list, entry);
    }
    return -1;
}

int IeCompanyListDestroy(LinkedList *list) { return ListDestroy(list); }

void IeTransactionSettings(IeTransSettings *settings, const char *short_name, const char *source_company,
                           const char *target_company)
{
    std::string source = trimmed(source_company ? source_company : "");
    std::string target = trimmed(target_company ? target_company : "");
    // Empty to begin with, since IePseudoCompany writes nothing for an unknown company.
    char pseudo_source[kCodeWidth + 1] = "", pseudo_target[kCodeWidth + 1] = "";
    IePseudoCompany(source.c_str(), pseudo_source, kOwnSlot);
    IePseudoCompany(target.c_str(), pseudo_target, kOwnSlot);
    // The ini settings come first, so they stand where no row is found; a row replaces just the
    // three fields copied below.
    IeReadTransIni(settings, short_name ? short_name : "");
    // The closest match is tried first and the first row found wins. For 001 with pseudo P01 and
    // 002 with pseudo P02 the order is 001/002, 001/P02, P01/002, P01/P02.
    const std::string pairs[4][2] = {{source, target}, {source, trimmed(pseudo_target)},
                                     {trimmed(pseudo_source), target},
                                     {trimmed(pseudo_source), trimmed(pseudo_target)}};
    IectctsnRec row;
    for (const auto &pair : pairs) {
        char key[FILE_KEY_LEN + 1];
        IectctsnRecKey1(key, pair[0].c_str(), pair[1].c_str(), short_name);
        if (FileReadRow(TABLE_IECTCTSN, kOwnSlot, 'D', 1, key, 0, row) == 0) continue;
        fieldtext::copy(settings->auto_post, row.auto_post);
        fieldtext::copy(settings->target_projects, row.target_proj);
        fieldtext::copy(settings->bulk, row.bulk);
        return;
    }
}

}  // extern "C"
