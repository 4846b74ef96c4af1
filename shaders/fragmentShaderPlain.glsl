// Slice views: the voxel under the pixel classified by transfer function A,
// or B inside the probe sphere; tags coloured, erased voxels dimmed, voxels
// peeled by the reformatting shown empty. NYRA_TAGS and NYRA_SELECTION (the
// probe) may be compiled out when not in use.
uniform int useProbe3D;
uniform float probeRadius;
uniform vec3 probe3DPosition;
// Window/level of the view: x the lowest sample shown black, y the inverse of
// the window width (both in texture units), z 1 while windowed. The grey
// replaces the transfer functions.
uniform vec3 windowLevel;

void main() {
  vec3 tex = gl_TexCoord[1].xyz;
  if (any(lessThan(tex, vec3(0.0))) || any(greaterThan(tex, vec3(1.0)))) discard;
  float s = texture3D(IMAGE3D, tex).r;
#if NYRA_SELECTION
  bool inProbe = useProbe3D != 0 && distance(tex / scaleFactor.xyz, probe3DPosition) <= probeRadius;
  vec4 c = inProbe ? classifyB(s) : classifyA(s);
#else
  vec4 c = classifyA(s);
#endif
  if (windowLevel.z > 0.5) c = vec4(vec3(clamp((s - windowLevel.x) * windowLevel.y, 0.0, 1.0)), 1.0);
#if NYRA_TAGS
  vec2 tag = tagsAt(tex);
  if (tag.x == TAG_ERASED || tag.x == TAG_ERASING) {
    c.rgb *= 0.3;
  } else if (tag.y > 0.5 && tag.y <= depth_slicing * 255.0 + 0.5) {
    c = classifyA(0.0);
  } else {
    applyTagValues(tag, c);
  }
#endif
  gl_FragColor = vec4(c.rgb, 1.0);
}
