#pragma once

#include <QtGlobal>

namespace qunut::rtf {

// Hard limits that keep hostile input from costing more than linear time and bounded memory.
inline constexpr qsizetype MaxInputSize = qsizetype {64} * 1024 * 1024;
inline constexpr int MaxGroupDepth = 4096; // far deeper than word processors nest
inline constexpr int MaxControlWordLength = 32;
inline constexpr int MaxParameterDigits = 10;

} // namespace qunut::rtf
