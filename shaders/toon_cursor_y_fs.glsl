#version 120
#extension GL_ARB_texture_rectangle : enable
// Cursor strokes along y. In the 3D view (useVolumeDepth set) the part
// behind the visible volume surface is drawn faint.
uniform sampler2DRect VOLUMEDATA_DEPTH;
uniform int useVolumeDepth;
// Window position to volume-depth texel (below 1 while the 3D view is drawn
// at a reduced resolution).
uniform vec2 volumeDepthScale;
void main() {
  float a = 1.0;
  if (useVolumeDepth != 0 && gl_FragCoord.z > texture2DRect(VOLUMEDATA_DEPTH, gl_FragCoord.xy * volumeDepthScale).a) a = 0.25;
  gl_FragColor = vec4(0.15, 1.0, 0.15, a);
}
