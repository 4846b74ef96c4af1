#version 120
#extension GL_ARB_texture_rectangle : enable
// The program builder may define these switches right here; a software
// renderer pays for every branch, so features not in use are compiled out.
#ifndef NYRA_TAGS
#define NYRA_TAGS 1  // control-volume tags
#endif
#ifndef NYRA_PLANES
#define NYRA_PLANES 1  // slice planes drawn and clipping
#endif
#ifndef NYRA_SELECTION
#define NYRA_SELECTION 0  // transfer function B in a window-depth range
#endif
#ifndef NYRA_BLOCKENTRY
#define NYRA_BLOCKENTRY 0  // rays start at the first occupied block (BLOCKENTRY)
#endif
// Common part of the volume shaders: placed in front of fragmentShader3D,
// fragmentShaderPlain, depth_volumedata_storage_fs, fragmentProbe3D and
// fragmentLens3D. Vertices come from the fixed-function pipeline; the volume
// entry point arrives as texture coordinate set 1 (0..1 on each axis).

// Set once per volume.
uniform vec4 scaleFactor;  // texture coordinate = object coordinate * scaleFactor
uniform vec3 extents;      // box size in object coordinates
uniform float stepSize;    // sample distance in object units
// x: transfer-function coordinate per normalised sample, y: noise fraction per
// normalised sample, z: number of table entries.
uniform vec3 valueScale;

uniform sampler3D IMAGE3D;             // unit 1, one channel
uniform sampler3D CONTROLVOLUME;       // unit 2, tag bytes
uniform sampler1D TRANSFERFUNCTION1D;  // unit 0, transfer function A
uniform sampler1D TRANSFERFUNCTIONCOLOR1D;  // unit 3, transfer function B

// Empty-space skipping: the largest normalised sample of every block of
// voxels (dilated by one voxel for the linear filter), nearest filtering.
uniform sampler3D BLOCKMAX;  // unit 8
uniform vec3 blockScale;     // blocks per texture unit on each axis (dims / block size)
uniform vec3 blockCount;     // texels of BLOCKMAX
// Blocks whose largest normalised sample is at most this show nothing (no
// transfer-function opacity, below the noise threshold); negative when empty
// space is not to be skipped.
uniform float emptyUpTo;
// Per frame, from the view: the viewing direction in texture units per
// object unit, and window depth = dot(depthPlane.xyz, texture coordinate) +
// depthPlane.w (orthographic view).
uniform vec3 viewDirection;
uniform vec4 depthPlane;
// Share of one step by which each ray's first sample is moved along the ray
// (0 or 1): a fixed per-pixel pattern breaks the rings of samples that lie
// on planes parallel to the entry face.
uniform float rayJitter;
// Faces of occupied blocks along the pixel's ray (unit 9): red = 1 - window
// depth of the nearest, green = window depth of the farthest; 0, 0 if none.
uniform sampler2DRect BLOCKENTRY;

// Set every frame.
uniform vec3 cursorPosition;  // plane 0 along z, plane 1 along x, plane 2 along y
uniform float depth_slicing;
uniform ivec3 drawPlaneSide1;
uniform ivec3 drawPlaneSide2;
uniform ivec3 clippingPlaneSide1;
uniform ivec3 clippingPlaneSide2;
uniform float noise_threshold;
uniform int flipPlaneSide1;

// The 3D view's clear colour; rays composite over it.
const vec4 BACKGROUND = vec4(0.5, 0.5, 0.5, 0.0);
const float OPAQUE = 0.95;
const int MAX_STEPS = 2048;

const float TAG_ERASED = 1.0;
const float TAG_PAINTED = 2.0;
const float TAG_POR = 3.0;
const float TAG_POI = 4.0;
const float TAG_LINE = 5.0;
const float TAG_ERASING = 6.0;
const float TAG_SPHERE = 7.0;

float tfCoord(float s) {
  // Entry k of N sits at the texel centre (k + 0.5) / N.
  float c = clamp(s * valueScale.x, 0.0, 1.0);
  return c * (1.0 - 1.0 / valueScale.z) + 0.5 / valueScale.z;
}

