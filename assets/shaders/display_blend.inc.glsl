// The output of a draw in one of the effect layers, which are blended into
// the 8-bit display target with premultiplied blending (source plus the
// target by one minus source alpha). DISPLAY_BLEND_ADD adds the colour to
// the display value and leaves the target at full weight (alpha 0);
// DISPLAY_BLEND_MIX mixes the colour over the target by its alpha. Without
// either the colour is returned as it is (straight alpha, for the frame's
// own blending).

vec4 display_blend(vec4 colour) {
#if defined(DISPLAY_BLEND_ADD)
    return vec4(colour.rgb * colour.a, 0.0);
#elif defined(DISPLAY_BLEND_MIX)
    return vec4(colour.rgb * colour.a, colour.a);
#else
    return colour;
#endif
}
