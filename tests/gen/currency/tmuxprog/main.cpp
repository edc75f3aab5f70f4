// Order-entry screens of the price code at a real terminal. Arguments: the
// file the outcome is written to, the company, and what to show:
// "lists" the customer's price-list screen, "breaks" the discount display of
// a line of quantity 25 against breaks 10, 20 and 50, "unitconv" the entry
// of the missing conversion of 2 crates into packs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "convunit.h"
#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "prices.h"

namespace {

std::string lists_screen()
{
    char l[4][4] = {"", "", "", ""}, c[4][5] = {"", "", "", ""};
    char *lists[4] = {l[0], l[1], l[2], l[3]};
    char *cats[4] = {c[0], c[1], c[2], c[3]};
    EditCustomerPriceLists(lists, cats, "EUR");
    auto t = [](const char *s) { std::string v = s; return v.substr(0, v.find_last_not_of(' ') + 1); };
    return "lists " + t(l[0]) + "|" + t(l[1]) + "|" + t(c[0]);
}

std::string breaks_screen()
{
    setapp("op", "order_entry", 0);
    HierDiscountRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.disc_type[0] = '1';
    std::strcpy(rec.disc_unit, "EACH");
    const double thresholds[3] = {10, 20, 50};
    for (int i = 0; i < 3; ++i) {
        rec.threshold[i] = thresholds[i];
        rec.percent[i] = -5.0 * (i + 1);
    }
    RecordHierarchyDiscountDisplay(&rec, 8, 1, "*", 2);
    DiscountAmounts amounts = {0, 0, 25, 25, 0};
    const int shown = DisplayDiscountBreaks(&amounts, 1);
    return "breaks " + std::to_string(shown) + " key " + std::to_string(*Getgotkey());
}

std::string unit_conversion_screen()
{
    StunitdRec crate, pack;
    std::memset(&crate, 0, sizeof crate);
    std::memset(&pack, 0, sizeof pack);
    std::strcpy(crate.unit_code, "CRATE");
    std::strcpy(pack.unit_code, "PACK");
    StunitcRow conv;
    double result = 0;
    const int answer = StConvertUnitQty(&crate, &pack, "", "", " ", 2, &conv, "01WIDGET", 'a', &result, 0);
    char line[96];
    std::snprintf(line, sizeof line, "unitconv %d %g %.1s %g", answer, result, conv.method, conv.factor);
    return line;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    const std::string mode = argv[3];
    const std::string outcome = mode == "lists"      ? lists_screen()
                                : mode == "unitconv" ? unit_conversion_screen()
                                                     : breaks_screen();
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", outcome.c_str());
        std::fclose(f);
    }
    return 0;
}
