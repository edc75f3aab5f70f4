/* A run in another company's directory (Get_wdname() changed for it) opens
 * that company's tables through the same table slots: the working company's
 * open slots are set aside first, every slot then opening afresh, and brought
 * back after, the other company's slots closed. */
#ifndef CORE_FILESLOTS_H
#define CORE_FILESLOTS_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FileSlotsAside FileSlotsAside;
FileSlotsAside *FileSetSlotsAside(void);
void FileBringSlotsBack(FileSlotsAside *aside);

#ifdef __cplusplus
}
#endif
#endif
