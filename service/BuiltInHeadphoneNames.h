#pragma once

#include <array>

/** Number of headphone models whose EQ ships in the asset library. */
inline constexpr int numBuiltInHeadphoneModels = 36;

/** Names of the built-in headphone models, indexed by built-in model index (the model argument
    of the asset library's headphone-EQ entry point and the low "headphoneModel" values).
    The built-in headphone rows take their names from here, and the renderer maps a downloaded
    model's name back to a built-in index with it, so the order is part of saved sessions. */
inline constexpr std::array<const char*, numBuiltInHeadphoneModels> BuiltInHeadphoneNames {
    "K701",
    "Q701",
    "LCD-X",
    "LCD-1",
    "LCD-2",
    "LCD-2C",
    "LCD-2 Closed",
    "LCD-3",
    "LCD-4",
    "LCD-4z",
    "LCD-5",
    "LCD-XC",
    "LCD-MX4",
    "Euclid",
    "LCD-X 2021",
    "LCD-XC 2021",
    "KT-Q12",
    "KT-P16",
    "KT-Q16",
    "KT-Q9",
    "DT770 Pro",
    "DT990 Pro",
    "DT1770 Pro",
    "DT1990 Pro",
    "Xelento Remote",
    "DT700 ProX",
    "DT900 ProX",
    "DT240 Pro",
    "HD 600",
    "HD 650",
    "HD 280 Pro",
    "MDR-7506",
    "Generic Model X",
    "Generic Closed-Back",
    "Generic Open-Back",
    "Generic In-Ear Monitor",
};
