// Rows of the stock tables for the reservation, free-stock and integrity
// tests: layers, reservations, reserved totals and audit rows read back by
// their keys, and the state of one reservation across its four tables.
#ifndef TESTS_SUPPORT_STOCK_ROWS_H
#define TESTS_SUPPORT_STOCK_ROWS_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "company_rows.h"
#include "dbihdr.h"
#include "filea.h"
#include "strecs.h"
#include "tables.h"

namespace stockrows {

// A layer key: warehouse 2, product 20, sequence 6.
inline std::string layer_key(const char *warehouse, const char *product, const char *sequence)
{
    char key[STQUE_M_KEY1_LEN + 1];
    return StqueRecKey1(key, warehouse, product, sequence);
}

inline std::string stock_key(const char *warehouse, const char *product)
{
    char key[STOCK_M_KEY1_LEN + 1];
    return StockRecKey1(key, warehouse, product);
}

inline std::string path(int file) { return testco::table_path(file); }

// The layer's free quantity, or -1 when there is no such layer.
inline double layer_free(const std::string &key)
{
    StqueRec r;
    std::memset(&r, 0, sizeof r);
    return testco::row_exists(path(TABLE_STQUE), key.c_str(), &r, sizeof r) ? r.quantity_free : -1;
}

// The project's reservation of the layer, or -1 when it has no row.
inline double reservation(const std::string &layer, const char *project)
{
    char key[STRESRV_M_KEY1_LEN + 1];
    StresrvRecKey1(key, layer.substr(0, 2).c_str(), layer.substr(2, 20).c_str(), layer.substr(22, 6).c_str(),
                   project);
    StresrvRec r;
    std::memset(&r, 0, sizeof r);
    return testco::row_exists(path(TABLE_STRESRV), key, &r, sizeof r) ? r.reserved_qty : -1;
}

// The item's reserved total, or -1 when it has no row.
inline double reserved_total(const std::string &stock)
{
    char key[STOCKRV_M_KEY1_LEN + 1];
    StockrvRecKey1(key, stock.c_str());
    StockrvRec r;
    std::memset(&r, 0, sizeof r);
    return testco::row_exists(path(TABLE_STOCKRV), key, &r, sizeof r) ? r.proj_res_qty : -1;
}

inline long row_count(int file)
{
    const int h = dbi_open(path(file).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return -1;
    const long n = DBCountRows(h, "");
    dbi_close(h, 0);
    return n;
}

// The first reservation audit row in key order; false when there is none.
inline bool first_audit_row(StrsvaudRec &row)
{
    const int h = dbi_open(path(TABLE_STRSVAUD).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return false;
    char key[DBI_KEY_SIZE + 1] = "";
    std::memset(&row, 0, sizeof row);
    const bool found = dbi_read(h, DBI_READ_F, key, 1, 0, &row, sizeof row) >= 0;
    dbi_close(h, 0);
    return found;
}

// One reservation as its four tables hold it.
struct ReservationState {
    double free, reserved, total;
    long audit_rows;
    bool operator==(const ReservationState &o) const
    {
        return free == o.free && reserved == o.reserved && total == o.total && audit_rows == o.audit_rows;
    }
};

inline std::ostream &operator<<(std::ostream &os, const ReservationState &s)
{
    return os << "{free " << s.free << ", reserved " << s.reserved << ", total " << s.total << ", audit rows "
              << s.audit_rows << "}";
}

inline ReservationState reservation_state(const std::string &layer, const char *project)
{
    return {layer_free(layer), reservation(layer, project), reserved_total(layer.substr(0, 22)),
            row_count(TABLE_STRSVAUD)};
}


// The quantity of the order line's allocation row of the layer, or -1 when
// it has none. order_ref: source letter, order number 10, line 4.
inline double allocation(const std::string &layer, const std::string &order_ref)
{
    char key[STALLOC_M_KEY1_LEN + 1];
    const std::string ref = order_ref + std::string(order_ref.size() < 15 ? 15 - order_ref.size() : 0, ' ');
    StallocRecKey1(key, layer.substr(0, 2).c_str(), layer.substr(2, 20).c_str(), layer.substr(22, 6).c_str(),
                   ref.substr(0, 1).c_str(), ref.substr(1, 10).c_str(), ref.substr(11, 4).c_str());
    StallocRec r;
    std::memset(&r, 0, sizeof r);
    return testco::row_exists(path(TABLE_STALLOC), key, &r, sizeof r) ? r.qty_allocated : -1;
}

// What must hold of an item after every operation on its stock: no layer's
// free quantity below 0, and its reserved total the sum of its reservation
// rows. "" when both hold, else what is wrong.
inline std::string invariant_fault(const std::string &stock)
{
    std::string fault;
    double reserved = 0;
    for (int file : {TABLE_STQUE, TABLE_STRESRV}) {
        const int h = dbi_open(path(file).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        if (h < 0) return "cannot open " + path(file);
        char key[DBI_KEY_SIZE + 1];
        std::snprintf(key, sizeof key, "%s", stock.c_str());
        union {
            StqueRec layer;
            StresrvRec reservation;
        } row;
        int status = dbi_read(h, DBI_READ_D, key, 1, 0, &row, file == TABLE_STQUE ? sizeof row.layer
                                                                                   : sizeof row.reservation);
        for (int mode = DBI_READ_N; status >= 0 || status == -2; mode = DBI_READ_N) {
            if (status >= 0) {
                if (std::string(key, stock.size()) != stock) break;
                if (file == TABLE_STQUE && row.layer.quantity_free < -1e-9)
                    fault += "layer " + std::string(key) + " free " + std::to_string(row.layer.quantity_free) + "; ";
                if (file == TABLE_STRESRV) reserved += row.reservation.reserved_qty;
            }
            status = dbi_read(h, mode, key, 1, 0, &row,
                              file == TABLE_STQUE ? sizeof row.layer : sizeof row.reservation);
        }
        dbi_close(h, 0);
    }
    const double total = reserved_total(stock);
    if (std::fabs(std::max(total, 0.0) - reserved) > 1e-9)
        fault += "reserved total " + std::to_string(total) + " but rows " + std::to_string(reserved);
    return fault;
}

}  // namespace stockrows

#endif
