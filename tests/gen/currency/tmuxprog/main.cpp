// Order-entry screens of the price code at a real terminal. Arguments: the
// file the outcome is written to, the company, and what to show:
// "lists" the customer's price-list screen, "breaks" the discount display of
// a line of quantity 25 against breaks 10, 20 and 50.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    const std::string mode = argv[3];
    const std::string outcome = mode == "lists" ? lists_screen() : breaks_screen();
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", outcome.c_str());
        std::fclose(f);
    }
    return 0;
}
