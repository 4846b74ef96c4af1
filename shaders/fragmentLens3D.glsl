// Ray casting with the lens: inside the lens sphere's outline the view is
// magnified by (lensZooming + 1) about the viewing ray through the focal
// point. With lensComposition only the slice through the lens centre (the
// picked surface point), facing the viewer, is shown there, magnified the
// same way. useSelTF classifies the lens content with transfer function B.
uniform sampler2DRect LENSDEPTHGEOMETRY;
uniform int useSelTF;
uniform int lensComposition;
uniform vec3 focalPoint;
uniform vec3 lensCentre;
uniform float lensZooming;

void main() {
  vec3 o, d;
  float t0, t1;
  float depth;
  vec4 acc = vec4(0.0);
  float lensDepth = texture2DRect(LENSDEPTHGEOMETRY, gl_FragCoord.xy).a;
  if (lensDepth >= 1.0) {
    if (fragmentRay(o, d, t0, t1)) acc = rayCast(o, d, t0, t1, 2.0, -2.0, false, depth);
    gl_FragColor = overBackground(acc);
    return;
  }
  // Move the entry point towards the lens axis, in object coordinates.
  vec3 dirObj = normalize((gl_ModelViewMatrixInverse * vec4(0.0, 0.0, -1.0, 0.0)).xyz);
  vec3 p = gl_TexCoord[1].xyz / scaleFactor.xyz;
  vec3 rel = p - focalPoint;
  float along = dot(rel, dirObj);
  vec3 lateral = rel - along * dirObj;
  float zoom = max(lensZooming + 1.0, 0.01);
  vec3 q = focalPoint + lateral / zoom + along * dirObj;
  o = q * scaleFactor.xyz;
  d = dirObj * scaleFactor.xyz;
  float sel = useSelTF != 0 ? 2.0 : -2.0;
  if (boxInterval(o, d, t0, t1)) {
#if NYRA_PLANES
    clipPlanes(o, d, t0, t1);
#endif
    if (lensComposition != 0) {
      // Where the magnified ray q + t dirObj (object coordinates) crosses the
      // plane through the lens centre that faces the viewer.
      float t = dot(lensCentre - q, dirObj);
      if (t >= t0 && t <= t1) {
        float s = texture3D(IMAGE3D, o + t * d).r;
        vec4 c = useSelTF != 0 ? classifyB(s) : classifyA(s);
        acc = vec4(c.rgb, 1.0);
      }
    } else {
      acc = rayCast(o, d, t0, t1, -sel, sel, false, depth);
    }
  }
  gl_FragColor = overBackground(acc);
}
