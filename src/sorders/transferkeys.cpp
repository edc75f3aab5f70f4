// The keys of transfer orders, their audit rows, pick lists, the orders of a
// pick list and a stock line, each built and split by its dictionary
// formatter; the callers pass and take the parts as separate texts.
#include <cstring>

#include "keyformats.h"
#include "transfer.h"

namespace {

// A null output is skipped; a given one takes the part as the key holds it.
void give(char *out, const char *part)
{
    // No size is passed, so the caller's buffer must have room for the whole part and its
    // terminator.
    if (out) std::strcpy(out, part);
}

// Copies at most size - 1 bytes into a zeroed field, so the part always ends in a terminator and
// longer text is cut without notice: a field of 3 bytes given "ABC" holds "AB". A null text leaves
// the part empty.
void put(char *field, size_t size, const char *text)
{
    std::memset(field, 0, size);
    if (text) std::memcpy(field, text, strnlen(text, size - 1));
}

}  // namespace

extern "C" {

char *TransferOrderKey(char *out, char type, const char *warehouse, const char *number)
{
    TransferOrderKeyTextParts p;
    // The builder takes its parts as text, so the single character is given a terminator first; a
    // type of '\0' becomes an empty part.
    const char t[2] = {type, '\0'};
    put(p.part1, sizeof p.part1, t);
    put(p.part2, sizeof p.part2, warehouse);
    put(p.part3, sizeof p.part3, number);
    TransferOrderKeyTextBuild(out, &p);
    // Handing back the caller's own buffer lets the call stand inside an expression, as order_key
    // in transferord.cpp does.
    return out;
}

void TransferOrderSplitKey(const char *key, char *type, char *warehouse, char *number)
{
    TransferOrderKeyTextParts p;
    TransferOrderKeyTextSplit(key, &p);
    // The type goes out as one bare character with no terminator, so a pointer to a single char is
    // enough here, unlike the other outputs.
    if (type) *type = p.part1[0];
    give(warehouse, p.part2);
    give(number, p.part3);
}

// The first three parts are filled just as in TransferOrderKey, and the sequence follows as a
// fourth, passed as text and not as a number.
char *TransferAuditKey(char *out, char type, const char *warehouse, const char *number, const char *sequence)
{
    TransferAuditKeyTextParts p;
    const char t[2] = {type, '\0'};
    put(p.part1, sizeof p.part1, t);
    put(p.part2, sizeof p.part2, warehouse);
    put(p.part3, sizeof p.part3, number);
    put(p.part4, sizeof p.part4, sequence);
    TransferAuditKeyTextBuild(out, &p);
    return out;
}

void TransferAuditSplitKey(const char *key, char *type, char *warehouse, char *number, char *sequence)
{
    TransferAuditKeyTextParts p;
    TransferAuditKeyTextSplit(key, &p);
    if (type) *type = p.part1[0];
    give(warehouse, p.part2);
    give(number, p.part3);
    give(sequence, p.part4);
}

char *PickListKey(char *out, const char *warehouse, const char *pick_list)
{
    PickListKeyTextParts p;
    put(p.part1, sizeof p.part1, warehouse);
    put(p.part2, sizeof p.part2, pick_list);
    PickListKeyTextBuild(out, &p);
    return out;
}

void PickListSplitKey(const char *key, char *warehouse, char *pick_list)
{
    PickListKeyTextParts p;
    PickListKeyTextSplit(key, &p);
    give(warehouse, p.part1);
    give(pick_list, p.part2);
}

// Takes the same two leading parts as PickListKey and adds the order number as the third.
char *PickBranchKey(char *out, const char *warehouse, const char *pick_list, const char *order_no)
{
    PickBranchKeyTextParts p;
    put(p.part1, sizeof p.part1, warehouse);
    put(p.part2, sizeof p.part2, pick_list);
    put(p.part3, sizeof p.part3, order_no);
    PickBranchKeyTextBuild(out, &p);
    return out;
}

void PickBranchSplitKey(const char *key, char *warehouse, char *pick_list, char *order_no)
{
    PickBranchKeyTextParts p;
    PickBranchKeyTextSplit(key, &p);
    give(warehouse, p.part1);
    give(pick_list, p.part2);
    give(order_no, p.part3);
}

char *StockLineKey(char *out, const char *warehouse, const char *product, const char *line_key)
{
    StockLineKeyTextParts p;
    put(p.part1, sizeof p.part1, warehouse);
    put(p.part2, sizeof p.part2, product);
    put(p.part3, sizeof p.part3, line_key);
    StockLineKeyTextBuild(out, &p);
    return out;
}

void StockLineSplitKey(const char *key, char *warehouse, char *product, char *line_key)
{
    StockLineKeyTextParts p;
    StockLineKeyTextSplit(key, &p);
    give(warehouse, p.part1);
    give(product, p.part2);
    give(line_key, p.part3);
}

}
