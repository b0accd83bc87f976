// The fog state of the frame, written by the game camera: the colour with
// its switch, and the ramp from view depth to the fog value (slope,
// intercept, far value, near value; 255 is no fog).
layout(std430, binding = 2) readonly buffer Fog {
    vec4 fog_colour;  // r, g, b, enabled
    vec4 fog_ramp;
    vec4 fog_extra;
};
