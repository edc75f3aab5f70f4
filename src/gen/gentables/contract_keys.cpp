// Key-part extractors of the contract-billing tables: where a part lies in
// the keys of the tables that have it.
#include <cstdio>
#include <cstring>

#include "defs.h"
#include "filea.h"
#include "gentables.h"
#include "korel.h"

namespace {

struct PartPlace {
    int first, last;   // table numbers
    int start, width;  // 1-based position in the key
};

// Copies the part through the runtime's work string into the field, or
// reports the table and empties the field.
char *extract(const char *caller, const PartPlace *places, int count, const char *key, int table,
              char *field, int size)
{
    for (int i = 0; i < count; ++i) {
        if (table < places[i].first || table > places[i].last) continue;
        char *work = Get_str();
        s_cpsubstr(work, key ? key : "", places[i].start, places[i].width, 402);
        std::snprintf(field, (size_t)size, "%s", work);
        return field;
    }
    FilePopNotDefined(caller, table, nullptr);
    field[0] = '\0';
    return field;
}

const PartPlace kContract[] = {
    {105, 112, 1, 15}, {115, 117, 1, 15}, {119, 119, 1, 15}, {126, 126, 1, 15},
    {161, 162, 11, 15},
};

const PartPlace kCoverageGroup[] = {
    {107, 112, 16, 10}, {119, 119, 16, 10}, {115, 117, 24, 10}, {126, 126, 24, 10},
    {161, 162, 26, 10},
};

} // namespace

extern "C" {

char *ExtractContract(const char *key, int table)
{
    static char field[16];
    return extract("ExtractContract", kContract, 5, key, table, field, sizeof field);
}

char *ExtractCoverageGroup(const char *key, int table)
{
    static char field[11];
    return extract("ExtractCoverageGroup", kCoverageGroup, 5, key, table, field, sizeof field);
}

}
