// miniaudio's implementation, compiled once.
#define MINIAUDIO_IMPLEMENTATION
// A real-time audio thread asks for a low real-time priority: above every
// ordinary thread, below the sound server's own.
#define MA_PTHREAD_REALTIME_THREAD_PRIORITY 4
#include <miniaudio.h>
