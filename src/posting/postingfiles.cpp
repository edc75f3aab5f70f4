// The nominal transfer files of a posting run by year kind and period, and
// the account check of a multi-company installation.
#include "postingfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "nlpost.h"
#include "nlrecs.h"
#include "typedrow.h"

namespace {

// Indexed by kind: 0, the current year, gives T and 1, another year, gives N.
const char kKindLetters[POSTING_KINDS + 1] = "TN";

// The period index of a period text "1".."18"; -1 for anything else.
int period_index_of(const char *period)
{
    // "5" and "05" both give index 4 and "18" gives 17, while "0" and "19" give -1. The length
    // limit also keeps the number within what atoi can hold.
    const std::string text = fieldtext::stripped(period);
    if (text.empty() || text.size() > 2) return -1;
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    const int number = std::atoi(text.c_str());
    return number >= 1 && number <= POSTING_PERIODS ? number - 1 : -1;
}

bool slot_valid(int kind, int period_index)
{
    return kind >= 0 && kind < POSTING_KINDS && period_index >= 0 && period_index < POSTING_PERIODS;
}

void refuse(const char *field, const char *value)
{
    printlog(fmsg("posting_file_refused", field, value ? value : "", 0));
    Seterrcode(ERROR);
}

}  // namespace

extern "C" {

// Needed before the first open, since zeros stand for no file, no name and nothing broken.
// Clearing a set with open files would lose their handles.
void PostingFileSetClear(PostingFileSet *set) { std::memset(set, 0, sizeof *set); }

// The first line of a kind and period makes the file and writes its header; later ones find it
// open. The kind and index handed back are what PostingFileSetWrite expects.
int PostingFileSetOpen(PostingFileSet *set, const char *current_year, const char *line_year, const char *period,
                       const char *header_current, const char *header_other, const char *base_name,
                       int *period_index, int *kind)
{
    // A year longer than two characters loses its first two, so "1998" is compared as "98";
    // current_year must be in the two-character form.
    const char *year = std::strlen(line_year) > 2 ? line_year + 2 : line_year;
    char two[3];
    std::snprintf(two, sizeof two, "%-2.2s", year);
    *kind = _scomp(two, current_year) == 0 ? 0 : 1;
    *period_index = period_index_of(period);
    if (*period_index < 0) {
        refuse("period", period);
        return -1;
    }
    // The made mark outlives closing. A closed file is refused here, as opening it again with "w"
    // would wipe its lines.
    if (set->made[*kind][*period_index]) return set->files[*kind][*period_index] ? 0 : -1;
    char name[POSTING_NAME_SIZE];
    const int length =
        std::snprintf(name, sizeof name, "%s.%-1.1s%02d", base_name, kKindLetters + *kind, *period_index + 1);
    // The kind and period stand at the end, as in "base.T05" for kind 0 and index 4. A cut name
    // would lose them and could make two periods share one file.
    if (length < 0 || length >= POSTING_NAME_SIZE) {
        refuse("file name", base_name);
        return -1;
    }
    FILE *file = std::fopen(rmc(name), "w");
    if (!file) {
        printlog(fmsg("posting_file_not_made", name, 0));
        Seterrcode(ERROR);
        return -1;
    }
    std::fputs(*kind == 0 ? header_current : header_other, file);
    std::memcpy(set->names[*kind][*period_index], name, sizeof name);
    set->files[*kind][*period_index] = file;
    set->made[*kind][*period_index] = 1;
    Seterrcode(NOERROR);
    return 0;
}

// The line must bring its own newline. A success here may mean no more than that the text is
// buffered; PostingFileSetClose finds the later failures.
int PostingFileSetWrite(PostingFileSet *set, int kind, int period_index, const char *line)
{
    if (!slot_valid(kind, period_index) || !set->files[kind][period_index]) {
        Seterrcode(ERROR);
        return -1;
    }
    return std::fputs(line, set->files[kind][period_index]) >= 0 ? 0 : -1;
}

// Returns -1 when every file closed well and 0 when one did not, unlike the open and write calls,
// where 0 is success. A repeated call passes over closed files, so earlier failures are then known
// just from the broken marks.
int PostingFileSetClose(PostingFileSet *set)
{
    int all = -1;
    for (int kind = 0; kind < POSTING_KINDS; ++kind)
        for (int period = 0; period < POSTING_PERIODS; ++period) {
            FILE *&file = set->files[kind][period];
            if (!file) continue;
            // A full disk shows at the last flush: the file then lacks lines.
            const bool written = std::fflush(file) == 0 && !std::ferror(file);
            // Kept before fclose, which can overwrite errno. The close comes first in the test
            // below, so that the file is closed even after a failed flush.
            const int cause = errno;
            if (std::fclose(file) != 0 || !written) {
                printlog(fmsg("posting_file_not_written", set->names[kind][period],
                              std::strerror(written ? errno : cause), 0));
                set->broken[kind][period] = 1;
                all = 0;
            }
            file = nullptr;
        }
    return all;
}

// Closing first puts all lines on disk before the posting opens the files by name. One failure
// does not stop the remaining files, but turns the result from -1 to 0.
int PostingFileSetPost(PostingFileSet *set, const char *journal)
{
    PostingFileSetClose(set);
    bool all = true;
    for (int kind = 0; kind < POSTING_KINDS; ++kind)
        for (int period = 0; period < POSTING_PERIODS; ++period) {
            if (!set->made[kind][period]) continue;
            // A file that lacks lines is never posted: it stays for a look.
            if (set->broken[kind][period]) {
                all = false;
                continue;
            }
            // Made where rmc puts a relative name; the posting opens the name it is given.
            if (NlPostTransferFile(rmc(set->names[kind][period]), journal) == -1) all = false;
        }
    return all ? -1 : 0;
}

int CompanyAccountExists(int nl_handle, const char *post_to_nominal, char *account, const char *company,
                         const char *multi_company)
{
    if (_scomp(post_to_nominal, "YES") != 0 || _scomp(multi_company, "YES") != 0) return -1;
    // Changes the caller's buffer: account "A1234" with company "B" becomes "B1234" and stays so,
    // even when no such account is found.
    if (account[0] != '\0' && company && company[0] != '\0') account[0] = company[0];
    NlmastRec master;
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, account);
    return AReadRow(nl_handle, 1, key, 1, 0, master) >= 0 ? -1 : 0;
}

int CheckAccountInCompany(int nl_handle, const char *post_to_nominal, char *account, const char *company,
                          const char *multi_company)
{
    if (CompanyAccountExists(nl_handle, post_to_nominal, account, company, multi_company)) return -1;
    printlog(fmsg("multi_comp_err", company, account, 0));
    return 0;
}

// Compares position by position, so the same codes in another order are not equal; -1 means equal.
int EqualCodeSets(const char *const a[6], const char *const b[6])
{
    for (int i = 0; i < 6; ++i)
        if (_scomp(a[i], b[i]) != 0) return 0;
    return -1;
}

}  // extern "C"
