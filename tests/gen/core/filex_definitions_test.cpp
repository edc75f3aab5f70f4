// The extension definitions as data: sizes, groups, column places and the
// key builders of the row-key tables. No database needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fieldtext.h"
#include "filex.h"
#include "linkedlist.h"
#include "runstate.h"
#include "temp_dir.h"

namespace {

struct Stated {
    int table;
    int x_size;
    int base;
    int groups;
    int row_start;   // byte of each extension row where its columns begin (-1: varies)
    bool filled;     // the groups fill the x struct without gap or overlap
};

// Sizes, group counts and column starts as the column listings state them.
const Stated kStated[] = {
    {3, 172, 258, 8, 4, true},      {59, 147, 429, 2, 11, true},    {66, 33, 112, 1, 11, true},
    {191, 58, 74, 1, 4, true},      {224, 42, 280, 2, 55, true},    {299, 170, 113, 1, 11, true},
    {525, 28, 71, 1, 11, true},     {537, 28, 84, 1, 11, true},     {48, 167, 1613, 7, 12, true},
    {47, 309, 640, 4, 16, true},    {27, 55, 85, 3, 30, true},      {22, 80, 293, 3, 22, true},
    {28, 112, 153, 1, 34, true},    {459, 80, 384, 1, 19, true},    {50, 331, 499, 9, 20, true},
    {49, 78, 231, 5, 24, true},     {11, 4, 120, 1, 34, true},      {642, 6, 76, 1, 7, true},
    {735, 20, 318, 1, 26, true},    {743, 227, 168, 2, 18, true},   {19, 467, 1369, 13, 10, true},
    {208, 983, 1393, 9, 30, true},  {212, 983, 1393, 2, 30, false}, {210, 174, 428, 7, 20, true},
    {409, 999, 1814, 7, 30, true},  {750, 999, 1814, 1, 30, false}, {566, 13, 44, 1, 3, true},
    {1348, 35, 70, 2, -1, true},    {8, 458, 1734, 16, 24, false},  {652, 458, 1734, 15, -1, false},
    {15, 39, 669, 3, 4, true},      {447, 62, 674, 1, 12, true},    {457, 810, 292, 2, 4, true},
    {856, 11, 737, 1, 10, true},
    {18, 1237, 1759, 24, 10, true}, {44, 1201, 1542, 21, 12, false}, {45, 413, 899, 13, 16, true},
    {7, 103, 204, 6, 22, true},     {23, 2, 292, 1, 8, true},       {6, 2, 120, 1, 25, true},
    {46, 11, 204, 1, 36, true},     {12, 2, 120, 1, 34, true},      {268, 17, 26, 1, 14, true},
    {79, 42, 152, 1, 8, true},      {381, 21, 57, 1, 15, true},     {73, 70, 672, 3, 16, true},
    {74, 77, 677, 3, 20, true},     {156, 373, 1376, 9, 30, true},  {76, 389, 443, 7, 20, true},
    {317, 20, 150, 1, 12, true},    {789, 4, 84, 1, 12, true},      {792, 1451, 1952, 1, 30, false},
    {488, 1451, 1952, 9, 30, false}, {793, 1451, 1952, 2, 30, false}, {271, 65, 382, 3, 12, true},
    {275, 16, 63, 2, 5, true},      {579, 41, 266, 2, 7, true},     {1003, 56, 1096, 1, 20, false},
    {1005, 56, 906, 1, 20, false},  {1007, 36, 1096, 1, 20, true},  {1009, 36, 906, 1, 20, true},
    {70, 895, 1083, 8, 11, true},   {256, 296, 316, 4, 15, true},   {414, 829, 135, 5, 11, true},
    {553, 217, 180, 1, 21, true},   {26, 214, 167, 4, 9, true},     {514, 50, 416, 2, 13, true},
    {550, 253, 910, 4, 20, true},   {741, 200, 1070, 1, 6, true},   {742, 200, 1070, 1, 6, true},
    {603, 31, 67, 1, 24, true},     {549, 20, 203, 1, 7, true},     {205, 5163, 3487, 7, 16, true},
    {242, 212, 403, 4, 41, true},   {241, 420, 340, 1, 15, true},   {247, 40, 46, 1, 12, true},
    {301, 192, 138, 1, 38, true},   {725, 20, 286, 1, 44, true},    {981, 20, 286, 1, 44, true},
    {1306, 28, 814, 1, 24, true},   {464, 56, 363, 1, 12, true},    {467, 146, 620, 1, 16, true},
    {436, 146, 260, 1, 30, true},   {52, 4, 268, 1, 34, true},      {837, 128, 820, 2, 12, true},
    {229, 113, 194, 4, 24, true},   {406, 69, 225, 2, 26, true},    {200, 597, 1632, 5, 34, true},
    {233, 199, 842, 2, 18, true},   {65, 184, 388, 3, 30, false},   {319, 142, 330, 4, 36, true},
    {564, 45, 218, 1, 20, true},    {63, 11, 204, 1, 36, true},     {482, 72, 488, 1, 8, true},
    {811, 46, 120, 2, 15, true},    {812, 20, 131, 2, 7, true},     {813, 2, 62, 1, 11, true},
};

const FXColumnDef *column(const FXTableDef *def, const char *name, int group = -1)
{
    for (int g = 0; g < def->ngroups; ++g) {
        if (group >= 0 && g != group) continue;
        const FXGroupDef &gd = def->groups[g];
        for (int c = 0; c < gd.ncols; ++c)
            if (std::strcmp(def->cols[gd.first_col + c].name, name) == 0) return &def->cols[gd.first_col + c];
    }
    return nullptr;
}

TEST(FxDefinitions, SizesGroupsAndRowStartsAreThoseStated)
{
    for (const Stated &s : kStated) {
        SCOPED_TRACE("table " + std::to_string(s.table));
        const FXTableDef *def = FXDefinitionOf(s.table);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->x_size, s.x_size);
        EXPECT_EQ(def->base_length, s.base);
        EXPECT_EQ(def->ngroups, s.groups);
        EXPECT_EQ(FXDefineFromData(def, nullptr), s.groups);   // the count pass
        std::vector<int> owner((size_t)def->x_size, 0);
        for (int g = 0; g < def->ngroups; ++g) {
            const FXGroupDef &gd = def->groups[g];
            ASSERT_GT(gd.ncols, 0);
            int row = def->cols[gd.first_col].roffset;
            if (s.row_start >= 0) {
                EXPECT_EQ(row, s.row_start) << "group " << gd.table;
            }
            for (int c = 0; c < gd.ncols; ++c) {
                const FXColumnDef &col = def->cols[gd.first_col + c];
                ASSERT_LE(col.xoffset + col.width, def->x_size) << col.name;
                for (int b = col.xoffset; b < col.xoffset + col.width; ++b) ++owner[(size_t)b];
            }
        }
        if (!s.filled || s.table == 409) continue;   // plcash.m overlays one file on another
        for (int b = 0; b < def->x_size; ++b) {
            if (owner[(size_t)b] != 1) ADD_FAILURE() << "x byte " << b << " held " << owner[(size_t)b] << " times";
        }
    }
}

