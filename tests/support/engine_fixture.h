// A company in a temp directory for the line-engine tests: system keys,
// currencies with period rates, a VAT code, a supplier and a stock item.
#ifndef ENGINE_FIXTURE_H
#define ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "po_fixture.h"
#include "currency_rows.h"
#include "currency.h"
#include "cwin.h"
#include "filex.h"
#include "plrecs.h"
#include "porecs.h"
#include "runstate.h"
#include "strecs.h"
#include "syskeys.h"

namespace engine {

inline const std::string kSeed = std::string(testco::kSterlingTwoDecimals) + R"(PLYEAR,24
PLCURRTYPE,01
PLPERIOD,03
POVATCODE,S

[cevat.m]
code,description,rate,vat_account
S,Standard,20,VAT-IN

)" + testco::kPoundEuroMaster + R"(,,USD,,US dollar,,,,2
,,JPY,,Yen,,,,0
,,CHF,,Swiss franc,,,,2
,,SEK,,Swedish krona,,,,2
GBP,24,EUR,01,Euro,*,Period rates,P,2
GBP,24,USD,01,US dollar,/,Period rates,P,2
GBP,24,JPY,01,Yen,*,Period rates,P,0
GBP,24,CHF,01,Swiss franc,*,Period rates,P,2
GBP,24,SEK,01,Swedish krona,*,Period rates,P,2

[cerate.m]
rate_key,rate
"GBP24EUR01        03",2
"GBP24USD01        03",2
"GBP24JPY01        03",3
"GBP24CHF01        03",1.25
"GBP24SEK01        03",0
)";

// Extension layouts are built once per table from the switches of the
// moment; a test that changes the switches has them built again.
inline void forget_extension_contexts()
{
    for (int file : {3, 8, 27, 47, 48, 459}) {
        FileCloseAllSlots();
        FXForgetTable(file);
    }
}

// The projects file the switches are read from; predicates asked again.
inline void use_projects(const char *lines)
{
    // The runtime keeps the list of a path it has read: a new path each time.
    static int serial = 0;
    std::string path = pofix::temp_company().write("projects-" + std::to_string(++serial) + ".conf",
                                                   std::string("# engine tests\n") + lines);
    setenv("ORDFEED_PROJECTS", path.c_str(), 1);
    ResetRunState();
    FileName(0);   // the catalogue sorted, so that entries sit at their numbers
    forget_extension_contexts();
}

inline void seed_company()
{
    static bool seeded = false;
    pofix::make_company();
    if (seeded) return;
    seeded = true;
    ASSERT_NO_FATAL_FAILURE(pofix::temp_company().seed(kSeed, "engine.seed"));
}

class Company : public pofix::Company {
protected:
    static void SetUpTestSuite()
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 0);
        pofix::make_company();
        seed_company();
        scr_script_push(nullptr);   // headless: pop-ups are recorded, not waited for
    }
    void SetUp() override
    {
        use_projects("");
        CurrClearCaches();
    }
};

inline PoheadRec header_in(const char *order_no, const char *currency)
{
    PoheadRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.order_no, sizeof h.order_no, "%s", order_no);
    std::snprintf(h.supplier, sizeof h.supplier, "SUP1");
    std::snprintf(h.currency, sizeof h.currency, "%s", currency);
    std::snprintf(h.order_date, sizeof h.order_date, "15/03/24");
    std::snprintf(h.company, sizeof h.company, "%-8.8s", Get_wdname());
    h.exch_rate = 1.0;
    return h;
}

}  // namespace engine

#endif
