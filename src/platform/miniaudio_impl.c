// SPDX-License-Identifier: GPL-3.0-or-later
// miniaudio's implementation, compiled once.
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>
