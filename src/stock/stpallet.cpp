// Pallets of a receipt. A receipt spread over pallets is worked out in a
// work table of the run's own before goods in writes its layers; the spread
// is done in units of the last decimal so that no pallet is left empty or
// negative and the pallets add up to the receipt exactly.
#include "stpallet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "counters.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "scopes.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

int g_work = -1;   // the open work table, -1 when there is none
StPalletInfoBlock g_info;

bool layers_costed()
{
    const char method = StockSettingsBlock()->queue_method;
    return method == 'L' || method == 'F';
}

std::string quoted(const std::string &text)
{
    return std::string("'") + DBStringToSQL(text.c_str(), static_cast<int>(text.size())) + "'";
}

// The mask padded to the pallet number's width.
std::string pallet_mask()
{
    std::string mask = GetSysKey("STFORMPAL", "00");
    mask.resize(ST_PALLET_LEN, ' ');
    return mask;
}

}  // namespace

extern "C" {

int StqueaRead(const char *layer_key, StqueaRec *row, int first_slot)
{
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUEA, first_slot ? 1 : 2);
    if (h < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, layer_key ? layer_key : "", 28);
    return AReadRow(h, DBI_READ_D, key, 1, 0, *row) >= 0 ? 1 : 0;
}

int StPalletExists(const char *lot, const char *pallet_number)
{
    if (fieldtext::blank(lot, 10)) return 0;
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUEA, 3);
    if (h < 0) return 0;
    const std::string where = "rtrim(lotno) = " + quoted(trimmed(lot, 10)) +
                              " and rtrim(pallet_number) = " + quoted(trimmed(pallet_number, ST_PALLET_LEN));
    return DBCountRows(h, where.c_str()) > 0 ? 1 : 0;
}

int StPalletFillField(const char *mask, char field_char, int zero_fill, const char *value, char *number)
{
    const char *first = std::strchr(mask, field_char);
    if (!first || field_char == '\0') return 0;
    size_t width = 0;
    while (first[width] == field_char) ++width;
    if (std::strchr(first + width, field_char)) return -1;
    std::string text = fieldtext::stripped(value ? value : "");
    if (text.size() > width) text.resize(width);
    std::string field(width - text.size(), zero_fill ? '0' : ' ');
    field += text;
    std::memcpy(number + (first - mask), field.data(), width);
    return static_cast<int>(width);
}

int StPalletNextNumber(const char *lot, const char *order_no, const char *order_line, char *current,
                       char *next_number)
{
    const char *none = nullptr;
    const std::string mask = pallet_mask();
    std::string chars = GetSysKey("STCHARPAL", "00");
    chars.resize(5, '\0');
    const char classes[3] = {chars[0], chars[1], '\0'};
    std::string first;
    for (;;) {
        std::string number;
        if (!fieldtext::blank(current)) {
            number = current;
            number.resize(ST_PALLET_LEN, ' ');
        } else {
            number = mask;
            for (char &c : number)
                if (c == chars[0]) c = 'A';
                else if (c == chars[1]) c = '0';
        }
        IncrementMaskedNumber(mask.c_str(), classes, number.data());
        const char *values[3] = {lot, order_no, order_line};
        for (int f = 0; f < 3; ++f)
            if (StPalletFillField(mask.c_str(), chars[2 + f], 1, values[f], number.data()) < 0) {
                fpopmsg("next_pallet_no_err", none);
                return 0;
            }
        fieldtext::copy(next_number, ST_PALLET_LEN + 1, number.c_str());
        fieldtext::copy(current, ST_PALLET_LEN + 1, number.c_str());
        if (first.empty()) first = number;
        else if (number == first) {
            fieldtext::copy(next_number, ST_PALLET_LEN + 1, "");
            fpopmsg("pallet_all_used", none);
            return 0;
        }
        if (!StPalletExists(lot, number.c_str())) return -1;
    }
}

int StPalletWorkFile(int operation, int)
{
    if (g_work < 0 && operation != 3 && operation != 1) {
        g_work = wk_create(sizeof(PalletWorkRow), 0, ST_PALLET_LEN);
        if (g_work < 0) {
            fpopmsg("pallet_file_failure", static_cast<const char *>(nullptr));
            return -1;
        }
    }
    switch (operation) {
    case 2:
        if (g_work >= 0) DBDelete(g_work, "");
        break;
    case 3:
        if (g_work >= 0) wk_remove(g_work);
        g_work = -1;
        break;
    default: break;
    }
    return g_work;
}

int StPalletSplit(double quantity, int decimals, int count, double *each, double *last)
{
    const double power = std::pow(10.0, decimals);
    const long long units = std::llround(quantity * power);
    if (count < 1 || count > units) return 0;
    long long per = std::llround(static_cast<double>(units) / count);
    // Every pallet but the last takes per units; the last must keep at
    // least one, so per shrinks until the others leave some over.
    while (per > 1 && (count - 1) * per >= units) --per;
    *each = voskround(static_cast<double>(per) / power, decimals);
    *last = voskround(static_cast<double>(units - (count - 1) * per) / power, decimals);
    return 1;
}

