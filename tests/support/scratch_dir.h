// A fresh temporary directory for one test, removed with everything in it.
#pragma once
#include "temp_dir.h"

class ScratchDir : public testco::TempDir {
public:
    ScratchDir() { make("ordfeed-scratch"); }
};
