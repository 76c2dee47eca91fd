// Who the product is, as every format declares it.
#pragma once

#include <cstdint>

namespace product {

constexpr const char* kVendor = "Quelmar";
constexpr const char* kProductName = "2nd Order Decoder for Zorvex";
// Four characters packed big-end first: 'QR2B'.
constexpr std::int32_t kUniqueId = ('Q' << 24) | ('R' << 16) | ('2' << 8) | 'B';
constexpr int kNumInputs = 5;
constexpr int kNumOutputs = 8;

// The product version (from the build) as major * 1000 + minor * 100 + patch:
// 1.0.0 is 1000.
std::int32_t vendorVersion();
// "1.0.0".
const char* versionText();

}  // namespace product
