#version 120
#extension GL_ARB_texture_rectangle : enable
// Box outline and view labels: the vertex (or raster) colour. The outline
// lies under the volume (useVolumeDepth set): wherever the ray cast shows
// something, the volume covers it.
uniform sampler2DRect VOLUMEDATA_DEPTH;
uniform int useVolumeDepth;
void main() {
  if (useVolumeDepth != 0 && texture2DRect(VOLUMEDATA_DEPTH, gl_FragCoord.xy).a < 1.0) discard;
  gl_FragColor = gl_Color;
}
