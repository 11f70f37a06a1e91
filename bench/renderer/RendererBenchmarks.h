#pragma once

#include "engine/SonoveilDSP.h"

#include <functional>
#include <memory>

// Lent by RendererBenchmarks.cpp, which sets up the benchmarks' program folder, to the other
// renderer benchmarks.

/** Runs `body` with the generated asset library in a program folder of its own, removed after. */
void runWithAssetLibrary (const std::function<void()>& body);

/** The loaded renderer for the comparison with zita-convolver; its program folder lasts for the
    whole run. Null (with the reason in `error`) when loading fails. */
std::unique_ptr<SonoveilDSP> makeLoadedRendererForComparison (int layout, int rate, int block, const char*& error);
