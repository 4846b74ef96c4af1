// Ray casting with the probe: samples between the probe sphere's front and
// back faces are classified with transfer function B, all others with A.
uniform sampler2DRect PROBEBACKDEPTHGEOMETRY;
uniform sampler2DRect PROBEFRONTDEPTHGEOMETRY;

void main() {
  vec3 o, d;
  float t0, t1;
  float depth;
  vec4 acc = vec4(0.0);
  float front = texture2DRect(PROBEFRONTDEPTHGEOMETRY, gl_FragCoord.xy).a;
  float back = texture2DRect(PROBEBACKDEPTHGEOMETRY, gl_FragCoord.xy).a;
  if (front >= 1.0) back = -1.0;  // the ray misses the sphere
  if (fragmentRay(o, d, t0, t1)) acc = rayCast(o, d, t0, t1, front, back, false, depth);
  gl_FragColor = overBackground(acc);
}
