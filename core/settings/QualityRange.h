#pragma once
// The JPEG quality of the outputs. The option table and everything that
// needs a quality take these, the JPEG encoder too (this header needs
// nothing, so code without Qt can use it); 100 also means "leave an
// unchanged JPEG as it is" when nothing else changes.
inline constexpr int kQualityMin = 1;
inline constexpr int kQualityMax = 100;
inline constexpr int kQualityDefault = 90;
