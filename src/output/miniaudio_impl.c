// miniaudio's implementation, compiled once.
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>
