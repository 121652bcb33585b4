#pragma once
#include "recognition/OTStructure.h"

#include <immintrin.h>

// Values k .. k+3 of the four structures s[0..3], turned so that out[j]
// holds value k+j of each structure in its lanes: four structures are then
// summed side by side in index order, with the bits of the scalar sums.
__attribute__((target("avx2"))) inline void loadOTValuesByLane(const COTStructure* s, int k,
                                                                __m256d out[4]) {
  const __m256d r0 = _mm256_loadu_pd(s[0].m_values + k);
  const __m256d r1 = _mm256_loadu_pd(s[1].m_values + k);
  const __m256d r2 = _mm256_loadu_pd(s[2].m_values + k);
  const __m256d r3 = _mm256_loadu_pd(s[3].m_values + k);
  const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
  const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
  const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
  const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
  out[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
  out[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
  out[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
  out[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}
