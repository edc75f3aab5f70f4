// Formatting functions hand out texts from a ring of 20 static buffers taken
// in turn, so a caller may hold a few results at once; one it keeps, it copies.
#ifndef TEXTRING_H
#define TEXTRING_H

constexpr int kTextRing = 20;

template <int Size>
struct TextRing {
    char buffers[kTextRing][Size];
    int index = 0;
    char *next()
    {
        index = (index + 1) % kTextRing;
        buffers[index][0] = '\0';
        return buffers[index];
    }
};

#endif
