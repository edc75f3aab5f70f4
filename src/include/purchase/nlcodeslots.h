// The ten slots of a short code ("nlcode.m": account and share) and of its
// project row ("nlcodepr.m": project and expense code), by field name.
#ifndef PURCHASE_NLCODESLOTS_H
#define PURCHASE_NLCODESLOTS_H

#include <cstring>

#include "nlrecs.h"

namespace nlcodeslots {

constexpr int kSlots = 10;

constexpr char (NlcodeRec::*kAccounts[kSlots])[sizeof(NlcodeRec::account_0)] = {
    &NlcodeRec::account_0, &NlcodeRec::account_1, &NlcodeRec::account_2, &NlcodeRec::account_3,
    &NlcodeRec::account_4, &NlcodeRec::account_5, &NlcodeRec::account_6, &NlcodeRec::account_7,
    &NlcodeRec::account_8, &NlcodeRec::account_9};
constexpr double NlcodeRec::*kPercents[kSlots] = {
    &NlcodeRec::percent_0, &NlcodeRec::percent_1, &NlcodeRec::percent_2, &NlcodeRec::percent_3,
    &NlcodeRec::percent_4, &NlcodeRec::percent_5, &NlcodeRec::percent_6, &NlcodeRec::percent_7,
    &NlcodeRec::percent_8, &NlcodeRec::percent_9};
constexpr char (NlcodeprRec::*kProjects[kSlots])[sizeof(NlcodeprRec::project_0)] = {
    &NlcodeprRec::project_0, &NlcodeprRec::project_1, &NlcodeprRec::project_2, &NlcodeprRec::project_3,
    &NlcodeprRec::project_4, &NlcodeprRec::project_5, &NlcodeprRec::project_6, &NlcodeprRec::project_7,
    &NlcodeprRec::project_8, &NlcodeprRec::project_9};
constexpr char (NlcodeprRec::*kExpenses[kSlots])[sizeof(NlcodeprRec::expense_0)] = {
    &NlcodeprRec::expense_0, &NlcodeprRec::expense_1, &NlcodeprRec::expense_2, &NlcodeprRec::expense_3,
    &NlcodeprRec::expense_4, &NlcodeprRec::expense_5, &NlcodeprRec::expense_6, &NlcodeprRec::expense_7,
    &NlcodeprRec::expense_8, &NlcodeprRec::expense_9};

// A slot's share, read byte-wise: the row is packed, and a read through a
// pointer to member takes the double as aligned.
inline double SlotPercent(const NlcodeRec &row, int slot)
{
    double percent;
    std::memcpy(&percent, static_cast<const void *>(&(row.*kPercents[slot])), sizeof percent);
    return percent;
}

// The key before every row of a short code: its code part alone.
inline const char *CodeRowsKey(char *key, const char *code)
{
    NlcodeRecKey1(key, code, "");
    key[sizeof(NlcodeRec::short_code)] = '\0';
    return key;
}

}  // namespace nlcodeslots

#endif
