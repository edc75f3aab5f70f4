// Screens of the cheque and invoice units at a real terminal: the question of
// batch or item posting, or (with "users" and a scratch folder) the browse of
// purchase-order users in a company made there. The answer is written to the
// file named by the first argument.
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
    setapp("sl", "cb_posting_method", 10);
    blkscn();
    const int answer = CbPostingMethodScreen("05/03/17", "03", "17");
    scr_end();
    if (argc > 1) write_answer(argv[1], "method " + std::to_string(answer));
    return 0;
}