vec4 classifyA(float s) { return texture1D(TRANSFERFUNCTION1D, tfCoord(s)); }
vec4 classifyB(float s) { return texture1D(TRANSFERFUNCTIONCOLOR1D, tfCoord(s)); }

bool belowNoise(float s) { return s * valueScale.y < noise_threshold; }

// The control-volume tags of a voxel: x = channel 0 (tag), y = channel 1
// (reformatting layer).
vec2 tagsAt(vec3 pos) { return floor(texture3D(CONTROLVOLUME, pos).rg * 255.0 + 0.5); }

// Measurement and sphere marks show whatever the voxel's classification.
bool isMark(float tag) { return tag == TAG_POR || tag == TAG_POI || tag == TAG_LINE || tag == TAG_SPHERE; }

// Applies a voxel's tags to its colour. Returns false for hidden voxels:
// erased, being erased, or peeled off by the reformatting.
bool applyTagValues(vec2 tag, inout vec4 c) {
  if (tag.x == TAG_ERASED || tag.x == TAG_ERASING) return false;
  if (tag.y > 0.5 && tag.y <= depth_slicing * 255.0 + 0.5) return false;
  if (tag.x == TAG_PAINTED) {
    c = vec4(mix(c.rgb, vec3(1.0, 0.45, 0.0), 0.7), max(c.a, 0.6));
  } else if (tag.x == TAG_POR) {
    c = vec4(0.0, 1.0, 0.0, 1.0);
  } else if (tag.x == TAG_POI) {
    c = vec4(1.0, 0.0, 1.0, 1.0);
  } else if (tag.x == TAG_LINE) {
    c = vec4(1.0, 1.0, 0.0, 1.0);
  } else if (tag.x == TAG_SPHERE) {
    c = vec4(mix(c.rgb, vec3(0.0, 0.6, 1.0), 0.7), max(c.a, 0.6));
  }
  return true;
}

bool applyTags(vec3 pos, inout vec4 c) { return applyTagValues(tagsAt(pos), c); }

// Plane i moves along texture axis 2 (i = 0), 0 (i = 1) or 1 (i = 2).
float planeAxisValue(vec3 v, int i) {
  if (i == 0) return v.z;
  if (i == 1) return v.x;
  return v.y;
}

// Parameter range [tNear, tFar] of the ray o + t d inside the unit box.
bool boxInterval(vec3 o, vec3 d, out float tNear, out float tFar) {
  vec3 inv = 1.0 / d;  // infinities for zero components are fine here
  vec3 t0 = (vec3(0.0) - o) * inv;
  vec3 t1 = (vec3(1.0) - o) * inv;
  vec3 lo = min(t0, t1);
  vec3 hi = max(t0, t1);
  tNear = max(max(lo.x, lo.y), lo.z);
  tFar = min(min(hi.x, hi.y), hi.z);
  return tFar >= tNear;
}

// Keeps coordinate <= p (keepBelow) or >= p of the ray o + t d.
void clipHalfSpace(float o, float d, float p, bool keepBelow, inout float t0, inout float t1) {
  if (abs(d) < 1e-8) {
    if ((keepBelow && o > p) || (!keepBelow && o < p)) t1 = -1e30;
    return;
  }
  float tc = (p - o) / d;
  bool enters = keepBelow ? (d < 0.0) : (d > 0.0);
  if (enters) t0 = max(t0, tc); else t1 = min(t1, tc);
}

// Side 1 of a plane is the side of larger coordinates, side 2 the other one;
// the flip exchanges them. Clipping on a side removes that side.
void clipPlanes(vec3 o, vec3 d, inout float t0, inout float t1) {
  bool flip = flipPlaneSide1 != 0;
  for (int i = 0; i < 3; ++i) {
    float p = cursorPosition[i];
    float oi = planeAxisValue(o, i);
    float di = planeAxisValue(d, i);
    if (clippingPlaneSide1[i] != 0) clipHalfSpace(oi, di, p, !flip, t0, t1);
    if (clippingPlaneSide2[i] != 0) clipHalfSpace(oi, di, p, flip, t0, t1);
  }
}

