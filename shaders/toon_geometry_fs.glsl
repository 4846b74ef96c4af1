#version 120
#extension GL_ARB_texture_rectangle : enable
// Probe sphere wireframe, blended; faint behind the visible volume surface.
uniform sampler2DRect VOLUMEDATA_DEPTH;
uniform int useVolumeDepth;
void main() {
  float a = 0.7;
  if (useVolumeDepth != 0 && gl_FragCoord.z > texture2DRect(VOLUMEDATA_DEPTH, gl_FragCoord.xy).a) a = 0.2;
  gl_FragColor = vec4(1.0, 0.85, 0.1, a);
}
