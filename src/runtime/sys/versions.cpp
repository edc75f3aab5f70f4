// Interface levels the runtime layers implement. A program lists the levels it
// was built against in its descriptor; tmain refuses to run it on older ones.
#include "korel.h"

extern "C" {

int KOREL_Version(void) { return 3; }  // utility and database runtime
int DEFS_Version(void) { return 3; }   // globals
int TAX_Version(void) { return 0; }    // tax calculation

}  // extern "C"
