#pragma once

#include <cstddef>
#include <cstdint>

/** The entry point every fuzz target defines: libFuzzer calls it, or FuzzDriver.cpp in the plain
    build. Its return value is ignored. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