// The columns of every definition cover its x struct but for the bytes that
// are known to be free or moved otherwise: a wrong width or place shows here.
TEST(FxDefinitions, EveryXStructIsCoveredButForItsKnownFreeBytes)
{
    struct Free {
        int table;
        int bytes;   // bytes of the x struct that no column covers
    };
    const Free known[] = {
        // row-key tables: key fields that the key builder fills, or whole-row copies
        {165, 738}, {166, 738}, {167, 738}, {168, 738}, {169, 738}, {170, 738}, {171, 738}, {172, 738},
        {173, 204}, {174, 204}, {175, 204}, {176, 204}, {177, 34}, {187, 70}, {924, 21}, {925, 42}, {926, 46},
        {927, 191}, {928, 46}, {929, 21}, {930, 25}, {931, 46}, {1021, 75}, {1022, 37}, {1023, 8},
        {1024, 8}, {1025, 45}, {157, 47}, {573, 28}, {1372, 11},
        // tables sharing one x struct layout, each filling only its own places
        {212, 631}, {750, 990}, {792, 1381}, {488, 70}, {793, 644}, {8, 41}, {652, 52},
        // free bytes stated by the listings: ophead.m 10, the payment details 20,
        // table 596 the 40 of the journal file it lacks, stque.m its last 110
        {44, 10}, {1003, 20}, {1005, 20}, {596, 40}, {65, 110}, {859, 390}, {880, 390},
        // moved by transfer callbacks: the sealed password, weekly entries 31 to 34
        {764, 14}, {710, 128},
    };
    int count = 0;
    const FXTableDef *defs = FXDefinitions(&count);
    for (int t = 0; t < count; ++t) {
        const FXTableDef &def = defs[t];
        std::vector<bool> covered((size_t)def.x_size, false);
        for (int g = 0; g < def.ngroups; ++g)
            for (int c = 0; c < def.groups[g].ncols; ++c) {
                const FXColumnDef &col = def.cols[def.groups[g].first_col + c];
                for (int b = col.xoffset; b < col.xoffset + col.width && b < def.x_size; ++b) covered[(size_t)b] = true;
            }
        const int free_bytes = (int)std::count(covered.begin(), covered.end(), false);
        int expected = 0;
        for (const Free &f : known)
            if (f.table == def.table) expected = f.bytes;
        EXPECT_EQ(free_bytes, expected) << "table " << def.table;
    }
}

