#pragma once
#include "recognition/RecogNote.h"

// Names of the working fields the tone cognition keeps in a CRecogNote.
inline int32_t& chordRole(CRecogNote& n) { return n.work[0]; }
inline int32_t chordRole(const CRecogNote& n) { return n.work[0]; }
inline int32_t& quantFlag(CRecogNote& n) { return n.work[1]; }
inline int32_t& quantStart(CRecogNote& n) { return n.work[2]; }
inline int32_t& quantEnd(CRecogNote& n) { return n.work[3]; }
