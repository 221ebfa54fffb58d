#version 150

// One porthole: the layer's partials as rings (40 Hz near the centre, 16 kHz near the rim), a halo round
// them and a haze of the spectral envelope with fine ripples, swaying slowly, lit from the upper left, on
// the glass's own water colour. The picture stays calm where the button draws its number and its word.
// Output is premultiplied, as the framework's images are.

in vec2 uv;
out vec4 fragColour;

uniform sampler2D rows;      // 256 x 3: partials, halo, envelope (0..1)
uniform float time;          // seconds
uniform float radiusPx;      // the glass's radius in pixels
uniform float level;         // the layer's loudness 0..1
uniform float seed;          // a different sway for each layer
uniform vec4 calmNumber;     // centre, radii of the number's ellipse
uniform vec4 calmWord;       // centre, half size of the word's box
uniform vec3 colDeep;
uniform vec3 colShallow;
uniform vec3 colLight;
uniform vec3 colGlow;

const float rIn = 0.05;      // 40 Hz
const float rOut = 0.93;     // 16 kHz
const float calmKeep = 0.4;
const vec2 lightDirection = vec2 (-0.55, 0.83);

float hash (vec2 p)
{
    vec3 q = fract (vec3 (p.x, p.y, p.x) * 0.1031);
    q += dot (q, q.yzx + 33.33);
    return fract ((q.x + q.y) * q.z);
}

float valueNoise (vec2 p)
{
    vec2 i = floor (p);
    vec2 f = fract (p);
    vec2 w = f * f * (3.0 - 2.0 * f);
    float a = hash (i);
    float b = hash (i + vec2 (1.0, 0.0));
    float c = hash (i + vec2 (0.0, 1.0));
    float d = hash (i + vec2 (1.0, 1.0));
    return mix (mix (a, b, w.x), mix (c, d, w.x), w.y);
}

float row (float u, float n)
{
    return texture (rows, vec2 (clamp (u, 0.0, 1.0), (n + 0.5) / 3.0)).r;
}

void main()
{
    vec2 p = 2.0 * uv - 1.0;
    float r = length (p);
    float a = atan (p.y, p.x);

    float edge = 1.0 - smoothstep (1.0 - 1.5 / radiusPx, 1.0, r);
    if (edge <= 0.0)
    {
        fragColour = vec4 (0.0);
        return;
    }

    // Where the labels stand the picture keeps quiet.
    vec2 e = (p - calmNumber.xy) / calmNumber.zw;
    float numberArea = 1.0 - smoothstep (0.55, 1.35, length (e));
    vec2 q = abs (p - calmWord.xy) - calmWord.zw;
    float boxDistance = length (max (q, 0.0)) + min (max (q.x, q.y), 0.0);
    float wordArea = 1.0 - smoothstep (-0.06, 0.22, boxDistance);
    float keep = mix (1.0, calmKeep, max (numberArea, wordArea));

    // The water: the glass's own gradient when fully frozen, so the picture fades in without a jump.
    float g = clamp (length (p - vec2 (0.0, 0.2)) / 1.2, 0.0, 1.0);
    vec3 col = mix (colShallow, colDeep, g) * (0.78 + 0.14 * level);

    // The rings, swaying slowly.
    float rr = r * (1.0 + 0.012 * sin (3.0 * a + 0.35 * time + seed) + 0.007 * sin (5.0 * a - 0.5 * time + 2.0 * seed));
    float u = (rr - rIn) / (rOut - rIn);
    float inside = smoothstep (-0.02, 0.0, u) * (1.0 - smoothstep (1.0, 1.04, u));
    float part = row (u, 0.0) * inside;
    float halo = row (u, 1.0) * inside;
    float env = row (u, 2.0) * inside;

    // Relief: the slope of the rings and the haze, lit from the upper left.
    float slope = (row (u + 0.006, 0.0) - row (u - 0.006, 0.0)) / 0.012
                + 0.3 * (row (u + 0.006, 2.0) - row (u - 0.006, 2.0)) / 0.012;
    vec2 n = r > 1.0e-4 ? p / r : vec2 (0.0);
    float shade = clamp (-slope * dot (n, lightDirection) * 0.012, -0.35, 0.35) * inside;

    // Light: deep aquamarine bass, pale highs.
    vec3 tint = mix (colGlow, colLight, smoothstep (0.1, 0.9, u));
    float ripple = sin (r * mix (55.0, 150.0, u) - time * mix (1.6, 3.6, u) + seed);
    float grain = 0.85 + 0.15 * valueNoise (vec2 (3.0 * a + seed, 8.0 * r - 0.1 * time));
    vec3 add = tint * env * env * 0.16 * (0.6 + 0.4 * ripple * keep * keep) * grain * mix (1.0, keep, 0.5)
             + (tint * (0.55 * part + 0.08 * halo) + colLight * part * part * part * 0.25) * keep;

    // Screened, never a white disc; then the relief and a darker rim.
    col = 1.0 - (1.0 - col) * (1.0 - clamp (add, 0.0, 1.0));
    col = col * (1.0 + shade * keep);
    col = col * mix (1.0, 0.85, smoothstep (0.85, 1.0, r));

    fragColour = vec4 (min (col, vec3 (1.0)) * edge, edge);
}