TEST(FxDefinitions, EveryGroupsColumnsFollowEachOtherInItsRow)
{
    int count = 0;
    const FXTableDef *defs = FXDefinitions(&count);
    ASSERT_GT(count, 40);
    for (int t = 0; t < count; ++t) {
        const FXTableDef &def = defs[t];
        for (int g = 0; g < def.ngroups; ++g) {
            const FXGroupDef &gd = def.groups[g];
            for (int c = 1; c < gd.ncols; ++c) {
                const FXColumnDef &prev = def.cols[gd.first_col + c - 1];
                const FXColumnDef &col = def.cols[gd.first_col + c];
                // The stock EC file keeps 6 bytes of its own before weight, and the
                // key of a stock alias is one byte wider in the row than in the struct.
                int gap = col.roffset - (prev.roffset + prev.width);
                bool known = (gd.table == 30 && std::strcmp(col.name, "weight") == 0 && gap == 6) ||
                             (std::strcmp(prev.name, "orig_stkey") == 0 && gap == 1);
                if (gap != 0 && !known) ADD_FAILURE() << def.table << "/" << gd.table << " " << col.name;
            }
        }
    }
}

TEST(FxDefinitions, PurchaseOrderPlacesAreThoseTheListingGives)
{
    const FXTableDef *podet = FXDefinitionOf(47);
    ASSERT_NE(podet, nullptr);
    EXPECT_EQ(column(podet, "analysis_a")->xoffset, 83);
    EXPECT_EQ(column(podet, "drawing_number")->xoffset, 273);
    const FXColumnDef *vat_inc = column(podet, "vat_inc");
    EXPECT_EQ(vat_inc->xoffset + vat_inc->width, 309);
    EXPECT_EQ(vat_inc->width, 2);

    const FXTableDef *pohead = FXDefinitionOf(48);
    const int tables[] = {481, 530, 569, 893, 1167, 1295, 1373};
    for (int g = 0; g < 7; ++g) EXPECT_EQ(pohead->groups[g].table, tables[g]);
    EXPECT_EQ(pohead->groups[6].present, nullptr);   // poheadedi.m: always
    EXPECT_EQ(column(pohead, "exrate1")->xoffset, 118);
    EXPECT_EQ(column(pohead, "edi")->xoffset, 165);
}

TEST(FxDefinitions, SharedAndOverlaidPlacesOfTheLedgerAndStockRecords)
{
    const FXTableDef *plcash = FXDefinitionOf(409);
    EXPECT_EQ(column(plcash, "wtax_amountf")->xoffset, 72);
    EXPECT_EQ(column(plcash, "exrate1")->xoffset, 120);
    EXPECT_EQ(column(plcash, "trn_currency")->xoffset, 140);
    EXPECT_EQ(column(plcash, "alloc_trn", 3)->xoffset, 228);
    EXPECT_EQ(column(plcash, "alloc_trn", 4)->xoffset, 228);   // plcashdmc.m over plcashmc.m
    EXPECT_EQ(column(plcash, "item_currency", 4)->xoffset + 124, 848);
    EXPECT_EQ(column(plcash, "factor")->xoffset, 919);
    EXPECT_EQ(column(plcash, "vat_code")->xoffset, 928);

    const FXTableDef *reg = FXDefinitionOf(212);
    EXPECT_EQ(column(reg, "ret_amt_calculated")->xoffset + 8, 332);
    EXPECT_EQ(column(reg, "exrate1")->xoffset, 497);
    EXPECT_EQ(column(reg, "exop2")->xoffset + 2, 517);

    const FXTableDef *stock = FXDefinitionOf(8), *astock = FXDefinitionOf(652);
    EXPECT_EQ(column(stock, "assess_value")->xoffset, column(astock, "assess_value")->xoffset);
    EXPECT_EQ(column(stock, "bflush_rule")->xoffset, column(stock, "orig_stkey")->xoffset + 23);
    EXPECT_EQ(column(stock, "commodity"), nullptr);
    EXPECT_EQ(column(astock, "supp_unit_scalor")->xoffset + 8, 458);
    EXPECT_EQ(column(astock, "commodity")->roffset, 23);

    const FXTableDef *plxref = FXDefinitionOf(1348);
    EXPECT_EQ(plxref->ext_key, &BuildPlxrefKey);
    EXPECT_EQ(column(plxref, "mc_extension")->roffset, 35);
    EXPECT_EQ(column(plxref, "posted_date")->roffset, 34);
}

// The journal, cash and refund tables share one x struct: a column has the same
// place in all three, whichever file carries it.
TEST(FxDefinitions, LedgerJournalRecordPlacesAreSharedByItsThreeTables)
{
    struct Place {
        const char *name;
        int xoffset;
    };
    const Place places[] = {{"exrate1", 193}, {"trn_currency", 213}, {"alloc_trn", 309},
                            {"jrn_type", 1000}, {"vat_code", 1070}, {"targ_customer", 1141}};
    for (int table : {792, 488, 793}) {
        const FXTableDef *def = FXDefinitionOf(table);
        ASSERT_NE(def, nullptr);
        for (const Place &p : places) {
            for (int g = 0; g < def->ngroups; ++g) {
                const FXColumnDef *col = column(def, p.name, g);
                if (col) {
                    EXPECT_EQ(col->xoffset, p.xoffset) << table << " " << p.name;
                }
            }
        }
        for (int g = 0; g < def->ngroups; ++g)
            EXPECT_EQ(def->groups[g].ncols ? def->cols[def->groups[g].first_col].roffset : 30, 30);
    }
    EXPECT_NE(column(FXDefinitionOf(792), "jrn_type"), nullptr);
    EXPECT_NE(column(FXDefinitionOf(488), "alloc_trn", 6), nullptr);   // slcashdmc.m
    EXPECT_NE(column(FXDefinitionOf(793), "alloc_trn"), nullptr);
    const FXColumnDef *last = column(FXDefinitionOf(488), "targ_customer");
    EXPECT_EQ(last->xoffset + last->width, 1451);
    // On an SQL database the cash and refund rows are shorter; the journal's are not.
    EXPECT_EQ(FXDefinitionOf(488)->alt_length, 1394);
    EXPECT_EQ(FXDefinitionOf(793)->alt_length, 1394);
    EXPECT_EQ(FXDefinitionOf(792)->base_length_alt, nullptr);
}

