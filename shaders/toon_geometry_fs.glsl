#version 120
#extension GL_ARB_texture_rectangle : enable
// Probe sphere wireframe, blended; faint behind the visible volume surface.
uniform sampler2DRect VOLUMEDATA_DEPTH;
uniform int useVolumeDepth;
// Window position to volume-depth texel (below 1 while the 3D view is drawn
// at a reduced resolution).
uniform vec2 volumeDepthScale;
void main() {
  float a = 0.7;
  if (useVolumeDepth != 0 && gl_FragCoord.z > texture2DRect(VOLUMEDATA_DEPTH, gl_FragCoord.xy * volumeDepthScale).a) a = 0.2;
  gl_FragColor = vec4(1.0, 0.85, 0.1, a);
}
