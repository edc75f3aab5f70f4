// The level codes of an integration group as one string: the checks pick the
// level of a value by its position in it.
#include "levelcodes.h"

#include "rlrecs.h"

extern "C" {

void JoinLevelCodes(const RligRec *group, char *text_out)
{
    const char *const fields[RL_LEVEL_CODES] = {group->level_1, group->level_2, group->level_3,
                                                group->level_4, group->level_9, group->level_5,
                                                group->level_6, group->level_7, group->level_8};
    for (int i = 0; i < RL_LEVEL_CODES; ++i) text_out[i] = fields[i][0] ? fields[i][0] : ' ';
    text_out[RL_LEVEL_CODES] = '\0';
}

}  // extern "C"