// First crossing inside [t0, t1] of a drawn plane, seen from the side it is
// drawn for; 1e30 if none. plane receives the plane's index.
float drawnPlaneHit(vec3 o, vec3 d, float t0, float t1, out int plane) {
  bool flip = flipPlaneSide1 != 0;
  float best = 1e30;
  plane = -1;
  for (int i = 0; i < 3; ++i) {
    float di = planeAxisValue(d, i);
    if (abs(di) < 1e-8) continue;
    // A ray moving towards smaller coordinates arrives from the larger side.
    bool fromSide1 = (di < 0.0) != flip;
    bool drawn = fromSide1 ? drawPlaneSide1[i] != 0 : drawPlaneSide2[i] != 0;
    if (!drawn) continue;
    float tc = (cursorPosition[i] - planeAxisValue(o, i)) / di;
    if (tc >= t0 && tc <= t1 && tc < best) {
      best = tc;
      plane = i;
    }
  }
  return best;
}

// Window depth (depth range 0..1) of a point given in texture coordinates.
float windowDepth(vec3 tex) { return dot(depthPlane.xyz, tex) + depthPlane.w; }

// Viewing direction of the orthographic camera in texture units per object unit.
vec3 viewDirectionTex() { return viewDirection; }

// Classifies the sample at pos (window depth z) and composites it behind
// acc; skip makes it transparent. True if it was visible.
bool composite(vec3 pos, float z, bool skip, float selFrom, float selTo, inout vec4 acc,
               inout float firstDepth) {
  float s = texture3D(IMAGE3D, pos).r;
#if NYRA_SELECTION
  vec4 c = (z >= selFrom && z <= selTo) ? classifyB(s) : classifyA(s);
#else
  vec4 c = classifyA(s);
#endif
  bool shown = c.a > 0.0 && !belowNoise(s);
#if NYRA_TAGS
  // Marks show on transparent voxels and below the noise threshold too;
  // the renderer counts blocks holding marks as occupied.
  vec2 tag = tagsAt(pos);
  shown = (shown || isMark(tag.x)) && applyTagValues(tag, c);
#endif
  c.a = (skip || !shown) ? 0.0 : c.a;
  if (c.a > 0.0) {
    if (firstDepth >= 1.0) firstDepth = z;
    acc.rgb += (1.0 - acc.a) * c.a * c.rgb;
    acc.a += (1.0 - acc.a) * c.a;
    return true;
  }
  return false;
}

// Offset of this pixel's samples in steps, in [0, 1): a hash of the window
// position, the same in every frame. A pattern without structure of its own:
// a regular one (interleaved gradient noise) beats with the depth of the
// surface and leaves fine rings.
float rayOffset() {
  vec3 p = fract(floor(gl_FragCoord.xyx) * 0.1031);
  p += dot(p, p.yzx + 33.33);
  return rayJitter * fract((p.x + p.y) * p.z);
}

