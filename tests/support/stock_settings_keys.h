// A sound set of stock control system keys for the fake key reader: each
// test changes what it is about.
#ifndef TESTS_SUPPORT_STOCK_SETTINGS_KEYS_H
#define TESTS_SUPPORT_STOCK_SETTINGS_KEYS_H

#include "syskeys_fake.h"

namespace testco {

inline void sound_stock_keys()
{
    auto &v = fakekeys::values();
    v["STBATMAN"] = "";
    v["ST_INSTAL"] = "NO";
    v["STFILESDD"] = "";
    v["STQTYDEC"] = "2";
    v["STVALDEC"] = "4";
    v["STSNCHAR"] = "SN";
    v["NL_INSTAL"] = "NO";
    v["STBINCTRL"] = "NONE";
    v["STBINFMT"] = "";
    v["STBINCHAR"] = "";
    v["STCOSTTYPE"] = "CURRENT";
    v["STWTAVCOST"] = "NO";
    v["STPERIOD"] = "07";
    v["STLIFOFIFO"] = "FIFO";
    v["STBATINFO"] = "NO";
    v["STINSPECT"] = "NONE";
    v["BM_INSTAL"] = "NO";
    v["BMFILESDD"] = "";
    v["BMWOBOMODE"] = "YES";
    v["BMREJCOST"] = "NO";
    v["OP_INSTAL"] = "NO";
    v["OPFILESDD"] = "";
    v["OPBACKORD"] = "YES";
    v["STFREEBAT"] = "NO";
    v["POBATCHSEL"] = "NO";
    v["STEXPIRY"] = "NO";
    v["SCFILESDD"] = "";
    v["STWTCOST"] = "NO";
    v["STSTOCOST"] = "NO";
}

}  // namespace testco

#endif
