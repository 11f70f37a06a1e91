#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace sonoveil::assetgen
{
    /** A small seeded generator (splitmix64) so that the generated content depends on nothing but
        its seed text: the same names give the same bytes on every build. */
    class Random
    {
    public:
        explicit Random (const std::string& seedText)
        {
            // FNV-1a
            state = 14695981039346656037ull;

            for (const char c : seedText)
            {
                state ^= static_cast<unsigned char> (c);
                state *= 1099511628211ull;
            }
        }

        std::uint64_t next() noexcept
        {
            std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        }

        /** Uniform in [0, 1). */
        double uniform() noexcept { return static_cast<double> (next() >> 11) * 0x1.0p-53; }

        double between (double low, double high) noexcept { return low + (high - low) * uniform(); }

        /** Standard normal (Box-Muller). */
        double gaussian() noexcept
        {
            const double u1 = 1.0 - uniform(); // (0, 1]
            const double u2 = uniform();
            return std::sqrt (-2.0 * std::log (u1)) * std::cos (6.283185307179586 * u2);
        }

    private:
        std::uint64_t state;
    };
}
