// A small stand-in for libFuzzer, so that the fuzz targets build and run with any compiler: it
// runs every file of the corpus folders given, then random mutations of them (fixed seed) until
// -max_total_time=<seconds> or -runs=<count> is reached. It finds only hard faults; the clang
// build with libFuzzer and the sanitizers (scripts/fuzz.sh) finds the rest.

#include "FuzzTarget.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv) __attribute__ ((weak));

namespace
{
    std::vector<uint8_t> readWhole (const std::filesystem::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    void mutate (std::vector<uint8_t>& bytes, std::mt19937& random)
    {
        const auto pick = [&random] (size_t n) { return n == 0 ? 0 : (size_t) (random() % n); };

        switch (random() % 6)
        {
            case 0: if (! bytes.empty()) bytes[pick (bytes.size())] ^= (uint8_t) (1u << (random() % 8)); break;
            case 1: if (! bytes.empty()) bytes[pick (bytes.size())] = (uint8_t) random(); break;
            case 2: bytes.resize (pick (bytes.size() + 1)); break;
            case 3: bytes.insert (bytes.begin() + (long) pick (bytes.size() + 1), (uint8_t) random()); break;
            case 4:
            {
                // A run of interesting values: counts and lengths live in few bytes.
                static constexpr uint8_t extremes[] = { 0x00, 0x7f, 0x80, 0xff, 0xc1, 0xfe };
                const auto at = pick (bytes.size());
                for (size_t i = at; i < bytes.size() && i < at + 4; ++i)
                    bytes[i] = extremes[random() % sizeof (extremes)];
                break;
            }
            default:
                if (bytes.size() > 1)
                {
                    const auto from = pick (bytes.size()), to = pick (bytes.size());
                    std::swap (bytes[from], bytes[to]);
                }
                break;
        }
    }
}

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    double seconds = 0.0;
    long runs = -1;
    std::vector<std::vector<uint8_t>> corpus;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);

        if (argument.rfind ("-max_total_time=", 0) == 0)
            seconds = std::atof (argument.c_str() + 16);
        else if (argument.rfind ("-runs=", 0) == 0)
            runs = std::atol (argument.c_str() + 6);
        else if (std::filesystem::is_directory (argument))
            for (const auto& entry : std::filesystem::directory_iterator (argument))
                corpus.push_back (readWhole (entry.path()));
        else if (std::filesystem::is_regular_file (argument))
            corpus.push_back (readWhole (argument));
    }

    if (corpus.empty())
        corpus.emplace_back();

    long executed = 0;

    for (const auto& input : corpus)
    {
        LLVMFuzzerTestOneInput (input.data(), input.size());
        ++executed;
    }

    std::mt19937 random (1234567);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start]
    {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    while ((runs < 0 || executed < runs) && (runs >= 0 || elapsed() < seconds))
    {
        auto input = corpus[(size_t) random() % corpus.size()];

        for (auto n = 1 + random() % 8; n > 0; --n)
            mutate (input, random);

        LLVMFuzzerTestOneInput (input.data(), input.size());
        ++executed;
    }

    std::cout << "executed " << executed << " inputs without a fault" << std::endl;

    // The targets keep what they built for the whole run; nothing is torn down at exit but what
    // they asked to be removed (at_quick_exit).
    std::quick_exit (0);
}
