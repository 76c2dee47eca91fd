// The editor's value texts: each turns a display's normalised value (0 to
// 1) into the text that the display draws, with the same mappings as the
// decoder engine. text is the display's buffer (kTextBytes).
#pragma once

#include <cstddef>

constexpr std::size_t kConverterTextBytes = 256;

// Directivity pattern, 0 to 2: "0.00" .. "2.00".
void FloatToGainStringJex(float value, char* text);
// Cut-off frequency: "50Hz" .. "1200Hz".
void FloatToHzStringJex(float value, char* text);
// Distance, 0.5 to 8 m: "0.50m" .. "8.00m", and "Off" for exactly 1.
void FloatToDistStringJex(float value, char* text);
// Spatial equalisation method: "No-Use LF", "Kiv EQ" or "Sarn EQ".
void FloatToSEQStringJex(float value, char* text);
// The name of the layout in use, asked of the effect (an AudioEffect given
// as userData); value is not used.
void FloatToDecStringJex(float value, char* text, void* userData);
