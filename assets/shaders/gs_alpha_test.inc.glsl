// The alpha test of a draw layer against GS_AREF (the console's 0..128
// scale): GS_ATEST_PASS keeps the fragments that pass it, GS_ATEST_FAIL
// those that fail it; without either every fragment stays.

#ifndef GS_AREF
#define GS_AREF 0
#endif

void gs_alpha_test(float alpha) {
#if defined(GS_ATEST_PASS)
    if (alpha < float(GS_AREF)) discard;
#elif defined(GS_ATEST_FAIL)
    if (alpha >= float(GS_AREF)) discard;
#endif
}