// Places in the x struct where a file's columns do not follow the definition order.
TEST(FxDefinitions, SalesPlacesAreThoseTheListingGives)
{
    struct Place {
        int table;
        const char *name;
        int xoffset;
    };
    const Place places[] = {
        {18, "intcat", 84},           {18, "working_days", 456},     {18, "show", 611},
        {18, "cheque_name1", 1075},   {18, "cheque_name2", 1156},    {44, "alt_currcode", 178},
        {44, "check_no", 226},        {44, "calc_date", 248},        {44, "ship_to", 258},
        {44, "planning_level", 484},  {44, "delivery_code", 488},    {44, "fa.address_line[0]", 499},
        {44, "project_code", 1111},   {44, "quick_order", 1164},     {44, "discount_vat_code", 1197},
        {45, "partial_release", 107}, {45, "dtanald", 180},          {45, "update_stk", 347},
        {45, "ship_from", 384},       {45, "planning_required", 409}, {7, "assess_value", 71},
        {7, "sv_exp_rev_code", 79},   {7, "carriage", 101},         {156, "chargekey", 23},
        {156, "assess_value", 102},   {156, "stax_code", 182},       {156, "det_fa_flag", 222},
        {76, "trn_amount", 127},      {76, "trn_uamount", 135},      {70, "del_addr_line[0]", 195},
        {70, "del_state_region", 715}, {70, "del_iso_country_code", 780}, {70, "status", 854},
        {414, "del_addr_source", 140},
    };
    for (const Place &p : places) {
        const FXColumnDef *col = column(FXDefinitionOf(p.table), p.name);
        ASSERT_NE(col, nullptr) << p.table << " " << p.name;
        EXPECT_EQ(col->xoffset, p.xoffset) << p.table << " " << p.name;
    }
    const FXTableDef *ophead = FXDefinitionOf(44);
    EXPECT_EQ(column(ophead, "fa.address_line[11]")->roffset, 584);
    // The long transport-priority name is registered by its first 20 characters.
    EXPECT_NE(column(FXDefinitionOf(18), "def_transport_priority"), nullptr);
}

TEST(FxDefinitions, RecordDefaultsWriteTheirTextsIntoAZeroRow)
{
    struct Case {
        int table, group;
        std::vector<std::pair<int, std::string>> expected;   // row offset, text
    };
    const Case cases[] = {
        {66, 0, {{30, "N"}, {36, "N"}, {38, "N"}}},
        {299, 0, {{11, std::string(16, ' ')}, {164, std::string(16, ' ')}}},
        {22, 1, {{22, std::string(10, ' ')}, {34, std::string(10, ' ')}, {46, std::string(10, ' ')}}},
        {208, 1, {{30, "n"}, {48, "n"}}},
        {15, 0, {{4, "   "}, {8, "        "}, {17, " "}}},
        {8, 1, {{24, "N"}}},
        {18, 0, {{10, "N"}}},
        {44, 0, {{12, "N"}}},
        {44, 6, {{12, ""}, {59, ""}, {71, "n"}}},
        {45, 3, {{16, ""}, {31, "N"}, {33, "N"}, {35, ""}}},
        {45, 9, {{16, "n"}, {18, ""}}},
        {7, 1, {{22, "N"}, {24, ""}}},
        {301, 0, {{38, std::string(16, ' ')}, {89, std::string(16, ' ')}, {106, std::string(30, ' ')},
                  {199, std::string(30, ' ')}}},
        {244, 0, {{17, " "}}},
        {319, 0, {{36, "        "}, {45, ""}, {61, "   "}, {65, " "}}},
        {64, 1, {{13, "CCCCCCCCCC"}, {23, ""}}},    // stauds.m: ten line statuses "C"
        {648, 1, {{13, "CCCCCCCCCC"}, {23, ""}}},
    };
    for (const Case &c : cases) {
        const FXGroupDef &g = FXDefinitionOf(c.table)->groups[c.group];
        ASSERT_NE(g.defaults, nullptr) << c.table;
        std::vector<char> row(1100, '\0');
        g.defaults(row.data());
        for (const auto &[offset, text] : c.expected) {
            EXPECT_EQ(std::string(row.data() + offset), text) << c.table << " at " << offset;
        }
    }
    // podetpg.m leaves its row as zero bytes, and a missing row still reads through it.
    const FXGroupDef &pg = FXDefinitionOf(47)->groups[1];
    ASSERT_NE(pg.defaults, nullptr);
    std::vector<char> row(206, '\0');
    pg.defaults(row.data());
    EXPECT_EQ(std::count(row.begin(), row.end(), '\0'), 206);
}

