// Window depth of the first visible sample along the ray, in every channel;
// 1 where the ray meets nothing visible.
void main() {
  vec3 o, d;
  float t0, t1;
  float depth = 1.0;
  if (fragmentRay(o, d, t0, t1)) rayCast(o, d, t0, t1, 2.0, -2.0, true, depth);
  gl_FragColor = vec4(depth);
}
