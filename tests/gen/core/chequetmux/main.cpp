// Screens of the cheque and invoice units at a real terminal: the question of
// batch or item posting, or (with "users" and a scratch folder) the browse of
// purchase-order users in a company made there, or (with "batchtype") the
// batch-type menu, or (with "interest") the interest-list browse over three
// lists. The answer is written to the file named by the first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "porecs.h"
#include "tables.h"

namespace {

void write_answer(const char *path, const std::string &text)
{
    if (FILE *f = std::fopen(path, "w")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

bool make_users(const std::string &root)
{
    const std::string company = root + "/company";
    char err[256] = "";
    if (dd_create_company(root.c_str(), company.c_str(), err, sizeof err) != 0) return false;
    std::snprintf(Get_wdname(), 512, "%s", company.c_str());
    std::snprintf(Get_mdpath(), 512, "%s", root.c_str());
    int h = dbi_open((std::string(FilePrefix(TABLE_POUSER)) + "pouser.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h < 0) return false;
    for (const char *code : {"ANNA", "BORIS", "CARLA"}) {
        PouserRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.user_code, sizeof r.user_code, "%s", code);
        std::snprintf(r.user_name, sizeof r.user_name, "%s the user", code);
        r.auth_flag_5[0] = 'Y';
        if (dbi_write(h, &r, sizeof r, 0) < 0) return false;
    }
    dbi_close(h, 0);
    return true;
}

const char *const kLists[] = {"AAA", "BBB", "CCC"};

// The interest lists the browse reads: rows beginning with their code.
int read_lists(void *, int, int mode, char *key, int, char *row, int rowlen)
{
    static int at = 0;
    if (mode == 1) {
        at = 0;
        while (at < 3 && std::strcmp(kLists[at], key) < 0) ++at;
    } else {
        at = mode == 2 ? at + 1 : mode == 3 ? at - 1 : mode == 4 ? 0 : 2;
    }
    if (at < 0 || at > 2) return ENDFILE;
    std::snprintf(row, size_t(rowlen), "%s interest", kLists[at]);
    std::snprintf(key, 120, "%s", kLists[at]);
    return NOERROR;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[2], "users") == 0) {
        if (!make_users(argv[3])) {
            write_answer(argv[1], "no company");
            return 1;
        }
        char code[16] = "";
        const int answer = BrowseAllAuthorisers(code);
        scr_end();
        write_answer(argv[1], "browse " + std::to_string(answer) + " " + code);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "batchtype") == 0) {
        OpenMainScreen("sl", "batch_enquiry", 0, "Batch enquiry");
        char out[8] = "";
        BatchTypeMenu(out);
        const int key = *Getgotkey();
        scr_end();
        write_answer(argv[1], "batchtype " + std::string(out) + " key " + std::to_string(key));
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[2], "interest") == 0) {
        const ScrRowSource source = {nullptr, read_lists};
        scr_browse_source(&source);
        blkscn();
        char code[4] = "";
        InterestListBrowse(code, 1);
        scr_end();
        write_answer(argv[1], "interest " + std::string(code));
        return 0;
    }
    setapp("sl", "cb_posting_method", 10);
    blkscn();
    const int answer = CbPostingMethodScreen("05/03/17", "03", "17");
    scr_end();
    if (argc > 1) write_answer(argv[1], "method " + std::to_string(answer));
    return 0;
}
