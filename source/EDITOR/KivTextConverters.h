// The editor's value texts, by the names its displays know them by: each
// turns a display's normalised value (0 to 1) into the text that the
// display draws, by the parameter table's editor rules (product::editorText).
// text is the display's buffer (kConverterTextBytes).
#pragma once

#include <cstddef>

constexpr std::size_t kConverterTextBytes = 256;

// Directivity pattern: "1.30".
void FloatToGainStringJex(float value, char* text);
// Cut-off frequency: "760Hz".
void FloatToHzStringJex(float value, char* text);
// Distance: "4.25m", and the table's "off" text at 1.
void FloatToDistStringJex(float value, char* text);
// Spatial equalisation method, by its name.
void FloatToSEQStringJex(float value, char* text);
// The name of the layout in use, asked of the effect (an AudioEffect given
// as userData); value is not used.
void FloatToDecStringJex(float value, char* text, void* userData);
