#pragma once

#include "../Settings.h"

namespace tl
{

// One preset compiled into the program. Its values are the defaults patched by `apply`.
struct FactoryPreset
{
    const char* name;     // unique; the preset id is "factory:" + name
    const char* category;
    const char* tags;     // words separated by ", "
    const char* note;
    void (*apply) (Settings&);
};

constexpr int numFactoryPresets = 60;

// In browsing order, grouped by category; row 0 ("Start Here") is the state of a new instance.
extern const FactoryPreset factoryPresets[numFactoryPresets];

// The values a factory row loads: the defaults with the row's patch applied.
Settings factorySettings (int index);

} // namespace tl