TEST(FxDefinitions, CurrencyFunctionKeyIsRightJustifiedBothWays)
{
    char rec[75] = {};
    std::strcpy(rec, "ABC");
    std::strcpy(rec + 21, "FUNC");
    std::strcpy(rec + 42, "X");
    char row[73] = {};
    char *start = KeysCURRF(row, rec, 'O', 1);
    EXPECT_EQ(start, row);
    EXPECT_EQ(std::string(row, 43), std::string(17, ' ') + "ABC" + "FUNC" + std::string(16, ' ') + "X  ");

    char back[75] = {};
    KeysCURRF(row, back, 'I', 0);
    EXPECT_EQ(std::string(back), std::string(17, ' ') + "ABC");
    EXPECT_EQ(std::string(back + 21), "FUNC" + std::string(16, ' '));
}

TEST(FxDefinitions, PairKeysBuildOnAnyIndexAndCurrencyKeysRefuseOthers)
{
    // Room for the currency key (two 20-character parts) that KeysCURRC
    // builds before it refuses the index.
    char rec[41] = {};
    std::strcpy(rec, "GBP");
    std::strcpy(rec + 4, "EU");
    char row[41] = {};
    EXPECT_EQ(KeysCUPAI(row, rec, 'O', 7), row);
    EXPECT_EQ(std::string(row), "GBPEU ");
    EXPECT_EXIT(KeysCURRC(row, rec, 'O', 2), ::testing::ExitedWithCode(3), "Invalid index for KeysCURRC");
    EXPECT_EXIT(KeysCURRC(row, rec, 'X', 0), ::testing::ExitedWithCode(3), "Invalid mode for KeysCURRC");
}

TEST(FxDefinitions, AuditKeyTwoIsFieldFourAndSeven)
{
    char rec[305] = {};
    std::strcpy(rec + 21, "TABLE");
    std::memset(rec + 70, 'v', 100);
    std::strcpy(rec + 170, "EIGHT");
    char row[320] = {};
    EXPECT_EQ(KeysCURRA(row, rec, 'O', 2), row + 65);
    XferCURRA(row, rec, 'O');
    EXPECT_EQ(std::string(row + 65, 20), "TABLE" + std::string(15, ' '));
    EXPECT_EQ(std::string(row + 85, 100), std::string(100, 'v'));
    EXPECT_EQ(std::string(row + 185), "EIGHT");
    char back[305] = {};
    KeysCURRA(row, back, 'I', 0);
    XferCURRA(row, back, 'I');
    EXPECT_EQ(std::string(back + 70, 100), std::string(100, 'v'));
    EXPECT_EQ(std::string(back + 170), "EIGHT");
}

TEST(FxDefinitions, CrossReferenceKeyIsThirtyThreeCharacters)
{
    char base[70] = {};
    std::strcpy(base, "ABC");
    std::strcpy(base + 20, "XY");
    EXPECT_EQ(std::string(BuildPlxrefKey(base)), "ABC" + std::string(20, ' ') + "XY" + std::string(8, ' '));
}

TEST(FxDefinitions, LetterItemKeyCutsLongFieldsToTheirPieces)
{
    char rec[147] = {};
    std::strcpy(rec, "A");
    std::strcpy(rec + 2, "12345678X");
    std::strcpy(rec + 12, "ABCDEFGHIJK");
    std::strcpy(rec + 24, "XYZ");
    char row[82];
    std::memset(row, '#', sizeof row);
    EXPECT_EQ(KeysCMILT(row, rec, 'W', 0), row);   // any mode but 'I' builds
    EXPECT_EQ(std::string(row), "A12345678ABCDEFGHIJXYZ");
    char back[147] = {};
    EXPECT_EQ(KeysCMILT(row, back, 'I', 0), nullptr);
    EXPECT_EQ(std::string(back + 2), "12345678");
    EXPECT_EQ(std::string(back + 12), "ABCDEFGHIJ");
    EXPECT_EQ(std::string(back + 24), "XYZ");
    EXPECT_EXIT(KeysCMILT(row, rec, 'O', 2), ::testing::ExitedWithCode(3), "Invalid index for KeysCMILT");

    const FXTableDef *def = FXDefinitionOf(573);
    EXPECT_EQ(def->keys, &KeysCMILT);
    EXPECT_EQ(def->copy_base, 0);
    EXPECT_EQ(column(def, "payment_type")->xoffset, 28);
    EXPECT_EQ(column(def, "payment_type")->roffset, 23);
    EXPECT_EQ(column(def, "account_open_value")->xoffset + 8, 147);
    EXPECT_EQ(column(def, "open_amount")->roffset + 8, 82);
}

