// The lines of a transfer file kept in memory by the program that wrote
// it, read back in the order written, and dumped for a look under debug.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "linkedlist.h"
#include "nlpostfile.h"
#include "postsupport.h"

extern "C" {

int NlWorkListReadLine(int first, char *line, struct LinkedList *list)
{
    line[0] = '\0';
    if ((first != 0 && first != 1) || !list || list->created != LIST_CREATED) return 0;
    std::vector<char> record((size_t)list->datasize + 1, '\0');
    if (!ListReadRec(list, first ? 'F' : 'N', record.data())) return 0;
    // A record filled to its end carries no terminator of its own.
    const size_t length = strnlen(record.data(), std::min<size_t>((size_t)list->datasize, NL_POSTING_LINE));
    std::memcpy(line, record.data(), length);
    line[length] = '\0';
    return 1;
}

int NlWorkListDump(struct LinkedList *list)
{
    FILE *out = std::fopen("workll.tmp", "w");
    if (!out) return -1;
    bool written = true;
    char line[NL_POSTING_LINE + 1];
    for (int first = 1; written && NlWorkListReadLine(first, line, list); first = 0)
        written = std::fprintf(out, "%s", line) >= 0;
    return std::fclose(out) == 0 && written ? 0 : -1;
}

}  // extern "C"