// Front-to-back ray casting of o + t d over [t0, t1] (t in object units).
// Samples whose window depth lies in [selFrom, selTo] are classified with
// transfer function B, all others with A. With stopAtFirst the march ends at
// the first visible sample. Returns premultiplied colour; firstDepth is the
// window depth of the first visible sample, 1 if none.
vec4 rayCast(vec3 o, vec3 d, float t0, float t1, float selFrom, float selTo,
             bool stopAtFirst, out float firstDepth) {
  firstDepth = 1.0;
  vec4 acc = vec4(0.0);
  if (t1 < t0) return acc;
  int plane = -1;
  float tPlane = 1e30;
#if NYRA_PLANES
  tPlane = drawnPlaneHit(o, d, t0, t1, plane);
#endif
  float tEnd = min(t1, tPlane);
  float len = tEnd - t0;
  float stepLen = max(stepSize, len / float(MAX_STEPS - 1));
  float d0 = windowDepth(o + t0 * d);
  float dd = (windowDepth(o + (t0 + 1.0) * d) - d0);
  // Blocks whose largest sample is below this are skipped whole; the samples
  // taken stay on the regular grid t0 + k step.
  vec3 dSafe = vec3(abs(d.x) < 1e-7 ? 1e-7 : d.x, abs(d.y) < 1e-7 ? 1e-7 : d.y, abs(d.z) < 1e-7 ? 1e-7 : d.z);
  vec3 invD = 1.0 / dSafe;
  vec3 towards = step(vec3(0.0), dSafe);
  vec3 invBlockScale = 1.0 / blockScale;
  vec3 invBlockCount = 1.0 / blockCount;
  float invStep = 1.0 / stepLen;
  // Samples lie on the grid t0 + (k + jitter) step.
  float jitter = rayOffset();
  float t = jitter * stepLen;
#if NYRA_BLOCKENTRY
  // Start at the first occupied block, on the sample grid.
  vec2 blocks = texture2DRect(BLOCKENTRY, gl_FragCoord.xy).rg;
  float entry = 1.0 - blocks.r;
  if (entry >= 1.0) {
    t = len + stepLen;
  } else if (abs(dd) > 1e-12) {
    float tEntry = (entry - d0) / dd - 0.5 * stepLen;
    if (tEntry > t) t = (floor(tEntry / stepLen - jitter) + jitter) * stepLen;
    // Beyond the farthest occupied block nothing can show.
    len = min(len, (blocks.g - d0) / dd + 0.5 * stepLen);
  }
#endif
  vec3 pos = o + (t0 + t) * d;
  vec3 delta = d * stepLen;
  for (int i = 0; i < MAX_STEPS; ++i) {
    if (t > len) break;
    // Every statement here runs for every iteration on a software renderer,
    // taken branch or not: the body stays short and branch-free. Two samples
    // per iteration halve the loop's own cost; an empty block is crossed in
    // one iteration.
    vec3 block = floor(pos * blockScale);
    bool empty = texture3D(BLOCKMAX, (block + 0.5) * invBlockCount).r <= emptyUpTo;
    vec3 exits = ((block + towards) * invBlockScale - o) * invD;
    float tExit = min(min(exits.x, exits.y), exits.z) - t0;
    if (composite(pos, d0 + t * dd, empty, selFrom, selTo, acc, firstDepth) && (stopAtFirst || acc.a >= OPAQUE))
      return acc;
    // The second sample needs no block test of its own: in an empty block
    // its classification is transparent anyway.
    float t2 = t + stepLen;
    if (composite(pos + delta, d0 + t2 * dd, empty || t2 > len, selFrom, selTo, acc, firstDepth) &&
        (stopAtFirst || acc.a >= OPAQUE))
      return acc;
    t = empty ? max((floor(tExit * invStep - jitter) + 1.0 + jitter) * stepLen, t + stepLen) : t + 2.0 * stepLen;
    pos = o + (t0 + t) * d;
  }

#if NYRA_PLANES
  if (plane >= 0 && tPlane <= t1) {
    vec3 hit = o + tPlane * d;
    vec4 c = classifyA(texture3D(IMAGE3D, hit).r);
    if (firstDepth >= 1.0) firstDepth = windowDepth(hit);
    acc.rgb += (1.0 - acc.a) * c.rgb;
    acc.a = 1.0;
  }
#endif
  return acc;
}

// Entry point, direction and clipped range of this fragment's ray.
bool fragmentRay(out vec3 o, out vec3 d, out float t0, out float t1) {
  o = gl_TexCoord[1].xyz;
  d = viewDirectionTex();
  if (!boxInterval(o, d, t0, t1)) return false;
  t0 = max(t0, 0.0);
#if NYRA_PLANES
  clipPlanes(o, d, t0, t1);
#endif
  return t1 >= t0;
}

vec4 overBackground(vec4 acc) { return vec4(acc.rgb + (1.0 - acc.a) * BACKGROUND.rgb, acc.a); }