// A payment read without its extension row shows an exchange rate of 1.
TEST(FxDefinitions, PaymentDetailDefaultsHoldARateOfOne)
{
    for (int table : {1003, 1005, 1007, 1009}) {
        const FXTableDef *def = FXDefinitionOf(table);
        ASSERT_NE(def, nullptr);
        ASSERT_NE(def->groups[0].defaults, nullptr);
        std::vector<char> row(56, '\0');
        def->groups[0].defaults(row.data());
        double values[4];
        std::memcpy(values, row.data() + 24, sizeof values);   // loc_chq_amt .. exch_diff
        EXPECT_EQ(values[0], 0.0);
        EXPECT_EQ(values[1], 0.0);
        EXPECT_EQ(values[2], 1.0) << table;
        EXPECT_EQ(values[3], 0.0);
        EXPECT_EQ(std::count(row.begin(), row.begin() + 24, '\0'), 24);   // key and cshcur
    }
}

// The sales-analysis record holds its key as five fields before the columns.
struct SadRecord {
    char part1[10];
    char part2[4];
    char part3[22];
    std::int32_t number;
    char part5[7];
    char columns[417 - 47];
};

SadRecord sad_record(const char *p1, const char *p2, const char *p3, std::int32_t n, const char *p5)
{
    SadRecord r = {};
    std::memcpy(r.part1, p1, strnlen(p1, sizeof r.part1));
    std::memcpy(r.part2, p2, strnlen(p2, sizeof r.part2));
    std::memcpy(r.part3, p3, strnlen(p3, sizeof r.part3));
    r.number = n;
    std::memcpy(r.part5, p5, strnlen(p5, sizeof r.part5));
    return r;
}

TEST(FxDefinitions, SalesAnalysisKeyIsBuiltAndSplitByItsFiveFields)
{
    SadRecord rec = sad_record("AB", "CD", "ABCDEF", 1205, "Z");
    char row[361];
    std::memset(row, 'x', sizeof row);
    EXPECT_EQ(KeysSAD(row, reinterpret_cast<char *>(&rec), 'O', 1), row);
    const std::string key = std::string("AB") + std::string(6, ' ') + "CD" + "ABCDEF" + std::string(14, ' ') + "001205Z";
    EXPECT_EQ(std::string(row), key);
    EXPECT_EQ(key.size(), 37u);

    SadRecord back = {};
    EXPECT_EQ(KeysSAD(row, reinterpret_cast<char *>(&back), 'I', 9), nullptr);
    EXPECT_EQ(fieldtext::trimmed(back.part1), "AB");
    EXPECT_EQ(fieldtext::trimmed(back.part2), "CD");
    EXPECT_EQ(fieldtext::trimmed(back.part3), "ABCDEF");
    EXPECT_EQ(back.number, 1205);
    EXPECT_EQ(std::string(back.part5), "Z");

    EXPECT_EXIT(KeysSAD(row, reinterpret_cast<char *>(&rec), 'O', 2), ::testing::ExitedWithCode(3),
                "Invalid index for KeysSAD");

    const FXTableDef *def = FXDefinitionOf(157);
    EXPECT_EQ(def->keys, &KeysSAD);
    EXPECT_EQ(column(def, "sainvno")->xoffset, 47);
    EXPECT_EQ(column(def, "sainvno")->roffset, 43);
    EXPECT_EQ(column(def, "charge_type")->roffset + 11, 361);
    EXPECT_EQ(column(def, "saanald")->xoffset, 365);
    EXPECT_EQ(column(def, "surcharge")->xoffset, 401);
}

// The key must stay within the row's 43 key bytes: a number of more than six
// digits or a last part of more than six characters would run into the columns.
TEST(FxDefinitions, SalesAnalysisKeyRefusesFieldsThatDoNotFit)
{
    struct Case {
        SadRecord rec;
        const char *message;
    };
    const Case cases[] = {
        {sad_record("A", "B", "C", 1000000, "Z"), "key field 4 \\(1000000\\) does not fit"},
        {sad_record("A", "B", "C", -1, "Z"), "key field 4 \\(-1\\) does not fit"},
        {sad_record("A", "B", "C", 5, "1234567"), "key field 5 holds more than 6 characters"},
    };
    for (const Case &c : cases) {
        char row[361] = {};
        SadRecord rec = c.rec;
        EXPECT_EXIT(KeysSAD(row, reinterpret_cast<char *>(&rec), 'O', 0), ::testing::ExitedWithCode(3), c.message);
    }
    // Text parts longer than their piece are cut on a character boundary, never
    // reading past the field: "ABCDEFG\xC3\xA9" keeps 7 bytes, not half of the é.
    SadRecord rec = sad_record("ABCDEFG\xC3\xA9", "B", "C", 0, "");
    std::memset(rec.part2, 'Q', sizeof rec.part2);   // no terminator in the field
    char row[361] = {};
    KeysSAD(row, reinterpret_cast<char *>(&rec), 'O', 0);
    EXPECT_EQ(std::string(row, 10), "ABCDEFG QQ");
}

