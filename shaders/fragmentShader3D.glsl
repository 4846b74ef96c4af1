// Ray casting of the 3D view with transfer function A. Writes the colour to
// draw buffer 0 and the window depth of the first visible sample (1 where the
// ray meets nothing) to draw buffer 1.
void main() {
  vec3 o, d;
  float t0, t1;
  float depth = 1.0;
  vec4 acc = vec4(0.0);
  if (fragmentRay(o, d, t0, t1)) acc = rayCast(o, d, t0, t1, 2.0, -2.0, false, depth);
  gl_FragData[0] = overBackground(acc);
  gl_FragData[1] = vec4(depth);
}
