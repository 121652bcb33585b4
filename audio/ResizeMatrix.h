#pragma once
#include <vector>

// Resizes a table of double rows to rows x columns; new entries get fill,
// existing ones stay. Header-only: the fast math tables of the framework use
// it without linking the audio library.
inline void resizeMatrix(std::vector<std::vector<double>>& table, int rows, int columns,
                         double fill) {
  table.resize(rows > 0 ? static_cast<size_t>(rows) : 0,
               std::vector<double>(columns > 0 ? static_cast<size_t>(columns) : 0, fill));
  for (auto& row : table) row.resize(columns > 0 ? static_cast<size_t>(columns) : 0, fill);
}
