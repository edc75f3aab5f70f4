/* Report sources kept as named texts in a table of 512-byte blocks, read and
 * written with stdio-like calls. A scrambled text is only hidden from a
 * casual look at the table: its key and offset are the same for every
 * installation, so anyone with the program can read it (obfuscation, not
 * protection). */
#ifndef RSLBLOCK_H
#define RSLBLOCK_H

#include <stddef.h>

#define BLOCK_NAME_LEN 20
#define BLOCK_NUMBER_LEN 4
#define BLOCK_KEY_LEN (BLOCK_NAME_LEN + BLOCK_NUMBER_LEN)
#define BLOCK_DATA_LEN 512

/* One row of the block table: name, block number, a NUL, the data. */
struct BlockRecord {
    char name[BLOCK_NAME_LEN];
    char number[BLOCK_NUMBER_LEN];
    char nul;
    unsigned char data[BLOCK_DATA_LEN];
};
#define BLOCK_RECLEN ((int)sizeof(struct BlockRecord))

enum { BF_END = 1, BF_SCRAMBLED = 2, BF_READING = 4 };

struct BlockFile;

/* A handle, or null: the table cannot be opened or made, block 0 is locked
 * by another process, or (reading) the text does not exist. */
BlockFile *block_open(const char *table, const char *name, int reading, int scrambled);
int block_getc(BlockFile *file);
size_t block_read(void *buffer, size_t size, size_t count, BlockFile *file);
int block_putc(int byte, BlockFile *file);
size_t block_write(const void *buffer, size_t size, size_t count, BlockFile *file);
/* Stores the last partial block when writing; 0, or -1 when it could not be
 * stored. */
int block_close(BlockFile *file);
int block_remove(const char *table, const char *name);
/* Why the last block_open answered none: the storage's status (MISSING: no
 * such text, LOCKED: held by another process). */
int block_failure(void);
/* The 24-byte key: the name blank-padded to 20, the number right-aligned in
 * 4 (blanks for a negative number). key holds BLOCK_KEY_LEN + 1 bytes. */
void block_key(char *key, const char *name, int number);
/* The scrambling applied to one stored data byte at position i, and back. */
unsigned char block_scramble(unsigned char byte, int i);
unsigned char block_unscramble(unsigned char byte, int i);

#endif