double StPalletGenerateCount(const StockRec *, const char *lot, const char *order_no, const char *order_line,
                             char *next_number, double quantity, int decimals, int count)
{
    double each = 0, last = 0;
    if (!StPalletSplit(quantity, decimals, count, &each, &last)) return 0;
    const int h = StPalletWorkFile(0, 0);
    if (h < 0) return 0;
    char current[ST_PALLET_LEN + 1];
    fieldtext::copy(current, next_number);
    double placed = 0;
    bool whole = true;
    {
        TransactionScope tx;
        tx.begin();
        for (int i = 1; i <= count && whole; ++i) {
            char number[ST_PALLET_LEN + 1];
            if (!StPalletNextNumber(lot, order_no, order_line, current, number)) {
                whole = false;
                break;
            }
            popup("pallet_generation", number, static_cast<const char *>(nullptr));
            PalletWorkRow row;
            std::memset(&row, 0, sizeof row);
            fieldtext::pad(row.pallet_number, number);
            row.quantity = i == count ? last : each;
            if (AWrite(h, &row, sizeof row, 0) < 0) {
                fpopmsg("pallet_gen_no_nos", number, static_cast<const char *>(nullptr));
                whole = false;
                break;
            }
            placed = voskround(placed + row.quantity, decimals);
        }
        popdown();
        whole = tx.end(whole);
    }
    if (!whole) return 0;
    fieldtext::copy(next_number, ST_PALLET_LEN + 1, current);
    return placed;
}

int StPalletCountForm(const StockRec *stock, double quantity, int decimals)
{
    const char *none = nullptr;
    AppContextScope context("st", "st_pallets");
    if (openform("number_of_pallets") != NOERROR) return -1;
    double max = std::floor(quantity * std::pow(10.0, decimals) + 0.5);
    if (max > 2147483647.0) max = 2147483647.0;
    const std::string max_text = fieldtext::printed("%.0f", max);
    putfield("number_of_pallets", "warehouse", trimmed(stock->warehouse, 2).c_str(), none);
    putfield("number_of_pallets", "product", trimmed(stock->product).c_str(), none);
    putfield("number_of_pallets", "quantity", fieldtext::printed("%.*f", decimals, quantity).c_str(), none);
    putfield("number_of_pallets", "unit", trimmed(stock->stock_unit).c_str(), none);
    int result = -1;
    char text[24] = "";
    for (;;) {
        allowkey(1, 9, 0);
        const int key = getfield("number", "N20", text);
        if (key == 1) break;
        if (key != 9) {
            bell();
            continue;
        }
        const double n = std::atof(text);
        if (n < 1 || n > max || n != std::floor(n)) {
            fpopmsg("invalid_no_of_palls", max_text.c_str(), none);
            continue;
        }
        result = static_cast<int>(n);
        break;
    }
    allowkey(0);
    closform("number_of_pallets");
    return result;
}

double StPalletGenerate(const StockRec *stock, const char *lot, const char *order_no, const char *order_line,
                        char *next_number, double quantity, int decimals)
{
    const int count = StPalletCountForm(stock, quantity, decimals);
    if (count <= 0) return 0;
    return StPalletGenerateCount(stock, lot, order_no, order_line, next_number, quantity, decimals, count);
}

void StPalletInfo(char *pallet_number, const char *layer_key)
{
    StqueaRec row;
    const bool found = StqueaRead(layer_key, &row, 1) != 0;
    const bool pallets = IsDa0405Installed() && layers_costed() && IsSysKeyYes("STPALINFO", "00");
    if (pallets) fieldtext::copy(pallet_number, ST_PALLET_LEN + 1, found ? row.pallet_number : "");
    if (!(IsDa0545Installed() && layers_costed())) return;
    std::memset(&g_info, 0, sizeof g_info);
    fieldtext::copy(g_info.held_flag, "n");
    if (!found) return;
    const std::string status = trimmed(row.status_code);
    if (!status.empty() && CheckNarrativeCode("062", status.c_str(), 0, 0)) {
        fieldtext::copy(g_info.status_code, status.c_str());
        fieldtext::copy(g_info.status_desc, NarrativeCodeDescription("062", status.c_str()));
    }
    const char flag = row.stock_held_flag[0];
    const std::string reason = trimmed(row.held_reason_code);
    if (flag == 'y' && !reason.empty() && CheckNarrativeCode("063", reason.c_str(), 0, 0)) {
        fieldtext::copy(g_info.held_reason, reason.c_str());
        fieldtext::copy(g_info.held_desc, NarrativeCodeDescription("063", reason.c_str()));
    }
    fieldtext::copy(g_info.held_flag, flag == 'y' ? "y" : "n");
}

const StPalletInfoBlock *StPalletInfoTexts(void) { return &g_info; }

}  // extern "C"
