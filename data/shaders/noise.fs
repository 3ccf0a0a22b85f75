#version 110
// Old-film grain over the whole frame. The quad is blended with
// (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), so the strength is carried by the output
// alpha alone: at alpha 0 the picture underneath is left exactly as it was.
uniform float time;  // seconds
uniform float alpha; // strength, 0 to 1

// A hash from two coordinates; sin() of a modest argument keeps it stable in
// single precision, hence the wrapped frame counter below.
float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main()
{
    // A new grain pattern 24 times a second, as film would give.
    float frame = mod(floor(time * 24.0), 97.0);
    vec2 cell = floor(gl_FragCoord.xy * 0.5);
    float grain = hash(cell + vec2(frame * 13.1, frame * 7.7));

    // Now and then a thin vertical scratch, and a slow flicker of the whole frame.
    float scratch = step(0.985, hash(vec2(floor(gl_FragCoord.x * 0.25), frame)));
    float flicker = 0.85 + 0.15 * hash(vec2(frame, 3.0));

    // Sepia-toned: dark grains warm brown, light grains paper white.
    vec3 dark = vec3(0.10, 0.06, 0.03);
    vec3 light = vec3(1.0, 0.93, 0.80);
    vec3 colour = mix(dark, light, max(grain, scratch));

    float strength = clamp(alpha, 0.0, 1.0);
    gl_FragColor = vec4(colour * flicker, strength * (0.25 + 0.55 * abs(grain - 0.5) * 2.0 + 0.4 * scratch));
}
