#pragma once
#include <cmath>
#include <cstdint>

// Loaded record fields are used without further checks by the windows and
// dialogs (as divisors, loop steps, table indices), so every reader brings
// each field into its dialog's range before the record is taken over.
namespace record_fields {

// A choice (radio group, table index) outside lo..hi takes its default.
inline int32_t choice(int32_t v, int32_t lo, int32_t hi, int32_t def) {
  return v >= lo && v <= hi ? v : def;
}
inline int32_t flag(int32_t v) { return v != 0 ? 1 : 0; }
inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}
// A number that is not finite takes its default, any other is clamped.
inline double clampDouble(double v, double lo, double hi, double def) {
  if (!std::isfinite(v)) return def;
  return v < lo ? lo : v > hi ? hi : v;
}
inline double finiteOr(double v, double def) { return std::isfinite(v) ? v : def; }

}  // namespace record_fields
