// The switch of the overwrite-on-free replacement of free and realloc
// (WipeOnFree.cpp), linked into the program and its tests.
#pragma once

// True (the default): freed heap blocks are overwritten before the C library
// takes them back. Only benchmarks turn it off, to measure what it costs.
extern volatile bool khWipeFreedMemory;
