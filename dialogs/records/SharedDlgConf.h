#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CArchive;

// The archive forms that several dialog records share. Each writes the int32
// version 1 first; loading reads the version without checking it. The
// readers fill the given fields only when the whole form was read (an
// archive that ends early throws CArchiveException and changes nothing);
// the records then bring the values into their dialog's ranges.

// Version, one int32.
void serializeOneInt(CArchive& ar, int32_t& value);
// Version, one double (the 8-byte form).
void serializeOneDouble(CArchive& ar, double& value);
// Version, three int32.
void serializeThreeInts(CArchive& ar, int32_t& a, int32_t& b, int32_t& c);
// Version, int32, double.
void serializeIntDouble(CArchive& ar, int32_t& a, double& b);
// Version, int32, double, double.
void serializeIntTwoDoubles(CArchive& ar, int32_t& a, double& b, double& c);

// The version as the records write it first: stores `current`, returns
// the stored value when loading.
int32_t serializeVersion(CArchive& ar, int32_t current);

// A loaded count that the bytes left in the archive cannot hold (each item
// takes at least minItemBytes) is refused with CArchiveException before
// anything is allocated; a negative count reads as 0.
int32_t checkedCount(CArchive& ar, int32_t count, uint64_t minItemBytes);

// A text grid: columns of texts. The dialogs work on exactly 7 x 7.
using CTextGrid = std::vector<std::vector<std::string>>;
constexpr int textGridSize = 7;
// int32 column count; per column int32 entry count and the entries as
// strings. Loading reads every stored entry and keeps the first 7 x 7,
// filling missing columns and entries with empty texts.
void serializeTextGrid(CArchive& ar, CTextGrid& grid);
// A vector of doubles: int32 count, the values. Loading keeps the first
// `size` values and fills missing ones with the given defaults.
void serializeDoubleVector(CArchive& ar, std::vector<double>& v, const std::vector<double>& defaults);