TEST(FxDefinitions, TransactionDocumentKeyIsFortyCharacters)
{
    char base[403] = {};
    std::strcpy(base, "26ACCOUNT");
    std::memcpy(base + 370, "GROUP12345SEQ", 13);   // group and sequence run on unterminated
    const std::string key = BuildDocKey(base);
    EXPECT_EQ(key, "26ACCOUNT" + std::string(11, ' ') + "GROUP12345" + "SEQ" + std::string(7, ' '));
    EXPECT_EQ(FXDefinitionOf(242)->ext_key, &BuildDocKey);
}

// nlrdefh.m and nlrdefh1.m keep their currency columns in one file: the same
// base key must still give each table a row of its own.
TEST(FxDefinitions, SharedCurrencyFileKeepsTheTwoReportTablesApart)
{
    char base[3050] = {};
    std::strcpy(base, "REPORT0001");
    const std::string of_h = BuildNlrdefhKey(base);
    const std::string of_h1 = BuildNlrdefh1Key(base);
    EXPECT_NE(of_h, of_h1);
    EXPECT_EQ(of_h, "HREPORT0001");
    EXPECT_EQ(of_h1, "1REPORT0001");
    for (int table : {916, 729}) {
        const FXTableDef *def = FXDefinitionOf(table);
        EXPECT_NE(def->ext_key, nullptr);
        EXPECT_EQ(def->cols[0].roffset, 13);   // after the tagged key
    }
}

// The four stock audit tables keep their transaction times in one file (and two
// of them their line arrays in another): rows of equal base keys stay apart.
TEST(FxDefinitions, StockAuditTablesKeepTheirSharedRowsApart)
{
    char base[2914] = {};
    std::strcpy(base, "AUD00000001");
    const std::string keys[] = {BuildStkaudKey(base), BuildStkaudhKey(base), BuildScaudKey(base),
                                BuildScaudhKey(base)};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) EXPECT_NE(keys[i], keys[j]);
    EXPECT_EQ(keys[0], "AAUD00000001");
    for (int table : {64, 648, 859, 880}) {
        const FXTableDef *def = FXDefinitionOf(table);
        ASSERT_NE(def, nullptr) << table;
        EXPECT_NE(def->ext_key, nullptr);
        EXPECT_EQ(def->base_length, 2914);
        EXPECT_EQ(def->alt_length, 1902);   // once the trail is converted
        EXPECT_EQ(def->cols[0].roffset, 13);
    }
}

// The sales cash file carries the three allocation columns itself only while
// their own file is not in use; with it in use it registers the other 23, and
// its row's places of the three are not moved.
TEST(FxDefinitions, CashAllocationColumnsBelongToOneFileAtATime)
{
    const FXTableDef *def = FXDefinitionOf(488);
    ASSERT_NE(def, nullptr);
    const FXGroupDef *mc = nullptr;
    for (int g = 0; g < def->ngroups; ++g)
        if (def->groups[g].table == 990) mc = &def->groups[g];
    ASSERT_NE(mc, nullptr);
    ASSERT_EQ(mc->ncols, 26);
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("fx-cash"));
    struct Case {
        const char *projects;
        int registered;
    };
    const Case cases[] = {{"DA0659\nDA0814\n", 26}, {"DA0659\nDA0814\nDA0848\n", 23}};
    for (const Case &c : cases) {
        setenv("ORDFEED_PROJECTS", dir.write("projects-" + std::to_string(c.registered), c.projects).c_str(), 1);
        ResetRunState();
        int registered = 0;
        std::vector<std::string> left_out;
        for (int i = 0; i < mc->ncols; ++i) {
            const FXColumnDef &col = def->cols[mc->first_col + i];
            if (col.left_out && col.left_out()) left_out.push_back(col.name);
            else ++registered;
        }
        EXPECT_EQ(registered, c.registered) << c.projects;
        if (c.registered == 23) {
            EXPECT_EQ(left_out, (std::vector<std::string>{"alloc_trn", "alloc_orig", "item_currency"}));
        }
    }
    unsetenv("ORDFEED_PROJECTS");
    ResetRunState();
    // The purchase cash file keeps all its columns whatever the switches: its
    // allocation file lies over the same places and is read after it.
    for (int g = 0; g < FXDefinitionOf(409)->ngroups; ++g) {
        const FXGroupDef &gd = FXDefinitionOf(409)->groups[g];
        for (int i = 0; i < gd.ncols; ++i) EXPECT_EQ(FXDefinitionOf(409)->cols[gd.first_col + i].left_out, nullptr);
    }
}

