#pragma once
// <windows.h> as every file of ours takes it: without its rarely used parts and without
// the min and max macros, which would break std::min and std::max. Nothing elsewhere.

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
