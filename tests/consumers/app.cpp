// The same host compiled as C++, to try the header from that language too.
#include "app.c"