// A left-out column is not registered, so its row bytes are not moved.
TEST(FxDefinitions, ALeftOutColumnIsNotRegistered)
{
    static int leave_out = 0;
    struct Fake {
        static int answer() { return leave_out; }
    };
    const FXColumnDef cols[] = {{"fax", 31, 0, 12, nullptr}, {"telex", 31, 31, 43, &Fake::answer}};
    const FXGroupDef groups[] = {{481, nullptr, nullptr, nullptr, 0, 2, 0}};
    const FXTableDef def = {48, 62, 1613, nullptr, 0, 0, 0, nullptr, nullptr, 1, groups, cols};
    for (int answer : {0, 1}) {
        leave_out = answer;
        FXContext fx = {};
        fx.table = 48;
        fx.ngroups = FXDefineFromData(&def, nullptr);
        auto build = [&] {
            FXDefineFromData(&def, &fx);
            std::exit(fx.groups[0].ncols == (answer ? 1 : 2) ? 0 : 1);
        };
        // Building a context looks tables up in the dictionary: done in a child.
        EXPECT_EXIT(build(), ::testing::ExitedWithCode(0), "") << "left out: " << answer;
    }
}

// Every base table with extension columns has its definition, and no other
// table has one. The archive-run table's definition belongs to the audit
// trail's work and may still be missing.
TEST(FxDefinitions, EveryBaseTableWithExtensionsHasItsDefinition)
{
    const int listed[] = {
        3, 6, 7, 8, 11, 12, 15, 18, 19, 22, 23, 26, 27, 28, 44, 45, 46, 47, 48, 49, 50, 52, 59, 63, 64, 65,
        66, 70, 73, 74, 76, 79, 126, 127, 139, 149, 156, 157, 165, 166, 167, 168, 169, 170, 171, 172, 173,
        174, 175, 176, 177, 187, 191, 200, 205, 208, 210, 212, 224, 229, 233, 241, 242, 244, 247, 256, 268,
        271, 275, 299, 301, 317, 319, 327, 333, 335, 339, 340, 354, 355, 356, 357, 358, 368, 381, 385, 387,
        406, 409, 414, 421, 433, 436, 447, 457, 459, 463, 464, 465, 466, 467, 468, 476, 482,
        488, 512, 514, 525, 537, 549, 550, 553, 564, 566, 573, 579, 596, 603, 623, 635, 642, 648, 652, 710,
        711, 725, 729, 735, 741, 742, 743, 750, 753, 757, 759, 760, 764, 768, 769, 789, 792, 793, 798, 811,
        812, 813, 837, 840, 856, 859, 880, 916, 924, 925, 926, 927, 928, 929, 930, 931, 981, 982, 1003,
        1005, 1007, 1009, 1021, 1022, 1023, 1024, 1025, 1079, 1162, 1306, 1348, 1372, 1386, 1497, 1509,
        1511, 1625, 1688, 1690, 1691, 1692};
    EXPECT_EQ(sizeof listed / sizeof listed[0], 185u);
    constexpr int kArchiveRuns = 187;
    for (int table : listed) {
        if (table != kArchiveRuns) {
            EXPECT_NE(FXDefinitionOf(table), nullptr) << table;
        }
    }
    int count = 0;
    const FXTableDef *defs = FXDefinitions(&count);
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(std::find(std::begin(listed), std::end(listed), defs[i].table), std::end(listed))
            << "table " << defs[i].table << " is not a base table with extensions";
        if (i > 0) {
            EXPECT_LT(defs[i - 1].table, defs[i].table) << "the lookup needs them in order";
        }
    }
    EXPECT_GE(count, 184);
}

TEST(FxDefinitions, DuplicateColumnNameInAGroupEndsTheRun)
{
    auto twice = [] {
        FXContext fx = {};
        fx.ngroups = 1;
        LinkedList list;
        FXInit(&fx, 40, 10, &list);
        char x[40], row[48];
        FXCol(&list, "fax", x, x, row + 12, row, 31, 481);
        FXCol(&list, "fax", x + 31, x, row + 43, row, 2, 481);
    };
    EXPECT_EXIT(twice(), ::testing::ExitedWithCode(3), "Extension file 481 : duplicate column name fax");
}

TEST(FxDefinitions, ColumnsMoveBetweenRowAndStructInNameOrder)
{
    FXContext fx = {};
    fx.ngroups = 1;
    fx.key_length = 4;
    LinkedList list;
    FXGroup *g = FXInit(&fx, 8, 10, &list);
    ASSERT_NE(g, nullptr);
    char x[8] = {}, row[12] = {};
    // names longer than 20 characters are cut; later names may sort first
    FXCol(&list, "zeta", x + 4, x, row + 8, row, 4, 900);
    FXCol(&list, "alpha_column_with_a_long_name", x, x, row + 4, row, 4, 900);
    TransferFXCols(g, &list);
    EXPECT_EQ(list.count, 0);
    ASSERT_EQ(g->ncols, 2);
    EXPECT_STREQ(g->cols[0].name, "alpha_column_with_a_");
    std::memcpy(x, "abcdwxyz", 8);
    const char base[10] = "KEY1rest";
    FXMoveGroup(&fx, g, 'O', base, x, row);
    EXPECT_EQ(std::string(row, 12), std::string("KEY1abcdwxyz"));
    char back[8] = {};
    FXMoveGroup(&fx, g, 'I', base, back, row);
    EXPECT_EQ(std::string(back, 8), "abcdwxyz");
    ListDestroy(&list);
    std::free(g->cols);
    std::free(fx.groups);
}

} // namespace
